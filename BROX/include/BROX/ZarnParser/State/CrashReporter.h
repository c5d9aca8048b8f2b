//===- CrashReporter.h - Source context in crash reports --------*- C++ -*-===//
//
// Pushed while the parser works on a place of the source, so that a crash
// report shows the line it was at, with a marker under the column.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_STATE_CRASHREPORTER_H
#define BROX_ZARNPARSER_STATE_CRASHREPORTER_H

#include "llvm/ADT/StringRef.h"
#include "llvm/Support/PrettyStackTrace.h"
#include "llvm/Support/SMLoc.h"

namespace Q::BROX::LIT {

class SharedState;

class CrashReporter : public llvm::PrettyStackTraceEntry {
public:
  CrashReporter(llvm::SMLoc loc, llvm::StringRef description,
                SharedState &state)
      : loc(loc), description(description), state(state) {}

  /// "Crash DESCRIPTION at LOCATION", the source line and a marker line.
  void print(llvm::raw_ostream &os) const override;

private:
  llvm::SMLoc loc;
  llvm::StringRef description;
  SharedState &state;
};

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_STATE_CRASHREPORTER_H
