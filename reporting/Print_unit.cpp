#include "Print_unit.h"

#include "Clock_unit.h"
#include "Interaction.h"
#include "Messages_unit.h"
#include "OwnOrganisation_unit.h"
#include "ProgramFolder.h"
#include "Strings_unit.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

QString NewPrintPath(const QString& stem, const QString& extension) {
    const QString folder = ProgramPath(PrintFolderName);
    if (!QDir().mkpath(folder)) {
        throw ESpreadsheetError(
            ("Не удается создать папку " + QDir::toNativeSeparators(folder)).toStdString());
    }
    const QString base = stem + "_" + Now().toString("yyyyMMdd_hhmmss");
    const QString suffix = "." + extension;
    QString path = QDir(folder).filePath(base + suffix);
    // A print made earlier may still be open in the spreadsheet program or the viewer, and
    // another workstation may print into the folder in the same second: the name is taken at
    // once by an empty file made here (never through a link), which the print then replaces
    // whole, and a name already taken goes on to the next one.
    for (int n = 2;; ++n) {
        QFile reserved(path);
        if (reserved.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            return path;
        }
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
            throw ESpreadsheetError(("Не удается создать файл " + QDir::toNativeSeparators(path) +
                                     " : " + reserved.errorString())
                                        .toStdString());
        }
        path = QDir(folder).filePath(base + "_" + QString::number(n) + suffix);
    }
}

namespace {

// A print that was not written gives its name back: the empty file that took it goes.
void DropReservedPrint(const QString& path) {
    const QFileInfo file(path);
    // Only an empty regular file is removed; one that already has content is kept, even though the
    // print was reported as failed.
    if (file.isFile() && !file.isSymLink() && file.size() == 0) {
        QFile::remove(path);
    }
}

} // namespace

// Must succeed before cells are written, as it adds the workbook they go into. The application
// stays hidden while it is filled, until ShowPrint makes it visible. On false the error has been
// shown.
bool StartPrint(SpreadsheetApplication& excel, const char* templateName) {
    if (FindSpreadsheetProgram().isEmpty()) {
        ShowApplicationError(SpreadsheetProgramMissingText());
        return false;
    }
    excel.DisplayAlerts = false;
    excel.Visible = false;
    try {
        excel.addWorkbook(ProgramPath(templateName));
    } catch (const ESpreadsheetError& e) {
        ShowApplicationError(QString::fromStdString(e.what()) +
                             ". Шаблоны печати создает программа подготовки папки программы: "
                             "выполните \"tabelix-prepare " +
                             QDir::toNativeSeparators(ProgramFolder()) +
                             "\" (или scripts/setup.sh run), она создаст недостающие шаблоны.");
        return false;
    }
    return true;
}

// Form row 1 lands in sheet row FirstFormRow, and the last sheet row written is returned for
// DrawCellBorders. An absent cell is written as an empty text rather than skipped, so it also
// clears what an earlier form left there. With no rows the result is FirstFormRow - 1, an empty
// range for the borders.
int WriteFormCells(SpreadsheetApplication& excel, const Razdel1Cells& cells, int rows,
                   int columns) {
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= columns; ++c) {
            excel.setCellText(FirstFormRow - 1 + r, c, cells.value({r, c}).value);
        }
    }
    return FirstFormRow - 1 + rows;
}

void WriteOrganisationLine(SpreadsheetApplication& excel, int columns) {
    excel.setCellText(OrganisationRow, 1, OrganisationLine());
    // A long name would wrap in the first column, cut at the row's height: the line spans the
    // printed width.
    excel.mergeCells(OrganisationRow, 1, qMax(ValueColumn, columns));
}

void DrawCellBorders(SpreadsheetApplication& excel, int firstRow, int lastRow, int columns) {
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int c = 1; c <= columns; ++c) {
            // Relies on the border indexes from BorderLeft to BorderBottom being consecutive.
            for (int index = BorderLeft; index <= BorderBottom; ++index) {
                excel.setBorderLineStyle(row, c, index, LineStyleContinuous);
            }
        }
    }
}

bool ShowPrint(SpreadsheetApplication& excel, const QString& stem) {
    excel.Visible = true;
    QString path;
    try {
        path = NewPrintPath(stem);
        excel.saveAsOpenDocument(path, SpreadsheetApplication::SavedAs::Untitled);
    } catch (const ESpreadsheetError& e) {
        if (!path.isEmpty()) {
            DropReservedPrint(path);
        }
        ShowApplicationError(QString::fromStdString(e.what()));
        return false;
    }
    return OpenInSpreadsheetProgram(path);
}

