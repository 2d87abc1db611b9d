// The words the program shows are Russian: every window the main menu opens (the list and the
// entry window from it), their menus, headers, placeholders, tooltips and accessible names,
// the boxes of the refusals a newcomer meets, and Qt's own file dialog. A Latin word may only
// be a name the user meets as it is (LibreOffice, Firebird, DBF, a key, a file or a command).

#include "ExchangeFile_unit.h"
#include "FileDialog.h"
#include "ProgramWindows.h"
#include "SharedEngine.h"
#include "Spreadsheet_unit.h"
#include "TabelixApplication.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <utility>

namespace {

// What may stand in Latin letters: names the user meets as they are written elsewhere.
const QStringList AllowedWords = {
    "LibreOffice", "Calc", "Firebird", "DBF", "dBase", "SYSDBA", "TCP", "IP", "rar", "RARLAB",
    "Windows", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "Esc",
    "Enter", "Ctrl", "Shift", "Tab", "Ins", "Insert", "Del", "Backspace", "I", "xdg-open",
    // the captions "OK (Enter)" and "Сервер InterBase" the program keeps as they were
    "OK", "InterBase",
    // the guide's folder beside the program, Debian's archive and the part that holds rar
    "doc", "Debian", "non-free"};

// The Latin words of a text, less the allowed names, file names, paths and commands.
QStringList LatinWords(QString text) {
    text.remove(QRegularExpression(R"(sudo apt-get install [\w.+\- ]+)"));
    // a path or a file name: anything with a slash, or a name with an extension
    text.remove(QRegularExpression(R"([^\s"«»()]*/[^\s"«»()]*)"));
    text.remove(QRegularExpression(R"([\w*\-]+\.[A-Za-z0-9*\[\]]+)"));
    QStringList words;
    // a hyphen belongs to the word only between Latin letters ("xdg-open"; "Windows-версии" is
    // the name and a Russian word)
    const QRegularExpression latin(R"([A-Za-z](?:[A-Za-z0-9]|-(?=[A-Za-z0-9]))*)");
    for (const QRegularExpressionMatch& m : latin.globalMatch(text)) {
        if (!AllowedWords.contains(m.captured()) && !words.contains(m.captured())) {
            words << m.captured();
        }
    }
    return words;
}

// Every text a person reads on the widget and its children.
QStringList WidgetTexts(QWidget* widget) {
    QStringList texts;
    QList<QWidget*> widgets = widget->findChildren<QWidget*>();
    widgets.prepend(widget);
    for (QWidget* w : widgets) {
        texts << w->windowTitle() << w->toolTip() << w->accessibleName() << w->whatsThis();
        if (auto* label = qobject_cast<QLabel*>(w)) {
            texts << label->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            texts << button->text();
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            texts << group->title();
        } else if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            for (int i = 0; i < tabs->count(); ++i) {
                texts << tabs->tabText(i) << tabs->tabToolTip(i);
            }
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            texts << edit->placeholderText();
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            texts << combo->placeholderText();
        } else if (auto* header = qobject_cast<QHeaderView*>(w); header && header->model()) {
            for (int s = 0; s < header->count(); ++s) {
                if (!header->isSectionHidden(s)) {
                    texts << header->model()->headerData(s, header->orientation()).toString();
                }
            }
        }
        for (QAction* action : w->actions()) {
            texts << action->text() << action->toolTip();
        }
    }
    texts.removeAll(QString());
    return texts;
}

// The Latin words of the texts, each with the text it stands in.
QStringList Faults(const QString& where, const QStringList& texts) {
    QStringList faults;
    for (const QString& text : texts) {
        const QStringList words = LatinWords(text);
        if (!words.isEmpty()) {
            faults << where + ": " + words.join(", ") + " in \"" + text + "\"";
        }
    }
    return faults;
}

} // namespace

