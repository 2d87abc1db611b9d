// Forming a Section I form without a window, on a real embedded database holding the sample
// template (11 rows by 3 columns) taken in by the start-up maintenance: a new form created and
// found again, the form opened for editing, the refusals that store nothing and leave the
// scratch table on the form it held, and a failing read of the cells that takes back the form
// it created.

#include "DatabaseFixture.h"
#include "IBFunctions_unit.h"
#include "Messages_unit.h"
#include "OwnOrganisation_unit.h"
#include "PeriodBoxes.h"
#include "Razdel1Forming_unit.h"
#include "Razdel1_unit.h"
#include "SampleTemplates.h"
#include "Schema_unit.h"
#include "StatusBarWindow.h"
#include "TestFiles.h"

#include <QApplication>
#include <QTest>
#include <memory>

namespace {

Razdel1FormingChoice NewForm(const QString& month, const QString& year, const QString& smo) {
    Razdel1FormingChoice choice;
    choice.month = month;
    choice.year = year;
    choice.smoName = smo;
    choice.smoChosen = !smo.isEmpty();
    return choice;
}

Razdel1FormingChoice OpenedForm(const QString& guid) {
    Razdel1FormingChoice choice;
    choice.edit = true;
    choice.editGuid = guid;
    // as the boxes of a form opened from the list show it
    choice.month = "Март";
    choice.year = "2013";
    choice.smoName = "О'Кей-Мед";
    return choice;
}

// The records of a scratch table, "p1|p2|..." each; the empty list when it is not open.
QStringList ScratchRows(IbTable& scratch, int cols) {
    QStringList rows;
    if (!scratch.active()) {
        return rows;
    }
    for (scratch.first(); !scratch.eof(); scratch.next()) {
        QStringList texts;
        for (int c = 1; c <= cols; ++c) {
            texts << scratch.fieldByName(ScratchFieldName(c)).asString();
        }
        rows << texts.join('|');
    }
    return rows;
}

const char* const Lookup = "select guid from rp_rep where org_id = 501 and trep_id = 1 and db = "
                           "'01.03.2013' and smo_id = %1";

} // namespace

class TestRazdel1Forming : public QObject {
    Q_OBJECT

    std::unique_ptr<DatabaseFixture> f;

    void exec(const QString& statement, const QList<QVariant>& params = {}) {
        QVERIFY2(ExecuteSql(f->IBDB, statement, true, params), qPrintable(f->lastFailure()));
    }
    QStringList log() { return f->folder.logTexts(MainLogName); }
    // The first column of every row, as another connection sees them: only what is committed.
    QStringList committed(const QString& statement) {
        IbDatabase other;
        IbTransaction transaction(&other);
        try {
            f->file->openConnection(other, transaction);
        } catch (const IbError& e) {
            return {e.text()};
        }
        return QueryColumn(other, statement);
    }
    Razdel1Forming form(const Razdel1FormingChoice& choice) {
        return FormRazdel1(f->IBDB, f->IBTable1, choice);
    }

private slots:
    void init() {
        f = std::make_unique<DatabaseFixture>();
        QVERIFY_SQL(*f, f->connect());
        WriteSampleTemplates(f->folder.path());
        StartupMaintenance(f->IBDB, StatusBarWindow(f->StatusBar2, f->window.get(),
                                                    StatusBarWindow::Bar::ShownWhileLoading));
        for (const QList<QVariant>& row :
             QList<QList<QVariant>>{{12, "Росгосстрах-Тальминск", "Fa"}, {7, "О'Кей-Мед", "Fa"}}) {
            exec("insert into smo (smo_id, name, prizn_old) values (:ID, :NAME, :OLD)", row);
        }
        exec("insert into lpuinfo (tiporg, org_id, name) values (1, 501, 'Абазинская больница')");
        f->folder.ui().messages.clear();
    }
    void cleanup() { f.reset(); }

