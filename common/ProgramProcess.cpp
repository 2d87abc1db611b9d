#include "ProgramProcess.h"

#include <csignal>
#include <sys/stat.h>

void SetProgramProcessRules() {
    const mode_t userMask = umask(0);
    umask(userMask | S_IRWXO);
    std::signal(SIGXFSZ, SIG_IGN);
}
