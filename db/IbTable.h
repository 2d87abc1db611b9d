#pragma once

// The table data set: every row of a table (with its RDB$DB_KEY), with insert and edit of
// rows.

#include "IbDataSet.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class IbStatement;

// Text assigned to a text field is cut to the column's length; the empty text makes a field
// null. A post writes only the fields assigned since the row was read: an insert leaves the
// others to the column's default (or null), an edit leaves them as they are stored. The row
// held afterwards is the row as the engine stored it (unless inserted rows are not held).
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
    // With `hold` off, each row inserted from then on is stored but neither read back nor
    // held: a load of many rows keeps its memory flat, and the table shows no row after the
    // post. On again at open().
    void setHoldInserted(bool hold) { holdInserted_ = hold; }
    enum class State { Browse, Insert, Edit, Inactive };
    State state() const { return state_; }

private:
    // A prepared insert or update of some columns, kept while the next post writes the same.
    struct Writer {
        QList<int> columns; // indexes into fields_
        bool holding = true; // reads the inserted row back
        std::unique_ptr<IbStatement> statement;
    };
    IbStatement& writer(Writer& writer, const QList<int>& columns,
                        const std::function<QString()>& text, int params);
    QString quotedName(int column) const;
    QString returning() const; // " returning" every column, so the held row is the stored one
    void postInsert(const QList<int>& columns);
    void postEdit(const QList<int>& columns);

    QString tableName_;
    State state_ = State::Inactive;
    std::vector<QByteArray> keys_; // RDB$DB_KEY of each row, parallel to rows_
    Writer insert_;
    Writer update_;
    bool holdInserted_ = true;
};