    // The first forming of a combination creates the form with the template's starting texts,
    // makes it permanent and fills the scratch table; the next finds it and shows what is
    // stored now. Forming shows nothing itself.
    void newFormCreatedThenFound() {
        const Razdel1Forming created = form(NewForm("Март", "2013", "Росгосстрах-Тальминск"));
        QVERIFY2(created.succeeded(), qPrintable(created.text()));
        QVERIFY(created.text().isEmpty());
        QVERIFY(!created.clearGrid);
        QCOMPARE(created.form.rows, 11);
        QCOMPARE(created.form.cols, 3);
        const Razdel1Instance& instance = created.instance;
        QCOMPARE(instance.guid.size(), 38);
        QCOMPARE(instance.orgId, 501);
        QCOMPARE(instance.smoId, 12);
        QCOMPARE(instance.period, QDate(2013, 3, 1));
        QCOMPARE(log().last(), "Данные на дату не найдены. Создаем " + QString(Lookup).arg(12));
        QCOMPARE(f->committedCount("rp_rep"), 1);
        QCOMPARE(f->committedCount("rp_cell"), 34);
        QCOMPARE(f->column("select guid || '|' || status || '|' || err || '|' || date_strok "
                           "from rp_rep where org_id = 501 and smo_id = 12"),
                 QStringList{instance.guid + "|1|1|Март 2013"});
        QStringList rows = ScratchRows(f->IBTable1, 3);
        QCOMPARE(rows.size(), 11);
        QCOMPARE(rows[2], QString("Поступило обращений застрахованных лиц, всего|01|"));
        QCOMPARE(rows[3].section('|', 1, 1), QString("02"));
        QVERIFY(f->folder.ui().messages.isEmpty());

        exec("update rp_cell set v = '15' where guid = :G and r = 4 and c = 3", {instance.guid});
        const Razdel1Forming found = form(NewForm("Март", "2013", "Росгосстрах-Тальминск"));
        QVERIFY2(found.succeeded(), qPrintable(found.text()));
        QCOMPARE(found.instance.guid, instance.guid);
        QCOMPARE(log().last(), "Данные за период найдены " + QString(Lookup).arg(12));
        QCOMPARE(f->committedCount("rp_rep"), 1);
        QCOMPARE(f->committedCount("rp_cell"), 34);
        rows = ScratchRows(f->IBTable1, 3);
        QCOMPARE(rows.size(), 11);
        QCOMPARE(rows[3], QString("Жалобы, всего|02|15"));

        // another company is another form
        const Razdel1Forming other = form(NewForm("Март", "2013", "О'Кей-Мед"));
        QVERIFY2(other.succeeded(), qPrintable(other.text()));
        QVERIFY(other.instance.guid != instance.guid);
        QCOMPARE(other.instance.smoId, 7);
        QCOMPARE(f->committedCount("rp_rep"), 2);
    }

    // A save writes every value cell, typed or not, and of the titles, names and line numbers
    // only one that the scratch table holds otherwise than it is stored; then it commits,
    // and the scratch table stays open on the record it stood on.
    void savingWritesTheValueCells() {
        exec("create table written (r integer, c integer)");
        exec("create trigger cell_written for rp_cell before update as begin "
             "insert into written (r, c) values (new.r, new.c); end");
        const Razdel1Forming formed = form(NewForm("Март", "2013", "О'Кей-Мед"));
        QVERIFY2(formed.succeeded(), qPrintable(formed.text()));
        f->IBTable1.setRecNo(4);
        f->IBTable1.edit();
        f->IBTable1.fieldByName("P3").setAsString("15");
        f->IBTable1.post();
        f->IBTable1.setRecNo(5);
        f->IBTable1.edit();
        f->IBTable1.fieldByName("P1").setAsString("Жалобы, всего (изменено)");
        f->IBTable1.post();
        QString message;
        bool conflict = true;
        QVERIFY2(
            SaveScratchCells(f->IBDB, f->IBTable1, formed.instance.guid, 11, 3, message, conflict),
            qPrintable(message));
        QVERIFY(!conflict);
        QVERIFY(f->IBTable1.active());
        QVERIFY(f->IBTable1.eof()); // past the rows it wrote
        QStringList expected;
        for (int r = 3; r <= 11; ++r) {
            expected << QString("%1|3").arg(r);
        }
        expected << "5|1";
        expected.sort();
        QStringList written = committed("select r || '|' || c from written");
        written.sort();
        QCOMPARE(written, expected);
        QCOMPARE(committed("select v from rp_cell where r = 4 and c = 3"), QStringList{"15"});
        QCOMPARE(committed("select v from rp_cell where r = 5 and c = 1"),
                 QStringList{"Жалобы, всего (изменено)"});
        // the table takes the next value and the next save
        f->IBTable1.setRecNo(3);
        f->IBTable1.edit();
        f->IBTable1.fieldByName("P3").setAsString("20");
        f->IBTable1.post();
        QVERIFY2(
            SaveScratchCells(f->IBDB, f->IBTable1, formed.instance.guid, 11, 3, message, conflict),
            qPrintable(message));
        QCOMPARE(committed("select v from rp_cell where r = 3 and c = 3"), QStringList{"20"});
    }

