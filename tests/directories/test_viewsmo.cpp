// The insurance companies window: the list in the order of name or code, the load of the
// fund's file with the window shown anew, the keys, and the menu item that opens it.

#include "DataModuleFixture.h"
#include "DataSource_unit.h"
#include "DbfTable.h"
#include "DirectoryLoad_unit.h"
#include "IBFunctions_unit.h"
#include "SampleDirectories.h"
#include "Schema_unit.h"
#include "StatusBar.h"
#include "StatusBarWindow.h"
#include "TestFiles.h"
#include "dm_unit.h"
#include "form_ViewSmo.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

class TestViewSmo : public QObject {
    Q_OBJECT

    std::unique_ptr<DataModuleFixture> f;

    RecordingInteraction& ui() { return f->folder.ui(); }

    // Opens the window over the fixture's main window and runs `drive` on it while it is
    // shown; `renewed` drives the window that a load opens in its place.
    void open(const std::function<void(TformViewSmo*)>& drive,
              const std::function<void(TformViewSmo*)>& renewed = {}) {
        // Drivers are queued before the window is shown, because ShowModalForm gives control back
        // after the window has ended. They are used in order: the first for the window opened
        // here, the second for the one that follows a load.
        DriveNextModal<TformViewSmo>(ui(), drive);
        // An empty-bodied lambda still counts as a driver here; just the default argument, a
        // std::function without a target, skips the second registration. A test whose load
        // succeeds therefore passes one even when it has nothing to look at.
        if (renewed) {
            DriveNextModal<TformViewSmo>(ui(), renewed);
        }
        ShowModalForm(formViewSmo, f->window.get());
    }

    QStringList stored(const QString& statement) { return QueryColumn(dm->IBDB, statement); }

    static void clickTitle(QTableView* grid, int column) {
        QHeaderView* header = grid->horizontalHeader();
        // The click goes to the header's viewport, since that is the widget that receives the
        // mouse events of a scroll area. The x position is 5 pixels inside the section as it is
        // currently scrolled, the y position is half way down.
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    }
    // Keys and shortcuts need an active window. A QVERIFY that fails here returns from this
    // function alone: the test is marked as failed, but the caller's next lines still run.
    static void activate(QWidget* form) {
        QVERIFY(QTest::qWaitForWindowExposed(form));
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
    }

    QString writeSmoFile(int companies) {
        const QString path = f->folder.file("SMO2013.DBF");
        QList<QStringList> records;
        // Codes run from 1 without gaps, because a load skips records of code 0. So
        // writeSmoFile(60) must leave exactly 60 rows in the table.
        for (int i = 1; i <= companies; ++i) {
            records << QStringList{QString::number(i), "Компания " + QString::number(i), "False",
                                   "1", ""};
        }
        Write866Dbf(path, SmoDirectoryFileFields(), records);
        return path;
    }

private slots:
    void init() {
        f = std::make_unique<DataModuleFixture>();
        QVERIFY_SQL(*f, f->startDataModule());
        // The codes are chosen so that the two orders differ. With the row of code 0 that is there
        // after the start, the order by name gives 4, 9, 0, 2 and the order by code gives 0, 2, 4,
        // 9. One row has another prizn_old, which must not keep it out of the list.
        for (const char* values :
             {"4, 'Альфа-Полис', 'Fa', 1", "2, 'Ясная Медицина', 'Fa', 1", "9, 'Берег', 'Tr', 1"}) {
            QVERIFY(ExecuteSql(dm->IBDB,
                               QString("insert into smo (smo_id, name, prizn_old, prizn_pop) "
                                       "values (%1)")
                                   .arg(values),
                               true));
        }
        // Tests count messages from zero, so whatever was recorded during the set-up is dropped.
        ui().messages.clear();
    }
    // Qt Test calls this after a failed test too, so a dropped or reloaded table does not reach
    // the next one.
    void cleanup() { f.reset(); }

