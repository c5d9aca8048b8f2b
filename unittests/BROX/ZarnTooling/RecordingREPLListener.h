//===- RecordingREPLListener.h - What a REPL parse reports ------*- C++ -*-===//

#ifndef UNITTESTS_BROX_ZARNTOOLING_RECORDINGREPLLISTENER_H
#define UNITTESTS_BROX_ZARNTOOLING_RECORDINGREPLLISTENER_H

#include "BROX/ZarnTooling/REPLListener.h"

#include "llvm/ADT/Twine.h"
#include "llvm/Support/SourceMgr.h"

#include <string>
#include <vector>

namespace Q::Testing {

/// Everything a REPL parse tells its listener; no variable is kept. Each
/// call of `notifyDiagnostics` is one report.
class RecordingREPLListener : public ZarnParserREPLListener {
public:
  void notifyWrappedExpr(llvm::StringRef text) override {
    wrapped.push_back(text.str());
  }
  void notifyFixedExpr(llvm::StringRef text) override {
    fixed.push_back(text.str());
  }
  void
  notifyDiagnostics(llvm::ArrayRef<llvm::SMDiagnostic> diagnostics) override {
    reports.emplace_back(diagnostics.begin(), diagnostics.end());
  }
  bool shouldPersistVariable(llvm::StringRef name, mlir::Type) override {
    asked.push_back(name.str());
    return false;
  }

  /// The messages of each report.
  std::vector<std::vector<std::string>> messages() const {
    std::vector<std::vector<std::string>> result;
    for (const std::vector<llvm::SMDiagnostic> &report : reports) {
      result.emplace_back();
      for (const llvm::SMDiagnostic &diag : report)
        result.back().push_back(diag.getMessage().str());
    }
    return result;
  }

  /// Every diagnostic of every report as "<file>:<line>: <message>".
  std::vector<std::string> located() const {
    std::vector<std::string> result;
    for (const std::vector<llvm::SMDiagnostic> &report : reports)
      for (const llvm::SMDiagnostic &diag : report)
        result.push_back((diag.getFilename() + ":" +
                          llvm::Twine(diag.getLineNo()) + ": " +
                          diag.getMessage())
                             .str());
    return result;
  }

  std::vector<std::string> wrapped;
  std::vector<std::string> fixed;
  std::vector<std::vector<llvm::SMDiagnostic>> reports;
  std::vector<std::string> asked;
};

} // namespace Q::Testing

#endif // UNITTESTS_BROX_ZARNTOOLING_RECORDINGREPLLISTENER_H
