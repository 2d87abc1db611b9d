// Two workstations on one server database: the program's data module is one desk, a second
// connection to the same database over TCP is the other. Each desk's form stays its own,
// a conflict between them ends within seconds with a Russian message, and nothing is mixed.

#include "DataModuleFixture.h"
#include "DirectoryLoad_unit.h"
#include "IbError.h"
#include "IbTransaction.h"
#include "Inifiles_unit.h"
#include "Messages_unit.h"
#include "Razdel1Forming_unit.h"
#include "Razdel1_unit.h"
#include "SampleDirectories.h"
#include "Strings_unit.h"
#include "dm_unit.h"
#include "form_EnterRazdel1.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <functional>
#include <memory>

namespace {

const char* const Saved = "Данные сохранены. Нажмите любую клавишу...";
const char* const ChangedElsewhere =
    "Этот отчет сохранен на другом рабочем месте, пока он был открыт здесь (или сохраняется там "
    "сейчас). Введенные значения не сохранены: сформируйте отчет заново (F2) и повторите ввод.";

} // namespace

// A second's wait for a lock, for as long as the object lives, in the cases where the other
// desk holds the lock until the wait has ended: what is told is the same as after the five
// seconds of everyday use.
class ShortLockWait {
public:
    ShortLockWait() { SetLockWaitSeconds(1); }
    ~ShortLockWait() { SetLockWaitSeconds(LockTimeoutSeconds); }
    ShortLockWait(const ShortLockWait&) = delete;
    ShortLockWait& operator=(const ShortLockWait&) = delete;
};

class TestWorkstations : public QObject {
    Q_OBJECT

    std::unique_ptr<DataModuleFixture> f;
    // the other desk
    std::unique_ptr<IbDatabase> other;
    std::unique_ptr<IbTransaction> otherWork;

    RecordingInteraction& ui() { return f->folder.ui(); }

    void open(const std::function<void(TformEnterRazdel1*)>& drive) {
        DriveNextModal<TformEnterRazdel1>(ui(), drive);
        ShowModalForm(formEnterRazdel1, f->window.get());
    }
    static void form(TformEnterRazdel1* window, const QString& smo) {
        window->ComboBox1->setEditText("Март");
        window->ComboBox2->setEditText("2013");
        window->RxDBComboBox1->setCurrentIndex(window->RxDBComboBox1->findText(smo));
        Press(window, Qt::Key_F2);
    }
    static void type(TformEnterRazdel1* window, int line, const QString& text) {
        QVERIFY(window->DataSource4->setData(window->DataSource4->index(line + 1, 2), text));
    }
    // A statement of the other desk, in its own transaction, left pending.
    void otherDoes(const QString& statement, const QList<QVariant>& params = {}) {
        IbQuery query;
        query.setDatabase(other.get());
        query.setTransaction(otherWork.get());
        query.setSql(statement);
        for (int i = 0; i < params.size(); ++i) {
            query.params()[i].setValue(params[i]);
        }
        query.execSql();
    }
    QStringList otherSees(const QString& statement) { return QueryColumn(*other, statement); }

    // The insurance companies' sample file loaded as the directory window loads it.
    DirectoryLoadOutcome loadSampleSmoDirectory() {
        WriteSampleSmoDirectory(f->folder.path());
        DbfTable file;
        DirectoryLoadPlace place;
        place.window = f->window.get();
        place.statusBar = f->StatusBar2;
        place.database = &dm->IBDB;
        place.table = &dm->IBTable1;
        place.file = &file;
        return LoadDirectoryFile(f->folder.file("smo.dbf"), SmoDirectoryLoad(), place);
    }
    // How long the program's own transaction waits for a lock another desk holds, as the
    // server was told: "0" would be no wait, "-1" a wait without end.
    QStringList programsLockWait() {
        return f->stored("select mon$lock_timeout from mon$transactions "
                         "where mon$transaction_id = current_transaction");
    }

private slots:
    void init() {
        f = std::make_unique<DataModuleFixture>(DatabaseWay::Tcp);
        QVERIFY_SQL(*f, f->startDataModule(true));
        for (const QList<QVariant>& row :
             QList<QList<QVariant>>{{12, "Росгосстрах-Тальминск"}, {7, "О'Кей-Мед"}}) {
            f->exec("insert into smo (smo_id, name, prizn_old) values (:ID, :NAME, 'Fa')", row);
        }
        f->exec("insert into lpuinfo (tiporg, org_id, name) values (1, 5, 'Больница')");
        other = std::make_unique<IbDatabase>();
        otherWork = std::make_unique<IbTransaction>(other.get());
        f->file->openConnection(*other, *otherWork);
        ui().messages.clear();
    }
    void cleanup() {
        if (otherWork && otherWork->inTransaction()) {
            otherWork->rollback();
        }
        otherWork.reset();
        other.reset();
        f.reset();
    }

