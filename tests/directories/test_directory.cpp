// The statements of the directory windows without a window: the levels of the institutions
// tree with the entry 27 divided into districts, the order of the top level and of the
// insurance companies, the names taken with a code, and the directory the chooser offers for
// the organisation's type, against a real database.

#include "DatabaseFixture.h"
#include "DirectoryRows.h"
#include "Directory_unit.h"
#include "IBFunctions_unit.h"
#include "Schema_unit.h"
#include "StatusBarWindow.h"

#include <QTest>
#include <memory>

namespace {

// The first column of the rows that the query holds, from its current row on.
QStringList Codes(IbQuery& query) {
    // A closed query yields a marker entry instead of an empty list, so a statement that failed to
    // open cannot compare equal to a level that holds no rows.
    QStringList codes;
    if (!query.active()) {
        return {"(not open)"};
    }
    // Reading starts at the current row and ends behind the last one, without going back. A second
    // call on the same query would return an empty list, so callers keep the result and check the
    // row number first.
    for (; !query.eof(); query.next()) {
        codes << query.field(0).asString();
    }
    return codes;
}

} // namespace

class TestDirectory : public QObject {
    Q_OBJECT

    std::unique_ptr<DatabaseFixture> f;
    // Used for the lookups of a name by code. It belongs to the test object and outlives the
    // fixture, so cleanup() has to close it while the database still exists.
    IbQuery lookup;

    // Gives the expected values: the first column of a statement written in the test itself, read
    // from the same database as the list under test.
    QStringList stored(const QString& statement) { return QueryColumn(f->IBDB, statement); }

private slots:
    void init() {
        f = std::make_unique<DatabaseFixture>();
        QVERIFY_SQL(*f, f->connect());
        StartupMaintenance(f->IBDB, StatusBarWindow(f->StatusBar2, f->window.get(),
                                                    StatusBarWindow::Bar::ShownWhileLoading));
        QVERIFY_SQL(*f, StoreDirectoryRows(f->IBDB));
        f->folder.ui().messages.clear();
    }
    void cleanup() {
        lookup.close();
        f.reset();
    }

    // Each title click shows the list in the other order, and the first list of a window is
    // always by name, whatever its query showed before.
    void listsAndTheirOrder_data() {
        QTest::addColumn<bool>("lpu");
        QTest::addColumn<int>("reorders");
        QTest::addColumn<QString>("order");
        // Two lists with four click counts each make eight data rows. An even count of clicks
        // expects the order by name, an odd count the order by code.
        for (bool lpu : {true, false}) {
            // The expected order is asked of the database rather than written out as a list, so
            // the test holds for whatever way the database sorts Cyrillic names.
            const QString byName = lpu ? "select npp from lpu where nppprev = 0 order by name"
                                       : "select smo_id from smo order by name";
            const QString byCode = lpu ? "select npp from lpu where nppprev = 0 order by npp"
                                       : "select smo_id from smo order by smo_id";
            const char* const name = lpu ? "institutions" : "companies";
            QTest::addRow("%s: shown by name", name) << lpu << 0 << byName;
            QTest::addRow("%s: by code after one click", name) << lpu << 1 << byCode;
            QTest::addRow("%s: by name again after two", name) << lpu << 2 << byName;
            QTest::addRow("%s: by code after three", name) << lpu << 3 << byCode;
        }
    }
    void listsAndTheirOrder() {
        QFETCH(bool, lpu);
        QFETCH(int, reorders);
        QFETCH(QString, order);
        // the query showed another list before
        QVERIFY(OpenQuery(f->IBDB, f->IBQuery1, "select name from type_org"));
        QVERIFY(lpu ? OpenLpuTopLevel(f->IBDB, f->IBQuery1) : OpenSmoList(f->IBDB, f->IBQuery1));
        // Every pass stands for one title click. With three passes the order goes from name to
        // code, back to name, and to code again.
        for (int i = 0; i < reorders; ++i) {
            QVERIFY(lpu ? ReorderLpuTopLevel(f->IBDB, f->IBQuery1)
                        : ReorderSmoList(f->IBDB, f->IBQuery1));
        }
        // The lists carry exactly a code and a name. This check and the one of the row number have
        // to come before Codes(), which moves the query to its end.
        QCOMPARE(f->IBQuery1.fieldCount(), 2);
        QCOMPARE(f->IBQuery1.recNo(), 1);
        QCOMPARE(Codes(f->IBQuery1), stored(order));
    }

