/*
 * Hands the arguments and standard streams to run_cli and exits with its status.
 */
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "cli_app.h"

int main(int argc, char** argv) {
    // Comes first so that it covers the whole run.
    netrel::exit_with_message_when_out_of_memory();
    netrel::TCliProgress progress;
    progress.shown = isatty(fileno(stderr)) == 1;
    return netrel::run_cli(argc, argv, std::cout, std::cerr, progress);
}
