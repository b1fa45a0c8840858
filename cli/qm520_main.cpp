// qm520: commands for QM520-USB controllers from a terminal or a script.
#include <iostream>

#include "cli/qm520_app.h"
#include "cli/system/system_calls.h"

int main(int argc, char** argv) {
  qm520cli::PrepareOutput();
  return qm520cli::RunQm520(qm520cli::ProgramArguments(argc, argv), std::cout, std::cerr, qm520cli::StderrIsTerminal());
}