    // The order may be toggled only when the query already shows the same list. After any other
    // statement, a reorder has to open the wanted list by name, as if it were shown for the first
    // time.
    void reorderOfAnotherListGivesTheOrderByName_data() {
        QTest::addColumn<bool>("lpu");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("order");
        QTest::newRow("institutions after the companies")
            << true << "select smo_id, name from smo order by name"
            << "select npp from lpu where nppprev = 0 order by name";
        QTest::newRow("companies after the institutions")
            << false << "select npp, name from lpu where nppprev = 0 order by name"
            << "select smo_id from smo order by name";
        QTest::newRow("companies after a query never opened")
            << false << ""
            << "select smo_id from smo order by name";
    }
    void reorderOfAnotherListGivesTheOrderByName() {
        QFETCH(bool, lpu);
        QFETCH(QString, shown);
        QFETCH(QString, order);
        // Without a statement to show, the query stays in the state init() left it, and the
        // reorder is the first list call made on it.
        if (!shown.isEmpty()) {
            QVERIFY(OpenQuery(f->IBDB, f->IBQuery1, shown));
        }
        QVERIFY(lpu ? ReorderLpuTopLevel(f->IBDB, f->IBQuery1)
                    : ReorderSmoList(f->IBDB, f->IBQuery1));
        QCOMPARE(Codes(f->IBQuery1), stored(order));
    }

    void levelsBelowAnEntry_data() {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QStringList>("codes");
        // Only direct children count: 2711, 2712 and 2721 lie below the districts 2701 and 2702
        // and must not appear here.
        QTest::newRow("the town divided into districts: its districts")
            << 27 << QStringList{"2701", "2702"};
        QTest::newRow("a district of the entry 27: its institutions")
            << 2701 << QStringList{"2711", "2712"};
        QTest::newRow("a town: its institutions") << 5 << QStringList{"501", "502"};
        QTest::newRow("an entry without institutions") << 9 << QStringList{};
        QTest::newRow("an institution: nothing") << 501 << QStringList{};
        // The towns and districts at the top have 0 as their parent, so asking for the level below
        // 0 returns the top level.
        QTest::newRow("the top level itself") << 0 << QStringList{"5", "27", "9", "3"};
    }
    void levelsBelowAnEntry() {
        QFETCH(int, entry);
        QFETCH(QStringList, codes);
        // The call has to succeed even where the level is empty, as below 9 or 501: no rows is a
        // valid result, not a failure.
        QVERIFY(OpenLpuLevelBelow(f->IBDB, f->IBQuery1, entry));
        QStringList shown = Codes(f->IBQuery1);
        // the level has no order of its own: the database's order, whatever it is
        QCOMPARE(shown, stored("select npp from lpu where nppprev = " + QString::number(entry)));
        // Both lists are sorted as text before they are compared, so only the set of codes
        // matters. For the top level both become 27, 3, 5, 9.
        shown.sort();
        codes.sort();
        QCOMPARE(shown, codes);
    }

    void onlyTheEntry27HoldsDistricts_data() {
        QTest::addColumn<int>("entry");
        QTest::addColumn<bool>("districts");
        QTest::newRow("the entry 27") << 27 << true;
        QTest::newRow("a town") << 5 << false;
        QTest::newRow("a district of the region") << 3 << false;
        QTest::newRow("the code of no entry") << 0 << false;
    }
    void onlyTheEntry27HoldsDistricts() {
        QFETCH(int, entry);
        QFETCH(bool, districts);
        // The level is decided from the number alone, without a query, so 0 and codes of ordinary
        // towns get an answer too.
        QCOMPARE(LevelBelow(entry) == LpuLevel::Districts, districts);
    }

