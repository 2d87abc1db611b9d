#pragma once

// The plain statement object: holds a text, executes it, no result buffering.

#include "IbStatement.h"

#include <QList>
#include <QString>
#include <QStringList>

class IbDatabase;
class IbTransaction;

class IbSql {
public:
    IbSql(IbDatabase* database = nullptr, IbTransaction* transaction = nullptr);
    QStringList& sql() { return sql_; }
    void setSql(const QString& text) { sql_ = QStringList{text}; }
    void setParamCheck(bool on) { statement_.setParamCheck(on); }
    void setDatabase(IbDatabase* database) { statement_.setDatabase(database); }
    void setTransaction(IbTransaction* transaction) { statement_.setTransaction(transaction); }
    IbParam& paramByName(const QString& name);
    QList<IbParam>& params(); // in the order of their first appearance
    void execQuery();         // throws IbError
    void close() { statement_.closeCursor(); }

private:
    QStringList sql_;
    IbStatement statement_;
};
