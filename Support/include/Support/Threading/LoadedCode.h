//===- LoadedCode.h - The machine code of the loaded objects ----*- C++ -*-===//
//
// The executable segments of the program and of the shared libraries the
// dynamic loader has loaded, read at one moment. Machine code outside them
// was made while the process ran, by a JIT. A signal handler can ask which
// one an address is in; reading the segments is not safe there.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_THREADING_LOADEDCODE_H
#define SUPPORT_THREADING_LOADEDCODE_H

#include <cstdint>
#include <utility>
#include <vector>

namespace Q {

class LoadedCode {
public:
  /// The segments of the objects loaded now.
  static LoadedCode read();

  /// Whether `address` lies in one of the segments. Safe in a signal
  /// handler.
  bool contains(uintptr_t address) const;

private:
  /// From the first byte to the byte past the end, in address order.
  std::vector<std::pair<uintptr_t, uintptr_t>> segments;
};

} // namespace Q

#endif // SUPPORT_THREADING_LOADEDCODE_H
