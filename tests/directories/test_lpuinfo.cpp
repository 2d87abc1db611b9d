// The own organisation: the chooser over the insurance companies and over the institutions
// tree (with the districts under the entry 27), the dialog that shows and stores the
// organisation, and its refusals, against a real database and a real settings file.

#include "DataSource_unit.h"
#include "DatabaseFixture.h"
#include "DirectoryRows.h"
#include "IBFunctions_unit.h"
#include "Inifiles_unit.h"
#include "Schema_unit.h"
#include "StatusBarWindow.h"
#include "TabelixApplication.h"
#include "TestFiles.h"
#include "dm_unit.h"
#include "form_LpuInfo.h"
#include "form_SearchLpu.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <functional>
#include <memory>

namespace {

// The first column of each row of a grid, as shown.
QStringList Codes(const QTableView* grid) {
    // The cast is unchecked, so the grid must already have a model and that model must be a
    // TDataSource; a grid with any other model must not be passed here.
    return ColumnTexts(static_cast<const TDataSource*>(grid->model()), 0);
}

// Reads the captions from the model, column by column in the model's order, so a test sees what
// the data source offers even when the grid has no rows.
QStringList Titles(const QTableView* grid) {
    QStringList titles;
    for (int i = 0; i < grid->model()->columnCount(); ++i) {
        titles << grid->model()->headerData(i, Qt::Horizontal).toString();
    }
    return titles;
}

// Makes the grid's row with this code the current one; false when there is none.
bool Pick(QTableView* grid, const QString& code) {
    // The code is compared as a whole text, so "5" finds the row 5 and not 501. With a code that
    // occurs twice, the first row wins.
    const int row = int(Codes(grid).indexOf(code));
    if (row < 0) {
        return false;
    }
    // The cell in column 1 becomes current, but only the row matters to the callers: the chooser
    // is expected to return the code and name of the current row.
    grid->setCurrentIndex(grid->model()->index(row, 1));
    return true;
}

} // namespace

class TestLpuInfo : public QObject {
    Q_OBJECT

    std::unique_ptr<DatabaseFixture> f;

    // The recorder belongs to the fixture's folder, so the reference is good only between init()
    // and cleanup().
    RecordingInteraction& ui() { return f->folder.ui(); }

    // What another connection sees of lpuinfo: "TIPORG|ORG_ID|NAME" per row, null as "null".
    QStringList storedRows() {
        IbTransaction& own = f->IBTransaction1;
        if (own.inTransaction()) {
            own.commit(); // a new snapshot sees what the program has committed since
        }
        return f->column("select coalesce(cast(tiporg as varchar(5)), 'null') || '|' || "
                         "coalesce(cast(org_id as varchar(8)), 'null') || '|' || "
                         "coalesce(name, 'null') from lpuinfo");
    }
    QByteArray settingsBytes() { return FileBytes(f->folder.file("tabelix.ini"), "(no file)"); }
    static QString setting(const char* key) {
        return IniReadString(SettingsFileName, "Init", key, "(absent)");
    }

    // Opens the dialog by the modal pattern and lets `drive` act in it as the person; gives
    // the dialog's result.
    int openDialog(const std::function<void(TformLpuInfo*)>& drive) {
        // The lambda has to be registered first, because the next call runs the dialog modally and
        // returns only when it is closed. A lambda may end with the dialog still open; the tests
        // then expect the result Rejected.
        DriveNextModal<TformLpuInfo>(ui(), drive);
        return ShowModalForm(formLpuInfo, f->window.get());
    }
    // Opens the chooser from the dialog with F2 and lets `drive` act in it; the dialog's
    // type is set first.
    void openChooser(TformLpuInfo* form, const QString& type,
                     const std::function<void(TformSearchLpu*)>& drive) {
        // The type comes before the key because the chooser takes its mode from this text. The
        // drive is registered before F2 for the same reason as in openDialog(): the key is what
        // opens the modal window.
        form->TipOrg->setEditText(type);
        DriveNextModal<TformSearchLpu>(ui(), drive);
        Press(form, Qt::Key_F2);
    }
    // Sets the text of the editable combo box without selecting an item, so a type outside the
    // list, such as "ФОМС", can be entered as if typed.
    void setType(TformLpuInfo* form, const QString& type) { form->TipOrg->setEditText(type); }

private slots:
    void init() {
        f = std::make_unique<DatabaseFixture>();
        dm = new Tdm;
        SetMainWindowWidget(f->window.get());
        QVERIFY_SQL(*f, ConnectDatabase(f->file->connectionName(), dm->IBDB, f->file->user(),
                                        f->file->password()));
        CreateLookupTables(dm->IBDB);
        CheckDatabaseStructure(dm->IBDB, StatusBarWindow(nullptr, f->window.get()));
        QVERIFY_SQL(*f, StoreDirectoryRows(dm->IBDB));
        QVERIFY_SQL(*f, f->connect());
        ui().messages.clear();
    }
    void cleanup() {
        SetMainWindowWidget(nullptr);
        delete dm;
        dm = nullptr;
        f.reset();
    }

