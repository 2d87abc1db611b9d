// The user's guide: its menu item above "О программе", the guide shown in the program's window
// (its contents, pictures and links, its keys), the box when the guide is missing, the names of
// windows, buttons and menu items the guide gives held against the program's, the pictures the
// guide shows, and the guide where the build and the installation put it, beside the program.

#include "Interaction.h"
#include "ProgramFolder.h"
#include "ProgramWindows.h"
#include "TestSupport.h"
#include "form_AboutProgram.h"
#include "form_Archive.h"
#include "form_BackupRestore.h"
#include "form_EnterRazdel1.h"
#include "form_File146Razdel1.h"
#include "form_LpuInfo.h"
#include "form_SearchLpu.h"
#include "form_Setup.h"
#include "form_SpisokRazdel1.h"
#include "form_UserGuide.h"
#include "form_ViewLpu.h"
#include "form_ViewSmo.h"
#include "tabelix_unit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QDirIterator>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The pictures a page shows: the src of every img element.
QStringList Pictures(const QByteArray& page) {
    QStringList pictures;
    // The delimiter "re" is needed because the pattern itself contains a bracket followed by a
    // quote, which would end a plain raw string. [^>]* keeps the search inside one tag: <IMG
    // alt="a" src="img/a.png"> gives img/a.png. Only values in double quotes are found.
    const QRegularExpression img(R"re(<img\b[^>]*\bsrc\s*=\s*"([^"]+)")re",
                                 QRegularExpression::CaseInsensitiveOption);
    for (const QRegularExpressionMatch& m : img.globalMatch(QString::fromUtf8(page))) {
        // Names keep the order of the page and duplicates stay, so a picture shown twice is
        // checked twice.
        pictures << m.captured(1);
    }
    return pictures;
}

// What is wrong with the pictures of the guide in `folder` (doc/index.html and what it shows);
// the empty list when nothing is.
QStringList GuideFaults(const QString& folder) {
    QStringList faults;
    const QByteArray page = Contents(folder + "/index.html");
    if (page.isEmpty()) {
        return {folder + "/index.html is missing or empty"};
    }
    const QStringList pictures = Pictures(page);
    // Without this a page in which the pattern finds nothing would pass, as the loop below would
    // have nothing to check.
    if (pictures.isEmpty()) {
        faults << "the guide shows no picture";
    }
    for (const QString& picture : pictures) {
        const QString path = folder + "/" + picture;
        // Such a name leads out of the folder, so a copy of doc would not bring the picture along.
        // The other checks are skipped because the joined path would mean nothing; img/a.png goes
        // on to them.
        if (picture.contains("://") || picture.startsWith('/') || picture.contains("..")) {
            faults << picture + " does not lie beside the guide";
            continue;
        }
        QImageReader reader(path);
        // The size comes from the picture's header without decoding the image, and is invalid when
        // the file cannot be read as a picture.
        const QSize size = reader.size();
        if (!QFileInfo(path).isFile() || reader.format() != "png" || !size.isValid()) {
            // The limits themselves are allowed: 1024 x 768 passes, 1025 x 768 does not.
            faults << picture + " is no PNG picture beside the guide";
        } else if (size.width() > 1024 || size.height() > 768) {
            faults << QString("%1 is %2 x %3, larger than the screen of 1024 x 768")
                          .arg(picture)
                          .arg(size.width())
                          .arg(size.height());
        }
        // a palette picture: colour type 3 in the header chunk
        const QByteArray header = Contents(path).left(26);
        // A PNG file starts with 8 signature bytes, then 4 of length, 4 of chunk type, 4 of width
        // and 4 of height. That makes 24, so the bit depth is byte 24 and the colour type byte 25.
        // This check is not tied to the ones above, so one picture can get two complaints.
        if (header.size() == 26 && header[25] != 3) {
            faults << picture + " is not a palette picture";
        }
    }
    return faults;
}

QString PlainText(QString html) {
    html.remove(QRegularExpression("<[^>]*>"));
    html.replace("&nbsp;", " ").replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&");
    return html.simplified();
}

// The texts of the page's elements `tag` (h2, b...), without their markup.
QStringList Elements(const QByteArray& page, const QString& tag) {
    QStringList texts;
    const QRegularExpression element(QString("<%1\\b[^>]*>(.*?)</%1>").arg(tag),
                                     QRegularExpression::DotMatchesEverythingOption |
                                         QRegularExpression::CaseInsensitiveOption);
    for (const QRegularExpressionMatch& m : element.globalMatch(QString::fromUtf8(page))) {
        texts << PlainText(m.captured(1));
    }
    return texts;
}

QString Normal(QString text) {
    return text.remove('&').simplified();
}

// What a window shows by name: its title, the texts of its buttons, actions, labels, tabs,
// group boxes and the column headers of its grids.
QSet<QString> Names(QWidget* window) {
    QSet<QString> names{Normal(window->windowTitle())};
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        names << Normal(button->text());
    }
    for (QAction* action : window->findChildren<QAction*>()) {
        names << Normal(action->text());
    }
    for (QAction* action : window->actions()) {
        names << Normal(action->text());
    }
    for (QLabel* label : window->findChildren<QLabel*>()) {
        names << Normal(label->text());
    }
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
        for (int i = 0; i < tabs->count(); ++i) {
            names << Normal(tabs->tabText(i));
        }
    }
    for (QGroupBox* group : window->findChildren<QGroupBox*>()) {
        names << Normal(group->title());
    }
    for (QAbstractItemView* grid : window->findChildren<QAbstractItemView*>()) {
        if (QAbstractItemModel* model = grid->model()) {
            for (int c = 0; c < model->columnCount(); ++c) {
                names << Normal(model->headerData(c, Qt::Horizontal).toString());
            }
        }
    }
    return names;
}

