#include "FileSizeLimit.h"
#include "PrintTemplates_unit.h"
#include "Spreadsheet_unit.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "WorkbookReader.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <map>
#include <pugixml.hpp>
#include <sys/stat.h>
#include <zip.h>

namespace {

// The package read back with libzip: part name -> content.
std::map<std::string, std::string> Unzip(const QString& path) {
    // An archive that cannot be opened gives an empty map and no error, so the failure shows up
    // later, in whatever the caller looks for.
    std::map<std::string, std::string> parts;
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (archive == nullptr) {
        return parts;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, i, 0, &stat);
        zip_file_t* file = zip_fopen_index(archive, i, 0);
        // The string gets the uncompressed length first, so the part is read straight into it and
        // zero bytes inside the data are kept.
        std::string data(stat.size, '\0');
        zip_fread(file, data.data(), stat.size);
        zip_fclose(file);
        // If two entries had the same name, the later one would replace the earlier.
        parts[stat.name] = data;
    }
    // The archive was only read, so it is discarded: zip_discard frees it without writing anything
    // back.
    zip_discard(archive);
    return parts;
}

// One saved workbook, parsed: its first sheet, styles and content types.
struct ReadBack {
    // Kept whole and not const, since tests look up further parts by name with operator[], which
    // adds an empty string for a name that is absent.
    std::map<std::string, std::string> parts;
    pugi::xml_document types, sheet, styles;

    explicit ReadBack(const QString& path) : parts(Unzip(path)) {
        // A part the package lacks is parsed as an empty string and leaves an empty document.
        // Lookups in it give null nodes and empty values, so the test fails on a comparison and
        // does not crash here.
        types.load_string(parts["[Content_Types].xml"].c_str());
        sheet.load_string(parts["xl/worksheets/sheet1.xml"].c_str());
        styles.load_string(parts["xl/styles.xml"].c_str());
    }
    // Finds a cell by its exact r attribute, whatever its row element says. A cell that is not in
    // the sheet gives a null node, on which pugixml still allows child() and attribute(), so
    // callers can chain without checking. The reference goes into the XPath as it is, so it must
    // be plain, like B13.
    pugi::xml_node cell(const char* reference) const {
        return sheet
            .select_node(
                (std::string("/worksheet/sheetData/row/c[@r='") + reference + "']").c_str())
            .node();
    }
    // Reads inline strings only, from is/t. A number keeps its value in v, so for a numeric cell
    // this returns an empty string.
    QString text(const char* reference) const {
        return QString::fromStdString(cell(reference).child("is").child("t").text().get());
    }
    // Looks for an Override of the very part first and falls back to the Default for its
    // extension, so a specific type wins over the general one. Part names in the zip have no
    // leading slash while PartName has one: xl/workbook.xml is compared as /xl/workbook.xml. An
    // empty result means that the package declares no type for the part.
    std::string contentType(const std::string& part) const {
        for (pugi::xml_node o : types.child("Types").children("Override")) {
            if (o.attribute("PartName").value() == "/" + part) {
                return o.attribute("ContentType").value();
            }
        }
        // The extension is what follows the last dot, so _rels/.rels gives rels. A name without a
        // dot gives the whole name, as npos + 1 is 0.
        const std::string extension = part.substr(part.rfind('.') + 1);
        for (pugi::xml_node d : types.child("Types").children("Default")) {
            if (extension == d.attribute("Extension").value()) {
                return d.attribute("ContentType").value();
            }
        }
        return {};
    }
    // The sides of the cell's border that are drawn thin, as "LRTB" letters.
    QString thinSides(const char* reference) const {
        const pugi::xml_node c = cell(reference);
        // The s attribute is a zero-based position in cellXfs, and a cell without it uses entry 0,
        // which is also what as_int returns for a missing attribute.
        const int style = c.attribute("s").as_int();
        pugi::xml_node xf = styles.child("styleSheet").child("cellXfs").first_child();
        // Steps forward s times: for s = 2 it passes two entries and stops at the third. An index
        // beyond the end stops at a null node.
        for (int i = 0; i < style && xf; ++i) {
            xf = xf.next_sibling("xf");
        }
        // The format entry holds no border itself, only borderId, another zero-based position,
        // this time in the borders list.
        pugi::xml_node border = styles.child("styleSheet").child("borders").first_child();
        for (int i = 0; i < xf.attribute("borderId").as_int() && border; ++i) {
            border = border.next_sibling("border");
        }
        // The letters are added in a fixed order, so a fully framed cell is LRTB and can be
        // compared as one string. A side drawn in another style than thin is left out, just like
        // one not drawn.
        QString sides;
        for (auto [name, letter] :
             {std::pair{"left", 'L'}, {"right", 'R'}, {"top", 'T'}, {"bottom", 'B'}}) {
            if (std::string(border.child(name).attribute("style").value()) == "thin") {
                sides += letter;
            }
        }
        return sides;
    }
};

// A copy of the template at `from` whose sheet has `xml` written before `before`.
bool TemplateWith(const QString& from, const QString& path, const std::string& before,
                  const std::string& xml) {
    if (!WriteFileBytes(path, FileBytes(from))) {
        return false;
    }
    std::string sheet = Unzip(path)["xl/worksheets/sheet1.xml"];
    const size_t at = sheet.find(before);
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), 0, nullptr);
    if (at == std::string::npos || archive == nullptr) {
        return false;
    }
    sheet.insert(at, xml);
    zip_source_t* source = zip_source_buffer(archive, sheet.data(), sheet.size(), 0);
    return zip_file_add(archive, "xl/worksheets/sheet1.xml", source, ZIP_FL_OVERWRITE) >= 0 &&
           zip_close(archive) == 0;
}

} // namespace

