// The signals that end a program (a desktop session's logout, a shutdown, Ctrl+C, a closed
// terminal) close the real program as Esc does: its pending work is committed and it exits
// with 0.

#include "FbClient.h"
#include "IBFunctions_unit.h"
#include "Messages_unit.h"
#include "TestDatabase.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <csignal>

class TestSignals : public QObject {
    Q_OBJECT

    // The first column of a query on the folder's database, once the program has ended.
    static QStringList storedIn(const TestProgramFolder& folder, const QString& statement) {
        IbDatabase database;
        IbTransaction transaction(&database);
        database.setDefaultTransaction(&transaction);
        if (!ConnectDatabase(folder.file("tabelix.gdb"), database, "SYSDBA", "")) {
            return {"no connection"};
        }
        return QueryColumn(database, statement);
    }

    // A program folder made by the set-up, with the program in it.
    static bool prepareProgram(const TestProgramFolder& folder) {
        QProcess prepare;
        prepare.start(TABELIX_PREPARE, {folder.path()});
        return prepare.waitForFinished(60000) && prepare.exitCode() == 0 &&
               QFile::copy(TABELIX_CHILD, folder.file("tabelix"));
    }

    // Starts the program in `mode`, waits for its "ready", sends it `signal` and waits for its
    // end: it must end of itself with exit code 0.
    static void endBySignal(const TestProgramFolder& folder, const QStringList& mode, int signal) {
        QProcess program;
        // As a terminal or a session starts it, whatever this test inherited.
        program.setChildProcessModifier([] {
            for (int s : {SIGTERM, SIGINT, SIGHUP}) {
                std::signal(s, SIG_DFL);
            }
        });
        program.start(folder.file("tabelix"), mode);
        QStringList output;
        while (!output.contains("ready") && program.waitForReadyRead(60000)) {
            while (program.canReadLine()) {
                output << QString::fromUtf8(program.readLine()).trimmed();
            }
        }
        QVERIFY2(output.contains("ready"), qPrintable(output.join('\n')));

        ::kill(pid_t(program.processId()), signal);
        const bool ended = program.waitForFinished(30000);
        if (!ended) {
            program.kill();
            program.waitForFinished();
        }
        QVERIFY2(ended, "the program goes on running");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }

private slots:
    void signalClosesTheProgram_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("mode");
        QTest::newRow("SIGTERM, the end of a session") << int(SIGTERM) << "pending";
        QTest::newRow("SIGINT, Ctrl+C in its terminal") << int(SIGINT) << "pending";
        QTest::newRow("SIGHUP, its terminal closed") << int(SIGHUP) << "pending";
        QTest::newRow("SIGTERM while a box waits for a person") << int(SIGTERM) << "pending-box";
    }
    void signalClosesTheProgram() {
        QFETCH(int, signal);
        QFETCH(QString, mode);
        TestProgramFolder folder;
        QVERIFY(prepareProgram(folder));

        endBySignal(folder, {mode}, signal);
        if (QTest::currentTestFailed()) {
            return;
        }

        QCOMPARE(storedIn(folder, "select name from smo where smo_id = 77"),
                 QStringList{"Ждет конца транзакции"});
    }

    // The session ends while the entry window holds a value typed and not saved: nobody may be
    // there to answer its question, and the value is saved as F4 saves it, not lost.
    void sessionEndSavesTheValuesTyped() {
        TestProgramFolder folder;
        QVERIFY(prepareProgram(folder));
        endBySignal(folder, {"unsaved", "15"}, SIGTERM);
        if (QTest::currentTestFailed()) {
            return;
        }
        QCOMPARE(storedIn(folder, "select c.v from rp_rep r join rp_cell c on c.guid = "
                                  "r.guid where r.smo_id = 7 and c.r = 3 and c.c = 3"),
                 QStringList{"15"});
        QVERIFY(folder.logTexts(MainLogName).contains("Данные сохранены."));
    }
};

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    TestSignals test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_signals.moc"
