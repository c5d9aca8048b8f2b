//===- HLCFRunTestSupport.h - hlcf in the interpreters ----------*- C++ -*-===//
//
// The fixture of the tests that run whole functions with `hlcf` control flow
// in the bytecode and the parametric interpreter, over the stand-ins of the
// interpreter tests and the test conversion to a condition.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_BROX_HLCFDIALECT_HLCFRUNTESTSUPPORT_H
#define UNITTESTS_BROX_HLCFDIALECT_HLCFRUNTESTSUPPORT_H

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
  runBytecode(Q::Testing::TestBytecodeEvaluator &evaluator,
              llvm::StringRef name, llvm::ArrayRef<mlir::Attribute> args) {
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
  runParametric(Q::Testing::TestParametricEvaluator &evaluator,
                llvm::StringRef name, llvm::ArrayRef<mlir::Attribute> args) {
    evaluator.openCallScopes();
    auto ran = evaluator.executeRegion(lookupFunc(name).getBody(), args);
    if (!ran) {
      ADD_FAILURE() << describe(*ran.getError());
      return std::nullopt;
    }
    return std::move(*ran);
  }
};

} // namespace Q::HLCF::Testing

#endif // UNITTESTS_BROX_HLCFDIALECT_HLCFRUNTESTSUPPORT_H