class TestSpreadsheet : public QObject {
    Q_OBJECT

private slots:
    void templatesAreValidPackages();
    void filledWorkbookReadsBack();
    void savedKindSetsTheWorkbookType();
    void failuresLeaveNoFile();
    void savedWorkbookIsReadableAsTheMaskAllows_data();
    void savedWorkbookIsReadableAsTheMaskAllows();
    void missingProgramSaysWhatToInstall();
    void spreadsheetProgramStartsInRussian_data();
    void spreadsheetProgramStartsInRussian();
    void workbookIsMarkedRussian();
    void spreadsheetProgramTakesTheTextAsRussian();
    void spreadsheetProgramReadsTheWorkbook();
    void charactersXmlCannotHoldAreLeftOut();
    void openDocumentHoldsWhatTheWorkbookHolds_data();
    void openDocumentHoldsWhatTheWorkbookHolds();
    void templateFormulasAreWorkedOutOverTheCellsWritten();
    void templateHeaderAndFooterArePrinted();
    void earlierTemplatesAreBroughtUpToDate();
};

// Checks both templates just as WriteReportTemplates leaves them, before SpreadsheetApplication
// has opened them, so a failure here points to the template writer and not to saving.
void TestSpreadsheet::templatesAreValidPackages() {
    TestProgramFolder folder;
    WriteReportTemplates(folder.path());
    for (const char* name : {"templates/razdel1.xltx", "templates/razdelsw.xltx"}) {
        ReadBack book(folder.file(name));
        QVERIFY2(!book.parts.empty(), name);
        for (const auto& [part, data] : book.parts) {
            // The content types part is the list itself and has no entry in it, so it is exempt;
            // every other part needs a type.
            QVERIFY2(part == "[Content_Types].xml" || !book.contentType(part).empty(),
                     part.c_str());
            pugi::xml_document xml;
            // Every part must parse as XML, so a binary part in a template would fail here. So
            // would an empty one, because pugixml reports an error when there is no document
            // element.
            QVERIFY2(xml.load_string(data.c_str()), part.c_str());
        }
        // The main type ending in template.main+xml is what makes the package a template and not
        // an ordinary workbook.
        QCOMPARE(book.contentType("xl/workbook.xml"),
                 "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml");
        const pugi::xml_node setup = book.sheet.child("worksheet").child("pageSetup");
        QCOMPARE(setup.attribute("paperSize").as_int(), 9); // A4
        QCOMPARE(setup.attribute("fitToHeight").as_int(), 1);
        QVERIFY(!book.text("A2").isEmpty());
    }
}

// Fills A13 to C23 with text and full borders, overwrites a few of those cells, adds others
// outside the block, then checks values, cell types, borders and the order of rows and cells in
// the saved sheet.
void TestSpreadsheet::filledWorkbookReadsBack() {
    TestProgramFolder folder;
    WriteReportTemplates(folder.path());
    SpreadsheetApplication excel;
    excel.DisplayAlerts = false;
    excel.addWorkbook(folder.file("templates/razdelsw.xltx"));
    // Written from the last cell back, so the writer has to keep rows and cells in order.
    for (int row = 23; row >= 13; --row) {
        for (int column = 3; column >= 1; --column) {
            excel.setCellText(row, column, QString("т%1:%2").arg(row).arg(column));
            // Indices 1 to 4 cover the four sides, which the LRTB checks below confirm;
            // failuresLeaveNoFile checks that 5 is refused.
            for (int index = 1; index <= 4; ++index) {
                excel.setBorderLineStyle(row, column, index, LineStyleContinuous);
            }
        }
    }
    excel.setCellText(9, 1, "Отчетный период : Май 2024 г.");
    // C15 already holds text and a border from the loop. The number has to replace the text and
    // leave the border alone, which is why C15 is also among the references checked for LRTB.
    excel.setCellNumber(15, 3, 12.5);
    // Text that looks like a number has to stay text and keep its spaces on both sides.
    excel.setCellText(16, 3, " 5 ");
    excel.setCellNumber(17, 3, 0.1);
    excel.setCellNumber(18, 3, -5);
    // Row 30 lies outside the filled block and A30 gets no text, so this shows that a border alone
    // is saved, with only the side asked for.
    excel.setBorderLineStyle(30, 1, BorderTop, LineStyleContinuous);
    excel.saveAs(folder.file("book.xlsx"));
    QVERIFY(!QFile::exists(folder.file("book.xlsx.part")));
    // nothing but the workbook of that name, no temporary file of the writer's or of libzip's
    QCOMPARE(QDir(folder.path()).entryList({"book.xlsx*"}, QDir::AllEntries | QDir::Hidden),
             QStringList{"book.xlsx"});

    ReadBack book(folder.file("book.xlsx"));
    for (const auto& [part, data] : book.parts) {
        QVERIFY2(part == "[Content_Types].xml" || !book.contentType(part).empty(), part.c_str());
    }
    // The title was never set here: it comes from the template, so this shows that opening and
    // saving keep cells nobody touched.
    QCOMPARE(book.text("A2"),
             QString("Раздел I. Сводный отчет по страховым медицинским организациям"));
    // The text stands in the cell itself and not in a shared string table; ReadBack::text depends
    // on that.
    QCOMPARE(std::string(book.cell("A9").attribute("t").value()), "inlineStr");
    QCOMPARE(book.text("A9"), QString("Отчетный период : Май 2024 г."));
    QCOMPARE(book.thinSides("A9"), QString());
    QCOMPARE(book.text("B13"), QString("т13:2"));
    QCOMPARE(book.text("C23"), QString("т23:3"));
    QCOMPARE(book.text("C16"), QString(" 5 "));
    const pugi::xml_node number = book.cell("C15");
    // In the file format a cell without a t attribute is a number, so a leftover t from the
    // earlier text would make 12.5 be read as something else.
    QVERIFY(!number.attribute("t"));
    // read as the file's format reads it, with a decimal point in every session
    QCOMPARE(QString(number.child("v").text().get()).toDouble(), 12.5);
    // The shortest text that reads back as the same number, as a spreadsheet program writes it.
    QCOMPARE(std::string(book.cell("C17").child("v").text().get()), "0.1");
    QCOMPARE(std::string(book.cell("C18").child("v").text().get()), "-5");
    for (const char* reference : {"A13", "C13", "B18", "C15", "A23", "C23"}) {
        QCOMPARE(book.thinSides(reference), QString("LRTB"));
    }
    QCOMPARE(book.thinSides("A30"), QString("T"));
    // Nothing was put to the right of column C, so row 13 must end there.
    QVERIFY(!book.cell("D13"));

    // Rows count from 1, so starting from 0 lets the first row pass. The comparison is strict,
    // which makes a repeated row number fail as well as a wrong order.
    int previousRow = 0;
    for (pugi::xml_node row : book.sheet.child("worksheet").child("sheetData").children("row")) {
        QVERIFY(row.attribute("r").as_int() > previousRow);
        previousRow = row.attribute("r").as_int();
        std::string previousCell;
        for (pugi::xml_node c : row.children("c")) {
            const std::string reference = c.attribute("r").value();
            // Within one row the digits are the same, so a longer reference means more column
            // letters. Length is compared first because Z13 comes before AA13 in the sheet,
            // although plain string order would put AA13 first. Equal references fail too.
            QVERIFY(previousCell.empty() || previousCell.size() < reference.size() ||
                    (previousCell.size() == reference.size() && previousCell < reference));
            previousCell = reference;
        }
    }
}

