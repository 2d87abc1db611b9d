// A program the program started keeps none of its files: after a print, the program may end
// and start again while the spreadsheet program it opened stays open.

#include "IBFunctions_unit.h"
#include "IbDatabase.h"
#include "TestFiles.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <csignal>

namespace {

// Stands in for LibreOffice Calc: tells its pid, then stays open as a person's Calc does.
const char* const StandInCalc = "echo $$ > \"$(dirname \"$0\")/calc.pid\"\n"
                                "exec sleep 60\n";

} // namespace

class TestHeldFiles : public QObject {
    Q_OBJECT
private slots:
    void databaseOpensWhileThePrintIsOpen() {
        TestProgramFolder folder;
        QProcess prepare;
        prepare.start(TABELIX_PREPARE, {folder.path()});
        QVERIFY(prepare.waitForFinished(60000));
        QCOMPARE(prepare.exitCode(), 0);
        QVERIFY(WriteExecutable(folder.file("soffice"), StandInCalc));

        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PATH", folder.path() + ":" + environment.value("PATH"));
        program.setProcessEnvironment(environment);
        program.start(TABELIX_CHILD,
                      {"print", folder.file("tabelix.gdb"), folder.file("print.xlsx")});
        QVERIFY(program.waitForFinished(60000));
        QVERIFY2(program.exitCode() == 0, program.readAllStandardOutput().constData());
        QTRY_VERIFY_WITH_TIMEOUT(QFile(folder.file("calc.pid")).size() > 0, 60000);
        QFile pidFile(folder.file("calc.pid"));
        QVERIFY(pidFile.open(QIODevice::ReadOnly));
        const pid_t calcPid = pid_t(pidFile.readAll().trimmed().toInt());
        QVERIFY(calcPid > 0);
        QVERIFY(::kill(calcPid, 0) == 0); // still open

        IbDatabase database;
        const bool opened = ConnectDatabase(folder.file("tabelix.gdb"), database, "SYSDBA", "");
        ::kill(calcPid, SIGTERM);
        QVERIFY2(opened, qPrintable(folder.ui().texts().join("\n")));
        QVERIFY(folder.ui().messages.isEmpty());
    }
};

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    TestHeldFiles test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_heldfiles.moc"
