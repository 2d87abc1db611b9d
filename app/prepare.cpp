// Prepares a program folder on its first run: a new database "tabelix.gdb" with the rows
// that come with it, the sample Section I template files, which the program takes in at its
// first start, and the database password of a standard server installation in the settings.
// A folder that already has its database keeps it: only the print templates that are missing
// are made (a folder prepared before the prints existed has none). With --files, only the
// files that come with the program are put there (recover.sh, the print templates and the
// sample directory files), as an installation puts the folder together; no database is made.
// With --moved-from, the folder holds data an upgrade moved out of the earlier folder: the
// settings that name a file or folder there name it in this folder from now on.
// With --server, the folder's database is a new one of a server, owned by a database user of
// the program's own, which the folder's settings name: SYSDBA's password and then the user's
// are read from the input, a line each (asked for without echo on a terminal; an empty line
// for the user's makes one at random), and SYSDBA's is neither kept nor shown.
// With --from-windows, the copied folder of the Windows program is moved into the program
// folder (prepared first when it is new): its settings, its newest backup (or the one named)
// restored over the database, its archive and its templates; what was taken and what was not
// is printed.
//
// Nothing is written through a symbolic link that stands under the name of a file it writes:
// in a folder that others may write, such a link could lead its writes anywhere, so the
// preparation names every one it finds and does nothing.
//
//     tabelix-prepare [--files | --moved-from <earlier folder>] <program folder>
//                     [database password]
//     tabelix-prepare --server <server>:<database path> <user> <program folder>
//     tabelix-prepare --from-windows <Windows program folder> <program folder> [backup]

#include "Archive_unit.h"
#include "FbClient.h"
#include "IBFunctions_unit.h"
#include "IbServices.h"
#include "Interaction.h"
#include "Messages_unit.h"
#include "PrintTemplates_unit.h"
#include "ProgramFolder.h"
#include "ProgramProcess.h"
#include "RecoverSample.h"
#include "SampleDirectories.h"
#include "SampleTemplates.h"
#include "Schema_unit.h"
#include "ServerUser_unit.h"
#include "Service_unit.h"
#include "Settings_unit.h"
#include "SharedEngine.h"
#include "StatusBarWindow.h"
#include "Strings_unit.h"
#include "WindowsMove_unit.h"
#include "dm_unit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cstdio>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Every name under which the preparation writes, the folders it writes into among them.
const char* const WrittenNames[] = {"tabelix.gdb",
                                    "tabelix.ini",
                                    "rp_trep.dbf",
                                    "rp_tcell.dbf",
                                    "recover.sh",
                                    "templates",
                                    "templates/razdel1.xltx",
                                    "templates/razdel1.xltx.part",
                                    "templates/razdelsw.xltx",
                                    "templates/razdelsw.xltx.part",
                                    "samples",
                                    "samples/lpu.dbf",
                                    "samples/smo.dbf"};

// The links among them, and the named pipes, devices and sockets (reading one would never
// end), each named on the error output. True when there is none.
bool NoLinksWhereItWrites(const QString& folder) {
    bool none = true;
    for (const char* name : WrittenNames) {
        const QString path = QDir(folder).filePath(name);
        struct stat status {};
        if (lstat(QFile::encodeName(path).constData(), &status) != 0) {
            continue;
        }
        if (S_ISLNK(status.st_mode)) {
            std::fprintf(stderr,
                         "tabelix-prepare: %s is a symbolic link: nothing is written through "
                         "it, and the folder is not prepared\n",
                         qPrintable(path));
            none = false;
        } else if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
            std::fprintf(stderr,
                         "tabelix-prepare: %s is not a plain file (a named pipe, a device or a "
                         "socket): it is neither read nor written, and the folder is not "
                         "prepared\n",
                         qPrintable(path));
            none = false;
        }
    }
    return none;
}

bool LocalServer(const QString& server) {
    return server.isEmpty() || server == "localhost" || server == "127.0.0.1" || server == "::1";
}

