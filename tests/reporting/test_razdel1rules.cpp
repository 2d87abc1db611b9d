// The rules of Section I without a window, on a real database: the two checks of a stored
// form, the forms of a month that count against the companies that must have one, line 05,
// and the totals of the summary print. The system's locale is Russian here; the numbers read
// the same in other sessions, which the tests set where it matters.

#include "DatabaseFixture.h"
#include "IBFunctions_unit.h"
#include "OwnOrganisation_unit.h"
#include "PeriodBoxes.h"
#include "Razdel1Rules_unit.h"
#include "Razdel1_unit.h"
#include "Schema_unit.h"
#include "StatusBarWindow.h"
#include "TestFiles.h"

#include <QApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QTest>
#include <memory>

namespace {

// The insurance companies of these tests: three active (3, 7 and 12), one retired (20) and
// one assigned to another (30).
const QList<QList<QVariant>> Companies = {{3, "Альфа-Страхование", "Fa", QVariant()},
                                          {12, "Росгосстрах-Тальминск", "Fa", QVariant()},
                                          {7, "О'Кей-Мед", "Fa", QVariant()},
                                          {20, "Старая СМО", "Tr", QVariant()},
                                          {30, "Присоединенная СМО", "Fa", 3}};

// Keeps the order of the forms, so comparing the result with a list checks the sorting as well as
// the selection.
QStringList SmoIds(const QList<Razdel1MonthForm>& forms) {
    QStringList ids;
    for (const Razdel1MonthForm& form : forms) {
        ids << QString::number(form.smoId);
    }
    return ids;
}

} // namespace

class TestRazdel1Rules : public QObject {
    Q_OBJECT

    std::unique_ptr<DatabaseFixture> f;

    // What `run` gives with the session's language `locale` ("C" as with LANG unset).
    template <class Run> static auto inSession(const char* locale, Run run) {
        const QLocale previous;
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        const auto result = run();
        QLocale::setDefault(previous);
        return result;
    }
    // The forms of May 2024 of organisation 5 as the summary reads them, with their names.
    QList<Razdel1MonthForm> monthForms() {
        QList<Razdel1MonthForm> forms;
        Razdel1Failure failure;
        // QVERIFY2 contains a plain `return;`, which does not compile in a function that returns a
        // list, hence the lambda around it. After a failed read the test is marked as failed, but
        // the list is still returned and the caller goes on.
        [&] {
            QVERIFY2(ReadMonthForms(f->IBDB, 5, Razdel1TrepId, QDate(2024, 5, 1), forms, &failure),
                     qPrintable(failure.queryMessage()));
        }();
        return forms;
    }
    // A failure leaves only this helper; the calling test is marked as failed and continues.
    void exec(const QString& statement, const QList<QVariant>& params = {}) {
        QVERIFY2(ExecuteSql(f->IBDB, statement, true, params), qPrintable(f->lastFailure()));
    }
    // A stored form of organisation `orgId` and company `smoId` for the month, with no cells.
    QString addForm(int orgId, int smoId, const QDate& period = {2024, 5, 1}, int trepId = 1) {
        // The number behind the guid packs company, organisation, month and template into separate
        // decimal places: company 7, organisation 5, May and template 1 give 10505007. It stays
        // unique while companies are below 1000 and organisations below 100. The year is not part
        // of it, so the same month of two years would collide.
        const QString guid =
            Guid(smoId + 1000 * orgId + 100000 * period.month() + 10000000 * trepId);
        exec("insert into rp_rep (guid, org_id, db, trep_id, status, err, smo_id) values "
             "(:G, :O, :D, :T, 1, 1, :S)",
             {guid, orgId, period, trepId, smoId});
        return guid;
    }
    void addCell(const QString& guid, int r, int c, const QString& v) {
        exec("insert into rp_cell (guid, r, c, v) values (:G, :R, :C, :V)", {guid, r, c, v});
    }
    // Stores forms of May 2024 of organisation 5 from "smo:row,column=value" entries, one form
    // per company; "smo" alone is a form without cells.
    void addForms(const QStringList& entries) {
        // Remembers the guid of each company already met, so that several entries of one company
        // add cells to a single form.
        QMap<int, QString> guids;
        for (const QString& entry : entries) {
            const int smo = entry.section(':', 0, 0).toInt();
            if (!guids.contains(smo)) {
                guids[smo] = addForm(5, smo);
            }
            // Splitting goes by ':' first, then '=', and by ',' only within the place, because the
            // value may hold a decimal comma itself. "3:8,3=1,0001" gives company 3, row 8, column
            // 3 and the value "1,0001".
            const QString cell = entry.section(':', 1);
            // "12:3,3=" still stores a cell, with an empty value; only an entry without a part
            // after the colon leaves the form without one.
            if (!cell.isEmpty()) {
                const QString place = cell.section('=', 0, 0);
                addCell(guids[smo], place.section(',', 0, 0).toInt(),
                        place.section(',', 1, 1).toInt(), cell.section('=', 1));
            }
        }
    }

private slots:
    void init() {
        f = std::make_unique<DatabaseFixture>();
        QVERIFY_SQL(*f, f->connect());
        StartupMaintenance(f->IBDB, StatusBarWindow(f->StatusBar2, f->window.get(),
                                                    StatusBarWindow::Bar::ShownWhileLoading));
        exec("delete from smo");
        for (const QList<QVariant>& row : Companies) {
            exec("insert into smo (smo_id, name, prizn_old, smo_assign) values (:ID, :NAME, :OLD, "
                 ":ASSIGN)",
                 row);
        }
    }
    void cleanup() { f.reset(); }

