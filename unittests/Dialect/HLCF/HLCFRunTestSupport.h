//===- HLCFRunTestSupport.h - hlcf in the interpreters ----------*- C++ -*-===//
//
// The fixture of the tests that run whole functions with `hlcf` control flow
// through the module's bytecode and parametric evaluators, in the context of
// the interpreter tests (whose stand-in hooks run func.return) with the test
// conversion to a condition.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_BROX_HLCFDIALECT_HLCFRUNTESTSUPPORT_H
#define UNITTESTS_BROX_HLCFDIALECT_HLCFRUNTESTSUPPORT_H

#include "BROX/Evaluation/ModuleBytecodeCache.h"
#include "BROX/Evaluation/ModuleConcreteEvaluator.h"
#include "BROX/Evaluation/ModuleEvaluator.h"
#include "Dialect/Interp/InterpreterStandIns.h"
#include "HLCFTestContext.h"

#include "llvm/ADT/StringExtras.h"

#include "gtest/gtest.h"

#include <optional>
#include <string>

namespace Q::HLCF::Testing {

using RunResults = llvm::SmallVector<mlir::Attribute, 6>;

class HLCFRunFixture : public Q::Testing::InterpreterTestBase {
protected:
  /// Parses `program` with the test dialect loaded.
  explicit HLCFRunFixture(llvm::StringRef program) {
    loadTestHLCFDialect(context);
    parse(program);
  }

  static std::string describe(const ErrorTree &error) {
    return llvm::join(Q::Testing::traceMessages(error), " / ");
  }

  /// Function `name` on `args` in the bytecode interpreter, reset after the
  /// run; nothing, with the failure reported, when it fails.
  std::optional<RunResults>
  runBytecode(BROX::ModuleConcreteEvaluator &evaluator, llvm::StringRef name,
              llvm::ArrayRef<mlir::Attribute> args) {
    auto ran = evaluator.interpretFunction(lookupFunc(name).getBody(), args);
    if (!ran) {
      ADD_FAILURE() << describe(evaluator.addStackTrace(ran.takeError()));
      evaluator.resetExecutor();
      return std::nullopt;
    }
    evaluator.resetExecutor();
    return std::move(*ran);
  }

  /// Function `name` on `args` in the parametric interpreter; nothing, with
  /// the failure reported, when it fails.
  std::optional<RunResults>
  runParametric(BROX::ModuleEvaluator &evaluator, llvm::StringRef name,
                llvm::ArrayRef<mlir::Attribute> args) {
    evaluator.openCallScopes(nullptr, {});
    auto ran = evaluator.executeRegion(lookupFunc(name).getBody(), args);
    if (!ran) {
      ADD_FAILURE() << describe(*ran.getError());
      return std::nullopt;
    }
    return std::move(*ran);
  }

  mlir::SymbolTableCollection symbolTables;
};

} // namespace Q::HLCF::Testing

#endif // UNITTESTS_BROX_HLCFDIALECT_HLCFRUNTESTSUPPORT_H
