// The backup window on a real database, through the engine inside the program and over TCP:
// the list of backups, the backup of the day under its one name, the restore with its safety
// copy, the rollback after any failure of the restore, and the refusal while another program
// is attached.

#include "ChildProgram.h"
#include "EngineClosingWait.h"
#include "FbClient.h"
#include "IBFunctions_unit.h"
#include "IbServices.h"
#include "Inifiles_unit.h"
#include "LockHolder.h"
#include "ProgramWindows.h"
#include "SampleTemplates.h"
#include "Service_unit.h"
#include "SmallFileSystem.h"
#include "SystemReasons.h"
#include "TestDatabase.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "Workstation.h"
#include "dm_unit.h"
#include "form_BackupRestore.h"
#include "tabelix_unit.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

namespace {

// A folder that the server, which runs as its own user, can write its backups into.
class SharedFolder {
public:
    SharedFolder() : dir_(QDir::tempPath() + "/tabelix-archive-XXXXXX") {
        QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadGroup | QFile::WriteGroup |
                                               QFile::ExeGroup | QFile::ReadOther |
                                               QFile::WriteOther | QFile::ExeOther);
    }
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.path() + u'/' + name; }

private:
    QTemporaryDir dir_;
};

// The program's input held open with nothing in it, as a terminal nobody types into. Should
// anything wait on it for four minutes (far longer than any restore of the tests takes, however
// busy the machine), the input is ended so that the test goes on.
class QuietTerminal {
public:
    QuietTerminal() {
        int ends[2];
        if (pipe(ends) != 0) {
            return;
        }
        saved_ = dup(STDIN_FILENO);
        dup2(ends[0], STDIN_FILENO);
        close(ends[0]);
        writer_ = ends[1];
        watchdog_ = std::thread([this] {
            for (int i = 0; i < 2400 && !done_; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (!done_) {
                hadToEnd_ = true;
                close(writer_);
            }
        });
    }
    ~QuietTerminal() {
        done_ = true;
        if (watchdog_.joinable()) {
            watchdog_.join();
        }
        if (!hadToEnd_ && writer_ >= 0) {
            close(writer_);
        }
        if (saved_ >= 0) {
            dup2(saved_, STDIN_FILENO);
            close(saved_);
        }
    }
    QuietTerminal(const QuietTerminal&) = delete;
    QuietTerminal& operator=(const QuietTerminal&) = delete;
    bool hadToEnd() const { return hadToEnd_; }

private:
    int saved_ = -1;
    int writer_ = -1;
    std::atomic<bool> done_{false};
    std::atomic<bool> hadToEnd_{false};
    std::thread watchdog_;
};

QString TodaysBackup() {
    const QDate today = Today();
    return QString::asprintf("%02d%02d%04dtabelix.gbk", today.day(), today.month(), today.year());
}

} // namespace

class TestBackupRestore : public QObject {
    Q_OBJECT

    // a server closing the file after the program let it go is given the time it takes
    EngineClosingWait unhurried{UnhurriedEngineClosingMilliseconds};
    std::unique_ptr<TestProgramFolder> folder;
    std::unique_ptr<ProgramWindows> windows;
    std::unique_ptr<SharedFolder> archive;
    std::unique_ptr<TestDatabase> file;
    std::unique_ptr<TformBackupRestore> form;

