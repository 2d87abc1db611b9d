// The entry grid's model on the real scratch table of a database: Qt's model tester watches
// it through loading, editing, letting the table go and loading anew; edits reach the table,
// a number in the one form it is stored in; a text the cell cannot hold and a write the table
// refuses are told through the model's signals, never shown by the model itself.

#include "DatabaseFixture.h"
#include "FbClient.h"
#include "IBFunctions_unit.h"
#include "Messages_unit.h"
#include "Razdel1Grid_unit.h"
#include "Razdel1_unit.h"
#include "Schema_unit.h"
#include "StatusBarWindow.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

// The form rows the tests load: two header rows, then lines 01 and 02.
const QList<QStringList> Rows = {{"Наименование показателя", "№ строки", "Значение"},
                                 {"1", "", "3"},
                                 {"Поступило обращений", "01", "10"},
                                 {"в том числе", "02", ""}};

} // namespace

class TestRazdel1Grid : public QObject {
    Q_OBJECT

    std::unique_ptr<DatabaseFixture> f;

    void exec(const QString& statement, const QList<QVariant>& params = {}) {
        QVERIFY2(ExecuteSql(f->IBDB, statement, true, params), qPrintable(f->lastFailure()));
    }
    // The rows written into `table` (its P1 to P3) and the table left open.
    void fill(IbTable& table, const QString& name) {
        table.close();
        table.setDatabase(&f->IBDB);
        table.setTransaction(f->IBDB.defaultTransaction());
        table.setTableName(name);
        table.open();
        for (const QStringList& row : Rows) {
            table.insert();
            for (int c = 1; c <= 3; ++c) {
                table.fieldByName(ScratchFieldName(c)).setAsString(row[c - 1]);
            }
            table.post();
        }
    }
    // The scratch table made ready for three columns, filled and open.
    void scratch(IbTable& table) {
        QString message;
        QVERIFY2(PrepareScratchTable(f->IBDB, 3, message), qPrintable(message));
        fill(table, "TMP");
    }
    // What the table holds in record `row` (from 1), field `column`.
    static QString stored(IbTable& table, int row, int column) {
        GoToRecord(table, row);
        return table.fieldByName(ScratchFieldName(column)).asString();
    }

private slots:
    void init() {
        f = std::make_unique<DatabaseFixture>();
        QVERIFY_SQL(*f, f->connect());
        StartupMaintenance(f->IBDB, StatusBarWindow(f->StatusBar2, f->window.get(),
                                                    StatusBarWindow::Bar::ShownWhileLoading));
        f->folder.ui().messages.clear();
    }
    void cleanup() { f.reset(); }

