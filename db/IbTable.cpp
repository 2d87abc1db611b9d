#include "IbTable.h"

#include "IbError.h"
#include "IbStatement.h"

IbTable::IbTable() = default;

IbTable::~IbTable() {
    IbTable::close();
}

void IbTable::open() {
    close();
    if (!database_ || !transaction_) {
        throw IbError("Таблица не связана с базой данных");
    }
    if (tableName_.trimmed().isEmpty()) {
        throw IbError("Не задано имя таблицы");
    }
    IbStatement select;
    select.setDatabase(database_);
    select.setTransaction(transaction_);
    select.setParamCheck(false);
    select.setSql("select rdb$db_key, t.* from " + tableName_ + " t");
    select.execute();
    loadRows(select);
    // the first column is the row's key; it is kept beside the rows, not as a field
    fields_.removeFirst();
    keys_.clear();
    keys_.reserve(rows_.size());
    for (auto& row : rows_) {
        keys_.push_back(row.takeFirst().toByteArray());
    }
    showRow();
    state_ = State::Browse;
}

void IbTable::close() {
    insert_.reset();
    update_.reset();
    keys_.clear();
    state_ = State::Inactive;
    IbDataSet::close();
}

void IbTable::prepareStatements() {
    if (insert_) {
        return;
    }
    QStringList columns, marks, sets;
    for (const IbField& field : fields_) {
        const QString quoted = "\"" + QString(field.name()).replace("\"", "\"\"") + "\"";
        columns << quoted;
        marks << "?";
        sets << quoted + " = ?";
    }
    insert_ = std::make_unique<IbStatement>();
    insert_->setDatabase(database_);
    insert_->setTransaction(transaction_);
    insert_->setParamCheck(false);
    insert_->setSql("insert into " + tableName_ + " (" + columns.join(",") + ") values (" +
                    marks.join(",") + ") returning rdb$db_key");
    update_ = std::make_unique<IbStatement>();
    update_->setDatabase(database_);
    update_->setTransaction(transaction_);
    update_->setParamCheck(false);
    update_->setSql("update " + tableName_ + " set " + sets.join(",") + " where rdb$db_key = ?");
    for (IbStatement* statement : {insert_.get(), update_.get()}) {
        const int count = int(fields_.size()) + (statement == update_.get() ? 1 : 0);
        for (int i = 0; i < count; ++i) {
            IbParam param;
            statement->params().append(param);
        }
    }
}

void IbTable::insert() {
    if (!active_) {
        throw IbError("Таблица " + tableName_ + " не открыта");
    }
    if (state_ != State::Browse) {
        cancel();
    }
    saved_ = fields_;
    for (IbField& field : fields_) {
        field.show(QVariant());
    }
    state_ = State::Insert;
}

void IbTable::edit() {
    if (!active_ || eof()) {
        throw IbError("Нет текущей записи таблицы " + tableName_);
    }
    if (state_ == State::Browse) {
        saved_ = fields_;
        state_ = State::Edit;
    }
}

void IbTable::post() {
    if (state_ != State::Insert && state_ != State::Edit) {
        return;
    }
    prepareStatements();
    QList<QVariant> values;
    values.reserve(fields_.size());
    for (const IbField& field : fields_) {
        values << field.value_;
    }
    if (state_ == State::Insert) {
        for (int i = 0; i < values.size(); ++i) {
            insert_->params()[i].setValue(values[i]);
        }
        insert_->execute();
        QList<QVariant> returned;
        insert_->fetch(returned);
        rows_.push_back(values);
        keys_.push_back(returned.value(0).toByteArray());
        current_ = int(rows_.size()) - 1;
    } else {
        for (int i = 0; i < values.size(); ++i) {
            update_->params()[i].setValue(values[i]);
        }
        update_->params()[values.size()].setValue(keys_[size_t(current_)]);
        update_->execute();
        rows_[size_t(current_)] = values;
    }
    state_ = State::Browse;
    showRow();
}

void IbTable::cancel() {
    if (state_ == State::Insert || state_ == State::Edit) {
        fields_ = saved_;
        state_ = State::Browse;
        showRow();
    }
}