    // The other desk has its own form in the scratch table, pending and committed: this desk
    // never sees, clears or saves its cells, and both may edit at the same time.
    void eachDeskHasItsOwnScratchRows() {
        otherDoes("insert into tmp (p1, p2, p3) values ('Чужая', '02', '999')");
        otherWork->commit();
        otherDoes("insert into tmp (p1, p2, p3) values ('Чужая', '03', '888')");
        open([&](TformEnterRazdel1* window) {
            form(window, "О'Кей-Мед");
            QCOMPARE(window->DataSource4->rowCount(), 11);
            for (int r = 0; r < 11; ++r) {
                QVERIFY(window->DataSource4->text(r, 0) != "Чужая");
            }
            type(window, 2, "15");
            type(window, 3, "10");
            type(window, 4, "5");
            // the other desk still has exactly its own two rows
            QCOMPARE(otherSees("select count(*) from tmp"), QStringList{"2"});
            Press(window, Qt::Key_F4);
            QCOMPARE(ui().texts(), QStringList{Saved});
        });
        QCOMPARE(otherSees("select p3 from tmp order by p2"), (QStringList{"999", "888"}));
        QCOMPARE(f->stored("select v from rp_cell where r = 4 and c = 3"), QStringList{"15"});
        QCOMPARE(f->stored("select count(*) from rp_cell where v in ('999', '888')"),
                 QStringList{"0"});
    }

    // Both desks save the same form. The one that saves second is told, in Russian, to form
    // it again; nothing it tried stays pending, its typed values stay in view, and the other
    // desk's save is what the database holds. A save held by the other desk is waited for
    // a few seconds, not for ever.
    void twoSavesOfOneForm_data() {
        QTest::addColumn<bool>("otherCommits");
        QTest::newRow("the other desk saved first") << true;
        QTest::newRow("the other desk is still saving") << false;
    }
    void twoSavesOfOneForm() {
        QFETCH(bool, otherCommits);
        const ShortLockWait shortWait;
        open([&](TformEnterRazdel1* window) {
            form(window, "О'Кей-Мед");
            const QString guid = window->CurrentGuid;
            QVERIFY(!guid.isEmpty());
            Press(window, Qt::Key_F4); // the form exists for the other desk too
            QCOMPARE(ui().texts(), QStringList{Saved});
            ui().messages.clear();
            type(window, 2, "20");
            otherDoes("update rp_cell set v = '16' where guid = :GUID and r = 4 and c = 3", {guid});
            if (otherCommits) {
                otherWork->commit();
            }
            Press(window, Qt::Key_F4);
            QCOMPARE(ui().messages.size(), 1);
            // the box says in Russian what happened, without the statement; the log keeps it
            QCOMPARE(ui().messages[0].text, QString(ChangedElsewhere));
            const QString logged = f->folder.logTexts("tabelix.log").join('\n');
            QVERIFY2(logged.contains("Ошибка при выполнении запроса : update rp_cell"),
                     qPrintable(logged));
            QVERIFY(logged.contains(ChangedElsewhere));
            QVERIFY(!logged.contains(BusyAdvice));
            // the typed value is still shown, and nothing of this save is pending
            QCOMPARE(window->DataSource4->text(3, 2), QString("20"));
            QVERIFY(!dm->IBTransaction1.inTransaction());
            Press(window, Qt::Key_F4);
            QVERIFY(ui().texts().last().startsWith("Отчетная форма не сформирована"));
            if (!otherCommits) {
                otherWork->commit();
            }
            // formed again, it shows the other desk's value and saves
            ui().messages.clear();
            Press(window, Qt::Key_F2);
            QCOMPARE(window->DataSource4->text(3, 2), QString("16"));
            type(window, 3, "16");
            Press(window, Qt::Key_F4);
            QVERIFY2(ui().texts().isEmpty() || ui().texts().last() != ChangedElsewhere,
                     qPrintable(ui().texts().join("\n")));
        });
        QCOMPARE(otherSees("select v from rp_cell where r = 4 and c = 3"), QStringList{"16"});
    }

