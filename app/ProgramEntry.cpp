#include "ProgramEntry.h"

#include "Interaction.h"
#include "ProgramFolder.h"
#include "ProgramProcess.h"
#include "SharedEngine.h"
#include "TabelixApplication.h"
#include "TerminationSignals.h"
#include "dm_unit.h"
#include "tabelix_unit.h"

int RunTabelix(int& argc, char** argv, const std::function<void()>& afterStart) {
    SetProgramProcessRules();
    UseSharedEngine(); // while the process has one thread: it sets the environment
    const QString dataFolder = TakeDataFolderOption(argc, argv);
    TabelixApplication application(argc, argv);
    SetExecutableFolder(QCoreApplication::applicationDirPath());
    SetProgramFolder(dataFolder.isEmpty() ? QCoreApplication::applicationDirPath() : dataFolder);
    dm = new Tdm;
    mainform = new Tmainform;
    SetMainWindowWidget(mainform);
    // Before the start-up, so that a session that ends during it closes the program too.
    TerminationSignals closing(mainform);
    mainform->show();
    if (afterStart) {
        afterStart();
    }
    // A signal handled during the start-up has closed the window already, and the message
    // loop would not end without it.
    const int result = closing.received() ? 0 : application.exec();
    SetMainWindowWidget(nullptr);
    delete mainform;
    mainform = nullptr;
    delete dm;
    dm = nullptr;
    return result;
}
