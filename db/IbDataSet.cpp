#include "IbDataSet.h"

#include "IbError.h"
#include "IbStatement.h"
#include "IbTransaction.h"

IbDataSet::~IbDataSet() {
    if (transaction_) {
        transaction_->detach(this);
    }
}

void IbDataSet::setDatabase(IbDatabase* database) {
    database_ = database;
}

void IbDataSet::setTransaction(IbTransaction* transaction) {
    // Returning early keeps the data set from being attached twice to one transaction.
    if (transaction_ == transaction) {
        return;
    }
    if (transaction_) {
        transaction_->detach(this);
    }
    transaction_ = transaction;
    if (transaction_) {
        transaction_->attach(this);
    }
}

void IbDataSet::close() {
    active_ = false;
    rows_.clear();
    current_ = -1;
    // The field list itself stays until the next loadRows; only the values turn null.
    for (IbField& field : fields_) {
        field.show(QVariant());
    }
}

void IbDataSet::loadRows(IbStatement& statement) {
    fields_ = statement.columns();
    rows_.clear();
    QList<QVariant> row;
    while (statement.fetch(row)) {
        rows_.push_back(row);
    }
    statement.closeCursor();
    active_ = true;
    current_ = rows_.empty() ? -1 : 0;
    showRow();
}

void IbDataSet::showRow() {
    // Outside the rows every field shows null instead of keeping the last row's values.
    const bool valid = current_ >= 0 && current_ < int(rows_.size());
    for (int i = 0; i < fields_.size(); ++i) {
        fields_[i].show(valid ? rows_[size_t(current_)].value(i) : QVariant());
    }
}

void IbDataSet::first() {
    current_ = rows_.empty() ? -1 : 0;
    showRow();
}

void IbDataSet::next() {
    if (current_ < int(rows_.size())) {
        ++current_;
    }
    showRow();
}

void IbDataSet::prior() {
    if (current_ > 0) {
        --current_;
    }
    showRow();
}

void IbDataSet::last() {
    current_ = int(rows_.size()) - 1;
    showRow();
}

void IbDataSet::setRecNo(int recNo) {
    // With 5 rows, 3 gives index 2, 0 gives index 0, and 9 gives index 5, the end.
    current_ = rows_.empty() ? -1 : qBound(0, recNo - 1, int(rows_.size()));
    showRow();
}

bool IbDataSet::eof() const {
    return rows_.empty() || current_ >= int(rows_.size());
}

bool IbDataSet::bof() const {
    // True on the first record itself, not only before it.
    return current_ <= 0;
}

IbField* IbDataSet::findField(const QString& name) {
    for (IbField& field : fields_) {
        if (field.name().compare(name, Qt::CaseInsensitive) == 0) {
            return &field;
        }
    }
    return nullptr;
}

IbField& IbDataSet::fieldByName(const QString& name) {
    if (IbField* field = findField(name)) {
        return *field;
    }
    throw IbError("DataSet::FieldByName", QString("Поле %1 не найдено").arg(name));
}
