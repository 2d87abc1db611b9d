// The prints on a real database: the print of a form and the summary print of a month fill a
// workbook from the print templates, written as an OpenDocument spreadsheet and read back by a
// reader of its own (not the program's code) and, once for each print, converted by LibreOffice
// Calc in headless mode; F5 of the entry window and F7 of the summary window print what they
// formed or checked. The program that would open the workbook for the user is recorded instead
// of started. The system's locale is Russian, so numbers are typed with the decimal comma.

#include "DataModuleFixture.h"
#include "IBFunctions_unit.h"
#include "Inifiles_unit.h"
#include "Messages_unit.h"
#include "PrintTemplates_unit.h"
#include "Print_unit.h"
#include "Razdel1Rules_unit.h"
#include "Razdel1_unit.h"
#include "SmallFileSystem.h"
#include "Spreadsheet_unit.h"
#include "StoredForms.h"
#include "SystemReasons.h"
#include "TestFiles.h"
#include "WorkbookReader.h"
#include "dm_unit.h"
#include "form_EnterRazdel1.h"
#include "form_File146Razdel1.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

// "A13:C23" as the list of its cells.
QStringList Range(int firstRow, int lastRow, int firstColumn, int lastColumn) {
    QStringList cells;
    for (int r = firstRow; r <= lastRow; ++r) {
        for (int c = firstColumn; c <= lastColumn; ++c) {
            cells << CellReference(r, c);
        }
    }
    return cells;
}

} // namespace

class TestPrints : public QObject {
    Q_OBJECT

    std::unique_ptr<DataModuleFixture> f;
    // What would have been started to show a workbook: the program and its arguments.
    QList<QStringList> started;

    RecordingInteraction& ui() { return f->folder.ui(); }
    QStringList log() { return f->folder.logTexts(MainLogName); }
    QStringList printed() {
        return QDir(f->folder.file(PrintFolderName)).entryList(QDir::Files, QDir::Name);
    }
    // The workbook the last print opened, read back.
    WorkbookContents lastWorkbook() {
        if (started.isEmpty()) {
            return {};
        }
        return ReadWorkbook(started.last().last());
    }

