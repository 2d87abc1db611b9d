#include "WorkbookReader.h"

#include "Spreadsheet_unit.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

WorkbookContents ReadWorkbook(const QString& path) {
    WorkbookContents contents;
    QProcess reader;
    // Debian's python3-openpyxl is installed for the system's interpreter.
    reader.start("/usr/bin/python3", {TABELIX_READ_WORKBOOK_SCRIPT, path});
    if (!reader.waitForFinished(60000) || reader.exitStatus() != QProcess::NormalExit ||
        reader.exitCode() != 0) {
        contents.error = "read_workbook.py: " + QString::fromUtf8(reader.readAllStandardError()) +
                         reader.errorString();
        return contents;
    }
    QJsonParseError parseError;
    const QJsonObject root =
        QJsonDocument::fromJson(reader.readAllStandardOutput(), &parseError).object();
    if (parseError.error != QJsonParseError::NoError) {
        contents.error = parseError.errorString();
        return contents;
    }
    contents.sheet = root.value("sheet").toString();
    contents.pageStyle = root.value("pageStyle").toString();
    const QJsonObject cells = root.value("cells").toObject();
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        const QJsonObject cell = it.value().toObject();
        contents.cells.insert(it.key(),
                              {cell.value("type").toString() == "n",
                               cell.value("value").toVariant(), cell.value("format").toString()});
    }
    for (const QJsonValue range : root.value("merged").toArray()) {
        contents.merged << range.toString();
    }
    const QJsonObject borders = root.value("borders").toObject();
    for (auto it = borders.begin(); it != borders.end(); ++it) {
        contents.borders.insert(it.key(), it.value().toString());
    }
    contents.ok = true;
    return contents;
}

QString ConvertWithSpreadsheetProgram(const QString& path, const QString& format,
                                      const QString& folder, QString* error) {
    // `error` must point to a string, as each failure writes to it. On success it is left
    // untouched.
    const QString soffice = FindSpreadsheetProgram();
    if (soffice.isEmpty()) {
        *error = "no spreadsheet program";
        return {};
    }
    // A profile of its own: a LibreOffice that was killed leaves a recovery dialog behind.
    QTemporaryDir profile;
    // CSV in UTF-8 (76), separated by commas, texts in double quotes, cells as shown.
    const QString filter =
        format == "csv" ? "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true" : format;
    // Declared after `profile`, so the process object goes first and the folder is not removed
    // under a running program.
    QProcess convert;
    convert.start(soffice, {"-env:UserInstallation=file://" + profile.path(), "--headless",
                            "--convert-to", filter, "--outdir", folder, path});
    if (!convert.waitForFinished(180000) || convert.exitCode() != 0) {
        *error =
            "soffice: " + QString::fromUtf8(convert.readAllStandardError()) + convert.errorString();
        return {};
    }
    // Only the last suffix is replaced: a.b.xls converted to csv is looked for as a.b.csv.
    const QString converted = folder + "/" + QFileInfo(path).completeBaseName() + "." + format;
    // An exit code of 0 does not prove that a file was written, so its presence is checked too.
    if (!QFileInfo::exists(converted)) {
        *error = "soffice wrote no file: " + QString::fromUtf8(convert.readAllStandardOutput());
        return {};
    }
    return converted;
}
