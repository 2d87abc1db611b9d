#include "Interaction.h"
#include "ProgramFolder.h"
#include "TabelixApplication.h"
#include "dm_unit.h"
#include "tabelix_unit.h"

int main(int argc, char** argv) {
    TabelixApplication application(argc, argv);
    SetProgramFolder(QCoreApplication::applicationDirPath());
    dm = new Tdm;
    mainform = new Tmainform;
    SetMainWindowWidget(mainform);
    mainform->show();
    const int result = application.exec();
    SetMainWindowWidget(nullptr);
    delete mainform;
    mainform = nullptr;
    delete dm;
    dm = nullptr;
    return result;
}