// Saves one open workbook twice. Without a kind the file keeps the template type it was opened
// with; Named turns it into an ordinary workbook. The second save also shows that the first one
// neither closed the workbook nor lost the text in A13.
void TestSpreadsheet::savedKindSetsTheWorkbookType() {
    TestProgramFolder folder;
    WriteReportTemplates(folder.path());
    SpreadsheetApplication excel;
    excel.addWorkbook(folder.file("templates/razdel1.xltx"));
    excel.setCellText(13, 1, "x");
    excel.saveAs(folder.file("untitled.xlsx"));
    excel.saveAs(folder.file("named.xlsx"), SpreadsheetApplication::SavedAs::Named);
    QCOMPARE(ReadBack(folder.file("untitled.xlsx")).contentType("xl/workbook.xml"),
             "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml");
    ReadBack named(folder.file("named.xlsx"));
    QCOMPARE(named.contentType("xl/workbook.xml"),
             "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml");
    QCOMPARE(named.text("A13"), QString("x"));
}

// Leads one SpreadsheetApplication through a series of failures, each of which must throw
// ESpreadsheetError and leave the object usable. The order matters: the early checks need an
// object without a workbook, the later ones need an open one.
void TestSpreadsheet::failuresLeaveNoFile() {
    TestProgramFolder folder;
    SpreadsheetApplication excel;
    // The templates are written only further down, so at this point the file does not exist.
    QVERIFY_THROWS_EXCEPTION(ESpreadsheetError,
                             excel.addWorkbook(folder.file("templates/razdel1.xltx")));
    QFile notAPackage(folder.file("broken.xltx"));
    QVERIFY(notAPackage.open(QIODevice::WriteOnly));
    notAPackage.write("not a zip");
    // Closing writes out the buffered bytes; before that, the file on disk might still be empty
    // when addWorkbook reads it.
    notAPackage.close();
    QVERIFY_THROWS_EXCEPTION(ESpreadsheetError, excel.addWorkbook(folder.file("broken.xltx")));
    // A failed open must not leave a half-open workbook behind, and setting a cell without a
    // workbook is an error, not a silent loss.
    QVERIFY(!excel.hasWorkbook());
    QVERIFY_THROWS_EXCEPTION(ESpreadsheetError, excel.setCellText(1, 1, "x"));

    WriteReportTemplates(folder.path());
    excel.addWorkbook(folder.file("templates/razdel1.xltx"));
    // Rows count from 1, so 0 is the first value outside the range, as 5 is for the border index
    // below, whose last side is 4.
    QVERIFY_THROWS_EXCEPTION(ESpreadsheetError, excel.setCellText(0, 1, "x"));
    QVERIFY_THROWS_EXCEPTION(ESpreadsheetError, excel.setBorderLineStyle(13, 1, 5, 1));
    QVERIFY_THROWS_EXCEPTION(ESpreadsheetError,
                             excel.saveAs(folder.file("no such folder/book.xlsx")));
    QVERIFY(!QFile::exists(folder.file("no such folder/book.xlsx.part")));

    // A full disk: the error gives the system's reason; no file, whole or partial, stays.
    excel.setCellText(13, 1, QString(4000, QChar(0x0416)));
    {
        // The limit lives only in this inner block, because the last save of the test has to
        // succeed without it.
        FileSizeLimit full(1024);
        QVERIFY(full.active());
        try {
            excel.saveAs(folder.file("full.xlsx"));
            QFAIL("saved on a full disk");
        } catch (const ESpreadsheetError& e) {
            // The message must name the file and give the system's text for EFBIG, the error for a
            // file grown beyond its size limit. That text comes from strerror in the session's
            // encoding, hence fromLocal8Bit, while the message itself is read as UTF-8.
            QVERIFY2(QString::fromStdString(e.what()).contains("full.xlsx"), e.what());
            QVERIFY2(QString::fromStdString(e.what()).contains(
                         QString::fromLocal8Bit(std::strerror(EFBIG))),
                     e.what());
        }
    }
    QVERIFY(!QFile::exists(folder.file("full.xlsx")));
    QVERIFY(!QFile::exists(folder.file("full.xlsx.part")));
    // The pattern also catches names the two checks above do not know, such as a temporary file
    // with a suffix of its own.
    QCOMPARE(QDir(folder.path()).entryList({"full.xlsx*"}, QDir::AllEntries | QDir::Hidden),
             QStringList());
    // The workbook must survive the failed save: the same object now writes the same path.
    excel.saveAs(folder.file("full.xlsx"));
    QVERIFY(QFile::exists(folder.file("full.xlsx")));
}