// A setting that names a file or folder of the earlier folder names it in `folder`, unless it
// is still there (an upgrade that found the same name in the new folder left it); a database
// path that a server on another machine reads is that machine's and stays.
void BringSettingsOver(const QString& earlier, const QString& folder) {
    TSettings settings = TSettings::Read();
    QStringList said;
    for (const SettingKey key : {SettingKey::DatabaseFile, SettingKey::ArchivingDirectory,
                                 SettingKey::DirectoryFilesFolder}) {
        const QString value = settings.text(key);
        if (value != earlier && !value.startsWith(earlier + '/')) {
            continue;
        }
        const QString inside = value.mid(earlier.size());
        if ((key == SettingKey::DatabaseFile && !LocalServer(settings.server())) ||
            (inside.size() > 1 && QFileInfo::exists(value))) {
            continue;
        }
        settings.setText(key, folder + inside);
        said << QString("tabelix-prepare: the setting %1 of %2 is now %3\n")
                    .arg(TSettings::NameOf(key), ProgramPath(SettingsFileName), folder + inside);
    }
    settings.write();
    for (const QString& line : said) {
        std::printf("%s", qPrintable(line));
    }
}

// The sample command file of the recovery after a failure: made when missing, brought up to
// date when it is an earlier version's, kept when somebody changed it.
void BringRecoverSample(const QString& folder) {
    switch (BringRecoverSampleUpToDate(folder)) {
    case RecoverSampleResult::Written:
    case RecoverSampleResult::Updated:
        std::printf("tabelix-prepare: %s written\n",
                    qPrintable(QDir(folder).filePath("recover.sh")));
        break;
    case RecoverSampleResult::Refused:
    case RecoverSampleResult::Failed:
        std::fprintf(stderr, "tabelix-prepare: %s could not be written\n",
                     qPrintable(QDir(folder).filePath("recover.sh")));
        break;
    case RecoverSampleResult::Current:
    case RecoverSampleResult::Kept:
        break;
    }
}

