// The prints on a desk without a spreadsheet program (none on the PATH), on a real database:
// F5 of the entry window and F7 of the summary window write the table as a PDF file into the
// print folder and hand it to the desktop's viewer through the recording seam, which records
// the start instead of making it. Each file is read back by poppler's tools, not the program's
// code: pdftotext -layout for its texts, pdfinfo for the page size and count, pdffonts for the
// embedded fonts. The system's locale is Russian, so numbers are typed with the decimal comma.

#include "DataModuleFixture.h"
#include "FileSizeLimit.h"
#include "IBFunctions_unit.h"
#include "Inifiles_unit.h"
#include "Messages_unit.h"
#include "PrintTemplates_unit.h"
#include "Print_unit.h"
#include "Razdel1Rules_unit.h"
#include "Razdel1_unit.h"
#include "Spreadsheet_unit.h"
#include "StoredForms.h"
#include "TestFiles.h"
#include "dm_unit.h"
#include "form_EnterRazdel1.h"
#include "form_File146Razdel1.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// What one of poppler's tools says about a file.
struct ToolOutput {
    bool ran = false;
    QString text;
    QString error;
};

ToolOutput RunTool(const QString& tool, const QStringList& arguments) {
    ToolOutput output;
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) {
        output.error = tool + " is missing: apt-get install poppler-utils";
        return output;
    }
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        output.error = tool + " failed: " + QString::fromUtf8(process.readAllStandardError());
        return output;
    }
    output.ran = true;
    output.text = QString::fromUtf8(process.readAllStandardOutput());
    return output;
}

// The PDF file's pages as pdftotext -layout lays them out.
QStringList PdfPages(const QString& path, QString* error) {
    const ToolOutput out = RunTool("pdftotext", {"-layout", "-enc", "UTF-8", path, "-"});
    *error = out.error;
    QStringList pages = out.text.split('\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) {
        pages.removeLast();
    }
    return pages;
}

// "Pages:" and "Page size:" of pdfinfo.
struct PdfInfo {
    int pages = 0;
    double width = 0;
    double height = 0;
    QString title;
    QString error;
};

PdfInfo ReadPdfInfo(const QString& path) {
    PdfInfo info;
    const ToolOutput out = RunTool("pdfinfo", {path});
    info.error = out.error;
    const QRegularExpressionMatch pages =
        QRegularExpression("^Pages:\\s+(\\d+)", QRegularExpression::MultilineOption)
            .match(out.text);
    const QRegularExpressionMatch size =
        QRegularExpression("^Page size:\\s+([0-9.]+) x ([0-9.]+) pts",
                           QRegularExpression::MultilineOption)
            .match(out.text);
    const QRegularExpressionMatch title =
        QRegularExpression("^Title:\\s+(.*)$", QRegularExpression::MultilineOption).match(out.text);
    info.pages = pages.captured(1).toInt();
    info.width = size.captured(1).toDouble();
    info.height = size.captured(2).toDouble();
    info.title = title.captured(1).trimmed();
    return info;
}

// The fonts of pdffonts: each with whether it is embedded.
QList<std::pair<QString, bool>> PdfFonts(const QString& path, QString* error) {
    const ToolOutput out = RunTool("pdffonts", {path});
    *error = out.error;
    QList<std::pair<QString, bool>> fonts;
    const QStringList lines = out.text.split('\n', Qt::SkipEmptyParts);
    // a heading line, a line of dashes, then one line per font: name type encoding emb ...
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QStringList words = lines[i].split(' ', Qt::SkipEmptyParts);
        const qsizetype emb = words.size() - 5; // emb sub uni object ID
        if (emb > 0) {
            fonts << std::pair{words[0], words[emb] == "yes"};
        }
    }
    return fonts;
}

