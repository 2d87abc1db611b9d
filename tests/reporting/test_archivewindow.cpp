// The archive window over the archive that the program's own work leaves: the template files
// taken in at start-up, the exchange files its sends wrote (a form, then the month's forms
// packed by a stand-in archiver that honours the archiver's command line), an earlier month's
// form, and directory files received on an earlier day. Files are checked against the reader
// of the tests, which takes the dBase bytes apart by itself.

#include "Archive_unit.h"
#include "DataModuleFixture.h"
#include "DbfFileReader.h"
#include "ExchangeFile_unit.h"
#include "Inifiles_unit.h"
#include "Messages_unit.h"
#include "ProgramFolder.h"
#include "SampleDirectories.h"
#include "SentArchive_unit.h"
#include "SentValues.h"
#include "TestFiles.h"
#include "dm_unit.h"
#include "form_Archive.h"
#include "tabelix_unit.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <memory>

namespace {

const QDate DirectoriesDay(2024, 3, 5);
const QDate AprilDay(2024, 4, 2);

QStringList RowTexts(const QAbstractItemModel* model, int row, int from = 0) {
    QStringList texts;
    for (int column = from; column < model->columnCount(); ++column) {
        texts << model->data(model->index(row, column)).toString();
    }
    return texts;
}

int RowOf(const TArchiveListModel* list, const QString& name) {
    for (int row = 0; row < list->rowCount(); ++row) {
        if (list->file(row).name() == name) {
            return row;
        }
    }
    return -1;
}

} // namespace

class TestArchiveWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<DataModuleFixture> f;

    RecordingInteraction& ui() { return f->folder.ui(); }
    QString day(const QDate& date, const QString& direction = "out") const {
        return f->folder.file("arh/" + direction + "/" + date.toString("yyyy/MM/dd"));
    }
    QString today(const QString& name, const QString& direction = "out") const {
        return day(Today(), direction) + "/" + name;
    }
    // The earlier copy of the day's one-form file, kept under the time it was made.
    QString keptFormCopy() const {
        const QDir dir(day(Today()));
        const QStringList kept = dir.entryList({"FRP00520240501_*.dbf"});
        return kept.size() == 1 ? dir.filePath(kept.first()) : QString();
    }

    // A stored form of organisation 5 whose lines 01 to 09 hold the SMO_ID times 10 plus the
    // line's number.
    Razdel1ExchangeInstance storeForm(int smo, const QString& period, int n) {
        const QString guid = Guid(n);
        const QString date = QDate::fromString(period, "dd.MM.yyyy").toString("yyyy-MM-dd");
        f->exec("insert into rp_rep (guid, org_id, db, trep_id, status, err, smo_id) values "
                "(:G, 5, '" +
                    date + "', 1, 1, 1, :SMO)",
                {guid, smo});
        for (int line = 1; line <= 9; ++line) {
            f->exec("insert into rp_cell (guid, r, c, v) values (:G, :R, 3, :V)",
                    {guid, line + 2, QString::number(smo * 10 + line)});
        }
        return Razdel1ExchangeInstance{guid, 5, period, smo, 11, 3};
    }
    void send(const QString& period, const QList<Razdel1ExchangeInstance>& forms, bool month) {
        const Razdel1SendOptions options =
            month ? Razdel1SendOptions::Month(true, f->window.get())
                  : Razdel1SendOptions::OneForm(false, f->window.get());
        ui().answers << Interaction::Button::Yes; // replacing the file of the other kind
        const Razdel1SendOutcome outcome =
            SendRazdel1Forms(dm->ATable1, dm->IBDB, period, 5, forms, options);
        QVERIFY2(outcome.succeeded(), qPrintable(ui().texts().join('\n')));
        ui().answers.clear();
        ui().messages.clear();
    }

    // Opens the archive window, lets `drive` act in it, and closes it with Esc.
    void openArchive(const std::function<void(TformArchive*)>& drive) {
        DriveNextModal<TformArchive>(ui(), [&](TformArchive* form) {
            QVERIFY(QTest::qWaitForWindowExposed(form));
            drive(form);
        });
        ShowModalForm(formArchive, f->window.get());
        QCOMPARE(formArchive, nullptr);
    }
    static void choose(TformArchive* form, const QString& name) {
        const int row = RowOf(form->ArchiveList, name);
        QVERIFY2(row >= 0, qPrintable(name));
        form->DBGridArchive->setCurrentIndex(
            form->ArchiveList->index(row, TArchiveListModel::File));
    }