// A picture the guide's document holds for `name`, as the browser loaded it.
QImage Resource(QTextDocument* document, const QString& name) {
    const QVariant resource = document->resource(QTextDocument::ImageResource, QUrl(name));
    if (resource.canConvert<QImage>() && resource.typeId() != QMetaType::QByteArray) {
        return resource.value<QImage>();
    }
    return QImage::fromData(resource.toByteArray());
}

// A click on the first link of the browser's document to `href`, as the person makes it.
bool ClickLink(QTextBrowser* browser, const QString& href) {
    for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().anchorHref() == href) {
                QTextCursor cursor(browser->document());
                cursor.setPosition(fragment.position() + fragment.length() / 2);
                browser->setTextCursor(cursor);
                browser->ensureCursorVisible();
                const QPoint at = browser->cursorRect(cursor).center();
                QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, at);
                return true;
            }
        }
    }
    return false;
}

// The guide of the repository, with its pictures, in `folder`/doc.
bool CopyGuide(const QString& folder) {
    const QString source = TABELIX_SOURCE_DIR "/doc";
    QDirIterator files(source, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString from = files.next();
        const QString to = folder + "/doc/" + QDir(source).relativeFilePath(from);
        QDir().mkpath(QFileInfo(to).absolutePath());
        if (!QFile::copy(from, to)) {
            return false;
        }
    }
    return true;
}

} // namespace

class TestGuide : public QObject {
    Q_OBJECT

    std::unique_ptr<TestProgramFolder> folder;
    std::unique_ptr<ProgramWindows> windows;

    QString guide() const { return folder->file("doc/index.html"); }

private slots:
    void init() {
        folder = std::make_unique<TestProgramFolder>();
        windows = std::make_unique<ProgramWindows>();
    }
    void cleanup() {
        windows.reset();
        folder.reset();
    }

    void theItemStandsAboveAbout() {
        QMenu* help = nullptr;
        for (QAction* top : mainform->menuBar()->actions()) {
            // The ampersand that marks a shortcut letter is taken out first, so "&Помощь" matches
            // as well.
            if (top->menu() && top->text().remove('&') == "Помощь") {
                help = top->menu();
            }
        }
        QVERIFY(help);
        // The whole list is compared, so a changed order, a separator or a third item fails.
        QCOMPARE(help->actions(),
                 (QList<QAction*>{mainform->acUserGuide, mainform->acAboutProgram}));
        QCOMPARE(mainform->acUserGuide->text(), QString("Руководство пользователя"));
        QCOMPARE(mainform->acAboutProgram->text(), QString("О программе"));
        QVERIFY(mainform->acUserGuide->isEnabled());
    }