bool ShowPdfPrint(const TPdfPrint& print, const QString& stem) {
    QString path;
    try {
        path = NewPrintPath(stem, "pdf");
    } catch (const ESpreadsheetError& e) {
        ShowApplicationError(QString::fromStdString(e.what()));
        return false;
    }
    QString reason;
    if (!WritePdfPrint(print, path, &reason)) {
        DropReservedPrint(path);
        ShowApplicationError(QString("Не удается записать файл %1 : %2")
                                 .arg(QDir::toNativeSeparators(path), reason));
        return false;
    }
    const QString shown = QDir::toNativeSeparators(path);
    const Interaction::RunResult result =
        UserInteraction().openFile(PdfViewerProgram, path, [shown](int exitCode) {
            // The launcher found no program for PDF files: the file is there all the same.
            UserInteraction().showMessage(
                nullptr, "Ошибка!",
                QString("Не удается открыть отчет: %1 завершилась с кодом %2 (нет программы "
                        "просмотра PDF?). Отчет сохранен в %3.")
                    .arg(PdfViewerProgram, QString::number(exitCode), shown),
                Interaction::Icon::Error);
        });
    if (!result.started) {
        UserInteraction().showMessage(
            nullptr, "Ошибка!",
            QString("Не удается запустить %1 : %2. Отчет сохранен в %3.")
                .arg(PdfViewerProgram, result.startError, QDir::toNativeSeparators(path)),
            Interaction::Icon::Error);
        return false;
    }
    return true;
}

namespace {

// The titles of the print templates, which the PDF print carries as well.
struct TPrintTitles {
    const char* title;
    const char* subtitle;
};
constexpr TPrintTitles Razdel1Titles{"Раздел I. Отчет об обращениях застрахованных лиц",
                                     "Форма раздела I за отчетный период"};
constexpr TPrintTitles SummaryTitles{
    "Раздел I. Сводный отчет по страховым медицинским организациям",
    "Итоги графы 3 по строкам 01–09 по всем СМО за отчетный период"};
// The column titles: the rows above line 01.
constexpr int HeadRows = LineRow(1) - 1;

// The texts of a form's cells R = 1..`rows`, C = 1..`columns`; an absent cell is empty.
QList<QStringList> FormTexts(const Razdel1Cells& cells, int rows, int columns) {
    QList<QStringList> texts;
    texts.reserve(rows);
    for (int r = 1; r <= rows; ++r) {
        QStringList row;
        row.reserve(columns);
        for (int c = 1; c <= columns; ++c) {
            row << cells.value({r, c}).value;
        }
        texts << row;
    }
    return texts;
}

TPdfPrint PdfPrintOf(const TPrintTitles& titles, const QString& header, int columns,
                     QList<QStringList> rows) {
    TPdfPrint print;
    print.title = titles.title;
    print.subtitle = titles.subtitle;
    print.organisation = OrganisationLine();
    print.header = header;
    print.columns = columns;
    print.rows = std::move(rows);
    // May exceed the number of rows, as in a summary without forms; the page division limits it to
    // the rows there are.
    print.headRows = HeadRows;
    return print;
}

// A total of ten-thousandths as the spreadsheet program, which runs in Russian, shows the
// number: 12,5, 3,0001, 0, -2,5.
QString TotalText(qint64 tenThousandths) {
    // Negated as an unsigned number, because the lowest qint64 has no positive counterpart and
    // negating it directly would overflow.
    const quint64 magnitude =
        tenThousandths < 0 ? 0 - quint64(tenThousandths) : quint64(tenThousandths);
    QString text = QString::number(magnitude / 10000);
    // Padding to four digits keeps the place value: 30001 splits into 3 and "0001" and gives
    // 3,0001, where an unpadded 1 would read as 3,1. For 125000 the fraction "5000" loses its
    // zeros and gives 12,5; for 30000 nothing is left of it and the comma is dropped too.
    QString fraction = QString("%1").arg(magnitude % 10000, 4, 10, QChar('0'));
    while (fraction.endsWith('0')) {
        fraction.chop(1);
    }
    if (!fraction.isEmpty()) {
        text += "," + fraction;
    }
    // The sign comes from the original value, since the whole part can be zero: -5000 gives -0,5.
    return tenThousandths < 0 ? "-" + text : text;
}

// The last step of a print, which shows its own failure.
Outcome ShownPrint(bool opened) {
    return opened ? Outcome::success() : Outcome::reported();
}

// The summary as its workbook holds it: the texts of the last form (of none, no table) with
// the totals over them.
TPdfPrint SummaryPdfPrint(const Razdel1Summary& summary, const QString& header, int rows,
                          int columns) {
    QList<QStringList> texts;
    if (!summary.formCells.isEmpty()) {
        texts = FormTexts(summary.formCells.last(), rows, columns);
    }
    for (auto total = summary.totals.cbegin(); total != summary.totals.cend(); ++total) {
        // A total whose row or column lies outside the table is skipped, as indexing the lists
        // there would be out of range. Without forms the table has no rows, so no total is placed.
        if (total.key() >= 1 && total.key() <= texts.size() && ValueColumn <= columns) {
            texts[total.key() - 1][ValueColumn - 1] = TotalText(total.value());
        }
    }
    return PdfPrintOf(SummaryTitles, header, columns, std::move(texts));
}

} // namespace