private slots:
    void init() {
        f = std::make_unique<DataModuleFixture>();
        // the folders start-up makes, before the template files are taken in and archived
        for (const char* folder : {"out", "arh/in", "arh/out"}) {
            QVERIFY(QDir(f->folder.path()).mkpath(folder));
        }
        QVERIFY_SQL(*f, f->startDataModule(true));
        for (const QList<QVariant>& row :
             QList<QList<QVariant>>{{12, "Росгосстрах-Тальминск", "Fa"}, {7, "О'Кей-Мед", "Fa"}}) {
            f->exec("insert into smo (smo_id, name, prizn_old) values (:ID, :NAME, :OLD)", row);
        }
        f->exec("insert into lpuinfo (tiporg, org_id, name) values (1, 5, 'Абазинская больница')");
        QVERIFY(WriteStandInArchiver(f->folder.file("pack.sh"), 0));
        IniWriteString(SettingsFileName, "Other", "Archiving application",
                       f->folder.file("pack.sh"));

        // April's form, archived on 2 April
        send("01.04.2024", {storeForm(7, "01.04.2024", 1)}, false);
        QString error;
        QVERIFY2(ArchiveCopy(f->folder.file("out/FRP00520240401.dbf"), "out", AprilDay, &error),
                 qPrintable(error));
        QVERIFY(QFile::remove(today("FRP00520240401.dbf")));
        // May: the form of company 7, then the month's forms, packed
        const Razdel1ExchangeInstance may7 = storeForm(7, "01.05.2024", 2);
        send("01.05.2024", {may7}, false);
        send("01.05.2024", {may7, storeForm(12, "01.05.2024", 3)}, true);
        QVERIFY(!keptFormCopy().isEmpty());
        QVERIFY(QFile::exists(today("FRP00520240501.rar")));
        // the day's copies in the order they were made, whatever the file system's tick
        const QStringList madeToday{today("rp_trep.dbf", "in"), today("rp_tcell.dbf", "in"),
                                    keptFormCopy(), today("FRP00520240501.dbf"),
                                    today("FRP00520240501.rar")};
        for (qsizetype i = 0; i < madeToday.size(); ++i) {
            QVERIFY(SetLastChange(madeToday[i], f->folder.clock().now().addSecs(i - 10)));
        }
        // the directories and a script received on 5 March
        const QString received = f->folder.file("received");
        QVERIFY(QDir().mkpath(received));
        WriteSampleLpuDirectory(received);
        WriteSampleSmoDirectory(received);
        QVERIFY(WriteFileBytes(received + "/ibquery.sql", "update smo set name = name;\n"));
        const QStringList receivedNames{"lpu.dbf", "smo.dbf", "ibquery.sql"};
        for (qsizetype i = 0; i < receivedNames.size(); ++i) {
            QVERIFY(ArchiveCopy(received + "/" + receivedNames[i], "in", DirectoriesDay, &error));
            QVERIFY(SetLastChange(day(DirectoriesDay, "in") + "/" + receivedNames[i],
                                  QDateTime(DirectoriesDay, QTime(9, 0, int(i)))));
        }
        // a copy that stopped halfway is no archived file
        QVERIFY(WriteFileBytes(day(DirectoriesDay, "in") + "/smo.dbf.ABCDEF.part", "half"));
        ui().messages.clear();
    }
    void cleanup() {
        // every file written is one the summary of the month takes
        const QStringList refused = RefusedSentValues(f->folder.path());
        f.reset();
        QVERIFY2(refused.isEmpty(), qPrintable(refused.join('\n')));
    }

    // Every archived file, newest first: the day's sends above the templates taken in at
    // start-up, then April's form, then March's files, the later copy of a day first; a packed
    // copy on the row of its DBF file; what each is, read from the file.
    void listsTheArchiveNewestFirst() {
        // a packed copy alone in its folder is a row of its own
        QString error;
        QVERIFY2(ArchiveCopy(today("FRP00520240501.rar"), "out", QDate(2024, 1, 10), &error),
                 qPrintable(error));
        TArchiveListModel list;
        list.load(f->folder.path(), ReadArchiveNames(dm->IBDB));
        const QString todayText = Today().toString("dd.MM.yyyy");
        const auto records = [](const QString& path) {
            return QString::number(DbfFile(path).records.size());
        };
        const QString kept = QFileInfo(keptFormCopy()).fileName();
        const QList<QStringList> expected = {
            {todayText, "отправлен", "FRP00520240501.dbf + FRP00520240501.rar",
             "Сводный отчет за месяц", "5", "Май 2024", "7, 12",
             records(today("FRP00520240501.dbf"))},
            {todayText, "отправлен", kept, "Отчетная форма", "5", "Май 2024", "7",
             records(keptFormCopy())},
            {todayText, "получен", "rp_tcell.dbf", "Шаблон отчета (ячейки)", "", "", "",
             records(today("rp_tcell.dbf", "in"))},
            {todayText, "получен", "rp_trep.dbf", "Шаблон отчета (версии)", "тип 1, тип 2",
             "с 01.01.2013", "", "2"},
            {"02.04.2024", "отправлен", "FRP00520240401.dbf", "Отчетная форма", "5", "Апрель 2024",
             "7", "10"},
            {"05.03.2024", "получен", "ibquery.sql", "неизвестный файл", "", "", "", ""},
            {"05.03.2024", "получен", "smo.dbf", "Справочник СМО", "", "", "",
             records(day(DirectoriesDay, "in") + "/smo.dbf")},
            {"05.03.2024", "получен", "lpu.dbf", "Справочник ЛПУ", "", "", "",
             records(day(DirectoriesDay, "in") + "/lpu.dbf")},
            {"10.01.2024", "отправлен", "FRP00520240501.rar", "Упакованный файл", "", "", "", ""},
        };
        QCOMPARE(list.rowCount(), int(expected.size()));
        QCOMPARE(records(today("FRP00520240501.dbf")), QString("20")); // 2 headers, 2 x 9 cells
        for (int row = 0; row < list.rowCount(); ++row) {
            QStringList shown = RowTexts(&list, row);
            shown[0] = shown[0].left(10); // the day; a copy of that day also tells its time
            QCOMPARE(shown, expected[row]);
        }
        // the names of the companies stand beside their numbers
        QCOMPARE(list.data(list.index(0, TArchiveListModel::Companies), Qt::ToolTipRole).toString(),
                 QString("7 О'Кей-Мед\n12 Росгосстрах-Тальминск"));
        QCOMPARE(list.file(0).packedPath, today("FRP00520240501.rar"));
    }

    // Thousands of archived files open at once: the list holds every name and date, and a
    // file is read only when its row is shown.
    void largeArchiveReadsOnlyTheRowsShown() {
        const QByteArray form = FileBytes(day(AprilDay) + "/FRP00520240401.dbf");
        QVERIFY(!form.isEmpty());
        constexpr int Days = 100;
        constexpr int PerDay = 30;
        for (int n = 0; n < Days; ++n) {
            const QString folder = day(QDate(2020, 1, 1).addDays(n));
            QVERIFY(QDir().mkpath(folder));
            for (int k = 0; k < PerDay; ++k) {
                QVERIFY(WriteFileBytes(
                    folder + QString("/FRP%1%2.dbf").arg(k, 3, 10, QChar('0')).arg(n), form));
            }
        }
        TArchiveListModel list;
        list.load(f->folder.path());
        QCOMPARE(list.rowCount(), 8 + Days * PerDay);
        QCOMPARE(list.filesRead(), 0);
        QCOMPARE(list.file(list.rowCount() - 1).day, QDate(2020, 1, 1));

        openArchive([&](TformArchive* form) {
            QTableView* grid = form->DBGridArchive;
            grid->viewport()->repaint();
            const int shown = form->ArchiveList->filesRead();
            QVERIFY2(shown > 0 && shown < 100, qPrintable(QString::number(shown)));
            QCOMPARE(form->ArchiveList->rowCount(), 8 + Days * PerDay);
            // Ctrl+End goes to the oldest file, which is read as it comes into view
            Press(form, Qt::Key_End, Qt::ControlModifier);
            grid->viewport()->repaint();
            const int last = form->ArchiveList->rowCount() - 1;
            QCOMPARE(grid->currentIndex().row(), last);
            QVERIFY(form->ArchiveList->filesRead() < 2 * shown + 10);
            QCOMPARE(form->ArchiveList->data(form->ArchiveList->index(last, 3)).toString(),
                     QString("Отчетная форма"));
        });
    }

    // Enter on the month's file shows its forms, one page for each company in the file's
    // order, with the lines, columns and values as stored and the lines' names of the
    // template; Esc closes the view and then the archive.
    void viewShowsTheFormsOfTheFile() {
        QStringList titles;
        QList<QList<QStringList>> pages;
        QString caption;
        QString accessible;
        openArchive([&](TformArchive* form) {
            choose(form, "FRP00520240501.dbf");
            DriveNextModal<TformArchiveFile>(ui(), [&](TformArchiveFile* view) {
                caption = view->windowTitle();
                for (int page = 0; page < view->PageForms->count(); ++page) {
                    titles << view->PageForms->tabText(page);
                    auto* grid = qobject_cast<QTableView*>(view->PageForms->widget(page));
                    QList<QStringList> rows;
                    for (int row = 0; row < grid->model()->rowCount(); ++row) {
                        rows << RowTexts(grid->model(), row);
                    }
                    pages << rows;
                    accessible = grid->accessibleName();
                }
                QCOMPARE(view->focusWidget(), view->PageForms->currentWidget());
                Press(view, Qt::Key_Escape);
                QVERIFY(!view->isVisible());
            });
            Press(form, Qt::Key_Return);
            QVERIFY(ui().messages.isEmpty());
            QCOMPARE(form->focusWidget(), form->DBGridArchive);
            Press(form, Qt::Key_Escape);
            QVERIFY(!form->isVisible());
        });
        QCOMPARE(caption, QString("Файл обмена FRP00520240501.dbf"));
        QCOMPARE(titles, (QStringList{"СМО 7 О'Кей-Мед", "СМО 12 Росгосстрах-Тальминск"}));
        QCOMPARE(accessible, QString("Строка, Графа, Наименование показателя, Значение"));
        QCOMPARE(pages.size(), 2);
        const QList<int> companies = {7, 12};
        for (int page = 0; page < 2; ++page) {
            QCOMPARE(pages[page].size(), 9);
            for (int line = 1; line <= 9; ++line) {
                const QStringList name = f->stored(
                    "select d from rp_tcell where trep_id = 1 and c = 1 and r = :R", {line + 2});
                QCOMPARE(pages[page][line - 1],
                         (QStringList{QString("%1").arg(line, 2, 10, QChar('0')), "3",
                                      name.value(0).trimmed(),
                                      QString::number(companies[page] * 10 + line)}));
            }
        }
    }

    // "Открыть файл…" (F3) shows an exchange file from the disk the same way, a packed one
    // unpacked by the archiver; a cancelled dialog does nothing.
    void openFileShowsAnExchangeFile_data() {
        QTest::addColumn<QString>("chosen"); // "out/...", "arh:..." for today's archive
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("the file in out")
            << "out/FRP00520240401.dbf" << QStringList{"СМО 7 О'Кей-Мед"};
        QTest::newRow("a packed copy")
            << "arh:FRP00520240501.rar"
            << QStringList{"СМО 7 О'Кей-Мед", "СМО 12 Росгосстрах-Тальминск"};
        QTest::newRow("cancelled") << "" << QStringList{};
    }
    void openFileShowsAnExchangeFile() {
        QFETCH(QString, chosen);
        QFETCH(QStringList, titles);
        const QString path = chosen.isEmpty()            ? QString()
                             : chosen.startsWith("arh:") ? today(chosen.mid(4))
                                                         : f->folder.file(chosen);
        ui().fileNames << path;
        QStringList shown;
        QString label;
        openArchive([&](TformArchive* form) {
            if (!titles.isEmpty()) {
                DriveNextModal<TformArchiveFile>(ui(), [&](TformArchiveFile* view) {
                    for (int page = 0; page < view->PageForms->count(); ++page) {
                        shown << view->PageForms->tabText(page);
                    }
                    label = view->LabelFile->text();
                });
            }
            Press(form, Qt::Key_F3);
        });
        QCOMPARE(ui().fileDialogFolders, QStringList{f->folder.file("out")});
        QVERIFY2(ui().messages.isEmpty(), qPrintable(ui().texts().join('\n')));
        QCOMPARE(shown, titles);
        if (!path.isEmpty()) {
            QVERIFY2(label.startsWith("Файл: " + path), qPrintable(label));
            QVERIFY2(label.contains("Организация: 5"), qPrintable(label));
        }
    }

    // A file that is not an exchange file is refused with a box that says why, from the disk
    // and from the list alike, and nothing is shown.
    void notAnExchangeFileIsRefused_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("why");
        QTest::addColumn<bool>("fromList");
        QTest::newRow("a directory file in the list")
            << "in:smo.dbf"
            << "нет полей GUID, ORG_ID, DB, TREP_ID, R, C, V" << true;
        QTest::newRow("a template of cells") << "today:rp_tcell.dbf"
                                             << "нет полей GUID, ORG_ID, DB, V" << false;
        QTest::newRow("a text file") << "in:ibquery.sql"
                                     << "" << true;
        QTest::newRow("values as numbers") << "make:numbers"
                                           << "поле V типа N вместо C" << false;
        QTest::newRow("a cell before the header")
            << "make:cellFirst"
            << "запись 1 стоит перед первой записью заголовка отчета" << false;
        QTest::newRow("a cell of another form")
            << "make:otherForm"
            << "запись 2 относится к отчету " + Guid(9) + ", а не к отчету " + Guid(8) << false;
        QTest::newRow("no form at all") << "make:empty"
                                        << "в нем нет ни одной записи заголовка отчета" << false;
    }
    void notAnExchangeFileIsRefused() {
        QFETCH(QString, file);
        QFETCH(QString, why);
        QFETCH(bool, fromList);
        QString path;
        if (file.startsWith("in:")) {
            path = day(DirectoriesDay, "in") + "/" + file.mid(3);
        } else if (file.startsWith("today:")) {
            path = today(file.mid(6), "in");
        } else {
            path = f->folder.file(file.mid(5) + ".dbf");
            const QString kind = file.mid(5);
            QList<DbfTable::FieldDef> fields = {{"GUID", 'C', 38, 0}, {"ORG_ID", 'N', 4, 0},
                                                {"DB", 'D', 8, 0},    {"TREP_ID", 'N', 4, 0},
                                                {"R", 'N', 3, 0},     {"C", 'N', 3, 0},
                                                {"V", 'C', 255, 0}};
            QList<QStringList> records;
            const auto record = [](int guid, int r, int c, const QString& v) {
                return QStringList{Guid(guid),         "5", "01.05.2024", "1", QString::number(r),
                                   QString::number(c), v};
            };
            if (kind == "numbers") {
                fields.last() = {"V", 'N', 10, 0};
                records = {record(8, 0, 1, "7")};
            } else if (kind == "cellFirst") {
                records = {record(8, 3, 3, "1"), record(8, 0, 1, "7")};
            } else if (kind == "otherForm") {
                records = {record(8, 0, 1, "7"), record(9, 3, 3, "1")};
            }
            Write866Dbf(path, fields, records);
        }
        if (!fromList) {
            ui().fileNames << path;
        }
        int views = 0;
        openArchive([&](TformArchive* form) {
            if (fromList) {
                choose(form, QFileInfo(path).fileName());
            }
            Press(form, fromList ? Qt::Key_Return : Qt::Key_F3);
            for (QDialog* dialog : ui().modalsOpened) {
                views += qobject_cast<TformArchiveFile*>(dialog) ? 1 : 0;
            }
        });
        QCOMPARE(views, 0);
        QCOMPARE(ui().messages.size(), 1);
        const QString text = ui().messages[0].text;
        const QString start = "Файл " + path + " не является файлом обмена с ВТКУ: ";
        QVERIFY2(text.startsWith(start) && text.size() > start.size() + 3, qPrintable(text));
        QVERIFY2(text.contains(why), qPrintable(text));
        QCOMPARE(ui().messages[0].caption, QString("Ошибка!"));
        QVERIFY(f->folder.logTexts(MainLogName).contains(text));
    }

    // "Копировать в…" (F5) copies the chosen file and its packed copy to the folder the person
    // chooses, under the names the program wrote them, asking before a file there is replaced.
    void copiesToSendAgain_data() {
        QTest::addColumn<QString>("row");        // the file chosen in the list; "kept" for the
                                                 // earlier copy under its time mark
        QTest::addColumn<QString>("present");    // a file of the folder with "earlier" in it
        QTest::addColumn<int>("answer");         // to the question: 1 Да, 0 Нет, -1 none asked
        QTest::addColumn<QStringList>("copied"); // the names the box lists
        QTest::newRow("to an empty folder")
            << "FRP00520240501.dbf"
            << "" << -1 << QStringList{"FRP00520240501.dbf", "FRP00520240501.rar"};
        QTest::newRow("a file there, replaced")
            << "FRP00520240501.dbf"
            << "FRP00520240501.dbf" << 1 << QStringList{"FRP00520240501.dbf", "FRP00520240501.rar"};
        QTest::newRow("a file there, kept")
            << "FRP00520240501.dbf"
            << "FRP00520240501.rar" << 0 << QStringList{"FRP00520240501.dbf"};
        QTest::newRow("the earlier copy of the day")
            << "kept"
            << "" << -1 << QStringList{"FRP00520240501.dbf"};
        QTest::newRow("a received file") << "smo.dbf"
                                         << "smo.dbf" << 0 << QStringList{};
    }
    void copiesToSendAgain() {
        QFETCH(QString, row);
        QFETCH(QString, present);
        QFETCH(int, answer);
        QFETCH(QStringList, copied);
        const QString target = f->folder.file("to send");
        QVERIFY(QDir().mkpath(target));
        if (!present.isEmpty()) {
            QVERIFY(WriteFileBytes(target + "/" + present, "earlier"));
        }
        if (answer >= 0) {
            ui().answers << (answer == 1 ? Interaction::Button::Yes : Interaction::Button::No);
        }
        ui().folders << target;
        const QString name = row == "kept" ? QFileInfo(keptFormCopy()).fileName() : row;
        QString source;
        openArchive([&](TformArchive* form) {
            choose(form, name);
            source = form->ArchiveList->file(form->DBGridArchive->currentIndex().row()).path;
            Press(form, Qt::Key_F5);
        });
        QVERIFY(ui().answers.isEmpty());
        QStringList texts = ui().texts();
        if (answer >= 0) {
            QCOMPARE(texts.takeFirst(),
                     "В папке " + target + " уже есть файл " + present + ". Заменить его?");
        }
        if (copied.isEmpty()) {
            QCOMPARE(texts, QStringList{});
        } else {
            QCOMPARE(texts,
                     QStringList{"Скопировано в папку " + target + ": " + copied.join(", ")});
        }
        for (const QString& file : copied) {
            const QString from = file.endsWith(".rar") ? today("FRP00520240501.rar") : source;
            QCOMPARE(FileBytes(target + "/" + file), FileBytes(from));
        }
        if (!present.isEmpty() && !copied.contains(present)) {
            QCOMPARE(FileBytes(target + "/" + present), QByteArray("earlier"));
        }
        QDir folder(target);
        const QStringList there = folder.entryList(QDir::Files);
        QStringList expected = copied;
        if (!present.isEmpty() && !expected.contains(present)) {
            expected << present;
        }
        expected.sort();
        QCOMPARE(there, expected); // no temporary file is left
    }

    // A copy into the archive itself would replace its dated copies: it is refused, and so is
    // a cancelled folder dialog's nothing.
    void copyIntoTheArchiveIsRefused() {
        const QByteArray kept = FileBytes(today("FRP00520240501.dbf"));
        ui().folders << day(Today()) << QString();
        openArchive([&](TformArchive* form) {
            choose(form, QFileInfo(keptFormCopy()).fileName());
            Press(form, Qt::Key_F5);
            Press(form, Qt::Key_F5);
        });
        QCOMPARE(ui().messages.size(), 1);
        const QString text = ui().messages[0].text;
        QVERIFY2(text.startsWith("Ошибка копирования файла " + keptFormCopy() + " в папку " +
                                 day(Today()) + ": это папка архива"),
                 qPrintable(text));
        QCOMPARE(FileBytes(today("FRP00520240501.dbf")), kept);
        QVERIFY(f->folder.logTexts(MainLogName).contains(text));
    }

    // The window is reached from "Сервис" of the main window; each of its actions has a key
    // and a button; the list carries its column titles as its accessible name; an empty archive
    // says so, and Enter and F5 there say there is nothing to act on.
    void windowFromTheMenu() {
        Tmainform main;
        QAction* action = main.acArchive;
        QCOMPARE(action->text(), QString("Архив отправленных и полученных файлов"));
        QMenu* service = nullptr;
        for (QObject* o : action->associatedObjects()) {
            if (auto* menu = qobject_cast<QMenu*>(o)) {
                service = menu;
            }
        }
        QVERIFY(service);
        QCOMPARE(service->title().remove('&'), QString("Сервис"));

        QVERIFY(QDir(f->folder.file("arh/out")).removeRecursively());
        QVERIFY(QDir(f->folder.file("arh/in")).removeRecursively());
        QString title;
        QStringList buttons;
        QString label;
        QString accessible;
        QWidget* owner = nullptr;
        DriveNextModal<TformArchive>(ui(), [&](TformArchive* form) {
            title = form->windowTitle();
            owner = form->parentWidget();
            for (QAction* a : {form->acArchiveView, form->acArchiveOpenFile, form->acArchiveCopy,
                               form->acArchiveEsc}) {
                QVERIFY(!a->shortcut().isEmpty());
                for (QPushButton* button : form->findChildren<QPushButton*>()) {
                    if (button->text() == a->text()) {
                        buttons << a->text();
                    }
                }
            }
            label = form->LabelArchive->text();
            accessible = form->DBGridArchive->accessibleName();
            Press(form, Qt::Key_Return);
            Press(form, Qt::Key_F5);
        });
        action->trigger();
        QCOMPARE(title, QString("Архив отправленных и полученных файлов"));
        QCOMPARE(owner, &main);
        QCOMPARE(buttons, (QStringList{"Просмотр (Enter)", "Открыть файл… (F3)",
                                       "Копировать в… (F5)", "Выход (Esc)"}));
        QVERIFY2(label.startsWith("&Файлов в архиве нет"), qPrintable(label));
        QCOMPARE(accessible,
                 QString("Дата, Направление, Файл, Вид, Организация, Период, СМО, Записей"));
        QCOMPARE(ui().texts(), (QStringList{"В архиве нет файлов для просмотра.",
                                            "В архиве нет файлов для копирования."}));
        QCOMPARE(formArchive, nullptr);
    }
};

QTEST_MAIN(TestArchiveWindow)
#include "test_archivewindow.moc"