    // Only the exact text "ЛПУ" leads to the institutions tree. The rows with an empty type, with
    // small letters and with a trailing blank all expect the list of companies.
    void smoModeReturnsCodeAndName_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("key");
        QTest::newRow("СМО, Return") << "СМО"
                                     << "12" << int(Qt::Key_Return);
        QTest::newRow("empty type, keypad Enter") << ""
                                                  << "7" << int(Qt::Key_Enter);
        QTest::newRow("ЛПУ in small letters") << "лпу"
                                              << "3" << int(Qt::Key_Return);
        QTest::newRow("ЛПУ with a blank after it") << "ЛПУ "
                                                   << "12" << int(Qt::Key_Return);
        QTest::newRow("the fund's own row") << "СМО"
                                            << "0" << int(Qt::Key_Return);
    }
    // Chooses a company and checks that code and name arrive in the dialog while the type stays as
    // typed. The dialog is then left without OK, so neither the table nor the settings file may
    // change.
    void smoModeReturnsCodeAndName() {
        QFETCH(QString, type);
        QFETCH(QString, code);
        QFETCH(int, key);
        const QByteArray settings = settingsBytes();
        // The name is asked from the database and not taken from SmoRows, since the fund's row 0
        // is not in that list. If the query finds nothing, value(0) gives an empty text, which the
        // next check catches.
        const QString name =
            f->column("select name from smo where smo_id = :ID", {code.toInt()}).value(0);
        QVERIFY(!name.isEmpty());
        openDialog([&](TformLpuInfo* form) {
            openChooser(form, type, [&](TformSearchLpu* chooser) {
                QCOMPARE(chooser->windowTitle(), QString("Поиск ЛПУ(СМО)"));
                QCOMPARE(chooser->mode(), TformSearchLpu::Mode::Smo);
                QCOMPARE(Titles(chooser->RxDBGrid1), (QStringList{"Код СМО", "Наименование СМО"}));
                // every company, the fund and those no longer in use too, in the database's
                // order by name
                QCOMPARE(Codes(chooser->RxDBGrid1),
                         f->column("select smo_id from smo order by name"));
                // The three rows of SmoRows and the fund's own make four. Without this count, the
                // comparison above would also pass for two equally empty lists.
                QCOMPARE(Codes(chooser->RxDBGrid1).size(), SmoRows.size() + 1);
                QCOMPARE(chooser->RxDBGrid1->currentIndex().row(), 0);
                QVERIFY(chooser->BitBtn4->isHidden());
                QVERIFY(Pick(chooser->RxDBGrid1, code));
                // A real keypad sends Key_Enter together with the keypad modifier, while the main
                // Return key sends Key_Return without it; both have to choose the row.
                Press(chooser, Qt::Key(key),
                      key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
                QVERIFY(!chooser->isVisible());
            });
            QCOMPARE(form->NumberOrg->text(), code);
            QCOMPARE(form->NameOrg->text(), name);
            QCOMPARE(form->TipOrg->currentText(), type); // the type is left as it was
        });
        // closed with Esc after choosing: nothing is stored
        QCOMPARE(storedRows(), QStringList());
        QCOMPARE(settingsBytes(), settings);
    }

    // Walks through the three lists in one go and checks after each step which lists and buttons
    // are shown, what the lists hold and where the focus is. The returned values are the subject
    // of lpuModeReturnsCodeAndName().
    void lpuTreeWalk() {
        // If the chooser never opened, its lambda would not run and none of the checks in it could
        // fail. The flag turns that case into a failure.
        bool walked = false; // the checks in the chooser ran to their end
        openDialog([&](TformLpuInfo* form) {
            // Known old values are put in first, so that after Esc "unchanged" can be told from
            // "emptied".
            form->NumberOrg->setText("1");
            form->NameOrg->setText("Прежнее");
            openChooser(form, "ЛПУ", [&](TformSearchLpu* chooser) {
                QTableView* first = chooser->RxDBGrid1;
                QTableView* second = chooser->RxDBGrid2;
                QTableView* third = chooser->RxDBGrid3;
                QCOMPARE(chooser->mode(), TformSearchLpu::Mode::Lpu);
                QCOMPARE(Titles(first), (QStringList{"Код ЛПУ", "Название города(района)"}));
                QCOMPARE(Codes(first),
                         f->column("select npp from lpu where nppprev = 0 order by name"));
                // isHidden() asks whether the widget itself was hidden. !isVisible() would also be
                // true for a shown widget in a window that is not on the screen.
                QVERIFY(second->isHidden() && third->isHidden());
                QVERIFY(chooser->BitBtn3->isHidden() && chooser->BitBtn4->isHidden());

                // The entry 27 is the one whose children are districts and not institutions, so
                // the second list gets the district captions and a third level becomes possible.
                QVERIFY(Pick(first, "27"));
                Press(chooser, Qt::Key_Return);
                QVERIFY(!second->isHidden());
                QVERIFY(third->isHidden());
                QCOMPARE(Titles(second), (QStringList{"Код района", "Наименование района"}));
                // the lower lists in the order the database gives, with no order of their own
                QCOMPARE(Codes(second), f->column("select npp from lpu where nppprev = 27"));
                QCOMPARE(QApplication::focusWidget(), second);
                QVERIFY(!chooser->BitBtn3->isHidden());
                QVERIFY(chooser->BitBtn4->isHidden());

                Press(chooser, Qt::Key_F2); // no third list: nothing happens
                QVERIFY(chooser->isVisible());
                QVERIFY(third->isHidden());

                // The district 2701 has the institutions 2711 and 2712, so Return opens the third
                // list with these two and does not close the chooser.
                QVERIFY(Pick(second, "2701"));
                Press(chooser, Qt::Key_Return);
                QVERIFY(!third->isHidden());
                QCOMPARE(Titles(third), (QStringList{"Код ЛПУ", "Наименование ЛПУ"}));
                QCOMPARE(Codes(third), (QStringList{"2711", "2712"}));
                QCOMPARE(third->currentIndex().row(), 0);
                QCOMPARE(QApplication::focusWidget(), third);
                // The two buttons change places: with the third list open BitBtn1 goes and BitBtn4
                // comes. Before that, BitBtn4 was hidden at every step.
                QVERIFY(chooser->BitBtn1->isHidden());
                QVERIFY(!chooser->BitBtn4->isHidden());

                // Enter still opens the list of the district now current, its button hidden
                QVERIFY(Pick(second, "2702"));
                Press(chooser, Qt::Key_Enter, Qt::KeypadModifier);
                // The third list is filled anew, not added to: 2711 and 2712 are gone and only
                // 2721, the one child of 2702, is left.
                QCOMPARE(Codes(third), QStringList{"2721"});
                QVERIFY(chooser->isVisible());

                chooser->BitBtn3->click(); // "Назад"
                // Going back closes both lower lists at once, not just the third, and restores the
                // buttons and the focus of the start.
                QVERIFY(second->isHidden() && third->isHidden());
                QVERIFY(chooser->BitBtn3->isHidden() && chooser->BitBtn4->isHidden());
                QVERIFY(!chooser->BitBtn1->isHidden());
                QCOMPARE(QApplication::focusWidget(), first);

                // below any other entry, institutions
                QVERIFY(Pick(first, "5"));
                Press(chooser, Qt::Key_Return);
                // The same second list now carries other captions than it did below 27, so they
                // must be set each time the list is opened, not once.
                QCOMPARE(Titles(second), (QStringList{"Код ЛПУ", "Наименование ЛПУ"}));
                QCOMPARE(Codes(second), (QStringList{"501", "502"}));

                Press(chooser, Qt::Key_Escape);
                QVERIFY(!chooser->isVisible());
                QCOMPARE(chooser->result(), int(QDialog::Rejected));
                walked = true;
            });
            // Esc in the chooser changes nothing
            QCOMPARE(form->NumberOrg->text(), QString("1"));
            QCOMPARE(form->NameOrg->text(), QString("Прежнее"));
        });
        QVERIFY(walked);
    }

    // Each step: "top:<code>", "second:<code>" (make that row current), "Return", "Enter"
    // (keypad), "F2", "dblclick" (on the second list), "back".
    void lpuModeReturnsCodeAndName_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("code"); // empty: nothing chosen, the chooser stays open
        QTest::newRow("institution of a town by Return")
            << QStringList{"top:5", "Return", "second:502", "Return"} << "502";
        // No row is picked in the second list: its first row is current as soon as it opens, so
        // the second Enter returns 501.
        QTest::newRow("institution of a town by keypad Enter")
            << QStringList{"top:5", "Enter", "Enter"} << "501";
        QTest::newRow("institution of a town by double click")
            << QStringList{"top:3", "Return", "dblclick"} << "301";
        // A double click takes the district's own row and returns 2702, where Return on the same
        // row would have opened its institutions.
        QTest::newRow("a district itself by double click")
            << QStringList{"top:27", "Return", "second:2702", "dblclick"} << "2702";
        QTest::newRow("institution of a district by F2")
            << QStringList{"top:27", "Return", "second:2701", "Return", "F2"} << "2711";
        // The second Return opens the institutions of the district that is current at first.
        // Moving to 2702 and pressing Return fills the list anew, so F2 returns 2721 and nothing
        // from the earlier list.
        QTest::newRow("institution of the district opened next by F2")
            << QStringList{"top:27", "Return", "Return", "second:2702", "Return", "F2"} << "2721";
        QTest::newRow("after Назад, another town")
            << QStringList{"top:27", "Return", "Return", "back", "top:5", "Return", "Return"}
            << "501";
        // Moving the first list to 5 leaves the second with the districts of 27. Return therefore
        // opens the institutions of 2702, and F2 gives 2721.
        QTest::newRow("the first list moved: the second still decides")
            << QStringList{"top:27", "Return", "top:5", "second:2702", "Return", "F2"} << "2721";
        QTest::newRow("F2 without a third list does nothing")
            << QStringList{"top:5", "Return", "F2"} << "";
        // Below 9 the second list opens without rows, so there is no current row to return and the
        // chooser has to stay open.
        QTest::newRow("an entry without institutions: Enter does nothing")
            << QStringList{"top:9", "Return", "Return", "Enter"} << "";
        QTest::newRow("an entry without institutions: double click and F2 do nothing")
            << QStringList{"top:9", "Return", "dblclick", "F2"} << "";
    }
    // Plays the steps in order and then compares the dialog's fields. For a path that chooses
    // nothing the expected values are the old ones, "1" and "Прежнее", which shows that the fields
    // were not touched.
    void lpuModeReturnsCodeAndName() {
        QFETCH(QStringList, steps);
        QFETCH(QString, code);
        const QString name =
            code.isEmpty()
                ? QString("Прежнее")
                : f->column("select name from lpu where npp = :NPP", {code.toInt()}).value(0);
        bool stepped = false; // every step was taken in the chooser
        openDialog([&](TformLpuInfo* form) {
            form->NumberOrg->setText("1");
            form->NameOrg->setText("Прежнее");
            openChooser(form, "ЛПУ", [&](TformSearchLpu* chooser) {
                for (const QString& step : steps) {
                    // A step that closes the chooser too early is reported with the name of the
                    // step that could not be taken. The lambda then ends with the flag below still
                    // false.
                    QVERIFY2(chooser->isVisible(), qPrintable("closed before " + step));
                    if (step.startsWith("top:")) {
                        // The code follows the prefix: "top:" has 4 characters, so "top:27" gives
                        // "27", and "second:" has 7.
                        QVERIFY(Pick(chooser->RxDBGrid1, step.mid(4)));
                    } else if (step.startsWith("second:")) {
                        QVERIFY(Pick(chooser->RxDBGrid2, step.mid(7)));
                    } else if (step == "Return") {
                        Press(chooser, Qt::Key_Return);
                    } else if (step == "Enter") {
                        Press(chooser, Qt::Key_Enter, Qt::KeypadModifier);
                    } else if (step == "F2") {
                        Press(chooser, Qt::Key_F2);
                    } else if (step == "dblclick") {
                        DoubleClick(chooser->RxDBGrid2);
                    } else if (step == "back") {
                        // Triggers the action itself; the click on the button "Назад" is covered
                        // in lpuTreeWalk().
                        chooser->acLpuLeft->trigger();
                    }
                }
                QCOMPARE(chooser->isVisible(), code.isEmpty());
                stepped = true;
                // A path that chooses nothing leaves the chooser open, and it is closed here with
                // Esc, so that the fields are compared after a refusal and not after a choice.
                if (chooser->isVisible()) {
                    Press(chooser, Qt::Key_Escape);
                }
            });
            QCOMPARE(form->NumberOrg->text(), code.isEmpty() ? QString("1") : code);
            QCOMPARE(form->NameOrg->text(), name);
            QCOMPARE(form->TipOrg->currentText(), QString("ЛПУ"));
        });
        QVERIFY(stepped);
    }

    // A new user meets the chooser before any directory is loaded.
    void emptyDirectoriesChooseNothing() {
        // This removes the fund's row as well, so the list of companies is really empty and not
        // one row long.
        QVERIFY(ExecuteSql(dm->IBDB, "delete from smo", true));
        QVERIFY(ExecuteSql(dm->IBDB, "delete from lpu", true));
        for (const QString& type : {QString("СМО"), QString("ЛПУ")}) {
            openDialog([&](TformLpuInfo* form) {
                openChooser(form, type, [&](TformSearchLpu* chooser) {
                    QCOMPARE(chooser->RxDBGrid1->model()->rowCount(), 0);
                    // The captions have to be there without any row, because they come from the
                    // columns of the data source.
                    QCOMPARE(Titles(chooser->RxDBGrid1).size(), 2);
                    Press(chooser, Qt::Key_Return);
                    Press(chooser, Qt::Key_Enter, Qt::KeypadModifier);
                    Press(chooser, Qt::Key_F2);
                    // With no row to hit, the double click lands on the empty grid. Like the three
                    // keys before it, it must neither close the chooser nor open a second list.
                    DoubleClick(chooser->RxDBGrid1);
                    QVERIFY(chooser->isVisible());
                    QVERIFY(chooser->RxDBGrid2->isHidden());
                    Press(chooser, Qt::Key_Escape);
                });
                QCOMPARE(form->NumberOrg->text(), QString());
                QCOMPARE(form->NameOrg->text(), QString());
            });
        }
        QCOMPARE(ui().messages.size(), 0);
    }

    // Follows the whole path from the directory to the table and the settings, twice: first into
    // an empty lpuinfo, then over the row of the first pass, with the other type of organisation.
    void choosingAndStoringFromEitherDirectory() {
        // an institution of a district, stored into an empty lpuinfo
        QCOMPARE(openDialog([&](TformLpuInfo* form) {
                     setType(form, "ЛПУ");
                     openChooser(form, "ЛПУ", [&](TformSearchLpu* chooser) {
                         QVERIFY(Pick(chooser->RxDBGrid1, "27"));
                         Press(chooser, Qt::Key_Return);
                         QVERIFY(Pick(chooser->RxDBGrid2, "2702"));
                         Press(chooser, Qt::Key_Return);
                         Press(chooser, Qt::Key_F2);
                     });
                     Press(form, Qt::Key_Return);
                     QVERIFY(!form->isVisible());
                 }),
                 int(QDialog::Accepted));
        QCOMPARE(f->committedCount("lpuinfo"), 1); // committed, not left pending
        // The type is stored as its number, 1 for "ЛПУ" and 2 for "СМО", while the settings keep
        // its text.
        QCOMPARE(storedRows(), QStringList{"1|2721|Больница Заречья"});
        QCOMPARE(setting("TypeOrg"), QString("ЛПУ"));
        QCOMPARE(setting("NumberOrg"), QString("2721"));
        QCOMPARE(setting("NameOrg"), QString("Больница Заречья"));

        // opened again: it shows what is stored; an insurance company replaces the row
        openDialog([&](TformLpuInfo* form) {
            QCOMPARE(form->TipOrg->currentText(), QString("ЛПУ"));
            QCOMPARE(form->NumberOrg->text(), QString("2721"));
            QCOMPARE(form->NameOrg->text(), QString("Больница Заречья"));
            // Selects the type as a choice from the list would: item 0 is "ЛПУ" and item 1 is
            // "СМО".
            form->TipOrg->setCurrentIndex(1);
            openChooser(form, "СМО", [&](TformSearchLpu* chooser) {
                QVERIFY(Pick(chooser->RxDBGrid1, "7"));
                Press(chooser, Qt::Key_Return);
            });
            Press(form, Qt::Key_Enter, Qt::KeypadModifier);
        });
        // Still one row: storing replaces the organisation and does not add another. The
        // apostrophe in the new name must arrive in the table unchanged.
        QCOMPARE(f->committedCount("lpuinfo"), 1);
        QCOMPARE(storedRows(), QStringList{"2|7|О'Кей-Мед"});
        QCOMPARE(setting("TypeOrg"), QString("СМО"));
        QCOMPARE(setting("NumberOrg"), QString("7"));
        QCOMPARE(setting("NameOrg"), QString("О'Кей-Мед"));
        QCOMPARE(ui().messages.size(), 0);
    }

    // The row and the settings have separate expected values because they differ in places: the
    // table holds a number or null for the type, the settings the text as typed.
    void storesTheTypedOrganisation_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("row");       // what lpuinfo holds afterwards
        QTest::addColumn<QString>("numberKey"); // what the settings hold afterwards
        QTest::addColumn<QString>("nameKey");
        // This text has 66 characters. left(50) takes exactly as many as the name may have and
        // ends inside the quoted word, so the stored name also holds a single unpaired apostrophe.
        const QString longName = QString("Тальминская клиническая больница скорой помощи 'Имени'"
                                         " и ещё слова");
        QTest::newRow("apostrophe and quotes") << "ЛПУ"
                                               << "502"
                                               << "Поликлиника \"O'Brien\" № 2"
                                               << "1|502|Поликлиника \"O'Brien\" № 2"
                                               << "502"
                                               << "Поликлиника \"O'Brien\" № 2";
        // An unknown type is no reason to refuse: tiporg becomes null, and the typed text "ФОМС"
        // lives on in the settings alone.
        QTest::newRow("a type that type_org does not carry is stored as null") << "ФОМС"
                                                                               << "1"
                                                                               << "Фонд"
                                                                               << "null|1|Фонд"
                                                                               << "1"
                                                                               << "Фонд";
        // The number is stored as a number, not as typed: " 0012 " becomes 12 in the table and
        // "12" in the settings.
        QTest::newRow("blanks around the number and leading zeros") << "СМО"
                                                                    << " 0012 "
                                                                    << "Росгосстрах"
                                                                    << "2|12|Росгосстрах"
                                                                    << "12"
                                                                    << "Росгосстрах";
        QTest::newRow("the largest number") << "ЛПУ"
                                            << "9999"
                                            << "Последняя"
                                            << "1|9999|Последняя"
                                            << "9999"
                                            << "Последняя";
        QTest::newRow("a name of exactly 50 characters")
            << "ЛПУ"
            << "5" << longName.left(50) << "1|5|" + longName.left(50) << "5" << longName.left(50);
        // The euro sign is part of Windows-1251, so this name is accepted, unlike the one with a
        // tick in refusesTextTheColumnsCannotHold().
        QTest::newRow("a type longer than type_org.NAME matches no row")
            << "Поликлиника"
            << "5"
            << "Поликлиника № 1 €"
            << "null|5|Поликлиника № 1 €"
            << "5"
            << "Поликлиника № 1 €";
        // An empty name becomes null in the table but an empty value in the settings. The key must
        // exist there, or setting() would give "(absent)".
        QTest::newRow("an empty name") << "ЛПУ"
                                       << "5"
                                       << ""
                                       << "1|5|null"
                                       << "5"
                                       << "";
    }
    void storesTheTypedOrganisation() {
        QFETCH(QString, type);
        QFETCH(QString, number);
        QFETCH(QString, name);
        QFETCH(QString, row);
        QFETCH(QString, numberKey);
        QFETCH(QString, nameKey);
        for (int time = 0; time < 2; ++time) { // into an empty lpuinfo, then over its row
            QCOMPARE(openDialog([&](TformLpuInfo* form) {
                         setType(form, type);
                         form->NumberOrg->setText(number);
                         form->NameOrg->setText(name);
                         form->BitBtn1->click(); // "OK (Enter)"
                     }),
                     int(QDialog::Accepted));
            // The same single row is expected after both passes; a second insert in place of a
            // replacement would give two.
            QCOMPARE(storedRows(), QStringList{row});
            QCOMPARE(setting("TypeOrg"), type);
            QCOMPARE(setting("NumberOrg"), numberKey);
            QCOMPARE(setting("NameOrg"), nameKey);
        }
        QCOMPARE(ui().messages.size(), 0);
    }

    // The number must be whole and between 0 and 9999. Both ends of the refusal are covered, -5
    // below and 10000 just above, and also 40000, which a smallint (at most 32767) could not hold.
    void refusesANumberTheColumnDoesNotTake_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("stored"); // an organisation is stored before
        QTest::addColumn<QString>("message");
        const QString empty = "Не указан номер ЛПУ(СМО). Данные об организации не сохранены.";
        const QString wrong = "Номер ЛПУ(СМО) \"%1\" не подходит: нужно целое число от 0 до "
                              "9999. Данные об организации не сохранены.";
        QTest::newRow("empty, first time") << "" << false << empty;
        // Blanks are cut off before the check, so a number of blanks only counts as missing and
        // gets the message for an empty one, not the one that quotes the text.
        QTest::newRow("blanks only") << "   " << true << empty;
        QTest::newRow("letters") << "abc" << true << wrong.arg("abc");
        QTest::newRow("a digit and a letter") << "12а" << false << wrong.arg("12а");
        QTest::newRow("negative") << "-5" << true << wrong.arg("-5");
        QTest::newRow("a fraction") << "1.5" << true << wrong.arg("1.5");
        QTest::newRow("a decimal comma") << "1,5" << false << wrong.arg("1,5");
        QTest::newRow("five digits") << "10000" << true << wrong.arg("10000");
        QTest::newRow("beyond smallint") << "40000" << true << wrong.arg("40000");
        QTest::newRow("a blank inside") << "1 2" << true << wrong.arg("1 2");
        QTest::newRow("an apostrophe") << "1'" << true << wrong.arg("1'");
        // the typed text is shown as it is, not taken as a place for the largest number
        QTest::newRow("a percent sign") << "%2" << true << wrong.arg("%2");
    }
    void refusesANumberTheColumnDoesNotTake() {
        QFETCH(QString, number);
        QFETCH(bool, stored);
        QFETCH(QString, message);
        // With an organisation already stored, the refusal must leave both its row and its
        // settings alone; without one, neither may appear.
        if (stored) {
            QVERIFY(ExecuteSql(dm->IBDB,
                               "insert into lpuinfo (tiporg, org_id, name) values (2, 12, :NAME)",
                               true, {"Росгосстрах"}));
            IniWriteString(SettingsFileName, "Init", "TypeOrg", "СМО");
            IniWriteString(SettingsFileName, "Init", "NumberOrg", "12");
            IniWriteString(SettingsFileName, "Init", "NameOrg", "Росгосстрах");
        }
        // Both states are taken after the rows and settings above are written and before the
        // dialog opens, so any difference at the end comes from the refused attempt.
        const QStringList rows = storedRows();
        const QByteArray settings = settingsBytes();
        QCOMPARE(openDialog([&](TformLpuInfo* form) {
                     setType(form, "ЛПУ");
                     form->NumberOrg->setText(number);
                     form->NameOrg->setText("Новая больница");
                     Press(form, Qt::Key_Return);
                     QCOMPARE(ui().texts(), QStringList{message});
                     // the dialog stays open for the number to be put right
                     QVERIFY(form->isVisible());
                     // The focus goes to the number field, where the mistake is. Because the
                     // dialog is not accepted, the result is Rejected once it ends.
                     QCOMPARE(QApplication::focusWidget(), form->NumberOrg);
                 }),
                 int(QDialog::Rejected));
        QCOMPARE(ui().messages.first().caption, QString("Ошибка!"));
        QCOMPARE(f->folder.logTexts("tabelix.log").last(), message);
        QCOMPARE(storedRows(), rows);
        QCOMPARE(settingsBytes(), settings);
        QCOMPARE(f->committedCount("lpuinfo"), qint64(stored ? 1 : 0));
    }

    // A typed name or type that the column or the code page cannot hold is refused, not cut
    // or changed: nothing is stored, and the dialog stays open on the field to put right.
    void refusesTextTheColumnsCannotHold_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("field");
        // One character over the limit. The message names the actual length, 51, so the person
        // knows how much to shorten.
        QTest::newRow("a name longer than 50 characters")
            << "ЛПУ" << QString(51, u'Б')
            << "Наименование организации длиннее 50 символов (51). Сократите его. Данные об "
               "организации не сохранены."
            << "NameOrg";
        QTest::newRow("a tick in the name")
            << "ЛПУ"
            << "Больница ✓"
            << "В наименовании организации есть символы, которых нет в кодовой странице "
               "Windows-1251: ✓. Данные об организации не сохранены."
            << "NameOrg";
        // The type is checked against the code page as well, and the message and the focus then
        // point to the type and not to the name.
        QTest::newRow("a letter with a ring in the type")
            << "ÅLPU"
            << "Больница"
            << "В типе организации есть символы, которых нет в кодовой странице Windows-1251: Å. "
               "Данные об организации не сохранены."
            << "TipOrg";
    }
    void refusesTextTheColumnsCannotHold() {
        QFETCH(QString, type);
        QFETCH(QString, name);
        QFETCH(QString, message);
        QFETCH(QString, field);
        const QByteArray settings = settingsBytes();
        QCOMPARE(openDialog([&](TformLpuInfo* form) {
                     setType(form, type);
                     form->NumberOrg->setText("5");
                     form->NameOrg->setText(name);
                     QCOMPARE(form->NameOrg->text(), name); // shown whole
                     // The focus starts on the name, so in the case of the wrong type it has to be
                     // moved to TipOrg by the refusal and cannot be there by chance.
                     form->NameOrg->setFocus();
                     Press(form, Qt::Key_Return);
                     QCOMPARE(ui().texts(), QStringList{message});
                     QVERIFY(form->isVisible());
                     QVERIFY(form->focusWidget());
                     // The field is identified by its object name. For the type this is the combo
                     // box itself, since an editable combo box takes the focus on behalf of its
                     // line edit.
                     QCOMPARE(form->focusWidget()->objectName(), field);
                 }),
                 int(QDialog::Rejected));
        QCOMPARE(f->folder.logTexts("tabelix.log").last(), message);
        QCOMPARE(storedRows(), QStringList());
        QCOMPARE(settingsBytes(), settings);
    }

    // The settings are written only after the row is committed: a table that cannot be read
    // leaves them as they were.
    void aMissingTableStoresNothing_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("message");
        QTest::newRow("type_org")
            << "type_org"
            << "Ошибка открытия таблицы TYPE_ORG! Проверьте существование таблицы.";
        QTest::newRow("lpuinfo") << "lpuinfo"
                                 << "Ошибка при открытии таблицы LPUINFO : ";
    }
    void aMissingTableStoresNothing() {
        QFETCH(QString, table);
        QFETCH(QString, message);
        // The table goes only after init() has built the structure, so the dialog opens as usual
        // and the failure comes when the organisation is being stored.
        QVERIFY(ExecuteSql(dm->IBDB, "drop table " + table, true));
        openDialog([&](TformLpuInfo* form) {
            setType(form, "ЛПУ");
            form->NumberOrg->setText("501");
            form->NameOrg->setText("Абазинская городская больница");
            Press(form, Qt::Key_Return);
            QVERIFY(form->isVisible());
        });
        QCOMPARE(ui().messages.size(), 1);
        // Only the beginning is compared, because for lpuinfo the database engine's own text
        // follows, and that depends on the server.
        QVERIFY2(ui().messages[0].text.startsWith(message), qPrintable(ui().messages[0].text));
        QCOMPARE(ui().messages[0].owner, f->window.get()); // over the main window
        // the engine's text that follows may run over several lines
        QVERIFY(!f->folder.logTexts("tabelix.log").filter(message).isEmpty());
        // No settings were written before in this test, so the file must not exist at all; even
        // one key written ahead of the commit would create it.
        QVERIFY(!QFile::exists(f->folder.file("tabelix.ini")));
        // With lpuinfo dropped there is no table left to count, so the check is made only when
        // type_org is the missing one.
        if (table == "type_org") {
            QCOMPARE(f->committedCount("lpuinfo"), 0);
        }
    }

    // Enter that picks a type from the open drop-down picks it and nothing more; the next
    // Enter is the window's "OK (Enter)".
    void enterInTheOpenTypeDropDownPicksTheType() {
        openDialog([&](TformLpuInfo* form) {
            form->TipOrg->setFocus();
            // Alt+Down is the usual key for opening a combo box. The key after it goes to the
            // focused widget, which is then in the popup, and not through Press() to the dialog.
            Press(form, Qt::Key_Down, Qt::AltModifier);
            QVERIFY(QApplication::activePopupWidget());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QVERIFY(!QApplication::activePopupWidget());
            QVERIFY(form->isVisible());
            QVERIFY2(ui().messages.isEmpty(), qPrintable(ui().texts().join("\n")));
            QVERIFY(!form->TipOrg->currentText().isEmpty());
            Press(form, Qt::Key_Escape, Qt::AltModifier); // nothing
            form->TipOrg->setFocus();
            Press(form, Qt::Key_Down, Qt::AltModifier);
            // Esc in the open drop-down closes only the list. The dialog, which Esc would
            // otherwise close, has to stay.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QVERIFY(form->isVisible());
            // With no popup open, Return is the dialog's OK again, and the empty number now brings
            // the refusal.
            Press(form, Qt::Key_Return);
            QCOMPARE(ui().texts(),
                     QStringList{"Не указан номер ЛПУ(СМО). Данные об организации не сохранены."});
        });
    }

    // The fields hold an organisation that could be stored, so an empty table and a missing file
    // at the end show that leaving the dialog stores nothing, not that the input was refused.
    void escAndTheCloseBoxStoreNothing() {
        for (const bool closeBox : {false, true}) {
            openDialog([&](TformLpuInfo* form) {
                setType(form, "ЛПУ");
                form->NumberOrg->setText("501");
                form->NameOrg->setText("Абазинская городская больница");
                if (closeBox) {
                    form->close();
                } else {
                    Press(form, Qt::Key_Escape);
                }
                QVERIFY(!form->isVisible());
                QCOMPARE(form->result(), int(QDialog::Rejected));
            });
        }
        QCOMPARE(storedRows(), QStringList());
        QVERIFY(!QFile::exists(f->folder.file("tabelix.ini")));
    }

    // A stored type from the list selects its item; any other text is shown with no item selected,
    // which Qt reports as index -1.
    void opensOnTheStoredSettings_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("item"); // the item shown, -1 for a typed text
        QTest::newRow("ЛПУ") << "ЛПУ" << 0;
        QTest::newRow("СМО") << "СМО" << 1;
        QTest::newRow("a typed type") << "ФОМС" << -1;
        QTest::newRow("nothing stored") << "" << -1;
    }
    void opensOnTheStoredSettings() {
        QFETCH(QString, type);
        QFETCH(int, item);
        // For the row without a type nothing is written, so the dialog opens without settings and
        // all three fields have to be empty.
        if (!type.isEmpty()) {
            IniWriteString(SettingsFileName, "Init", "TypeOrg", type);
            IniWriteString(SettingsFileName, "Init", "NumberOrg", "502");
            IniWriteString(SettingsFileName, "Init", "NameOrg", "Поликлиника \"O'Brien\" № 2");
        }
        openDialog([&](TformLpuInfo* form) {
            QCOMPARE(form->windowTitle(), QString("Данные об ЛПУ(СМО)"));
            QCOMPARE(form->TipOrg->currentText(), type);
            QCOMPARE(form->TipOrg->currentIndex(), item);
            // The list keeps its two items also after a stored type such as "ФОМС": the text is
            // shown in the edit field but not added as a choice.
            QCOMPARE(form->TipOrg->count(), 2);
            QCOMPARE(form->NumberOrg->text(), type.isEmpty() ? QString() : QString("502"));
            QCOMPARE(form->NameOrg->text(),
                     type.isEmpty() ? QString() : QString("Поликлиника \"O'Brien\" № 2"));
            QCOMPARE(form->Label1->text(), QString("Тип организации"));
            QCOMPARE(form->Label2->text(), QString("Номер ЛПУ(СМО)"));
            QCOMPARE(form->Label3->text(), QString("Наименование"));
            QCOMPARE(form->BitBtn1->text(), QString("OK (Enter)"));
            QCOMPARE(form->BitBtn2->text(), QString("Выход (Esc)"));
            QCOMPARE(form->BitBtn3->text(), QString("Выбрать из справочника (F2)"));
        });
    }
};

int main(int argc, char** argv) {
    // Widgets need an application object, so it is created before the test object and, as a local
    // declared first, destroyed after it.
    TabelixApplication application(argc, argv);
    TestLpuInfo test;
    // The arguments are passed on, so a single test function or data row can be named on the
    // command line. The exit code is 0 only if nothing failed.
    return QTest::qExec(&test, argc, argv);
}

#include "test_lpuinfo.moc"
