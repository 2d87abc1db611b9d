#include "IBFunctions_unit.h"

#include "DbfTable.h"
#include "EngineAccess.h"
#include "Interaction.h"
#include "Messages_unit.h"
#include "StatusBar.h"
#include "Strings_unit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QScopeGuard>
#include <climits>
#include <cmath>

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
    try {
        database.close();
    } catch (const IbError&) {
        // the connection is closed all the same
    }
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

namespace {
bool LastFailureWasConflict = false;
} // namespace

bool ExecuteSqlMetConflict() {
    return LastFailureWasConflict;
}

bool ExecuteSql(IbDatabase& database, const QString& statement, bool commit,
                const QList<QVariant>& params) {
    LastFailureWasConflict = false;
    IbTransaction* transaction = database.defaultTransaction();
    IbSql sql(&database, transaction);
    // Without values to bind, a colon in the text is just a colon.
    sql.setParamCheck(!params.isEmpty());
    sql.setSql(statement);
    try {
        if (!transaction) {
            throw IbError("Нет транзакции по умолчанию");
        }
        transaction->startTransaction();
        SetParams(sql.params(), params);
        sql.execQuery();
        if (commit && transaction->inTransaction()) {
            transaction->commit();
        }
    } catch (const IbError& e) {
        if (transaction && transaction->inTransaction()) {
            try {
                transaction->rollback();
            } catch (const IbError&) {
                // the transaction is gone either way
            }
        }
        if (e.text().toUpper().contains("VIOLATION OF PRIMARY OR UNIQUE KEY CONSTRAINT")) {
            UserInteraction().showMessage(MainWindowWidget(), "Ошибка",
                                          "Дублирование первичного ключа!",
                                          Interaction::Icon::Error);
        }
        LastFailureWasConflict = e.conflict();
        ShowAndLog(e.text() + "; Запрос: " + statement, MainLogName, LogFlag);
        return false;
    }
    return true;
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

void UpdateLoadProgress(int elapsedMs, int recNo, int count, int& rate, int& secondsLeft) {
    const int seconds = int(std::nearbyint(elapsedMs / 1000.0));
    if (seconds > 0) {
        rate = recNo / seconds;
        if (rate > 0) {
            secondsLeft = (count - recNo) / rate;
        }
    }
}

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
    // Every parameter needs its field; a file that lacks one is refused before anything is
    // stored.
    QList<QString> fieldNames;
    QList<char> fieldTypes;
    for (const IbParam& param : params) {
        fieldNames << param.name();
        fieldTypes << table.fieldType(param.name());
    }

    QWidget* window = statusBar ? statusBar->window() : nullptr;
    QProgressBar* gauge = nullptr;
    if (statusBar) {
        gauge = CreateStatusGauge(statusBar, 1);
        gauge->setMinimum(0);
        gauge->setMaximum(qMax(0, table.recCount() - 1));
        statusBar->setPanelWidth(1, window->width() - statusBar->panelWidth(0) - 2);
        gauge->resize(statusBar->panelWidth(1), gauge->height());
    }

    IbTransaction* transaction = database.defaultTransaction();
    int done = 0;
    int rate = 0;
    int secondsLeft = 0;
    int result = 0;
    // A copy ended by an error (a record that cannot be read, a transaction that cannot start)
    // takes back the rows it left pending and takes down its gauge before the error goes on.
    bool completed = false;
    const auto cleanUpAfterError = qScopeGuard([&] {
        if (completed) {
            return;
        }
        try {
            if (transaction && transaction->inTransaction()) {
                transaction->rollback();
            }
            query.close();
        } catch (...) {
            // the transaction is gone either way; the error that ended the copy is the one told
        }
        table.close();
        delete gauge;
        if (statusBar) {
            statusBar->setPanelText(0, QString());
        }
    });
    transaction->startTransaction();
    // Elapsed time on the monotonic clock: the time of day would cost a look at the time zone
    // for every record and would turn back at midnight.
    QElapsedTimer clock;
    clock.start();
    qint64 lastShown = 0;
    const int count = table.recCount();
    QString statementLines;
    for (const QString& line : query.sql()) {
        statementLines += line + "\n";
    }

    while (!table.eof()) {
        const int recNo = table.recNo();
        try {
            for (int i = 0; i < params.size(); ++i) {
                QString text = table.fieldAsString(fieldNames[i]);
                if (fieldTypes[i] == 'N' && text.isEmpty()) {
                    text = "0";
                } else if (fieldTypes[i] == 'L') {
                    text = text == "False" ? "0" : "-1";
                }
                params[i].setAsString(text);
            }
            transaction->startTransaction();
            query.execSql();
            if (commitInterval == 1) {
                transaction->commit();
                transaction->startTransaction();
            }
        } catch (const IbError& e) {
            // The engine undoes a failing statement on its own, so only this record is lost;
            // the rows stored before it stay in the transaction.
            ShowAndLog("Ошибка выполнения запроса " + statementLines + ": " + e.text() +
                           "Запись #" + QString::number(recNo),
                       CopyLogName, ShowFlag | LogFlag, window);
            result = -2;
        }
        table.next();
        ++done;
        if (commitInterval > 1 && done >= commitInterval) {
            transaction->commit();
            transaction->startTransaction();
        }
        QCoreApplication::processEvents();
        const qint64 now = clock.elapsed();
        UpdateLoadProgress(int(qMin<qint64>(now, INT_MAX)), recNo, count, rate, secondsLeft);
        // The display follows every record, but is drawn at most ten times a second: a
        // screen shows no more, and drawing after each record would cost more than storing it.
        if (now - lastShown >= 100 || table.eof()) {
            lastShown = now;
            if (gauge) {
                gauge->setValue(recNo);
            }
            if (statusBar) {
                statusBar->setPanelText(0, LoadProgressText(progressCaption, rate, secondsLeft));
            }
        }
    }
    completed = true;

    if (transaction->inTransaction()) {
        try {
            transaction->commit();
        } catch (const IbError& e) {
            ShowAndLog("Ошибка выполнения запроса " + statementLines + ": " + e.text(), CopyLogName,
                       ShowFlag | LogFlag, window);
            try {
                transaction->rollback();
            } catch (const IbError&) {
            }
            result = -2;
        }
    }
    query.close();
    table.close();
    delete gauge;
    if (statusBar) {
        statusBar->setPanelText(0, QString());
    }
    return result;
}