    void listShowsCodeAndNameByName() {
        QString caption;
        QStringList titles, codes, names, buttons;
        int nameWidth = 0;
        int codeWidth = 0;
        bool readOnly = false;
        QString gridName;
        QList<int> panels;
        // Values are copied out and compared later, because a QCOMPARE that fails inside the
        // lambda would leave the lambda and not the test.
        open([&](TformViewSmo* form) {
            caption = form->windowTitle();
            titles = QStringList{form->DataSource1->headerData(0, Qt::Horizontal).toString(),
                                 form->DataSource1->headerData(1, Qt::Horizontal).toString()};
            codes = ColumnTexts(form->DataSource1, 0);
            names = ColumnTexts(form->DataSource1, 1);
            nameWidth = form->DBGridEh1->columnWidth(1);
            codeWidth = form->DBGridEh1->columnWidth(0);
            readOnly = form->DBGridEh1->editTriggers() == QAbstractItemView::NoEditTriggers;
            gridName = form->DBGridEh1->accessibleName();
            buttons =
                QStringList{form->BitBtn1->text(), form->BitBtn2->text(), form->BitBtn3->text()};
            panels = {form->StatusBar1->panelCount(), form->StatusBar1->panelWidth(0)};
        });
        QCOMPARE(caption, "Страховые компании Тальминской области");
        QCOMPARE(titles, (QStringList{"Код СМО", "Наименование СМО"}));
        QCOMPARE(names, (QStringList{"Альфа-Полис", "Берег", "ТРВТКУ", "Ясная Медицина"}));
        QCOMPARE(codes, (QStringList{"4", "9", "0", "2"}));
        QCOMPARE(nameWidth, 350);
        // as wide as the title "Код СМО" and the codes need, not what the window leaves
        QVERIFY2(codeWidth > 20 && codeWidth < 150, qPrintable(QString::number(codeWidth)));
        QVERIFY(readOnly);
        QCOMPARE(gridName, "Код СМО, Наименование СМО");
        QCOMPARE(buttons, (QStringList{"Загрузить (F5)", "Ок (Enter)", "Выход (Esc)"}));
        QCOMPARE(panels, (QList<int>{2, 250}));
    }

    void titleClickTogglesTheOrder() {
        QList<QStringList> seen;
        int nameWidth = 0;
        open([&](TformViewSmo* form) {
            // Either title toggles; the second click is back to the order by name.
            clickTitle(form->DBGridEh1, 1);
            seen << ColumnTexts(form->DataSource1, 0);
            // Taken after a re-ordering, to show that running the other query does not lose the
            // column width; the titles are read again below for the same reason.
            nameWidth = form->DBGridEh1->columnWidth(1);
            clickTitle(form->DBGridEh1, 1);
            seen << ColumnTexts(form->DataSource1, 0);
            clickTitle(form->DBGridEh1, 0);
            seen << ColumnTexts(form->DataSource1, 0);
            seen << QStringList{form->DataSource1->headerData(0, Qt::Horizontal).toString(),
                                form->DataSource1->headerData(1, Qt::Horizontal).toString()};
        });
        // The click on the name title gives the order by code, so the order depends on the state
        // before the click and not on the column clicked. The third click, on the code title,
        // gives the same result from the same state.
        QCOMPARE(seen[0], (QStringList{"0", "2", "4", "9"}));
        QCOMPARE(seen[1], (QStringList{"4", "9", "0", "2"}));
        QCOMPARE(seen[2], (QStringList{"0", "2", "4", "9"}));
        QCOMPARE(seen[3], (QStringList{"Код СМО", "Наименование СМО"}));
        QCOMPARE(nameWidth, 350);
    }

    // The list and its re-ordering are logged when their query fails; the grid shows no rows
    // under its titles and the window opens no box.
    void aFailingQueryShowsNoRows() {
        QVERIFY_SQL(*f, ExecuteSql(dm->IBDB, "drop table smo", true));
        QList<int> rows;
        QStringList titles;
        open([&](TformViewSmo* form) {
            rows << form->DataSource1->rowCount();
            clickTitle(form->DBGridEh1, 1);
            rows << form->DataSource1->rowCount();
            titles = QStringList{form->DataSource1->headerData(0, Qt::Horizontal).toString(),
                                 form->DataSource1->headerData(1, Qt::Horizontal).toString()};
        });
        QCOMPARE(rows, (QList<int>{0, 0}));
        QCOMPARE(titles, (QStringList{"Код СМО", "Наименование СМО"}));
        QVERIFY(ui().messages.isEmpty());
        const QString log = f->folder.logTexts("morvena.log").join('\n');
        QVERIFY2(log.contains("select smo_id, name from smo order by name") &&
                     log.contains("select smo_id, name from smo order by smo_id"),
                 qPrintable(log));
    }

