#pragma once

// The database connection.

#include "IbError.h"

#include <QList>
#include <QString>
#include <QStringList>

class IbStatement;
class IbTransaction;

// `params` holds the connection parameters as "name=value" lines (user_name, password,
// lc_ctype, force_write, sql_role_name); `databaseName` is a plain path for the engine
// inside the program or "host:path" for a server.
class IbDatabase {
public:
    IbDatabase();
    ~IbDatabase(); // closes the connection
    IbDatabase(const IbDatabase&) = delete;
    IbDatabase& operator=(const IbDatabase&) = delete;

    QStringList params;
    QString databaseName;
    int sqlDialect = 3;

    void setDefaultTransaction(IbTransaction* transaction);
    IbTransaction* defaultTransaction() const { return defaultTransaction_; }

    void open();  // throws IbError
    void close(); // ends an active default transaction by its default action, commit
    // close() for a connection that is given up: the connection is gone either way.
    void closeQuietly() noexcept;
    bool connected() const { return handle_ != 0; }

    // Creates a new database file (the connection is not kept).
    static void createDatabase(const QString& name, const QString& user, const QString& password,
                               int pageSize, const QString& characterSet);

    // Names of the user tables, as the engine stores them (upper case, trimmed).
    QStringList tableNames();

    unsigned int* handlePtr() { return &handle_; }

private:
    friend class IbStatement;
    unsigned int handle_ = 0;
    IbTransaction* defaultTransaction_ = nullptr;
    QList<IbStatement*> statements_; // bound to this connection; unprepared when it closes
};
