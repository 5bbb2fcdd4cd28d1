/*
 * Hands the command line to SkyvaneMain, whose result becomes the exit code.
 */
#include "shell/winmain.h"

int main(int argc, char** argv) { return SkyvaneMain(argc, argv); }