    // The program as start-up leaves it: connected to `file`, with a table of rows.
    void startProgram(DatabaseWay way) {
        file = std::make_unique<TestDatabase>(way, folder->path());
        QVERIFY(ProgramWindows::connect(*file));
        QVERIFY(ExecuteSql(dm->IBDB, "create table t (n integer, s varchar(40))", true));
        addRows(0, 3);
        IniWriteString(SettingsFileName, "Other", "Archiving directory", archive->path());
        // Settings changed since start-up do not move the service to another database.
        IniWriteString(SettingsFileName, "Init", "IB server", "nowhere.invalid");
        IniWriteString(SettingsFileName, "Init", "IB datafile", folder->file("other.gdb"));
    }
    // The program as its own start-up leaves it on the database its settings name: a whole
    // program database with the own organisation and two insurance companies.
    void startProgramFromSettings(DatabaseWay way) {
        file = std::make_unique<TestDatabase>(way, folder->path());
        QVERIFY2(ProgramWindows::startFromSettings(*folder, *file),
                 qPrintable(folder->ui().texts().join('\n')));
        IniWriteString(SettingsFileName, "Other", "Archiving directory", archive->path());
    }
    QStringList formsOf(const QString& path) { return FormsStoredIn(*file, path); }
    void addRows(int from, int count) {
        for (int n = from; n < from + count; ++n) {
            QVERIFY(ExecuteSql(dm->IBDB, "insert into t values (:N, :S)", true,
                               {n, "строка " + QString::number(n)}));
        }
    }
    qint64 rows() {
        const QStringList counted = QueryColumn(dm->IBDB, "select count(*) from t");
        dm->IBTransaction1.commit();
        return counted.value(0).toLongLong();
    }
    // The rows of a database file other than the program's, opened on its own.
    qint64 rowsOf(const QString& path) {
        try {
            IbDatabase other;
            IbTransaction transaction(&other);
            file->openConnection(other, transaction, path);
            IbQuery query;
            query.setDatabase(&other);
            query.setTransaction(&transaction);
            query.setSql("select count(*) from t");
            query.open();
            return query.field(0).asInteger();
        } catch (const IbError& e) {
            qWarning("%s", qPrintable(e.text()));
            return -1;
        }
    }
    void openForm() {
        form = std::make_unique<TformBackupRestore>(mainform);
        form->show();
    }
    QStringList listed() const {
        QStringList names;
        for (int row = 0; row < form->StringGrid1->rowCount(); ++row) {
            names << form->StringGrid1->item(row, 0)->text();
        }
        return names;
    }
    QStringList gbkFiles() const {
        return QDir(archive->path()).entryList({"*"}, QDir::Files | QDir::Hidden, QDir::Name);
    }
    void selectBackup(const QString& name) {
        const QStringList names = listed();
        QVERIFY2(names.contains(name), qPrintable(names.join(", ")));
        form->StringGrid1->setCurrentCell(int(names.indexOf(name)), 0);
    }
    // The restore as the person starts it, answering its question yes; the question itself
    // is taken out of what was shown, and an answer left unasked for is dropped.
    void restore(Interaction::Button answer = Interaction::Button::Yes) {
        folder->ui().answers << answer;
        form->acRestExec->trigger();
        folder->ui().answers.clear();
        const QString question = folder->ui().takeShown("Подтверждение");
        if (!question.isEmpty()) {
            questions << question;
        }
    }
    QStringList questions;
    const RecordingInteraction::Shown* lastMessage() const {
        return folder->ui().messages.isEmpty() ? nullptr : &folder->ui().messages.last();
    }

private slots:
    void init() {
        questions.clear();
        folder = std::make_unique<TestProgramFolder>();
        archive = std::make_unique<SharedFolder>();
        windows = std::make_unique<ProgramWindows>();
    }
    void cleanup() {
        form.reset();
        windows.reset();
        file.reset();
        archive.reset();
        folder.reset();
        ConnectionName.clear();
        ConnectionUser.clear();
        ConnectionPassword.clear();
    }

    void windowAsOpenedFromTheMenu() {
        startProgram(DatabaseWay::Embedded);
        QFile(archive->file("a.gbk")).open(QIODevice::WriteOnly);
        QStringList seen;
        bool closedByEsc = false;
        folder->ui().modalDrivers << [&](QDialog* dialog) {
            auto* shown = qobject_cast<TformBackupRestore*>(dialog);
            if (!shown || shown != formBackupRestore) {
                return -1;
            }
            seen << shown->windowTitle() << QString::number(shown->PageControl1->currentIndex())
                 << shown->PageControl1->tabText(0) << shown->PageControl1->tabText(1)
                 << shown->BitBtn1->text() << shown->BitBtn2->text() << shown->BitBtn3->text()
                 << shown->BitBtn4->text() << QString::number(shown->StringGrid1->columnCount())
                 << QString::number(shown->StringGrid1->columnWidth(0)) << shown->ArchiveDir
                 << shown->StringGrid1->item(0, 0)->text();
            shown->Memo1->setPlainText("строка журнала");
            shown->BitBtn3->click();
            seen << shown->Memo1->toPlainText();
            QTest::keyClick(shown, Qt::Key_Escape);
            closedByEsc = !shown->isVisible();
            return shown->result();
        };
        mainform->acBackupRestore->trigger();
        QCOMPARE(seen, (QStringList{"Резервное копирование и восстановление", "0", "Копирование",
                                    "Восстановление", "Начать копирование", "Начать восстановление",
                                    "Очистить", "Выход (Esc)", "1", "220", archive->path(), "a.gbk",
                                    ""}));
        QVERIFY(closedByEsc);
        QVERIFY(folder->ui().modalDrivers.isEmpty());
        QCOMPARE(folder->ui().messages.size(), 0);
    }

    void listShowsTheBackupsOfTheArchivingFolder() {
        startProgram(DatabaseWay::Embedded);
        for (const char* name : {"a.gbk", "B.GBK", "c.txt", "d.gbk.part", "e.gbkx"}) {
            QFile(archive->file(name)).open(QIODevice::WriteOnly);
        }
        QDir(archive->path()).mkdir("f.gbk");
        openForm();
        QStringList names = listed();
        names.sort();
        QCOMPARE(names, (QStringList{"B.GBK", "a.gbk", "f.gbk"}));

        // No archiving folder in the settings: the program folder, here without backups.
        IniWriteString(SettingsFileName, "Other", "Archiving directory", "");
        form->FormShow();
        QCOMPARE(form->ArchiveDir, folder->path());
        QCOMPARE(listed(), QStringList{QString()});
    }

