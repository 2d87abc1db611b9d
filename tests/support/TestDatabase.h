#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

class IbDatabase;
class IbTransaction;

// The two ways the program reaches its database, and a fresh database file for each.
enum class DatabaseWay { Embedded, Tcp };

// The Firebird server that the test command starts on this machine, and the user it sets
// up for the tests (scripts/test-server.sh).
inline constexpr const char* TestServerHost = "localhost";
inline constexpr const char* TestServerUser = "TABELIX_TEST";
inline constexpr const char* TestServerPassword = "tabelix-test";

// A new, empty WIN1251 database. Embedded: a file in `folder` opened by the engine inside
// the program. Tcp: a file that the server creates in a folder of its own reach.
class TestDatabase {
public:
    TestDatabase(DatabaseWay way, const QString& folder, const QString& fileName = "tabelix.gdb");

    DatabaseWay way() const { return way_; }
    QString path() const { return path_; } // as the engine sees it
    QString connectionName() const;        // what ConnectDatabase takes
    QString user() const;
    QString password() const;
    QString server() const; // the "IB Server" setting: empty for the engine inside

    // Opens a connection of its own to this file, as another program would, with
    // `transaction` (made for `database`) as its default one; throws IbError when it cannot.
    // With `otherPath` (as the engine sees it), to that file the same way instead.
    void openConnection(IbDatabase& database, IbTransaction& transaction,
                        const QString& otherPath = QString()) const;

private:
    DatabaseWay way_;
    QTemporaryDir serverDir_;
    QString path_;
};

// The first column of every row of a query, as texts; {"query failed"} when it cannot run.
QStringList QueryColumn(IbDatabase& database, const QString& statement,
                        const QList<QVariant>& params = {});

// QTest data tags for a test that runs both ways.
const char* WayName(DatabaseWay way);
