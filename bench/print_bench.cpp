// Prints Section I forms into workbooks as the windows do, on an embedded database, without
// opening the spreadsheet program (a stand-in "soffice" on the PATH is found, and its start is
// answered without running it):
// - the print of a form (F5 of the entry window) for forms of 99, 999 and 9,999 rows by 3
//   columns (a form sent to the fund has at most 999 rows; 9,999 is a stress case, stored
//   after widening R of the bench's own database);
// - F7 of the summary window for a month of 1 and of 30 forms of the sample template.
// Each print is timed with the window's events handled, the best of three kept (one untimed
// first), and every workbook written is read back with the tests' reader
// (tests/support/read_workbook.py) to check that it holds every cell and every border. Prints the
// times and their ratios against the targets: 999 rows at most about 12 times 99 rows (10 times the
// rows), 9,999 rows about a second, 30 forms at most about 35 times one form.
//
//     print_bench      (run with QT_QPA_PLATFORM=offscreen where there is no display; needs
//                       Python 3)

#include "BenchProgram.h"
#include "FbClient.h"
#include "IBFunctions_unit.h"
#include "Interaction.h"
#include "Messages_unit.h"
#include "ModalForm.h"
#include "PrintTemplates_unit.h"
#include "Print_unit.h"
#include "ProgramFolder.h"
#include "Razdel1Rules_unit.h"
#include "SampleTemplates.h"
#include "Schema_unit.h"
#include "Spreadsheet_unit.h"
#include "StatusBar.h"
#include "dm_unit.h"
#include "form_File146Razdel1.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>

