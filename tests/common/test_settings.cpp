// The settings as one read of the settings file finds them, with their defaults, and their
// write back: what was set, in one write, every other line as it was.

#include "FileWrites.h"
#include "ProgramFolder.h"
#include "Settings_unit.h"
#include "Strings_unit.h"
#include "TestFiles.h"
#include "TestSupport.h"

#include <QtTest>

namespace {

// A file from a Windows workstation: Windows-1251 text, CR LF, the keys spelled as the
// start-up of an earlier version spelled them. "NameOrg=Больница", "TypeOrg=ЛПУ",
// "Archiving directory=/srv/архив/".
const QByteArray WindowsFile = "; by hand\r\n"
                               "[Init]\r\n"
                               "IB Server=db.example\r\n"
                               "IB Datafile=/srv/tabelix.gdb\r\n"
                               "USER NAME=OPERATOR\r\n"
                               "TypeOrg=\xCB\xCF\xD3\r\n"
                               "NumberOrg=502\r\n"
                               "NameOrg=\xC1\xEE\xEB\xFC\xED\xE8\xF6\xE0\r\n"
                               "\r\n"
                               "[Other]\r\n"
                               "Archiving application=/opt/rar/rar\r\n"
                               "Show pack button=0\r\n"
                               "Archiving directory=/srv/\xE0\xF0\xF5\xE8\xE2/\r\n"
                               "Directory files folder=/srv/fund\r\n";

// The setting of that name as the readers take it; "<folder>" stands for the program folder.
QString Shown(const TSettings& settings, const QString& name) {
    const QHash<QString, std::function<QString()>> getters = {
        {"server", [&] { return settings.server(); }},
        {"databaseFile", [&] { return settings.databaseFile(); }},
        {"userName", [&] { return settings.userName(); }},
        {"password", [&] { return settings.password(); }},
        {"organisationType", [&] { return settings.organisationType(); }},
        {"organisationNumber", [&] { return settings.organisationNumber(); }},
        {"organisationName", [&] { return settings.organisationName(); }},
        {"archivingApplication", [&] { return settings.archivingApplication(); }},
        {"showPackButton", [&] { return QString::number(settings.showPackButton()); }},
        {"archivingDirectory", [&] { return settings.archivingDirectory(); }},
        {"backupFolder", [&] { return settings.backupFolder(); }},
        {"directoryFilesFolder", [&] { return settings.directoryFilesFolder(); }},
    };
    return getters.value(name)().replace(ProgramFolder(), "<folder>");
}

} // namespace

class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void read_data() {
        QTest::addColumn<QByteArray>("content"); // empty: no settings file
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("expected");

