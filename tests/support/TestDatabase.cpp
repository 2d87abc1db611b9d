/*
 * Creates a fresh Firebird database and gives the settings to reach it. The way chosen in the
 * constructor decides the path, user, password and server, and the connection name is put together
 * from these, so `path_` has to be set before the database is created. openConnection follows the
 * same rule for a second connection, and QueryColumn reads through a connection it is handed.
 */
#include "TestDatabase.h"

#include "FbClient.h"
#include "IBFunctions_unit.h"

#include <QDir>
#include <QFile>

// `serverDir_` is made for both ways but holds the database only for Tcp. It is deleted with this
// object, which therefore has to outlive the use of that file.
TestDatabase::TestDatabase(DatabaseWay way, const QString& folder, const QString& fileName)
    : way_(way), serverDir_(QDir::tempPath() + "/tabelix-server-XXXXXX") {
    if (way_ == DatabaseWay::Embedded) {
        path_ = QDir(folder).filePath(fileName);
    } else {
        // the server runs as its own user: it must reach and write this folder
        QFile::setPermissions(serverDir_.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                  QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                  QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
        path_ = QDir(serverDir_.path()).filePath(fileName);
    }
    IbDatabase::createDatabase(connectionName(), user(), password(), 4096, "WIN1251");
}

QString TestDatabase::connectionName() const {
    // A path /d/t.gdb becomes "localhost:/d/t.gdb" for Tcp and stays as it is for Embedded.
    return server().isEmpty() ? path_ : server() + ":" + path_;
}

QString TestDatabase::user() const {
    return way_ == DatabaseWay::Embedded ? "SYSDBA" : TestServerUser;
}

QString TestDatabase::password() const {
    return way_ == DatabaseWay::Embedded ? "" : TestServerPassword;
}

QString TestDatabase::server() const {
    return way_ == DatabaseWay::Embedded ? QString() : QString(TestServerHost);
}

void TestDatabase::openConnection(IbDatabase& database, IbTransaction& transaction,
                                  const QString& otherPath) const {
    const QString path = otherPath.isEmpty() ? path_ : otherPath;
    database.setDefaultTransaction(&transaction);
    // These are appended to what `params` holds already, so a second call with the same database
    // would list them twice.
    database.params << "user_name=" + user() << "password=" + password() << "lc_ctype=WIN1251";
    database.databaseName = server().isEmpty() ? path : server() + ":" + path;
    database.open();
}

const char* WayName(DatabaseWay way) {
    return way == DatabaseWay::Embedded ? "embedded" : "tcp";
}

QStringList QueryColumn(IbDatabase& database, const QString& statement,
                        const QList<QVariant>& params) {
    IbQuery query;
    if (!OpenQuery(database, query, statement, params)) {
        // A failed query gives one entry and a query without rows gives none, so a comparison with
        // the expected list tells them apart.
        return {"query failed"};
    }
    QStringList values;
    for (; !query.eof(); query.next()) {
        values << query.field(0).asString();
    }
    return values;
}