    void formChecks_data() {
        QTest::addColumn<QStringList>("lines"); // lines 02, 03, 04, 06, 07; "-" for no cell
        QTest::addColumn<QString>("message");   // empty: both rules hold
        QTest::newRow("both hold") << QStringList{"15", "10", "5", "8", "8"} << QString();
        QTest::newRow("decimal comma") << QStringList{"15,5", "10,25", "5,25", "", ""} << QString();
        QTest::newRow("all empty") << QStringList{"", "", "", "", ""} << QString();
        QTest::newRow("no cells at all") << QStringList{"-", "-", "-", "-", "-"} << QString();
        QTest::newRow("rounded to four decimals")
            << QStringList{"0", "0,00004", "", "", ""} << QString();
        QTest::newRow("rounded up to one ten-thousandth")
            << QStringList{"0,0001", "0,00006", "", "", ""} << QString();
        QTest::newRow("rule 1 broken, rule 2 not looked at")
            << QStringList{"16", "10", "5", "5", "6"} << QString(Rule1Broken);
        QTest::newRow("rule 1 broken, line 07 no number and not read")
            << QStringList{"16", "10", "5", "5", "семь"} << QString(Rule1Broken);
        QTest::newRow("rule 2 broken")
            << QStringList{"15", "10", "5", "5", "6"} << QString(Rule2Broken);
        QTest::newRow("a fraction breaks rule 2")
            << QStringList{"", "", "", "5", "5,0001"} << QString(Rule2Broken);
        QTest::newRow("a decimal point as well as a comma")
            << QStringList{"15.5", "10", "5,5", "", ""} << QString();
        QTest::newRow("a group separator is no number")
            << QStringList{"1 015", "1 000", "15", "", ""}
            << QString("Неверный ввод !!! В строке 02 должно быть число !!!");
        QTest::newRow("two separators are no number")
            << QStringList{"1.015,5", "1000", "15,5", "", ""}
            << QString("Неверный ввод !!! В строке 02 должно быть число !!!");
        QTest::newRow("the first line that is no number is named")
            << QStringList{"15", "три", "пять", "", ""}
            << QString("Неверный ввод !!! В строке 03 должно быть число !!!");
        QTest::newRow("text in line 07")
            << QStringList{"15", "10", "5", "8", "восемь"}
            << QString("Неверный ввод !!! В строке 07 должно быть число !!!");
    }
    void formChecks() {
        QFETCH(QStringList, lines);
        QFETCH(QString, message);
        const QString guid = addForm(5, 7);
        const QList<int> numbers{2, 3, 4, 6, 7};
        for (int i = 0; i < numbers.size(); ++i) {
            if (lines[i] != "-") {
                addCell(guid, LineRow(numbers[i]), ValueColumn, lines[i]);
            }
        }
        addCell(guid, LineRow(10), ValueColumn, "1 000"); // no line the summary reads
        addCell(guid, LineRow(2), 2, "02");               // not the value column
        // the same whatever the session's language
        for (const char* session : {"ru_RU", "C", "en_US"}) {
            const Razdel1Check check =
                inSession(session, [&] { return CheckRazdel1Form(f->IBDB, guid); });
            QVERIFY2(check.succeeded() == message.isEmpty(), session);
            QCOMPARE(check.text(), message);
        }
    }