    void loadShowsTheWindowAnewOnTheNewContents() {
        // A newcomer's first load: the sample file that the set-up lays out.
        WriteSampleSmoDirectory(f->folder.path());
        ui().fileNames << f->folder.file("smo.dbf");
        QPointer<TformViewSmo> first;
        QString status;
        bool firstShownAfterLoad = true;
        QWidget* ownerOfNew = nullptr;
        bool variableOfNew = false;
        QStringList namesOfNew, codesOfNew;
        open(
            [&](TformViewSmo* form) {
                first = form;
                form->acLoadViewSmo->trigger();
                status = form->StatusBar1->panelText(0);
                firstShownAfterLoad = form->isVisible();
            },
            [&](TformViewSmo* form) {
                ownerOfNew = form->parentWidget();
                variableOfNew = formViewSmo == form;
                firstShownAfterLoad = first && first->isVisible();
                namesOfNew = ColumnTexts(form->DataSource1, 1);
                codesOfNew = ColumnTexts(form->DataSource1, 0);
            });
        QCOMPARE(ui().modalsOpened.size(), 2);
        QCOMPARE(ownerOfNew, first.data());
        QVERIFY(!firstShownAfterLoad);
        QVERIFY(variableOfNew); // the window's variable names the one open, as for any opening
        const QStringList companies = stored("select name from smo order by name");
        QCOMPARE(namesOfNew, companies);
        QVERIFY(companies.contains("ЗАО СК \"Надежда-Здоровье\""));
        QVERIFY(companies.contains("СК \"О'Кей Полис\""));
        // the records of code 0 are skipped, and the fund's own row is there again
        QCOMPARE(codesOfNew.count("0"), 1);
        QCOMPARE(status, "Загружено записей : " + QString::number(companies.size() - 1));
        QCOMPARE(ui().texts(),
                 QStringList{"Справочник СМО загружен успешно! Для продолжения нажмите ОК."});
        QCOMPARE(f->committedCount("smo"), companies.size());
        QVERIFY(!dm->ATable1.active());
        QVERIFY(!dm->IBTable1.active());

        // The next start of the program puts the fund's row back.
        StartupMaintenance(dm->IBDB, StatusBarWindow(f->StatusBar2, f->window.get(),
                                                     StatusBarWindow::Bar::ShownWhileLoading));
        QCOMPARE(stored("select name from smo where smo_id = 0"), QStringList{"ТРВТКУ"});
    }

    void refusedLoadKeepsTheWindowAndTheList() {
        // The file lacks three of the columns that a load needs. The inner block ends the life of
        // the DbfTable before the window opens the same file.
        const QString path = f->folder.file("smo.dbf");
        {
            DbfTable table;
            table.setOemTranslate(true);
            table.create(path, {{"NPP", 'N', 4, 0}, {"NAME", 'C', 30, 0}});
        }
        ui().fileNames << path;
        bool shown = false;
        QStringList before, after;
        open([&](TformViewSmo* form) {
            before = ColumnTexts(form->DataSource1, 1);
            form->acLoadViewSmo->trigger();
            shown = form->isVisible();
            after = ColumnTexts(form->DataSource1, 1);
        });
        QVERIFY(shown);
        QCOMPARE(after, before);
        QCOMPARE(ui().modalsOpened.size(), 1);
        QCOMPARE(ui().messages.size(), 1);
        QVERIFY(ui().messages[0].text.contains("PRIZN_OLD, PRIZN_POP, SMO_ASSIGN"));
        // The three inserted rows and the row of code 0 are still there, so a refused file does
        // not cost the old contents.
        QCOMPARE(f->committedCount("smo"), 4);
    }

    void cancelledDialogDoesNothing() {
        // No file name is queued, which makes the dialog answer as cancelled.
        open([&](TformViewSmo* form) { form->acLoadViewSmo->trigger(); });
        QCOMPARE(ui().modalsOpened.size(), 1);
        // the load asked for a file, and the person cancelled the dialog
        QCOMPARE(ui().fileDialogFolders.size(), 1);
        QVERIFY(ui().messages.isEmpty());
        QCOMPARE(f->committedCount("smo"), 4);
    }