    // A form opened from the list is read by its GUID, with its own organisation number and
    // company, and neither looked up nor created.
    void formOpenedForEditing() {
        const Razdel1Forming made = form(NewForm("Март", "2013", "О'Кей-Мед"));
        QVERIFY2(made.succeeded(), qPrintable(made.text()));
        exec("update rp_rep set org_id = 777, status = 2");
        exec("update rp_cell set v = '8' where r = 8 and c = 3");
        const int logLines = int(log().size());
        const Razdel1Forming opened = form(OpenedForm(made.instance.guid));
        QVERIFY2(opened.succeeded(), qPrintable(opened.text()));
        QCOMPARE(opened.instance.guid, made.instance.guid);
        QCOMPARE(opened.instance.orgId, 777);
        QCOMPARE(opened.instance.smoId, 7);
        QCOMPARE(opened.instance.period, QDate(2013, 3, 1));
        QCOMPARE(opened.instance.caption, QString("Март 2013"));
        QCOMPARE(opened.form.rows, 11);
        QCOMPARE(ScratchRows(f->IBTable1, 3).value(7).section('|', 2), QString("8"));
        QCOMPARE(log().size(), logLines);
        QCOMPARE(f->committedCount("rp_rep"), 1);
    }

    // Refusals: the failure to show, with 200 lines of the log; nothing is created, and the
    // scratch table stays open on the form formed before.
    void refusalsLeaveTheFormShown_data() {
        QTest::addColumn<QString>("setup"); // run in the transaction, not committed
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("smo");
        QTest::addColumn<QString>("failure");
        QTest::newRow("edit mode of a form removed meanwhile")
            << "delete from rp_rep" << true << "Март"
            << "2013"
            << "О'Кей-Мед"
            << "Отчетная форма не найдена: она удалена из базы данных. Закройте окно и выберите "
               "форму в списке заново.";
        QTest::newRow("no month of the list") << QString() << false << "Мартт"
                                              << "2013"
                                              << "Росгосстрах-Тальминск" << PeriodNotChosen;
        QTest::newRow("a year of two digits") << QString() << false << "Март"
                                              << "13"
                                              << "Росгосстрах-Тальминск" << PeriodNotChosen;
        QTest::newRow("no own organisation") << "delete from lpuinfo" << false << "Март"
                                             << "2013"
                                             << "Росгосстрах-Тальминск" << OwnOrganisationMissing;
        QTest::newRow("organisation number 0") << "update lpuinfo set org_id = 0" << false << "Март"
                                               << "2013"
                                               << "Росгосстрах-Тальминск" << OwnOrganisationMissing;
        QTest::newRow("no template for the organisation type")
            << "update lpuinfo set tiporg = 3" << false << "Март"
            << "2013"
            << "Росгосстрах-Тальминск"
            << "Не найден шаблон отчетной формы, действующий на 01.03.2013 для типа организации 3. "
               "Получите от ВТКУ файлы шаблонов (rp_trep.dbf, rp_tcell.dbf).";
        QTest::newRow("no template yet")
            << QString() << false << "Декабрь"
            << "2012"
            << "Росгосстрах-Тальминск"
            << "Не найден шаблон отчетной формы, действующий на 01.12.2012 для типа организации 1. "
               "Получите от ВТКУ файлы шаблонов (rp_trep.dbf, rp_tcell.dbf).";
        QTest::newRow("no company chosen")
            << QString() << false << "Март"
            << "2013" << QString()
            << "Не выбрана СМО: список страховых компаний пуст. Загрузите справочник СМО.";
        QTest::newRow("a company no longer in the directory")
            << "delete from smo where smo_id = 12" << false << "Март"
            << "2013"
            << "Росгосстрах-Тальминск"
            << "СМО \"Росгосстрах-Тальминск\" не найдена в справочнике СМО.";
    }
    void refusalsLeaveTheFormShown() {
        QFETCH(QString, setup);
        QFETCH(bool, edit);
        QFETCH(QString, month);
        QFETCH(QString, year);
        QFETCH(QString, smo);
        QFETCH(QString, failure);
        const Razdel1Forming shown = form(NewForm("Март", "2013", "О'Кей-Мед"));
        QVERIFY2(shown.succeeded(), qPrintable(shown.text()));
        exec("update rp_cell set v = '15' where r = 4 and c = 3");
        QVERIFY(!shown.instance.guid.isEmpty());
        const Razdel1Forming again = form(NewForm("Март", "2013", "О'Кей-Мед"));
        QVERIFY2(again.succeeded(), qPrintable(again.text()));
        const QStringList before = ScratchRows(f->IBTable1, 3);
        QCOMPARE(before.value(3).section('|', 2), QString("15"));
        if (!setup.isEmpty()) {
            QVERIFY2(ExecuteSql(f->IBDB, setup, false), qPrintable(f->lastFailure()));
        }

        const Razdel1Forming refused =
            form(edit ? OpenedForm(shown.instance.guid) : NewForm(month, year, smo));
        QVERIFY(!refused.succeeded());
        QCOMPARE(refused.text(), failure);
        QCOMPARE(refused.lineLimit(), 200);
        QVERIFY(!refused.clearGrid);
        QVERIFY(f->IBTable1.active());
        QCOMPARE(ScratchRows(f->IBTable1, 3), before);
        QCOMPARE(f->column("select count(*) from rp_rep where smo_id = 12"), QStringList{"0"});
        QCOMPARE(f->committedCount("rp_rep"), 1);
        QVERIFY(f->folder.ui().messages.isEmpty());
    }

