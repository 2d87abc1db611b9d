#include "Startup_unit.h"

#include "Inifiles_unit.h"
#include "Messages_unit.h"
#include "ProgramFolder.h"
#include "RecoverSample.h"
#include "Spreadsheet_unit.h"
#include "Strings_unit.h"
#include "dm_unit.h"

#include <QDir>
#include <exception>

QString ConnectionNameOf(const QString& server, const QString& path) {
    return server.isEmpty() ? path : server + ":" + path;
}

void ReadConnectionValues() {
    // An empty server means the engine inside the program, which opens the file itself.
    const QString server = IniReadString(SettingsFileName, "Init", "IB Server", "");
    const QString path =
        IniReadString(SettingsFileName, "Init", "IB datafile", ProgramPath("tabelix.gdb"));
    ConnectionName = ConnectionNameOf(server, path);
    ConnectionUser = IniReadString(SettingsFileName, "Init", "User name", "SYSDBA");
    // No password is built into the program: the installation writes the server's password
    // into the settings, and the engine inside the program needs none.
    ConnectionPassword =
        UnCryptString(IniReadString(SettingsFileName, "Init", "Password", CryptString("")));
}

void MakeWorkingFolders() {
    QDir folder(ProgramFolder());
    for (const char* name : {"in", "out", "arh", "arh/in", "arh/out", "backup"}) {
        if (!folder.exists(name)) {
            folder.mkdir(name);
        }
    }
}

void BringProgramFilesUpToDate() {
    BringRecoverSampleUpToDate(ProgramFolder());
    const QString log = ProgramPath(MainLogName);
    try {
        for (const QString& updated : WriteReportTemplates(ProgramFolder(), true, false)) {
            WriteLog(log, "Шаблон печати обновлен: " + updated, 50);
        }
    } catch (const std::exception& e) {
        WriteLog(log, "Шаблоны печати не обновлены: " + QString::fromStdString(e.what()), 200);
    }
}