    // The error status is stored with the cells: a save that meets the other desk's change of
    // the form's row (its file written meanwhile) stores neither its cells nor its status, and
    // the list keeps saying what the stored cells are.
    void errorStatusIsStoredWithTheCells_data() {
        QTest::addColumn<bool>("otherCommits");
        QTest::newRow("the other desk wrote the file") << true;
        QTest::newRow("the other desk is still writing it") << false;
    }
    void errorStatusIsStoredWithTheCells() {
        QFETCH(bool, otherCommits);
        const char* const rule1 =
            "Неверный ввод !!! Строка 02 должна быть равна сумме строк 03 и 04 !!!";
        open([&](TformEnterRazdel1* window) {
            form(window, "О'Кей-Мед");
            const QString guid = window->CurrentGuid;
            type(window, 2, "16");
            type(window, 3, "10");
            type(window, 4, "5");
            Press(window, Qt::Key_F4);
            QCOMPARE(ui().texts(), QStringList{rule1});
            QCOMPARE(otherSees("select err from rp_rep"), QStringList{"3"});
            ui().messages.clear();
            type(window, 2, "15");
            otherDoes("update rp_rep set status = 2 where guid = :GUID", {guid});
            if (otherCommits) {
                otherWork->commit();
            }
            Press(window, Qt::Key_F4);
            QCOMPARE(ui().texts(), QStringList{ChangedElsewhere});
            const QString logged = f->folder.logTexts("tabelix.log").join('\n');
            QVERIFY2(logged.contains("Ошибка при выполнении запроса : update rp_rep set err = 2"),
                     qPrintable(logged));
            QVERIFY(!dm->IBTransaction1.inTransaction());
            QVERIFY(window->Label3->text().isEmpty());
            if (!otherCommits) {
                otherWork->commit();
            }
        });
        QCOMPARE(otherSees("select v from rp_cell where r = 4 and c = 3"), QStringList{"16"});
        QCOMPARE(otherSees("select status || '|' || err from rp_rep"), QStringList{"2|3"});
    }

    // Two desks forming the same new form make one form: the first desk's forming commits
    // the form it creates, and the other desk's forming finds it.
    void twoDesksFormTheSameNewForm() {
        QString guid;
        open([&](TformEnterRazdel1* window) {
            form(window, "О'Кей-Мед");
            guid = window->CurrentGuid;
            QVERIFY(ui().texts().isEmpty());
        });
        QVERIFY(!guid.isEmpty());
        IbTable scratch;
        Razdel1FormingChoice choice;
        choice.month = "Март";
        choice.year = "2013";
        choice.smoName = "О'Кей-Мед";
        choice.smoChosen = true;
        const Razdel1Forming found = FormRazdel1(*other, scratch, choice);
        QVERIFY2(found.succeeded(), qPrintable(found.text()));
        QCOMPARE(found.instance.guid, guid);
        QCOMPARE(otherSees("select count(*) from rp_rep"), QStringList{"1"});
        QCOMPARE(otherSees("select count(*) from rp_cell"), QStringList{"34"});
    }

