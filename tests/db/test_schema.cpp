// Descriptors, the statements built from them, and the structure helpers on a real database.

#include "DatabaseFixture.h"
#include "FbClient.h"
#include "IBFunctions_unit.h"
#include "Schema_unit.h"
#include "Strings_unit.h"

#include <QTest>
#include <memory>

class TestSchema : public QObject {
    Q_OBJECT

    std::unique_ptr<DatabaseFixture> f;

private slots:
    void init() {
        f = std::make_unique<DatabaseFixture>();
        QVERIFY_SQL(*f, f->connect());
    }
    void cleanup() { f.reset(); }

    void createStatement_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("descriptor");
        QTest::addColumn<QString>("statement");
        QTest::newRow("lpuinfo as catalogued")
            << "lpuinfo" << CatalogueDescriptor("lpuinfo")
            << "create table lpuinfo(TIPORG numeric(1,0) ,ORG_ID numeric(4,0) ,NAME varchar(50) )";
        QTest::newRow("trailing separator missing")
            << "t"
            << "ID&I&&&&TEXT&V&20&&"
            << "create table t(ID integer ,TEXT varchar(20) )";
        QTest::newRow("one extra empty field") << "t"
                                               << "TEXT&V&30&&&"
                                               << "create table t(TEXT varchar(30) )";
        QTest::newRow("incomplete last entry ignored") << "t"
                                                       << "ID&I&&&&TEXT&V&20"
                                                       << "create table t(ID integer )";
        QTest::newRow("numeric without decimals") << "t"
                                                  << "N&N&4&&&"
                                                  << "create table t(N numeric(4) )";
        QTest::newRow("numeric with decimals 0") << "t"
                                                 << "N&N&4&0&&"
                                                 << "create table t(N numeric(4,0) )";
        QTest::newRow("constraint written as it stands")
            << "t"
            << "GUID&V&38&&not null&R&N&3&0&not null&"
            << "create table t(GUID varchar(38) not null,R numeric(3,0) not null)";
        QTest::newRow("lower-case letters")
            << "t"
            << "A&d&&&&B&t&&&&C&T&&&&D&D&&&&E&B&&&&F&F&&&&G&S&&&&"
            << "create table t(A double precision ,B time ,C timestamp ,D date ,E blob ,F float "
               ",G smallint )";
    }
    void createStatement() {
        QFETCH(QString, table);
        QFETCH(QString, descriptor);
        QFETCH(QString, statement);
        QCOMPARE(CreateTableStatement(table, descriptor), statement);
    }

    void catalogueStatementsRunOnTheServer() {
        const QList<CatalogueTable>& tables = CatalogueTables();
        QCOMPARE(tables.size(), 11);
        QCOMPARE(CountParts(CatalogueDescriptor("lpu"), "&") / 5, 55 + 41);
        QVERIFY(CreateTableStatement("rp_cell", CatalogueDescriptor("rp_cell"))
                    .startsWith("create table rp_cell(GUID varchar(38) not null,R numeric(3,0) "
                                "not null,"));
        for (const CatalogueTable& table : tables) {
            QVERIFY_SQL(*f, CreateTableFromDescriptor(f->IBDB, table.name, table.descriptor));
            QVERIFY(TableExists(f->IBDB, table.name));
        }
    }

    // A lookup table that the catalogue lacks ends the making of the lookup tables with its
    // name; those before it are made and filled.
    void lookupTableTheCatalogueLacksEndsTheMaking() {
        QList<CatalogueTable> catalogue = CatalogueTables();
        catalogue.removeIf([](const CatalogueTable& table) { return table.name == "type_org"; });
        try {
            CreateLookupTables(f->IBDB, catalogue);
            QFAIL("no error");
        } catch (const IbError& e) {
            QCOMPARE(e.text(), QString("Таблица type_org не создана: её нет в каталоге"));
        }
        QCOMPARE(f->committedCount("status_err"), 3);
        QVERIFY(!TableExists(f->IBDB, "type_org"));
    }

    void addedColumnStatement() {
        QCOMPARE(AddFieldStatement("rp_rep", "DATE_STROK", "V", "13", ""),
                 QString("alter table rp_rep add DATE_STROK varchar (13) character set win1251 "
                         "collate pxw_cyrl "));
        QCOMPARE(AddedColumnType("N", "5"), QString("numeric (5) "));
        // B gives a blob in a created table but has no type for an added column, which shows as an
        // empty text. It is therefore not among the letters tried on the server below.
        QCOMPARE(AddedColumnType("B", ""), QString());
    }

    void addedColumnTypesAreAccepted_data() {
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QString>("length");
        // Each letter gets the length "9", also those whose type takes none: a date must come out
        // without it for the engine to accept the statement.
        for (const char* letter : {"D", "F", "I", "N", "S", "T", "V", "d", "t"}) {
            QTest::newRow(letter) << letter << "9";
        }
    }
    void addedColumnTypesAreAccepted() {
        QFETCH(QString, letter);
        QFETCH(QString, length);
        QVERIFY_SQL(*f, ExecuteSql(f->IBDB, "create table older (id integer)", true));
        QVERIFY_SQL(*f, AddField(f->IBDB, "older", "ADDED", letter, length, "", true));
        // The column was added as ADDED and is looked up in small letters.
        QVERIFY(FieldExists(f->IBDB, "older", "added"));
    }

    void typeWords_data() {
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QString>("word");
        QTest::newRow("D is a date") << "D"
                                     << "date";
        QTest::newRow("d is a double") << "d"
                                       << "double precision";
        QTest::newRow("T is a timestamp") << "T"
                                          << "timestamp";
        QTest::newRow("t is a time") << "t"
                                     << "time";
        QTest::newRow("first character decides") << "Vx"
                                                 << "varchar";
        QTest::newRow("unknown letter") << "X"
                                        << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void typeWords() {
        QFETCH(QString, letter);
        QFETCH(QString, word);
        QCOMPARE(DescriptorSqlType(letter), word);
    }

    void existenceChecksIgnoreCase() {
        QVERIFY_SQL(*f,
                    CreateTableFromDescriptor(f->IBDB, "rp_rep", CatalogueDescriptor("rp_rep")));
        QVERIFY(TableExists(f->IBDB, "RP_REP"));
        QVERIFY(TableExists(f->IBDB, "rp_rep"));
        QVERIFY(!TableExists(f->IBDB, "rp_re"));
        QVERIFY(FieldExists(f->IBDB, "rp_rep", "date_strok"));
        QVERIFY(!FieldExists(f->IBDB, "rp_rep", "date_stroke"));
        QVERIFY(!IndexExists(f->IBDB, "rp_rep_guid"));
        QVERIFY_SQL(*f, CreateIndex(f->IBDB, "rp_rep_guid", "rp_rep", "guid"));
        QVERIFY(IndexExists(f->IBDB, "rp_rep_guid"));
        QVERIFY(IndexExists(f->IBDB, "RP_REP_GUID"));
        QVERIFY(!CreateIndex(f->IBDB, "rp_rep_guid", "rp_rep", "guid"));
        QVERIFY(f->folder.logTexts("tabelix.log")
                    .last()
                    .endsWith("; Запрос: CREATE INDEX rp_rep_guid ON rp_rep(guid)"));
        QVERIFY(f->folder.ui().messages.isEmpty());
    }
};

QTEST_MAIN(TestSchema)
#include "test_schema.moc"