// A workbook replaced or new is readable by whoever the creation mask lets, as a file the
// user makes is: the spreadsheet program of another account may open a print.
void TestSpreadsheet::savedWorkbookIsReadableAsTheMaskAllows_data() {
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("mode");
    // The expected mode is 0666 with the bits of the mask cleared: 0666 without 002 is 0664,
    // without 022 it is 0644, and without 077 it is 0600.
    QTest::newRow("group may write") << 002 << 0664;
    QTest::newRow("others may read") << 022 << 0644;
    QTest::newRow("the owner's alone") << 077 << 0600;
}
void TestSpreadsheet::savedWorkbookIsReadableAsTheMaskAllows() {
    QFETCH(int, mask);
    QFETCH(int, mode);
    TestProgramFolder folder;
    WriteReportTemplates(folder.path());
    SpreadsheetApplication excel;
    excel.addWorkbook(folder.file("templates/razdel1.xltx"));
    const QString path = folder.file("book.xlsx");
    QVERIFY(WriteFileBytes(path, "earlier"));
    // The file to be replaced is readable by its owner alone. A save that carried the old
    // permissions over would leave 0600 and fail the first two rows.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    // The mask applies to the whole process, so it is set only around the save and put back on
    // both ways out, after success and in the catch block.
    const mode_t previous = umask(mode_t(mask));
    try {
        excel.saveAs(path);
    } catch (const ESpreadsheetError& e) {
        umask(previous);
        QFAIL(e.what());
    }
    umask(previous);
    // The word struct is needed here, since stat is also the name of the function called below.
    struct stat status {};
    QCOMPARE(stat(QFile::encodeName(path).constData(), &status), 0);
    // st_mode also holds the file type; 0777 keeps just the permission bits.
    QCOMPARE(int(status.st_mode & 0777), mode);
}

// Covers both outcomes of the search along PATH. With no program there, nothing may be started and
// one message has to name what to install; once an soffice is there, it is started with the file.
void TestSpreadsheet::missingProgramSaysWhatToInstall() {
    TestProgramFolder folder;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(folder.path()));
    bool ran = false;
    // Takes the place of really starting a program. It reports success and notes the call, so an
    // unwanted start shows up in ran.
    folder.ui().programRunner = [&](const QString&, const QStringList&, bool) {
        ran = true;
        return Interaction::RunResult{true, 0, {}};
    };
    const bool opened = OpenInSpreadsheetProgram(folder.file("book.xlsx"));
    qputenv("PATH", path);
    QVERIFY(!opened);
    QVERIFY(!ran);
    QCOMPARE(folder.ui().messages.size(), 1);
    QVERIFY(folder.ui().messages[0].text.contains("LibreOffice Calc"));

    // A program on the PATH is started without waiting, with the file.
    QVERIFY(WriteExecutable(folder.file("soffice"), QByteArray()));
    QStringList arguments;
    // Starts as true, so the check below passes only if the runner was really called with false.
    bool waited = true;
    folder.ui().programRunner = [&](const QString&, const QStringList& a, bool wait) {
        arguments = a;
        waited = wait;
        return Interaction::RunResult{true, 0, {}};
    };
    qputenv("PATH", QFile::encodeName(folder.path()));
    const bool started = OpenInSpreadsheetProgram(folder.file("book.xlsx"));
    qputenv("PATH", path);
    QVERIFY(started);
    QVERIFY(!waited);
    QVERIFY(arguments.contains(folder.file("book.xlsx")));
}

