/*
 * Runs the check command on the real output streams; its result becomes the exit status.
 */
#include <cstdio>

#include "cli/CheckCommand.h"

int main(int argc, char** argv) { return kelpor::runCheckCommand(argc, argv, stdout, stderr); }
