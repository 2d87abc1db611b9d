#include "ProgramProcess.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A mapped file that cannot grow (the engine's lock table under a file size limit or on a full
// disk) ends the process with SIGBUS at its first touch: the program says why before it ends.
void TellBusError(int signal) {
    static const char text[] =
        "tabelix: файл, отображенный в память (таблица блокировок ядра базы данных), не удалось "
        "увеличить: не хватило места на диске или слишком мало ограничение размера файла "
        "(ulimit -f). "
        "Программа прервана.\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text, sizeof text - 1);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

void SetProgramProcessRules() {
    const mode_t userMask = umask(0);
    umask(userMask | S_IRWXO);
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGBUS, TellBusError);
}

mode_t CreationMask() {
    mode_t mask = S_IRWXO; // what the program sets at its start, where the system cannot say
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            unsigned value = 0;
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = mode_t(value);
                break;
            }
        }
        std::fclose(status);
    }
    return mask;
}