    // The guide in its window: the caption, the guide from its top, its headings as the
    // contents, a heading shown from them, its pictures, its links in it and out of it, its keys.
    void showsTheGuideInItsWindow() {
        QVERIFY(CopyGuide(folder->path()));
        const QByteArray page = Contents(guide());
        const QStringList headings = Elements(page, "h2") + Elements(page, "h3");
        QVERIFY(headings.size() > 5);
        bool driven = false;
        DriveNextModal<TformUserGuide>(folder->ui(), [&](TformUserGuide* w) {
            QCOMPARE(w->windowTitle(), QString("Руководство пользователя"));
            QTextBrowser* browser = w->Browser;
            QCOMPARE(browser->verticalScrollBar()->value(), 0);
            QCOMPARE(browser->cursorForPosition(QPoint(0, 0)).block().text(),
                     Elements(page, "h1").value(0));
            QStringList listed;
            for (int i = 0; i < w->Contents->count(); ++i) {
                listed << w->Contents->item(i)->text().trimmed();
            }
            QStringList inOrder = headings;
            inOrder.sort(); // h2 and h3 stand in one list in the guide's order
            QStringList listedSorted = listed;
            listedSorted.sort();
            QCOMPARE(listedSorted, inOrder);
            QCOMPARE(listed.first(), headings.first());
            QCOMPARE(w->focusWidget(), w->Contents);

            // the fifth heading chosen with the keys is shown at the top
            for (int i = 0; i < 4; ++i) {
                Press(w, Qt::Key_Down);
            }
            Press(w, Qt::Key_Return);
            const int top = browser->verticalScrollBar()->value();
            QVERIFY(top > 0);
            QCOMPARE(browser->cursorForPosition(QPoint(0, 0)).block().text(), listed[4]);

            const QStringList pictures = Pictures(page);
            QVERIFY(!pictures.isEmpty());
            for (const QString& picture : pictures) {
                QVERIFY2(!Resource(browser->document(), picture).isNull(), qPrintable(picture));
            }

            // a picture wider than the text is shown narrower, to fit it
            int fitted = 0;
            for (QTextBlock block = browser->document()->begin(); block.isValid();
                 block = block.next()) {
                for (auto it = block.begin(); !it.atEnd(); ++it) {
                    const QTextCharFormat format = it.fragment().charFormat();
                    if (format.isImageFormat()) {
                        const double width = format.toImageFormat().width();
                        QVERIFY(width > 0 && width < browser->viewport()->width());
                        ++fitted;
                    }
                }
            }
            QCOMPARE(fitted, pictures.size());

            // a link inside the guide shows its section; a link out goes to the desktop
            QVERIFY(ClickLink(browser, "#checks"));
            QCOMPARE(browser->cursorForPosition(QPoint(0, 0)).block().text(),
                     Elements(page, "h2").filter("Сохранение").value(0));
            QCOMPARE(folder->ui().urlsOpened, QStringList{});
            const QUrl shown = browser->source();
            QVERIFY(ClickLink(browser, "https://www.libreoffice.org/"));
            QCOMPARE(folder->ui().urlsOpened, QStringList{"https://www.libreoffice.org/"});
            QCOMPARE(browser->source(), shown);

            // Tab goes between the contents and the text, Ctrl+F to the text to find
            w->Contents->setFocus();
            Press(w, Qt::Key_Tab);
            QCOMPARE(w->focusWidget(), browser);
            Press(w, Qt::Key_F, Qt::ControlModifier);
            QCOMPARE(w->focusWidget(), w->FindText);
            QTest::keyClicks(w->FindText, "recover.sh");
            Press(w, Qt::Key_Return);
            QCOMPARE(browser->textCursor().selectedText(), QString("recover.sh"));

            Press(w, Qt::Key_Escape);
            QVERIFY(!w->isVisible());
            driven = true;
        });
        mainform->acUserGuide->trigger();
        QVERIFY(driven);
        QCOMPARE(folder->ui().texts(), QStringList{});
    }