namespace {

BenchInteraction* seam = nullptr;

QString Guid(int n) {
    return QString("{00000000-0000-0000-0000-%1}").arg(n, 12, 10, QChar('0'));
}

// A stored form of `rows` rows by 3 columns for company `smoId` in January of `year`: the
// titles in rows 1 and 2, a text and a line number in columns 1 and 2, a number in column 3.
bool StoreForm(const QString& guid, int smoId, int year, int rows) {
    if (!ExecuteSql(dm->IBDB,
                    "insert into rp_rep (guid, org_id, db, trep_id, status, err, smo_id, "
                    "date_strok) values (:G, 501, :DB, 1, 1, 1, :SMO, :CAPTION)",
                    false, {guid, QDate(year, 1, 1), smoId, "Январь " + QString::number(year)})) {
        return Fail("the form's row");
    }
    IbStatement insert;
    insert.setDatabase(&dm->IBDB);
    insert.setTransaction(dm->IBDB.defaultTransaction());
    insert.setSql("insert into rp_cell (guid, r, c, v) values (:G, :R, :C, :V)");
    // The values keep the form's rules, which the summary checks: line 02 is lines 03 and 04
    // together, line 07 is not above line 06.
    const auto value = [smoId](int r) {
        const auto base = [smoId](int row) { return (row * 7 + smoId) % 1000; };
        return r == LineRow(2)   ? base(LineRow(3)) + base(LineRow(4))
               : r == LineRow(7) ? 0
                                 : base(r);
    };
    try {
        for (int r = 0; r <= rows; ++r) {
            for (int c = 1; c <= 3; ++c) {
                if (r == 0 && c > 1) {
                    break; // the company's cell
                }
                const QString text = r == 0   ? QString::number(smoId)
                                     : r <= 2 ? QString("Графа %1").arg(c)
                                     : c == 1 ? QString("Показатель %1").arg(r - 2)
                                     : c == 2 ? QString("%1").arg(r - 2, 2, 10, QChar('0'))
                                              : QString::number(value(r));
                insert.params()[0].setValue(guid);
                insert.params()[1].setValue(r);
                insert.params()[2].setValue(c);
                insert.params()[3].setValue(text);
                insert.execute();
            }
        }
        dm->IBDB.defaultTransaction()->commit();
    } catch (const IbError& e) {
        return Fail("the form's cells: " + e.text());
    }
    return true;
}

// The workbook the last print wrote: the newest file of the print folder.
QString LastPrint() {
    const QFileInfoList files =
        QDir(ProgramPath(PrintFolderName)).entryInfoList({"*.ods"}, QDir::Files, QDir::Time);
    return files.isEmpty() ? QString() : files.first().filePath();
}

// Reads the workbook back with the tests' reader (not the program's code): every cell of the
// form's rows holds a value and has its four borders, and no row below them holds anything.
bool Complete(const QString& path, int rows) {
    const int first = FirstFormRow;
    const int last = FirstFormRow + rows - 1;
    QProcess python;
    python.start("/usr/bin/python3", {TABELIX_READ_WORKBOOK_SCRIPT, path});
    if (!python.waitForFinished(600000) || python.exitCode() != 0) {
        return Fail("read_workbook.py could not read " + path + ": " +
                    QString::fromUtf8(python.readAllStandardError()));
    }
    const QJsonObject read = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    int values = 0;
    int bordered = 0;
    int lastRow = 0;
    const QRegularExpression reference("^([A-Z]+)([0-9]+)$");
    const auto count = [&](const QJsonObject& cells, const std::function<bool(QJsonValue)>& holds,
                           int& found) {
        for (auto it = cells.begin(); it != cells.end(); ++it) {
            const QRegularExpressionMatch match = reference.match(it.key());
            const int row = match.captured(2).toInt();
            lastRow = std::max(lastRow, row);
            if (row >= first && row <= last && match.captured(1).size() == 1 &&
                match.captured(1)[0] <= 'C' && holds(it.value())) {
                ++found;
            }
        }
    };
    count(
        read["cells"].toObject(), [](const QJsonValue&) { return true; }, values);
    count(
        read["borders"].toObject(), [](const QJsonValue& sides) { return sides == "LRTB"; },
        bordered);
    const int cells = rows * 3;
    if (values != cells || bordered != cells || lastRow != last) {
        return Fail(QString("%1: %2 values and %3 bordered cells of %4, last row %5 of %6")
                        .arg(path)
                        .arg(values)
                        .arg(bordered)
                        .arg(cells)
                        .arg(lastRow)
                        .arg(last));
    }
    return true;
}

// The print of a formed form, as F5 of the entry window calls it; the best of three timed
// prints, in ms, or a negative value when a print did not do what it should.
double PrintForm(QWidget* owner, const QString& guid, int year, int rows) {
    const Razdel1PrintedForm form{guid, "Росгосстрах-Тальминск", 12, QDate(year, 1, 1), rows, 3};
    double best = std::numeric_limits<double>::infinity();
    for (int round = 0; round <= 3; ++round) {
        seam->messages.clear();
        const int started = seam->programsStarted;
        const qint64 time = Timed([&] { ShowFailure(PrintRazdel1Form(dm->IBDB, form), owner); });
        if (!seam->messages.isEmpty() || seam->programsStarted != started + 1) {
            Fail("F5 showed: " + seam->messages.join(" | "));
            return -1;
        }
        if (round > 0) {
            best = std::min(best, time / 1e6);
        }
    }
    return Complete(LastPrint(), rows) ? best : -1;
}

// F7 of the summary window for January of `year`; the best of three timed prints, in ms.
double PrintMonth(QWidget* owner, int year) {
    double best = std::numeric_limits<double>::infinity();
    bool ok = true;
    seam->driver = [&](QDialog* dialog) {
        auto* form = qobject_cast<Tformfile146Razdel1*>(dialog);
        if (!form) {
            ok = Fail("the summary window did not open");
            return;
        }
        form->ComboBox1->setCurrentIndex(form->ComboBox1->findText("Январь"));
        form->ComboBox2->setEditText(QString::number(year));
        for (int round = 0; round <= 3 && ok; ++round) {
            seam->messages.clear();
            const int started = seam->programsStarted;
            const qint64 time = Timed([&] { form->formPrintRazdel1CreateExecute(); });
            if (!seam->messages.isEmpty() || seam->programsStarted != started + 1) {
                ok = Fail("F7 showed: " + seam->messages.join(" | "));
            }
            if (round > 0) {
                best = std::min(best, time / 1e6);
            }
        }
    };
    Tformfile146Razdel1* window = nullptr;
    ShowModalForm(window, owner);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    seam->driver = nullptr;
    return ok && Complete(LastPrint(), 11) ? best : -1;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    BenchProgram program("print_bench");
    seam = &program.interaction;
    // The spreadsheet program is found on the PATH; its start goes to the seam.
    const QString bin = program.path() + "/bin";
    QDir().mkpath(bin);
    QFile calc(bin + "/soffice");
    if (!calc.open(QIODevice::WriteOnly) || calc.write("#!/bin/sh\nexit 0\n") <= 0) {
        Fail("no stand-in soffice");
        return 1;
    }
    calc.close();
    calc.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", QFile::encodeName(bin) + ":" + qgetenv("PATH"));
    if (!program.start()) {
        return 1;
    }
    QMainWindow& window = program.window;
    WriteReportTemplates(program.path());
    int result = 1;
    // Rows beyond 999 need a wider R than the fund's files have: this database alone gets it.
    if (!ExecuteSql(dm->IBDB, "alter table rp_cell alter r type integer", true) ||
        !ExecuteSql(dm->IBDB,
                    "insert into lpuinfo (tiporg, org_id, name) values (1, 501, 'Больница')",
                    true)) {
        Fail("the database could not be prepared");
    } else {
        // The thirty companies alone are active: the fund's own entry has no form.
        bool stored =
            ExecuteSql(dm->IBDB, "update smo set prizn_old = 'Tr' where smo_id = 0", true);
        for (int smo = 1; smo <= 30 && stored; ++smo) {
            stored =
                ExecuteSql(dm->IBDB,
                           "insert into smo (smo_id, name, prizn_old) values (:ID, :NAME, "
                           "'Fa')",
                           true, {smo + 100, QString("Компания %1").arg(smo, 2, 10, QChar('0'))});
        }
        // one company in 2015, thirty in 2016; the forms to print in 2020 to 2022
        stored = stored && StoreForm(Guid(1), 101, 2015, 11);
        for (int smo = 1; smo <= 30 && stored; ++smo) {
            stored = StoreForm(Guid(100 + smo), 100 + smo, 2016, 11);
        }
        const int sizes[3] = {99, 999, 9999};
        for (int i = 0; i < 3 && stored; ++i) {
            stored = StoreForm(Guid(1000 + i), 12, 2020 + i, sizes[i]);
        }
        double form[3] = {-1, -1, -1};
        for (int i = 0; i < 3 && stored; ++i) {
            form[i] = PrintForm(&window, Guid(1000 + i), 2020 + i, sizes[i]);
        }
        // A month of one form: only the first company is active then.
        ExecuteSql(dm->IBDB, "update smo set prizn_old = 'Tr' where smo_id > 101", true);
        const double one = stored ? PrintMonth(&window, 2015) : -1;
        ExecuteSql(dm->IBDB, "update smo set prizn_old = 'Fa' where smo_id > 100", true);
        const double thirty = stored ? PrintMonth(&window, 2016) : -1;
        if (stored && form[0] > 0 && form[1] > 0 && form[2] > 0 && one > 0 && thirty > 0) {
            result = 0;
            const auto judge = [&](double ratio, double limit) {
                if (ratio > limit) {
                    result = 2;
                }
                return ratio <= limit ? "ok, target at most" : "OVER the target";
            };
            std::printf("F5, best of 3, ms:   99 rows %9.1f   999 rows %9.1f   9,999 rows %9.1f\n",
                        form[0], form[1], form[2]);
            std::printf("F5 999 / 99 rows:    %6.1f  %s 12\n", form[1] / form[0],
                        judge(form[1] / form[0], 12));
            std::printf("F5 9,999 / 999 rows: %6.1f  %s 12\n", form[2] / form[1],
                        judge(form[2] / form[1], 12));
            std::printf("F5 9,999 rows:       %6.2f s  %s about 1 s\n", form[2] / 1000,
                        form[2] <= 1500 ? "ok," : "OVER,");
            std::printf("F7, best of 3, ms:   1 form %9.1f   30 forms %9.1f\n", one, thirty);
            std::printf("F7 30 / 1 form:      %6.1f  %s 35\n", thirty / one,
                        judge(thirty / one, 35));
            std::printf("every workbook read back: complete\n");
        }
    }
    return result;
}
