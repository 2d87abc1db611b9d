/*
 * Hands the command line to RunTabelix and returns its exit code.
 */
#include "ProgramEntry.h"

int main(int argc, char** argv) {
    return RunTabelix(argc, argv);
}
