#pragma once

// A query: open() runs the statement; a select fills the data set with its rows, any other
// statement just runs (its changes stay pending in the transaction).

#include "IbDataSet.h"
#include "IbStatement.h"

#include <QList>
#include <QString>
#include <QStringList>

class IbQuery : public IbDataSet {
public:
    IbQuery();
    ~IbQuery() override;

    QStringList& sql() { return sql_; }
    void setSql(const QString& text);
    QString sqlText() const { return sql_.join('\n'); }
    void setParamCheck(bool on) { statement_.setParamCheck(on); }

    QList<IbParam>& params();
    IbParam& paramByName(const QString& name);

    void prepare();
    void open();    // throws IbError
    void execSql(); // throws IbError; for statements that give no rows
    void close() override;
    void unprepare();

private:
    void syncStatement();
    QStringList sql_;
    IbStatement statement_;
};
