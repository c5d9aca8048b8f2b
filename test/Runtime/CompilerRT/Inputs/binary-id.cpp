// Prints the binary identifier that libtoskrt computes.
#include "Runtime/CompilerRT/BinaryID.h"

#include <cstdio>

int main() {
  std::printf("%s\n", Q::BROX::getCompilerRTBinaryID().c_str());
  return 0;
}