    // The value lines of no rule that the summary reads as numbers (01, 05, 08, 09) are
    // checked too, once the rules hold, so that the save refuses what the summary would.
    void otherValueLines_data() {
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("rule1Broken");
        QTest::addColumn<QString>("message"); // empty: the checks hold
        const QString notANumber = "Неверный ввод !!! В строке %1 должно быть число !!!";
        QTest::newRow("line 01 letters") << 1 << "десять" << false << notANumber.arg("01");
        QTest::newRow("line 05 group separator") << 5 << "1 000" << false << notANumber.arg("05");
        QTest::newRow("line 08 two separators") << 8 << "1.000,5" << false << notANumber.arg("08");
        QTest::newRow("line 09 letters") << 9 << "1500,5р" << false << notANumber.arg("09");
        QTest::newRow("line 09 decimal comma") << 9 << "1500,5" << false << QString();
        QTest::newRow("line 09 decimal point") << 9 << "1500.5" << false << QString();
        QTest::newRow("a broken rule is told first")
            << 1 << "десять" << true << QString(Rule1Broken);
    }
    void otherValueLines() {
        QFETCH(int, line);
        QFETCH(QString, text);
        QFETCH(bool, rule1Broken);
        QFETCH(QString, message);
        const QString guid = addForm(5, 7);
        addCell(guid, LineRow(line), ValueColumn, text);
        addCell(guid, LineRow(2), ValueColumn, rule1Broken ? "16" : "15");
        addCell(guid, LineRow(3), ValueColumn, "10");
        addCell(guid, LineRow(4), ValueColumn, "5");
        for (const char* session : {"ru_RU", "C"}) {
            const Razdel1Check check =
                inSession(session, [&] { return CheckRazdel1Form(f->IBDB, guid); });
            QVERIFY2(check.succeeded() == message.isEmpty(), session);
            QCOMPARE(check.text(), message);
        }
    }

    void failedReadIsTold() {
        const QString guid = addForm(5, 7);
        exec("drop table rp_cell");
        const Razdel1Check check = CheckRazdel1Form(f->IBDB, guid);
        QVERIFY(check.failed());
        QVERIFY2(check.text().startsWith("Ошибка при выполнении запроса : select v from rp_cell "
                                         "where guid = '" +
                                         guid + "' and r = 4 and c = 3 "),
                 qPrintable(check.text()));
    }