    // Forming a stored form commits nothing: work pending in the transaction stays pending.
    // A save commits once and ends the transaction, so that the next forming shows what the
    // other desk committed before the save, and the grid's table stays open for the next
    // values and the next save.
    void formingCommitsNothingAndASaveEndsTheTransaction() {
        open([&](TformEnterRazdel1* window) {
            form(window, "Росгосстрах-Тальминск");
            const QString other = window->CurrentGuid;
            form(window, "О'Кей-Мед");
            const QString own = window->CurrentGuid;
            QVERIFY(!other.isEmpty() && !own.isEmpty() && other != own);
            QCOMPARE(window->DataSource4->text(6, 2), QString()); // read in this transaction
            otherDoes("update rp_cell set v = '77' where guid = :GUID and r = 7 and c = 3",
                      {other});
            otherWork->commit();

            type(window, 2, "15");
            type(window, 3, "10");
            type(window, 4, "5");
            Press(window, Qt::Key_F4);
            QCOMPARE(ui().texts(), QStringList{Saved});
            type(window, 1, "40"); // after the save, into the same table
            Press(window, Qt::Key_F4);
            QCOMPARE(ui().texts(), (QStringList{Saved, Saved}));
            QCOMPARE(
                otherSees("select v from rp_cell where guid = '" + own + "' and r = 3 and c = 3"),
                QStringList{"40"});

            form(window, "Росгосстрах-Тальминск");
            QCOMPARE(window->CurrentGuid, other);
            QCOMPARE(window->DataSource4->text(6, 2), QString("77"));

            QVERIFY(ExecuteSql(dm->IBDB, "update smo set prizn_pop = 5 where smo_id = 7", false));
            form(window, "О'Кей-Мед");
            QCOMPARE(window->CurrentGuid, own);
            QCOMPARE(window->DataSource4->text(3, 2), QString("15"));
            QCOMPARE(otherSees("select coalesce(prizn_pop, 0) from smo where smo_id = 7"),
                     QStringList{"0"});
            ui().messages.clear();
            type(window, 2, "16");
            type(window, 3, "11");
            Press(window, Qt::Key_F4);
            QCOMPARE(ui().texts(), QStringList{Saved});
            otherWork->rollback(); // the other desk looks again
            QCOMPARE(otherSees("select coalesce(prizn_pop, 0) from smo where smo_id = 7"),
                     QStringList{"5"});
        });
        QCOMPARE(otherSees("select v from rp_cell where r = 4 and c = 3 and v <> ''"),
                 QStringList{"16"});
    }

    // A directory load while the other desk holds the table: it ends after the lock wait, says
    // that the data are busy, and the directory stays as it was.
    void loadWhileAnotherDeskHoldsTheTable() {
        const ShortLockWait shortWait;
        otherDoes("delete from smo where smo_id = 7");
        const DirectoryLoadOutcome outcome = loadSampleSmoDirectory();
        QVERIFY(outcome.result != DirectoryLoadResult::Loaded);
        QVERIFY2(ui().texts().join("\n").contains(BusyAdvice), qPrintable(ui().texts().join("\n")));
        otherWork->rollback();
        QCOMPARE(otherSees("select count(*) from smo where smo_id in (7, 12)"), QStringList{"2"});
        // it waited a few seconds for the other desk, never without end
        QCOMPARE(programsLockWait(), QStringList{QString::number(LockWaitSeconds())});
    }

    // A desk whose program is killed while it holds a row of the directory pending: the
    // server takes its work back, and the other desk's load goes through within seconds.
    void deskKilledInTheMiddleOfItsWork() {
        QVERIFY(QFile::copy(TABELIX_CHILD, f->folder.file("tabelix")));
        IniWriteString(SettingsFileName, "Init", "IB Server", TestServerHost);
        IniWriteString(SettingsFileName, "Init", "IB datafile", f->file->path());
        IniWriteString(SettingsFileName, "Init", "User name", f->file->user());
        IniWriteString(SettingsFileName, "Init", "Password", CryptString(f->file->password()));
        QProcess desk;
        desk.start(f->folder.file("tabelix"), {"pending"});
        QStringList output;
        while (!output.contains("ready") && desk.waitForReadyRead(60000)) {
            while (desk.canReadLine()) {
                output << QString::fromUtf8(desk.readLine()).trimmed();
            }
        }
        QVERIFY2(output.contains("ready"), qPrintable(output.join('\n')));
        desk.kill(); // a power cut or a kill -9 at that desk
        QVERIFY(desk.waitForFinished(30000));

        const DirectoryLoadOutcome outcome = loadSampleSmoDirectory();
        QVERIFY2(outcome.result == DirectoryLoadResult::Loaded,
                 qPrintable(ui().texts().join("\n")));
        QCOMPARE(otherSees("select count(*) from smo where smo_id = 77"), QStringList{"0"});
    }
};

QTEST_MAIN(TestWorkstations)
#include "test_workstations.moc"
