#include <iostream>

#include "cli_app.h"

int main(int argc, char** argv) {
    netrel::exit_with_message_when_out_of_memory();
    return netrel::run_cli(argc, argv, std::cout, std::cerr);
}
