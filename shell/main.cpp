/*
 * Calls startUp before runMain, whose result becomes the process exit status.
 */
#include "shell/startup.h"

int main(int argc, char** argv) {
    startUp();
    return runMain(argc, argv);
}
