/*
 * Runs the match command, handing it stdin as well; its result becomes the exit status.
 */
#include <cstdio>

#include "cli/MatchCommand.h"

int main(int argc, char** argv) { return kelpor::runMatchCommand(argc, argv, stdin, stdout, stderr); }