    // The tester fails the test at the first broken rule of the model contract.
    void keepsTheModelContract() {
        IbTable table;
        scratch(table);
        TRazdel1Source source;
        QAbstractItemModelTester tester(&source,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        source.setTable(&table, 4, 3);
        QCOMPARE(source.rowCount(), 4);
        QCOMPARE(source.columnCount(), 3);
        QVERIFY(source.setData(source.index(3, 2), "5"));
        QVERIFY(source.setData(source.index(2, 2), "10")); // unchanged
        QVERIFY(!source.setData(source.index(3, 1), "03"));
        source.detach();
        QCOMPARE(source.text(3, 2), QString("5"));
        QVERIFY(!source.setData(source.index(3, 2), "6"));
        // more rows asked for than the table has: the table's rows
        source.setTable(&table, 9, 3);
        QCOMPARE(source.rowCount(), 4);
        source.setTable(&table, 2, 2);
        QCOMPARE(source.rowCount(), 2);
        QCOMPARE(source.columnCount(), 2);
        source.setTable(nullptr, 4, 3);
        QCOMPARE(source.rowCount(), 0);
        QCOMPARE(source.columnCount(), 0);
    }

    // An edit goes into the table's record at once; columns 1 and 2 are the template's and
    // take none; the header names a column by its first row.
    void editsGoIntoTheTable() {
        IbTable table;
        scratch(table);
        TRazdel1Source source;
        source.setTable(&table, 4, 3);
        QSignalSpy changed(&source, &QAbstractItemModel::dataChanged);
        QVERIFY(source.setData(source.index(3, 2), "15,5"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(stored(table, 4, 3), QString("15,5"));
        QCOMPARE(source.data(source.index(3, 2)).toString(), QString("15,5"));
        QCOMPARE(source.data(source.index(3, 2), Qt::EditRole).toString(), QString("15,5"));
        QCOMPARE(source.data(source.index(3, 2), Qt::TextAlignmentRole).toInt(),
                 int(Qt::AlignCenter));
        QVERIFY(!(source.flags(source.index(0, 2)) & Qt::ItemIsEditable));
        QVERIFY(!(source.flags(source.index(1, 2)) & Qt::ItemIsEditable));
        QVERIFY(!source.setData(source.index(1, 2), "другое"));
        QVERIFY(source.flags(source.index(2, 2)) & Qt::ItemIsEditable);
        QVERIFY(!(source.flags(source.index(3, 0)) & Qt::ItemIsEditable));
        QVERIFY(!(source.flags(source.index(3, 1)) & Qt::ItemIsEditable));
        QVERIFY(!source.setData(source.index(3, 0), "другое"));
        QCOMPARE(stored(table, 4, 1), QString("в том числе"));
        QCOMPARE(source.headerData(0, Qt::Horizontal).toString(),
                 QString("Наименование показателя"));
        QCOMPARE(source.headerData(3, Qt::Vertical).toString(), QString("4"));
    }

    // A text the cell cannot hold is refused before it reaches the table: the model tells
    // the refusal with the line and column, and shows and logs nothing itself.
    void refusalIsToldNotShown_data() {
        QTest::addColumn<int>("row"); // 0-based
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("told");
        QTest::addColumn<bool>("unnumbered"); // the row's line number taken away first
        const QString line = "Значение ячейки (строка 02, графа 3) не принято: ";
        QTest::newRow("longer than the column")
            << 3 << QString(256, u'7') << line + "в ячейке помещается не больше 255 символов."
            << false;
        QTest::newRow("a control character")
            << 3 << "1\t2" << line + "в значении есть управляющие символы " << false;
        QTest::newRow("DEL, named by its code")
            << 3 << QString("12") + QChar(0x7F)
            << line + "в значении есть управляющие символы U+007F." << false;
        QTest::newRow("U+0098, named by its code")
            << 3 << QString("1") + QChar(0x98) + "2"
            << line + "в значении есть управляющие символы U+0098." << false;
        QTest::newRow("outside the code page")
            << 3 << "✓ 15"
            << line + "в значении есть символы, которых нет в кодовой странице Windows-1251: ✓"
            << false;
        QTest::newRow("a row without a line number is named by its line")
            << 3 << "✓"
            << "Значение ячейки (строка 02, графа 3) не принято: " << true;
    }
    void refusalIsToldNotShown() {
        QFETCH(int, row);
        QFETCH(QString, typed);
        QFETCH(QString, told);
        QFETCH(bool, unnumbered);
        IbTable table;
        scratch(table);
        if (unnumbered) {
            GoToRecord(table, row + 1);
            table.edit();
            table.fieldByName(ScratchFieldName(2)).setAsString(QString());
            table.post();
        }
        TRazdel1Source source;
        source.setTable(&table, 4, 3);
        const QString before = stored(table, row + 1, 3);
        const QStringList logged = f->folder.logTexts(MainLogName);
        QSignalSpy refused(&source, &TRazdel1Source::cellRefused);
        QSignalSpy notWritten(&source, &TRazdel1Source::cellNotWritten);
        QVERIFY(!source.setData(source.index(row, 2), typed));
        QCOMPARE(refused.size(), 1);
        const QString text = refused[0][0].toString();
        QVERIFY2(text.startsWith(told), qPrintable(text));
        QCOMPARE(notWritten.size(), 0);
        QCOMPARE(stored(table, row + 1, 3), before);
        QCOMPARE(source.text(row, 2), before);
        QVERIFY(f->folder.ui().messages.isEmpty());
        QCOMPARE(f->folder.logTexts(MainLogName), logged);
    }

    // A write the table refuses is told with the engine's text; the cell keeps its text.
    void tableFailureIsToldNotShown() {
        exec("create table grid_refuse (p1 varchar(255), p2 varchar(255), p3 varchar(255))");
        exec("create exception grid_test 'refused by the table'");
        exec("create trigger grid_refuse_update for grid_refuse before update as begin "
             "if (new.p3 = '13') then exception grid_test; end");
        IbTable table;
        fill(table, "GRID_REFUSE");
        TRazdel1Source source;
        source.setTable(&table, 4, 3);
        QSignalSpy refused(&source, &TRazdel1Source::cellRefused);
        QSignalSpy notWritten(&source, &TRazdel1Source::cellNotWritten);
        QVERIFY(!source.setData(source.index(2, 2), "13"));
        QCOMPARE(notWritten.size(), 1);
        QVERIFY2(notWritten[0][0].toString().contains("refused by the table"),
                 qPrintable(notWritten[0][0].toString()));
        QCOMPARE(refused.size(), 0);
        QCOMPARE(source.text(2, 2), QString("10"));
        QVERIFY(f->folder.ui().messages.isEmpty());
        // the table goes on taking what it can
        QVERIFY(source.setData(source.index(2, 2), "11"));
        QCOMPARE(stored(table, 3, 3), QString("11"));
    }

    // A block whose later value the table refuses changes no cell: the cells written before
    // it are taken back, in the grid and in the table, as they were (here a text of an earlier
    // version that is no number).
    void blockRefusedByTheTableChangesNothing() {
        exec("create table grid_block (p1 varchar(255), p2 varchar(255), p3 varchar(255))");
        exec("create exception grid_block_test 'refused by the table'");
        exec("create trigger grid_block_update for grid_block before update as begin "
             "if (new.p3 = '13') then exception grid_block_test; end");
        IbTable table;
        fill(table, "GRID_BLOCK");
        GoToRecord(table, 3);
        table.edit();
        table.fieldByName(ScratchFieldName(3)).setAsString("1 000");
        table.post();
        TRazdel1Source source;
        source.setTable(&table, 4, 3);
        TDBGridEh grid;
        grid.setModel(&source);
        QSignalSpy notWritten(&source, &TRazdel1Source::cellNotWritten);
        QSignalSpy refused(&grid, &TDBGridEh::pasteRefused);
        QVERIFY(!grid.pasteBlock(source.index(2, 2), SplitPastedText("15\n13\n")));
        QCOMPARE(notWritten.size(), 1);
        QCOMPARE(refused.size(), 0);
        QCOMPARE(source.text(2, 2), QString("1 000"));
        QCOMPARE(stored(table, 3, 3), QString("1 000"));
        QCOMPARE(stored(table, 4, 3), QString());
        QVERIFY(grid.pasteBlock(source.index(2, 2), SplitPastedText("15\r\n16\r\n")));
        QCOMPARE(stored(table, 3, 3), QString("15"));
        QCOMPARE(stored(table, 4, 3), QString("16"));
    }

    // Line 01's value cell takes a number in any of the ways it is written and stores it in
    // one form, or refuses the text, with the line and column named and what a number looks
    // like said, and writes nothing. Groups of digits stand apart by one blank, no-break space
    // or narrow no-break space, three digits each after the first of one to three.
    void numberTexts_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");  // the cell's text afterwards
        QTest::addColumn<QString>("refused"); // the reason told; empty: taken
        const QString nbsp(QChar(0x00A0));
        const QString narrow(QChar(0x202F));
        const auto taken = [](const char* name, const QString& typed, const QString& stored) {
            QTest::newRow(name) << typed << stored << QString();
        };
        const auto refused = [](const char* name, const QString& typed, const QString& why) {
            QTest::newRow(name) << typed << QString("10") << why;
        };
        taken("groups apart by blanks", "1 000,50", "1000,50");
        taken("a no-break space, as Calc copies", "1" + nbsp + "000,5", "1000,5");
        taken("narrow no-break spaces", "1" + narrow + "000" + narrow + "000", "1000000");
        taken("a decimal point", "2.5", "2,5");
        taken("a plus sign", "+3", "3");
        taken("a negative fraction", "-0,5", "-0,5");
        taken("negative, with groups and a point", "-12 345.678", "-12345,678");
        taken("blanks around", "  15 ", "15");
        taken("empty", "", "");
        taken("blanks only", "   ", "");
        taken("leading zeros", "0007", "7");
        taken("zero", "0", "0");
        taken("minus zero", "-0,00", "0,00");
        taken("no digit before the comma", ",5", "0,5");
        taken("no digit after the comma", "5,", "5");
        taken("five decimals, as typed", "0,00004", "0,00004");
        taken("the largest", "899 999 999 999 999", "899999999999999");
        const auto no = [](const char* text) {
            return QStringLiteral("здесь должно быть число, а \"%1\" - не число. ").arg(text) +
                   NumberLooks;
        };
        refused("two commas", "1,2,3", no("1,2,3"));
        refused("an exponent", "1e3", no("1e3"));
        refused("a letter", "12a", no("12a"));
        refused("a minus alone", "-", no("-"));
        refused("a comma alone", ",", no(","));
        refused("a group of two", "1 00", no("1 00"));
        refused("a first group of four", "1000 000", no("1000 000"));
        refused("two blanks between groups", "1  000", no("1  000"));
        refused("a narrow no-break space before a group of two", "1" + narrow + "00",
                QStringLiteral("здесь должно быть число, а \"%1\" - не число. ")
                        .arg("1" + narrow + "00") +
                    NumberLooks);
        refused("groups in the decimals", "0,123 456", no("0,123 456"));
        refused("a point between groups", "1.000,5", no("1.000,5"));
        refused("a sign after the digits", "5-", no("5-"));
        refused("two signs", "+-3", no("+-3"));
        refused("a blank after the sign", "- 5", no("- 5"));
        refused("too large", "900 000 000 000 000",
                "число \"900 000 000 000 000\" слишком велико, оно должно быть меньше "
                "900 000 000 000 000 по модулю.");
        // what no cell can hold is told first
        refused("a character outside the code page", "✓5",
                "в значении есть символы, которых нет в кодовой странице Windows-1251: ✓. "
                "Замените их.");
    }
    void numberTexts() {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, refused);
        IbTable table;
        scratch(table);
        TRazdel1Source source;
        source.setTable(&table, 4, 3);
        QSignalSpy told(&source, &TRazdel1Source::cellRefused);
        QSignalSpy changed(&source, &QAbstractItemModel::dataChanged);
        QCOMPARE(source.setData(source.index(2, 2), typed), refused.isEmpty());
        QCOMPARE(source.text(2, 2), stored);
        QCOMPARE(source.data(source.index(2, 2)).toString(), stored);
        QCOMPARE(this->stored(table, 3, 3), stored);
        if (refused.isEmpty()) {
            QCOMPARE(told.size(), 0);
            QCOMPARE(changed.size(), 1);
        } else {
            QCOMPARE(told.size(), 1);
            QCOMPARE(told[0][0].toString(),
                     "Значение ячейки (строка 01, графа 3) не принято: " + refused);
            QCOMPARE(told[0][2].toString(), typed); // for the editor to show again
            QCOMPARE(changed.size(), 0);
        }
        QVERIFY(f->folder.ui().messages.isEmpty());
    }

    // A pasted block goes into the number cells in one form, or, when one of its values is no
    // number, not at all: one refusal names each such cell and says once what a number looks
    // like.
    void pastedBlockOfNumbers() {
        IbTable table;
        scratch(table);
        TRazdel1Source source;
        source.setTable(&table, 4, 3);
        TDBGridEh grid;
        grid.setModel(&source);
        QSignalSpy refused(&grid, &TDBGridEh::pasteRefused);
        const QString nbsp(QChar(0x00A0));
        QVERIFY(!grid.pasteBlock(source.index(2, 2),
                                 SplitPastedText("1" + nbsp + "000,50\r\n1,2,3\r\n")));
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused[0][0].toString(),
                 "Значения из буфера обмена не вставлены, ни одна ячейка не изменена:\n"
                 "строка 02, графа 3: здесь должно быть число, а \"1,2,3\" - не число.\n" +
                     QString(NumberLooks));
        QCOMPARE(stored(table, 3, 3), QString("10"));
        QCOMPARE(stored(table, 4, 3), QString());
        QVERIFY(grid.pasteBlock(source.index(2, 2),
                                SplitPastedText("1" + nbsp + "000,50\r\n+2.5\r\n")));
        QCOMPARE(source.text(2, 2), QString("1000,50"));
        QCOMPARE(stored(table, 3, 3), QString("1000,50"));
        QCOMPARE(stored(table, 4, 3), QString("2,5"));
        QCOMPARE(refused.size(), 1);
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    TestRazdel1Grid test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_razdel1grid.moc"
