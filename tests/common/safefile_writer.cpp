// A second program that writes files as tabelix does, for the tests of files written under a
// temporary name:
//     safefile_writer write <path> <text>        the program writes the file itself
//     safefile_writer party <path> <text>        another party writes it, the program puts it
//                                                in place
//     safefile_writer workbook <template> <path> a print workbook made from the template
// "write" and "party" print the temporary file's path and wait for a line: "commit" puts the
// file in place ("committed" or "failed <reason>" is printed), anything else or the end of
// the input gives it up. "workbook" prints "saved" or "failed <reason>".

#include "SafeFile_unit.h"
#include "Spreadsheet_unit.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

int Finish(TSafeFile& file) {
    std::printf("%s\n", qPrintable(file.writingPath()));
    std::fflush(stdout);
    std::string line;
    if (!std::getline(std::cin, line) || line != "commit") {
        file.abandon();
        return 0;
    }
    if (!file.commit()) {
        std::printf("failed %s\n", qPrintable(file.reason()));
        return 1;
    }
    std::printf("committed\n");
    return 0;
}

int Write(const QString& path, const QByteArray& text) {
    TSafeFile file(path);
    if (!file.create() || !file.write(text)) {
        std::printf("failed %s\n", qPrintable(file.reason()));
        return 1;
    }
    return Finish(file);
}

int WriteAsAnotherParty(const QString& path, const QByteArray& text) {
    TSafeFile file(path);
    file.prepareForWriter();
    QFile party(file.writingPath());
    if (!party.open(QIODevice::WriteOnly) || party.write(text) != text.size()) {
        std::printf("failed %s\n", qPrintable(party.errorString()));
        return 1;
    }
    party.close();
    if (!file.lock()) {
        std::printf("failed to lock\n");
        return 1;
    }
    return Finish(file);
}

int WriteWorkbook(const QString& templatePath, const QString& path) {
    try {
        SpreadsheetApplication excel;
        excel.DisplayAlerts = false;
        excel.addWorkbook(templatePath);
        excel.setCellText(13, 1, "written by the second program");
        excel.saveAs(path);
    } catch (const ESpreadsheetError& e) {
        std::printf("failed %s\n", e.what());
        return 1;
    }
    std::printf("saved\n");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 4) {
        std::fprintf(stderr, "usage: safefile_writer write|party|workbook <a> <b>\n");
        return 2;
    }
    const QString& mode = arguments[1];
    if (mode == "write") {
        return Write(arguments[2], arguments[3].toUtf8());
    }
    if (mode == "party") {
        return WriteAsAnotherParty(arguments[2], arguments[3].toUtf8());
    }
    if (mode == "workbook") {
        return WriteWorkbook(arguments[2], arguments[3]);
    }
    std::fprintf(stderr, "safefile_writer: unknown mode %s\n", qPrintable(mode));
    return 2;
}