// Calc is started in Russian whatever the session's language settings: the program that
// stands in for it, started through the desktop's seam as a person's Calc is, tells the
// environment and the arguments it got.
void TestSpreadsheet::spreadsheetProgramStartsInRussian_data() {
    QTest::addColumn<QStringList>("session"); // NAME=value, or NAME alone to unset it
    QTest::newRow("LANG unset") << QStringList{"LANG", "LC_ALL", "LANGUAGE"};
    QTest::newRow("an English session")
        << QStringList{"LANG=en_US.UTF-8", "LC_ALL=en_US.UTF-8", "LANGUAGE=en_US:en"};
    QTest::newRow("a Russian session with English messages")
        << QStringList{"LANG=ru_RU.UTF-8", "LC_ALL", "LC_MESSAGES=C", "LANGUAGE"};
}
void TestSpreadsheet::spreadsheetProgramStartsInRussian() {
    QFETCH(QStringList, session);
    TestProgramFolder folder;
    QVERIFY(
        WriteExecutable(folder.file("soffice"),
                        "printf '%s\\n' \"LC_ALL=$LC_ALL\" \"LANG=$LANG\" \"LANGUAGE=$LANGUAGE\" "
                        "\"LC_MESSAGES=$LC_MESSAGES\" \"$@\" > '" +
                            QFile::encodeName(folder.file("calc.txt")) + "'"));
    QMap<QByteArray, QByteArray> previous;
    for (const char* name : {"PATH", "LANG", "LC_ALL", "LANGUAGE", "LC_MESSAGES"}) {
        previous[name] = qgetenv(name);
    }
    qputenv("PATH", QFile::encodeName(folder.path()));
    for (const QString& setting : session) {
        const QByteArray name = setting.section('=', 0, 0).toLatin1();
        setting.contains('=') ? qputenv(name, setting.section('=', 1).toLatin1()) : qunsetenv(name);
    }
    const bool started = OpenInSpreadsheetProgram(folder.file("book.xlsx"));
    for (auto value = previous.cbegin(); value != previous.cend(); ++value) {
        value->isNull() ? qunsetenv(value.key()) : qputenv(value.key(), *value);
    }
    QVERIFY(started);
    // a detached program: waited for as long as a busy machine takes to start it
    QTRY_VERIFY_WITH_TIMEOUT(folder.lines("calc.txt").size() == 6, 60000);
    const QString messages = session.contains("LC_MESSAGES=C") ? "C" : QString();
    QCOMPARE(folder.lines("calc.txt"),
             (QStringList{"LC_ALL=ru_RU.UTF-8", "LANG=ru_RU.UTF-8", "LANGUAGE=ru_RU:ru",
                          "LC_MESSAGES=" + messages, "--calc", folder.file("book.xlsx")}));
    QVERIFY(folder.ui().messages.isEmpty());
}

// The saved workbook says that its text is Russian in its core properties, as the
// spreadsheet programs write it; a template's own core properties keep the rest of theirs.
void TestSpreadsheet::workbookIsMarkedRussian() {
    TestProgramFolder folder;
    WriteReportTemplates(folder.path());
    SpreadsheetApplication excel;
    excel.addWorkbook(folder.file(SummaryTemplateName));
    excel.setCellText(9, 1, "Отчетный период : Май 2024 г.");
    excel.saveAs(folder.file("book.xlsx"));
    // The second save starts from a workbook already marked once, so the count of one relationship
    // below shows that the mark is not added again.
    excel.saveAs(folder.file("again.xlsx"));
    for (const char* name : {"book.xlsx", "again.xlsx"}) {
        ReadBack book(folder.file(name));
        QCOMPARE(book.contentType("docProps/core.xml"),
                 std::string("application/vnd.openxmlformats-package.core-properties+xml"));
        pugi::xml_document rels;
        rels.load_string(book.parts["_rels/.rels"].c_str());
        // pugixml does not resolve namespaces, so the elements are found by the names as written
        // in the file.
        QCOMPARE(
            rels.select_nodes("/Relationships/Relationship[@Target='docProps/core.xml']").size(),
            size_t(1));
        pugi::xml_document core;
        QVERIFY(core.load_string(book.parts["docProps/core.xml"].c_str()));
        QCOMPARE(QString(core.document_element().child("dc:language").text().get()),
                 QString("ru-RU"));
    }
    // another reader reads the mark the same
    const WorkbookContents read = ReadWorkbook(folder.file("book.xlsx"));
    QVERIFY2(read.ok, qPrintable(read.error));
    QCOMPARE(read.text("A9"), QString("Отчетный период : Май 2024 г."));

    // a template with core properties of its own, under another prefix
    QVERIFY(WriteFileBytes(folder.file("own.xltx"), FileBytes(folder.file(SummaryTemplateName))));
    {
        // Opened without ZIP_RDONLY, because the copy of the template is changed in place.
        zip_t* archive =
            zip_open(QFile::encodeName(folder.file("own.xltx")).constData(), 0, nullptr);
        QVERIFY(archive);
        // The prefix e stands for the namespace that usually has dc, so the language element has
        // to be found by namespace and not by prefix. Its en-US must be replaced, while the
        // creator must stay.
        const std::string own =
            R"(<?xml version="1.0" encoding="UTF-8"?><cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:e="http://purl.org/dc/elements/1.1/"><e:creator>ВТКУ</e:creator><e:language>en-US</e:language></cp:coreProperties>)";
        // The part also has an unusual name and an absolute target, so it can be found only by
        // following the relationship.
        const std::string rels =
            R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="/docProps/own.xml"/></Relationships>)";
        // The pairs hold pointers to the two strings, not copies. libzip does not copy the buffers
        // and reads them only in zip_close, so the data must outlive this loop.
        for (const auto& [name, data] :
             {std::pair{"docProps/own.xml", &own}, {"_rels/.rels", &rels}}) {
            zip_source_t* source = zip_source_buffer(archive, data->data(), data->size(), 0);
            // The template already has _rels/.rels, and without the overwrite flag adding a second
            // one would fail.
            QVERIFY(zip_file_add(archive, name, source, ZIP_FL_OVERWRITE) >= 0);
        }
        // The new parts reach the disk only now, so the archive must be closed before addWorkbook
        // opens the file.
        QCOMPARE(zip_close(archive), 0);
    }
    SpreadsheetApplication fromOwn;
    fromOwn.addWorkbook(folder.file("own.xltx"));
    fromOwn.saveAs(folder.file("own.xlsx"));
    ReadBack own(folder.file("own.xlsx"));
    // The existing properties part is updated where it is; a second one under the usual name would
    // leave two.
    QVERIFY(own.parts.count("docProps/core.xml") == 0);
    pugi::xml_document core;
    QVERIFY(core.load_string(own.parts["docProps/own.xml"].c_str()));
    QCOMPARE(QString(core.document_element().child("e:language").text().get()), QString("ru-RU"));
    QCOMPARE(QString(core.document_element().child("e:creator").text().get()), QString("ВТКУ"));
}