    // The box when the guide is not beside the program; no window opens then.
    void saysWhereTheGuideShouldBe() {
        mainform->acUserGuide->trigger();
        const QString text =
            QString("Руководство пользователя не найдено: нет файла %1. Руководство "
                    "устанавливается вместе с программой в папку doc рядом с ней; установите "
                    "программу заново.")
                .arg(QDir::toNativeSeparators(guide()));
        QCOMPARE(folder->ui().texts(), QStringList{text});
        QCOMPARE(folder->ui().messages[0].caption, QString("Ошибка!"));
        QCOMPARE(folder->ui().messages[0].owner, mainform);
        QVERIFY2(folder->logTexts("tabelix.log").contains(text),
                 qPrintable(folder->logTexts("tabelix.log").join('\n')));
        QCOMPARE(folder->ui().modalsOpened, QList<QDialog*>{});
    }

    // Every window caption, button, menu item and field the guide names in bold is one the
    // program shows.
    void theGuideNamesWhatTheProgramShows() {
        QSet<QString> names = Names(mainform);
        for (QMenu* menu : mainform->findChildren<QMenu*>()) {
            names << Normal(menu->title());
            for (QAction* action : menu->actions()) {
                names << Normal(action->text());
            }
        }
        QList<QWidget*> windows{new TformLpuInfo(mainform),        new TformSearchLpu(mainform),
                                new TformViewLpu(mainform),        new TformViewSmo(mainform),
                                new TformSpisokRazdel1(mainform),  new TformEnterRazdel1(mainform),
                                new Tformfile146Razdel1(mainform), new TformArchive(mainform),
                                new TformArchiveFile(mainform),    new TformBackupRestore(mainform),
                                new TformSetup(mainform),          new TformAboutProgram(mainform),
                                new TformUserGuide(mainform)};
        for (QWidget* window : windows) {
            names += Names(window);
            delete window;
        }
        const QStringList named = Elements(Contents(TABELIX_SOURCE_DIR "/doc/index.html"), "b");
        QVERIFY(named.size() > 20);
        QStringList unknown;
        for (const QString& name : named) {
            if (!names.contains(Normal(name))) {
                unknown << name;
            }
        }
        unknown.removeDuplicates();
        QVERIFY2(unknown.isEmpty(), qPrintable("not in the program: " + unknown.join(" | ")));
    }

    // The guide of the repository, the copy beside the built program that the menu opens, and
    // the copy an installation puts beside the installed program.
    void theGuideAndItsPictures() {
        const QString source = TABELIX_SOURCE_DIR "/doc";
        QStringList faults = GuideFaults(source);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        const QString built = TABELIX_BIN_DIR "/doc";
        // GuideFaults has already shown that the source page is not empty, so equality here means
        // a real copy. Only the page is compared; the copied pictures are checked by the next
        // call.
        QCOMPARE(Contents(built + "/index.html"), Contents(source + "/index.html"));
        faults = GuideFaults(built);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    void theInstallationHoldsTheGuide() {
        QTemporaryDir staged;
        QVERIFY(staged.isValid());
        QProcess install;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // DESTDIR is put before the installation prefix: with a prefix of /opt/x the files land in
        // <staged>/opt/x. The test thus writes nothing to the real prefix.
        environment.insert("DESTDIR", staged.path());
        install.setProcessEnvironment(environment);
        // Merged so that the failure message below also holds what cmake wrote to its error
        // output.
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start("cmake", {"--install", TABELIX_BUILD_DIR, "--component", "Program"});
        QVERIFY(install.waitForFinished(120000));
        // The exit code means something only after a normal exit, so a crash is ruled out first.
        QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0,
                 install.readAll().constData());
        const QString program = staged.path() + TABELIX_INSTALL_PREFIX;
        QVERIFY(QFileInfo(program + "/tabelix").isExecutable());
        QCOMPARE(Contents(program + "/doc/index.html"),
                 Contents(TABELIX_SOURCE_DIR "/doc/index.html"));
        const QStringList faults = GuideFaults(program + "/doc");
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        // readable by every user of the desk, changeable by root alone
        for (const QString& path : {program + "/doc", program + "/doc/index.html"}) {
            // Only the mode bits are checked, not the owner: the staged files belong to whoever
            // runs the test.
            const QFileDevice::Permissions p = QFileInfo(path).permissions();
            QVERIFY2((p & QFileDevice::ReadOther) && !(p & QFileDevice::WriteOther) &&
                         !(p & QFileDevice::WriteGroup),
                     qPrintable(path));
        }
    }
};

QTEST_MAIN(TestGuide)
#include "test_guide.moc"
