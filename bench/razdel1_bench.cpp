// Forms, fills, saves and forms again a Section I form in its entry window, on embedded
// databases, and sums its month up as the summary does. Each round opens the window, chooses a
// period of its own (so that the form is new), forms it (F2), types a value into every value
// cell (rows 3 on, columns 3 on) through the grid's model, saves it (F4), forms it again (F2
// on the stored form) and reads the month's forms and their totals. Every step is timed with
// the window's events handled; each figure is the median of seven rounds, after one untimed
// round. Three comparisons, each with its target:
// - the sample form of 11 rows by 3 columns on a database with no other form and on one with
//   50,000 forms stored (of other months, organisations and companies), their rounds taken
//   in turns: forming, saving, forming again and the summary at most 1.3 times as long;
// - that form and a later version of 99 rows by 10 columns (30 times the cells), both with
//   the 50,000 forms stored: forming, saving and forming again at most 30 times as long;
// - typing into a form of 99 lines and one of 999 lines (3 columns): at most 12 times as long.
// Exits 2 when a target is not met, 1 when a step did not do what it should.
//
//     razdel1_bench      (run with QT_QPA_PLATFORM=offscreen where there is no display)

#include "BenchProgram.h"
#include "FbClient.h"
#include "IBFunctions_unit.h"
#include "Interaction.h"
#include "ModalForm.h"
#include "ProgramFolder.h"
#include "Razdel1Rules_unit.h"
#include "SampleTemplates.h"
#include "Schema_unit.h"
#include "StatusBar.h"
#include "StatusBarWindow.h"
#include "dm_unit.h"
#include "form_EnterRazdel1.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QMainWindow>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

const char* const Saved = "Данные сохранены. Нажмите любую клавишу...";
const char* const SmoName = "Росгосстрах-Тальминск";
constexpr int OrgId = 501;
constexpr int StoredForms = 50000;
constexpr int Rounds = 7;

BenchInteraction* seam = nullptr;

enum Step { NewForm, Typing, Saving, FormAgain, Summary, StepCount };
const char* const StepNames[StepCount] = {"form a new form (F2)", "type the values", "save (F4)",
                                          "form it again (F2)", "summary of the month"};

struct Size {
    const char* name;
    int rows;
    int cols;
    int firstYear; // the periods of its rounds start here, where its template is in force
    // every stored cell of a new form is a cell of its version (the versions share the cells,
    // so a version made before the template gained more has more)
    bool exactCells = true;
    std::vector<double> times[StepCount] = {};

    double median(int step) const {
        std::vector<double> sorted = times[step];
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[sorted.size() / 2];
    }
};

// The value typed into a cell: the checked lines of column 3 hold values that pass both
// rules (line 02 = 03 + 04, line 07 <= 06), the others a number of their own.
QString CellText(int row, int col) {
    if (col == 3) {
        switch (row - 2) {
        case 2:
            return "3";
        case 3:
            return "1";
        case 4:
            return "2";
        case 6:
            return "5";
        case 7:
            return "4";
        default:
            break;
        }
    }
    return QString::number(row * 100 + col);
}

// The cells of a stored form, or its value cells that hold a value.
int StoredCells(const QString& guid, bool filledValues) {
    IbQuery query;
    if (!OpenQuery(dm->IBDB, query,
                   "select count(*) from rp_cell where guid = :GUID" +
                       QString(filledValues ? " and r >= 3 and c >= 3 and v is not null and "
                                              "v <> ''"
                                            : ""),
                   {guid})) {
        return -1;
    }
    const int count = int(query.field(0).asInteger());
    query.close();
    return count;
}

// The month's forms and their totals, as the summary reads them; false when they are not the
// one form just saved and its values.
bool SummariseTheMonth(const Size& size, int year, const QString& guid) {
    QList<Razdel1MonthForm> forms;
    Razdel1Failure failure;
    if (!ReadMonthForms(dm->IBDB, OrgId, Razdel1TrepId, QDate(year, 1, 1), forms, &failure)) {
        return Fail("month's forms: " + failure.queryMessage());
    }
    if (forms.size() != 1 || forms[0].guid != guid) {
        return Fail(QString("the month has %1 forms").arg(forms.size()));
    }
    const Razdel1Summary summary = SummariseMonth(dm->IBDB, forms, size.rows, size.cols);
    qint64 line01 = 0;
    CellValue(CellText(3, 3), line01);
    if (summary.failed() || summary.totals.value(3) != line01) {
        return Fail("summary: " + summary.text());
    }
    return true;
}

