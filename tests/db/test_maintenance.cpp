// The start-up maintenance on real databases with real received files.

#include "DatabaseFixture.h"
#include "DbfTable.h"
#include "FbClient.h"
#include "IBFunctions_unit.h"
#include "SampleTemplates.h"
#include "Schema_unit.h"
#include "StatusBar.h"
#include "StatusBarWindow.h"
#include "TestFiles.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QTest>
#include <memory>

class TestMaintenance : public QObject {
    Q_OBJECT

    std::unique_ptr<DatabaseFixture> f;

    void run() {
        StartupMaintenance(f->IBDB, StatusBarWindow(f->StatusBar2, f->window.get(),
                                                    StatusBarWindow::Bar::ShownWhileLoading));
    }
    QStringList log() const { return f->folder.logTexts("tabelix.log"); }
    QStringList column(const QString& statement) { return f->column(statement); }
    // One statement, committed.
    bool execute(const QString& statement, const QList<QVariant>& params = {}) {
        return ExecuteSql(f->IBDB, statement, true, params);
    }
    QString today(const QString& direction) const {
        return f->folder.file("arh/" + direction + "/" + Today().toString("yyyy/MM/dd") + "/");
    }
    // A template file with the given records (text forms), code page 866 as the fund sends.
    void writeDbf(const QString& name, const QList<DbfTable::FieldDef>& fields,
                  const QList<QStringList>& records) {
        Write866Dbf(f->folder.file(name), fields, records);
    }
    // Overwrites bytes of the descriptor of field `field` (0-based) of a file in the folder.
    void patchDescriptor(const QString& name, int field, int offset, const QByteArray& bytes) {
        QFile file(f->folder.file(name));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(32 + 32 * field + offset));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    // The fund writes its scripts in the Windows code page.
    void writeScript(const QString& text) {
        QFile script(f->folder.file("ibquery.sql"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(ToWin1251(text));
    }

private slots:
    // QDir::mkdir makes one level at a time, so arh has to come before its two subfolders.
    void init() {
        f = std::make_unique<DatabaseFixture>();
        for (const char* name : {"arh", "arh/in", "arh/out"}) {
            QDir(f->folder.path()).mkdir(name);
        }
        QVERIFY_SQL(*f, f->connect());
    }
    // Without this the old fixture would still be alive while init() builds the next one, because
    // the assignment there releases it only after the new one is made.
    void cleanup() { f.reset(); }

    void emptyDatabaseGetsTheWholeSchema() {
        run();
        const QStringList lines = log();
        QStringList expected;
        for (const char* table : {"lpu", "lpuinfo", "rp_cell", "rp_rep", "rp_tcell", "rp_trep",
                                  "smo", "status_edit", "status_err", "tmp", "type_org"}) {
            expected << QString("Создана таблица : ") + table;
        }
        expected << "Проверка структуры таблиц базы данных... Успешно"
                 << "Добавлены статусы ошибочности : 2 Ошибок нет, 3 Есть ошибки"
                 << "Тальминское отделение ВТКУ успешно добавлено в справочник СМО!"
                 << "Проверка индексов базы данных... Успешно";
        QCOMPARE(lines, expected);
        QVERIFY(f->folder.ui().messages.isEmpty());
        for (const CatalogueIndex& index : CatalogueIndices()) {
            QVERIFY2(IndexExists(f->IBDB, index.name), qPrintable(index.name));
        }
        QCOMPARE(column("select name || '|' || prizn_old || '|' || prizn_pop || '|' || "
                        "coalesce(smo_assign, -1) from smo where smo_id = 0"),
                 QStringList{"ТРВТКУ|Fa|2|-1"});
        for (const CatalogueAddedColumn& added : LpuLoadColumns()) {
            QVERIFY2(FieldExists(f->IBDB, "lpu", added.column), qPrintable(added.column));
        }

        // A second start on the complete database: only the three lines.
        QFile::remove(f->folder.file("tabelix.log"));
        run();
        QCOMPARE(log(), (QStringList{"Проверка структуры таблиц базы данных... Успешно",
                                     "Тальминское отделение ВТКУ обнаружено в справочнике СМО!",
                                     "Проверка индексов базы данных... Успешно"}));
    }

    void olderRpRepGetsCaptionsThatStay() {
        // This rp_rep has no date_strok, so the column read further down has to come from run(),
        // and its captions from the month in DB: 01.03.2013 gives "Март 2013".
        QVERIFY_SQL(*f,
                    execute("create table rp_rep (GUID varchar(38) not null, ORG_ID numeric(4,0), "
                            "DB date, TREP_ID numeric(4,0), STATUS numeric(1,0), ERR numeric(1,0), "
                            "SMO_ID smallint)"));
        QVERIFY_SQL(*f, execute("insert into rp_rep (guid, db) values ('{A}', '01.03.2013')"));
        QVERIFY_SQL(*f, execute("insert into rp_rep (guid, db) values ('{B}', '01.09.2024')"));
        // Without a date there is nothing to make a caption from; the field must stay null instead
        // of getting some default text.
        QVERIFY_SQL(*f, execute("insert into rp_rep (guid) values ('{C}')"));
        // A script statement that fails after the captions were filled must not take them back.
        writeScript("delete from no_such_table\n&^^&\n");
        run();
        // The single message is the failed script statement. Without it the test would prove
        // nothing about captions outliving a failure.
        QCOMPARE(f->folder.ui().messages.size(), 1);
        QCOMPARE(column("select coalesce(date_strok, '<null>') from rp_rep order by guid"),
                 (QStringList{"Март 2013", "Сентябрь 2024", "<null>"}));
        // and they are committed: a new connection sees them
        f->IBDB.close();
        // Closing ends whatever the old connection had uncommitted, so the new one can only read
        // captions that were really committed.
        QVERIFY_SQL(*f, f->connect());
        QCOMPARE(column("select date_strok from rp_rep where guid = '{A}'"),
                 QStringList{"Март 2013"});
    }

    // A database of an earlier version has only the GUID index of rp_rep and may hold two
    // forms of one period, organisation and company: start-up adds the index of the lookups,
    // period first, and every form stays.
    void olderRpRepGetsTheLookupIndex() {
        QVERIFY_SQL(*f,
                    execute("create table rp_rep (GUID varchar(38) not null, ORG_ID numeric(4,0), "
                            "DB date, TREP_ID numeric(4,0), STATUS numeric(1,0), ERR numeric(1,0), "
                            "SMO_ID smallint)"));
        QVERIFY_SQL(*f, CreateIndex(f->IBDB, "rp_rep_guid", "rp_rep", "guid"));
        // Three rows with the same period, organisation and company: a unique index over these
        // columns could not be built on them.
        for (const char* guid : {"{A}", "{B}", "{C}"}) {
            QVERIFY_SQL(*f, execute("insert into rp_rep (guid, org_id, db, trep_id, smo_id) values "
                                    "(:G, 501, '01.03.2013', 1, 12)",
                                    {QString(guid)}));
        }
        // Makes sure the index is missing beforehand, so that finding it later is the work of
        // run().
        QVERIFY(!IndexExists(f->IBDB, "rp_rep_db_org_smo"));
        run();
        QVERIFY(f->folder.ui().messages.isEmpty());
        // A null or 0 in rdb$unique_flag means that duplicates are allowed, and coalesce makes
        // both read as 0. The trim takes off the blanks that pad names in the system tables.
        QCOMPARE(
            column("select trim(rdb$relation_name) || '|' || coalesce(rdb$unique_flag, 0) from "
                   "rdb$indices where rdb$index_name = 'RP_REP_DB_ORG_SMO'"),
            QStringList{"RP_REP|0"});
        // The position of a column in an index decides which lookups it can serve, so the order is
        // checked along with the names.
        QCOMPARE(column("select trim(rdb$field_name) from rdb$index_segments where "
                        "rdb$index_name = 'RP_REP_DB_ORG_SMO' order by rdb$field_position"),
                 (QStringList{"DB", "ORG_ID", "SMO_ID"}));
        QCOMPARE(column("select count(*) from rp_rep"), QStringList{"3"});
        QVERIFY(log().contains("Проверка индексов базы данных... Успешно"));
    }

    void olderLpuGetsTheLoadColumns() {
        // Only NPP, NPPPREV and NAME are asked for, so a column such as DUVED has to be added to a
        // table that already exists, unlike in the test of the empty database.
        QVERIFY_SQL(*f, CreateTableFromDescriptor(f->IBDB, "lpu",
                                                  "NPP&N&4&0&&NPPPREV&N&4&0&&NAME&V&50&&&"));
        run();
        for (const CatalogueAddedColumn& added : LpuLoadColumns()) {
            QVERIFY2(FieldExists(f->IBDB, "lpu", added.column), qPrintable(added.column));
        }
        // The insert below gives a date, a number and a truth value as plain text, and 200
        // Cyrillic letters for e_mail, so types and widths are tested together.
        QVERIFY(log().contains("Добавлено поле : lpu.DUVED"));
        // every column takes the text form of a fund's value
        QVERIFY_SQL(*f, execute("insert into lpu (npp, dtzap, okopf, level_ib, e_mail) values "
                                "(1, :D, :T, :L, :E)",
                                {QString("31.12.2012"), QString("12345"), QString("True"),
                                 QString(200, QChar(u'ж'))}));
    }

    void bothTemplateFilesReplaceTheTemplates() {
        run(); // schema first
        // A planted cell of template 9, which must be gone afterwards. It tells replacing the
        // templates apart from adding to them.
        QVERIFY_SQL(*f, execute("insert into rp_tcell (trep_id, r, c) values (9, 9, 9)"));
        WriteSampleTemplates(f->folder.path());
        QFile::remove(f->folder.file("tabelix.log"));
        run();
        QCOMPARE(column("select count(*) from rp_trep"), QStringList{"2"});
        QCOMPARE(column("select count(*) from rp_tcell"), QStringList{"33"});
        QCOMPARE(column("select count(*) from rp_tcell where trep_id = 9"), QStringList{"0"});
        QCOMPARE(column("select count(*) from rp_tcell where send = 1 and c = 3"),
                 QStringList{"9"});
        // The leading zero shows that the cell's text is stored as text and does not pass through
        // a number, which would give 2.
        QCOMPARE(column("select d from rp_tcell where r = 4 and c = 2"), QStringList{"02"});
        // The file is in code page 866. A Cyrillic letter found by the pattern shows that the text
        // was decoded on its way into the database.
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
        // A file that was taken in must leave the program folder, or the next start would process
        // it again, and must be found in the archive of the day.
        for (const char* name : {"rp_trep.dbf", "rp_tcell.dbf"}) {
            QVERIFY(!QFile::exists(f->folder.file(name)));
            QVERIFY(QFile::exists(today("in") + name));
        }
        QVERIFY(f->StatusBar2->isHidden());
        QVERIFY(f->folder.ui().messages.isEmpty());
    }

    void onlyCellsFileLeavesVersionsAlone() {
        run();
        QVERIFY_SQL(*f, execute("insert into rp_trep (trep_id, name) values (1, 'старая')"));
        writeDbf("rp_tcell.dbf", TemplateCellFields(), {{"1", "1", "1", "", "Графа", "", ""}});
        run();
        QCOMPARE(column("select name from rp_trep"), QStringList{"старая"});
        QCOMPARE(column("select d || '/' || send from rp_tcell"), QStringList{"Графа/0"});
    }

    void emptyTemplateFileEmptiesTheTable() {
        run();
        QVERIFY_SQL(*f, execute("insert into rp_tcell (trep_id, r, c) values (1, 1, 1)"));
        writeDbf("rp_tcell.dbf", TemplateCellFields(), {});
        run();
        QCOMPARE(column("select count(*) from rp_tcell"), QStringList{"0"});
        QVERIFY(!QFile::exists(f->folder.file("rp_tcell.dbf")));
        QVERIFY(QFile::exists(today("in") + "rp_tcell.dbf"));
    }

    void unreadableTemplateFileKeepsTheTemplates_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QStringList>("named"); // what the refusal must name
        QTest::newRow("not a dBase file") << "garbage" << QStringList{"rp_tcell.dbf"};
        QTest::newRow("truncated") << "truncate" << QStringList{"rp_tcell.dbf"};
        QTest::newRow("a field missing") << "no DESCR" << QStringList{"DESCR"};
        // shapelib writes only the dBase III types: the later ones are put into the
        // descriptor of a file it wrote
        QTest::newRow("TREP_ID of type I") << "type 0 I" << QStringList{"TREP_ID", "тип I"};
        QTest::newRow("R of type Y") << "type 1 Y" << QStringList{"R ", "тип Y"};
        QTest::newRow("C of type +") << "type 2 +" << QStringList{"C ", "тип +"};
        QTest::newRow("T of type T") << "type 3 T" << QStringList{"T ", "тип T"};
        QTest::newRow("SEND of type B") << "type 5 B" << QStringList{"SEND", "тип B"};
        QTest::newRow("DESCR of type M") << "type 6 M" << QStringList{"DESCR", "тип M"};
        // a field after the seven renamed to the name of one of them
        QTest::newRow("two fields R, in other case")
            << "name 7 r" << QStringList{"несколько полей с именем R"};
        QTest::newRow("two fields DESCR")
            << "name 7 DESCR" << QStringList{"несколько полей с именем DESCR"};
    }
    void unreadableTemplateFileKeepsTheTemplates() {
        QFETCH(QString, damage);
        QFETCH(QStringList, named);
        run();
        QVERIFY_SQL(*f, execute("insert into rp_tcell (trep_id, r, c) values (1, 1, 1)"));
        QList<DbfTable::FieldDef> fields = TemplateCellFields();
        const QStringList words = damage.split(' ');
        if (damage == "no DESCR") {
            fields.removeLast();
        } else if (words[0] == "name") {
            fields << DbfTable::FieldDef{"EXTRA", 'C', 5, 0};
        }
        writeDbf("rp_tcell.dbf", fields,
                 {{"1", "2", "2", "", "a", "0", "", "x"}, {"1", "3", "3", "", "b", "1", "", "y"}});
        const QString path = f->folder.file("rp_tcell.dbf");
        if (damage == "garbage") {
            QFile damaged(path);
            QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
            damaged.write("this is no dBase table at all, just text\n");
        } else if (damage == "truncate") {
            QFile damaged(path);
            QVERIFY(damaged.resize(damaged.size() - 40));
        } else if (words[0] == "type") {
            patchDescriptor("rp_tcell.dbf", words[1].toInt(), 11, words[2].toLatin1());
        } else if (words[0] == "name") {
            patchDescriptor("rp_tcell.dbf", words[1].toInt(), 0,
                            words[2].toLatin1().leftJustified(11, '\0'));
        }
        // a good versions file beside the damaged cells file
        QDir(f->folder.path()).mkdir("samples");
        WriteSampleTemplates(f->folder.file("samples"));
        QVERIFY(QFile::copy(f->folder.file("samples/rp_trep.dbf"), f->folder.file("rp_trep.dbf")));
        QFile::remove(f->folder.file("tabelix.log"));
        run();
        QCOMPARE(f->folder.ui().texts().size(), 1);
        const QString text = f->folder.ui().messages[0].text;
        QVERIFY2(text.startsWith("Файл rp_tcell.dbf не принят: "), qPrintable(text));
        for (const QString& part : named) {
            QVERIFY2(text.contains(part), qPrintable(text));
        }
        QCOMPARE(column("select count(*) from rp_tcell"), QStringList{"1"});
        QVERIFY(QFile::exists(path));
        QVERIFY(log().contains(text));
        QVERIFY(
            !log().contains("Получен и обработан файл с новой структурой отчетов RP_TCELL.DBF."));
        QVERIFY(!QFile::exists(today("in") + "rp_tcell.dbf"));
        // the versions file beside it is taken in all the same, and the start goes on
        QCOMPARE(column("select count(*) from rp_trep"), QStringList{"2"});
        QVERIFY(log().contains("Проверка индексов базы данных... Успешно"));
    }

    // A value of a template file that does not read exactly as its field's type refuses the
    // whole file: the record, the field and the text are named in the box and the logs, the
    // templates in force stay, and the file waits in the program folder.
    void hostileTemplateValueRefusesTheFile_data() {
        // of the field in the record of the versions file; -1: TREP_ID, declared with a decimal
        QTest::addColumn<int>("offset");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("named");
        QTest::newRow("TREP_ID of stars") << 0 << QByteArray("****") << "TREP_ID записано «****»";
        QTest::newRow("TREP_ID of a star and digits")
            << 0 << QByteArray(" *12") << "TREP_ID записано «*12»";
        QTest::newRow("TREP_ID with a fraction in N(4,0)")
            << 0 << QByteArray(" 1.5") << "TREP_ID записано «1.5»";
        QTest::newRow("DB not a day of the calendar")
            << 106 << QByteArray("20261340") << "DB записано «20261340»";
        QTest::newRow("NAME with zero bytes")
            << 4 << QByteArray("\x94\xae\0\0\xe0\xac\xa0", 7) << "NAME записано «ФоU+0000U+0000рма";
        // the field N(4,1) takes the fraction, the column of whole numbers would round it
        QTest::newRow("TREP_ID with a fraction in N(4,1)")
            << -1 << QByteArray(" 1.5")
            << "TREP_ID записано «1.5», а столбец TREP_ID хранит только целые числа";
    }
    void hostileTemplateValueRefusesTheFile() {
        QFETCH(int, offset);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, named);
        run();
        QVERIFY_SQL(*f, execute("insert into rp_trep (trep_id, name) values (7, 'в силе')"));
        QDir(f->folder.path()).mkdir("samples");
        WriteSampleTemplates(f->folder.file("samples"));
        const QString path = f->folder.file("rp_trep.dbf");
        QVERIFY(QFile::copy(f->folder.file("samples/rp_trep.dbf"), path));
        if (offset < 0) {
            patchDescriptor("rp_trep.dbf", 0, 17, QByteArray(1, '\1')); // TREP_ID's decimals
            offset = 0;
        }
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            const QByteArray head = file.read(12);
            const int headerLength = uchar(head[8]) | uchar(head[9]) << 8;
            const int recordLength = uchar(head[10]) | uchar(head[11]) << 8;
            QVERIFY(file.seek(headerLength + recordLength + 1 + offset)); // the second record
            QCOMPARE(file.write(bytes), bytes.size());
        }
        QFile::remove(f->folder.file("tabelix.log"));
        run();