    // A stored May 2024 form of the own organisation: `cells` maps "R,C" to V.
    void addForm(int smoId, const QMap<QString, QString>& cells) {
        AddMay2024Form(*f, smoId, cells);
    }
    void enter(const std::function<void(TformEnterRazdel1*)>& drive) {
        DriveNextModal<TformEnterRazdel1>(ui(), drive);
        ShowModalForm(formEnterRazdel1, f->window.get());
    }
    void summary(const std::function<void(Tformfile146Razdel1*)>& drive) {
        DriveNextModal<Tformfile146Razdel1>(ui(), drive);
        ShowModalForm(formfile146Razdel1, f->window.get());
    }
    // F7 of the summary window for a month; the window stays open after it.
    void pressF7(const QString& month, const QString& year) {
        summary([&](Tformfile146Razdel1* form) {
            form->ComboBox1->setEditText(month);
            form->ComboBox2->setEditText(year);
            Press(form, Qt::Key_F7);
            QVERIFY(form->isVisible());
        });
    }
    // Forms the May 2024 form of "О'Кей-Мед" in the window (F2).
    static void formMay2024(TformEnterRazdel1* form) {
        form->ComboBox1->setEditText("Май");
        form->ComboBox2->setEditText("2024");
        form->RxDBComboBox1->setCurrentIndex(form->RxDBComboBox1->findText("О'Кей-Мед"));
        Press(form, Qt::Key_F2);
    }
    // A May 2024 form of company 7 made as forming makes it, with the template's starting
    // texts, and `values` ("R,C" to V) stored over them.
    QString createForm(const QMap<QString, QString>& values = {}) {
        Razdel1Instance instance;
        instance.orgId = 5;
        instance.period = QDate(2024, 5, 1);
        instance.smoId = 7;
        instance.caption = "Май 2024";
        Razdel1Failure failure;
        if (!CreateInstance(dm->IBDB, instance, &failure)) {
            qWarning("%s", qPrintable(failure.queryMessage()));
            return QString();
        }
        dm->IBTransaction1.commit(); // as forming commits a created form
        for (auto it = values.begin(); it != values.end(); ++it) {
            f->exec("update rp_cell set v = :V where guid = :G and r = :R and c = :C",
                    {it.value(), instance.guid, it.key().section(',', 0, 0).toInt(),
                     it.key().section(',', 1, 1).toInt()});
        }
        return instance.guid;
    }
    // The print of that form, under the company and period it was made for.
    bool printForm(const QString& guid) {
        return ShowFailure(
            PrintRazdel1Form(dm->IBDB, {guid, "О'Кей-Мед", 7, QDate(2024, 5, 1), 11, 3}),
            f->window.get());
    }
    // The summary print of May 2024 with the forms that count and the template's counts.
    bool printMonth(int rows, int cols) {
        QList<Razdel1MonthForm> forms;
        Razdel1Failure failure;
        if (!ReadMonthForms(dm->IBDB, 5, Razdel1TrepId, QDate(2024, 5, 1), forms, &failure)) {
            qWarning("%s", qPrintable(failure.queryMessage()));
            return false;
        }
        return ShowFailure(
            PrintMonthSummary(dm->IBDB, {"Май", "2024", QDate(2024, 5, 1), forms, rows, cols}),
            f->window.get());
    }

private slots:
    void init() {
        f = std::make_unique<DataModuleFixture>();
        QVERIFY_SQL(*f, f->startDataModule(true));
        WriteReportTemplates(f->folder.path());
        f->storeTestCompanies();
        f->exec("insert into lpuinfo (tiporg, org_id, name) values (1, 5, 'Абазинская больница')");
        // as the own-organisation dialog leaves the settings
        IniWriteString(SettingsFileName, "Init", "TypeOrg", "ЛПУ");
        IniWriteString(SettingsFileName, "Init", "NumberOrg", "5");
        IniWriteString(SettingsFileName, "Init", "NameOrg", "Абазинская больница");
        started.clear();
        ui().programRunner = [this](const QString& program, const QStringList& arguments, bool) {
            started << (QStringList{program} + arguments);
            return Interaction::RunResult{true, 0, QString()};
        };
        ui().messages.clear();
    }
    void cleanup() { f.reset(); }

