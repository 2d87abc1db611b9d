// The Section I report model on a real database holding the sample template taken in by the
// start-up maintenance: the template in force, instances and their cells, creation and
// removal, and failed statements told apart from "not found".

#include "DatabaseFixture.h"
#include "IBFunctions_unit.h"
#include "Razdel1Rules_unit.h"
#include "Razdel1_unit.h"
#include "SampleTemplates.h"
#include "Schema_unit.h"
#include "StatusBarWindow.h"

#include <QLocale>
#include <QTest>
#include <ibase.h>
#include <memory>

namespace {

// The plan the engine chooses for a statement, as isql's "set plan" shows it; the empty text
// when the statement cannot be prepared.
QString PlanOf(IbDatabase& database, const Razdel1Statement& statement) {
    // The isc_ calls report through this vector: an error is present when its first element is 1
    // and its second is not zero, so the same pair is tested after each call whose result matters
    // here.
    ISC_STATUS_ARRAY status;
    isc_stmt_handle handle = 0;
    IbTransaction* transaction = database.defaultTransaction();
    transaction->startTransaction();
    isc_dsql_allocate_statement(status, database.handlePtr(), &handle);
    if (status[0] == 1 && status[1]) {
        return QString();
    }
    // The raw API is called directly here, so the statement text first goes through ReplaceParams,
    // which stands in for the step that named markers such as :GUID otherwise need before the
    // engine can prepare them.
    const QByteArray text = ReplaceParams(statement.text).text.toUtf8();
    QString plan;
    // Length 0 tells the API that the text ends at its null byte, 3 is the SQL dialect, and the
    // null pointer asks for no output description. Nothing is executed; preparing is enough for
    // the engine to choose its plan.
    isc_dsql_prepare(status, transaction->handlePtr(), &handle, 0, text.constData(), 3, nullptr);
    if (!(status[0] == 1 && status[1])) {
        const char items[] = {isc_info_sql_get_plan};
        char info[4096] = {};
        isc_dsql_sql_info(status, &handle, sizeof items, items, sizeof info, info);
        // The reply is one item byte, a two-byte length in the API's own byte order, then the
        // text. That is why the length is read at info + 1 and the plan at info + 3. Any other
        // first byte means that no plan was returned, for instance when it does not fit the
        // buffer, and the result stays empty.
        if (!(status[0] == 1 && status[1]) && info[0] == isc_info_sql_get_plan) {
            const int length = int(isc_vax_integer(info + 1, 2));
            plan = QString::fromLatin1(info + 3, length).trimmed();
        }
    }
    // Reached after a failed prepare as well, so the handle allocated above is dropped on both
    // paths.
    isc_dsql_free_statement(status, &handle, DSQL_drop);
    return plan;
}

} // namespace

class TestRazdel1Model : public QObject {
    Q_OBJECT

    std::unique_ptr<DatabaseFixture> f;

    // QVERIFY2 returns from this helper only. A failed statement marks the test as failed, but the
    // calling test function carries on with its next line. The third argument is true here,
    // against the false that failedCreationTakesBackOnlyItself passes for a row that has to stay
    // pending.
    void exec(const QString& statement, const QList<QVariant>& params = {}) {
        QVERIFY2(ExecuteSql(f->IBDB, statement, true, params), qPrintable(f->lastFailure()));
    }
    // Every version gets trep_id 1, so versions of one organisation type differ only by their
    // dates and size. A null `de` makes a version without an end date.
    void addVersion(int otype, const QDate& db, const QVariant& de, int rows, int cols) {
        exec("insert into rp_trep (trep_id, name, otype, db, de, period, trows, tcols) values "
             "(1, 'Версия', :OTYPE, :DB, :DE, 1, :TROWS, :TCOLS)",
             {otype, db, de, rows, cols});
    }
    // "R|C|V" of every cell of an instance, in row and column order, as this connection sees.
    QStringList cells(const QString& guid) {
        // In SQL a concatenation with null is null, so without coalesce a cell with no value would
        // lose its row and column too.
        return f->column("select r || '|' || c || '|' || coalesce(v, '<null>') from rp_cell "
                         "where guid = :GUID order by r, c",
                         {guid});
    }

private slots:
    void init() {
        f = std::make_unique<DatabaseFixture>();
        QVERIFY_SQL(*f, f->connect());
        WriteSampleTemplates(f->folder.path());
        StartupMaintenance(f->IBDB, StatusBarWindow(f->StatusBar2, f->window.get(),
                                                    StatusBarWindow::Bar::ShownWhileLoading));
        QCOMPARE(f->column("select count(*) from rp_trep"), QStringList{"2"});
        QCOMPARE(f->column("select count(*) from rp_tcell"), QStringList{"33"});
        f->folder.ui().messages.clear();
    }
    void cleanup() { f.reset(); }