// A folder that keeps its database, or gets only the files that come with the program: the
// print templates that are missing, and with `filesOnly` the sample directory files. The exit
// code.
int CompleteFolder(const QString& folder, bool filesOnly) {
    try {
        for (const QString& made : WriteReportTemplates(folder, true)) {
            std::printf("tabelix-prepare: %s created\n", qPrintable(made));
        }
        const QString samples = QDir(folder).filePath("samples");
        if (filesOnly && !QFileInfo::exists(QDir(samples).filePath("lpu.dbf"))) {
            QDir(folder).mkpath("samples");
            WriteSampleLpuDirectory(samples);
            WriteSampleSmoDirectory(samples);
            std::printf("tabelix-prepare: %s written\n", qPrintable(samples));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tabelix-prepare: %s\n", e.what());
        return 1;
    }
    return 0;
}

// The first settings of a new folder, each only when the settings file has none yet: the
// backups go into the folder's own "backup" (the program makes it at its start), and the
// exchange file is packed only when there is an archiver to pack it, so that F6 does not
// end in an error until somebody finds the setting. What was set is said.
void WriteFirstSettings(const QString& folder) {
    const QString file = ProgramPath(SettingsFileName);
    TSettings settings = TSettings::Read();
    QStringList said;
    if (!settings.holds(SettingKey::ArchivingDirectory)) {
        const QString backups = QDir(folder).filePath("backup") + '/';
        settings.setText(SettingKey::ArchivingDirectory, backups);
        said << QString("tabelix-prepare: backups go to %1 (\"%2\" of %3)\n")
                    .arg(backups, TSettings::NameOf(SettingKey::ArchivingDirectory), file);
    }
    if (!settings.holds(SettingKey::ShowPackButton)) {
        const ArchiverChoice archiver = ChooseArchiver();
        const bool atHand = ArchiverAtHand(archiver);
        settings.setShowPackButton(atHand);
        if (!atHand) {
            said << QString("tabelix-prepare: no archiver (%1) can be run here, so the exchange "
                            "file is not packed: \"%2=0\" in %3. Once rar is installed, turn "
                            "packing on in the program: \"Сервис\" / \"Настройки\", "
                            "\"Упаковывать выходной файл в архив?\"\n")
                        .arg(archiver.program, TSettings::NameOf(SettingKey::ShowPackButton), file);
            if (!archiver.refusal.isEmpty()) {
                said << "tabelix-prepare: " + archiver.refusal + '\n';
            }
        }
    }
    settings.write();
    for (const QString& line : said) {
        std::printf("%s", qPrintable(line));
    }
}

// Fills the new database at `path` with the rows that come with it.
void CreateProgramDatabase(const QString& path) {
    IbDatabase database;
    IbTransaction transaction(&database);
    database.setDefaultTransaction(&transaction);
    database.params << "user_name=SYSDBA"
                    << "lc_ctype=WIN1251"
                    << "force_write=1";
    database.databaseName = path;
    database.open();
    CreateLookupTables(database);
    database.close();
}

// A new program folder: its database, the sample template and directory files, the print
// templates, the database password and the first settings. The exit code.
int PrepareNewFolder(const QString& folder, const QString& password) {
    const QString path = QDir(folder).filePath("tabelix.gdb");
    if (const QString refusal = EngineLockFolderRefusal(); !refusal.isEmpty()) {
        std::fprintf(stderr, "tabelix-prepare: %s\n", qPrintable(refusal));
        return 1;
    }
    // A password that the settings file cannot carry is refused before anything is made.
    QString storedPassword;
    try {
        storedPassword = CryptString(password);
    } catch (const ECryptError& e) {
        std::fprintf(stderr, "tabelix-prepare: %s\n", e.what());
        return 1;
    }
    bool created = false;
    bool templatesWritten = false;
    QStringList printTemplates;
    try {
        // The engine inside the program: the file is made by this user, no server involved.
        IbDatabase::createDatabase(path, "SYSDBA", "", 4096, "WIN1251");
        created = true;
        CreateProgramDatabase(path);
        templatesWritten = true;
        WriteSampleTemplates(folder);
        printTemplates = WriteReportTemplates(folder, true);
        QDir(folder).mkpath("samples");
        WriteSampleLpuDirectory(QDir(folder).filePath("samples"));
        WriteSampleSmoDirectory(QDir(folder).filePath("samples"));
        // Last, so that settings never point at a database that was not made.
        if (TSettings settings = TSettings::Read(); settings.text(SettingKey::Password).isEmpty()) {
            settings.setText(SettingKey::Password, storedPassword);
            settings.write();
        }
        WriteFirstSettings(folder);
    } catch (const std::exception& e) {
        // Nothing half-made stays behind: the next run starts again from the beginning.
        std::fprintf(stderr, "tabelix-prepare: %s\n", e.what());
        if (created) {
            QFile::remove(path);
        }
        if (templatesWritten) {
            QFile::remove(QDir(folder).filePath("rp_trep.dbf"));
            QFile::remove(QDir(folder).filePath("rp_tcell.dbf"));
        }
        for (const QString& made : printTemplates) {
            QFile::remove(made);
        }
        return 1;
    }
    std::printf("tabelix-prepare: %s created\n", qPrintable(path));
    return 0;
}

// A line of the input without its line end; asked for on the error output, without echo,
// when the input is a terminal.
QString ReadSecret(const char* prompt) {
    const bool terminal = isatty(STDIN_FILENO) != 0;
    termios before{};
    if (terminal) {
        std::fprintf(stderr, "%s: ", prompt);
        std::fflush(stderr);
        tcgetattr(STDIN_FILENO, &before);
        termios quiet = before;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    char buffer[1024] = {};
    const bool read = std::fgets(buffer, sizeof buffer, stdin) != nullptr;
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &before);
        std::fprintf(stderr, "\n");
    }
    QString line = read ? QString::fromLocal8Bit(buffer) : QString();
    while (line.endsWith('\n') || line.endsWith('\r')) {
        line.chop(1);
    }
    return line;
}

QString RandomPassword() {
    static const char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString password;
    for (int i = 0; i < 24; ++i) {
        password += QChar(Letters[QRandomGenerator::system()->bounded(int(sizeof Letters) - 1)]);
    }
    return password;
}

