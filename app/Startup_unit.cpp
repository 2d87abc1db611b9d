#include "Startup_unit.h"

#include "IBFunctions_unit.h"
#include "IbServices.h"
#include "Inifiles_unit.h"
#include "Messages_unit.h"
#include "PrintTemplates_unit.h"
#include "ProgramFolder.h"
#include "RecoverSample.h"
#include "Schema_unit.h"
#include "Service_unit.h"
#include "StatusBarWindow.h"
#include "Version_unit.h"
#include "dm_unit.h"

#include <QDir>
#include <exception>

void MakeWorkingFolders() {
    QDir folder(ProgramFolder());
    // "arh" stands before "arh/in" and "arh/out" because mkdir fails where the parent is missing.
    for (const char* name : {"in", "out", "arh", "arh/in", "arh/out", "backup"}) {
        if (!folder.exists(name)) {
            folder.mkdir(name);
        }
    }
}

void BringProgramFilesUpToDate() {
    const QString log = ProgramPath(MainLogName);
    QString reason;
    if (BringRecoverSampleUpToDate(ProgramFolder(), &reason) == RecoverSampleResult::Refused) {
        WriteLog(log,
                 "Командный файл " + ProgramPath("recover.sh") + " не прочитан: " + reason + ".",
                 LongLogLines);
    }
    try {
        for (const QString& updated : WriteReportTemplates(ProgramFolder(), true, false)) {
            WriteLog(log, "Шаблон печати обновлен: " + updated, BriefLogLines);
        }
    } catch (const std::exception& e) {
        WriteLog(log, "Шаблоны печати не обновлены: " + QString::fromStdString(e.what()),
                 LongLogLines);
    }
}

bool RunStartupSequence(TStatusBar* statusBar, QWidget* mainWindow) {
    ReadConnectionValues();
    if (!ConnectDatabase(ConnectionName, dm->IBDB, ConnectionUser, ConnectionPassword)) {
        ShowAndLogFailure("Ошибка открытия базы данных!!! Проверьте наличие базы данных, "
                          "настройки, имя пользователя и пароль",
                          ShortLogLines, mainWindow);
        return false;
    }
    MakeWorkingFolders();

    // A database left shut down, or an unfinished restore beside it, is said before anything
    // else; the maintenance would otherwise change a database nobody may work in.
    bool online = true;
    const QString warning =
        DatabaseStartupWarning(dm->IBDB, ConnectionFile(ConnectionName), &online);
    if (!warning.isEmpty()) {
        ShowAndLogFailure(warning, LongLogLines, mainWindow);
    }
    if (online) {
        StartupMaintenance(dm->IBDB, StatusBarWindow(statusBar, mainWindow,
                                                     StatusBarWindow::Bar::ShownWhileLoading));
    }
    // Files an earlier version wrote, and nobody changed since, get this version's.
    BringProgramFilesUpToDate();

    WriteLog(ProgramPath(MainLogName), "Версия программы: " + VersionInfoValue(3), BriefLogLines);
    return true;
}

QString VersionCaption() {
    return ". Версия программы : " + VersionInfoValue(3) + " от " + VersionInfoValue(4);
}