    void windowRefusesItsActionsWhileLoading() {
        ui().fileNames << writeSmoFile(60);
        QList<bool> shownWhileLoading;
        QList<bool> actionsEnabled;
        bool triedOnce = false;
        open(
            [&](TformViewSmo* form) {
                QTimer timer;
                timer.setInterval(0);
                connect(&timer, &QTimer::timeout, [&] {
                    if (!form->loading() || triedOnce) {
                        return;
                    }
                    triedOnce = true;
                    actionsEnabled
                        << form->acLoadViewSmo->isEnabled() << form->acOkViewSmo->isEnabled()
                        << form->acExitViewSmo->isEnabled() << form->BitBtn3->isEnabled();
                    form->acExitViewSmo->trigger();
                    shownWhileLoading << form->isVisible();
                    QTest::keyClick(form, Qt::Key_Escape);
                    shownWhileLoading << form->isVisible();
                    form->close();
                    shownWhileLoading << form->isVisible();
                    form->reject();
                    shownWhileLoading << form->isVisible();
                    // a second load asks for no file
                    ui().fileNames << f->folder.file("none.dbf");
                    form->acLoadViewSmo->trigger();
                    shownWhileLoading << (ui().fileNames.size() == 1);
                });
                timer.start();
                form->acLoadViewSmo->trigger();
            },
            [&](TformViewSmo*) {});
        QVERIFY(triedOnce);
        QCOMPARE(actionsEnabled, (QList<bool>{false, false, false, false}));
        QCOMPARE(shownWhileLoading, (QList<bool>{true, true, true, true, true}));
        QCOMPARE(f->committedCount("smo"), 61); // and the fund's
        QVERIFY(
            ui().texts().contains("Справочник СМО загружен успешно! Для продолжения нажмите ОК."));
    }

    void progressTextIsShownWhole() {
        // The first panel is 250 pixels wide; the text of a long load is wider.
        ui().fileNames << writeSmoFile(3000);
        QList<int> shortBy;
        int gaugeWidth = 0;
        QList<int> panelsAfter;
        open(
            [&](TformViewSmo* form) {
                form->show();
                QTimer timer;
                timer.setInterval(0);
                connect(&timer, &QTimer::timeout, [&] {
                    const QString text = form->StatusBar1->panelText(0);
                    // Samples just the progress texts. The closing text begins with "Загружено",
                    // which this prefix does not match.
                    if (!form->loading() || !text.startsWith("Загрузка")) {
                        return;
                    }
                    // Positive when the text is cut: 290 pixels of text in a panel of 250 give 40,
                    // while a panel widened to 300 gives -10.
                    shortBy << form->StatusBar1->fontMetrics().horizontalAdvance(text) -
                                   form->StatusBar1->panelWidth(0);
                    if (auto* gauge = form->StatusBar1->findChild<QProgressBar*>()) {
                        gaugeWidth = gauge->width();
                    }
                });
                timer.start();
                form->acLoadViewSmo->trigger();
                panelsAfter = {form->StatusBar1->panelWidth(0)};
            },
            [&](TformViewSmo*) {});
        // Without a sample the loop below would pass without checking anything.
        QVERIFY(!shortBy.isEmpty());
        for (int pixels : shortBy) {
            QVERIFY2(pixels <= 0, qPrintable(QString("text cut by %1 pixels").arg(pixels)));
        }
        // The widened text panel must leave room for the gauge. The width stays 0, and the check
        // fails, if no progress bar was ever found.
        QVERIFY(gaugeWidth >= 60);
        // The panel is widened for the load alone and is back at its first width when trigger()
        // returns.
        QCOMPARE(panelsAfter, QList<int>{250});
    }

    void okAndExitCloseTheWindow_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Ок (Enter) button") << "BitBtn2";
        QTest::newRow("Выход (Esc) button") << "BitBtn3";
        QTest::newRow("Enter") << "Return";
        QTest::newRow("keypad Enter") << "Enter";
        QTest::newRow("Esc") << "Escape";
    }
    void okAndExitCloseTheWindow() {
        QFETCH(QString, how);
        bool closed = false;
        bool queryOpen = true;
        open([&](TformViewSmo* form) {
            activate(form);
            form->DBGridEh1->setFocus();
            if (how.startsWith("BitBtn")) {
                QTest::mouseClick(form->findChild<QPushButton*>(how), Qt::LeftButton);
            } else {
                const Qt::Key key = how == "Return"  ? Qt::Key_Return
                                    : how == "Enter" ? Qt::Key_Enter
                                                     : Qt::Key_Escape;
                QTest::keyClick(form->DBGridEh1, key,
                                key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            }
            closed = !form->isVisible();
            queryOpen = form->IBQuery1.active();
        });
        QVERIFY(closed);
        QVERIFY(!queryOpen);
    }

    void loadKeyIsF5() {
        ui().fileNames << writeSmoFile(2);
        bool renewed = false;
        open(
            [&](TformViewSmo* form) {
                activate(form);
                QTest::keyClick(form->DBGridEh1, Qt::Key_F5);
            },
            [&](TformViewSmo*) { renewed = true; });
        QVERIFY(renewed);
        QCOMPARE(f->committedCount("smo"), 3); // and the fund's
    }
};

// Supplies main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestViewSmo)
#include "test_viewsmo.moc"
