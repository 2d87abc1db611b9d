#pragma once

// Rows inserted into one table many at a time, for the loads of large files: the values are
// bound from the batch's own buffers (no QVariant, no conversion on the way), and several rows
// go to the engine in one call, an "execute block" of inserts, so that a connection over the
// network makes one round trip for all of them. A call is one statement: when one of its rows
// is refused, none of them is stored, and the rows are sent again one by one to find it.

#include "IbError.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

class IbDatabase;
class IbTransaction;

// Rows a load sends to the engine in one call: over a network each call is a round trip, and
// an execute block of inserts saves most of them. The engine inside the program makes no round
// trip, and there a block costs it more than the same inserts one by one.
int RecordsPerCall(const IbDatabase& database);

// A row the engine refused, named by the tag it was added with, with its values (null, a
// qint64 or the text) in the order of the columns.
class IbBatchError : public IbError {
public:
    IbBatchError(const IbError& error, int tag, const QList<QVariant>& values)
        : IbError(error), tag_(tag), values_(values) {}
    int tag() const { return tag_; }
    const QList<QVariant>& values() const { return values_; }

private:
    int tag_;
    QList<QVariant> values_;
};

class IbInsertBatch {
public:
    struct Column {
        QString name;         // as the table has it
        bool integer = false; // bound as a BIGINT; otherwise as Windows-1251 text
        int length = 1;       // the most bytes a text value has
    };

    // Prepares the statements in `transaction` (started when it is not): throws IbError.
    // `rowsPerCall` is an upper bound: fewer when the statement of so many would be longer
    // than the engine takes.
    IbInsertBatch(IbDatabase& database, IbTransaction& transaction, const QString& table,
                  const QList<Column>& columns, int rowsPerCall);
    ~IbInsertBatch();
    IbInsertBatch(const IbInsertBatch&) = delete;
    IbInsertBatch& operator=(const IbInsertBatch&) = delete;

    int rowsPerCall() const;

    // What the table's column is, as the engine describes it: char or varchar, or a blob.
    bool textColumn(int column) const;
    bool blobColumn(int column) const;

    // By default the first row the engine refuses ends the call: addRow() or flush() throws
    // IbBatchError, and the rows after it in the call are not stored. With a handler, each
    // refused row is handed to it, in the order the rows were added, and every other row of
    // the call is stored; a failure of the connection itself still throws IbError.
    using RefusedRowHandler = std::function<void(const IbBatchError&)>;
    void setRefusedRowHandler(RefusedRowHandler handler);

    // The row being filled. Each column is null until it is set.
    char* text(int column);               // room for the column's length
    void setText(int column, int length); // the bytes written to text(column); 0: null
    void setEmptyText(int column);        // the empty text, not null
    void setInteger(int column, qint64 value);
    // The row is complete: it is sent with the rows before it once rowsPerCall of them wait.
    // Throws IbBatchError naming the refused row by `tag` (without a handler), or IbError of the
    // connection.
    void addRow(int tag);
    // Sends the rows that wait; throws as addRow().
    void flush();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
