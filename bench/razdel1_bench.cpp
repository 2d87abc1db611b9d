// Forms, fills, saves and forms again a Section I form in its entry window, on an embedded
// database, for two templates in the same run:
// - the sample template of 11 rows by 3 columns, taken in at start-up as a newcomer has it;
// - a later version of 99 rows by 10 columns (30 times the cells).
// Each round opens the window, chooses a period of its own (so that the form is new), forms it
// (F2), types a value into every value cell (rows 3 on, columns 3 on) through the grid's
// model, saves it (F4) and forms it again (F2 on the stored form). Every step is timed with
// the window's events handled, the best of five rounds kept; one round of each size runs
// untimed first. Prints the times and the ratios large / small: forming, saving and forming
// again at most 30 (the ratio of the cells); typing is shown per typed cell.
//
//     razdel1_bench      (run with QT_QPA_PLATFORM=offscreen where there is no display)

#include "BenchProgram.h"
#include "FbClient.h"
#include "IBFunctions_unit.h"
#include "Interaction.h"
#include "ModalForm.h"
#include "ProgramFolder.h"
#include "SampleTemplates.h"
#include "Schema_unit.h"
#include "StatusBar.h"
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
#include <limits>

namespace {

const char* const Saved = "Данные сохранены. Нажмите любую клавишу...";
const char* const SmoName = "Росгосстрах-Тальминск";

BenchInteraction* seam = nullptr;

enum Step { NewForm, Typing, Saving, FormAgain, StepCount };
const char* const StepNames[StepCount] = {"form a new form (F2)", "type the values", "save (F4)",
                                          "form it again (F2)"};

struct Size {
    const char* name;
    int rows;
    int cols;
    int firstYear; // the periods of its rounds start here, where its template is in force
    double best[StepCount];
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

// One round in a window of its own; false (with the reason printed) when a step did not do
// what it should.
bool Round(QWidget* owner, Size& size, int year, bool timed) {
    bool ok = true;
    qint64 times[StepCount] = {};
    seam->messages.clear();
    seam->driver = [&](QDialog* dialog) {
        auto* form = qobject_cast<TformEnterRazdel1*>(dialog);
        if (!form) {
            ok = Fail("the entry window did not open");
            return;
        }
        form->ComboBox1->setCurrentIndex(form->ComboBox1->findText("Январь"));
        const int yearIndex = form->ComboBox2->findText(QString::number(year));
        if (yearIndex >= 0) {
            form->ComboBox2->setCurrentIndex(yearIndex);
        } else {
            form->ComboBox2->setEditText(QString::number(year));
        }
        form->RxDBComboBox1->setCurrentIndex(form->RxDBComboBox1->findText(SmoName));

        times[NewForm] = Timed([&] { form->acCreateRazdel1Execute(); });
        if (!seam->messages.isEmpty() || form->CurrentGuid.isEmpty() ||
            form->RowCount != size.rows || form->ColCount != size.cols) {
            ok = Fail(QString("forming gave %1 x %2 (%3): %4")
                          .arg(form->RowCount)
                          .arg(form->ColCount)
                          .arg(form->CurrentGuid, seam->messages.join(" | ")));
            return;
        }
        const QString guid = form->CurrentGuid;
        // every template cell and the company's cell
        const int made = StoredCells(guid, false);
        if (made != size.rows * size.cols + 1) {
            ok = Fail(QString("forming made %1 cells").arg(made));
            return;
        }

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
            return;
        }

        times[Saving] = Timed([&] { form->acSaveRazdel1Execute(); });
        if (seam->messages != QStringList{Saved}) {
            ok = Fail("saving showed: " + seam->messages.join(" | "));
            return;
        }
        seam->messages.clear();

        times[FormAgain] = Timed([&] { form->acCreateRazdel1Execute(); });
        if (!seam->messages.isEmpty() || form->CurrentGuid != guid ||
            form->DataSource4->text(size.rows - 1, size.cols - 1) !=
                CellText(size.rows, size.cols)) {
            ok =
                Fail("forming again gave " + form->CurrentGuid + ": " + seam->messages.join(" | "));
            return;
        }
        const int typed = (size.rows - 2) * (size.cols - 2);
        const int stored = StoredCells(guid, true);
        if (stored != typed) {
            ok = Fail(QString("%1 typed cells stored of %2").arg(stored).arg(typed));
        }
    };
    TformEnterRazdel1* window = nullptr;
    ShowModalForm(window, owner);
    // the window goes now, not with the event loop this program never enters
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    seam->driver = nullptr;
    if (ok && timed) {
        for (int s = 0; s < StepCount; ++s) {
            size.best[s] = std::min(size.best[s], times[s] / 1e6);
        }
    }
    return ok;
}

// The larger version of the template: in force from 2030 for the own organisation's type.
// The versions of a template share its cells, so the cells beyond the sample's 11 x 3 are
// added once the small rounds are done.
bool AddLargeVersion(const Size& large) {
    return ExecuteSql(
        dm->IBDB,
        "insert into rp_trep (trep_id, name, otype, db, de, period, trows, tcols) "
        "values (1, :NAME, 1, :DB, null, 1, :TROWS, :TCOLS)",
        true,
        {QString("Раздел I, расширенный"), QDate(large.firstYear, 1, 1), large.rows, large.cols});
}

bool AddLargeCells(const Size& large) {
    IbStatement insert;
    insert.setDatabase(&dm->IBDB);
    insert.setTransaction(dm->IBDB.defaultTransaction());
    insert.setSql("insert into rp_tcell (trep_id, r, c, t, d, send, descr) "
                  "values (1, :R, :C, :T, :D, :SEND, :DESCR)");
    try {
        for (int r = 1; r <= large.rows; ++r) {
            for (int c = 1; c <= large.cols; ++c) {
                if (r <= 11 && c <= 3) {
                    continue; // the sample's cells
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
                                            : QString("%1").arg(r - 2, 2, 10, QChar('0')));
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

bool RunSize(QWidget* owner, Size& size) {
    for (int round = 0; round <= 5; ++round) {
        if (!Round(owner, size, size.firstYear + round, round > 0)) {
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
    constexpr double none = std::numeric_limits<double>::infinity();
    Size small{"11 x 3", 11, 3, 2013, {none, none, none, none}};
    Size large{"99 x 10", 99, 10, 2030, {none, none, none, none}};
    int result = 1;
    if (ExecuteSql(dm->IBDB, "insert into smo (smo_id, name, prizn_old) values (12, :NAME, 'Fa')",
                   true, {QString(SmoName)}) &&
        ExecuteSql(dm->IBDB,
                   "insert into lpuinfo (tiporg, org_id, name) values (1, 501, 'Больница')",
                   true) &&
        AddLargeVersion(large) && RunSize(&window, small) && AddLargeCells(large) &&
        RunSize(&window, large)) {
        result = 0;
        const int smallCells = small.rows * small.cols;
        const int largeCells = large.rows * large.cols;
        const int smallTyped = (small.rows - 2) * (small.cols - 2);
        const int largeTyped = (large.rows - 2) * (large.cols - 2);
        std::printf("cells: %s %d, %s %d (ratio %.1f); typed: %d and %d (ratio %.1f)\n", small.name,
                    smallCells, large.name, largeCells, double(largeCells) / smallCells, smallTyped,
                    largeTyped, double(largeTyped) / smallTyped);
        std::printf("best of 5 rounds, ms:        %10s %10s %8s\n", small.name, large.name,
                    "ratio");
        // The three steps of the program (forming, saving, forming again) are held to the
        // ratio of the cells. Typing is what a person does, cell by cell: it is shown, with
        // its cost per typed cell below, but not judged.
        for (int s = 0; s < StepCount; ++s) {
            const double ratio = large.best[s] / small.best[s];
            const double limit = double(largeCells) / smallCells;
            if (s == Typing) {
                std::printf("%-28s %10.3f %10.3f %8.1f  (not judged)\n", StepNames[s],
                            small.best[s], large.best[s], ratio);
                continue;
            }
            std::printf("%-28s %10.3f %10.3f %8.1f  %s %.1f\n", StepNames[s], small.best[s],
                        large.best[s], ratio,
                        ratio <= limit ? "ok, target at most" : "OVER the target", limit);
            if (ratio > limit) {
                result = 2;
            }
        }
        std::printf("per typed cell, us:           %10.1f %10.1f %8.1f\n",
                    small.best[Typing] * 1000 / smallTyped, large.best[Typing] * 1000 / largeTyped,
                    (large.best[Typing] / largeTyped) / (small.best[Typing] / smallTyped));
    }
    return result;
}