    // Which forms of May 2024 count for organisation 5, against the active companies that
    // must have one.
    void monthCoverage_data() {
        QTest::addColumn<QStringList>("forms"); // "org:smo", "org:smo:month", "org:smo:5:trep"
        QTest::addColumn<QString>("setup");
        QTest::addColumn<qint64>("companies");
        QTest::addColumn<QStringList>("counted"); // SMO_IDs, in order
        QTest::addColumn<QString>("message");     // empty when every company has its form
        // Shared by the rows in which one of the three active companies lacks a form that counts;
        // each row adds the line with the missing name.
        const QString two = "Введены отчеты не по всем СМО !!! Должно быть 3, а введено 2";
        // The forms are stored in the order 12, 3, 7 but expected as 3, 7, 12, so the order has to
        // come from the query and not from the insertion.
        QTest::newRow("every active company, in SMO_ID order")
            << QStringList{"5:12", "5:3", "5:7"} << QString() << qint64(3)
            << QStringList{"3", "7", "12"} << QString();
        // A third form is present but belongs to the retired company 20. Counting stored forms
        // alone would give 3 of 3 and hide that company 7 has none.
        QTest::newRow("a retired company's form does not count")
            << QStringList{"5:3", "5:12", "5:20"} << QString() << qint64(3)
            << QStringList{"3", "12"} << two + "\nНет отчета за месяц по СМО: О'Кей-Мед";
        QTest::newRow("an assigned company's form does not count")
            << QStringList{"5:3", "5:12", "5:30"} << QString() << qint64(3)
            << QStringList{"3", "12"} << two + "\nНет отчета за месяц по СМО: О'Кей-Мед";
        QTest::newRow("another organisation's form does not count")
            << QStringList{"5:3", "5:12", "9:7"} << QString() << qint64(3) << QStringList{"3", "12"}
            << two + "\nНет отчета за месяц по СМО: О'Кей-Мед";
        QTest::newRow("another month's form does not count")
            << QStringList{"5:3", "5:12", "5:7:4"} << QString() << qint64(3)
            << QStringList{"3", "12"} << two + "\nНет отчета за месяц по СМО: О'Кей-Мед";
        QTest::newRow("another template's form does not count")
            << QStringList{"5:3", "5:12", "5:7:5:2"} << QString() << qint64(3)
            << QStringList{"3", "12"} << two + "\nНет отчета за месяц по СМО: О'Кей-Мед";
        QTest::newRow("no form: every active company named, by name")
            << QStringList() << QString() << qint64(3) << QStringList()
            << "Введены отчеты не по всем СМО !!! Должно быть 3, а введено 0\nНет отчета за "
               "месяц по СМО: Альфа-Страхование, О'Кей-Мед, Росгосстрах-Тальминск";
        // Once company 7 is assigned to company 3, only two active companies remain, and the two
        // forms suffice without any change to them.
        QTest::newRow("a company assigned meanwhile needs no form")
            << QStringList{"5:3", "5:12"} << "update smo set smo_assign = 3 where smo_id = 7"
            << qint64(2) << QStringList{"3", "12"} << QString();
        // Zero companies and zero forms are equal counts, so the month is complete and no message
        // is built.
        QTest::newRow("no company and no form")
            << QStringList() << "delete from smo" << qint64(0) << QStringList() << QString();
    }
    void monthCoverage() {
        QFETCH(QStringList, forms);
        QFETCH(QString, setup);
        QFETCH(qint64, companies);
        QFETCH(QStringList, counted);
        QFETCH(QString, message);
        for (const QString& form : forms) {
            // The last two parts are optional and default to May and template 1. To name another
            // template the month must be written too, as in "5:7:5:2".
            const QStringList parts = form.split(':');
            addForm(parts[0].toInt(), parts[1].toInt(), QDate(2024, parts.value(2, "5").toInt(), 1),
                    parts.value(3, "1").toInt());
        }
        // Runs after the forms are stored, so that a row can change the companies under forms that
        // already exist.
        if (!setup.isEmpty()) {
            exec(setup);
        }
        Razdel1Failure failure;
        // Starts at -1 because 0 is a valid count, expected by the last row.
        qint64 active = -1;
        QVERIFY2(CountActiveCompanies(f->IBDB, active, &failure),
                 qPrintable(failure.queryMessage()));
        QCOMPARE(active, companies);
        QList<Razdel1MonthForm> month;
        QVERIFY2(ReadMonthForms(f->IBDB, 5, Razdel1TrepId, QDate(2024, 5, 1), month, &failure),
                 qPrintable(failure.queryMessage()));
        QCOMPARE(SmoIds(month), counted);
        QStringList missing;
        QVERIFY(CompaniesWithoutForm(f->IBDB, month, missing, &failure));
        // The message is built only when the counts differ. Comparing counts is enough here
        // because the forms read are limited to active companies and each has at most one form in
        // these rows.
        const QString told =
            active == month.size() ? QString() : MissingFormsMessage(active, month.size(), missing);
        QCOMPARE(told, message);
    }

    // With no names to give, the message ends after the counts, without a line break or an empty
    // list of companies.
    void missingFormsWithoutNames() {
        QCOMPARE(MissingFormsMessage(5, 4, {}),
                 QString("Введены отчеты не по всем СМО !!! Должно быть 5, а введено 4"));
    }

