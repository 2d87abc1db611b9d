#include "Print_unit.h"

#include "Messages_unit.h"

#include "ProgramFolder.h"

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