// A real LibreOffice Calc, started as the program starts it from a session without language
// settings, takes the workbook's text as Russian; started plainly from that session, as
// English.
void TestSpreadsheet::spreadsheetProgramTakesTheTextAsRussian() {
    const QString soffice = FindSpreadsheetProgram();
    if (soffice.isEmpty()) {
        QSKIP("no spreadsheet program installed");
    }
    TestProgramFolder folder;
    WriteReportTemplates(folder.path());
    SpreadsheetApplication excel;
    excel.addWorkbook(folder.file(SummaryTemplateName));
    excel.setCellText(13, 1, "Число обращений застрахованных лиц");
    excel.saveAs(folder.file("book.xlsx"));
    // The document language Calc gives the text: that of the default cell style.
    const auto language = [&](bool asTheProgramStartsIt) {
        // A new profile for each run keeps the settings of the user's own LibreOffice out of the
        // result and avoids a clash with an instance already running.
        QTemporaryDir profile;
        QTemporaryDir out;
        const QStringList arguments{"-env:UserInstallation=file://" + profile.path(),
                                    "--headless",
                                    "--convert-to",
                                    "ods",
                                    "--outdir",
                                    out.path(),
                                    folder.file("book.xlsx")};
        QStringList command = asTheProgramStartsIt ? SpreadsheetProgramCommand(soffice, arguments)
                                                   : QStringList{soffice} + arguments;
        QProcess convert;
        QProcessEnvironment session = QProcessEnvironment::systemEnvironment();
        // Removed from the child's environment only; the test's own process keeps its settings.
        for (const char* name : {"LANG", "LC_ALL", "LANGUAGE", "LC_MESSAGES", "LC_CTYPE"}) {
            session.remove(name);
        }
        convert.setProcessEnvironment(session);
        // The list is passed by reference, so by the time start runs it has lost its first item,
        // the program, and holds just the arguments.
        convert.start(command.takeFirst(), command);
        // Waits up to three minutes. Failures are returned as text in place of the language, so
        // the comparison below prints the reason.
        if (!convert.waitForFinished(180000) || convert.exitCode() != 0) {
            return QString("soffice failed: ") + convert.readAllStandardError();
        }
        // An ods file is a zip package as well, so Unzip serves here too.
        const auto parts = Unzip(out.path() + "/book.ods");
        pugi::xml_document styles;
        // The part is counted first because at() throws for a missing name.
        if (parts.count("styles.xml") == 0 || !styles.load_string(parts.at("styles.xml").c_str())) {
            return QString("no styles.xml");
        }
        const pugi::xml_node properties =
            styles
                .select_node("//style:default-style[@style:family='table-cell']"
                             "/style:text-properties")
                .node();
        return QString("%1-%2").arg(properties.attribute("fo:language").value(),
                                    properties.attribute("fo:country").value());
    };
    QCOMPARE(language(true), QString("ru-RU"));
    // The control run: the same workbook started plainly comes out as English, so the Russian
    // above is due to what SpreadsheetProgramCommand adds.
    QCOMPARE(language(false), QString("en-US"));
}