    // The expected sizes tell the versions apart: 11 by 3 is the sample, 99 by 10 the version
    // added from 2014, and 5 by 5 the closed version of 2015, which no row expects.
    void templateInForce_data() {
        QTest::addColumn<int>("otype");
        QTest::addColumn<QDate>("period");
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("cols");
        QTest::newRow("sample version on its first day")
            << 1 << QDate(2013, 1, 1) << true << 11 << 3;
        QTest::newRow("the insurance companies' version")
            << 2 << QDate(2013, 3, 1) << true << 11 << 3;
        QTest::newRow("the later version once it applies")
            << 1 << QDate(2014, 2, 1) << true << 99 << 10;
        // Of the versions of type 1 the one of 2015 starts latest, but it ended on 2015-12-31. On
        // 2016-01-01 the choice therefore falls back to the open version of 2014.
        QTest::newRow("a closed version is never chosen, however late")
            << 1 << QDate(2016, 1, 1) << true << 99 << 10;
        QTest::newRow("before any version") << 1 << QDate(2012, 12, 1) << false << 0 << 0;
        QTest::newRow("an organisation type without a template")
            << 3 << QDate(2013, 3, 1) << false << 0 << 0;
    }
    void templateInForce() {
        QFETCH(int, otype);
        QFETCH(QDate, period);
        QFETCH(bool, found);
        QFETCH(int, rows);
        QFETCH(int, cols);
        addVersion(1, QDate(2014, 1, 1), QVariant(), 99, 10);
        addVersion(1, QDate(2015, 1, 1), QDate(2015, 12, 31), 5, 5); // closed
        // Starting from -1 shows that the sizes compared below were filled in by the lookup and
        // are not left-over defaults.
        Razdel1Template form{-1, -1};
        Razdel1Failure failure;
        const Razdel1Lookup result = FindTemplateInForce(f->IBDB, otype, period, form, &failure);
        // Requiring Missing, not just "not Found", also makes a row fail when the query itself
        // fails.
        QCOMPARE(result, found ? Razdel1Lookup::Found : Razdel1Lookup::Missing);
        if (found) {
            QCOMPARE(form.rows, rows);
            QCOMPARE(form.cols, cols);
        }
    }

