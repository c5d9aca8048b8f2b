//===- HLCFLoopTestSupport.h - IR and a recording interpreter --*- C++ -*-===//
//
// Parses test IR with the `hlcf` and stand-in dialects and runs function
// bodies through the operations' own interpreter hooks with a state that
// records every transfer of control. Operations without hooks are folded,
// as the interpreters do; an operation that does not fold gives no value,
// so hooks meet unknown operands.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_BROX_HLCFDIALECT_HLCFLOOPTESTSUPPORT_H
#define UNITTESTS_BROX_HLCFDIALECT_HLCFLOOPTESTSUPPORT_H

#include "HLCFTestContext.h"

#include "Dialect/Interp/IR/BytecodeInterpreterOpInterface.h"
#include "Dialect/Interp/IR/InterpreterState.h"
#include "Dialect/Interp/InertInterpreterState.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Parser/Parser.h"
#include "llvm/ADT/DenseMap.h"

#include "gtest/gtest.h"

#include <string>
#include <vector>

namespace Q::HLCF::Testing {

class HLCFTest : public ::testing::Test {
protected:
  HLCFTest() : context(mlir::MLIRContext::Threading::DISABLED) {
    setUpTestHLCFContext(context);
  }

  /// Parses `text`; with `verify` false the IR is left unverified.
  mlir::ModuleOp parse(llvm::StringRef text, bool verify = true) {
    mlir::ParserConfig config(&context, verify);
    module = mlir::parseSourceString<mlir::ModuleOp>(text, config);
    EXPECT_TRUE(module) << text.str();
    return module ? *module : mlir::ModuleOp();
  }

  /// The first operation of type OpT in the module.
  template <typename OpT> OpT first() {
    OpT found;
    module->walk([&](OpT op) {
      if (!found)
        found = op;
    });
    EXPECT_TRUE(found);
    return found;
  }

  /// The first function's body.
  mlir::Region &body() { return first<FuncOp>().getBody(); }

  mlir::MLIRContext context;
  mlir::OwningOpRef<mlir::ModuleOp> module;
};

/// A state that runs one function body: it keeps a value per SSA value,
/// moves a program counter as the hooks transfer control, and records each
/// transfer as "region #k of 'name'" or "after 'name'"; the other hooks
/// are not used by the hooks under test.
class RecordingState : public Q::Testing::InertInterpreterState {
public:
  explicit RecordingState(mlir::MLIRContext *context)
      : InertInterpreterState(context, TargetInfoAttr()) {}

  std::vector<std::string> trace;
  /// The message of the first failed hook, when a run failed.
  std::string error;

  void transferControlFlowTo(mlir::Operation *op,
                             llvm::ArrayRef<mlir::Attribute> results) override {
    trace.push_back("after '" + op->getName().getStringRef().str() + "'");
    EXPECT_EQ(results.size(), op->getNumResults());
    for (auto [result, value] : llvm::zip(op->getResults(), results))
      values[result] = value;
    next = op->getNextNode();
    transferred = true;
  }

  void transferControlFlowTo(mlir::Region &region,
                             llvm::ArrayRef<mlir::Attribute> args) override {
    trace.push_back("region #" + std::to_string(region.getRegionNumber()) +
                    " of '" +
                    region.getParentOp()->getName().getStringRef().str() + "'");
    mlir::Block &block = region.front();
    EXPECT_EQ(args.size(), block.getNumArguments());
    for (auto [arg, value] : llvm::zip(block.getArguments(), args))
      values[arg] = value;
    next = &block.front();
    transferred = true;
  }

  /// Hooks of operations that compute values (the index dialect's) hand
  /// their results to the operation being run.
  void mapResults(llvm::ArrayRef<mlir::Attribute> results) override {
    EXPECT_EQ(results.size(), current->getNumResults());
    for (auto [result, value] : llvm::zip(current->getResults(), results))
      values[result] = value;
  }

  /// Runs `body` to its return and gives the returned values; empty with
  /// `error` set when a hook failed or an operation could not run.
  std::optional<llvm::SmallVector<mlir::Attribute>> run(mlir::Region &body) {
    next = &body.front().front();
    for (unsigned steps = 0; steps < 10000; ++steps) {
      mlir::Operation *op = next;
      if (!op) {
        error = "ran off the end of a block";
        return std::nullopt;
      }
      llvm::SmallVector<mlir::Attribute> operands;
      for (mlir::Value operand : op->getOperands())
        operands.push_back(values.lookup(operand));
      if (llvm::isa<ReturnOp>(op))
        return operands;
      OpBytecodeGenerator generator = getBytecodeGenerator(op);
      if (generator.interpret) {
        transferred = false;
        current = op;
        ErrorTreeOrSuccess ran =
            generator.interpret(op, operands, nullptr, *this);
        if (!ran) {
          error = ran.takeError().getMessage().str();
          return std::nullopt;
        }
        if (!transferred)
          next = op->getNextNode();
        continue;
      }
      llvm::SmallVector<mlir::OpFoldResult> folded;
      if (succeeded(op->fold(operands, folded)))
        for (auto [result, value] : llvm::zip(op->getResults(), folded))
          values[result] = llvm::dyn_cast_if_present<mlir::Attribute>(value);
      next = op->getNextNode();
    }
    error = "step budget exhausted";
    return std::nullopt;
  }

private:
  llvm::DenseMap<mlir::Value, mlir::Attribute> values;
  mlir::Operation *next = nullptr;
  mlir::Operation *current = nullptr;
  bool transferred = false;
};

} // namespace Q::HLCF::Testing

#endif // UNITTESTS_BROX_HLCFDIALECT_HLCFLOOPTESTSUPPORT_H