void TestSpreadsheet::spreadsheetProgramReadsTheWorkbook() {
    if (FindSpreadsheetProgram().isEmpty()) {
        QSKIP("no spreadsheet program installed");
    }
    TestProgramFolder folder;
    WriteReportTemplates(folder.path());
    SpreadsheetApplication excel;
    excel.addWorkbook(folder.file("templates/razdelsw.xltx"));
    excel.setCellText(9, 1, "Отчетный период : Май 2024 г.");
    excel.setCellText(13, 1, "Строка 01");
    // B13 is left empty, so the CSV line has an empty field between the text and the number.
    excel.setCellNumber(13, 3, 12.5);
    excel.setBorderLineStyle(13, 1, BorderLeft, LineStyleContinuous);
    excel.saveAs(folder.file("book.xlsx"));
    QString error;
    // The cells as shown in a session with the decimal point, whatever this one's.
    const QByteArray session = qgetenv("LC_ALL");
    qputenv("LC_ALL", "C.UTF-8");
    const QString csv =
        ConvertWithSpreadsheetProgram(folder.file("book.xlsx"), "csv", folder.path(), &error);
    // A null array means that the variable was unset before, so it is removed again and not left
    // as an empty string.
    session.isNull() ? qunsetenv("LC_ALL") : qputenv("LC_ALL", session);
    QVERIFY2(!csv.isEmpty(), qPrintable(error));
    QFile converted(csv);
    QVERIFY(converted.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(converted.readAll());
    QVERIFY2(content.contains("Отчетный период : Май 2024 г."), qPrintable(content));
    // the value column shows four decimals
    QVERIFY2(content.contains("Строка 01,,12.5000"), qPrintable(content));
}

// A stored text with a control character must not break the sheet: every later cell is
// still there for another reader.
void TestSpreadsheet::charactersXmlCannotHoldAreLeftOut() {
    TestProgramFolder folder;
    WriteReportTemplates(folder.path());
    SpreadsheetApplication excel;
    excel.addWorkbook(folder.file("templates/razdelsw.xltx"));
    // XML 1.0 allows none of these three control characters, not even as character references, so
    // they are dropped and the digits around them close up to 123.
    excel.setCellText(13, 3, QString("1") + QChar(0x01) + "2" + QChar(0x1A) + QChar(0x0B) + "3");
    // A tab is allowed and must stay, while the lone surrogate and U+FFFE must go. The emoji is
    // itself two surrogates in a QString, so the filter has to tell a proper pair from a single
    // half.
    excel.setCellText(14, 3, QString("a\tb") + QChar(0xD800) + QChar(0xFFFE) + "😀");
    excel.setCellText(15, 3, "после");
    excel.saveAs(folder.file("book.xlsx"));
    const WorkbookContents book = ReadWorkbook(folder.file("book.xlsx"));
    QVERIFY2(book.ok, qPrintable(book.error));
    QCOMPARE(book.text("C13"), QString("123"));
    QCOMPARE(book.text("C14"), QString("a\tb😀"));
    QCOMPARE(book.text("C15"), QString("после"));
}

void TestSpreadsheet::openDocumentHoldsWhatTheWorkbookHolds_data() {
    QTest::addColumn<bool>("savedByCalc");
    QTest::newRow("the program's template") << false;
    // shared strings and the styles LibreOffice writes, as in a template a user edited in Calc
    QTest::newRow("a template saved by LibreOffice") << true;
}

// The same filled workbook saved as .xlsx and as .ods reads the same: texts (spaces, tabs and
// lines kept), numbers and their formats, borders, merged cells; the .ods's page style has the
// Russian name.
void TestSpreadsheet::openDocumentHoldsWhatTheWorkbookHolds() {
    QFETCH(bool, savedByCalc);
    TestProgramFolder folder;
    WriteReportTemplates(folder.path());
    QString templatePath = folder.file(SummaryTemplateName);
    if (savedByCalc) {
        if (FindSpreadsheetProgram().isEmpty()) {
            QSKIP("no spreadsheet program installed");
        }
        QVERIFY(QFile::copy(templatePath, folder.file("calc.xlsx")));
        QString error;
        const QString saved = ConvertWithSpreadsheetProgram(folder.file("calc.xlsx"), "xlsx",
                                                            folder.file("templates"), &error);
        QVERIFY2(!saved.isEmpty(), qPrintable(error));
        QVERIFY(Unzip(saved).count("xl/sharedStrings.xml"));
        templatePath = saved;
    }
    SpreadsheetApplication excel;
    excel.addWorkbook(templatePath);
    excel.setCellText(7, 1, "Организация : ГБУЗ \"Тальминская больница\" (ЛПУ № 101)");
    excel.mergeCells(7, 1, 4);
    excel.setCellText(9, 1, "Отчетный период : Май 2024 г.");
    excel.setCellText(13, 1, "  два  пробела\tи\nвторая строка ");
    excel.setCellText(13, 3, "12,5");
    excel.setCellNumber(14, 3, 0);
    excel.setCellNumberAsItIs(15, 3, 25);
    excel.setCellNumberAsItIs(16, 3, -2.5);
    for (int column = 1; column <= 4; ++column) {
        for (int index = BorderLeft; index <= BorderBottom; ++index) {
            excel.setBorderLineStyle(13, column, index, LineStyleContinuous);
        }
    }
    excel.setBorderLineStyle(14, 2, BorderBottom, LineStyleContinuous);
    excel.saveAs(folder.file("book.xlsx"));
    excel.saveAsOpenDocument(folder.file("book.ods"));
    const WorkbookContents xlsx = ReadWorkbook(folder.file("book.xlsx"));
    const WorkbookContents ods = ReadWorkbook(folder.file("book.ods"));
    QVERIFY2(xlsx.ok, qPrintable(xlsx.error));
    QVERIFY2(ods.ok, qPrintable(ods.error));
    QCOMPARE(ods.sheet, xlsx.sheet);
    QCOMPARE(ods.cells.keys(), xlsx.cells.keys());
    for (const QString& cell : xlsx.cells.keys()) {
        QCOMPARE(ods.cells[cell].number, xlsx.cells[cell].number);
        QCOMPARE(ods.cells[cell].value, xlsx.cells[cell].value);
        QCOMPARE(ods.cells[cell].format, xlsx.cells[cell].format);
    }
    QCOMPARE(ods.text("A13"), QString("  два  пробела\tи\nвторая строка "));
    QCOMPARE(ods.borders, xlsx.borders);
    QCOMPARE(ods.borders.value("B14"), QString("B"));
    QCOMPARE(ods.merged, xlsx.merged);
    QCOMPARE(ods.pageStyle, QString("Отчет"));
}

// A template's formulas, one shared between two cells among them, go into the OpenDocument file,
// where LibreOffice works them out over the values written.
void TestSpreadsheet::templateFormulasAreWorkedOutOverTheCellsWritten() {
    if (FindSpreadsheetProgram().isEmpty()) {
        QSKIP("no spreadsheet program installed");
    }
    TestProgramFolder folder;
    WriteReportTemplates(folder.path());
    const QString path = folder.file("formulas.xltx");
    QVERIFY(TemplateWith(
        folder.file(SummaryTemplateName), path, "</sheetData>",
        R"(<row r="30"><c r="C30"><f>SUM(C13:C14)*2</f><v>0</v></c></row>)"
        R"(<row r="31"><c r="C31"><f t="shared" ref="C31:C32" si="0">C13+1</f><v>1</v></c></row>)"
        R"(<row r="32"><c r="C32"><f t="shared" si="0"/><v>1</v></c></row>)"
        R"(<row r="33"><c r="A33" t="str"><f>IF(C13&gt;1,"a,b","c")</f><v>c</v></c></row>)"
        R"(<row r="34"><c r="C34"><f>'Лист1'!$C$13+ROUND(C14,0)</f><v>0</v></c></row>)"));
    SpreadsheetApplication excel;
    excel.addWorkbook(path);
    excel.setCellNumber(13, 3, 10);
    excel.setCellNumber(14, 3, 2.5);
    excel.saveAsOpenDocument(folder.file("book.ods"));
    QString error;
    const QByteArray session = qgetenv("LC_ALL");
    qputenv("LC_ALL", "C.UTF-8");
    const QString csv =
        ConvertWithSpreadsheetProgram(folder.file("book.ods"), "csv", folder.path(), &error);
    session.isNull() ? qunsetenv("LC_ALL") : qputenv("LC_ALL", session);
    QVERIFY2(!csv.isEmpty(), qPrintable(error));
    const QStringList lines = QString::fromUtf8(FileBytes(csv)).split('\n');
    QVERIFY2(lines.size() >= 34, qPrintable(lines.join('\n')));
    QCOMPARE(lines[29], QString(",,25.0000"));
    QCOMPARE(lines[30], QString(",,11.0000"));
    QCOMPARE(lines[31], QString(",,3.5000"));
    QCOMPARE(lines[32], QString("\"a,b\",,"));
    QCOMPARE(lines[33], QString(",,13.0000"));
}

// A template's page header and footer, with the sheet's name, the page number and the page
// count in them, are printed.
void TestSpreadsheet::templateHeaderAndFooterArePrinted() {
    if (FindSpreadsheetProgram().isEmpty()) {
        QSKIP("no spreadsheet program installed");
    }
    TestProgramFolder folder;
    WriteReportTemplates(folder.path());
    const QString path = folder.file("header.xltx");
    QVERIFY(TemplateWith(folder.file(Razdel1TemplateName), path, "</worksheet>",
                         R"(<headerFooter><oddHeader>&amp;L&amp;"Arial,Bold"&amp;12Отчет )"
                         R"(&amp;A&amp;RВТКУ</oddHeader><oddFooter>&amp;CСтраница &amp;P из )"
                         R"(&amp;N</oddFooter></headerFooter>)"));
    SpreadsheetApplication excel;
    excel.addWorkbook(path);
    excel.setCellText(13, 1, "Строка 01");
    excel.saveAsOpenDocument(folder.file("book.ods"));
    QString error;
    const QString pdf =
        ConvertWithSpreadsheetProgram(folder.file("book.ods"), "pdf", folder.path(), &error);
    QVERIFY2(!pdf.isEmpty(), qPrintable(error));
    QProcess text;
    text.start("pdftotext", {"-layout", "-enc", "UTF-8", pdf, "-"});
    QVERIFY(text.waitForFinished(60000));
    QStringList lines;
    for (const QString& line : QString::fromUtf8(text.readAllStandardOutput()).split('\n')) {
        if (!line.simplified().isEmpty()) {
            lines << line.simplified();
        }
    }
    QVERIFY2(lines.size() > 2, qPrintable(lines.join('\n')));
    QCOMPARE(lines.first(), QString("Отчет Лист1 ВТКУ"));
    QVERIFY2(lines.contains("Строка 01"), qPrintable(lines.join('\n')));
    QCOMPARE(lines.last(), QString("Страница 1 из 1"));
}

// A template the program wrote with an earlier title, and nobody changed since, gets this
// version's; one a user changed, or one of this version, is kept; a missing one is made
// only when asked.
void TestSpreadsheet::earlierTemplatesAreBroughtUpToDate() {
    TestProgramFolder folder;
    const QString razdel1 = folder.file(Razdel1TemplateName);
    WriteReportTemplate(razdel1, "Раздел I. Отчет страховой медицинской организации",
                        "Форма раздела I за отчетный период");
    QCOMPARE(WriteReportTemplates(folder.path(), true, false), QStringList{razdel1});
    QCOMPARE(ReadBack(razdel1).text("A2"),
             QString("Раздел I. Отчет об обращениях застрахованных лиц"));
    QVERIFY(!QFile::exists(folder.file(SummaryTemplateName)));
    QCOMPARE(WriteReportTemplates(folder.path(), true, false), QStringList());
    const QString summary = folder.file(SummaryTemplateName);
    WriteReportTemplate(summary, "Раздел I. Сводный отчет по страховым медицинским организациям",
                        "Итоги граф 3 строк 01 - 09 по всем СМО за отчетный период");
    QCOMPARE(WriteReportTemplates(folder.path(), true, false), QStringList{summary});
    QCOMPARE(ReadBack(summary).text("A4"),
             QString("Итоги графы 3 по строкам 01–09 по всем СМО за отчетный период"));
    QVERIFY(QFile::remove(summary));

    // a user's own template is kept
    WriteReportTemplate(razdel1, "Раздел I. Отчет страховой медицинской организации",
                        "Своя подпись");
    QCOMPARE(WriteReportTemplates(folder.path(), true),
             QStringList{folder.file(SummaryTemplateName)});
    QCOMPARE(ReadBack(razdel1).text("A4"), QString("Своя подпись"));
}

QTEST_MAIN(TestSpreadsheet)
#include "test_spreadsheet.moc"