    // The caller fills in organisation, period, company and caption; CreateInstance generates the
    // guid and writes it back into the same structure, which the rest of the test uses as the key.
    void createdInstanceHasTheTemplateCells() {
        Razdel1Instance instance;
        instance.orgId = 501;
        instance.period = QDate(2013, 9, 1);
        instance.smoId = 12;
        instance.caption = "Сентябрь 2013"; // the longest caption fills its 13 characters
        Razdel1Failure failure;
        QVERIFY2(CreateInstance(f->IBDB, instance, &failure), qPrintable(failure.queryMessage()));
        // 36 characters of the identifier with its hyphens, plus the two braces.
        QCOMPARE(instance.guid.size(), 38);
        QCOMPARE(f->column("select org_id || '|' || db || '|' || trep_id || '|' || status || '|' "
                           "|| err || '|' || smo_id || '|' || date_strok from rp_rep where guid = "
                           ":GUID",
                           {instance.guid}),
                 QStringList{"501|2013-09-01|1|1|1|12|Сентябрь 2013"});
        const QStringList stored = cells(instance.guid);
        QCOMPARE(stored.size(), 33 + 1);
        QCOMPARE(stored.first(), QString("0|1|12")); // the instance's SMO_ID
        QVERIFY(stored.contains("1|1|Наименование показателя"));
        QVERIFY(stored.contains("4|2|02"));
        // every other cell starts with its template cell's text
        QCOMPARE(stored.mid(1), f->column("select r || '|' || c || '|' || coalesce(d, '<null>') "
                                          "from rp_tcell order by r, c"));
        // nothing is committed by the creation itself
        QCOMPARE(f->committedCount("rp_rep"), 0);

        QString guid;
        // Organisation, month and company together identify a form: changing only the company to
        // 7, or only the organisation to 502, has to give Missing.
        QCOMPARE(FindInstance(f->IBDB, 501, QDate(2013, 9, 1), 12, guid, &failure),
                 Razdel1Lookup::Found);
        QCOMPARE(guid, instance.guid);
        QCOMPARE(FindInstance(f->IBDB, 501, QDate(2013, 9, 1), 7, guid, &failure),
                 Razdel1Lookup::Missing);
        QCOMPARE(FindInstance(f->IBDB, 502, QDate(2013, 9, 1), 12, guid, &failure),
                 Razdel1Lookup::Missing);

        QString value = "x";
        QCOMPARE(ReadCell(f->IBDB, instance.guid, 3, 1, value, &failure), Razdel1Lookup::Found);
        QCOMPARE(value, QString("Поступило обращений застрахованных лиц, всего"));
        // Row 12 lies below the 11 rows of the template. The variable still holds the text of the
        // previous read, so the empty result shows that a missing cell clears it.
        QCOMPARE(ReadCell(f->IBDB, instance.guid, 12, 3, value, &failure), Razdel1Lookup::Missing);
        QCOMPARE(value, QString());

        // all cells at once, each with the key of its one row
        Razdel1Cells all;
        QVERIFY(ReadCells(f->IBDB, instance.guid, all, &failure));
        // The 33 template cells and the company's cell, keyed by row and column. A place without a
        // stored row has no entry at all, as {12, 3} shows, which keeps it apart from a cell with
        // an empty value.
        QCOMPARE(all.size(), 34);
        QCOMPARE(all.value({0, 1}).value, QString("12"));
        QCOMPARE(all.value({4, 2}).value, QString("02"));
        QCOMPARE(all.value({4, 2}).keys.size(), 1);
        QVERIFY(!all.contains({12, 3}));

        Razdel1Instance read;
        QCOMPARE(FindInstanceByGuid(f->IBDB, instance.guid, read, &failure), Razdel1Lookup::Found);
        QCOMPARE(read.period, QDate(2013, 9, 1));
        QCOMPARE(read.smoId, 12);
        QCOMPARE(read.caption, instance.caption);
    }