// A line of the layout that holds these texts in this order, with blanks between them.
QRegularExpression RowPattern(const QStringList& texts) {
    QStringList escaped;
    for (const QString& text : texts) {
        escaped << QRegularExpression::escape(text);
    }
    return QRegularExpression("^[ \\t]*" + escaped.join("[ \\t]+") + "[ \\t]*$",
                              QRegularExpression::MultilineOption);
}

// How many lines of the layout are such a line.
int CountRows(const QString& text, const QRegularExpression& pattern) {
    int count = 0;
    for (auto match = pattern.globalMatch(text); match.hasNext(); match.next()) {
        ++count;
    }
    return count;
}

} // namespace

class TestPdfPrint : public QObject {
    Q_OBJECT

    std::unique_ptr<DataModuleFixture> f;
    QList<QStringList> started;
    QByteArray path_;
    // What the seam answers for the viewer's start.
    Interaction::RunResult viewerStart{true, 0, QString()};

    RecordingInteraction& ui() { return f->folder.ui(); }
    QStringList log() { return f->folder.logTexts(MainLogName); }
    QStringList printed() {
        return QDir(f->folder.file(PrintFolderName)).entryList(QDir::Files, QDir::Name);
    }
    // No spreadsheet program: the PATH holds only the program folder, which has none.
    void hideSpreadsheetProgram() { qputenv("PATH", QFile::encodeName(f->folder.path())); }
    void restorePath() { qputenv("PATH", path_); }

