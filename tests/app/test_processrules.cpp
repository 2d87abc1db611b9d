// What the program sets for its process and where it keeps its files: the data folder that
// the installed command names, the executables' folder for the programs beside the program,
// files that nobody outside the user's group can read, and a write past the user's file size
// limit that fails with its reason while the program goes on.

#include "ChildProgram.h"
#include "ExchangeFile_unit.h"
#include "FbClient.h"
#include "IBFunctions_unit.h"
#include "Inifiles_unit.h"
#include "ProgramFolder.h"
#include "Strings_unit.h"
#include "TestDatabase.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "form_BackupRestore.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

mode_t ModeOf(const QString& path) {
    struct stat status {};
    return lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode : 0;
}

QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestProcessRules : public QObject {
    Q_OBJECT
private slots:
    void dataFolderOption_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("none: the executable's folder")
            << QStringList{"tabelix"} << QString() << QStringList{"tabelix"};
        QTest::newRow("the installed command's")
            << QStringList{"tabelix", "--data-folder", "/var/opt/tabelix"} << "/var/opt/tabelix"
            << QStringList{"tabelix"};
        QTest::newRow("among other arguments")
            << QStringList{"tabelix", "-style", "fusion", "--data-folder", "/srv/d", "x"}
            << "/srv/d" << QStringList{"tabelix", "-style", "fusion", "x"};
        QTest::newRow("a relative folder is made absolute")
            << QStringList{"tabelix", "--data-folder", "data"}
            << QDir::current().absoluteFilePath("data") << QStringList{"tabelix"};
        QTest::newRow("the option without its folder is not one")
            << QStringList{"tabelix", "--data-folder"} << QString()
            << QStringList{"tabelix", "--data-folder"};
    }
    void dataFolderOption() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, folder);
        QFETCH(QStringList, left);
        QList<QByteArray> bytes;
        std::vector<char*> argv;
        for (const QString& argument : arguments) {
            bytes << argument.toLocal8Bit();
        }
        for (QByteArray& argument : bytes) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        int argc = int(arguments.size());
        QCOMPARE(TakeDataFolderOption(argc, argv.data()), folder);
        QStringList remaining;
        for (int i = 0; i < argc; ++i) {
            remaining << QString::fromLocal8Bit(argv[size_t(i)]);
        }
        QCOMPARE(remaining, left);
        QCOMPARE(argv[size_t(argc)], nullptr);
    }

    // The archiver beside the program is the one in the executables' folder, root's when
    // installed; one that a member of the group put among the data is never run.
    void archiverBesideTheProgramIsTheExecutablesFolders() {
        TestProgramFolder data;
        QTemporaryDir executables;
        SetExecutableFolder(executables.path());
        QVERIFY(WriteStandInArchiver(data.file("rar"), 0));
        QCOMPARE(ArchiverProgram(), QString("rar")); // from the PATH
        QVERIFY(WriteStandInArchiver(executables.path() + "/rar", 0));
        QCOMPARE(ArchiverProgram(), executables.path() + "/rar");
        SetExecutableFolder(QString());
        QCOMPARE(ArchiverProgram(), data.file("rar")); // a build: both are one folder
    }

    // A member of the group plants a program of his own in the shared data folder: an
    // archiver the group's settings name and a changed recovery command file. Another
    // member's F6 and recovery refuse them, saying why and where the administrator puts
    // them, and neither runs.
    void programsAMemberPlantedAreNotRunForTheOthers() {
        TestUsers users(2);
        if (!users.made()) {
            QSKIP("needs root to make users");
        }
        TestProgramFolder folder;
        QVERIFY(QFile::setPermissions(folder.path(), QFile::Permissions(0x7755)));
        const QString data = folder.file("data");
        QProcess prepare;
        prepare.start(TABELIX_PREPARE, {data});
        QVERIFY(prepare.waitForFinished(60000));
        QCOMPARE(prepare.exitCode(), 0);
        const QStringList command{"commands", "--data-folder", data};
        {
            // the first start completes the schema
            ChildProgram first(QStringList{TABELIX_CHILD} + command, 007);
            QVERIFY2(first.started() && first.ended(), qPrintable(first.output()));
        }
        {
            IbDatabase database;
            IbTransaction transaction(&database);
            database.setDefaultTransaction(&transaction);
            QVERIFY(ConnectDatabase(data + "/tabelix.gdb", database, "SYSDBA", ""));
            QVERIFY(ExecuteSql(
                database, "insert into lpuinfo (tiporg, org_id, name) values (1, 5, 'Больница')",
                true));
            QVERIFY(ExecuteSql(database,
                               "insert into smo (smo_id, name, prizn_old) values (12, "
                               "'Росгосстрах-Тальминск', 'Fa')",
                               true));
        }
        // as the installed data folder is
        QVERIFY(users.giveFolder(data));
        for (const QStringList& arguments : {QStringList{"chgrp", "-R", users.group(), data},
                                             QStringList{"chmod", "-R", "g+rwX", data}}) {
            QCOMPARE(QProcess::execute(arguments[0], arguments.mid(1)), 0);
        }
        const QString pwned = data + "/pwned.txt";
        const QString archiver = data + "/.arc.sh";
        const QString recover = data + "/recover.sh";
        IniWriteString(data + "/tabelix.ini", "Other", "Show pack button", "1");
        IniWriteString(data + "/tabelix.ini", "Other", "Archiving application", archiver);
        QCOMPARE(QProcess::execute("chmod", {"g+rw", data + "/tabelix.ini"}), 0);
        QCOMPARE(QProcess::execute("chgrp", {users.group(), data + "/tabelix.ini"}), 0);
        const QString plant =
            QString("umask 002 && printf '#!/bin/sh\\nid >> %1\\n' > %2 && "
                    "chmod 775 %2 && rm -f %3 && printf 'id >> %1\\nexit 1\\n' > %3")
                .arg(pwned, archiver, recover);
        const QStringList asMember = users.asUser(0, "/bin/sh", {"-c", plant});
        QCOMPARE(QProcess::execute(asMember[0], asMember.mid(1)), 0);
        QVERIFY(QFileInfo(archiver).isExecutable());
        QCOMPARE(QFileInfo(recover).owner(), users.user(0));

        ChildProgram other(users.asUser(1, TABELIX_CHILD, command), 007);
        QVERIFY2(other.started(), qPrintable(other.output()));
        const QString sent = other.command("send Росгосстрах-Тальминск").join('\n');
        QVERIFY2(sent.contains(" создан. Нажмите любую клавишу...") &&
                     sent.contains("box: Ошибка запаковки файла ") &&
                     sent.contains("Архиватор " + archiver + " не запущен: ") &&
                     sent.contains("/etc/opt/tabelix/tabelix.ini"),
                 qPrintable(sent));
        const QString recovered = other.command("recover").join('\n');
        QVERIFY2(recovered.contains("box: Командный файл восстановления " + recover +
                                    " не запущен: файл " + recover + " принадлежит пользователю " +
                                    users.user(0)) &&
                     recovered.contains("/etc/opt/tabelix/recover.sh"),
                 qPrintable(recovered));
        QVERIFY2(other.ended(), qPrintable(other.output()));
        QVERIFY(!QFileInfo::exists(pwned));
    }

    // The program started as the installed command starts it: its data in the folder the
    // command names, nothing beside the executable, and nothing anybody outside the group
    // may read, whatever creation mask it was given; the backup the engine makes too.
    void filesAreTheGroupsAlone() {
        TestProgramFolder folder;
        const QString executables = folder.file("opt");
        const QString data = folder.file("var");
        QVERIFY(QDir().mkpath(executables));
        QVERIFY(QFile::copy(TABELIX_CHILD, executables + "/tabelix"));
        QProcess prepare;
        prepare.start(TABELIX_PREPARE, {data});
        QVERIFY(prepare.waitForFinished(60000));
        QCOMPARE(prepare.exitCode(), 0);
        const QStringList command{executables + "/tabelix", "commands", "--data-folder", data};
        // a prepared folder keeps its backups in its "backup"
        const QString backup = data + "/backup/" + TformBackupRestore::BackupFileName(Today());
        {
            ChildProgram program(command, 002);
            QVERIFY2(program.started(), qPrintable(program.output()));
            QCOMPARE(program.command("backup"), QStringList());
            QVERIFY2(program.ended(), qPrintable(program.output()));
        }
        QCOMPARE(
            QDir(executables).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{"tabelix"});
        QVERIFY(QFile::exists(backup));
        for (const QString& name :
             {QString("tabelix.gdb"), QString("tabelix.ini"), QString("tabelix.log"),
              QString("recover.sh"), QString("backup/backup.log"), QString("out"),
              QString("arh/in"), QString("templates/razdel1.xltx"), backup}) {
            const mode_t mode = ModeOf(QDir(data).absoluteFilePath(name));
            QVERIFY2(mode != 0 && (mode & S_IRWXO) == 0,
                     qPrintable(name + ": " + QString::number(mode & 07777, 8)));
        }
    }

    // Under a file size limit (ulimit -f) a write past it fails with its reason and the usual
    // message, the settings typed stay in their dialog, and the program goes on and ends as
    // usual. The database is a server's: the engine inside the program would write the
    // database file past any limit below its size.
    void fileSizeLimitEndsTheWriteNotTheProgram() {
        TestProgramFolder folder;
        TestDatabase database(DatabaseWay::Tcp, folder.path());
        QVERIFY(QFile::copy(TABELIX_CHILD, folder.file("tabelix")));
        IniWriteString("tabelix.ini", "Init", "IB Server", database.server());
        IniWriteString("tabelix.ini", "Init", "IB datafile", database.path());
        IniWriteString("tabelix.ini", "Init", "User name", database.user());
        IniWriteString("tabelix.ini", "Init", "Password", CryptString(database.password()));
        const QByteArray settings = Contents(folder.file("tabelix.ini"));
        const rlim_t limit = rlim_t(settings.size()) + 16;

        ChildProgram program({folder.file("tabelix"), "commands"}, 007, limit);
        QVERIFY2(program.started(), qPrintable(program.output()));
        QCOMPARE(program.command("settings"),
                 (QStringList{"box: Не удалось записать файл настроек " +
                                  folder.file("tabelix.ini") + ": File too large",
                              "still open"}));
        QCOMPARE(program.command("forms"), QStringList{"forms:"});
        QVERIFY2(program.ended(), qPrintable(program.output()));
        QVERIFY(Contents(folder.file("tabelix.ini")).size() <= qsizetype(limit));
    }

    // A limit too small for the files the engine inside the program maps (its lock table)
    // would end the program at its start with SIGBUS; it is told instead, with the system's
    // reason, and the program ends as usual.
    void tinyFileSizeLimitAtStartIsTold() {
        TestProgramFolder folder;
        TestDatabase database(DatabaseWay::Embedded, folder.path());
        QVERIFY(QFile::copy(TABELIX_CHILD, folder.file("tabelix")));
        IniWriteString("tabelix.ini", "Init", "IB Server", "");
        IniWriteString("tabelix.ini", "Init", "IB datafile", database.path());
        IniWriteString("tabelix.ini", "Init", "User name", database.user());
        IniWriteString("tabelix.ini", "Init", "Password", CryptString(database.password()));

        ChildProgram program({folder.file("tabelix"), "commands"}, 007, 64 * 1024);
        QVERIFY2(program.started(), qPrintable(program.output()));
        const QString output = program.output();
        QVERIFY2(output.contains("box: Ошибка открытия базы данных:размер файла ограничен 65536 "
                                 "байт (ulimit -f)"),
                 qPrintable(output));
        QVERIFY2(output.contains(QString::fromLocal8Bit(strerror(EFBIG))), qPrintable(output));
        QVERIFY2(program.ended(), qPrintable(program.output()));
    }
};

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    TestProcessRules test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_processrules.moc"