    // Among many stored forms (ten organisations, thirty months, ten companies), a form is
    // found by its period, organisation and company, and a month's forms by the first two,
    // through the catalogue's index, not by reading every form; each finds only its own.
    void lookupsAmongManyFormsGoThroughTheIndex() {
        // The counter is split so that each combination occurs once: organisation 500 + i mod 10,
        // month i / 10 mod 30, company i / 300, all in whole numbers. The form looked up below,
        // organisation 503, February 2014 (13 months after the first) and company 4, is i = 4 *
        // 300 + 13 * 10 + 3 = 1333.
        exec("execute block as declare i integer = 0; begin while (i < 3000) do begin "
             "insert into rp_rep (guid, org_id, db, trep_id, status, err, smo_id) values "
             "('{' || uuid_to_char(gen_uuid()) || '}', 500 + mod(:i, 10), "
             "dateadd(mod(:i / 10, 30) month to date '2013-01-01'), 1, 1, 1, :i / 300); "
             "i = i + 1; end end");
        for (int smo = 1; smo <= 9; ++smo) {
            // company 5 is retired: its form does not count for the month
            exec("insert into smo (smo_id, name, prizn_old, smo_assign) values (:ID, :NAME, 'Fa', "
                 ":ASSIGN)",
                 {smo, QString("СМО %1").arg(smo), smo == 5 ? QVariant(1) : QVariant()});
        }
        const QDate period(2014, 2, 1);
        for (const Razdel1Statement& statement :
             {InstanceStatement(503, period, 4), MonthFormsStatement(503, 1, period)}) {
            // NATURAL is the engine's word for reading a table from end to end. Its absence is
            // required for every table in the plan, so the companies joined in for the month's
            // forms must be reached through an index too.
            const QString plan = PlanOf(f->IBDB, statement);
            QVERIFY2(plan.contains("RP_REP_DB_ORG_SMO") && !plan.contains("NATURAL"),
                     qPrintable(statement.text + "\n" + plan));
        }

        QString guid;
        Razdel1Failure failure;
        QCOMPARE(FindInstance(f->IBDB, 503, period, 4, guid, &failure), Razdel1Lookup::Found);
        QCOMPARE(QStringList{guid},
                 f->column("select guid from rp_rep where org_id = 503 and db = '2014-02-01' and "
                           "smo_id = 4"));
        // Both keys lie just outside the stored ranges: organisations run from 500 to 509, and the
        // thirty months from January 2013 to June 2015.
        QCOMPARE(FindInstance(f->IBDB, 510, period, 4, guid, &failure), Razdel1Lookup::Missing);
        QCOMPARE(FindInstance(f->IBDB, 503, QDate(2015, 7, 1), 4, guid, &failure),
                 Razdel1Lookup::Missing);

        QList<Razdel1MonthForm> forms;
        QVERIFY2(ReadMonthForms(f->IBDB, 503, 1, period, forms, &failure),
                 qPrintable(failure.queryMessage()));
        QList<int> companies;
        for (const Razdel1MonthForm& form : forms) {
            companies << form.smoId;
        }
        // Ten companies have a form for the month. Number 5 drops out because it is assigned to
        // company 1, and the others come in the order of their numbers.
        QCOMPARE(companies, (QList<int>{0, 1, 2, 3, 4, 6, 7, 8, 9}));
    }

    void templateWithoutCellsGivesOnlyTheSmoCell() {
        // The template itself stays and only its cells go, so the creation has to succeed with
        // nothing to copy. The company's cell does not come from the template and is written even
        // for company 0.
        exec("delete from rp_tcell");
        Razdel1Instance instance;
        instance.orgId = 1;
        instance.period = QDate(2013, 1, 1);
        instance.smoId = 0;
        instance.caption = "Январь 2013";
        Razdel1Failure failure;
        QVERIFY(CreateInstance(f->IBDB, instance, &failure));
        QCOMPARE(cells(instance.guid), QStringList{"0|1|0"});
    }

