//===- VersionKeyProbe.cpp - Prints the compiler's version key ------------===//
//
// Built several times with different build ids, so that tests can see the
// key follow the identity of the executable.
//
//===----------------------------------------------------------------------===//

#include "BROX/Support/Version.h"

#include "llvm/Support/raw_ostream.h"

int main() {
  llvm::outs() << Q::BROX::getVersionString() << "\n";
  return 0;
}