// The steps of one round in the entry window; false (with the reason printed) when a step did
// not do what it should.
bool DriveRound(TformEnterRazdel1* form, const Size& size, int year, qint64* times) {
    form->ComboBox1->setCurrentIndex(form->ComboBox1->findText("Январь"));
    const int yearIndex = form->ComboBox2->findText(QString::number(year));
    if (yearIndex >= 0) {
        form->ComboBox2->setCurrentIndex(yearIndex);
    } else {
        form->ComboBox2->setEditText(QString::number(year));
    }
    form->RxDBComboBox1->setCurrentIndex(form->RxDBComboBox1->findText(SmoName));

    times[NewForm] = Timed([&] { form->acCreateRazdel1Execute(); });
    if (!seam->messages.isEmpty() || form->CurrentGuid.isEmpty() || form->RowCount != size.rows ||
        form->ColCount != size.cols) {
        return Fail(QString("forming gave %1 x %2 (%3): %4")
                        .arg(form->RowCount)
                        .arg(form->ColCount)
                        .arg(form->CurrentGuid, seam->messages.join(" | ")));
    }
    const QString guid = form->CurrentGuid;
    // every template cell and the company's cell
    const int made = StoredCells(guid, false);
    if (made < size.rows * size.cols + 1 ||
        (size.exactCells && made != size.rows * size.cols + 1)) {
        return Fail(QString("forming made %1 cells").arg(made));
    }

    bool ok = true;
    times[Typing] = Timed([&] {
        for (int r = 3; r <= size.rows && ok; ++r) {
            for (int c = 3; c <= size.cols && ok; ++c) {
                if (!form->DataSource4->setData(form->DataSource4->index(r - 1, c - 1),
                                                CellText(r, c))) {
                    ok = Fail(QString("cell %1, %2 not taken").arg(r).arg(c));
                }
            }
        }
    });
    if (!ok) {
        return false;
    }

    times[Saving] = Timed([&] { form->acSaveRazdel1Execute(); });
    if (seam->messages != QStringList{Saved}) {
        return Fail("saving showed: " + seam->messages.join(" | "));
    }
    seam->messages.clear();

    times[FormAgain] = Timed([&] { form->acCreateRazdel1Execute(); });
    if (!seam->messages.isEmpty() || form->CurrentGuid != guid ||
        form->DataSource4->text(size.rows - 1, size.cols - 1) != CellText(size.rows, size.cols)) {
        return Fail("forming again gave " + form->CurrentGuid + ": " + seam->messages.join(" | "));
    }
    const int typed = (size.rows - 2) * (size.cols - 2);
    const int stored = StoredCells(guid, true);
    if (stored != typed) {
        return Fail(QString("%1 typed cells stored of %2").arg(stored).arg(typed));
    }
    times[Summary] = Timed([&] { ok = SummariseTheMonth(size, year, guid); });
    return ok;
}

// One round in a window of its own.
bool Round(QWidget* owner, Size& size, int year, bool timed) {
    bool ok = true;
    qint64 times[StepCount] = {};
    seam->messages.clear();
    seam->driver = [&](QDialog* dialog) {
        auto* form = qobject_cast<TformEnterRazdel1*>(dialog);
        ok = form ? DriveRound(form, size, year, times) : Fail("the entry window did not open");
    };
    TformEnterRazdel1* window = nullptr;
    ShowModalForm(window, owner);
    // the window goes now, not with the event loop this program never enters
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    seam->driver = nullptr;
    if (ok && timed) {
        for (int s = 0; s < StepCount; ++s) {
            size.times[s].push_back(times[s] / 1e6);
        }
    }
    return ok;
}

bool RunSize(QWidget* owner, Size& size) {
    for (int round = 0; round <= Rounds; ++round) {
        if (!Round(owner, size, size.firstYear + round, round > 0)) {
            return false;
        }
    }
    return true;
}