    // A creation that fails half way takes back what it wrote, and only that.
    void failedCreationTakesBackOnlyItself() {
        exec("create exception razdel1_test 'refused'");
        // Refusing row 5 makes the creation fail after the form and the cells of the earlier rows
        // have been written, so there is something to take back.
        exec("create trigger rp_cell_refuse for rp_cell before insert as begin "
             "if (new.r = 5) then exception razdel1_test; end");
        // Left uncommitted on purpose. Rolling back the whole transaction after the failure would
        // lose this row as well, so CreateInstance may undo only its own statements.
        QVERIFY(ExecuteSql(f->IBDB, "insert into tmp (p1) values ('pending')", false));
        Razdel1Instance instance;
        instance.orgId = 501;
        instance.period = QDate(2013, 3, 1);
        instance.smoId = 12;
        instance.caption = "Март 2013";
        Razdel1Failure failure;
        QVERIFY(!CreateInstance(f->IBDB, instance, &failure));
        // A failed creation must leave no guid behind, since the caller could take it for the key
        // of a stored form.
        QVERIFY(instance.guid.isEmpty());
        QVERIFY2(failure.error.contains("refused"), qPrintable(failure.error));
        QVERIFY2(failure.statement.startsWith("insert into rp_cell"),
                 qPrintable(failure.statement));
        // The failure carries the statement with its values filled in. Row 5, column 1 is the
        // first cell the trigger refuses.
        QVERIFY2(failure.statement.contains(", 5, 1,"), qPrintable(failure.statement));
        QCOMPARE(f->column("select count(*) from rp_rep"), QStringList{"0"});
        QCOMPARE(f->column("select count(*) from rp_cell"), QStringList{"0"});
        QCOMPARE(f->column("select p1 from tmp"), QStringList{"pending"});
    }

    void failedLookupIsNotMissing() {
        // Without the table the query cannot run at all, which must give Failed and not Missing; a
        // caller that mixed them up could create a form that already exists.
        exec("drop table rp_rep");
        QString guid;
        Razdel1Failure failure;
        QCOMPARE(FindInstance(f->IBDB, 501, QDate(2013, 3, 1), 12, guid, &failure),
                 Razdel1Lookup::Failed);
        // The shown statement has its parameters replaced by values: numbers bare, the date quoted
        // as day, month and year.
        QCOMPARE(failure.statement,
                 QString("select guid from rp_rep where org_id = 501 and trep_id = 1 and db = "
                         "'01.03.2013' and smo_id = 12"));
        QVERIFY(!failure.error.isEmpty());
        QVERIFY(failure.queryMessage().startsWith("Ошибка при выполнении запроса : select guid"));
        exec("drop table rp_trep");
        Razdel1Template form;
        QCOMPARE(FindTemplateInForce(f->IBDB, 1, QDate(2013, 3, 1), form, &failure),
                 Razdel1Lookup::Failed);
    }

    // The apostrophe would end a quoted literal if the name were pasted into the statement
    // unchanged. The lookup has to find it as it is, the comparison respects case, and only the
    // text for display doubles the apostrophe.
    void valuesFromTextArePassedAsTheyStand() {
        exec("insert into smo (smo_id, name, prizn_old) values (7, :NAME, 'Fa')", {"О'Кей-Мед"});
        int smoId = -1;
        Razdel1Failure failure;
        QCOMPARE(FindSmoId(f->IBDB, "О'Кей-Мед", smoId, &failure), Razdel1Lookup::Found);
        QCOMPARE(smoId, 7);
        QCOMPARE(FindSmoId(f->IBDB, "о'кей-мед", smoId, &failure), Razdel1Lookup::Missing);
        QCOMPARE(SmoIdStatement("О'Кей-Мед").shown(),
                 QString("select smo_id from smo where name = 'О''Кей-Мед'"));
    }

    void removalTakesCellsAndInstanceTogether() {
        Razdel1Failure failure;
        QStringList guids;
        for (int smo : {12, 7}) {
            Razdel1Instance instance;
            instance.orgId = 501;
            instance.period = QDate(2013, 3, 1);
            instance.smoId = smo;
            instance.caption = "Март 2013";
            QVERIFY(CreateInstance(f->IBDB, instance, &failure));
            guids << instance.guid;
        }
        // RemoveInstance commits, and with that the two creations still pending in the connection.
        // Of 68 cells in two forms, 34 remain, those of the second form.
        QVERIFY2(RemoveInstance(f->IBDB, guids[0], &failure), qPrintable(failure.queryMessage()));
        QCOMPARE(f->committedCount("rp_rep"), 1);
        QCOMPARE(f->committedCount("rp_cell"), 34);
        QCOMPARE(f->column("select guid from rp_rep"), QStringList{guids[1]});

        // a removal whose second step fails leaves both in place
        exec("create exception razdel1_test 'refused'");
        // The cells are deleted before their form, so a trigger on the form's deletion strikes
        // when the cells are already gone. That all 34 are back afterwards shows that the two
        // steps are undone as one.
        exec("create trigger rp_rep_refuse for rp_rep before delete as begin "
             "exception razdel1_test; end");
        QVERIFY(!RemoveInstance(f->IBDB, guids[1], &failure));
        QVERIFY(failure.statement.startsWith("delete from rp_rep"));
        QCOMPARE(f->column("select count(*) from rp_cell"), QStringList{"34"});
        QCOMPARE(f->column("select count(*) from rp_rep"), QStringList{"1"});
    }

