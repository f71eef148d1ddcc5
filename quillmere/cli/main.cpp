// quillmere-cli: the studio's batch commands without a window.

#include "cli/cli.h"

#include <iostream>

int main(int argc, char** argv) {
    const auto program = quillmere::cli::programFolder(argc > 0 ? argv[0] : nullptr);
    return quillmere::cli::run(quillmere::cli::arguments(argc, argv), std::cout, std::cerr,
                               quillmere::cli::workFolder(program), "quillmere-cli");
}