    // Line 05 (row 7, column 3) of the forms of companies 3, 7 and 12; null: no cell.
    // What F6 and F7 of the summary window check before they use the month's forms.
    void monthCheck_data() {
        QTest::addColumn<QString>("month");
        QTest::addColumn<bool>("orgKnown");
        QTest::addColumn<int>("orgType");
        QTest::addColumn<QStringList>("forms"); // "org:smo" of May 2024
        QTest::addColumn<QString>("refusal");   // empty: passed
        QTest::addColumn<int>("lines");
        const QStringList all{"5:3", "5:7", "5:12"};
        QTest::newRow("month not chosen") << "" << true << 1 << all << PeriodNotChosen << 100;
        QTest::newRow("own organisation unknown")
            << "Май" << false << 1 << all << OwnOrganisationMissing << 100;
        QTest::newRow("no template for the organisation type")
            << "Май" << true << 2 << all
            << "Файл не создан ! Не найден шаблон отчетной формы, действующий на 01.05.2024 для "
               "типа организации 2. Получите от ВТКУ файлы шаблонов (rp_trep.dbf, rp_tcell.dbf)."
            << 100;
        QTest::newRow("a company without a form")
            << "Май" << true << 1 << QStringList{"5:3", "5:12"}
            << MissingFormsMessage(3, 2, {"О'Кей-Мед"}) << 200;
        QTest::newRow("another organisation's form does not count")
            << "Май" << true << 1 << QStringList{"5:3", "5:7", "6:12"}
            << MissingFormsMessage(3, 2, {"Росгосстрах-Тальминск"}) << 200;
        QTest::newRow("every company has one") << "Май" << true << 1 << all << QString() << 0;
    }
    void monthCheck() {
        QFETCH(QString, month);
        QFETCH(bool, orgKnown);
        QFETCH(int, orgType);
        QFETCH(QStringList, forms);
        QFETCH(QString, refusal);
        QFETCH(int, lines);
        exec("delete from rp_trep");
        exec("insert into rp_trep (trep_id, name, otype, db, de, period, trows, tcols) values "
             "(1, 'Версия', 1, :DB, null, 1, 11, 3)",
             {QDate(2024, 1, 1)});
        for (const QString& form : forms) {
            addForm(form.section(':', 0, 0).toInt(), form.section(':', 1).toInt());
        }
        const Razdel1MonthCheck check =
            CheckMonth(f->IBDB, {month, "2024", orgKnown, orgType, 5, "Файл не создан !"});
        QCOMPARE(check.text(), refusal);
        QCOMPARE(check.lineLimit(), lines);
        QVERIFY(!check.isGeneralError());
        QCOMPARE(check.succeeded(), refusal.isEmpty());
        QCOMPARE(check.periodText, month.isEmpty() ? QString() : QString("01.05.2024"));
        if (check.succeeded()) {
            QCOMPARE(SmoIds(check.forms), (QStringList{"3", "7", "12"}));
            QCOMPARE(check.form.rows, 11);
            QCOMPARE(check.form.cols, 3);
        }
    }