    // A desk whose user may not do all that forming does, with work of its own pending in
    // the transaction. Up to the reading of the cells, what forming created is taken back and
    // the rest of the transaction stays; once the scratch table is being made ready, a failure
    // takes back the whole transaction and leaves the scratch table closed.
    void failuresTakeBackTheCreatedForm_data() {
        QTest::addColumn<QString>("cellRights");
        QTest::addColumn<QString>("scratchRights");
        QTest::addColumn<QString>("failure"); // how it begins
        QTest::addColumn<bool>("clearGrid");
        QTest::addColumn<bool>("pendingKept");
        QTest::newRow("the cells cannot be read")
            << "insert"
            << "all"
            << "Ошибка при выполнении запроса : select r, c, v, rdb$db_key from rp_cell where "
               "guid = '"
            << false << true;
        QTest::newRow("the scratch table cannot be emptied")
            << "all"
            << "select"
            << "Ошибка при чистке таблицы TMP : " << true << false;
    }
    void failuresTakeBackTheCreatedForm() {
        QFETCH(QString, cellRights);
        QFETCH(QString, scratchRights);
        QFETCH(QString, failure);
        QFETCH(bool, clearGrid);
        QFETCH(bool, pendingKept);
        for (const char* table : {"lpuinfo", "smo", "rp_trep", "rp_tcell", "rp_rep"}) {
            exec(QString("grant all on %1 to former").arg(table));
        }
        exec("grant " + cellRights + " on rp_cell to former");
        exec("grant " + scratchRights + " on tmp to former");
        IbDatabase desk;
        IbTransaction transaction(&desk);
        desk.setDefaultTransaction(&transaction);
        // a user who is not the owner may not set forced writes, as the program's connection
        // does
        desk.params << "user_name=FORMER"
                    << "lc_ctype=WIN1251";
        desk.databaseName = f->file->connectionName();
        IbTable scratch;
        try {
            desk.open();
            scratch.setDatabase(&desk);
            scratch.setTransaction(&transaction);
            scratch.setTableName("TMP");
            scratch.open();
        } catch (const IbError& e) {
            QFAIL(qPrintable(e.text()));
        }
        QVERIFY_SQL(
            *f, ExecuteSql(desk, "update smo set name = 'О''Кей-Мед+' where smo_id = 7", false));

        const Razdel1Forming failed =
            FormRazdel1(desk, scratch, NewForm("Март", "2013", "Росгосстрах-Тальминск"));
        QVERIFY(!failed.succeeded());
        QVERIFY2(failed.text().startsWith(failure), qPrintable(failed.text()));
        QVERIFY2(failed.text().contains("permission"), qPrintable(failed.text()));
        QCOMPARE(failed.lineLimit(), 200);
        QCOMPARE(failed.clearGrid, clearGrid);
        QCOMPARE(scratch.active(), !clearGrid);
        QCOMPARE(log().last(), "Данные на дату не найдены. Создаем " + QString(Lookup).arg(12));

        QCOMPARE(transaction.inTransaction(), pendingKept);
        if (transaction.inTransaction()) {
            transaction.commit();
        }
        QCOMPARE(f->committedCount("rp_rep"), 0);
        QCOMPARE(f->committedCount("rp_cell"), 0);
        QCOMPARE(f->committedCount("smo where name = 'О''Кей-Мед+'"), pendingKept ? 1 : 0);
        desk.closeQuietly();
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    TestRazdel1Forming test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_razdel1forming.moc"