    void namesByCode_data() {
        QTest::addColumn<bool>("lpu");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("an institution of a district") << true << 2721 << "Больница Заречья";
        QTest::newRow("quotes and an apostrophe") << true << 502 << "Поликлиника \"O'Brien\" № 2";
        QTest::newRow("a district itself") << true << 2702 << "Заречный район";
        // A code without a row gives an empty name, and namesByCode() checks that this raises no
        // message.
        QTest::newRow("no institution with the code") << true << 4444 << "";
        QTest::newRow("a company") << false << 7 << "О'Кей-Мед";
        // Row 3 carries "Tr" in prizn_old. The lookup by code must still find it, since old
        // records may name such a company.
        QTest::newRow("a company no longer in use") << false << 3 << "Альфа-Страхование";
        QTest::newRow("the fund's own row") << false << 0 << "ТРВТКУ";
        QTest::newRow("no company with the code") << false << 99 << "";
    }
    void namesByCode() {
        QFETCH(bool, lpu);
        QFETCH(int, code);
        QFETCH(QString, name);
        QCOMPARE(lpu ? LpuName(f->IBDB, lookup, code) : SmoName(f->IBDB, lookup, code), name);
        // The lookup has to leave its query closed whether or not a row was found, so the same
        // query can serve the next call.
        QVERIFY(!lookup.active());
        QVERIFY(f->folder.ui().messages.isEmpty());
    }

    void chooserDirectoryByType_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("institutions");
        QTest::newRow("ЛПУ") << "ЛПУ" << true;
        QTest::newRow("СМО") << "СМО" << false;
        // Only the exact text "ЛПУ" selects the institutions. Another letter case, a trailing
        // blank or any other type leads to the other directory.
        QTest::newRow("an empty type") << "" << false;
        QTest::newRow("ЛПУ in small letters") << "лпу" << false;
        QTest::newRow("ЛПУ with a blank after it") << "ЛПУ " << false;
        QTest::newRow("another type") << "ФОМС" << false;
    }
    void chooserDirectoryByType() {
        QFETCH(QString, type);
        QFETCH(bool, institutions);
        QCOMPARE(ChooserDirectoryFor(type) == ChooserDirectory::Lpu, institutions);
    }

    // A statement that cannot run is logged with its text, shows no rows and opens no box;
    // a title click still toggles the order it asks for.
    void aFailingStatementShowsNoRows() {
        f->IBQuery1.unprepare(); // a prepared statement keeps its table from being dropped
        // With both tables gone, none of the list or name statements below can run, while the
        // connection itself stays usable.
        QVERIFY_SQL(*f, ExecuteSql(f->IBDB, "drop table lpu", true));
        QVERIFY_SQL(*f, ExecuteSql(f->IBDB, "drop table smo", true));
        QVERIFY(!OpenLpuTopLevel(f->IBDB, f->IBQuery1));
        QVERIFY(!f->IBQuery1.active());
        // This must follow the failed opening by name. The reorder then asks for the order by npp,
        // and the search of the log below finds that statement only if the toggle worked without
        // an open query.
        QVERIFY(!ReorderLpuTopLevel(f->IBDB, f->IBQuery1));
        QVERIFY(!OpenLpuLevelBelow(f->IBDB, f->IBQuery1, 27));
        QVERIFY(!OpenSmoList(f->IBDB, f->IBQuery1));
        QVERIFY(!ReorderSmoList(f->IBDB, f->IBQuery1));
        QVERIFY(!f->IBQuery1.active());
        // A failed lookup returns the same empty name as an unknown code. The difference shows
        // only in the log.
        QCOMPARE(LpuName(f->IBDB, lookup, 27), QString());
        QCOMPARE(SmoName(f->IBDB, lookup, 0), QString());
        QVERIFY(!lookup.active());
        // The log's entries are joined into one text, so a statement is found wherever it stands
        // among the other words of an entry.
        const QString log = f->folder.logTexts("morvena.log").join('\n');
        for (const char* statement : {"select npp, name from lpu where nppprev = 0 order by name",
                                      "select npp, name from lpu where nppprev = 0 order by npp",
                                      "select npp, name from lpu where nppprev = :NPPPREV",
                                      "select smo_id, name from smo order by name",
                                      "select smo_id, name from smo order by smo_id",
                                      "select name from lpu where npp = :NPP",
                                      "select name from smo where smo_id = :SMO_ID"}) {
            QVERIFY2(log.contains(statement), statement);
        }
        QVERIFY(f->folder.ui().messages.isEmpty());
    }
};

// The test class is declared in this .cpp file, so the generated moc code has to be included after
// it, or the class would lack its meta object.
QTEST_MAIN(TestDirectory)
#include "test_directory.moc"
