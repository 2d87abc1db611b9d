// The own organisation without a window, against a real database and a real settings file:
// reading lpuinfo's row, checking a typed organisation, storing it as a whole or not at all,
// and the line of the prints that names it.

#include "DatabaseFixture.h"
#include "FileWrites.h"
#include "IBFunctions_unit.h"
#include "Inifiles_unit.h"
#include "OwnOrganisation_unit.h"
#include "Schema_unit.h"
#include "StatusBarWindow.h"
#include "TestFiles.h"

#include <QDir>
#include <QTest>
#include <memory>

// Follows the user's own organisation through its stations: typed values go through
// CheckOwnOrganisation, StoreOwnOrganisation puts them into lpuinfo and then into the settings,
// and the print line is built from the settings alone. Each test gets a new fixture whose schema
// is already complete and whose messages are cleared. What was stored is read back over a second
// connection, so that only committed rows count. The field enum is declared as a metatype here
// because the data tables below keep it in a QVariant.
Q_DECLARE_METATYPE(OwnOrganisationField)

class TestOwnOrganisation : public QObject {
    Q_OBJECT

    std::unique_ptr<DatabaseFixture> f;

    // A failed QVERIFY2 leaves only this helper; the calling test is marked as failed but runs on
    // to its next check.
    void exec(const QString& statement, const QList<QVariant>& params = {}) {
        QVERIFY2(ExecuteSql(f->IBDB, statement, true, params), qPrintable(f->lastFailure()));
    }
    // What another connection sees of lpuinfo: "TIPORG|ORG_ID|NAME" per row, null as "null".
    QStringList committedRows() {
        // The second connection has its own transaction and cannot see pending work of the first.
        // An error comes back as a row, so a comparison shows its text instead of an exception
        // ending the test. Each column has its own coalesce, since a single null would blank the
        // whole line.
        QStringList rows;
        try {
            IbDatabase other;
            IbTransaction transaction(&other);
            f->file->openConnection(other, transaction);
            rows =
                QueryColumn(other, "select coalesce(cast(tiporg as varchar(5)), 'null') || '|' || "
                                   "coalesce(cast(org_id as varchar(8)), 'null') || '|' || "
                                   "coalesce(name, 'null') from lpuinfo");
        } catch (const IbError& e) {
            rows << "failed: " + e.text();
        }
        return rows;
    }
    // The whole file is compared byte by byte, so a change in any key would be noticed. The
    // replacement text keeps a missing file apart from an empty one.
    QByteArray settingsBytes() { return FileBytes(f->folder.file("tabelix.ini"), "(no file)"); }
    // The default differs from an empty text, so a key that was never written is not taken for one
    // stored as empty.
    static QString setting(const char* key) {
        return IniReadString(SettingsFileName, "Init", key, "(absent)");
    }

private slots:
    void init() {
        f = std::make_unique<DatabaseFixture>();
        QVERIFY_SQL(*f, f->connect());
        CreateLookupTables(f->IBDB);
        CheckDatabaseStructure(f->IBDB, StatusBarWindow(nullptr, f->window.get()));
        f->folder.ui().messages.clear();
    }
    void cleanup() { f.reset(); }

    // Takes one row through its states. The organisation is known only when there is a type and
    // the number is not 0, while reading succeeds in every state as long as the table exists.
    void readsTheFirstRow() {
        OwnOrganisation organisation;
        QString message;
        QVERIFY(ReadOwnOrganisation(f->IBDB, organisation, &message));
        // An empty table is no error: the read returns true and merely leaves present false.
        QVERIFY(!organisation.present);
        QVERIFY(!organisation.known());
        exec("insert into lpuinfo (tiporg, org_id, name) values (null, 501, 'Больница')");
        QVERIFY(ReadOwnOrganisation(f->IBDB, organisation, &message));
        QVERIFY(organisation.present);
        // A null tiporg must be told apart from a type with a value, so it has its own flag and
        // does not hide the number 501.
        QVERIFY(!organisation.typeKnown);
        QCOMPARE(organisation.orgId, 501);
        QVERIFY(!organisation.known());
        exec("update lpuinfo set tiporg = 2");
        QVERIFY(ReadOwnOrganisation(f->IBDB, organisation, &message));
        QVERIFY(organisation.typeKnown);
        QCOMPARE(organisation.type, 2);
        QVERIFY(organisation.known());
        exec("update lpuinfo set org_id = 0");
        QVERIFY(ReadOwnOrganisation(f->IBDB, organisation, &message));
        QVERIFY(organisation.present && !organisation.known());

        // The organisation still holds the row read before, so the check of present below shows
        // that a failed read clears it instead of leaving old data.
        exec("drop table lpuinfo");
        QVERIFY(!ReadOwnOrganisation(f->IBDB, organisation, &message));
        QVERIFY(!organisation.present);
        QVERIFY2(message.startsWith("Ошибка при выполнении запроса : select tiporg, org_id from "
                                    "lpuinfo "),
                 qPrintable(message));
        // Longer than the fixed beginning means that a reason follows it. The wording of the
        // reason is the database's own and is not pinned down.
        QVERIFY(message.size() > QString("Ошибка при выполнении запроса : select tiporg, org_id "
                                         "from lpuinfo ")
                                     .size());
    }

