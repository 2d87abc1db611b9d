#include "IBFunctions_unit.h"

#include "DbfTable.h"
#include "EngineAccess.h"
#include "IbServices.h"
#include "IbStatementBatch.h"
#include "LoadWindow.h"
#include "Messages_unit.h"
#include "ProgramFolder.h"
#include "RecordCopy_unit.h"
#include "Strings_unit.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <cstring>
#include <optional>

namespace {

void SetParams(QList<IbParam>& target, const QList<QVariant>& values) {
    for (int i = 0; i < target.size() && i < values.size(); ++i) {
        target[i].setValue(values[i]);
    }
}

} // namespace

// --- Connection and queries ------------------------------------------------------------

bool ConnectDatabase(const QString& connectionName, IbDatabase& database, const QString& user,
                     const QString& password) {
    database.closeQuietly();
    database.params.clear();
    database.params << "user_name=" + user << "password=" + password << "lc_ctype=WIN1251"
                    << "force_write=1";
    database.sqlDialect = 3;
    database.databaseName = connectionName;
    // The engine inside the program shares the database with the other programs of this
    // computer through its lock folder, which must be fit for it before anything is saved.
    if (ConnectionServer(connectionName).isEmpty()) {
        if (const QString refusal = EngineLockFolderRefusal(); !refusal.isEmpty()) {
            ShowAndLog("Ошибка открытия базы данных:" + refusal, QString(), ShowFlag);
            return false;
        }
    }
    try {
        KeepTerminationSignals keep;
        database.open();
    } catch (const IbError& e) {
        ShowAndLog("Ошибка открытия базы данных:" + EngineAccessText(e.text(), e.gdsCode()),
                   QString(), ShowFlag);
        return false;
    }
    return true;
}

bool OpenQuery(IbDatabase& database, IbQuery& query, const QString& statement,
               const QList<QVariant>& params) {
    query.setDatabase(&database);
    query.setTransaction(database.defaultTransaction());
    query.close();
    query.setSql(statement);
    try {
        SetParams(query.params(), params);
        query.open();
    } catch (const IbError& e) {
        query.close();
        ShowAndLog("Ошибка выполнения запроса: " + e.loggedText() + "; запрос: " + statement,
                   QueryLogName, LogFlag);
        return false;
    }
    return true;
}

ExecuteSqlResult ExecuteSql(IbDatabase& database, const QString& statement, bool commit,
                            const QList<QVariant>& params) {
    IbTransaction* transaction = database.defaultTransaction();
    IbSql sql(&database, transaction);
    // Without values to bind, a colon in the text is just a colon.
    sql.setParamCheck(!params.isEmpty());
    sql.setSql(statement);
    try {
        if (!transaction) {
            throw IbError("ExecuteSql", "Нет транзакции по умолчанию");
        }
        transaction->startTransaction();
        SetParams(sql.params(), params);
        sql.execQuery();
        if (commit && transaction->inTransaction()) {
            transaction->commit();
        }
    } catch (const IbError& e) {
        if (transaction) {
            transaction->rollbackQuietly();
        }
        if (e.duplicateKey()) {
            OverMainWindow().showFailure("Ошибка", "Дублирование первичного ключа!");
        }
        ShowAndLog(e.loggedText() + "; Запрос: " + statement, MainLogName, LogFlag);
        return {Outcome::reported(), e.conflict()};
    }
    return {};
}

// --- Structure helpers -----------------------------------------------------------------

