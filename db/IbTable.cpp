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
        throw IbError("Table::Open", "Таблица не связана с базой данных");
    }
    if (tableName_.trimmed().isEmpty()) {
        throw IbError("Table::Open", "Не задано имя таблицы");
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
    holdInserted_ = true;
}

void IbTable::close() {
    // The cached statements carry the old table name, database and transaction, which writer()
    // does not compare, so they must not outlive the open table.
    insert_ = Writer();
    update_ = Writer();
    keys_.clear();
    state_ = State::Inactive;
    IbDataSet::close();
}

QString IbTable::quotedName(int column) const {
    return "\"" + QString(fields_[column].name()).replace("\"", "\"\"") + "\"";
}

QString IbTable::returning() const {
    QStringList names;
    for (int i = 0; i < fields_.size(); ++i) {
        names << quotedName(i);
    }
    return names.isEmpty() ? QString() : " returning " + names.join(",");
}

// Keeps one statement for as long as the same columns are written, so a run of similar posts is
// prepared once. Another set of columns, or a change of `holdInserted_`, builds a new one; `text`
// is called only then. `params` must equal the number of "?" in that text.
IbStatement& IbTable::writer(Writer& writer, const QList<int>& columns,
                             const std::function<QString()>& text, int params) {
    if (!writer.statement || writer.columns != columns || writer.holding != holdInserted_) {
        writer.columns = columns;
        writer.holding = holdInserted_;
        writer.statement = std::make_unique<IbStatement>();
        writer.statement->setDatabase(database_);
        writer.statement->setTransaction(transaction_);
        writer.statement->setParamCheck(false);
        writer.statement->setSql(text());
        for (int i = 0; i < params; ++i) {
            writer.statement->params().append(IbParam());
        }
    }
    return *writer.statement;
}

void IbTable::insert() {
    if (!active_) {
        throw IbError("Table::Insert", "Таблица " + tableName_ + " не открыта");
    }
    if (state_ != State::Browse) {
        cancel();
    }
    for (IbField& field : fields_) {
        field.show(QVariant());
    }
    state_ = State::Insert;
}

void IbTable::edit() {
    if (!active_ || eof()) {
        throw IbError("Table::Edit", "Нет текущей записи таблицы " + tableName_);
    }
    if (state_ == State::Browse) {
        state_ = State::Edit;
    }
}

// An edit with nothing assigned sends no statement, while an insert with nothing assigned still
// stores a row. When the engine refuses, the exception leaves the state as it was, so the change
// can be corrected and posted again or cancelled.
void IbTable::post() {
    if (state_ != State::Insert && state_ != State::Edit) {
        return;
    }
    QList<int> columns;
    for (int i = 0; i < fields_.size(); ++i) {
        if (fields_[i].assigned_) {
            columns << i;
        }
    }
    if (state_ == State::Insert) {
        postInsert(columns);
    } else if (!columns.isEmpty()) {
        postEdit(columns);
    }
    state_ = State::Browse;
    showRow();
}

void IbTable::postInsert(const QList<int>& columns) {
    IbStatement& statement = writer(
        insert_, columns,
        [&] {
            QStringList names, marks;
            for (int column : columns) {
                names << quotedName(column);
                marks << "?";
            }
            // Columns left unassigned are not named, so the engine gives them their defaults;
            // naming them with null would override those.
            const QString values =
                columns.isEmpty() ? QString(" default values")
                                  : " (" + names.join(",") + ") values (" + marks.join(",") + ")";
            if (!holdInserted_) {
                return "insert into " + tableName_ + values;
            }
            // The key is asked for last, after the fields in their own order, so taking it off the
            // end leaves a row shaped like the others. With no fields, returning() is empty and
            // the word is added here.
            return "insert into " + tableName_ + values + returning() +
                   (fields_.isEmpty() ? " returning " : ",") + "rdb$db_key";
        },
        int(columns.size()));
    for (int i = 0; i < columns.size(); ++i) {
        statement.params()[i].setValue(fields_[columns[i]].value_);
    }
    statement.execute();
    if (!holdInserted_) {
        current_ = int(rows_.size()); // past the rows held
        return;
    }
    QList<QVariant> stored;
    statement.fetch(stored);
    keys_.push_back(stored.takeLast().toByteArray());
    rows_.push_back(stored);
    current_ = int(rows_.size()) - 1;
}

void IbTable::postEdit(const QList<int>& columns) {
    IbStatement& statement = writer(
        update_, columns,
        [&] {
            QStringList sets;
            for (int column : columns) {
                sets << quotedName(column) + " = ?";
            }
            return "update " + tableName_ + " set " + sets.join(",") + " where rdb$db_key = ?" +
                   returning();
        },
        int(columns.size()) + 1);
    for (int i = 0; i < columns.size(); ++i) {
        statement.params()[i].setValue(fields_[columns[i]].value_);
    }
    statement.params()[columns.size()].setValue(keys_[size_t(current_)]);
    statement.execute();
    QList<QVariant> stored;
    statement.fetch(stored);
    if (statement.rowsAffected() == 0) {
        throw IbError("Table::Post", "Запись таблицы " + tableName_ + " не найдена");
    }
    rows_[size_t(current_)] = stored;
}

// Nothing has reached the database before post(), so only the fields need restoring.
void IbTable::cancel() {
    if (state_ == State::Insert || state_ == State::Edit) {
        // the fields show the current row again, as they did before the insert or edit
        state_ = State::Browse;
        showRow();
    }
}