    void chosenBackupIsPaintedRedWhileTheListHasNotTheFocus_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("red");
        QTest::newRow("selected") << int(QStyle::State_Selected) << true;
        QTest::newRow("selected and focused")
            << int(QStyle::State_Selected | QStyle::State_HasFocus) << false;
        QTest::newRow("neither") << int(QStyle::State_None) << false;
    }
    void chosenBackupIsPaintedRedWhileTheListHasNotTheFocus() {
        QFETCH(int, state);
        QFETCH(bool, red);
        startProgram(DatabaseWay::Embedded);
        QFile(archive->file("a.gbk")).open(QIODevice::WriteOnly);
        openForm();
        QImage image(240, 30, QImage::Format_RGB32);
        image.fill(Qt::green);
        QStyleOptionViewItem option;
        option.initFrom(form->StringGrid1);
        option.rect = QRect(0, 0, 220, 24);
        option.state = QStyle::State(state) | QStyle::State_Enabled;
        option.font = form->StringGrid1->font();
        QPainter painter(&image);
        form->StringGrid1DrawCell(&painter, option, form->StringGrid1->model()->index(0, 0));
        painter.end();
        QCOMPARE(image.pixelColor(200, 20) == QColor(Qt::red), red);
        QVERIFY(image.pixelColor(200, 20) != QColor(Qt::green)); // the whole cell is filled
        QCOMPARE(image.pixelColor(230, 20), QColor(Qt::green));  // and nothing beyond it
    }

    void backupAndRestore_data() {
        QTest::addColumn<DatabaseWay>("way");
        QTest::newRow(WayName(DatabaseWay::Embedded)) << DatabaseWay::Embedded;
        QTest::newRow(WayName(DatabaseWay::Tcp)) << DatabaseWay::Tcp;
    }
    void backupAndRestore() {
        QFETCH(DatabaseWay, way);
        startProgram(way);
        openForm();
        QStringList journalEnabled;
        connect(form->Memo1, &QPlainTextEdit::textChanged, this, [&] {
            // the window holds still while the service writes
            form->reject();
            journalEnabled << QString::number(form->acBackExec->isEnabled() ||
                                              form->BitBtn2->isEnabled() ||
                                              form->acBackRestExit->isEnabled()) +
                                  QString::number(form->isVisible());
        });

        // a backup of an earlier day that a kill cut short goes with the next backup
        const QString leftover = archive->file("01032025tabelix.gbk.tabelix-4242-aB3dE9.part");
        QVERIFY(WriteLeftoverFile(leftover, "cut", 2 * 24 * 3600));
        form->acBackExec->trigger();
        QVERIFY(!QFileInfo::exists(leftover));
        QVERIFY2(lastMessage(), "no message");
        QCOMPARE(lastMessage()->text, QString("Процесс копирования завершен успешно."));
        QCOMPARE(lastMessage()->caption, QString("Сообщение"));
        QCOMPARE(folder->ui().messages.size(), 1);
        QVERIFY(dm->IBDB.connected());
        QCOMPARE(gbkFiles(), (QStringList{TodaysBackup(), "backup.log"}));
        QCOMPARE(listed(), QStringList{TodaysBackup()});
        const QStringList journal = form->Memo1->toPlainText().split('\n');
        QVERIFY2(journal.size() > 10, qPrintable(form->Memo1->toPlainText()));
        QVERIFY(!journalEnabled.isEmpty());
        // every action blocked, the window still shown
        QCOMPARE(journalEnabled.count("01"), journalEnabled.size());
        const QStringList backupLog = SharedLines("backup.log");
        QCOMPARE(backupLog, journal);
        const QStringList log = folder->logTexts("tabelix.log");
        QCOMPARE(log, (QStringList{"Выполняется резервное копирование...",
                                   "Имя резервного файла : " + archive->file(TodaysBackup()),
                                   "Процесс копирования завершен успешно."}));
        QVERIFY(form->acBackExec->isEnabled());

        // A second backup of the day takes the place of the first.
        addRows(3, 2);
        form->acBackExec->trigger();
        QCOMPARE(lastMessage()->text, QString("Процесс копирования завершен успешно."));
        QCOMPARE(gbkFiles(), (QStringList{TodaysBackup(), "backup.log"}));
        QCOMPARE(listed(), QStringList{TodaysBackup()});
        QCOMPARE(SharedLines("backup.log").size(), 2 * journal.size());

        // The restore brings back what the later backup holds; the previous database stays
        // beside it as the safety copy.
        addRows(5, 1);
        QCOMPARE(rows(), 6);
        folder->ui().messages.clear();
        form->PageControl1->setCurrentIndex(1);
        selectBackup(TodaysBackup());
        restore();
        QVERIFY2(lastMessage(), "no message");
        QCOMPARE(lastMessage()->text, QString("Процесс восстановления завершен успешно."));
        QCOMPARE(lastMessage()->caption, QString("Сообщение"));
        QCOMPARE(folder->ui().messages.size(), 1);
        QVERIFY(dm->IBDB.connected());
        QCOMPARE(rows(), 5);
        const QString safetyCopy = SafetyCopyName(file->path());
        QVERIFY(QFileInfo::exists(safetyCopy));
        QCOMPARE(rowsOf(safetyCopy), 6);
        QVERIFY(!SharedLines("restore.log").isEmpty());
        QCOMPARE(SharedLines("restore.log"), form->Memo1->toPlainText().split('\n'));
        QCOMPARE(folder->logTexts("tabelix.log").mid(log.size() + 3),
                 (QStringList{"Восстановление базы данных из резервной копии : " +
                                  archive->file(TodaysBackup()),
                              "Процесс восстановления завершен успешно."}));

        // The next restore makes the database it replaces the safety copy; the earlier safety
        // copy is kept under a dated name, never deleted.
        addRows(6, 4);
        restore();
        QCOMPARE(lastMessage()->text, QString("Процесс восстановления завершен успешно."));
        QCOMPARE(rows(), 5);
        QCOMPARE(rowsOf(safetyCopy), 9);
        const QStringList copies = SafetyCopies(file->path());
        QCOMPARE(copies.size(), 2);
        QVERIFY(copies.contains(safetyCopy));
        QString dated = copies[0] == safetyCopy ? copies[1] : copies[0];
        QVERIFY2(QFileInfo(dated).fileName().startsWith("tabelix.2"), qPrintable(dated));
        QCOMPARE(rowsOf(dated), 6);
        QVERIFY(!QFileInfo::exists(RestoringFileName(file->path())));
    }

    // While the backup is restored, the program's path holds the earlier database, untouched:
    // a kill at any instant of the restore leaves it there. The restored file then takes the
    // path in one step.
    void restoreNeverLeavesAHalfMadeDatabase_data() { backupAndRestore_data(); }
    void restoreNeverLeavesAHalfMadeDatabase() {
        QFETCH(DatabaseWay, way);
        startProgram(way);
        openForm();
        form->acBackExec->trigger();
        QCOMPARE(lastMessage()->text, QString("Процесс копирования завершен успешно."));
        form->ShowBackupList();
        selectBackup(TodaysBackup());
        addRows(3, 1);
        const QString path = file->path();
        const QString restoring = RestoringFileName(path);
        const QFileInfo before(path);
        struct stat earlier {};
        QCOMPARE(stat(QFile::encodeName(path).constData(), &earlier), 0);
        // The files are looked at from a thread of their own, every millisecond, for as long as
        // the restore runs, and at every batch of the service's lines, each line a batch of its
        // own (the clock moves on at every reading). A look counts while the restored file
        // stands beside the database both before and after it (it then takes the path).
        folder->clock().setStep(100);
        std::atomic<int> seen{0};
        std::atomic<int> changed{0};
        std::atomic<bool> restoreEnded{false};
        const QByteArray pathName = QFile::encodeName(path);
        const QByteArray restoringName = QFile::encodeName(restoring);
        const auto look = [&]() -> ino_t {
            struct stat made {};
            struct stat now {};
            struct stat still {};
            if (stat(restoringName.constData(), &made) != 0) {
                return 0;
            }
            const bool same = stat(pathName.constData(), &now) == 0 &&
                              now.st_ino == earlier.st_ino && now.st_size == earlier.st_size;
            if (stat(restoringName.constData(), &still) != 0 || still.st_ino != made.st_ino) {
                return 0;
            }
            if (!same) {
                ++changed;
            }
            return made.st_ino;
        };
        std::thread watcher([&] {
            while (!restoreEnded) {
                look();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        ino_t restoringInode = 0;
        connect(form->Memo1, &QPlainTextEdit::textChanged, this, [&] {
            if (const ino_t inode = look(); inode != 0) {
                restoringInode = inode;
                ++seen;
            }
        });
        restore();
        restoreEnded = true;
        watcher.join();
        QCOMPARE(lastMessage()->text, QString("Процесс восстановления завершен успешно."));
        // the restored file stood beside the database while the service said what it did
        QVERIFY2(seen >= 3, qPrintable(QString::number(seen)));
        QCOMPARE(changed.load(), 0);
        struct stat after {};
        QCOMPARE(stat(QFile::encodeName(path).constData(), &after), 0);
        QCOMPARE(after.st_ino, restoringInode);
        QCOMPARE(rows(), 3);
        QCOMPARE(rowsOf(SafetyCopyName(path)), 4);
    }

    // A workstation that starts while the restore runs, saves a form and ends is told to wait
    // and saves nothing, so that no form ends up only in the safety copy; once the restore is
    // over it works on the restored database.
    void workstationIsToldToWaitWhileTheRestoreRuns_data() { backupAndRestore_data(); }
    void workstationIsToldToWaitWhileTheRestoreRuns() {
        QFETCH(DatabaseWay, way);
        startProgramFromSettings(way);
        openForm();
        form->acBackExec->trigger();
        QCOMPARE(lastMessage()->text, QString("Процесс копирования завершен успешно."));
        form->ShowBackupList();
        selectBackup(TodaysBackup());
        const QString workstation = MakeWorkstationFolder(folder->path(), *file);
        QStringList said;
        connect(form->Memo1, &QPlainTextEdit::textChanged, this, [&] {
            if (!said.isEmpty()) {
                return;
            }
            ChildProgram desk({TABELIX_CHILD, "commands", "--data-folder", workstation}, 007);
            desk.started();
            desk.command("save О'Кей-Мед\t15");
            desk.ended();
            said = desk.output().split('\n');
        });
        folder->ui().messages.clear();
        restore();
        QCOMPARE(folder->ui().texts(), QStringList{"Процесс восстановления завершен успешно."});
        const QStringList boxes = WorkstationBoxes(said);
        QVERIFY2(!boxes.isEmpty() && boxes[0] == WaitForTheServiceBox(file->path()),
                 qPrintable(said.join('\n')));
        QVERIFY2(!boxes.contains(FormSavedBox), qPrintable(said.join('\n')));
        QVERIFY(dm->IBDB.connected());
        QCOMPARE(QueryColumn(dm->IBDB, "select smo_id from rp_rep"), QStringList());
        QCOMPARE(formsOf(SafetyCopyName(file->path())), QStringList());
        QVERIFY(!QFileInfo::exists(RestoredKeptFileName(file->path())));

        ChildProgram after({TABELIX_CHILD, "commands", "--data-folder", workstation}, 007);
        QVERIFY2(after.started(), qPrintable(after.output()));
        QCOMPARE(after.command("save О'Кей-Мед\t15"), QStringList{"box: " + QString(FormSavedBox)});
        QVERIFY2(after.ended(), qPrintable(after.output()));
        dm->IBTransaction1.commit();
        QCOMPARE(QueryColumn(dm->IBDB, "select smo_id from rp_rep"), QStringList{"7"});
    }

    // The start-up could not open the database, whose first page is gone: the restore takes
    // the database from the settings and puts the backup in its place.
    void databaseThatDoesNotOpenIsRestored_data() { backupAndRestore_data(); }
    void databaseThatDoesNotOpenIsRestored() {
        QFETCH(DatabaseWay, way);
        startProgram(way);
        WriteConnectionSettings(folder->path(), *file);
        openForm();
        form->acBackExec->trigger();
        QCOMPARE(lastMessage()->text, QString("Процесс копирования завершен успешно."));
        dm->IBDB.close();
        QVERIFY(ZeroFirstPage(file->path()));
        const QByteArray damaged = FileBytes(file->path());
        ConnectionName.clear();
        mainform->FormShow();
        QVERIFY(!dm->IBDB.connected());
        folder->ui().messages.clear();
        form->ShowBackupList();
        selectBackup(TodaysBackup());

        restore();
        QCOMPARE(questions.size(), 1);
        QCOMPARE(folder->ui().texts(), QStringList{"Процесс восстановления завершен успешно."});
        QVERIFY(dm->IBDB.connected());
        QCOMPARE(rows(), 3);
        QCOMPARE(FileBytes(SafetyCopyName(file->path())), damaged);
        QCOMPARE(ConnectionName, file->connectionName());
    }

    void failedBackupLeavesTheEarlierBackupOfTheDay_data() { backupAndRestore_data(); }
    void failedBackupLeavesTheEarlierBackupOfTheDay() {
        QFETCH(DatabaseWay, way);
        if (geteuid() != 0) {
            QSKIP("needs root to mount a small file system for the backups");
        }
        startProgram(way);
        SmallFileSystem disk(archive->path());
        if (disk.refused()) {
            QSKIP(qPrintable("this system does not let root mount a file system: " + disk.error()));
        }
        QVERIFY2(disk.mounted(), qPrintable(disk.error()));
        openForm();
        form->acBackExec->trigger();
        QCOMPARE(lastMessage()->text, QString("Процесс копирования завершен успешно."));
        QFile earlier(archive->file(TodaysBackup()));
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        const QByteArray content = earlier.readAll();
        earlier.close();

        // The disk of the backups is full: the new backup cannot be written whole. On a
        // Russian desktop the reason is readable: the system's in Russian, or the engine's
        // own English words for it.
        QVERIFY(disk.fill(0));
        folder->ui().messages.clear();
        addRows(3, 100);
        {
            RussianMessages russian;
            form->acBackExec->trigger();
            QCOMPARE(folder->ui().messages.size(), 1);
            const QString text = lastMessage()->text;
            QVERIFY2(!HasMojibake(text), qPrintable(text));
            QVERIFY2(text.contains(RussianMessages::reason(ENOSPC)) ||
                         text.contains("free disk space exhausted"),
                     qPrintable(text));
        }
        QVERIFY(lastMessage()->text.startsWith("Ошибка при выполнении резервного копирования : "));
        QCOMPARE(lastMessage()->owner, mainform);
        // The engine's text may run over several lines; each is a line of the log.
        const QStringList shown = lastMessage()->text.split('\n');
        const QStringList log = folder->logTexts("tabelix.log");
        QCOMPARE(log.mid(log.size() - shown.size()), shown);
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), content);
        QCOMPARE(listed(), QStringList{TodaysBackup()});
        QVERIFY(dm->IBDB.connected());
        QCOMPARE(rows(), 103);
    }

    // A folder of backups is often a user's folder too: the backup removes only what a backup
    // of the program that was cut short left there, a file of the program's kind of name that
    // nobody holds or changed lately. A paused download, a user's notes, a file another program
    // holds under the backup's name + ".part" and another desk's backup being written (the
    // engine takes no lock) stay as they were.
    void backupRemovesOnlyTheLeftoversOfItsOwnBackups_data() { backupAndRestore_data(); }
    void backupRemovesOnlyTheLeftoversOfItsOwnBackups() {
        QFETCH(DatabaseWay, way);
        startProgram(way);
        const int old = 3 * 24 * 3600;
        const QString cutShort = archive->file("01032025tabelix.gbk.tabelix-4242-aB3dE9.part");
        const QString held = archive->file(TodaysBackup() + ".part");
        const QMap<QString, int> others{
            {archive->file("debian-12.5.0-amd64-netinst.iso.part"), old},
            {archive->file("notes.part"), old},
            {held, old},
            {archive->file(TodaysBackup() + ".tabelix-4243-Zz09aa.part"), 0}};
        QVERIFY(WriteLeftoverFile(cutShort, "cut", old));
        for (auto other = others.begin(); other != others.end(); ++other) {
            QVERIFY(WriteLeftoverFile(other.key(), "somebody's own", other.value()));
        }
        LockHolder holder(held);
        QVERIFY(holder.held());
        openForm();
        form->acBackExec->trigger();
        QVERIFY2(lastMessage(), "no message");
        QCOMPARE(lastMessage()->text, QString("Процесс копирования завершен успешно."));
        QVERIFY(!QFileInfo::exists(cutShort));
        for (const QString& other : others.keys()) {
            QCOMPARE(FileBytes(other), "somebody's own");
        }
        QStringList expected{TodaysBackup(), "backup.log"};
        for (const QString& other : others.keys()) {
            expected << QFileInfo(other).fileName();
        }
        expected.sort();
        QCOMPARE(gbkFiles(), expected);
        QCOMPARE(listed(), QStringList{TodaysBackup()});
    }

    void restoreWithNoBackupChosenRollsBack_data() { backupAndRestore_data(); }
    void restoreWithNoBackupChosenRollsBack() {
        QFETCH(DatabaseWay, way);
        startProgram(way);
        openForm();
        QCOMPARE(listed(), QStringList{QString()});
        restore();
        QCOMPARE(folder->ui().messages.size(), 2);
        const auto& error = folder->ui().messages[0];
        // The archive folder itself is no backup the program can read.
        QVERIFY2(error.text.startsWith("Ошибка при восстановлении из резервной копии : Не "
                                       "удалось открыть резервную копию " +
                                       archive->path() + "/: "),
                 qPrintable(error.text));
        QCOMPARE(error.owner, mainform);
        const auto& rollback = folder->ui().messages[1];
        QCOMPARE(rollback.caption, QString("Ошибка"));
        QCOMPARE(rollback.text,
                 QString("При выполнении восстановления из резервной копии возникли проблемы. "
                         "Выполнен откат на прежнюю базу данных. Для устранения проблемы "
                         "обратитесь к разработчику."));
        QCOMPARE(folder->logTexts("tabelix.log").last(), rollback.text);
        QVERIFY(dm->IBDB.connected());
        QCOMPARE(rows(), 3);
        QVERIFY(!QFileInfo::exists(SafetyCopyName(file->path())));
    }

    // A backup cut short makes the service fail after it has made a database that opens,
    // with only part of the rows: the previous database comes back all the same.
    void restoreThatFailsHalfWayRollsBack_data() { backupAndRestore_data(); }
    void restoreThatFailsHalfWayRollsBack() {
        QFETCH(DatabaseWay, way);
        startProgram(way);
        QVERIFY(ExecuteSql(dm->IBDB,
                           "execute block as declare i integer = 10; begin "
                           "while (i < 20000) do begin insert into t values (:i, "
                           "'строка строка строка строка ' || :i); i = i + 1; end end",
                           true));
        openForm();
        form->acBackExec->trigger();
        QCOMPARE(lastMessage()->text, QString("Процесс копирования завершен успешно."));
        QFile whole(archive->file(TodaysBackup()));
        QVERIFY(whole.open(QIODevice::ReadOnly));
        QFile cut(archive->file("cut.gbk"));
        QVERIFY(cut.open(QIODevice::WriteOnly));
        cut.write(whole.read(whole.size() / 2));
        cut.close();
        form->ShowBackupList();
        selectBackup("cut.gbk");
        folder->ui().messages.clear();
        {
            // The program runs from a terminal that nobody types into.
            QuietTerminal terminal;
            restore();
            QVERIFY2(!terminal.hadToEnd(), "the restore waited for the program's input");
        }
        QCOMPARE(folder->ui().messages.size(), 2);
        // The service read the backup from the program and met its end: it never asked for
        // a next volume, which a server would ask on its closed standard streams.
        QCOMPARE(folder->ui().messages[0].text,
                 QString("Ошибка при восстановлении из резервной копии : Unexpected I/O error "
                         "while reading from backup file\nExiting before completion due to "
                         "errors"));
        QCOMPARE(folder->ui().messages[1].caption, QString("Ошибка"));
        QVERIFY(folder->ui().messages[1].text.contains("Выполнен откат на прежнюю базу данных."));
        QVERIFY(dm->IBDB.connected());
        QCOMPARE(rows(), 19993);
        QVERIFY(!QFileInfo::exists(SafetyCopyName(file->path())));
    }

    void restoreRefusedWhileAnotherProgramIsAttached_data() { backupAndRestore_data(); }
    void restoreRefusedWhileAnotherProgramIsAttached() {
        QFETCH(DatabaseWay, way);
        startProgram(way);
        openForm();
        form->acBackExec->trigger();
        QCOMPARE(lastMessage()->text, QString("Процесс копирования завершен успешно."));
        form->ShowBackupList();
        selectBackup(TodaysBackup());
        addRows(3, 1);

        IbDatabase other;
        IbTransaction transaction(&other);
        file->openConnection(other, transaction);
        folder->ui().messages.clear();
        restore();
        QCOMPARE(folder->ui().messages.size(), 1);
        QCOMPARE(lastMessage()->text, QString(AttachedUsersText));
        QCOMPARE(folder->logTexts("tabelix.log").last(), QString(AttachedUsersText));
        QVERIFY(dm->IBDB.connected());
        QCOMPARE(rows(), 4);
        QVERIFY(!QFileInfo::exists(SafetyCopyName(file->path())));

        other.close();
        restore();
        QCOMPARE(lastMessage()->text, QString("Процесс восстановления завершен успешно."));
        QCOMPARE(rows(), 3);
    }

    // The restore asks first, naming the backup and where the current database is kept;
    // "No" does nothing at all.
    void restoreAsksFirst() {
        startProgram(DatabaseWay::Embedded);
        openForm();
        form->acBackExec->trigger();
        form->ShowBackupList();
        selectBackup(TodaysBackup());
        addRows(3, 1);
        folder->ui().messages.clear();
        restore(Interaction::Button::No);
        QCOMPARE(questions.size(), 1);
        QVERIFY2(questions[0].contains(archive->file(TodaysBackup())), qPrintable(questions[0]));
        QVERIFY2(questions[0].contains(SafetyCopyName(file->path())), qPrintable(questions[0]));
        QVERIFY(folder->ui().messages.isEmpty());
        QVERIFY(dm->IBDB.connected());
        QCOMPARE(rows(), 4);
        QVERIFY(!QFileInfo::exists(SafetyCopyName(file->path())));
        QVERIFY(!QFileInfo::exists(RestoringFileName(file->path())));
    }

    // Without a connection the backup has nothing to read; the restore takes the database
    // the settings name, here one that is not there.
    void withoutAConnectionTheRestoreTakesTheSettingsDatabase() {
        startProgram(DatabaseWay::Embedded);
        dm->IBDB.close();
        openForm();
        form->acBackExec->trigger();
        QCOMPARE(folder->ui().messages.size(), 1);
        QCOMPARE(lastMessage()->text, QString(NotConnectedText));
        QCOMPARE(lastMessage()->owner, form.get());
        QCOMPARE(folder->logTexts("tabelix.log").last(), QString(NotConnectedText));

        folder->ui().messages.clear();
        restore();
        const QString missing = "Отсутствует файл базы данных " + folder->file("other.gdb");
        QCOMPARE(folder->ui().texts(), QStringList{missing});
        QCOMPARE(lastMessage()->owner, form.get());
        QCOMPARE(folder->logTexts("tabelix.log").last(), missing);
        QCOMPARE(gbkFiles(), QStringList());
        QVERIFY(QFileInfo::exists(file->path()));
        QVERIFY(!QFileInfo::exists(SafetyCopyName(file->path())));
    }

    // backup.log and restore.log full from earlier runs: each keeps its 10000 lines, the
    // run's lines last, exactly the journal's, in their order, after the last earlier ones.
    void fullServiceLogsKeepTheirLimit_data() { backupAndRestore_data(); }
    void fullServiceLogsKeepTheirLimit() {
        QFETCH(DatabaseWay, way);
        startProgram(way);
        for (const char* name : {"backup.log", "restore.log"}) {
            QFile log(archive->file(name));
            QVERIFY(log.open(QIODevice::WriteOnly));
            for (int i = 1; i <= 10000; ++i) {
                log.write("01.03.2025 10:00:00 -- old " + QByteArray::number(i) + "\r\n");
            }
        }
        openForm();
        form->acBackExec->trigger();
        QCOMPARE(lastMessage()->text, QString("Процесс копирования завершен успешно."));
        form->ShowBackupList();
        selectBackup(TodaysBackup());
        const QStringList backupJournal = form->Memo1->toPlainText().split('\n');
        restore();
        QCOMPARE(lastMessage()->text, QString("Процесс восстановления завершен успешно."));
        const QStringList restoreJournal = form->Memo1->toPlainText().split('\n');
        for (const auto& [name, journal] :
             {std::pair{"backup.log", backupJournal}, std::pair{"restore.log", restoreJournal}}) {
            QVERIFY2(journal.size() > 10, name);
            const QStringList texts = SharedLines(name);
            QCOMPARE(texts.size(), 10000);
            const qsizetype kept = 10000 - journal.size();
            QCOMPARE(texts.first(), "old " + QString::number(10000 - kept + 1));
            QCOMPARE(texts[kept - 1], QString("old 10000"));
            QCOMPARE(texts.mid(kept), journal);
        }
    }

    // A service's lines reach the journal in several batches while it runs, in their order and
    // each once, the window's events are handled after each batch, and the window holds still
    // until the end. The clock moves on a tenth of a second at every reading, so that each line
    // is a batch of its own however fast the service runs.
    void journalShowsTheProgressWhileTheServiceRuns() {
        startProgram(DatabaseWay::Embedded);
        openForm();
        folder->clock().setStep(100);
        QStringList shown;
        int eventsPosted = 0;
        int eventsHandled = 0;
        connect(form->Memo1, &QPlainTextEdit::textChanged, this, [&] {
            QVERIFY(!form->acBackExec->isEnabled() && !form->acBackRestExit->isEnabled());
            if (form->Memo1->toPlainText().isEmpty()) {
                return; // the journal emptied as the restore starts
            }
            // what was posted at the batch before has been handled by now
            QCOMPARE(eventsHandled, eventsPosted);
            shown << form->Memo1->toPlainText();
            ++eventsPosted;
            QMetaObject::invokeMethod(
                this, [&] { ++eventsHandled; }, Qt::QueuedConnection);
        });
        for (const char* step : {"backup", "restore"}) {
            shown.clear();
            if (QString(step) == "backup") {
                form->acBackExec->trigger();
                QCOMPARE(lastMessage()->text, QString("Процесс копирования завершен успешно."));
            } else {
                form->ShowBackupList();
                selectBackup(TodaysBackup());
                restore();
                QCOMPARE(lastMessage()->text, QString("Процесс восстановления завершен успешно."));
            }
            const QString journal = form->Memo1->toPlainText();
            const QStringList lines = journal.split('\n');
            QVERIFY2(lines.size() >= 3, qPrintable(journal));
            // one batch a line: the clock moved on before each
            QCOMPARE(shown.size(), lines.size());
            QCOMPARE(shown.last(), journal);
            for (qsizetype i = 1; i < shown.size(); ++i) {
                // each batch adds whole lines after the ones already shown
                QVERIFY2(shown[i].startsWith(shown[i - 1] + u'\n'), step);
            }
            QCOMPARE(SharedLines(QString(step) + ".log"), lines);
        }
        QCoreApplication::processEvents();
        QCOMPARE(eventsHandled, eventsPosted);
    }

    // With the clock standing still, the lines of a service come to the journal in one batch
    // after the first, at its end: the journal is not painted anew for every line.
    void journalGathersTheLinesOfAMoment() {
        startProgram(DatabaseWay::Embedded);
        openForm();
        QStringList shown;
        connect(form->Memo1, &QPlainTextEdit::textChanged, this,
                [&] { shown << form->Memo1->toPlainText(); });
        form->acBackExec->trigger();
        QCOMPARE(lastMessage()->text, QString("Процесс копирования завершен успешно."));
        const QString journal = form->Memo1->toPlainText();
        QVERIFY2(journal.split('\n').size() >= 3, qPrintable(journal));
        QCOMPARE(shown.size(), 2);
        QVERIFY(!shown[0].contains(u'\n'));
        QCOMPARE(shown[1], journal);
    }

    void backupFileNameIsTheDateWhateverTheLocale() {
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(TformBackupRestore::BackupFileName(QDate(2013, 3, 5)),
                 QString("05032013tabelix.gbk"));
        QLocale::setDefault(previous);
    }

    void connectionNameHalves_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("path");
        QTest::newRow("bare path") << "/srv/db/tabelix.gdb"
                                   << ""
                                   << "/srv/db/tabelix.gdb";
        QTest::newRow("server") << "localhost:/srv/db/tabelix.gdb"
                                << "localhost"
                                << "/srv/db/tabelix.gdb";
        QTest::newRow("port") << "db.example/3051:/srv/a:b.gdb"
                              << "db.example/3051"
                              << "/srv/a:b.gdb";
        QTest::newRow("path with a colon") << "/srv/a:b.gdb"
                                           << ""
                                           << "/srv/a:b.gdb";
    }
    void connectionNameHalves() {
        QFETCH(QString, name);
        QFETCH(QString, server);
        QFETCH(QString, path);
        QCOMPARE(ConnectionServer(name), server);
        QCOMPARE(ConnectionFile(name), path);
        QCOMPARE(ServiceManagerName(server),
                 server.isEmpty() ? QString("service_mgr") : server + ":service_mgr");
    }

private:
    QStringList SharedLines(const QString& name) const {
        QFile log(archive->file(name));
        if (!log.open(QIODevice::ReadOnly)) {
            return {};
        }
        QStringList texts;
        for (const QByteArray& raw : log.readAll().split('\n')) {
            QString line = QString::fromUtf8(raw);
            if (line.endsWith('\r')) {
                line.chop(1);
            }
            if (line.isEmpty()) {
                continue;
            }
            const qsizetype mark = line.indexOf(" -- ");
            texts << (mark < 0 ? line : line.mid(mark + 4));
        }
        return texts;
    }
};

QTEST_MAIN(TestBackupRestore)
#include "test_backuprestore.moc"
