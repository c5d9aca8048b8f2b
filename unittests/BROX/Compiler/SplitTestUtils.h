//===- SplitTestUtils.h - Running a splitter on LLVM IR text ----*- C++ -*-===//

#ifndef UNITTESTS_BROX_COMPILER_SPLITTESTUTILS_H
#define UNITTESTS_BROX_COMPILER_SPLITTESTUTILS_H

#include "BROX/Compiler/ModuleSplitting.h"

#include "llvm/AsmParser/Parser.h"
#include "llvm/IR/Verifier.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <optional>
#include <string>
#include <vector>

namespace Q::BROX::SplitTesting {

// Turns IR text into held modules, runs a splitter over them and records each process call with
// its built split, for the splitter tests to inspect. A text that does not parse is reported as a
// test failure without stopping, and the holder comes back empty.
inline LLVMModuleAndContext parseHeld(llvm::StringRef text) {
  LLVMModuleAndContext held;
  ErrorOrSuccess made =
      held.create([&](llvm::LLVMContext &context)
                      -> ErrorOr<std::unique_ptr<llvm::Module>> {
        llvm::SMDiagnostic error;
        auto module = llvm::parseAssemblyString(text, error, context);
        if (!module)
          return Error(error.getMessage());
        return module;
      });
  EXPECT_FALSE(made.isError()) << (made.isError() ? made.getError() : "");
  return held;
}

/// One call of the process function, with its split built.
struct SplitCall {
  std::optional<int64_t> index;
  unsigned base;
  LLVMModuleAndContext module;

  // The lookup finds symbols of any linkage. A name the module lacks is neither defined nor
  // declared, so both queries return false.
  bool defines(llvm::StringRef name) const {
    const llvm::GlobalValue *value = module->getNamedValue(name);
    return value && !value->isDeclaration();
  }
  bool declares(llvm::StringRef name) const {
    const llvm::GlobalValue *value = module->getNamedValue(name);
    return value && value->isDeclaration();
  }
  std::string text() const {
    std::string out;
    llvm::raw_string_ostream os(out);
    module->print(os, nullptr);
    return out;
  }
};

template <typename SplitFn>
std::vector<SplitCall> runSplitter(llvm::StringRef text, SplitFn split) {
  std::vector<SplitCall> calls;
  split(parseHeld(text), [&](LLVMSplitFactory factory,
                             std::optional<int64_t> index, unsigned base) {
    // The factory runs inside the callback, so the recorded module is complete and owned by
    // `calls` once the splitter returns.
    calls.push_back({index, base, factory()});
    // verifyModule returns true for a broken module and prints the reason.
    EXPECT_FALSE(llvm::verifyModule(*calls.back().module, &llvm::errs()));
  });
  return calls;
}

} // namespace Q::BROX::SplitTesting

#endif // UNITTESTS_BROX_COMPILER_SPLITTESTUTILS_H
