// qm520: commands for QM520-USB controllers from a terminal or a script.
#include <unistd.h>

#include <iostream>

#include "cli/qm520_app.h"

int main(int argc, char** argv) {
  return qm520cli::RunQm520({argv + 1, argv + argc}, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
}