    // The line counts as filled when the sum over the forms is not zero or when some form holds
    // exactly "0". So 12 and -3 fill it with 9, 3 and -3 do not, and a lone "0" does although its
    // sum is zero. "0,00" is not that exact text and leaves the line unfilled.
    void line05_data() {
        QTest::addColumn<QVariant>("v3");
        QTest::addColumn<QVariant>("v7");
        QTest::addColumn<QVariant>("v12");
        QTest::addColumn<bool>("filled");
        QTest::addColumn<QString>("notANumber");
        QTest::newRow("one zero") << QVariant("0") << QVariant("") << QVariant() << true
                                  << QString();
        QTest::newRow("sum 9") << QVariant("12") << QVariant("-3") << QVariant("") << true
                               << QString();
        QTest::newRow("sum 0") << QVariant("3") << QVariant("-3") << QVariant("") << false
                               << QString();
        QTest::newRow("all empty")
            << QVariant("") << QVariant("") << QVariant("") << false << QString();
        QTest::newRow("no cells") << QVariant() << QVariant() << QVariant() << false << QString();
        QTest::newRow("0,00 is no zero")
            << QVariant("0,00") << QVariant("") << QVariant("") << false << QString();
        QTest::newRow("fraction") << QVariant("0,5") << QVariant("") << QVariant("") << true
                                  << QString();
        QTest::newRow("decimal point")
            << QVariant("0.5") << QVariant("") << QVariant("") << true << QString();
        // Text that is no number is reported with the company's number and name, and the line then
        // does not count as filled, although company 3 has a 1 in it.
        QTest::newRow("no number, the company named")
            << QVariant("1") << QVariant("abc") << QVariant("") << false
            << "\"abc\" - неверное число в строке 05 отчета СМО 7 (О'Кей-Мед)";
        QTest::newRow("a group separator")
            << QVariant("1 000") << QVariant("") << QVariant("") << false
            << "\"1 000\" - неверное число в строке 05 отчета СМО 3 (Альфа-Страхование)";
    }
    void line05() {
        QFETCH(QVariant, v3);
        QFETCH(QVariant, v7);
        QFETCH(QVariant, v12);
        QFETCH(bool, filled);
        QFETCH(QString, notANumber);
        QStringList entries;
        // A null value becomes the company's number alone, a form without the cell. An empty
        // string is not null and becomes a stored empty cell in row 7, so both cases reach the
        // check.
        for (const auto& [smo, v] : QList<std::pair<int, QVariant>>{{3, v3}, {7, v7}, {12, v12}}) {
            entries << (v.isNull() ? QString::number(smo)
                                   : QString("%1:7,3=%2").arg(smo).arg(v.toString()));
        }
        addForms(entries);
        const QList<Razdel1MonthForm> forms = monthForms();
        // Makes sure that the forms without cells are in the list as well; otherwise the rows with
        // null values would test fewer forms than they claim.
        QCOMPARE(SmoIds(forms), (QStringList{"3", "7", "12"}));
        for (const char* session : {"ru_RU", "C"}) {
            const Razdel1Line05 result =
                inSession(session, [&] { return CheckLine05(f->IBDB, forms); });
            QVERIFY(!result.failure);
            QVERIFY2(result.filled == filled, session);
            QCOMPARE(result.notANumber, notANumber);
        }
    }

    // The totals of column 3 of lines 01 to 09 (rows 3 to 11) over the forms, in
    // ten-thousandths, for the rows where a form has a value.
    void summaryTotals_data() {
        QTest::addColumn<QStringList>("cells"); // "smo:row,column=value"
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("totals"); // "row=total ..."
        QTest::addColumn<QString>("refusal");
        QTest::newRow("three forms")
            << QStringList{"3:3,3=10", "3:4,3=0", "3:7,3=5", "3:8,3=1,0001", "7:3,3=2,5",
                           "7:4,3=0",  "7:8,3=2", "12:3,3=", "12:4,3=0",     "12:7,3=-5"}
            << 12 << "3=125000 4=0 7=0 8=30001" << QString();
        QTest::newRow("line 10 and column 4 are no totals")
            << QStringList{"3:12,3=300", "3:3,4=5", "7:12,3=700", "7:11,3=1"} << 12 << "11=10000"
            << QString();
        QTest::newRow("only the rows of the template")
            << QStringList{"3:3,3=1", "3:6,3=2"} << 5 << "3=10000" << QString();
        QTest::newRow("a form without cells")
            << QStringList{"3", "7:3,3=4"} << 11 << "3=40000" << QString();
        QTest::newRow("a decimal point and a decimal comma")
            << QStringList{"3:3,3=2.5", "7:3,3=1,25", "12:3,3=0.0001"} << 11 << "3=37501"
            << QString();
        QTest::newRow("no number, the company named")
            << QStringList{"3:3,3=1", "7:3,3=abc %2"} << 11 << ""
            << "Отчет не создан ! \"abc %2\" - неверное число в строке 01 отчета СМО 7 "
               "(О'Кей-Мед)";
        QTest::newRow("a group separator")
            << QStringList{"3:3,3=1", "12:11,3=1 500"} << 11 << ""
            << "Отчет не создан ! \"1 500\" - неверное число в строке 09 отчета СМО 12 "
               "(Росгосстрах-Тальминск)";
        QTest::newRow("a total too large")
            << QStringList{"3:5,3=500000000000000", "7:5,3=500000000000000"} << 11 << ""
            << "Отчет не создан ! Итог строки 03 слишком велик";
    }
    void summaryTotals() {
        QFETCH(QStringList, cells);
        QFETCH(int, rows);
        QFETCH(QString, totals);
        QFETCH(QString, refusal);
        addForms(cells);
        const QList<Razdel1MonthForm> forms = monthForms();
        for (const char* session : {"C", "en_US"}) {
            const Razdel1Summary other =
                inSession(session, [&] { return SummariseMonth(f->IBDB, forms, rows, 3); });
            QCOMPARE(other.text(), refusal);
            QCOMPARE(other.totals, SummariseMonth(f->IBDB, forms, rows, 3).totals);
        }
        const Razdel1Summary summary = SummariseMonth(f->IBDB, forms, rows, 3);
        // a value that is no number or a total too large, not a failed read
        QCOMPARE(summary.isGeneralError(), !refusal.isEmpty());
        QCOMPARE(summary.text(), refusal);
        if (!refusal.isEmpty()) {
            return;
        }
        QStringList found;
        for (auto total = summary.totals.cbegin(); total != summary.totals.cend(); ++total) {
            found << QString("%1=%2").arg(total.key()).arg(total.value());
        }
        QCOMPARE(found.join(' '), totals);
        // every form's cells, in the order of the forms
        QCOMPARE(summary.formCells.size(), forms.size());
        for (int i = 0; i < forms.size(); ++i) {
            const QString smo = QString::number(forms[i].smoId) + ":";
            QCOMPARE(summary.formCells[i].size(),
                     cells.filter(QRegularExpression("^" + smo + ".")).size());
        }
    }