// A later version of the template, in force from the first year of `size` for the own
// organisation's type.
bool AddVersion(const Size& size) {
    return ExecuteSql(
        dm->IBDB,
        "insert into rp_trep (trep_id, name, otype, db, de, period, trows, tcols) "
        "values (1, :NAME, 1, :DB, null, 1, :TROWS, :TCOLS)",
        true,
        {QString("Раздел I, расширенный"), QDate(size.firstYear, 1, 1), size.rows, size.cols});
}

// The template's cells up to `size`, beyond the `fromRows` x `fromCols` it has.
bool AddCells(const Size& size, int fromRows, int fromCols) {
    IbStatement insert;
    insert.setDatabase(&dm->IBDB);
    insert.setTransaction(dm->IBDB.defaultTransaction());
    insert.setSql("insert into rp_tcell (trep_id, r, c, t, d, send, descr) "
                  "values (1, :R, :C, :T, :D, :SEND, :DESCR)");
    try {
        for (int r = 1; r <= size.rows; ++r) {
            for (int c = 1; c <= size.cols; ++c) {
                if (r <= fromRows && c <= fromCols) {
                    continue; // the cells it has
                }
                const bool title = r <= 2;
                const bool value = !title && c >= 3;
                QList<IbParam>& params = insert.params();
                params[0].setValue(r);
                params[1].setValue(c);
                params[2].setValue(QString(title ? "заголовок" : value ? "число" : "текст"));
                params[3].setValue(value ? QString()
                                   : title
                                       ? (r == 1 ? QString("Графа %1").arg(c) : QString::number(c))
                                   : c == 1 ? QString("Показатель %1").arg(r - 2)
                                            : QString("%1").arg(r - 2, 3, 10, QChar('0')));
                params[4].setValue(value ? 1 : 0);
                params[5].setValue(QString("Строка %1, графа %2").arg(r - 2).arg(c));
                insert.execute();
            }
        }
        dm->IBDB.defaultTransaction()->commit();
    } catch (const IbError& e) {
        return Fail("template cells: " + e.text());
    }
    return true;
}

// 50,000 stored forms of the sample template with their cells, as years of work leave them:
// a tenth of them of the own organisation, the rest of others, over a century of months and
// forty companies (none of them the company the rounds form for).
bool StoreForms() {
    constexpr int PerBlock = 1000;
    for (int first = 0; first < StoredForms; first += PerBlock) {
        const QString block =
            QString("execute block as declare i integer = %1; declare g varchar(38); begin "
                    "while (i < %2) do begin "
                    "g = '{' || uuid_to_char(gen_uuid()) || '}'; "
                    "insert into rp_rep (guid, org_id, db, trep_id, status, err, smo_id, "
                    "date_strok) values (:g, iif(mod(:i, 10) = 0, %3, 1000 + mod(:i, 37)), "
                    "dateadd(:i / 40 month to date '1950-01-01'), 1, 1, 1, 20 + mod(:i, 40), "
                    "'Месяц'); "
                    "insert into rp_cell (guid, r, c, v) values (:g, 0, 1, 20 + mod(:i, 40)); "
                    "insert into rp_cell (guid, r, c, v) select :g, r, c, "
                    "iif(c = 3 and r >= 3, cast(:i as varchar(20)), d) from rp_tcell "
                    "where trep_id = 1; "
                    "i = i + 1; end end")
                .arg(first)
                .arg(std::min(first + PerBlock, StoredForms))
                .arg(OrgId);
        if (!ExecuteSql(dm->IBDB, block, true)) {
            return Fail("the stored forms were not made");
        }
    }
    return true;
}

// Prints one comparison; false when a ratio is over its limit.
bool Compare(const char* title, const Size& a, const char* aName, const Size& b, const char* bName,
             const QList<int>& steps, double limit) {
    std::printf("\n%s, median of %d rounds, ms:\n", title, Rounds);
    std::printf("%-26s %12s %12s %8s\n", "", aName, bName, "ratio");
    bool met = true;
    for (int s : steps) {
        const double ratio = b.median(s) / a.median(s);
        std::printf("%-26s %12.3f %12.3f %8.2f  %s %.1f\n", StepNames[s], a.median(s), b.median(s),
                    ratio, ratio <= limit ? "ok, target at most" : "OVER the target", limit);
        met = met && ratio <= limit;
    }
    return met;
}