    // The number rule of the checks and the summary: a decimal comma or point in every
    // session, no group separator.
    void cellValue_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("number");
        QTest::addColumn<qint64>("value");
        QTest::newRow("empty") << "ru_RU"
                               << "" << true << qint64(0);
        QTest::newRow("blanks only") << "ru_RU"
                                     << "  " << true << qint64(0);
        QTest::newRow("whole") << "ru_RU"
                               << "15" << true << qint64(150000);
        QTest::newRow("comma") << "ru_RU"
                               << "10,25" << true << qint64(102500);
        QTest::newRow("negative") << "ru_RU"
                                  << "-2,5" << true << qint64(-25000);
        QTest::newRow("fifth decimal down") << "ru_RU"
                                            << "0,00004" << true << qint64(0);
        QTest::newRow("fifth decimal up") << "ru_RU"
                                          << "0,00006" << true << qint64(1);
        QTest::newRow("point where the comma is the session's") << "ru_RU"
                                                                << "1.5" << true << qint64(15000);
        QTest::newRow("letters") << "ru_RU"
                                 << "abc" << false << qint64(0);
        QTest::newRow("infinite") << "ru_RU"
                                  << "1e400" << false << qint64(0);
        QTest::newRow("Russian group separator")
            << "ru_RU" << QString("1") + QChar(0xA0) + "000" << false << qint64(0);
        QTest::newRow("point locale: point") << "en_US"
                                             << "1.5" << true << qint64(15000);
        // A single comma is read as the decimal sign even where the locale groups by commas, so
        // "1,000" is 1 and gives 10000, not a thousand.
        QTest::newRow("point locale: a comma is a decimal comma")
            << "en_US"
            << "1,000" << true << qint64(10000);
        QTest::newRow("point locale: two group separators") << "en_US"
                                                            << "12,345,678" << false << qint64(0);
        QTest::newRow("C locale: comma") << "C"
                                         << "2,5" << true << qint64(25000);
        QTest::newRow("C locale: point") << "C"
                                         << "2.5" << true << qint64(25000);
        QTest::newRow("C locale: blank as group separator") << "C"
                                                            << "1 000" << false << qint64(0);
        QTest::newRow("point and comma") << "ru_RU"
                                         << "1.000,5" << false << qint64(0);
        QTest::newRow("two commas") << "ru_RU"
                                    << "1,000,5" << false << qint64(0);
    }
    void cellValue() {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(bool, number);
        QFETCH(qint64, value);
        // Holds the default locale in force before the change. It is restored before the
        // comparisons, because a failing QCOMPARE returns at once and would leave the changed
        // locale to the tests that follow.
        const QLocale previous;
        QLocale::setDefault(QLocale(locale));
        qint64 result = -1;
        const bool read = CellValue(text, result);
        QLocale::setDefault(previous);
        QCOMPARE(read, number);
        // For text that is no number only the refusal is checked; what the output variable then
        // holds is left open.
        if (number) {
            QCOMPARE(result, value);
        }
    }
};

QTEST_MAIN(TestRazdel1Model)
#include "test_razdel1model.moc"
