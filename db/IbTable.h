#pragma once

// The table data set: every row of a table (with its RDB$DB_KEY), with insert and edit of
// rows.

#include "IbDataSet.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <vector>

class IbStatement;

// Text assigned to a text field is cut to the column's length; the empty text makes a field
// null.
class IbTable : public IbDataSet {
public:
    IbTable();
    ~IbTable() override;

    void setTableName(const QString& name) { tableName_ = name; }
    QString tableName() const { return tableName_; }

    void open(); // throws IbError
    void close() override;

    void insert(); // a new empty row, not yet stored
    void append() { insert(); }
    void edit(); // the current row
    void post(); // stores the row; throws IbError
    void cancel();
    enum class State { Browse, Insert, Edit, Inactive };
    State state() const { return state_; }

private:
    void prepareStatements();
    QString tableName_;
    State state_ = State::Inactive;
    QList<IbField> saved_;
    std::vector<QByteArray> keys_; // RDB$DB_KEY of each row, parallel to rows_
    std::unique_ptr<IbStatement> insert_;
    std::unique_ptr<IbStatement> update_;
};
