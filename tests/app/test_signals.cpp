// The signals that end a program (a desktop session's logout, a shutdown, Ctrl+C, a closed
// terminal) close the real program as Esc does: its pending work is committed and it exits
// with 0.

#include "FbClient.h"
#include "IBFunctions_unit.h"
#include "TestDatabase.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <csignal>

class TestSignals : public QObject {
    Q_OBJECT

    // A program folder made by the set-up, with the program in it.
    static bool prepareProgram(const TestProgramFolder& folder) {
        QProcess prepare;
        prepare.start(TABELIX_PREPARE, {folder.path()});
        return prepare.waitForFinished(60000) && prepare.exitCode() == 0 &&
               QFile::copy(TABELIX_CHILD, folder.file("tabelix"));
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

        QProcess program;
        // As a terminal or a session starts it, whatever this test inherited.
        program.setChildProcessModifier([] {
            for (int s : {SIGTERM, SIGINT, SIGHUP}) {
                std::signal(s, SIG_DFL);
            }
        });
        program.start(folder.file("tabelix"), {mode});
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

        IbDatabase database;
        IbTransaction transaction(&database);
        database.setDefaultTransaction(&transaction);
        QVERIFY(ConnectDatabase(folder.file("tabelix.gdb"), database, "SYSDBA", ""));
        QCOMPARE(QueryColumn(database, "select name from smo where smo_id = 77"),
                 QStringList{"Ждёт конца транзакции"});
    }
};

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    TestSignals test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_signals.moc"
