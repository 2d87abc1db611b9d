// A named pipe that a member of the group put in the data folder under the name of a file
// the preparation or the program reads or writes: both end, name the file where they read
// it, and leave the pipe as it is. Each is a process of its own, given a minute to end; a
// reader waiting on the pipe never would.

#include "ChildProgram.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <sys/stat.h>

namespace {

bool IsPipe(const QString& path) {
    struct stat status {};
    return lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISFIFO(status.st_mode);
}

// `name` of the folder becomes a named pipe.
bool PutPipe(const TestProgramFolder& folder, const QString& name) {
    QFile::remove(folder.file(name));
    return mkfifo(QFile::encodeName(folder.file(name)).constData(), 0660) == 0;
}

struct Run {
    bool ended = false;
    int exitCode = -1;
    QString output;
};

Run Prepare(const QString& folder) {
    QProcess prepare;
    prepare.start(TABELIX_PREPARE, {folder});
    Run run;
    run.ended = prepare.waitForFinished(60000);
    if (!run.ended) {
        prepare.kill();
        prepare.waitForFinished();
    }
    run.exitCode = prepare.exitCode();
    run.output =
        QString::fromUtf8(prepare.readAllStandardOutput() + prepare.readAllStandardError());
    return run;
}

// A folder prepared and started once, as an installation and its first start leave it.
bool PreparedFolder(const TestProgramFolder& folder) {
    if (!QFile::copy(TABELIX_CHILD, folder.file("tabelix")) ||
        Prepare(folder.path()).exitCode != 0) {
        return false;
    }
    ChildProgram first({folder.file("tabelix"), "commands"}, 007);
    return first.started() && first.ended();
}

} // namespace

class TestPipedNames : public QObject {
    Q_OBJECT
private slots:
    // As dpkg-reconfigure runs it: the preparation names the pipe and prepares nothing, or
    // (a log, which it never opens) does its work.
    void preparationEnds_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("refused");
        QTest::newRow("recover.sh") << "recover.sh" << true;
        QTest::newRow("tabelix.ini") << "tabelix.ini" << true;
        QTest::newRow("rp_trep.dbf") << "rp_trep.dbf" << true;
        QTest::newRow("tabelix.log") << "tabelix.log" << false;
    }
    void preparationEnds() {
        QFETCH(QString, name);
        QFETCH(bool, refused);
        TestProgramFolder folder;
        QVERIFY(Prepare(folder.path()).exitCode == 0);
        QVERIFY(PutPipe(folder, name));

        const Run run = Prepare(folder.path());
        QVERIFY2(run.ended, qPrintable(name + " held the preparation"));
        QCOMPARE(run.exitCode, refused ? 1 : 0);
        if (refused) {
            QVERIFY2(run.output.contains(folder.file(name) + " is not a plain file"),
                     qPrintable(run.output));
        }
        QVERIFY(IsPipe(folder.file(name)));
    }

    // The program's start: it goes on to its main window and ends when asked, and says which
    // file it did not read, in a box or in its log; a log it cannot write loses its lines,
    // as any log does.
    void startEnds_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("said");
        QTest::addColumn<bool>("inBox");
        QTest::newRow("recover.sh")
            << "recover.sh"
            << "не прочитан: это именованный канал, а не обычный файл" << false;
        QTest::newRow("tabelix.ini") << "tabelix.ini"
                                     << ": это именованный канал" << true;
        QTest::newRow("rp_trep.dbf") << "rp_trep.dbf"
                                     << ": это именованный канал" << true;
        QTest::newRow("tabelix.log") << "tabelix.log"
                                     << "" << false;
    }
    void startEnds() {
        QFETCH(QString, name);
        QFETCH(QString, said);
        QFETCH(bool, inBox);
        TestProgramFolder folder;
        QVERIFY(PreparedFolder(folder));
        QVERIFY(PutPipe(folder, name));

        ChildProgram program({folder.file("tabelix"), "commands"}, 007);
        const bool started = program.started();
        const bool ended = program.ended();
        QVERIFY2(started && ended, qPrintable(program.output()));
        const QString output = program.output();
        if (said.isEmpty()) {
            QVERIFY2(!output.contains("box:"), qPrintable(output));
        } else if (inBox) {
            QVERIFY2(output.contains(folder.file(name) + said), qPrintable(output));
        } else {
            const QStringList log = folder.logTexts("tabelix.log");
            QVERIFY2(log.contains("Командный файл " + folder.file(name) + ' ' + said + '.'),
                     qPrintable(log.join('\n')));
        }
        QVERIFY(IsPipe(folder.file(name)));
    }
};

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    TestPipedNames test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_pipednames.moc"