    // The file the last print handed to the viewer, checked to be what was started.
    QString viewedPdf() {
        if (started.isEmpty()) {
            return QString();
        }
        return started.last().value(1);
    }
    void verifyViewerStarted(const QString& prefix) {
        QCOMPARE(started.size(), 1);
        QCOMPARE(started[0].size(), 2);
        QCOMPARE(started[0][0], QString(PdfViewerProgram));
        const QFileInfo file(started[0][1]);
        QCOMPARE(file.absolutePath(), f->folder.file(PrintFolderName));
        QVERIFY2(file.fileName().startsWith(prefix), qPrintable(file.fileName()));
        QVERIFY2(file.fileName().endsWith(".pdf"), qPrintable(file.fileName()));
        QCOMPARE(printed(), QStringList{file.fileName()}); // and no temporary file beside it
    }
    // An A4 page in portrait, every font embedded; `pages` gets the page count.
    void verifyA4WithEmbeddedFonts(const QString& path, int& pages) {
        const PdfInfo info = ReadPdfInfo(path);
        QVERIFY2(info.error.isEmpty(), qPrintable(info.error));
        QCOMPARE(qRound(info.width), 595);
        QCOMPARE(qRound(info.height), 842);
        QString error;
        const auto fonts = PdfFonts(path, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(!fonts.isEmpty());
        for (const auto& [name, embedded] : fonts) {
            QVERIFY2(embedded, qPrintable(name));
        }
        pages = info.pages;
    }

    void addForm(int smoId, const QMap<QString, QString>& cells) {
        AddMay2024Form(*f, smoId, cells);
    }
    // A May 2024 form of 999 rows by 3 columns: the column titles in rows 1 and 2, then
    // "<name> N", the code NNN and the value "V,5" in row N + 2, where V is N times 10.
    void addLongForm(int smoId, const QString& name) {
        addForm(smoId, {{"1,1", "Наименование показателя"},
                        {"1,2", "Код"},
                        {"1,3", "Значение"},
                        {"2,1", "1"},
                        {"2,2", "2"},
                        {"2,3", "3"}});
        f->exec(
            QString(
                "execute block as declare r integer = 3; begin "
                "while (r <= 999) do begin "
                "insert into rp_cell (guid, r, c, v) values ('%1', :r, 1, '%2 ' || (:r - 2)); "
                "insert into rp_cell (guid, r, c, v) values ('%1', :r, 2, lpad(:r - 2, 3, '0')); "
                "insert into rp_cell (guid, r, c, v) values ('%1', :r, 3, ((:r - 2) * 10) || "
                "',5'); "
                "r = r + 1; end end")
                .arg(Guid(smoId), name));
    }
    void enter(const std::function<void(TformEnterRazdel1*)>& drive) {
        DriveNextModal<TformEnterRazdel1>(ui(), drive);
        ShowModalForm(formEnterRazdel1, f->window.get());
    }
    void pressF7(const QString& month, const QString& year) {
        DriveNextModal<Tformfile146Razdel1>(ui(), [&](Tformfile146Razdel1* form) {
            form->ComboBox1->setEditText(month);
            form->ComboBox2->setEditText(year);
            Press(form, Qt::Key_F7);
            QVERIFY(form->isVisible());
        });
        ShowModalForm(formfile146Razdel1, f->window.get());
    }
    // Forms the May 2024 form of "О'Кей-Мед" (F2) and saves `values` of lines 01, 02, ... (F4).
    static void formAndSave(TformEnterRazdel1* form, const QStringList& values) {
        form->ComboBox1->setEditText("Май");
        form->ComboBox2->setEditText("2024");
        form->RxDBComboBox1->setCurrentIndex(form->RxDBComboBox1->findText("О'Кей-Мед"));
        Press(form, Qt::Key_F2);
        for (int line = 1; line <= values.size(); ++line) {
            QVERIFY(form->DataSource4->setData(form->DataSource4->index(line + 1, 2),
                                               values[line - 1]));
        }
        Press(form, Qt::Key_F4);
    }
    // The forms of May 2024 that count.
    QList<Razdel1MonthForm> monthForms() {
        QList<Razdel1MonthForm> forms;
        Razdel1Failure failure;
        if (!ReadMonthForms(dm->IBDB, 5, Razdel1TrepId, QDate(2024, 5, 1), forms, &failure)) {
            qWarning("%s", qPrintable(failure.queryMessage()));
        }
        return forms;
    }
    // Those forms printed as a summary of `rows` by `cols`.
    bool printMonth(const QList<Razdel1MonthForm>& forms, int rows, int cols) {
        return ShowFailure(
            PrintMonthSummary(dm->IBDB, {"Май", "2024", QDate(2024, 5, 1), forms, rows, cols}),
            f->window.get());
    }
    // Every page of a long print: the title block, the column titles, the page's number; the
    // rows "<name> 1" to "<name> 997" each once, in order, with their code and `value`.
    void verifyLongPrint(const QString& path, const QString& title, const QString& header,
                         const QString& name, const std::function<QString(int)>& value) {
        QString error;
        const QStringList pages = PdfPages(path, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        int pageCount = 0;
        verifyA4WithEmbeddedFonts(path, pageCount);
        QCOMPARE(int(pages.size()), pageCount);
        QVERIFY2(pageCount >= 10, qPrintable(QString::number(pageCount))); // 999 rows
        const QRegularExpression head = RowPattern({"Наименование показателя", "Код", "Значение"});
        for (int p = 0; p < pageCount; ++p) {
            const QString& page = pages[p];
            QVERIFY2(page.contains(title), qPrintable(QString::number(p + 1)));
            QVERIFY2(page.contains(header), qPrintable(QString::number(p + 1)));
            QVERIFY2(page.contains("Организация : Абазинская больница (ЛПУ № 5)"),
                     qPrintable(QString::number(p + 1)));
            QVERIFY2(CountRows(page, head) == 1, qPrintable(page));
            QVERIFY2(page.contains(QString("Страница %1 из %2").arg(p + 1).arg(pageCount)),
                     qPrintable(page));
            // the column titles come before the page's first line
            const qsizetype firstLine = page.indexOf(name + " ");
            QVERIFY2(firstLine > page.indexOf(head), qPrintable(page));
        }
        // every line once, in order, whole: its name, code and value on one line of the layout
        QStringList lines;
        const QRegularExpression row("^[ \\t]*" + QRegularExpression::escape(name) +
                                         " (\\d+)[ \\t]+(\\d{3})[ \\t]+(\\S+)[ \\t]*$",
                                     QRegularExpression::MultilineOption);
        for (auto match = row.globalMatch(pages.join('\n')); match.hasNext();) {
            const QRegularExpressionMatch one = match.next();
            lines << one.captured(1) + " " + one.captured(2) + " " + one.captured(3);
        }
        QStringList expected;
        for (int n = 1; n <= 997; ++n) {
            expected << QString("%1 %2 %3").arg(n).arg(n, 3, 10, QChar('0')).arg(value(n));
        }
        QCOMPARE(lines, expected);
    }

private slots:
    void init() {
        path_ = qgetenv("PATH");
        f = std::make_unique<DataModuleFixture>();
        QVERIFY_SQL(*f, f->startDataModule(true));
        WriteReportTemplates(f->folder.path());
        f->storeTestCompanies();
        f->exec("insert into lpuinfo (tiporg, org_id, name) values (1, 5, 'Абазинская больница')");
        IniWriteString(SettingsFileName, "Init", "TypeOrg", "ЛПУ");
        IniWriteString(SettingsFileName, "Init", "NumberOrg", "5");
        IniWriteString(SettingsFileName, "Init", "NameOrg", "Абазинская больница");
        started.clear();
        viewerStart = {true, 0, QString()};
        ui().programRunner = [this](const QString& program, const QStringList& arguments, bool) {
            started << (QStringList{program} + arguments);
            return viewerStart;
        };
        ui().messages.clear();
    }
    void cleanup() {
        restorePath();
        f.reset();
    }

    // F5 of a saved form: the PDF holds the title block, the column titles and every line
    // with its name, code and stored value (a value not saved is not printed), on one A4 page.
    void f5WritesThePdf() {
        QString guid;
        enter([&](TformEnterRazdel1* form) {
            formAndSave(form, {"12,5", "10", "7", "3"});
            guid = form->CurrentGuid;
            QVERIFY(form->DataSource4->setData(form->DataSource4->index(2, 2), "999")); // unsaved
            ui().answers << Interaction::Button::No; // the 999 dropped
            hideSpreadsheetProgram();
            Press(form, Qt::Key_F5);
            restorePath();
            // the grid shows what was printed
            QCOMPARE(form->DataSource4->text(2, 2), QString("12,5"));
        });
        QCOMPARE(ui().takeShown("Подтверждение"),
                 QString("Введенные значения не сохранены. Сохранить их?"));
        QCOMPARE(ui().texts(), QStringList{"Данные сохранены. Нажмите любую клавишу..."});
        verifyViewerStarted("razdel1_2024-05_smo7_");
        QVERIFY(log().contains("Подготовка отчета по разделу 1 к печати."));

        const QString path = viewedPdf();
        int pageCount = 0;
        verifyA4WithEmbeddedFonts(path, pageCount);
        QCOMPARE(pageCount, 1);
        QCOMPARE(ReadPdfInfo(path).title,
                 QString("Раздел I. Отчет об обращениях застрахованных лиц"));
        QString error;
        const QStringList pages = PdfPages(path, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(pages.size(), 1);
        const QString text = pages[0];
        for (const char* line :
             {"Раздел I. Отчет об обращениях застрахованных лиц",
              "Форма раздела I за отчетный период", "Организация : Абазинская больница (ЛПУ № 5)",
              "Наименование СМО : О'Кей-Мед. Отчетный период : Май 2024 г."}) {
            QVERIFY2(text.contains(RowPattern({line})), qPrintable(text));
        }
        // the lines as stored: the template's names and codes, the saved values
        Razdel1Cells cells;
        Razdel1Failure failure;
        QVERIFY(ReadCells(dm->IBDB, guid, cells, &failure));
        const QStringList values = {"12,5", "10", "7", "3", "", "", "", "", ""};
        for (int line = 1; line <= 9; ++line) {
            const int r = LineRow(line);
            QCOMPARE(cells.value({r, 3}).value, values[line - 1]);
            QStringList row = {cells.value({r, 1}).value, cells.value({r, 2}).value};
            QCOMPARE(row[1], QString("%1").arg(line, 2, 10, QChar('0')));
            if (!values[line - 1].isEmpty()) {
                row << values[line - 1];
            }
            QVERIFY2(text.contains(RowPattern(row)), qPrintable(row.join(" | ") + "\n" + text));
        }
        QStringList head;
        for (int c = 1; c <= 3; ++c) {
            head << cells.value({1, c}).value;
        }
        QVERIFY2(text.contains(RowPattern(head)), qPrintable(text));
        QVERIFY(!text.contains("999"));
        QVERIFY(!text.contains("Страница")); // one page needs no number
    }

    // F7 of May 2024: the summary's PDF holds the totals of lines 01 to 09 written as the
    // spreadsheet program shows them, and the last form's texts elsewhere.
    void f7WritesThePdf() {
        AddMonthOfTotals(*f);
        hideSpreadsheetProgram();
        pressF7("Май", "2024");
        restorePath();
        QVERIFY2(ui().messages.isEmpty(), qPrintable(ui().texts().join('\n')));
        verifyViewerStarted("svod_razdel1_2024-05_");
        QVERIFY(log().contains("Подготовка сводного отчета по разделу 1 к печати."));

        const QString path = viewedPdf();
        int pageCount = 0;
        verifyA4WithEmbeddedFonts(path, pageCount);
        QCOMPARE(pageCount, 1);
        QString error;
        const QStringList pages = PdfPages(path, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(pages.size(), 1);
        const QString text = pages[0];
        for (const char* line : {"Раздел I. Сводный отчет по страховым медицинским организациям",
                                 "Итоги графы 3 по строкам 01–09 по всем СМО за отчетный период",
                                 "Организация : Абазинская больница (ЛПУ № 5)",
                                 "Отчетный период : Май 2024 г.", "Показатель 12"}) {
            QVERIFY2(text.contains(RowPattern({line})), qPrintable(text));
        }
        // 10 + 2,5 + empty; 0 three times; 5 and -5; 1,0001 + 2; line 10 and column 4 are the
        // last form's texts
        for (const QStringList& row :
             QList<QStringList>{{"12,5", "x12"}, {"0"}, {"0"}, {"3,0001"}, {"1200"}}) {
            QVERIFY2(text.contains(RowPattern(row)), qPrintable(row.join(" | ") + "\n" + text));
        }
        QCOMPARE(CountRows(text, RowPattern({"0"})), 2);
        for (const char* absent : {"x3", "x7", "-5", "12,5000", "300", "700"}) {
            QVERIFY2(!text.contains(absent), absent);
        }
    }

    // A month without an active company or a form: the title block alone, on one page.
    void summaryWithoutForms() {
        f->exec("delete from smo");
        hideSpreadsheetProgram();
        pressF7("Май", "2024");
        restorePath();
        QVERIFY2(ui().messages.isEmpty(), qPrintable(ui().texts().join('\n')));
        verifyViewerStarted("svod_razdel1_2024-05_");
        int pageCount = 0;
        verifyA4WithEmbeddedFonts(viewedPdf(), pageCount);
        QCOMPARE(pageCount, 1);
        QString error;
        const QStringList pages = PdfPages(viewedPdf(), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QStringList lines = pages.value(0).split('\n', Qt::SkipEmptyParts);
        for (QString& line : lines) {
            line = line.trimmed();
        }
        lines.removeAll(QString());
        QCOMPARE(lines,
                 (QStringList{"Раздел I. Сводный отчет по страховым медицинским организациям",
                              "Итоги графы 3 по строкам 01–09 по всем СМО за отчетный период",
                              "Организация : Абазинская больница (ЛПУ № 5)",
                              "Отчетный период : Май 2024 г."}));
    }

    // A form of 999 rows runs over many pages, each with the title block and the column
    // titles; every line is printed once, in order.
    void longFormOverPages() {
        addLongForm(7, "Показатель");
        hideSpreadsheetProgram();
        const bool opened = ShowFailure(
            PrintRazdel1Form(dm->IBDB, {Guid(7), "О'Кей-Мед", 7, QDate(2024, 5, 1), 999, 3}),
            f->window.get());
        restorePath();
        QVERIFY(opened);
        QVERIFY2(ui().messages.isEmpty(), qPrintable(ui().texts().join('\n')));
        verifyViewerStarted("razdel1_2024-05_smo7_");
        verifyLongPrint(viewedPdf(), "Раздел I. Отчет об обращениях застрахованных лиц",
                        "Наименование СМО : О'Кей-Мед. Отчетный период : Май 2024 г.", "Показатель",
                        [](int n) { return QString::number(n * 10) + ",5"; });
    }

    // The summary of two long forms: lines 01 to 09 are their totals, every other line the
    // last form's text, over as many pages.
    void longSummaryOverPages() {
        f->exec("delete from smo");
        f->exec("insert into smo (smo_id, name, prizn_old) values (3, 'Альфа-Страхование', 'Fa')");
        f->exec("insert into smo (smo_id, name, prizn_old) values (7, 'О''Кей-Мед', 'Fa')");
        addLongForm(3, "Строка");
        addLongForm(7, "Показатель");
        hideSpreadsheetProgram();
        const bool opened = printMonth(monthForms(), 999, 3);
        restorePath();
        QVERIFY(opened);
        QVERIFY2(ui().messages.isEmpty(), qPrintable(ui().texts().join('\n')));
        verifyViewerStarted("svod_razdel1_2024-05_");
        verifyLongPrint(
            viewedPdf(), "Раздел I. Сводный отчет по страховым медицинским организациям",
            "Отчетный период : Май 2024 г.", "Показатель", [](int n) {
                return n <= 9 ? QString::number(n * 20 + 1) : QString::number(n * 10) + ",5";
            });
        QString error;
        QVERIFY(!PdfPages(viewedPdf(), &error).join(' ').contains("Строка"));
    }

    // The PDF needs no print template: with both gone, the prints are made all the same.
    void pdfWithoutTemplates_data() {
        QTest::addColumn<bool>("summaryPrint");
        QTest::newRow("form print") << false;
        QTest::newRow("summary print") << true;
    }
    void pdfWithoutTemplates() {
        QFETCH(bool, summaryPrint);
        QVERIFY(QFile::remove(f->folder.file(Razdel1TemplateName)));
        QVERIFY(QFile::remove(f->folder.file(SummaryTemplateName)));
        for (int smo : summaryPrint ? QList<int>{3, 7, 12} : QList<int>{7}) {
            addForm(smo, {{"3,1", "Поступило обращений"}, {"3,2", "01"}, {"3,3", "2"}});
        }
        hideSpreadsheetProgram();
        const bool opened =
            summaryPrint ? printMonth(monthForms(), 11, 3)
                         : ShowFailure(PrintRazdel1Form(dm->IBDB, {Guid(7), "О'Кей-Мед", 7,
                                                                   QDate(2024, 5, 1), 11, 3}),
                                       f->window.get());
        restorePath();
        QVERIFY(opened);
        QVERIFY2(ui().messages.isEmpty(), qPrintable(ui().texts().join('\n')));
        verifyViewerStarted(summaryPrint ? "svod_razdel1_2024-05_" : "razdel1_2024-05_smo7_");
        QString error;
        const QString text = PdfPages(viewedPdf(), &error).join('\f');
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // the summary's line 01 is the total of the three forms
        QVERIFY2(text.contains(RowPattern({"Поступило обращений", "01", summaryPrint ? "6" : "2"})),
                 qPrintable(text));
    }

    // A text longer than its column wraps within its cell, whose row grows to hold every line
    // of it: nothing is cut off, and the next row begins below it.
    void longTextsWrap() {
        QStringList words;
        for (int n = 1; n <= 25; ++n) { // within the 255 characters of a cell
            words << QString("слово%1").arg(n);
        }
        addForm(7, {{"3,1", words.join(' ')},
                    {"3,2", "01"},
                    {"3,3", "5"},
                    {"4,1", "Следующая строка"},
                    {"4,2", "02"}});
        hideSpreadsheetProgram();
        const bool opened = ShowFailure(
            PrintRazdel1Form(dm->IBDB, {Guid(7), "О'Кей-Мед", 7, QDate(2024, 5, 1), 11, 3}),
            f->window.get());
        restorePath();
        QVERIFY(opened);
        QString error;
        const QString text = PdfPages(viewedPdf(), &error).join('\f');
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QRegularExpression first("^[ \\t]*слово1 .*[ \\t]01[ \\t]+5[ \\t]*$",
                                       QRegularExpression::MultilineOption);
        QVERIFY2(text.contains(first), qPrintable(text));
        qsizetype position = text.indexOf(first);
        for (const QString& word : words) {
            const qsizetype next = text.indexOf(QRegularExpression(word + "\\b"), position);
            QVERIFY2(next >= position, qPrintable(word + "\n" + text));
            position = next;
        }
        QVERIFY2(text.indexOf(RowPattern({"Следующая строка", "02"}), position) > position,
                 qPrintable(text));
        QVERIFY2(CountRows(text, QRegularExpression("^[ \\t]*слово",
                                                    QRegularExpression::MultilineOption)) > 1,
                 qPrintable(text)); // the name did wrap
    }

    // Without a viewer the written PDF is not lost from sight: a launcher that is missing, or
    // that ends in failure because it finds no program for PDF files, is told by a box that
    // says where the file is.
    void noViewerSaysWhereThePdfIs_data() {
        QTest::addColumn<int>("launcherExit"); // -1: there is no launcher
        QTest::newRow("no launcher") << -1;
        QTest::newRow("launcher finds no program") << 3;
    }
    void noViewerSaysWhereThePdfIs() {
        QFETCH(int, launcherExit);
        addForm(7, {{"3,1", "Поступило обращений"}, {"3,3", "1"}});
        ui().programRunner = nullptr; // the real launcher's start
        if (launcherExit >= 0) {
            const QString launcher = f->folder.file(PdfViewerProgram);
            QFile script(launcher);
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\nexit " + QByteArray::number(launcherExit) + "\n");
            script.close();
            QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        hideSpreadsheetProgram();
        const bool opened = ShowFailure(
            PrintRazdel1Form(dm->IBDB, {Guid(7), "О'Кей-Мед", 7, QDate(2024, 5, 1), 11, 3}),
            f->window.get());
        QCOMPARE(opened, launcherExit >= 0);
        QTRY_COMPARE(ui().messages.size(), 1);
        restorePath();
        const QStringList pdfs = printed();
        QCOMPARE(pdfs.size(), 1);
        const QString text = ui().texts().first();
        QVERIFY2(text.contains("Отчет сохранен в " + f->folder.file(PrintFolderName) + "/" +
                               pdfs.first() + "."),
                 qPrintable(text));
        if (launcherExit >= 0) {
            QVERIFY2(text.contains("xdg-open завершилась с кодом 3"), qPrintable(text));
        }
    }

    // A PDF that cannot be written says why, with the system's reason, and leaves no file;
    // the viewer is not started. A viewer that cannot be started is told, and the file stays
    // where the message says.
    void pdfRefused_data() {
        QTest::addColumn<bool>("summaryPrint");
        QTest::addColumn<QString>("broken");
        QTest::addColumn<QString>("said");
        for (bool summaryPrint : {false, true}) {
            const char* print = summaryPrint ? "summary print: " : "form print: ";
            QTest::addRow("%sdisk full", print)
                << summaryPrint << "disk" << QString::fromLocal8Bit(std::strerror(EFBIG));
            QTest::addRow("%sprint folder cannot be made", print) << summaryPrint << "folder"
                                                                  << "Не удается создать папку";
            QTest::addRow("%sno viewer", print)
                << summaryPrint << "viewer"
                << "Не удается запустить xdg-open : Программа не найдена";
        }
    }
    void pdfRefused() {
        QFETCH(bool, summaryPrint);
        QFETCH(QString, broken);
        QFETCH(QString, said);
        if (summaryPrint) {
            for (int smo : {3, 7, 12}) {
                addForm(smo, {{"3,1", "Поступило обращений"}, {"3,3", "1"}});
            }
        } else {
            addForm(7, {{"3,1", "Поступило обращений"}, {"3,3", "1"}});
        }
        if (broken == "folder") {
            QFile blocking(f->folder.file(PrintFolderName));
            QVERIFY(blocking.open(QIODevice::WriteOnly));
        } else if (broken == "viewer") {
            viewerStart = {false, 0, "Программа не найдена: xdg-open"};
        } else {
            QVERIFY(QDir().mkpath(f->folder.file(PrintFolderName)));
        }
        const QList<Razdel1MonthForm> forms = monthForms();
        const auto print = [&] {
            return summaryPrint
                       ? printMonth(forms, 11, 3)
                       : ShowFailure(PrintRazdel1Form(dm->IBDB, {Guid(7), "О'Кей-Мед", 7,
                                                                 QDate(2024, 5, 1), 11, 3}),
                                     f->window.get());
        };
        hideSpreadsheetProgram();
        bool opened = false;
        if (broken == "disk") {
            // The database reads the print makes, once before, write nothing the second time:
            // only the file of the print meets the full disk.
            QVERIFY(SummariseMonth(
                        dm->IBDB,
                        forms.isEmpty() ? QList<Razdel1MonthForm>{{Guid(7), 7, ""}} : forms, 11, 3)
                        .formCells.size() > 0);
            FileSizeLimit full(2 * 1024);
            QVERIFY(full.active());
            opened = print();
        } else {
            opened = print();
        }
        restorePath();
        QVERIFY(!opened);
        QCOMPARE(ui().messages.size(), 1);
        const QString text = ui().texts().last();
        QVERIFY2(text.contains(said), qPrintable(text));
        if (broken == "viewer") {
            QCOMPARE(started.size(), 1);
            QVERIFY2(text.contains(started[0][1]), qPrintable(text));
            QCOMPARE(printed(), QStringList{QFileInfo(started[0][1]).fileName()});
            int pageCount = 0;
            verifyA4WithEmbeddedFonts(started[0][1], pageCount);
            QCOMPARE(pageCount, 1);
        } else {
            if (broken == "disk") {
                QVERIFY2(text.startsWith("Не удается записать файл " +
                                         f->folder.file(PrintFolderName) + "/"),
                         qPrintable(text));
                QCOMPARE(QDir(f->folder.file(PrintFolderName))
                             .entryList(QDir::Files | QDir::Hidden | QDir::System),
                         QStringList());
            }
            QVERIFY(started.isEmpty());
            QVERIFY(!QFileInfo(f->folder.file(PrintFolderName)).isDir() || printed().isEmpty());
        }
    }
};

int main(int argc, char** argv) {
    // The numbers of these tests are written the Russian way, with the decimal comma.
    qputenv("LC_ALL", "ru_RU.UTF-8");
    QApplication app(argc, argv);
    TestPdfPrint test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_pdfprint.moc"
