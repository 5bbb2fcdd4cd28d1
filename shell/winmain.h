#pragma once

// Process entry: command line, start-up chain, main loop, shutdown.
int SkyvaneMain(int argc, char** argv);