// A program folder whose database is a new one of a server, owned by the program's own user
// (--server). The files that come with the program are made where missing, as for a new
// folder; a database of the folder's own stays, unused. The exit code.
int PrepareServerFolder(const QString& target, const QString& userName, const QString& folder) {
    const QString server = ConnectionServer(target);
    const QString path = ConnectionFile(target);
    const QString user = ServerUserName(userName);
    if (server.isEmpty() || path.isEmpty() || user.isEmpty()) {
        std::fprintf(stderr, "tabelix-prepare: --server takes <server>:<database path> and a user "
                             "name (letters, digits and \"_\", beginning with a letter, not "
                             "SYSDBA)\n");
        return 2;
    }
    const QString adminPassword = ReadSecret("SYSDBA's password");
    QString password =
        ReadSecret(qPrintable("The password of " + user + " (empty: one made at random)"));
    if (password.isEmpty()) {
        password = RandomPassword();
    }
    TSettings settings = TSettings::Read();
    try {
        settings.setPassword(password);
    } catch (const ECryptError& e) {
        std::fprintf(stderr, "tabelix-prepare: %s\n", e.what());
        return 1;
    }
    try {
        CreateServerDatabase({server, path, user, password, adminPassword});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tabelix-prepare: %s\n", e.what());
        return 1;
    }
    std::printf("tabelix-prepare: %s created, owned by %s\n", qPrintable(target), qPrintable(user));
    try {
        if (!QFileInfo::exists(QDir(folder).filePath("rp_trep.dbf"))) {
            WriteSampleTemplates(folder);
        }
        if (const int completed = CompleteFolder(folder, true); completed != 0) {
            return completed;
        }
        settings.setText(SettingKey::Server, server);
        settings.setText(SettingKey::DatabaseFile, path);
        settings.setText(SettingKey::UserName, user);
        settings.write();
        WriteFirstSettings(folder);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tabelix-prepare: %s\n", e.what());
        return 1;
    }
    std::printf("tabelix-prepare: the settings of %s connect to it as %s; copy their section "
                "[Init] to every desk of the database\n",
                qPrintable(ProgramPath(SettingsFileName)), qPrintable(user));
    return 0;
}

// The administrator who runs the command has said yes to what it does: boxes are printed (a
// failure on the error output), a question gets "Да", and nothing is started.
class ConsoleInteraction : public NobodyThere {
public:
    void showMessage(QWidget*, const QString& caption, const QString& text, Icon icon) override {
        std::fprintf(icon == Icon::Error || caption == "Ошибка!" ? stderr : stdout,
                     "tabelix-prepare: %s\n", qPrintable(text));
    }
    Button ask(QWidget*, const QString&, const QString& text, Icon,
               const QList<Button>& buttons) override {
        std::printf("tabelix-prepare: %s Да\n", qPrintable(text));
        return buttons.contains(Button::Yes) ? Button::Yes : buttons.value(0, Button::Ok);
    }
};

