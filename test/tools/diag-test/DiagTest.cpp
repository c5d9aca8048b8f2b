//===- DiagTest.cpp - Diagnostics test tool -------------------------------===//

#include "DiagTest.h"

#include "llvm/ADT/StringRef.h"
#include "llvm/Support/raw_ostream.h"

// Dispatches on the first argument to the emit or the driver command and returns its status;
// without a known command it prints the usage and returns 2.
int main(int argc, char **argv) {
  llvm::StringRef command = argc > 1 ? argv[1] : "";
  if (command == "emit")
    return diagtest::runEmitCommand(argc, argv);
  if (command == "driver")
    return diagtest::runDriverCommand(argc, argv);
  llvm::errs() << "usage: kelvo-diag-test emit [options] <source> <script>\n"
                  "       kelvo-diag-test driver <subcommand> [arguments]\n";
  return 2;
}
