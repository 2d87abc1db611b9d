#include "Print_unit.h"

#include "Messages_unit.h"
#include "OwnOrganisation_unit.h"
#include "ProgramFolder.h"
#include "Strings_unit.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

QString NewPrintPath(const QString& stem) {
    const QString folder = ProgramPath(PrintFolderName);
    if (!QDir().mkpath(folder)) {
        throw ESpreadsheetError(
            ("Не удается создать папку " + QDir::toNativeSeparators(folder)).toStdString());
    }
    const QString base = stem + "_" + QDateTime::currentDateTime().toString("yyyyMMdd_hhmmss");
    QString path = QDir(folder).filePath(base + ".xlsx");
    // A workbook printed earlier may still be open in the spreadsheet program.
    for (int n = 2; QFileInfo::exists(path) || QFileInfo::exists(path + ".part"); ++n) {
        path = QDir(folder).filePath(base + "_" + QString::number(n) + ".xlsx");
    }
    return path;
}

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

int WriteFormCells(SpreadsheetApplication& excel, const Razdel1Cells& cells, int rows,
                   int columns) {
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= columns; ++c) {
            excel.setCellText(FirstFormRow - 1 + r, c, cells.value({r, c}).value);
        }
    }
    return FirstFormRow - 1 + rows;
}

void DrawCellBorders(SpreadsheetApplication& excel, int firstRow, int lastRow, int columns) {
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int c = 1; c <= columns; ++c) {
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
        excel.saveAs(path, SpreadsheetApplication::SavedAs::Untitled);
    } catch (const ESpreadsheetError& e) {
        ShowApplicationError(QString::fromStdString(e.what()));
        return false;
    }
    return OpenInSpreadsheetProgram(path);
}

namespace {

// The lines "tabelix.log" keeps of a print's failure and of its start.
constexpr int FailureLogLines = 200;
constexpr int StartLogLines = 75;

} // namespace

bool PrintRazdel1Form(IbDatabase& database, const Razdel1PrintedForm& form, QWidget* owner) {
    const QString header = "Наименование СМО : " + form.smoName +
                           ". Отчетный период : " + MonthNames().value(form.period.month() - 1) +
                           " " + QString::number(form.period.year()) + " г.";
    Razdel1Cells stored;
    Razdel1Failure failure;
    if (!ReadCells(database, form.guid, stored, &failure)) {
        ShowAndLogFailure(failure.queryMessage(), FailureLogLines, owner);
        return false;
    }

    SpreadsheetApplication excel;
    if (!StartPrint(excel, Razdel1TemplateName)) {
        return false;
    }
    WriteLog(ProgramPath(MainLogName), "Подготовка отчета по разделу 1 к печати.", StartLogLines);
    excel.setCellText(OrganisationRow, 1, OrganisationLine());
    excel.setCellText(HeaderRow, 1, header);
    const int lastRow = WriteFormCells(excel, stored, form.rows, form.cols);
    DrawCellBorders(excel, FirstFormRow, lastRow, form.cols);
    return ShowPrint(
        excel, QString("razdel1_%1_smo%2").arg(form.period.toString("yyyy-MM")).arg(form.smoId));
}

bool PrintMonthSummary(IbDatabase& database, const Razdel1PrintedMonth& month, QWidget* owner) {
    const Razdel1Summary summary = SummariseMonth(database, month.forms, month.rows, month.cols);
    if (summary.failure) {
        ShowAndLogFailure(summary.failure->queryMessage(), FailureLogLines, owner);
        return false;
    }
    if (!summary.refusal.isEmpty()) {
        ShowApplicationError(summary.refusal);
        return false;
    }

    SpreadsheetApplication excel;
    if (!StartPrint(excel, SummaryTemplateName)) {
        return false;
    }
    WriteLog(ProgramPath(MainLogName), "Подготовка сводного отчета по разделу 1 к печати.",
             StartLogLines);
    excel.setCellText(OrganisationRow, 1, OrganisationLine());
    excel.setCellText(HeaderRow, 1, "Отчетный период : " + month.month + " " + month.year + " г.");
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
    return ShowPrint(excel, "svod_razdel1_" + month.period.toString("yyyy-MM"));
}