        QCOMPARE(f->folder.ui().texts().size(), 1);
        const QString text = f->folder.ui().messages[0].text;
        QVERIFY2(text.startsWith("Файл rp_trep.dbf не принят: запись #2: в поле " + named),
                 qPrintable(text));
        QVERIFY(log().contains(text));
        QVERIFY(!log().contains(
            "Получен и обработан файл с новой структурой отчетных форм RP_TREP.DBF."));
        const QStringList copyLog = f->folder.logTexts("dostev.log");
        QVERIFY(!copyLog.isEmpty());
        QVERIFY2(copyLog.last().contains("запись #2: в поле " + named), qPrintable(copyLog.last()));
        QCOMPARE(column("select trep_id || '|' || name from rp_trep"), QStringList{"7|в силе"});
        QVERIFY(QFile::exists(path));
        QVERIFY(!QFile::exists(today("in") + "rp_trep.dbf"));
    }

    // A record the table refuses (a text longer than its column) refuses the whole file as
    // well: nothing of it is stored, the templates in force stay and the file waits.
    void templateRecordTheTableRefusesRefusesTheFile() {
        run();
        QVERIFY_SQL(*f,
                    execute("insert into rp_tcell (trep_id, r, c, d) values (1, 1, 1, 'в силе')"));
        QList<DbfTable::FieldDef> fields = TemplateCellFields();
        fields[3].width = 20; // T, of 10 characters in the table
        writeDbf("rp_tcell.dbf", fields,
                 {{"1", "2", "2", "", "a", "0", ""},
                  {"1", "3", "3", "одиннадцать", "b", "1", ""},
                  {"1", "4", "4", "", "c", "1", ""}});
        QFile::remove(f->folder.file("tabelix.log"));
        run();
        QCOMPARE(f->folder.ui().texts().size(), 1);
        const QString text = f->folder.ui().messages[0].text;
        QVERIFY2(text.startsWith("Файл rp_tcell.dbf не принят: запись #2: "), qPrintable(text));
        QVERIFY(log().join('\n').contains(text)); // the engine's text runs over several lines
        // The copy's log names the call of the engine that refused the record.
        const QString copyLog = f->folder.logTexts("dostev.log").join('\n');
        QVERIFY2(copyLog.contains(" не принят: Batch::Execute: запись #2: "), qPrintable(copyLog));
        QVERIFY(
            !log().contains("Получен и обработан файл с новой структурой отчетов RP_TCELL.DBF."));
        QCOMPARE(column("select r || '|' || d from rp_tcell"), QStringList{"1|в силе"});
        QVERIFY(QFile::exists(f->folder.file("rp_tcell.dbf")));
        QVERIFY(!QFile::exists(today("in") + "rp_tcell.dbf"));
    }

    void templateCopyEndedByAnErrorIsNotReceived_data() {
        QTest::addColumn<QString>("cause");
        QTest::newRow("records gone while the file is read") << "cut";
        QTest::newRow("connection lost before the copy") << "closed";
    }
    void templateCopyEndedByAnErrorIsNotReceived() {
        QFETCH(QString, cause);
        run();
        // the templates in force, and work of the start-up that was pending before the step
        for (int r = 1; r <= 3; ++r) {
            QVERIFY_SQL(*f, execute("insert into rp_tcell (trep_id, r, c, d) values (1, :R, 1, "
                                    "'прежняя')",
                                    {r}));
        }
        QVERIFY_SQL(
            *f, ExecuteSql(f->IBDB, "insert into smo (smo_id, name) values (77, 'ждёт')", false));
        QList<QStringList> records;
        for (int r = 1; r <= 200; ++r) {
            records << QStringList{"1", QString::number(r % 100), "1", "", "строка", "0", ""};
        }
        writeDbf("rp_tcell.dbf", TemplateCellFields(), records);
        const QString path = f->folder.file("rp_tcell.dbf");
        if (cause == "cut") {
            f->cutWhenGaugeShows(path);
        } else {
            f->IBDB.close();
        }
        QFile::remove(f->folder.file("tabelix.log"));
        ProcessReceivedTemplates(f->IBDB, StatusBarWindow(f->StatusBar2, f->window.get(),
                                                          StatusBarWindow::Bar::ShownWhileLoading));

        QCOMPARE(f->folder.ui().texts().size(), 1);
        const QString text = f->folder.ui().messages[0].text;
        QVERIFY2(text.startsWith("Файл rp_tcell.dbf не принят: "), qPrintable(text));
        QVERIFY(log().contains(text));
        QVERIFY(
            !log().contains("Получен и обработан файл с новой структурой отчетов RP_TCELL.DBF."));
        QVERIFY(QFile::exists(path));
        QVERIFY(!QFile::exists(today("in") + "rp_tcell.dbf"));
        QVERIFY(f->StatusBar2->isHidden());
        QVERIFY(f->StatusBar2->findChildren<QProgressBar*>().isEmpty());
        QCOMPARE(f->StatusBar2->panelText(0), QString());
        // the templates stay in force as they were: the emptying of the table went back with
        // the rows the copy had stored, and nothing of the copy is left pending
        QCOMPARE(f->committedCount("rp_tcell"), 3);
        QCOMPARE(f->committedCount("rp_tcell where d = 'прежняя'"), 3);
        if (cause == "cut") {
            QVERIFY(!f->IBTransaction1.inTransaction());
            QCOMPARE(column("select count(*) from rp_tcell"), QStringList{"3"});
            // the work pending before the step was committed before the table was emptied
            QCOMPARE(f->committedCount("smo where smo_id = 77"), 1);
        }
    }

    // Fields that no column takes are not read, whatever they hold.
    void fieldsNoColumnTakesAreIgnored() {
        run();
        QList<DbfTable::FieldDef> fields = TemplateCellFields();
        fields << DbfTable::FieldDef{"NOTE", 'C', 10, 0} << DbfTable::FieldDef{"EXTRA", 'N', 2, 0}
               << DbfTable::FieldDef{"EXTRB", 'N', 2, 0};
        writeDbf("rp_tcell.dbf", fields, {{"1", "2", "2", "", "a", "1", "", "", "1", "2"}});
        patchDescriptor("rp_tcell.dbf", 7, 11, "M");
        patchDescriptor("rp_tcell.dbf", 9, 0, QByteArray("extra").leftJustified(11, '\0'));
        run();
        QCOMPARE(f->folder.ui().texts(), QStringList{});
        QCOMPARE(column("select d || '/' || send from rp_tcell"), QStringList{"a/1"});
        QVERIFY(!QFile::exists(f->folder.file("rp_tcell.dbf")));
    }

    void scriptStatementsRunEachOnItsOwn() {
        run();
        QFile::remove(f->folder.file("tabelix.log"));
        // Three cases in one script: the first statement fails, the second spans two lines and has
        // a colon inside its text, and the third has no separator after it and so must not run.
        writeScript("insert into no_such_table values (1)\n"
                    "&^^&\n"
                    "insert into smo (smo_id, name)\n"
                    "values (7, 'Время 10:30')\n"
                    "-- &^^& separator with a comment\n"
                    "insert into smo (smo_id, name) values (8, 'never')\n");
        run();
        QCOMPARE(f->folder.ui().messages.size(), 1);
        QVERIFY(f->folder.ui().messages[0].text.startsWith("Ошибка выполнения запроса: "));
        // the error with the failed statement's lines, then the lines of the one that ran
        QStringList expected{"Получен и обрабатывается файл ibquery.sql!!! "};
        // The message may have several lines and each becomes a line of the log, so it is split
        // before it is compared.
        expected << f->folder.ui().messages[0].text.split('\n')
                 << "insert into no_such_table values (1)"
                 << "insert into smo (smo_id, name)"
                 << "values (7, 'Время 10:30')"
                 << "Проверка индексов базы данных... Успешно";
        const QStringList lines = log();
        QCOMPARE(lines.mid(lines.indexOf(expected.first())), expected);
        // Only number 7 is there. Number 8 would mean that a statement cut off at the end of the
        // file had been run.
        QCOMPARE(column("select name from smo where smo_id in (7, 8)"), QStringList{"Время 10:30"});
        QVERIFY(!QFile::exists(f->folder.file("ibquery.sql")));
        // Unlike the template files, the script is removed without a copy in the archive, even
        // when one of its statements failed.
        QVERIFY(!QFile::exists(today("in") + "ibquery.sql"));
    }

    // The ends are used in turn. With "mixed" the five lines end in CR, CR LF, LF, CR and CR LF,
    // so one file holds each kind.
    void scriptLinesEndAtCrLfLfOrCr_data() {
        QTest::addColumn<QStringList>("ends"); // after each line, in turn
        QTest::newRow("CR LF") << QStringList{"\r\n"};
        QTest::newRow("LF") << QStringList{"\n"};
        QTest::newRow("CR") << QStringList{"\r"};
        QTest::newRow("mixed") << QStringList{"\r", "\r\n", "\n"};
    }
    void scriptLinesEndAtCrLfLfOrCr() {
        QFETCH(QStringList, ends);
        run();
        QFile::remove(f->folder.file("tabelix.log"));
        // The separators are the third and the last line. If a line end were missed, a separator
        // would stick to its neighbour and the two inserts would run as one.
        const QStringList lines{"insert into smo (smo_id, name)", "values (21, 'первая')", "&^^&",
                                "insert into smo (smo_id, name) values (22, 'вторая')", "&^^&"};
        QString script;
        for (int i = 0; i < lines.size(); ++i) {
            script += lines[i] + ends[i % ends.size()];
        }
        writeScript(script);
        run();
        QCOMPARE(f->folder.ui().texts(), QStringList{});
        QCOMPARE(column("select name from smo where smo_id in (21, 22) order by smo_id"),
                 (QStringList{"первая", "вторая"}));
        QCOMPARE(f->committedCount("smo where smo_id in (21, 22)"), 2);
        const QStringList logged = log();
        const QStringList expected{"Получен и обрабатывается файл ibquery.sql!!! ", lines[0],
                                   lines[1], lines[3], "Проверка индексов базы данных... Успешно"};
        QCOMPARE(logged.mid(logged.indexOf(expected.first())), expected);
        QVERIFY(!QFile::exists(f->folder.file("ibquery.sql")));
    }

    void separatorFirstRunsAnEmptyStatement() {
        run();
        writeScript("&^^&\r\ninsert into smo (smo_id) values (5)\r\n&^^&\r\ncommit\r\n&^^&\r\n");
        run();
        // One message for the whole script: a statement that fails at the very start does not keep
        // the insert behind it from being stored.
        QCOMPARE(f->folder.ui().messages.size(), 1);
        QCOMPARE(column("select count(*) from smo where smo_id = 5"), QStringList{"1"});
    }

    // A database made before saves checked a form has the status of a new form only: the
    // statuses a save writes are added; the database's own rows keep their texts.
    void olderStatusErrGetsTheMissingRows_data() {
        QTest::addColumn<QStringList>("before"); // "id text"
        QTest::addColumn<QStringList>("after");
        QTest::newRow("the new form's status only")
            << QStringList{"1 Не проверен"}
            << QStringList{"1 Не проверен", "2 Ошибок нет", "3 Есть ошибки"};
        QTest::newRow("texts of its own") << QStringList{"1 Новый", "3 С ошибками"}
                                          << QStringList{"1 Новый", "2 Ошибок нет", "3 С ошибками"};
        QTest::newRow("all there") << QStringList{"1 Н", "2 Без ошибок", "3 Ошибки"}
                                   << QStringList{"1 Н", "2 Без ошибок", "3 Ошибки"};
    }
    void olderStatusErrGetsTheMissingRows() {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QVERIFY_SQL(*f, execute("create table status_err (ID integer, TEXT varchar(30))"));
        for (const QString& row : before) {
            QVERIFY_SQL(*f, execute("insert into status_err (id, text) values (:ID, :TEXT)",
                                    {row.section(' ', 0, 0).toInt(), row.section(' ', 1)}));
        }
        run();
        QCOMPARE(column("select id || ' ' || text from status_err order by id"), after);
        QVERIFY(f->folder.ui().messages.isEmpty());
        // and they are committed: a new connection sees them, and a second start adds none
        f->IBDB.close();
        QVERIFY_SQL(*f, f->connect());
        run();
        QCOMPARE(column("select id || ' ' || text from status_err order by id"), after);
    }

    void fundsRowComesBackAfterItWasRemoved() {
        run();
        // Empties the whole table, as a user could, on a database that is otherwise complete, so
        // only the missing row can be the reason for adding it.
        QVERIFY_SQL(*f, execute("delete from smo"));
        QFile::remove(f->folder.file("tabelix.log"));
        run();
        QVERIFY(log().contains("Тальминское отделение ВТКУ успешно добавлено в справочник СМО!"));
        QCOMPARE(column("select count(*) from smo where smo_id = 0"), QStringList{"1"});
    }
};

// The fixture holds widgets, so the main function made here has to set up a GUI application. The
// .moc below is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestMaintenance)
#include "test_maintenance.moc"