    // A number as the entry grid takes it, in the form it is stored in, reads as the number
    // typed wherever it is read: in the checks of the form, in line 05 of the month and in
    // the summary's totals, in every session's language.
    void storedNumberReadsAsTyped_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("value"); // ten-thousandths
        QTest::newRow("groups apart by blanks") << "1 000,50" << qint64(10005000);
        QTest::newRow("a no-break space, as Calc copies")
            << QString("1") + QChar(0x00A0) + "000,5" << qint64(10005000);
        QTest::newRow("narrow no-break spaces")
            << QString("1") + QChar(0x202F) + "000" + QChar(0x202F) + "000" << qint64(10000000000);
        QTest::newRow("a decimal point") << "2.5" << qint64(25000);
        QTest::newRow("a plus sign") << "+3" << qint64(30000);
        QTest::newRow("a negative fraction") << "-0,5" << qint64(-5000);
        QTest::newRow("no digit before the comma") << ",5" << qint64(5000);
        QTest::newRow("no digit after the comma") << "5," << qint64(50000);
        QTest::newRow("leading zeros") << "0007" << qint64(70000);
    }
    void storedNumberReadsAsTyped() {
        QFETCH(QString, typed);
        QFETCH(qint64, value);
        QString stored;
        QCOMPARE(StoredNumberText(typed, stored), NumberText::Taken);
        addForms({"3:3,3=" + stored, "3:7,3=" + stored, "7", "12"});
        const QList<Razdel1MonthForm> forms = monthForms();
        for (const char* session : {"ru_RU", "en_US", "C"}) {
            const Razdel1Check check =
                inSession(session, [&] { return CheckRazdel1Form(f->IBDB, forms[0].guid); });
            QVERIFY2(check.succeeded(), qPrintable(QString(session) + ": " + check.text()));
            const Razdel1Line05 line05 =
                inSession(session, [&] { return CheckLine05(f->IBDB, forms); });
            QCOMPARE(line05.notANumber, QString());
            QCOMPARE(line05.filled, value > 0);
            const Razdel1Summary summary =
                inSession(session, [&] { return SummariseMonth(f->IBDB, forms, 11, 3); });
            QCOMPARE(summary.text(), QString());
            QCOMPARE(summary.totals.value(LineRow(1)), value);
            QCOMPARE(summary.totals.value(LineRow(5)), value);
        }
    }
};

// Written out instead of using QTEST_MAIN because the environment has to be changed before the
// application object exists.
int main(int argc, char** argv) {
    // The numbers of these tests are written the Russian way, with the decimal comma.
    qputenv("LC_ALL", "ru_RU.UTF-8");
    QApplication app(argc, argv);
    TestRazdel1Rules test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_razdel1rules.moc"