bool TableExists(IbDatabase& database, const QString& tableName) {
    QStringList names;
    try {
        names = database.tableNames();
    } catch (const IbError& e) {
        ShowAndLog("Ошибка получения списка таблиц: " + e.loggedText(), MainLogName, LogFlag);
        return false;
    }
    for (const QString& name : names) {
        if (name.compare(tableName, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

bool FieldExists(IbDatabase& database, const QString& tableName, const QString& columnName) {
    IbQuery query;
    query.setDatabase(&database);
    query.setTransaction(database.defaultTransaction());
    query.sql() = QStringList{
        "select RDB$RELATION_FIELDS.RDB$FIELD_NAME",
        "from RDB$RELATIONS",
        "inner join RDB$RELATION_FIELDS on",
        "(RDB$RELATIONS.RDB$RELATION_NAME = RDB$RELATION_FIELDS.RDB$RELATION_NAME)",
        "where RDB$RELATIONS.RDB$RELATION_NAME = :TABLE_NAME",
        "and RDB$RELATION_FIELDS.RDB$FIELD_NAME = :FIELD_NAME",
    };
    query.paramByName("TABLE_NAME").setAsString(tableName.toUpper());
    query.paramByName("FIELD_NAME").setAsString(columnName.toUpper());
    query.open();
    const bool found = !query.isEmpty();
    query.close();
    return found;
}

bool IndexExists(IbDatabase& database, const QString& indexName) {
    IbQuery query;
    query.setDatabase(&database);
    query.setTransaction(database.defaultTransaction());
    query.setSql("select * from rdb$indices where rdb$index_name = :INDEX_NAME");
    try {
        query.paramByName("INDEX_NAME").setAsString(indexName.toUpper());
        query.open();
    } catch (const IbError& e) {
        ShowAndLog("Ошибка выполнения запроса: " + e.text(), QString(), ShowFlag);
        return false;
    }
    const bool found = !query.isEmpty();
    query.close();
    return found;
}

bool CreateIndex(IbDatabase& database, const QString& indexName, const QString& tableName,
                 const QString& columnName) {
    return ExecuteSql(
        database, "CREATE INDEX " + indexName + " ON " + tableName + "(" + columnName + ")", true);
}

QString DescriptorSqlType(const QString& typeLetter) {
    if (typeLetter.isEmpty()) {
        return QString();
    }
    switch (typeLetter[0].unicode()) {
    case 'B':
        return "blob";
    case 'D':
        return "date";
    case 'F':
        return "float";
    case 'I':
        return "integer";
    case 'N':
        return "numeric";
    case 'S':
        return "smallint";
    case 'T':
        return "timestamp";
    case 'V':
        return "varchar";
    case 'd':
        return "double precision";
    case 't':
        return "time";
    default:
        return QString();
    }
}

QString AddedColumnType(const QString& typeLetter, const QString& length) {
    if (typeLetter.isEmpty()) {
        return QString();
    }
    switch (typeLetter[0].unicode()) {
    case 'D':
        return "date ";
    case 'F':
        return "float ";
    case 'I':
        return "integer ";
    case 'N':
        return "numeric (" + length + ") ";
    case 'S':
        return "smallint ";
    case 'T':
        return "timestamp ";
    case 'V':
        return "varchar (" + length + ") character set win1251 collate pxw_cyrl ";
    case 'd':
        return "double precision ";
    case 't':
        return "time ";
    default:
        return QString(); // a blob cannot be added this way
    }
}

QString AddFieldStatement(const QString& tableName, const QString& columnName,
                          const QString& typeLetter, const QString& length, const QString& suffix) {
    return "alter table " + tableName + " add " + columnName + " " +
           AddedColumnType(typeLetter, length) + suffix;
}

bool AddField(IbDatabase& database, const QString& tableName, const QString& columnName,
              const QString& typeLetter, const QString& length, const QString& suffix,
              bool commit) {
    return ExecuteSql(database,
                      AddFieldStatement(tableName, columnName, typeLetter, length, suffix), commit);
}

QString CreateTableStatement(const QString& tableName, const QString& descriptor) {
    const int columns = CountParts(descriptor, "&") / 5;
    QString statement = "create table " + tableName + "(";
    for (int k = 1; k <= columns; ++k) {
        const QString name = ExtractPart(descriptor, "&", 5 * k - 4);
        const QString letter = ExtractPart(descriptor, "&", 5 * k - 3);
        const QString length = ExtractPart(descriptor, "&", 5 * k - 2);
        const QString decimals = ExtractPart(descriptor, "&", 5 * k - 1);
        const QString constraint = ExtractPart(descriptor, "&", 5 * k);
        statement += name + " " + DescriptorSqlType(letter);
        if (letter.startsWith('N') || letter.startsWith('V')) {
            statement += "(" + length;
            statement += decimals.isEmpty() ? ")" : "," + decimals + ")";
        }
        statement += " " + constraint + ",";
    }
    statement.chop(1);
    statement += ")";
    return statement;
}

bool CreateTableFromDescriptor(IbDatabase& database, const QString& tableName,
                               const QString& descriptor) {
    return ExecuteSql(database, CreateTableStatement(tableName, descriptor), true);
}

// --- Bulk copy -------------------------------------------------------------------------

namespace {

struct CopyField {
    QString name;
    char type; // the dBase type letter
};

// The field of the file that each parameter of the insert names. Every parameter needs its
// field: a file that lacks one is refused (DbfError) before anything is stored.
QList<CopyField> ParameterFields(const DbfTable& table, const QList<IbParam>& params) {
    QList<CopyField> fields;
    for (const IbParam& param : params) {
        fields << CopyField{param.name(), table.fieldType(param.name())};
    }
    return fields;
}

// Each parameter takes the text of its field; an empty number gives "0", a logical "0" for
// "False" and "-1" for anything else (an empty one too).
void SetRecordParams(const DbfTable& table, const QList<CopyField>& fields,
                     QList<IbParam>& params) {
    for (int i = 0; i < params.size(); ++i) {
        QString text = table.fieldAsString(fields[i].name);
        if (fields[i].type == 'N' && text.isEmpty()) {
            text = "0";
        } else if (fields[i].type == 'L') {
            text = text == "False" ? "0" : "-1";
        }
        params[i].setAsString(text);
    }
}

// The table and the columns of an insert "insert into T (A,B,...)values (:A,:B,...)" whose
// every value is the parameter named as its column, in the columns' order; nothing for any
// other statement.
struct SimpleInsert {
    QString table;
    QStringList columns; // as the engine names them: upper case
};

std::optional<SimpleInsert> SimpleInsertOf(const QString& statement) {
    static const QRegularExpression form(
        R"(^\s*insert\s+into\s+([A-Za-z][A-Za-z0-9_$]*)\s*\(([^()]*)\)\s*values\s*\(([^()]*)\)\s*$)",
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression name("^[A-Za-z][A-Za-z0-9_$]*$");
    const QRegularExpressionMatch match = form.match(statement);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QStringList columns = match.captured(2).split(',');
    const QStringList values = match.captured(3).split(',');
    if (columns.size() != values.size()) {
        return std::nullopt;
    }
    SimpleInsert insert{match.captured(1), {}};
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const QString column = columns[i].trimmed();
        const QString value = values[i].trimmed();
        if (!name.match(column).hasMatch() || !value.startsWith(':') ||
            value.mid(1).compare(column, Qt::CaseInsensitive) != 0) {
            return std::nullopt;
        }
        insert.columns << column.toUpper();
    }
    return insert;
}

// The text of a Windows-1251 value as a box shows it: a control character by its code.
QString ShownValue(QByteArrayView bytes) {
    QString text;
    for (const QChar c : FromWin1251(bytes.toByteArray())) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            text +=
                QStringLiteral("U+%1").arg(uint(c.unicode()), 4, 16, QLatin1Char('0')).toUpper();
        } else {
            text += c;
        }
    }
    return text;
}

// The values of a record as a file from outside must hold them, to be stored as they are: each
// as the checked reading takes it (a number of digits, a day of the calendar, a logical mark),
// a text without control characters, a number with no more decimals than its field has (the
// engine would round it). The first value that breaks this throws DbfError naming the record,
// the field and the text.
class ExactRecordCheck {
public:
    // `columnScales`: for each field, the digits after the point that its column holds (0 for
    // a column of whole numbers), or -1 where the column is no number or is not known.
    ExactRecordCheck(const DbfTable& table, const QStringList& names,
                     const QList<int>& columnScales)
        : table_(table) {
        const QList<DbfTable::FieldDef> defs = table.fields();
        int room = 1;
        for (qsizetype i = 0; i < names.size(); ++i) {
            const int index = table.fieldIndex(names[i]);
            fields_.append({index, defs.at(index), columnScales.value(i, -1)});
            room = qMax(room, table.valueRoom(index));
        }
        value_.resize(room);
    }

    void check(int recNo) {
        for (const Field& field : fields_) {
            try {
                checkValue(field);
            } catch (const DbfError& e) {
                throw DbfError("запись #" + QString::number(recNo) + ": " + e.text());
            }
        }
    }

private:
    struct Field {
        int index;
        DbfTable::FieldDef def;
        int columnScale;
    };

    void checkValue(const Field& field) {
        bool replaced = false;
        const int length = table_.windows1251Value(field.index, value_.data(), replaced);
        const QByteArrayView value(value_.constData(), length);
        const auto refuse = [&](const QString& what) {
            throw DbfError(QStringLiteral("в поле %1 записано «%2», %3")
                               .arg(field.def.name, ShownValue(value), what));
        };
        if (field.def.type == 'C') {
            for (const char c : value) {
                if (uchar(c) < 0x20 || uchar(c) == 0x7F) {
                    refuse(QStringLiteral("а текст не может содержать управляющих символов"));
                }
            }
        } else if (field.def.type == 'N' || field.def.type == 'F') {
            const qsizetype point = value.indexOf('.');
            int significant = 0;
            for (qsizetype i = point + 1; point >= 0 && i < value.size(); ++i) {
                if (value[i] != '0') {
                    significant = int(i - point);
                }
            }
            if (significant > field.def.decimals) {
                refuse(field.def.decimals == 0
                           ? QStringLiteral("а поле хранит только целые числа")
                           : QStringLiteral("а поле хранит не больше %1 знаков после точки")
                                 .arg(field.def.decimals));
            }
            if (field.columnScale >= 0 && significant > field.columnScale) {
                refuse(field.columnScale == 0
                           ? QStringLiteral("а столбец %1 хранит только целые числа")
                                 .arg(field.def.name)
                           : QStringLiteral("а столбец %1 хранит не больше %2 знаков после точки")
                                 .arg(field.def.name)
                                 .arg(field.columnScale));
            }
        }
    }

    const DbfTable& table_;
    QList<Field> fields_;
    QByteArray value_;
};

// What a copy goes by whichever way it stores its records.
struct CopyRun {
    IbTransaction& transaction;
    QString statementLines; // each line of the insert followed by a line break
    const LoadWindow& window;
    int commitInterval;
    bool wholeFile = false; // the first refused record takes the copy back
    int result = 0;
    int done = 0; // records gone through

    // A record that the engine refused is shown and logged; the copy goes on. A copy of the
    // whole file or nothing ends instead.
    void recordFailed(const IbError& e, int recNo) {
        if (wholeFile) {
            throw IbError(e.operation(), "запись #" + QString::number(recNo) + ": " + e.text());
        }
        ShowAndLog("Ошибка выполнения запроса " + statementLines + ": " + e.text() + "Запись #" +
                       QString::number(recNo),
                   CopyLogName, ShowFlag | LogFlag, window);
        result = -2;
    }
    void commitAndGoOn() {
        transaction.commit();
        transaction.startTransaction();
    }
    // Once the interval is reached, the work is committed after every further record.
    bool intervalCommitDue() const { return commitInterval > 1 && done >= commitInterval; }
};

// The general way: the query's parameters set from the fields' texts, one execution a
// record. The engine undoes a failing statement on its own, so only this record is lost; the
// rows stored before it stay in the transaction.
RecordStep QueryRecord(CopyRun& run, const DbfTable& table, const QList<CopyField>& fields,
                       IbQuery& query, int recNo) {
    try {
        SetRecordParams(table, fields, query.params());
        run.transaction.startTransaction();
        query.execSql();
        if (run.commitInterval == 1) {
            run.commitAndGoOn();
        }
    } catch (const IbError& e) {
        run.recordFailed(e, recNo);
    }
    ++run.done;
    if (run.intervalCommitDue()) {
        run.commitAndGoOn();
    }
    return RecordStep::Counted;
}

// The way of an insert of the simple form: each field read by its place into the batch's own
// buffers, the same texts as the general way gives, several records to a call over a network.
class BatchCopy {
public:
    BatchCopy(CopyRun& run, DbfTable& table) : run_(run), table_(table) {}

    // The fields of the columns (DbfError when the file lacks one), then the prepared inserts.
    // False when the engine cannot prepare them on a working connection, or a column is a blob:
    // the general way takes the copy then.
    bool start(IbDatabase& database, const SimpleInsert& insert);
    RecordStep store(int recNo);
    void finish() { batch_->flush(); }

private:
    struct Field {
        QString name;
        int index = 0;
        char type = 'C';
    };
    void putValue(int column);

    CopyRun& run_;
    DbfTable& table_;
    QList<Field> fields_;
    QByteArray value_; // room for the longest value of the file
    std::unique_ptr<IbInsertBatch> batch_;
    int current_ = 0;         // the record being stored
    bool refusedNow_ = false; // and it was refused
};

bool BatchCopy::start(IbDatabase& database, const SimpleInsert& insert) {
    QList<IbInsertBatch::Column> columns;
    int room = 1;
    for (const QString& column : insert.columns) {
        Field field{column, table_.fieldIndex(column), table_.fieldType(column)};
        const int width = table_.fields().at(field.index).width;
        const int length = field.type == 'L' ? 2 : field.type == 'D' ? 10 : width;
        columns.append({column, false, qMax(1, length)});
        room = qMax(room, table_.valueRoom(field.index));
        fields_ << field;
    }
    value_.resize(room);
    try {
        batch_ = std::make_unique<IbInsertBatch>(database, run_.transaction, insert.table, columns,
                                                 RecordsPerCall(database));
    } catch (const IbError&) {
        if (!database.connected()) {
            throw;
        }
        return false;
    }
    for (int c = 0; c < fields_.size(); ++c) {
        if (batch_->blobColumn(c)) {
            batch_.reset();
            return false;
        }
    }
    // A copy of the whole file or nothing lets the first refused row end the call.
    if (!run_.wholeFile) {
        batch_->setRefusedRowHandler([this](const IbBatchError& e) {
            run_.recordFailed(e, e.tag());
            refusedNow_ = refusedNow_ || e.tag() == current_;
        });
    }
    return true;
}

// The text of a field as the general way binds it: its checked reading where that takes the
// value, otherwise the text reading; "0" for an empty number; "0" or "-1" for a logical. The
// empty text is null, except to a column of text.
void BatchCopy::putValue(int column) {
    const Field& field = fields_[column];
    const char* bytes = value_.constData();
    int length = 0;
    QByteArray text;
    try {
        bool replaced = false;
        length = table_.windows1251Value(field.index, value_.data(), replaced);
    } catch (const DbfError&) {
        // the text reading takes what the checked one refuses ("***" for a number, a day
        // that the calendar lacks, an unknown logical mark) as it stands or as empty
        text = ToWin1251(table_.fieldAsString(field.name));
        bytes = text.constData();
        length = int(text.size());
    }
    if (field.type == 'L') {
        const bool no = QByteArrayView(bytes, length) == QByteArrayView("False");
        bytes = no ? "0" : "-1";
        length = no ? 1 : 2;
    } else if (field.type == 'N' && length == 0) {
        bytes = "0";
        length = 1;
    }
    if (length == 0) {
        if (batch_->textColumn(column)) {
            batch_->setEmptyText(column);
        } else {
            batch_->setText(column, 0);
        }
        return;
    }
    std::memcpy(batch_->text(column), bytes, size_t(length));
    batch_->setText(column, length);
}

RecordStep BatchCopy::store(int recNo) {
    for (int c = 0; c < fields_.size(); ++c) {
        putValue(c);
    }
    current_ = recNo;
    refusedNow_ = false;
    batch_->addRow(recNo);
    if (run_.commitInterval == 1) {
        batch_->flush();
        if (!refusedNow_) {
            try {
                run_.commitAndGoOn();
            } catch (const IbError& e) {
                run_.recordFailed(e, recNo);
            }
        }
    }
    ++run_.done;
    if (run_.intervalCommitDue()) {
        batch_->flush();
        run_.commitAndGoOn();
    }
    return RecordStep::Counted;
}

} // namespace

QString LoadProgressText(const QString& caption, int rate, int secondsLeft) {
    return caption + " " + QString::number(rate) + " зап/сек; " + FormatSeconds(secondsLeft) +
           " до конца загрузки";
}

namespace {

// The digits after the point that each column of a simple insert holds, in the order of its
// columns: 0 for whole numbers, -1 for a column that is no number. Nothing for any other
// statement. The engine would round a value with more decimals without a word.
QList<int> ColumnScales(IbDatabase& database, IbTransaction& transaction, const QString& insert) {
    const std::optional<SimpleInsert> simple = SimpleInsertOf(insert);
    if (!simple) {
        return {};
    }
    IbQuery probe;
    probe.setDatabase(&database);
    probe.setTransaction(&transaction);
    probe.setSql("select first 0 " + simple->columns.join(',') + " from " + simple->table);
    probe.open();
    QList<int> scales;
    for (int i = 0; i < probe.fieldCount(); ++i) {
        const IbField& column = probe.field(i);
        scales << (column.kind() == IbField::Kind::Integer   ? 0
                   : column.kind() == IbField::Kind::Numeric ? column.scale()
                                                             : -1);
    }
    probe.close();
    return scales;
}

int CopyFile(IbDatabase& database, IbQuery& query, const QString& dbfFile,
             const QString& insertStatement, const LoadWindow& window, int commitInterval,
             const QString& progressCaption, CopyRule rule) {
    DbfTable table;
    table.setOemTranslate(true);

    query.close();
    query.setDatabase(&database);
    query.setTransaction(database.defaultTransaction());
    query.sql().clear();
    query.setSql(insertStatement);

    table.open(dbfFile);
    const QList<CopyField> fields = ParameterFields(table, query.params());
    QString statementLines;
    for (const QString& line : query.sql()) {
        statementLines += line + "\n";
    }
    IbTransaction* transaction = database.defaultTransaction();
    if (!transaction) {
        throw IbError("CopyDataSetToTable", "Нет транзакции по умолчанию");
    }
    CopyRun run{*transaction, statementLines, window, commitInterval, rule == CopyRule::WholeFile};
    {
        const std::unique_ptr<ProgressDisplay> display =
            window.progress(qMax(0, table.recCount() - 1));
        // A copy ended by an error (a record that cannot be read, a transaction that cannot
        // start, a connection lost) takes back the rows it left pending before the error goes
        // on.
        auto takeBack = qScopeGuard([&] {
            transaction->rollbackQuietly();
            query.close();
            table.close();
        });
        std::optional<ExactRecordCheck> exact;
        if (run.wholeFile) {
            QStringList names;
            for (const CopyField& field : fields) {
                names << field.name;
            }
            exact.emplace(table, names, ColumnScales(database, *transaction, insertStatement));
        }
        BatchCopy batch(run, table);
        const std::optional<SimpleInsert> simple = SimpleInsertOf(insertStatement);
        const bool batched = simple && batch.start(database, *simple);
        transaction->startTransaction();
        try {
            CopyRecords(
                table, *display,
                [&](int recNo) {
                    if (exact) {
                        exact->check(recNo);
                    }
                    return batched ? batch.store(recNo)
                                   : QueryRecord(run, table, fields, query, recNo);
                },
                [&](int, int, int rate, int secondsLeft) {
                    return LoadProgressText(progressCaption, rate, secondsLeft);
                });
            if (batched) {
                batch.finish();
            }
        } catch (const IbBatchError& e) {
            // only a copy of the whole file or nothing lets a refused row end the call
            throw IbError(e.operation(), "запись #" + QString::number(e.tag()) + ": " + e.text());
        }
        takeBack.dismiss();
    }

    if (transaction->inTransaction()) {
        try {
            transaction->commit();
        } catch (const IbError& e) {
            if (run.wholeFile) {
                transaction->rollbackQuietly();
                query.close();
                table.close();
                throw;
            }
            ShowAndLog("Ошибка выполнения запроса " + statementLines + ": " + e.text(), CopyLogName,
                       ShowFlag | LogFlag, run.window);
            transaction->rollbackQuietly();
            run.result = -2;
        }
    }
    query.close();
    table.close();
    return run.result;
}

} // namespace

int CopyDataSetToTable(IbDatabase& database, IbQuery& query, const QString& dbfFile,
                       const QString& insertStatement, const LoadWindow& window, int commitInterval,
                       const QString& progressCaption, CopyRule rule) {
    if (rule == CopyRule::RecordByRecord) {
        return CopyFile(database, query, dbfFile, insertStatement, window, commitInterval,
                        progressCaption, rule);
    }
    try {
        return CopyFile(database, query, dbfFile, insertStatement, window, commitInterval,
                        progressCaption, rule);
    } catch (const std::exception& e) {
        const auto* ib = dynamic_cast<const IbError*>(&e);
        const auto* dbf = dynamic_cast<const DbfError*>(&e);
        const QString reason = ib    ? ib->loggedText()
                               : dbf ? dbf->text()
                                     : QString::fromStdString(e.what());
        WriteLog(ProgramPath(CopyLogName), "Файл " + dbfFile + " не принят: " + reason,
                 ShowAndLogLines);
        throw;
    }
}
