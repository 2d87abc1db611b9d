#include "IBFunctions_unit.h"

#include "DbfTable.h"
#include "EngineAccess.h"
#include "Interaction.h"
#include "Messages_unit.h"
#include "RecordCopy_unit.h"
#include "StatusBar.h"
#include "Strings_unit.h"

#include <QScopeGuard>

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
    database.loginPrompt = false;
    database.params.clear();
    database.params << "user_name=" + user << "password=" + password << "lc_ctype=WIN1251"
                    << "force_write=1";
    database.sqlDialect = 3;
    database.databaseName = connectionName;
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
        ShowAndLog("Ошибка выполнения запроса: " + e.text() + "; запрос: " + statement,
                   QueryLogName, LogFlag, MainWindowWidget());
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
            UserInteraction().showMessage(MainWindowWidget(), "Ошибка",
                                          "Дублирование первичного ключа!",
                                          Interaction::Icon::Error);
        }
        ShowAndLog(e.text() + "; Запрос: " + statement, MainLogName, LogFlag);
        return {false, e.conflict()};
    }
    return {true, false};
}

// --- Structure helpers -----------------------------------------------------------------

bool TableExists(IbDatabase& database, const QString& tableName) {
    QStringList names;
    try {
        names = database.tableNames();
    } catch (const IbError&) {
        ShowAndLog("Ошибка получения списка таблиц", MainLogName, LogFlag);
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

} // namespace

QString LoadProgressText(const QString& caption, int rate, int secondsLeft) {
    return caption + " " + QString::number(rate) + " зап/сек; " + FormatSeconds(secondsLeft) +
           " до конца загрузки";
}

int CopyDataSetToTable(IbDatabase& database, IbQuery& query, const QString& dbfFile,
                       const QString& insertStatement, TStatusBar* statusBar, int commitInterval,
                       const QString& progressCaption) {
    DbfTable table;
    table.setOemTranslate(true);

    query.close();
    query.setDatabase(&database);
    query.setTransaction(database.defaultTransaction());
    query.sql().clear();
    query.setSql(insertStatement);
    QList<IbParam>& params = query.params();

    table.open(dbfFile);
    const QList<CopyField> fields = ParameterFields(table, params);
    QString statementLines;
    for (const QString& line : query.sql()) {
        statementLines += line + "\n";
    }

    QWidget* window = statusBar ? statusBar->window() : nullptr;
    IbTransaction* transaction = database.defaultTransaction();
    int result = 0;
    int done = 0;
    // A failing record is shown and logged, and the copy goes on with the next one. The engine
    // undoes a failing statement on its own, so only this record is lost; the rows stored
    // before it stay in the transaction.
    const auto copyRecord = [&](int recNo) {
        try {
            SetRecordParams(table, fields, params);
            transaction->startTransaction();
            query.execSql();
            if (commitInterval == 1) {
                transaction->commit();
                transaction->startTransaction();
            }
        } catch (const IbError& e) {
            ShowAndLog("Ошибка выполнения запроса " + statementLines + ": " + e.text() +
                           "Запись #" + QString::number(recNo),
                       CopyLogName, ShowFlag | LogFlag, window);
            result = -2;
        }
        ++done;
        if (commitInterval > 1 && done >= commitInterval) {
            transaction->commit();
            transaction->startTransaction();
        }
        return RecordStep::Counted;
    };
    {
        LoadProgressDisplay display(statusBar, qMax(0, table.recCount() - 1));
        // A copy ended by an error (a record that cannot be read, a transaction that cannot
        // start) takes back the rows it left pending before the error goes on.
        auto takeBack = qScopeGuard([&] {
            if (transaction) {
                transaction->rollbackQuietly();
            }
            query.close();
            table.close();
        });
        transaction->startTransaction();
        CopyRecords(table, display, copyRecord, [&](int, int, int rate, int secondsLeft) {
            return LoadProgressText(progressCaption, rate, secondsLeft);
        });
        takeBack.dismiss();
    }

    if (transaction->inTransaction()) {
        try {
            transaction->commit();
        } catch (const IbError& e) {
            ShowAndLog("Ошибка выполнения запроса " + statementLines + ": " + e.text(), CopyLogName,
                       ShowFlag | LogFlag, window);
            transaction->rollbackQuietly();
            result = -2;
        }
    }
    query.close();
    table.close();
    return result;
}