// The database of the forms stored, beside the program's: its own connection, made ready
// as the program's start-up makes it.
Tdm* SecondDatabase(BenchProgram& program) {
    const QString gdb = QDir(program.path()).filePath("stored.gdb");
    IbDatabase::createDatabase(gdb, "SYSDBA", "", 4096, "WIN1251");
    auto* second = new Tdm;
    if (!ConnectDatabase(gdb, second->IBDB, "SYSDBA", "")) {
        delete second;
        Fail("no connection to the second database");
        return nullptr;
    }
    WriteSampleTemplates(program.path());
    StartupMaintenance(second->IBDB,
                       StatusBarWindow(qobject_cast<TStatusBar*>(program.window.centralWidget()),
                                       &program.window, StatusBarWindow::Bar::ShownWhileLoading));
    return second;
}

// The rounds of the two databases one after the other, so that a change in the machine's
// load meets both alike.
bool RunAlternately(QWidget* owner, Tdm* first, Size& a, Tdm* second, Size& b) {
    for (int round = 0; round <= Rounds; ++round) {
        dm = first;
        if (!Round(owner, a, a.firstYear + round, round > 0)) {
            return false;
        }
        dm = second;
        if (!Round(owner, b, b.firstYear + round, round > 0)) {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    BenchProgram program("razdel1_bench");
    seam = &program.interaction;
    if (!program.start()) {
        return 1;
    }
    QMainWindow& window = program.window;
    Size empty{"11 x 3", 11, 3, 2013};
    Size stored{"11 x 3", 11, 3, 2013};
    Size large{"99 x 10", 99, 10, 2030};
    Size lines99{"99 x 3", 99, 3, 2040, false};
    Size lines999{"999 x 3", 999, 3, 2050, false};
    const auto prepared = [&] {
        return ExecuteSql(dm->IBDB,
                          "insert into smo (smo_id, name, prizn_old) values (12, :NAME, 'Fa')",
                          true, {QString(SmoName)}) &&
               ExecuteSql(dm->IBDB,
                          "insert into lpuinfo (tiporg, org_id, name) values (1, :ORG, 'Больница')",
                          true, {OrgId}) &&
               AddVersion(large) && AddVersion(lines99) && AddVersion(lines999);
    };
    const auto storedForms = [&] {
        QElapsedTimer storing;
        storing.start();
        if (!StoreForms()) {
            return false;
        }
        std::printf("%d forms stored in %.1f s\n", StoredForms, storing.elapsed() / 1000.0);
        return true;
    };
    Tdm* const none = dm;
    std::unique_ptr<Tdm> full(SecondDatabase(program));
    bool ran = full && prepared() && (dm = full.get(), prepared()) && storedForms() &&
               RunAlternately(&window, none, empty, full.get(), stored);
    // the rest on the database of the stored forms
    dm = full.get();
    ran = ran && AddCells(large, 11, 3) && RunSize(&window, large) && AddCells(lines999, 99, 10) &&
          RunSize(&window, lines99) && RunSize(&window, lines999);
    dm = none; // the program's, which it closes
    if (!ran) {
        return 1;
    }
    bool met = Compare("no form stored and 50,000 forms stored (11 x 3)", empty, "none", stored,
                       "50,000", {NewForm, Saving, FormAgain, Summary}, 1.3);
    met = Compare("11 x 3 and 99 x 10, 30 times the cells (50,000 forms stored)", stored, "11 x 3",
                  large, "99 x 10", {NewForm, Saving, FormAgain}, 30.0) &&
          met;
    met = Compare("typing into every value cell of 99 and 999 lines", lines99, "99 lines", lines999,
                  "999 lines", {Typing}, 12.0) &&
          met;
    const auto typedCells = [](const Size& size) { return (size.rows - 2) * (size.cols - 2); };
    std::printf("per typed cell, us: 99 lines %.1f, 999 lines %.1f\n",
                lines99.median(Typing) * 1000 / typedCells(lines99),
                lines999.median(Typing) * 1000 / typedCells(lines999));
    std::printf("\n%s\n", met ? "every target met" : "a target is NOT met");
    return met ? 0 : 2;
}
