#include "Startup_unit.h"

#include "Inifiles_unit.h"
#include "Messages_unit.h"
#include "PrintTemplates_unit.h"
#include "ProgramFolder.h"
#include "RecoverSample.h"
#include "dm_unit.h"

#include <QDir>
#include <exception>

void MakeWorkingFolders() {
    QDir folder(ProgramFolder());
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
