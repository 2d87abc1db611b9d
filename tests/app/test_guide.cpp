// The user's guide: its menu item above "О программе", the guide opened with xdg-open through
// the program's launcher (handed over and really started), the boxes when the guide or
// xdg-open is missing, the pictures the guide shows, and the guide where the build and the
// installation put it, beside the program.

#include "Interaction.h"
#include "ProgramFolder.h"
#include "ProgramWindows.h"
#include "TestSupport.h"
#include "form_AboutProgram.h"
#include "tabelix_unit.h"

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

bool WriteFile(const QString& path, const QByteArray& contents,
               QFileDevice::Permissions permissions = QFileDevice::ReadOwner |
                                                      QFileDevice::WriteOwner) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size() &&
           file.setPermissions(permissions);
}

// The pictures a page shows: the src of every img element.
QStringList Pictures(const QByteArray& page) {
    QStringList pictures;
    const QRegularExpression img(R"re(<img\b[^>]*\bsrc\s*=\s*"([^"]+)")re",
                                 QRegularExpression::CaseInsensitiveOption);
    for (const QRegularExpressionMatch& m : img.globalMatch(QString::fromUtf8(page))) {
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
    if (pictures.isEmpty()) {
        faults << "the guide shows no picture";
    }
    for (const QString& picture : pictures) {
        const QString path = folder + "/" + picture;
        if (picture.contains("://") || picture.startsWith('/') || picture.contains("..")) {
            faults << picture + " does not lie beside the guide";
            continue;
        }
        QImageReader reader(path);
        const QSize size = reader.size();
        if (!QFileInfo(path).isFile() || reader.format() != "png" || !size.isValid()) {
            faults << picture + " is no PNG picture beside the guide";
        } else if (size.width() > 1024 || size.height() > 768) {
            faults << QString("%1 is %2 x %3, larger than the screen of 1024 x 768")
                          .arg(picture)
                          .arg(size.width())
                          .arg(size.height());
        }
        // a palette picture: colour type 3 in the header chunk
        const QByteArray header = Contents(path).left(26);
        if (header.size() == 26 && header[25] != 3) {
            faults << picture + " is not a palette picture";
        }
    }
    return faults;
}

} // namespace

class TestGuide : public QObject {
    Q_OBJECT

    std::unique_ptr<TestProgramFolder> folder;
    std::unique_ptr<ProgramWindows> windows;
    QByteArray path_;
    QTemporaryDir bin_;

    QString guide() const { return folder->file("doc/index.html"); }
    QString standIn() const { return bin_.filePath("xdg-open"); }
    QString handedOver() const { return bin_.filePath("handed-over"); }

private slots:
    void initTestCase() {
        path_ = qgetenv("PATH");
        QVERIFY(bin_.isValid());
    }
    void init() {
        folder = std::make_unique<TestProgramFolder>();
        windows = std::make_unique<ProgramWindows>();
        QFile::remove(standIn());
        QFile::remove(handedOver());
        qputenv("PATH", path_);
    }
    void cleanup() {
        windows.reset();
        folder.reset();
        qputenv("PATH", path_);
    }

    void theItemStandsAboveAbout() {
        QMenu* help = nullptr;
        for (QAction* top : mainform->menuBar()->actions()) {
            if (top->menu() && top->text().remove('&') == "Помощь") {
                help = top->menu();
            }
        }
        QVERIFY(help);
        QCOMPARE(help->actions(),
                 (QList<QAction*>{mainform->acUserGuide, mainform->acAboutProgram}));
        QCOMPARE(mainform->acUserGuide->text(), QString("Руководство пользователя"));
        QCOMPARE(mainform->acAboutProgram->text(), QString("О программе"));
        QVERIFY(mainform->acUserGuide->isEnabled());
    }

    // The guide is handed to xdg-open through the launcher, not waited for, and no box comes.
    void handsTheGuideToXdgOpen() {
        QVERIFY(WriteFile(guide(), "<html></html>"));
        QList<QStringList> started;
        folder->ui().programRunner = [&](const QString& program, const QStringList& arguments,
                                         bool wait) {
            started << (QStringList{program, wait ? "wait" : "detached"} + arguments);
            Interaction::RunResult run;
            run.started = true;
            return run;
        };
        mainform->acUserGuide->trigger();
        QCOMPARE(started,
                 (QList<QStringList>{{"xdg-open", "detached", QDir::toNativeSeparators(guide())}}));
        QCOMPARE(folder->ui().texts(), QStringList{});
        QCOMPARE(folder->ui().urlsOpened, QStringList{});
    }

    // The launcher really starts the xdg-open of the PATH with the guide's path.
    void startsXdgOpenWithTheGuide() {
        QVERIFY(WriteFile(guide(), "<html></html>"));
        QVERIFY(WriteFile(
            standIn(),
            "#!/bin/sh\nprintf '%s' \"$*\" > \"$(dirname \"$0\")/handed-over.part\"\n"
            "mv \"$(dirname \"$0\")/handed-over.part\" \"$(dirname \"$0\")/handed-over\"\n",
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        qputenv("PATH", QFile::encodeName(bin_.path()) + ":" + path_);
        mainform->acUserGuide->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(handedOver()), 60000);
        QCOMPARE(QString::fromLocal8Bit(Contents(handedOver())), QDir::toNativeSeparators(guide()));
        QCOMPARE(folder->ui().texts(), QStringList{});
    }

    void saysWhereTheGuideShouldBe_data() {
        QTest::addColumn<bool>("guidePresent");
        QTest::addColumn<bool>("xdgOpenPresent");
        QTest::addColumn<QString>("says");
        QTest::newRow("no guide beside the program")
            << false << true
            << "Руководство пользователя не найдено: нет файла %1. Руководство устанавливается "
               "вместе с программой в папку doc рядом с ней; установите программу заново.";
        QTest::newRow("no xdg-open on the PATH")
            << true << false
            << "Не удается запустить xdg-open : Программа не найдена: xdg-open. Руководство "
               "пользователя находится в файле %1: откройте его в обозревателе. Программа "
               "xdg-open входит в пакет xdg-utils (sudo apt-get install xdg-utils).";
    }
    void saysWhereTheGuideShouldBe() {
        QFETCH(bool, guidePresent);
        QFETCH(bool, xdgOpenPresent);
        QFETCH(QString, says);
        if (guidePresent) {
            QVERIFY(WriteFile(guide(), "<html></html>"));
        }
        if (xdgOpenPresent) {
            QVERIFY(WriteFile(standIn(), "#!/bin/sh\ntouch \"$(dirname \"$0\")/handed-over\"\n",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ExeOwner));
        }
        // only the stand-in's folder, so that the machine's own xdg-open is not found
        qputenv("PATH", QFile::encodeName(bin_.path()));
        // what the program starts, started for real
        QStringList started;
        folder->ui().programRunner = [&](const QString& program, const QStringList& arguments,
                                         bool wait) {
            started << program;
            return folder->ui().DesktopInteraction::runProgram(program, arguments, wait);
        };
        mainform->acUserGuide->trigger();
        const QString text = says.arg(QDir::toNativeSeparators(guide()));
        QCOMPARE(folder->ui().texts(), QStringList{text});
        QCOMPARE(folder->ui().messages[0].caption, QString("Ошибка!"));
        QCOMPARE(folder->ui().messages[0].owner, mainform);
        QVERIFY2(folder->logTexts("tabelix.log").contains(text),
                 qPrintable(folder->logTexts("tabelix.log").join('\n')));
        // without the guide nothing is started; without xdg-open the start failed
        QCOMPARE(started, guidePresent ? QStringList{"xdg-open"} : QStringList{});
    }

    // The guide of the repository, the copy beside the built program that the menu opens, and
    // the copy an installation puts beside the installed program.
    void theGuideAndItsPictures() {
        const QString source = TABELIX_SOURCE_DIR "/doc";
        QStringList faults = GuideFaults(source);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        const QString built = TABELIX_BIN_DIR "/doc";
        QCOMPARE(Contents(built + "/index.html"), Contents(source + "/index.html"));
        faults = GuideFaults(built);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    void theInstallationHoldsTheGuide() {
        QTemporaryDir staged;
        QVERIFY(staged.isValid());
        QProcess install;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DESTDIR", staged.path());
        install.setProcessEnvironment(environment);
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start("cmake", {"--install", TABELIX_BUILD_DIR, "--component", "Program"});
        QVERIFY(install.waitForFinished(120000));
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
            const QFileDevice::Permissions p = QFileInfo(path).permissions();
            QVERIFY2((p & QFileDevice::ReadOther) && !(p & QFileDevice::WriteOther) &&
                         !(p & QFileDevice::WriteGroup),
                     qPrintable(path));
        }
    }
};

QTEST_MAIN(TestGuide)
#include "test_guide.moc"