    // A typed organisation is refused before anything is read or written when the columns or
    // the code page cannot hold it; the refusal names the field to put right.
    void checks_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refusal"); // empty: it can be stored
        QTest::addColumn<OwnOrganisationField>("field");
        QTest::addColumn<int>("stored"); // the number, when it can be stored
        using Field = OwnOrganisationField;
        const QString empty = "Не указан номер ЛПУ(СМО). Данные об организации не сохранены.";
        const QString wrong = "Номер ЛПУ(СМО) \"%1\" не подходит: нужно целое число от 0 до "
                              "9999. Данные об организации не сохранены.";
        QTest::newRow("stored as typed")
            << "ЛПУ"
            << "502"
            << "Поликлиника \"O'Brien\" № 2" << QString() << Field::None << 502;
        QTest::newRow("blanks and leading zeros")
            << "СМО"
            << " 0012 "
            << "Росгосстрах" << QString() << Field::None << 12;
        QTest::newRow("the largest number") << "ЛПУ"
                                            << "9999"
                                            << "" << QString() << Field::None << 9999;
        QTest::newRow("a name of exactly 50 characters")
            << "ЛПУ"
            << "5" << QString(50, u'Б') << QString() << Field::None << 5;
        QTest::newRow("no number") << "ЛПУ"
                                   << "   "
                                   << "Больница" << empty << Field::Number << 0;
        QTest::newRow("five digits") << "ЛПУ"
                                     << "10000"
                                     << "Больница" << wrong.arg("10000") << Field::Number << 0;
        QTest::newRow("a sign") << "ЛПУ"
                                << "-5"
                                << "Больница" << wrong.arg("-5") << Field::Number << 0;
        QTest::newRow("a percent sign stays as typed")
            << "ЛПУ"
            << "%2"
            << "Больница" << wrong.arg("%2") << Field::Number << 0;
        QTest::newRow("the number is checked first")
            << "ÅLPU"
            << "x" << QString(51, u'Б') << wrong.arg("x") << Field::Number << 0;
        QTest::newRow("a letter with a ring in the type")
            << "ÅLPU"
            << "5"
            << "Больница"
            << "В типе организации есть символы, которых нет в кодовой странице Windows-1251: Å. "
               "Данные об организации не сохранены."
            << Field::Type << 0;
        QTest::newRow("a name longer than 50 characters")
            << "ЛПУ"
            << "5" << QString(51, u'Б')
            << "Наименование организации длиннее 50 символов (51). Сократите его. Данные об "
               "организации не сохранены."
            << Field::Name << 0;
        QTest::newRow("a tick in the name")
            << "ЛПУ"
            << "5"
            << "Больница ✓"
            << "В наименовании организации есть символы, которых нет в кодовой странице "
               "Windows-1251: ✓. Данные об организации не сохранены."
            << Field::Name << 0;
    }
    void checks() {
        QFETCH(QString, type);
        QFETCH(QString, number);
        QFETCH(QString, name);
        QFETCH(QString, refusal);
        QFETCH(OwnOrganisationField, field);
        QFETCH(int, stored);
        int checked = -1;
        const OwnOrganisationRefusal result = CheckOwnOrganisation({type, number, name}, checked);
        QCOMPARE(result.text(), refusal);
        QCOMPARE(result.field, field);
        if (refusal.isEmpty()) {
            QCOMPARE(checked, stored);
        }
    }

    // Stored into an empty lpuinfo, then over its row: the row is committed and the settings
    // get what the row holds.
    void stores_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("row");
        QTest::newRow("an institution") << "ЛПУ" << 501 << "Абазинская городская больница"
                                        << "1|501|Абазинская городская больница";
        QTest::newRow("an insurance company") << "СМО" << 7 << "О'Кей-Мед"
                                              << "2|7|О'Кей-Мед";
        QTest::newRow("a type that type_org does not carry") << "ФОМС" << 1 << "Фонд"
                                                             << "null|1|Фонд";
        QTest::newRow("a type longer than type_org.NAME")
            << "Поликлиника" << 5 << "Поликлиника № 1 €"
            << "null|5|Поликлиника № 1 €";
        QTest::newRow("an empty name") << "ЛПУ" << 0 << ""
                                       << "1|0|null";
    }
    void stores() {
        QFETCH(QString, type);
        QFETCH(int, number);
        QFETCH(QString, name);
        QFETCH(QString, row);
        FileWrites writes(f->folder.path());
        QVERIFY(writes.watching());
        for (int time = 0; time < 2; ++time) {
            const OwnOrganisationStore stored = StoreOwnOrganisation(f->IBDB, type, number, name);
            QVERIFY2(stored.succeeded(), qPrintable(stored.text()));
            QCOMPARE(writes.of("tabelix.ini"), 1); // the three keys together
            QCOMPARE(stored.number, QString::number(number));
            QCOMPARE(stored.name, name);
            QCOMPARE(committedRows(), QStringList{row});
            QCOMPARE(setting("TypeOrg"), type);
            QCOMPARE(setting("NumberOrg"), QString::number(number));
            QCOMPARE(setting("NameOrg"), name);
            const OwnOrganisationText read = ReadOwnOrganisationSettings();
            QCOMPARE(read.type, type);
            QCOMPARE(read.number, QString::number(number));
            QCOMPARE(read.name, name);
        }
        QVERIFY(f->folder.ui().messages.isEmpty());
    }

    // A table that cannot be read stores nothing, settings included; settings that cannot be
    // written leave the committed row and say so over the dialog.
    void storeFailures_data() {
        QTest::addColumn<QString>("broken");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("lineLimit");
        QTest::addColumn<bool>("overMainWindow");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("type_org")
            << "type_org"
            << "Ошибка открытия таблицы TYPE_ORG! Проверьте существование таблицы." << 100 << true
            << QStringList{"2|12|Росгосстрах"};
        QTest::newRow("lpuinfo") << "lpuinfo"
                                 << "Ошибка при открытии таблицы LPUINFO : " << 200 << true
                                 << QStringList();
        QTest::newRow("settings file")
            << "settings"
            << "Данные об организации записаны в базу данных, но не в файл настроек: " << 200
            << false << QStringList{"1|501|Больница"};
    }
    void storeFailures() {
        QFETCH(QString, broken);
        QFETCH(QString, failure);
        QFETCH(int, lineLimit);
        QFETCH(bool, overMainWindow);
        QFETCH(QStringList, rows);
        QVERIFY(StoreOwnOrganisation(f->IBDB, "СМО", 12, "Росгосстрах").succeeded());
        const QByteArray settings = settingsBytes();
        if (broken == "settings") {
            QVERIFY(QFile::remove(f->folder.file("tabelix.ini")));
            QVERIFY(QDir(f->folder.path()).mkdir("tabelix.ini"));
        } else {
            exec("drop table " + broken);
        }
        const OwnOrganisationStore stored = StoreOwnOrganisation(f->IBDB, "ЛПУ", 501, "Больница");
        QVERIFY(!stored.succeeded());
        QVERIFY2(stored.text().startsWith(failure), qPrintable(stored.text()));
        QCOMPARE(stored.lineLimit(), lineLimit);
        QCOMPARE(stored.overMainWindow(), overMainWindow);
        if (broken != "lpuinfo") {
            QCOMPARE(committedRows(), rows);
        }
        if (broken != "settings") {
            QCOMPARE(settingsBytes(), settings);
        }
        QVERIFY(f->folder.ui().messages.isEmpty()); // told, not shown
    }

    // The bracket depends on the number: without one the type is left out too, since "ЛПУ" alone
    // would name nothing. Without a type only the number stands in it.
    void printLine_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("line");
        QTest::newRow("all three") << "ЛПУ"
                                   << "5"
                                   << "Абазинская больница"
                                   << "Организация : Абазинская больница (ЛПУ № 5)";
        QTest::newRow("blanks around") << " СМО "
                                       << " 12 "
                                       << " Росгосстрах "
                                       << "Организация : Росгосстрах (СМО № 12)";
        QTest::newRow("no type") << ""
                                 << "5"
                                 << "Больница"
                                 << "Организация : Больница (№ 5)";
        QTest::newRow("no number") << "ЛПУ"
                                   << ""
                                   << "Больница"
                                   << "Организация : Больница";
        // The name's place stays empty between its two blanks, so the line has two of them before
        // the bracket.
        QTest::newRow("no name") << "ЛПУ"
                                 << "5"
                                 << ""
                                 << "Организация :  (ЛПУ № 5)";
        QTest::newRow("neither name nor number") << "ЛПУ"
                                                 << ""
                                                 << "" << QString();
    }
    void printLine() {
        QFETCH(QString, type);
        QFETCH(QString, number);
        QFETCH(QString, name);
        QFETCH(QString, line);
        // Written straight to the settings, while lpuinfo stays empty, so the line cannot have
        // come from the database.
        IniWriteString(SettingsFileName, "Init", "TypeOrg", type);
        IniWriteString(SettingsFileName, "Init", "NumberOrg", number);
        IniWriteString(SettingsFileName, "Init", "NameOrg", name);
        QCOMPARE(OrganisationLine(), line);
    }

    // The folder is new and nothing was stored, so missing keys must read as empty texts and give
    // no line, not a heading without a name.
    void noSettingsNoLine() {
        QCOMPARE(OrganisationLine(), QString());
        const OwnOrganisationText read = ReadOwnOrganisationSettings();
        QVERIFY(read.type.isEmpty() && read.number.isEmpty() && read.name.isEmpty());
    }
};

// The application object it creates is needed by the fixture's window, which init() passes to the
// structure check.
QTEST_MAIN(TestOwnOrganisation)
#include "test_ownorganisation.moc"