        const QList<std::pair<const char*, const char*>> defaults = {
            {"server", ""},
            {"databaseFile", "<folder>/tabelix.gdb"},
            {"userName", "SYSDBA"},
            {"password", ""},
            {"organisationType", ""},
            {"organisationNumber", ""},
            {"organisationName", ""},
            {"archivingApplication", ""},
            {"showPackButton", "1"},
            {"archivingDirectory", "<folder>/"},
            {"backupFolder", "<folder>"},
            {"directoryFilesFolder", ""},
        };
        for (const auto& [setting, expected] : defaults) {
            QTest::addRow("no file: %s", setting) << QByteArray() << setting << expected;
        }
        const QList<std::pair<const char*, const char*>> stored = {
            {"server", "db.example"},         {"databaseFile", "/srv/tabelix.gdb"},
            {"userName", "OPERATOR"},         {"password", ""},
            {"organisationType", "ЛПУ"},      {"organisationNumber", "502"},
            {"organisationName", "Больница"}, {"archivingApplication", "/opt/rar/rar"},
            {"showPackButton", "0"},          {"archivingDirectory", "/srv/архив/"},
            {"backupFolder", "/srv/архив"},   {"directoryFilesFolder", "/srv/fund"},
        };
        for (const auto& [setting, expected] : stored) {
            QTest::addRow("Windows file: %s", setting) << WindowsFile << setting << expected;
        }
        const QList<std::tuple<const char*, QByteArray, const char*, const char*>> rules = {
            {"pack 5 typed by hand", "[Other]\nShow pack button=5\n", "showPackButton", "5"},
            {"pack not a number", "[Other]\nShow pack button=yes\n", "showPackButton", "1"},
            {"pack empty", "[Other]\nShow pack button=\n", "showPackButton", "1"},
            {"backups empty", "[Other]\nArchiving directory=\n", "backupFolder", "<folder>"},
            {"backups empty as set", "[Other]\nArchiving directory=\n", "archivingDirectory", ""},
            {"backups slashes", "[Other]\nArchiving directory=/srv/b//\n", "backupFolder",
             "/srv/b"},
            {"backups root", "[Other]\nArchiving directory=/\n", "backupFolder", "/"},
            {"password", "[Init]\nPassword=" + CryptString("ключ").toUtf8() + "\n", "password",
             "ключ"},
            {"password empty", "[Init]\nPassword=Crypted\n", "password", ""},
        };
        for (const auto& [name, content, setting, expected] : rules) {
            QTest::newRow(name) << content << setting << expected;
        }
    }
    void read() {
        QFETCH(QByteArray, content);
        QFETCH(QString, setting);
        QFETCH(QString, expected);
        TestProgramFolder folder;
        if (!content.isEmpty()) {
            QVERIFY(WriteFileBytes(folder.file(SettingsFileName), content));
        }
        QCOMPARE(Shown(TSettings::Read(), setting), expected);
        QCOMPARE(QFile::exists(folder.file(SettingsFileName)), !content.isEmpty());
    }

    void aPasswordNotScrambledIsRefusedWhenAsked() {
        TestProgramFolder folder;
        QVERIFY(WriteFileBytes(folder.file(SettingsFileName),
                               "[Init]\nPassword=tulipgate\nUser name=OPERATOR\n"));
        const TSettings settings = TSettings::Read();
        QCOMPARE(settings.userName(), QString("OPERATOR"));
        QVERIFY_THROWS_EXCEPTION(ECryptError, settings.password());
    }

    // What the file holds changes after the read: the settings keep what was read, and a
    // write stores only what was set, over the file as it is then.
    void readOnceWriteWhatWasSet() {
        TestProgramFolder folder;
        const QString path = folder.file(SettingsFileName);
        QVERIFY(WriteFileBytes(path, WindowsFile));
        TSettings settings = TSettings::Read();
        QByteArray changed = WindowsFile;
        changed.replace("NumberOrg=502", "NumberOrg=77");
        QVERIFY(WriteFileBytes(path, changed));
        QCOMPARE(settings.organisationNumber(), QString("502"));

        FileWrites writes(folder.path());
        QVERIFY(writes.watching());
        settings.setText(SettingKey::Server, "10.1.2.3");
        settings.setPassword(QString());
        settings.setShowPackButton(true);
        settings.write();
        QCOMPARE(writes.of(SettingsFileName), 1);
        QByteArray expected = changed;
        expected.replace("IB Server=db.example", "IB Server=10.1.2.3");
        expected.replace("NameOrg=\xC1\xEE\xEB\xFC\xED\xE8\xF6\xE0\r\n",
                         "NameOrg=\xC1\xEE\xEB\xFC\xED\xE8\xF6\xE0\r\nPassword=Crypted\r\n");
        expected.replace("Show pack button=0", "Show pack button=1");
        QCOMPARE(FileBytes(path), expected);
    }

    void nothingSetWritesNothing() {
        TestProgramFolder folder;
        FileWrites writes(folder.path());
        TSettings settings = TSettings::Read();
        QVERIFY_THROWS_EXCEPTION(ECryptError, settings.setPassword("ключ\t密"));
        settings.write();
        QCOMPARE(writes.of(SettingsFileName), 0);
        QVERIFY(!QFile::exists(folder.file(SettingsFileName)));
    }

    void aChosenFolderEndsInTheSeparator_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("stored");
        QTest::newRow("without") << "/srv/backups"
                                 << "/srv/backups/";
        QTest::newRow("with") << "/srv/backups/"
                              << "/srv/backups/";
        QTest::newRow("root") << "/"
                              << "/";
    }
    void aChosenFolderEndsInTheSeparator() {
        QFETCH(QString, chosen);
        QFETCH(QString, stored);
        QCOMPARE(TSettings::ArchivingDirectoryFor(chosen), stored);
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
