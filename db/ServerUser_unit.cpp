#include "ServerUser_unit.h"

#include "FbClient.h"
#include "Schema_unit.h"

#include <QRegularExpression>
#include <ibase.h>
#include <stdexcept>

namespace {

// A text between single quotes in a statement. The statements that carry a password are
// never logged, and an engine's error does not repeat them.
QString Literal(const QString& text) {
    return "'" + QString(text).replace("'", "''") + "'";
}

std::runtime_error Failure(const QString& step, const IbError& e) {
    return std::runtime_error((step + ": " + e.text()).toStdString());
}

void Connect(IbDatabase& database, IbTransaction& transaction, const QString& name,
             const QString& user, const QString& password) {
    database.setDefaultTransaction(&transaction);
    database.params << "user_name=" + user << "password=" + password << "lc_ctype=WIN1251"
                    << "force_write=1";
    database.databaseName = name;
    database.open();
}

void Execute(IbDatabase& database, const QString& statement) {
    IbStatement sql;
    sql.setDatabase(&database);
    sql.setTransaction(database.defaultTransaction());
    sql.setSql(statement);
    sql.execute();
    database.defaultTransaction()->commit();
}

bool AnyRow(IbDatabase& database, const QString& statement) {
    IbStatement sql;
    sql.setDatabase(&database);
    sql.setTransaction(database.defaultTransaction());
    sql.setSql(statement);
    sql.execute();
    QList<QVariant> row;
    const bool any = sql.fetch(row);
    sql.closeCursor();
    database.defaultTransaction()->commit();
    return any;
}

// Drops the database `database` is connected to; the connection is gone either way.
void Drop(IbDatabase& database) noexcept {
    if (IbTransaction* transaction = database.defaultTransaction()) {
        transaction->rollbackQuietly();
    }
    ISC_STATUS_ARRAY status;
    if (isc_drop_database(status, database.handlePtr()) != 0) {
        database.closeQuietly();
    }
}

// What the administrator's steps have done, taken back when a later step fails.
struct AdminSteps {
    IbDatabase database;
    IbTransaction transaction{&database};
    QString user;
    bool madeUser = false;
    bool granted = false;

    void takeBack() noexcept {
        try {
            if (granted) {
                Execute(database, "revoke create database from user " + user);
            }
            if (madeUser) {
                Execute(database, "drop user " + user);
            }
        } catch (const IbError&) {
            // what cannot be taken back is the server's to keep; the failure that brought us
            // here is the one to tell
        }
        Drop(database);
    }
};

} // namespace

QString ServerUserName(const QString& name) {
    static const QRegularExpression Valid("^[A-Za-z][A-Za-z0-9_]{0,30}$");
    const QString upper = name.toUpper();
    return Valid.match(name).hasMatch() && upper != "SYSDBA" ? upper : QString();
}

void CreateServerDatabase(const ServerDatabasePlan& plan) {
    const QString user = ServerUserName(plan.user);
    if (user.isEmpty()) {
        throw std::runtime_error(
            qPrintable("\"" + plan.user +
                       "\" is no user name for the program: letters, digits and \"_\", "
                       "beginning with a letter, at most 31, and not SYSDBA"));
    }
    const QString database = plan.server + ":" + plan.path;
    const QString adminDatabase = database + ".tabelix-prepare";
    AdminSteps admin;
    admin.user = user;
    try {
        IbDatabase::createDatabase(adminDatabase, "SYSDBA", plan.adminPassword, 4096, "WIN1251");
        Connect(admin.database, admin.transaction, adminDatabase, "SYSDBA", plan.adminPassword);
    } catch (const IbError& e) {
        throw Failure("SYSDBA cannot make a database on " + plan.server + " beside " + plan.path,
                      e);
    }
    try {
        if (!AnyRow(admin.database,
                    "select 1 from sec$users where sec$user_name = " + Literal(user))) {
            Execute(admin.database, "create user " + user + " password " + Literal(plan.password));
            admin.madeUser = true;
        }
        if (!AnyRow(admin.database, "select 1 from sec$db_creators where sec$user = " +
                                        Literal(user) + " and sec$user_type = 8")) {
            Execute(admin.database, "grant create database to user " + user);
            admin.granted = true;
        }
    } catch (const IbError& e) {
        admin.takeBack();
        throw Failure("the user " + user + " cannot be made", e);
    }
    bool created = false;
    try {
        IbDatabase::createDatabase(database, user, plan.password, 4096, "WIN1251");
        created = true;
        IbDatabase own;
        IbTransaction transaction(&own);
        Connect(own, transaction, database, user, plan.password);
        CreateLookupTables(own);
        own.close(); // commits
    } catch (const IbError& e) {
        if (created) {
            IbDatabase own;
            IbTransaction transaction(&own);
            try {
                Connect(own, transaction, database, user, plan.password);
                Drop(own);
            } catch (const IbError&) {
            }
        }
        admin.takeBack();
        throw Failure(user + " cannot make " + database, e);
    }
    try {
        if (admin.granted) {
            Execute(admin.database, "revoke create database from user " + user);
            admin.granted = false;
        }
    } catch (const IbError& e) {
        Drop(admin.database);
        throw Failure("the right to make databases cannot be taken back from " + user, e);
    }
    Drop(admin.database);
}