class TestWords : public QObject {
    Q_OBJECT
private slots:
    void latinWordsAreFound_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("english") << "Folder" << QStringList{"Folder"};
        QTest::newRow("size") << "2 KiB" << QStringList{"KiB"};
        QTest::newRow("names") << "Клавиша F6, база Firebird, LibreOffice Calc" << QStringList();
        QTest::newRow("file and path") << "Файл rp_trep.dbf в /etc/opt/tabelix" << QStringList();
        QTest::newRow("command") << "Установите (sudo apt-get install libreoffice-calc)."
                                 << QStringList();
        QTest::newRow("inside russian")
            << "Установите (install it)" << QStringList{"install", "it"};
        QTest::newRow("name joined to a russian word")
            << "из Windows-версии, xdg-open, Data-версии" << QStringList{"Data"};
    }
    void latinWordsAreFound() {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        QCOMPARE(LatinWords(text), words);
    }

    // The main window, every window its menus open, the entry window from the list, and the
    // boxes they show when the user backs out of them.
    void everyWindowSpeaksRussian() {
        TestProgramFolder folder;
        QProcess prepare;
        prepare.start(TABELIX_PREPARE, {folder.path()});
        QVERIFY(prepare.waitForFinished(60000));
        QCOMPARE(prepare.exitCode(), 0);
        ProgramWindows windows;
        mainform->show();
        QVERIFY2(dm->IBDB.connected(), qPrintable(folder.ui().texts().join('\n')));

        QStringList faults = Faults("main window", WidgetTexts(mainform));
        QStringList visited;
        const auto collect = [&](QDialog* dialog) {
            visited << dialog->objectName();
            faults << Faults(dialog->objectName(), WidgetTexts(dialog));
            return int(QDialog::Rejected);
        };
        QList<QMenu*> menus = mainform->menuBar()->findChildren<QMenu*>();
        for (QMenu* menu : menus) {
            faults << Faults("menu", {menu->title()});
            for (QAction* action : menu->actions()) {
                faults << Faults("menu", {action->text(), action->toolTip()});
                if (action->isSeparator() || action->menu() || action == mainform->acExit) {
                    continue;
                }
                folder.ui().modalDrivers.clear();
                // the windows opened from within: the entry window of a new form from the
                // list (Ins), the directory chooser from the own organisation (F2)
                for (const auto& [from, inner] :
                     {std::pair(mainform->acEnterRazdel1, "acSpisokRazdel1Insert"),
                      std::pair(mainform->acServiceLpu, "acSearchLpu")}) {
                    if (action == from) {
                        folder.ui().modalDrivers << [&collect, inner = inner](QDialog* window) {
                            collect(window);
                            if (auto* open = window->findChild<QAction*>(inner)) {
                                open->trigger();
                            }
                            return int(QDialog::Rejected);
                        };
                    }
                }
                folder.ui().modalDrivers << collect << collect;
                action->trigger();
            }
        }
        for (const auto& shown : folder.ui().messages) {
            faults << Faults("box", {shown.caption, shown.text});
        }
        for (const char* window :
             {"formSpisokRazdel1", "formEnterRazdel1", "formfile146Razdel1", "formArchive",
              "formBackupRestore", "formSetup", "formViewLpu", "formViewSmo", "formLpuInfo",
              "formSearchLpu", "formAboutProgram"}) {
            QVERIFY2(visited.contains(window), qPrintable(visited.join(", ")));
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    // The texts of refusals that tell what to install or whom to ask.
    void boxesSpeakRussian() {
        const QStringList faults =
            Faults("box", {SpreadsheetProgramMissingText(), QString(HeldByAnotherEngineText),
                           ArchiverMissingAdvice()});
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    // Qt's own file dialog, as the directory load and the archive show it: its buttons,
    // labels, column titles and the kind and size of what it lists.
    void fileDialogSpeaksRussian() {
        TestProgramFolder folder;
        QVERIFY(QDir(folder.path()).mkdir("in"));
        QFile file(folder.file("smo.dbf"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(QByteArray(3000, 'x')) == 3000);
        file.close();

        const auto dialog =
            MakeFileDialog(nullptr, "Выберите файл", folder.path(), "Файлы dBase (*.dbf)");
        dialog->setViewMode(QFileDialog::Detail);
        dialog->show();
        auto* files = dialog->findChild<QFileSystemModel*>();
        QVERIFY(files);
        // what the dialog's list shows, through its model
        QAbstractProxyModel* model = dialog->proxyModel();
        QVERIFY(model);
        const auto root = [&] { return model->mapFromSource(files->index(folder.path())); };
        QTRY_COMPARE(model->rowCount(root()), 2);
        QStringList texts = WidgetTexts(dialog.get());
        for (int row = 0; row < model->rowCount(root()); ++row) {
            for (int column = 1; column < model->columnCount(root()); ++column) {
                texts << model->index(row, column, root()).data().toString();
            }
        }
        const QStringList faults = Faults("file dialog", texts);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    // The dialog that chooses a folder (the Windows version's, the backups') names it with the
    // program's word.
    void folderDialogSaysPapka() {
        TestProgramFolder folder;
        const auto dialog = MakeFolderDialog(nullptr, "Папка Windows-версии", folder.path());
        dialog->show();
        QStringList texts = WidgetTexts(dialog.get());
        for (const QComboBox* kinds : dialog->findChildren<QComboBox*>()) {
            for (int i = 0; i < kinds->count(); ++i) {
                texts << kinds->itemText(i);
            }
        }
        QVERIFY2(texts.contains("Папка:"), qPrintable(texts.join(" | ")));
        QVERIFY2(texts.contains("Папки"), qPrintable(texts.join(" | ")));
        QVERIFY2(!texts.join(' ').contains("Каталог"), qPrintable(texts.join(" | ")));
    }
};

int main(int argc, char** argv) {
    TabelixApplication application(argc, argv);
    TestWords test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_words.moc"