// The move of a copied Windows program folder into the prepared program folder. The exit code.
int MoveFromWindowsFolder(const WindowsMovePlan& plan, bool newFolder) {
    ConsoleInteraction console;
    if (newFolder && (!plan.backup.isEmpty() || !plan.serverDatabase.isEmpty())) {
        // The restored database, or the server's, has the templates in force of the Windows
        // program: the sample ones of a new folder would replace them at the maintenance.
        QFile::remove(ProgramPath("rp_trep.dbf"));
        QFile::remove(ProgramPath("rp_tcell.dbf"));
    }
    Tdm data;
    WindowsMoveOutcome outcome;
    try {
        ReadConnectionValues();
        const ConnectionValues connection = StartupConnection();
        ConnectDatabase(connection.name, data.IBDB, connection.user, connection.password);
        std::printf("tabelix-prepare: %s\n",
                    qPrintable(WindowsMoveQuestion(plan, ConnectionFile(connection.name))));
        IbServices service;
        outcome =
            MoveFromWindows(data.IBDB, service, connection, plan, {}, StatusBarWindow(nullptr));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tabelix-prepare: %s\n", e.what());
        return 1;
    }
    for (const PlaceNotice& notice : outcome.restore.notices) {
        std::fprintf(stderr, "tabelix-prepare: %s\n", qPrintable(notice.text));
    }
    std::fprintf(outcome.succeeded() ? stdout : stderr, "%s\n", qPrintable(outcome.report()));
    return outcome.succeeded() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    SetProgramProcessRules();
    UseSharedEngine(); // while the process has one thread: it sets the environment
    QCoreApplication application(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--server") {
        if (argc != 5) {
            std::fprintf(stderr, "usage: tabelix-prepare --server <server>:<database path> <user> "
                                 "<program folder>\n");
            return 2;
        }
        const QString folder = QFileInfo(QString::fromLocal8Bit(argv[4])).absoluteFilePath();
        if (!QDir().mkpath(folder) || !NoLinksWhereItWrites(folder)) {
            std::fprintf(stderr, "tabelix-prepare: the folder %s is not prepared\n",
                         qPrintable(folder));
            return 1;
        }
        SetProgramFolder(folder);
        BringRecoverSample(folder);
        return PrepareServerFolder(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                                   folder);
    }
    if (argc > 1 && QByteArray(argv[1]) == "--from-windows") {
        if (argc != 4 && argc != 5) {
            std::fprintf(stderr, "usage: tabelix-prepare --from-windows <Windows program folder> "
                                 "<program folder> [backup]\n");
            return 2;
        }
        const QString folder = QFileInfo(QString::fromLocal8Bit(argv[3])).absoluteFilePath();
        if (!QDir().mkpath(folder)) {
            std::fprintf(stderr, "tabelix-prepare: the folder %s cannot be made\n",
                         qPrintable(folder));
            return 1;
        }
        if (!NoLinksWhereItWrites(folder)) {
            return 1;
        }
        const WindowsMovePlan plan =
            PlanWindowsMove(QString::fromLocal8Bit(argv[2]),
                            argc == 5 ? QString::fromLocal8Bit(argv[4]) : QString());
        if (plan.failed()) {
            std::fprintf(stderr, "tabelix-prepare: %s\n", qPrintable(plan.text()));
            return 1;
        }
        SetProgramFolder(folder);
        BringRecoverSample(folder);
        const bool newFolder = !QFileInfo::exists(QDir(folder).filePath("tabelix.gdb"));
        const int prepared =
            newFolder ? PrepareNewFolder(folder, "tulipgate") : CompleteFolder(folder, false);
        if (prepared != 0) {
            return prepared;
        }
        return MoveFromWindowsFolder(plan, newFolder);
    }
    const bool filesOnly = argc > 1 && QByteArray(argv[1]) == "--files";
    const bool moved = argc > 2 && QByteArray(argv[1]) == "--moved-from";
    const QString earlier =
        moved ? QDir::cleanPath(QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath())
              : QString();
    const int options = filesOnly ? 1 : moved ? 2 : 0;
    argc -= options;
    argv += options;
    if ((argc != 2 && argc != 3) || (filesOnly && argc != 2)) {
        std::fprintf(stderr, "usage: tabelix-prepare [--files | --moved-from <earlier folder>] "
                             "<program folder> [database password]\n");
        return 2;
    }
    const QString folder = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "tabelix-prepare: the folder %s cannot be made\n", qPrintable(folder));
        return 1;
    }
    if (!NoLinksWhereItWrites(folder)) {
        return 1;
    }
    const QString password = argc == 3 ? QString::fromLocal8Bit(argv[2]) : "tulipgate";
    SetProgramFolder(folder);
    if (moved) {
        try {
            BringSettingsOver(earlier, folder);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "tabelix-prepare: %s\n", e.what());
            return 1;
        }
    }
    BringRecoverSample(folder);
    if (QFileInfo::exists(QDir(folder).filePath("tabelix.gdb")) || filesOnly) {
        return CompleteFolder(folder, filesOnly);
    }
    return PrepareNewFolder(folder, password);
}