    // The 11 x 3 sample form: the header in A9, rows 13 to 23 in columns A to C, all with
    // four borders, the template's starting texts where nothing was stored, and the stored
    // values as texts.
    void formPrinted() {
        const QString guid =
            createForm({{"3,3", "12,5"}, {"4,3", "10"}, {"5,3", "7"}, {"6,3", "3"}});
        QVERIFY(printForm(guid));
        QVERIFY2(ui().messages.isEmpty(), qPrintable(ui().texts().join('\n')));
        QCOMPARE(started.size(), 1);
        QCOMPARE(started[0], SpreadsheetProgramCommand(FindSpreadsheetProgram(),
                                                       {"--calc", started[0].last()}));
        const QString path = started[0].last();
        QCOMPARE(QFileInfo(path).absolutePath(), f->folder.file(PrintFolderName));
        QVERIFY2(QFileInfo(path).fileName().startsWith("razdel1_2024-05_smo7_"), qPrintable(path));
        QCOMPARE(printed(), QStringList{QFileInfo(path).fileName()});
        QVERIFY(log().contains("Подготовка отчета по разделу 1 к печати."));

        const WorkbookContents book = ReadWorkbook(path);
        QVERIFY2(book.ok, qPrintable(book.error));
        QCOMPARE(book.text("A9"),
                 QString("Наименование СМО : О'Кей-Мед. Отчетный период : Май 2024 г."));
        QCOMPARE(book.text("A13"), QString("Наименование показателя"));
        QCOMPARE(book.text("C14"), QString("3"));
        QCOMPARE(book.text("A15"), QString("Поступило обращений застрахованных лиц, всего"));
        QCOMPARE(book.text("B16"), QString("02"));
        for (const auto& [cell, text] : QList<std::pair<QString, QString>>{
                 {"C15", "12,5"}, {"C16", "10"}, {"C17", "7"}, {"C18", "3"}}) {
            QVERIFY2(!book.cells.value(cell).number, qPrintable(cell));
            QCOMPARE(book.text(cell), text);
        }
        QVERIFY(!book.cells.contains("C19")); // an empty stored text leaves the cell empty
        QVERIFY(!book.cells.contains("A24"));
        // The template's title, which fits a medical institution as well as an insurance
        // company, stays; the own organisation is named above the header.
        QCOMPARE(book.text("A2"), QString("Раздел I. Отчет об обращениях застрахованных лиц"));
        QCOMPARE(book.text("A7"), QString("Организация : Абазинская больница (ЛПУ № 5)"));
        // the organisation's line spans the printed columns, so that a long name shows whole
        QCOMPARE(book.merged, (QStringList{"A2:C2", "A7:C7"}));
        QStringList bordered = book.borders.keys();
        QStringList expected = Range(13, 23, 1, 3);
        std::sort(bordered.begin(), bordered.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(bordered, expected);
        QCOMPARE(book.borders.value("B20"), QString("LRTB"));

        // A second print is a new workbook; the first, perhaps still open, is kept.
        QVERIFY(printForm(guid));
        QCOMPARE(started.size(), 2);
        QVERIFY(started[1].last() != path);
        QCOMPARE(printed().size(), 2);
        QVERIFY(ReadWorkbook(path).ok);

        // LibreOffice Calc reads it: the header and the form's texts come out of it.
        QString error;
        const QString csv = ConvertWithSpreadsheetProgram(path, "csv", f->folder.path(), &error);
        QVERIFY2(!csv.isEmpty(), qPrintable(error));
        QFile converted(csv);
        QVERIFY(converted.open(QIODevice::ReadOnly));
        const QString content = QString::fromUtf8(converted.readAll());
        QVERIFY2(content.contains("Наименование СМО : О'Кей-Мед. Отчетный период : Май 2024 г."),
                 qPrintable(content));
        QVERIFY2(content.contains("\"Поступило обращений застрахованных лиц, всего\",01,\"12,5\""),
                 qPrintable(content));
        // Printed, it is one A4 page in portrait.
        const QString pdf = ConvertWithSpreadsheetProgram(path, "pdf", f->folder.path(), &error);
        QVERIFY2(!pdf.isEmpty(), qPrintable(error));
        QFile printedPages(pdf);
        QVERIFY(printedPages.open(QIODevice::ReadOnly));
        const QString document = QString::fromLatin1(printedPages.readAll());
        QCOMPARE(document.count(QRegularExpression("/Type\\s*/Page\\b(?!s)")), 1);
        const QRegularExpressionMatch box =
            QRegularExpression("/MediaBox\\s*\\[\\s*0 0 ([0-9.]+) ([0-9.]+)").match(document);
        QVERIFY(box.hasMatch());
        QCOMPARE(qRound(box.captured(1).toDouble()), 595);
        QCOMPARE(qRound(box.captured(2).toDouble()), 842);
    }

    // The print is an OpenDocument spreadsheet whose page style, which Calc shows in its status
    // bar, has a Russian name, also once LibreOffice has read and saved it again; what it saves
    // holds the print's texts and look.
    void printIsOpenDocumentWithRussianPageStyle() {
        QVERIFY(printForm(createForm({{"3,3", "12,5"}})));
        QCOMPARE(started.size(), 1);
        const QString path = started[0].last();
        QCOMPARE(QFileInfo(path).suffix(), QString("ods"));
        // The type comes first and uncompressed, where readers look for it; it is a template's,
        // so Calc opens the print as a new document and Save asks for a name.
        const QByteArray bytes = FileBytes(path);
        const QByteArray type = "application/vnd.oasis.opendocument.spreadsheet-template";
        QCOMPARE(bytes.mid(30, 8 + type.size()), "mimetype" + type);

        const QRegularExpression latin("[A-Za-z]");
        const WorkbookContents written = ReadWorkbook(path);
        QVERIFY2(written.ok, qPrintable(written.error));
        QVERIFY(!written.pageStyle.isEmpty());
        QVERIFY2(!written.pageStyle.contains(latin), qPrintable(written.pageStyle));

        QString error;
        const QString resavedFolder = f->folder.file("resaved");
        QVERIFY(QDir().mkpath(resavedFolder));
        const QString resaved = ConvertWithSpreadsheetProgram(path, "ods", resavedFolder, &error);
        QVERIFY2(!resaved.isEmpty(), qPrintable(error));
        const WorkbookContents book = ReadWorkbook(resaved);
        QVERIFY2(book.ok, qPrintable(book.error));
        QCOMPARE(book.pageStyle, written.pageStyle);
        QCOMPARE(book.text("A7"), QString("Организация : Абазинская больница (ЛПУ № 5)"));
        QCOMPARE(book.text("A9"),
                 QString("Наименование СМО : О'Кей-Мед. Отчетный период : Май 2024 г."));
        QCOMPARE(book.text("C15"), QString("12,5"));
        QCOMPARE(book.merged, (QStringList{"A2:C2", "A7:C7"}));
        QCOMPARE(book.borders.size(), 11 * 3);
        QCOMPARE(book.borders.value("B20"), QString("LRTB"));
    }

    // F5 prints the form the window formed, as stored: the header names the formed form, and
    // an edit not saved is not printed. (A month or company typed into the boxes is formed
    // before anything is printed.)
    void f5PrintsTheFormedForm() {
        enter([&](TformEnterRazdel1* form) {
            formMay2024(form);
            for (const auto& [line, text] :
                 QList<std::pair<int, QString>>{{1, "12,5"}, {2, "10"}, {3, "7"}, {4, "3"}}) {
                QVERIFY(form->DataSource4->setData(form->DataSource4->index(line + 1, 2), text));
            }
            Press(form, Qt::Key_F4);
            QVERIFY(form->DataSource4->setData(form->DataSource4->index(2, 2), "999")); // unsaved
            ui().answers << Interaction::Button::No; // the 999 dropped
            Press(form, Qt::Key_F5);
            // the grid shows what was printed
            QCOMPARE(form->DataSource4->text(2, 2), QString("12,5"));
        });
        QCOMPARE(ui().takeShown("Подтверждение"),
                 QString("Введенные значения не сохранены. Сохранить их?"));
        QCOMPARE(ui().texts(), QStringList{"Данные сохранены. Нажмите любую клавишу..."});
        QCOMPARE(started.size(), 1);
        const QString path = started[0].last();
        QVERIFY2(QFileInfo(path).fileName().startsWith("razdel1_2024-05_smo7_"), qPrintable(path));
        const WorkbookContents book = ReadWorkbook(path);
        QVERIFY2(book.ok, qPrintable(book.error));
        QCOMPARE(book.text("A9"),
                 QString("Наименование СМО : О'Кей-Мед. Отчетный период : Май 2024 г."));
        for (const auto& [cell, text] : QList<std::pair<QString, QString>>{
                 {"C15", "12,5"}, {"C16", "10"}, {"C17", "7"}, {"C18", "3"}}) {
            QCOMPARE(book.text(cell), text);
        }
        QCOMPARE(book.borders.size(), 11 * 3);
    }

    // F5 before forming: a message and nothing printed.
    void printBeforeForming() {
        enter([&](TformEnterRazdel1* form) { Press(form, Qt::Key_F5); });
        QCOMPARE(ui().messages.size(), 1);
        QVERIFY2(ui().texts()[0].startsWith("Отчетная форма не сформирована."),
                 qPrintable(ui().texts()[0]));
        QVERIFY(started.isEmpty());
        QVERIFY(printed().isEmpty());
        QVERIFY(!log().contains("Подготовка отчета по разделу 1 к печати."));
    }

    // A template missing or broken: a message that says what is missing and how to get it;
    // the print itself logs nothing and leaves no workbook. A workbook that cannot be saved is
    // not opened. (Without a spreadsheet program the print is a PDF file: test_pdfprint.)
    void printRefused_data() {
        QTest::addColumn<bool>("summaryPrint");
        QTest::addColumn<QString>("broken");
        QTest::addColumn<QString>("said");
        for (bool summaryPrint : {false, true}) {
            const char* print = summaryPrint ? "summary print: " : "form print: ";
            const QString name = summaryPrint ? SummaryTemplateName : Razdel1TemplateName;
            QTest::addRow("%sno template", print) << summaryPrint << "missing"
                                                  << "tabelix-prepare";
            QTest::addRow("%sbroken template", print)
                << summaryPrint << "broken" << QDir::toNativeSeparators(name);
            QTest::addRow("%sprint folder cannot be made", print) << summaryPrint << "folder"
                                                                  << "Не удается создать папку";
            // the print folder on a full disk of its own: the system's reason, in Russian
            QTest::addRow("%sdisk full", print)
                << summaryPrint << "disk" << RussianMessages::reason(ENOSPC);
        }
    }
    void printRefused() {
        QFETCH(bool, summaryPrint);
        QFETCH(QString, broken);
        QFETCH(QString, said);
        const QString name = summaryPrint ? SummaryTemplateName : Razdel1TemplateName;
        if (broken == "missing") {
            QVERIFY(QFile::remove(f->folder.file(name)));
        } else if (broken == "folder") {
            QFile blocking(f->folder.file(PrintFolderName));
            QVERIFY(blocking.open(QIODevice::WriteOnly));
        } else if (broken == "broken") {
            QFile file(f->folder.file(name));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("not a workbook");
        }
        std::unique_ptr<SmallFileSystem> disk;
        if (broken == "disk") {
            if (geteuid() != 0) {
                QSKIP("needs root to mount a small file system for the prints");
            }
            QVERIFY(QDir().mkpath(f->folder.file(PrintFolderName)));
            disk = std::make_unique<SmallFileSystem>(f->folder.file(PrintFolderName));
            if (disk->refused()) {
                QSKIP(qPrintable("this system does not let root mount a file system: " +
                                 disk->error()));
            }
            QVERIFY2(disk->mounted(), qPrintable(disk->error()));
            QVERIFY(disk->fill(0));
        }
        QString guid;
        if (summaryPrint) {
            for (int smo : {3, 7, 12}) {
                addForm(smo, {{"3,3", "1"}});
            }
        } else {
            guid = createForm();
        }
        const bool opened = summaryPrint ? printMonth(11, 3) : printForm(guid);
        QVERIFY(!opened);
        QCOMPARE(ui().messages.size(), 1);
        QVERIFY2(ui().texts().last().contains(said), qPrintable(ui().texts().last()));
        QVERIFY2(!HasMojibake(ui().texts().last()), qPrintable(ui().texts().last()));
        if (broken == "missing" || broken == "broken") {
            QVERIFY2(ui().texts().last().contains(name), qPrintable(ui().texts().last()));
        }
        QVERIFY(started.isEmpty());
        // the full disk's own filler is all its folder holds
        QCOMPARE(printed(), broken == "disk" ? QStringList{"filler"} : QStringList());
        // Only a print that got its workbook logs that it began.
        QCOMPARE(log().filter("Подготовка").isEmpty(), broken != "folder" && broken != "disk");
    }

    // Two prints of one second, here or on another workstation, never share a name: each name
    // is taken by a file as it is given, and the print replaces that file.
    void printNamesAreTakenAsGiven() {
        const QString first = NewPrintPath("Razdel1");
        const QString second = NewPrintPath("Razdel1");
        QVERIFY(first != second);
        QVERIFY(QFileInfo(first).isFile());
        QCOMPARE(QFileInfo(first).size(), 0);
        QVERIFY(QFileInfo(second).isFile());
    }

    // Three forms of May 2024 by SMO_ID 3, 7 and 12, under a template version of 12 rows and 4
    // columns in force from 2024: the totals of column 3 of lines 01 to 09 as numbers with four
    // decimals, the texts of the form with the highest SMO_ID elsewhere.
    void summaryTotals() {
        AddMonthOfTotals(*f);
        QVERIFY(printMonth(12, 4));
        QVERIFY2(ui().messages.isEmpty(), qPrintable(ui().texts().join('\n')));
        QCOMPARE(started.size(), 1);
        const QString path = started[0].last();
        QVERIFY2(QFileInfo(path).fileName().startsWith("svod_razdel1_2024-05_"), qPrintable(path));
        QVERIFY(log().contains("Подготовка сводного отчета по разделу 1 к печати."));

        const WorkbookContents book = lastWorkbook();
        QVERIFY2(book.ok, qPrintable(book.error));
        QCOMPARE(book.text("A4"),
                 QString("Итоги графы 3 по строкам 01–09 по всем СМО за отчетный период"));
        QCOMPARE(book.text("A9"), QString("Отчетный период : Май 2024 г."));
        // totals, 0 included wherever a form has a value; 5 and -5 make 0, not the text "-5"
        for (const auto& [cell, total] : QList<std::pair<QString, double>>{
                 {"C15", 12.5}, {"C16", 0.0}, {"C19", 0.0}, {"C20", 3.0001}}) {
            QVERIFY2(book.cells.value(cell).number, qPrintable(cell));
            QCOMPARE(book.cells.value(cell).value.toDouble(), total);
            // shown as the value is: 12.5, 0, 3.0001, not four decimals always
            QCOMPARE(book.cells.value(cell).format, QString("General"));
        }
        // a line empty in every form stays empty
        for (const char* empty : {"C17", "C18", "C21", "C22", "C23"}) {
            QVERIFY2(!book.cells.contains(empty), empty);
        }
        // the last form's texts: line 10 (row 12) and column 4 are no totals
        QCOMPARE(book.text("A13"), QString("Показатель 12"));
        QCOMPARE(book.text("C24"), QString("1200"));
        QVERIFY(!book.cells.value("C24").number);
        QCOMPARE(book.text("D15"), QString("x12"));
        QStringList bordered = book.borders.keys();
        QStringList expected = Range(13, 24, 1, 4);
        std::sort(bordered.begin(), bordered.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(bordered, expected);
        QCOMPARE(book.merged, (QStringList{"A2:C2", "A7:D7"}));

        // LibreOffice Calc shows the totals as their values are.
        QString error;
        const QString csv = ConvertWithSpreadsheetProgram(path, "csv", f->folder.path(), &error);
        QVERIFY2(!csv.isEmpty(), qPrintable(error));
        QFile converted(csv);
        QVERIFY(converted.open(QIODevice::ReadOnly));
        const QString content = QString::fromUtf8(converted.readAll());
        QVERIFY2(content.contains("Отчетный период : Май 2024 г."), qPrintable(content));
        QVERIFY2(content.contains(QRegularExpression(",\"?12[.,]5\"?[,\n\r]")),
                 qPrintable(content));
        QVERIFY2(!content.contains(QRegularExpression("12[.,]5000")), qPrintable(content));
        QVERIFY2(content.contains(QRegularExpression("\"?3[.,]0001\"?")), qPrintable(content));
    }

    // F7 prints the month's forms that count with the counts of the month's own template,
    // not those of the month the window was shown for.
    void f7PrintsTheMonthUnderItsTemplate() {
        AddMonthOfTotals(*f);
        pressF7("Май", "2024");
        QVERIFY2(ui().messages.isEmpty(), qPrintable(ui().texts().join('\n')));
        QCOMPARE(started.size(), 1);
        QVERIFY2(QFileInfo(started[0].last()).fileName().startsWith("svod_razdel1_2024-05_"),
                 qPrintable(started[0].last()));
        const WorkbookContents book = lastWorkbook();
        QVERIFY2(book.ok, qPrintable(book.error));
        QCOMPARE(book.text("A9"), QString("Отчетный период : Май 2024 г."));
        QCOMPARE(book.cells.value("C15").value.toDouble(), 12.5);
        QCOMPARE(book.text("C24"), QString("1200"));
        QCOMPARE(book.text("D15"), QString("x12"));
        QStringList bordered = book.borders.keys();
        QStringList expected = Range(13, 24, 1, 4);
        std::sort(bordered.begin(), bordered.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(bordered, expected);
    }

    // A read of the stored cells that fails, and a summary value that is no number: the print
    // says so and starts nothing. The failed read is shown over the window that printed and
    // logged; the number is shown by the general error display.
    void printReadRefused_data() {
        QTest::addColumn<bool>("summaryPrint");
        QTest::addColumn<bool>("cellsReadable");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("said"); // how it begins
        const QString failedRead =
            "Ошибка при выполнении запроса : select r, c, v, rdb$db_key from rp_cell where "
            "guid = '";
        QTest::newRow("form print: the cells cannot be read")
            << false << false << "Ошибка!" << failedRead;
        QTest::newRow("summary print: the cells cannot be read")
            << true << false << "Ошибка!" << failedRead;
        QTest::newRow("summary print: a value that is no number")
            << true << true << "Ошибка"
            << "Отчет не создан ! \"abc\" - неверное число в строке 01 отчета СМО 7";
    }
    void printReadRefused() {
        QFETCH(bool, summaryPrint);
        QFETCH(bool, cellsReadable);
        QFETCH(QString, caption);
        QFETCH(QString, said);
        QString guid;
        if (summaryPrint) {
            addForm(3, {{"3,3", "1"}});
            addForm(7, {{"3,3", "abc"}});
        } else {
            guid = createForm();
        }
        if (!cellsReadable) {
            f->exec("drop table rp_cell");
        }
        QVERIFY(!(summaryPrint ? printMonth(11, 3) : printForm(guid)));
        QCOMPARE(ui().messages.size(), 1);
        QCOMPARE(ui().messages[0].caption, caption);
        QVERIFY2(ui().messages[0].text.startsWith(said), qPrintable(ui().messages[0].text));
        if (!cellsReadable) {
            QCOMPARE(ui().messages[0].owner, f->window.get());
            // the engine's text goes on over further lines
            QVERIFY(log().contains(ui().messages[0].text.section('\n', 0, 0)));
        }
        QVERIFY(started.isEmpty());
        QVERIFY(printed().isEmpty());
        QVERIFY(log().filter("Подготовка").isEmpty());
    }

    // No active company and no form: the counts agree and the workbook has the header only,
    // no values and no borders.
    void summaryWithoutForms() {
        f->exec("delete from smo");
        pressF7("Май", "2024");
        QVERIFY2(ui().messages.isEmpty(), qPrintable(ui().texts().join('\n')));
        const WorkbookContents book = lastWorkbook();
        QVERIFY2(book.ok, qPrintable(book.error));
        QCOMPARE(book.text("A9"), QString("Отчетный период : Май 2024 г."));
        QStringList below;
        for (const QString& cell : book.cells.keys()) {
            if (cell.mid(1).toInt() > 9) {
                below << cell;
            }
        }
        QCOMPARE(below, QStringList());
        QVERIFY(book.borders.isEmpty());
    }

    // Refusals of F7 that start no spreadsheet program and leave no workbook.
    void summaryRefused_data() {
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("badValue");
        QTest::addColumn<QString>("said");
        QTest::newRow("a form missing")
            << "Май"
            << "2024"
            << ""
            << "Введены отчеты не по всем СМО !!! Должно быть 3, а введено 2";
        QTest::newRow("no template in force")
            << "Январь"
            << "2012"
            << ""
            << "Отчет не создан ! Не найден шаблон отчетной формы, действующий на 01.01.2012";
        QTest::newRow("no number")
            << "Май"
            << "2024"
            << "abc %2"
            << "Отчет не создан ! \"abc %2\" - неверное число в строке 01 отчета СМО 7";
    }
    void summaryRefused() {
        QFETCH(QString, month);
        QFETCH(QString, year);
        QFETCH(QString, badValue);
        QFETCH(QString, said);
        addForm(3, {{"3,3", "1"}});
        addForm(7, {{"3,3", badValue.isEmpty() ? "2" : badValue}});
        if (!badValue.isEmpty() || month != "Май") {
            addForm(12, {{"3,3", "3"}});
        }
        pressF7(month, year);
        QCOMPARE(ui().messages.size(), 1);
        QVERIFY2(ui().texts()[0].startsWith(said), qPrintable(ui().texts()[0]));
        QVERIFY(started.isEmpty());
        QVERIFY(printed().isEmpty());
        QVERIFY(log().filter("Подготовка").isEmpty());
    }
};

int main(int argc, char** argv) {
    // The numbers of these tests are written the Russian way, with the decimal comma.
    qputenv("LC_ALL", "ru_RU.UTF-8");
    QApplication app(argc, argv);
    TestPrints test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_prints.moc"