Outcome PrintRazdel1Form(IbDatabase& database, const Razdel1PrintedForm& form) {
    const QString header = "Наименование СМО : " + form.smoName +
                           ". Отчетный период : " + MonthNames().value(form.period.month() - 1) +
                           " " + QString::number(form.period.year()) + " г.";
    Razdel1Cells stored;
    Razdel1Failure failure;
    if (!ReadCells(database, form.guid, stored, &failure)) {
        return Outcome::failure(failure.queryMessage(), LongLogLines);
    }

    const QString stem =
        QString("razdel1_%1_smo%2").arg(form.period.toString("yyyy-MM")).arg(form.smoId);
    const QString started = "Подготовка отчета по разделу 1 к печати.";
    if (FindSpreadsheetProgram().isEmpty()) {
        WriteLog(ProgramPath(MainLogName), started, NoticeLogLines);
        return ShownPrint(ShowPdfPrint(
            PdfPrintOf(Razdel1Titles, header, form.cols, FormTexts(stored, form.rows, form.cols)),
            stem));
    }

    SpreadsheetApplication excel;
    if (!StartPrint(excel, Razdel1TemplateName)) {
        return Outcome::reported();
    }
    WriteLog(ProgramPath(MainLogName), started, NoticeLogLines);
    WriteOrganisationLine(excel, form.cols);
    excel.setCellText(HeaderRow, 1, header);
    const int lastRow = WriteFormCells(excel, stored, form.rows, form.cols);
    DrawCellBorders(excel, FirstFormRow, lastRow, form.cols);
    return ShownPrint(ShowPrint(excel, stem));
}

Outcome PrintMonthSummary(IbDatabase& database, const Razdel1PrintedMonth& month) {
    const Razdel1Summary summary = SummariseMonth(database, month.forms, month.rows, month.cols);
    if (summary.failed()) {
        return summary;
    }

    const QString stem = "svod_razdel1_" + month.period.toString("yyyy-MM");
    const QString started = "Подготовка сводного отчета по разделу 1 к печати.";
    const QString header = "Отчетный период : " + month.month + " " + month.year + " г.";
    if (FindSpreadsheetProgram().isEmpty()) {
        WriteLog(ProgramPath(MainLogName), started, NoticeLogLines);
        return ShownPrint(
            ShowPdfPrint(SummaryPdfPrint(summary, header, month.rows, month.cols), stem));
    }

    SpreadsheetApplication excel;
    if (!StartPrint(excel, SummaryTemplateName)) {
        return Outcome::reported();
    }
    WriteLog(ProgramPath(MainLogName), started, NoticeLogLines);
    WriteOrganisationLine(excel, month.cols);
    excel.setCellText(HeaderRow, 1, header);
    // Each form writes the same cells: the texts of the last one in SMO_ID order stay.
    int lastRow = FirstFormRow - 1;
    for (const Razdel1Cells& cells : summary.formCells) {
        lastRow = WriteFormCells(excel, cells, month.rows, month.cols);
    }
    for (auto total = summary.totals.cbegin(); total != summary.totals.cend(); ++total) {
        // counts of people show as 25, sums as 12.5: each as its value is
        excel.setCellNumberAsItIs(FirstFormRow - 1 + total.key(), ValueColumn,
                                  double(total.value()) / 10000.0);
    }
    DrawCellBorders(excel, FirstFormRow, lastRow, month.cols);
    return ShownPrint(ShowPrint(excel, stem));
}
