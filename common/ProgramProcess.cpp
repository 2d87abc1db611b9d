/*
 * Sets the process's creation mask and SIGXFSZ handling, and reads the mask back from /proc.
 */
#include "ProgramProcess.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

void SetProgramProcessRules() {
    const mode_t userMask = umask(0);
    // The first umask call could only read the old mask by replacing it; a user's 022 becomes 027
    // here.
    umask(userMask | S_IRWXO);
    std::signal(SIGXFSZ, SIG_IGN);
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
