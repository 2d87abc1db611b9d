// The start-up maintenance on real databases with real received files.

#include "DbfTable.h"
#include "FbClient.h"
#include "IBFunctions_unit.h"
#include "SampleTemplates.h"
#include "Schema_unit.h"
#include "StatusBar.h"
#include "TestDatabase.h"
#include "TestSupport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QTest>
#include <memory>

class TestMaintenance : public QObject {
    Q_OBJECT

    std::unique_ptr<TestProgramFolder> folder;
    std::unique_ptr<TestDatabase> file;
    std::unique_ptr<IbDatabase> IBDB;
    std::unique_ptr<IbTransaction> IBTransaction1;
    std::unique_ptr<IbQuery> IBQuery1;
    std::unique_ptr<IbTable> IBTable1;
    std::unique_ptr<QMainWindow> window;
    TStatusBar* StatusBar2 = nullptr;

    void run() { StartupMaintenance(*IBDB, *IBQuery1, *IBTable1, StatusBar2, window.get()); }
    QStringList log() const { return folder->logTexts("tabelix.log"); }
    QStringList column(const QString& statement) { return QueryColumn(*IBDB, statement); }
    QString today(const QString& direction) const {
        return folder->file("arh/" + direction + "/" + QDate::currentDate().toString("yyyy/MM/dd") +
                            "/");
    }
    // A template file with the given records (text forms), code page 866 as the fund sends.
    void writeDbf(const QString& name, const QList<DbfTable::FieldDef>& fields,
                  const QList<QStringList>& records) {
        DbfTable table;
        table.setOemTranslate(true);
        table.create(folder->file(name), fields);
        for (const QStringList& record : records) {
            table.append();
            for (int i = 0; i < fields.size(); ++i) {
                table.setFieldValue(fields[i].name, record.value(i));
            }
            table.post();
        }
        table.close();
    }
    static QList<DbfTable::FieldDef> cellFields() {
        return {{"TREP_ID", 'N', 4, 0}, {"R", 'N', 2, 0},   {"C", 'N', 2, 0},
                {"T", 'C', 10, 0},      {"D", 'C', 100, 0}, {"SEND", 'N', 2, 0},
                {"DESCR", 'C', 100, 0}};
    }
    // The fund writes its scripts in the Windows code page.
    void writeScript(const QString& text) {
        QFile script(folder->file("ibquery.sql"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(ToWin1251(text));
    }

private slots:
    void init() {
        folder = std::make_unique<TestProgramFolder>();
        file = std::make_unique<TestDatabase>(DatabaseWay::Embedded, folder->path());
        IBDB = std::make_unique<IbDatabase>();
        IBTransaction1 = std::make_unique<IbTransaction>(IBDB.get());
        IBDB->setDefaultTransaction(IBTransaction1.get());
        IBQuery1 = std::make_unique<IbQuery>();
        IBTable1 = std::make_unique<IbTable>();
        window = std::make_unique<QMainWindow>();
        window->resize(870, 640);
        StatusBar2 = new TStatusBar(window.get());
        StatusBar2->addPanel(50);
        StatusBar2->addPanel(50);
        StatusBar2->hide();
        for (const char* name : {"arh", "arh/in", "arh/out"}) {
            QDir(folder->path()).mkdir(name);
        }
        QVERIFY(ConnectDatabase(file->connectionName(), *IBDB, file->user(), file->password()));
    }
    void cleanup() {
        IBTable1.reset();
        IBQuery1.reset();
        IBDB->close();
        IBTransaction1.reset();
        IBDB.reset();
        window.reset();
        file.reset();
        folder.reset();
    }

    void emptyDatabaseGetsTheWholeSchema() {
        run();
        const QStringList lines = log();
        QStringList expected;
        for (const char* table : {"lpu", "lpuinfo", "rp_cell", "rp_rep", "rp_tcell", "rp_trep",
                                  "smo", "status_edit", "status_err", "tmp", "type_org"}) {
            expected << QString("Создана таблица : ") + table;
        }
        expected << "Проверка структуры таблиц базы данных... Успешно"
                 << "Тальминское отделение ВТКУ успешно добавлено в справочник СМО!"
                 << "Проверка индексов базы данных... Успешно";
        QCOMPARE(lines, expected);
        QVERIFY(folder->ui().messages.isEmpty());
        for (const CatalogueIndex& index : CatalogueIndices()) {
            QVERIFY2(IndexExists(*IBDB, index.name), qPrintable(index.name));
        }
        QCOMPARE(column("select name || '|' || prizn_old || '|' || prizn_pop || '|' || "
                        "coalesce(smo_assign, -1) from smo where smo_id = 0"),
                 QStringList{"ТРВТКУ|Fa|2|-1"});
        for (const CatalogueAddedColumn& added : LpuLoadColumns()) {
            QVERIFY2(FieldExists(*IBDB, "lpu", added.column), qPrintable(added.column));
        }

        // A second start on the complete database: only the three lines.
        QFile::remove(folder->file("tabelix.log"));
        run();
        QCOMPARE(log(), (QStringList{"Проверка структуры таблиц базы данных... Успешно",
                                     "Тальминское отделение ВТКУ обнаружено в справочнике СМО!",
                                     "Проверка индексов базы данных... Успешно"}));
    }

    void olderRpRepGetsCaptionsThatStay() {
        QVERIFY(ExecuteSql(*IBDB,
                           "create table rp_rep (GUID varchar(38) not null, ORG_ID numeric(4,0), "
                           "DB date, TREP_ID numeric(4,0), STATUS numeric(1,0), ERR numeric(1,0), "
                           "SMO_ID smallint)",
                           true));
        QVERIFY(
            ExecuteSql(*IBDB, "insert into rp_rep (guid, db) values ('{A}', '01.03.2013')", true));
        QVERIFY(
            ExecuteSql(*IBDB, "insert into rp_rep (guid, db) values ('{B}', '01.09.2024')", true));
        QVERIFY(ExecuteSql(*IBDB, "insert into rp_rep (guid) values ('{C}')", true));
        // A script statement that fails after the captions were filled must not take them back.
        writeScript("delete from no_such_table\n&^^&\n");
        run();
        QCOMPARE(folder->ui().messages.size(), 1);
        QCOMPARE(column("select coalesce(date_strok, '<null>') from rp_rep order by guid"),
                 (QStringList{"Март 2013", "Сентябрь 2024", "<null>"}));
        // and they are committed: a new connection sees them
        IBDB->close();
        QVERIFY(ConnectDatabase(file->connectionName(), *IBDB, file->user(), file->password()));
        QCOMPARE(column("select date_strok from rp_rep where guid = '{A}'"),
                 QStringList{"Март 2013"});
    }

    void olderLpuGetsTheLoadColumns() {
        QVERIFY(CreateTableFromDescriptor(*IBDB, "lpu", "NPP&N&4&0&&NPPPREV&N&4&0&&NAME&V&50&&&"));
        run();
        for (const CatalogueAddedColumn& added : LpuLoadColumns()) {
            QVERIFY2(FieldExists(*IBDB, "lpu", added.column), qPrintable(added.column));
        }
        QVERIFY(log().contains("Добавлено поле : lpu.DUVED"));
        // every column takes the text form of a fund's value
        QVERIFY(ExecuteSql(
            *IBDB,
            "insert into lpu (npp, dtzap, okopf, level_ib, e_mail) values "
            "(1, :D, :T, :L, :E)",
            true,
            {QString("31.12.2012"), QString("12345"), QString("True"), QString(200, QChar(u'ж'))}));
    }

    void bothTemplateFilesReplaceTheTemplates() {
        run(); // schema first
        QVERIFY(ExecuteSql(*IBDB, "insert into rp_tcell (trep_id, r, c) values (9, 9, 9)", true));
        WriteSampleTemplates(folder->path());
        QFile::remove(folder->file("tabelix.log"));
        run();
        QCOMPARE(column("select count(*) from rp_trep"), QStringList{"2"});
        QCOMPARE(column("select count(*) from rp_tcell"), QStringList{"33"});
        QCOMPARE(column("select count(*) from rp_tcell where trep_id = 9"), QStringList{"0"});
        QCOMPARE(column("select count(*) from rp_tcell where send = 1 and c = 3"),
                 QStringList{"9"});
        QCOMPARE(column("select d from rp_tcell where r = 4 and c = 2"), QStringList{"02"});
        QVERIFY(column("select d from rp_tcell where r = 1 and c = 1")
                    .value(0)
                    .contains(QRegularExpression("[А-Яа-я]")));
        QCOMPARE(column("select tcols || ' ' || trows || ' ' || db from rp_trep where otype = 1 "
                        "and de is null"),
                 QStringList{"3 11 2013-01-01"});
        const QStringList lines = log();
        QVERIFY(lines.contains(
            "Получен и обработан файл с новой структурой отчетных форм RP_TREP.DBF."));
        QVERIFY(
            lines.contains("Получен и обработан файл с новой структурой отчетов RP_TCELL.DBF."));
        for (const char* name : {"rp_trep.dbf", "rp_tcell.dbf"}) {
            QVERIFY(!QFile::exists(folder->file(name)));
            QVERIFY(QFile::exists(today("in") + name));
        }
        QVERIFY(StatusBar2->isHidden());
        QVERIFY(folder->ui().messages.isEmpty());
    }

    void onlyCellsFileLeavesVersionsAlone() {
        run();
        QVERIFY(
            ExecuteSql(*IBDB, "insert into rp_trep (trep_id, name) values (1, 'старая')", true));
        writeDbf("rp_tcell.dbf", cellFields(), {{"1", "1", "1", "", "Графа", "", ""}});
        run();
        QCOMPARE(column("select name from rp_trep"), QStringList{"старая"});
        QCOMPARE(column("select d || '/' || send from rp_tcell"), QStringList{"Графа/0"});
    }

    void emptyTemplateFileEmptiesTheTable() {
        run();
        QVERIFY(ExecuteSql(*IBDB, "insert into rp_tcell (trep_id, r, c) values (1, 1, 1)", true));
        writeDbf("rp_tcell.dbf", cellFields(), {});
        run();
        QCOMPARE(column("select count(*) from rp_tcell"), QStringList{"0"});
        QVERIFY(!QFile::exists(folder->file("rp_tcell.dbf")));
        QVERIFY(QFile::exists(today("in") + "rp_tcell.dbf"));
    }

    void unreadableTemplateFileKeepsTheTemplates_data() {
        QTest::addColumn<QByteArray>("damage");
        QTest::newRow("not a dBase file") << QByteArray("garbage");
        QTest::newRow("truncated") << QByteArray("truncate");
        QTest::newRow("a field missing") << QByteArray("no DESCR");
    }
    void unreadableTemplateFileKeepsTheTemplates() {
        QFETCH(QByteArray, damage);
        run();
        QVERIFY(ExecuteSql(*IBDB, "insert into rp_tcell (trep_id, r, c) values (1, 1, 1)", true));
        QList<DbfTable::FieldDef> fields = cellFields();
        if (damage == "no DESCR") {
            fields.removeLast();
        }
        writeDbf("rp_tcell.dbf", fields,
                 {{"1", "2", "2", "", "a", "0", ""}, {"1", "3", "3", "", "b", "1", ""}});
        const QString path = folder->file("rp_tcell.dbf");
        if (damage == "garbage") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("this is no dBase table at all, just text\n");
        } else if (damage == "truncate") {
            QFile f(path);
            QVERIFY(f.resize(f.size() - 40));
        }
        // a good versions file beside the damaged cells file
        QDir(folder->path()).mkdir("samples");
        WriteSampleTemplates(folder->file("samples"));
        QVERIFY(QFile::copy(folder->file("samples/rp_trep.dbf"), folder->file("rp_trep.dbf")));
        QFile::remove(folder->file("tabelix.log"));
        run();
        QCOMPARE(folder->ui().messages.size(), 1);
        QVERIFY(folder->ui().messages[0].text.contains("rp_tcell.dbf"));
        QCOMPARE(column("select count(*) from rp_tcell"), QStringList{"1"});
        QVERIFY(QFile::exists(path));
        QVERIFY(log().contains(folder->ui().messages[0].text));
        // the versions file beside it is taken in all the same, and the start goes on
        QCOMPARE(column("select count(*) from rp_trep"), QStringList{"2"});
        QVERIFY(log().contains("Проверка индексов базы данных... Успешно"));
    }

    void scriptStatementsRunEachOnItsOwn() {
        run();
        QFile::remove(folder->file("tabelix.log"));
        writeScript("insert into no_such_table values (1)\n"
                    "&^^&\n"
                    "insert into smo (smo_id, name)\n"
                    "values (7, 'Время 10:30')\n"
                    "-- &^^& separator with a comment\n"
                    "insert into smo (smo_id, name) values (8, 'never')\n");
        run();
        QCOMPARE(folder->ui().messages.size(), 1);
        QVERIFY(folder->ui().messages[0].text.startsWith("Ошибка выполнения запроса: "));
        // the error with the failed statement's lines, then the lines of the one that ran
        QStringList expected{"Получен и обрабатывается файл ibquery.sql!!! "};
        expected << folder->ui().messages[0].text.split('\n')
                 << "insert into no_such_table values (1)"
                 << "insert into smo (smo_id, name)"
                 << "values (7, 'Время 10:30')"
                 << "Проверка индексов базы данных... Успешно";
        const QStringList lines = log();
        QCOMPARE(lines.mid(lines.indexOf(expected.first())), expected);
        QCOMPARE(column("select name from smo where smo_id in (7, 8)"), QStringList{"Время 10:30"});
        QVERIFY(!QFile::exists(folder->file("ibquery.sql")));
        QVERIFY(!QFile::exists(today("in") + "ibquery.sql"));
    }

    void separatorFirstRunsAnEmptyStatement() {
        run();
        writeScript("&^^&\r\ninsert into smo (smo_id) values (5)\r\n&^^&\r\ncommit\r\n&^^&\r\n");
        run();
        QCOMPARE(folder->ui().messages.size(), 1);
        QCOMPARE(column("select count(*) from smo where smo_id = 5"), QStringList{"1"});
    }

    void fundsRowComesBackAfterItWasRemoved() {
        run();
        QVERIFY(ExecuteSql(*IBDB, "delete from smo", true));
        QFile::remove(folder->file("tabelix.log"));
        run();
        QVERIFY(log().contains("Тальминское отделение ВТКУ успешно добавлено в справочник СМО!"));
        QCOMPARE(column("select count(*) from smo where smo_id = 0"), QStringList{"1"});
    }
};

QTEST_MAIN(TestMaintenance)
#include "test_maintenance.moc"
