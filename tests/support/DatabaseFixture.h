#pragma once

#include "FbClient.h"
#include "StatusBar.h"
#include "TestDatabase.h"
#include "TestSupport.h"

#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QVariant>
#include <memory>

// What a test of the database layer needs: a temporary program folder with a recording
// seam, a fresh database reached one way, the data module's connection, transaction, query
// and table bound to it, and a main window with the two-panel status bar StatusBar2. The
// members are released in reverse order: the connection closes (its default action,
// commit) before the database file and the folder go.
class DatabaseFixture {
public:
    explicit DatabaseFixture(DatabaseWay way = DatabaseWay::Embedded);
    ~DatabaseFixture();
    DatabaseFixture(const DatabaseFixture&) = delete;
    DatabaseFixture& operator=(const DatabaseFixture&) = delete;

    TestProgramFolder folder;
    std::unique_ptr<TestDatabase> file;
    IbDatabase IBDB;
    IbTransaction IBTransaction1{&IBDB};
    IbQuery IBQuery1;
    IbTable IBTable1;
    std::unique_ptr<QMainWindow> window;
    TStatusBar* StatusBar2 = nullptr;

    // ConnectDatabase with the file's name, user and password.
    bool connect();
    // The rows of `table` (a table name, optionally followed by "where ...") that another
    // connection sees: only what is committed. -1 when that connection cannot count them.
    qint64 committedCount(const QString& table);
    // The first column of every row, as texts, through this fixture's connection.
    QStringList column(const QString& statement, const QList<QVariant>& params = {});
    // Once a copy has put its gauge into StatusBar2, cuts the DBF file `path` down to its
    // header: the records the copy has yet to read are gone, as when the disk or another
    // program takes them away during a long load.
    void cutWhenGaugeShows(const QString& path);

    // The last lines that the helpers logged for failed statements ("tabelix.log" and
    // "morvena.log"), for the message of a failing assertion.
    QString lastFailure() const;

private:
    std::unique_ptr<QTimer> cutter_;
};

// A helper call that gives true on success; a failure prints what the engine said.
#define QVERIFY_SQL(fixture, call) QVERIFY2((call), qPrintable((fixture).lastFailure()))
