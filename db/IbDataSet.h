#pragma once

// A data set over the rows of a statement, all fetched when it opens.

#include "IbField.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <vector>

class IbDatabase;
class IbStatement;
class IbTransaction;

// It is closed when its transaction ends; the rows it held are gone then.
class IbDataSet {
public:
    virtual ~IbDataSet();

    void setDatabase(IbDatabase* database);
    void setTransaction(IbTransaction* transaction);
    IbDatabase* database() const { return database_; }
    IbTransaction* transaction() const { return transaction_; }

    bool active() const { return active_; }
    virtual void close();

    void first();
    void next();
    void prior();
    void last();
    bool eof() const;
    bool bof() const;
    bool isEmpty() const { return rows_.empty(); }
    int recordCount() const { return int(rows_.size()); }
    int recNo() const { return current_ + 1; } // 1-based; 0 when empty
    // Makes record `recNo` (from 1) the current one at once; before the first it is the first,
    // past the last the data set stands at its end.
    void setRecNo(int recNo);

    int fieldCount() const { return int(fields_.size()); }
    IbField& field(int index) { return fields_[index]; }
    IbField& fieldByName(const QString& name); // throws IbError when there is none
    IbField* findField(const QString& name);

protected:
    IbDataSet() = default;
    void loadRows(IbStatement& statement); // fetches every row of an executed select
    void showRow();                        // copies the current row into the fields
    void beforeTransactionEnd() { close(); }
    friend class IbTransaction;

    IbDatabase* database_ = nullptr;
    IbTransaction* transaction_ = nullptr;
    bool active_ = false;
    QList<IbField> fields_;
    std::vector<QList<QVariant>> rows_;
    int current_ = -1;
};
