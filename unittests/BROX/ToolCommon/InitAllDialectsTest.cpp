//===- InitAllDialectsTest.cpp - The registry of every dialect ------------===//

#include "BROX/ToolCommon/InitAllDialects.h"

#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/CO/IR/COBodyInliner.h"
#include "Dialect/CO/IR/CODialect.h"
#include "Dialect/Interp/IR/BytecodeInterpreterOpInterface.h"
#include "Dialect/Interp/IR/InterpreterState.h"
#include "Dialect/Interp/IR/OpFolding.h"

#include "mlir/Dialect/Index/IR/IndexOps.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/DialectRegistry.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/IR/OperationSupport.h"

#include "llvm/ADT/STLExtras.h"

#include "gtest/gtest.h"

#include <optional>
#include <string>
#include <vector>

using namespace Q;

namespace {

// Checks what registerAllBROXDialects puts into a registry and what the contexts made from it
// offer. Almost every test starts from makeRegistry, builds a single-threaded context on it and
// then loads dialects by name, by class or through preloadAllBROXDialects. The order matters:
// interfaces attached to operations can be asked for only after the dialect that owns the
// operations is loaded. The last test goes further and runs two index operations through their
// bytecode generators, with a state that keeps the results handed to it.
mlir::DialectRegistry makeRegistry() {
  mlir::DialectRegistry registry;
  registerAllBROXDialects(registry);
  return registry;
}

// Sorted here, so the comparison does not rest on the order in which the context returns its
// dialects. The order is bytewise, which puts the upper-case "Q" before "brox".
std::vector<std::string> loadedNames(mlir::MLIRContext &context) {
  std::vector<std::string> names;
  for (mlir::Dialect *dialect : context.getLoadedDialects())
    names.push_back(dialect->getNamespace().str());
  llvm::sort(names);
  return names;
}

template <typename InterfaceT>
bool hasInterface(mlir::MLIRContext &context, llvm::StringRef opName) {
  // Finds only operations whose dialect is already loaded into this context. An unknown name fails
  // the test and gives false, so a missing operation cannot pass for one that merely lacks the
  // interface.
  std::optional<mlir::RegisteredOperationName> name =
      mlir::RegisteredOperationName::lookup(opName, &context);
  EXPECT_TRUE(name) << opName.str();
  return name && name->hasInterface<InterfaceT>();
}

TEST(InitAllDialectsTest, RegistersTheThirteenDialects) {
  mlir::DialectRegistry registry = makeRegistry();
  std::vector<std::string> names;
  for (llvm::StringRef name : registry.getDialectNames())
    names.push_back(name.str());
  // The registry keeps its names sorted; every registry holds `builtin`.
  std::vector<std::string> expected = {
      "Q",      "brox", "builtin", "co",   "debuginfo", "hlcf",  "index",
      "interp", "lit",  "llvm",    "nvvm", "pop",       "rocdl", "ub"};
  EXPECT_EQ(names, expected);
}

TEST(InitAllDialectsTest, RegisteringTwiceKeepsOneExtensionOfEachClass) {
  mlir::DialectRegistry once = makeRegistry();
  mlir::DialectRegistry twice = makeRegistry();
  registerAllBROXDialects(twice);
  // A subset in both directions means that neither registry holds a dialect or an extension the
  // other lacks, so the second registration added nothing under a new key.
  EXPECT_TRUE(once.isSubsetOf(twice));
  EXPECT_TRUE(twice.isSubsetOf(once));

  mlir::MLIRContext context(twice, mlir::MLIRContext::Threading::DISABLED);
  // Loading the dialect is what applies the extensions waiting for it, so a clash between doubled
  // registrations would show here and not in the registry comparison.
  context.getOrLoadDialect("index");
  EXPECT_TRUE(
      hasInterface<BytecodeInterpreterOpInterface>(context, "index.sub"));
}

TEST(InitAllDialectsTest, TheCoDialectGetsTheBodyInlinerOnce) {
  // Without it the await fusion of every tool but one would give up; a
  // second registration must not attach it a second time.
  mlir::DialectRegistry twice = makeRegistry();
  registerAllBROXDialects(twice);
  mlir::MLIRContext context(twice, mlir::MLIRContext::Threading::DISABLED);
  auto *co = context.getOrLoadDialect<BROX::CO::CODialect>();
  ASSERT_TRUE(co);
  EXPECT_TRUE(co->getRegisteredInterface<BROX::CO::COBodyInlinerInterface>());

  // Also when `co` arrives with `lit`, as in the front end's contexts.
  mlir::MLIRContext preloaded(makeRegistry(),
                              mlir::MLIRContext::Threading::DISABLED);
  preloadAllBROXDialects(&preloaded);
  ASSERT_TRUE(preloaded.getLoadedDialect<BROX::CO::CODialect>());
  EXPECT_TRUE(preloaded.getLoadedDialect<BROX::CO::CODialect>()
                  ->getRegisteredInterface<BROX::CO::COBodyInlinerInterface>());
}

TEST(InitAllDialectsTest, PreloadLoadsEverythingAndLitBringsCo) {
  mlir::MLIRContext context(makeRegistry(),
                            mlir::MLIRContext::Threading::DISABLED);
  preloadAllBROXDialects(&context);
  std::vector<std::string> expected = {
      "Q",      "brox", "builtin", "co",   "debuginfo", "hlcf",  "index",
      "interp", "lit",  "llvm",    "nvvm", "pop",       "rocdl", "ub"};
  EXPECT_EQ(loadedNames(context), expected);
  // Loading again changes nothing.
  preloadAllBROXDialects(&context);
  EXPECT_EQ(loadedNames(context), expected);
}

TEST(InitAllDialectsTest, LoadingTheCoreDialectLoadsPopAndLit) {
  mlir::MLIRContext context(makeRegistry(),
                            mlir::MLIRContext::Threading::DISABLED);
  // Only "brox" is asked for. getLoadedDialect below never loads anything itself, so finding the
  // other three shows that loading this one brought them in.
  context.getOrLoadDialect("brox");
  for (llvm::StringRef name : {"pop", "lit", "co"})
    EXPECT_TRUE(context.getLoadedDialect(name)) << name.str();
}

TEST(InitAllDialectsTest, IndexModelsArriveWithIndexAlone) {
  mlir::MLIRContext context(makeRegistry(),
                            mlir::MLIRContext::Threading::DISABLED);
  context.getOrLoadDialect("index");
  // Makes sure the index models checked below do not depend on the debug-info dialect having been
  // loaded as well.
  ASSERT_FALSE(context.getLoadedDialect("debuginfo"));

  // What each operation must offer: `kind` is the compute kind it reports, or nothing when it must
  // lack the compute interface, and `interpreted` tells whether the bytecode interpreter has a
  // model for it. So "index.shl" is interpreted without a compute kind, and "index.casts" has
  // neither.
  struct Row {
    const char *op;
    std::optional<unsigned> kind;
    bool interpreted;
  } rows[] = {
      {"index.add", 0, true},
      {"index.sub", 0, true},
      {"index.mul", 3, true},
      {"index.cmp", 1, true},
      {"index.divs", 2, true},
      {"index.divu", 2, true},
      {"index.ceildivs", 2, true},
      {"index.ceildivu", 2, true},
      {"index.floordivs", 2, true},
      {"index.rems", 2, true},
      {"index.remu", 2, true},
      {"index.shl", std::nullopt, true},
      {"index.shrs", std::nullopt, true},
      {"index.shru", std::nullopt, true},
      {"index.and", std::nullopt, true},
      {"index.or", std::nullopt, true},
      {"index.xor", std::nullopt, true},
      {"index.maxs", std::nullopt, true},
      {"index.maxu", std::nullopt, true},
      {"index.mins", std::nullopt, true},
      {"index.minu", std::nullopt, true},
      {"index.casts", std::nullopt, false},
      {"index.sizeof", std::nullopt, false},
  };
  mlir::OpBuilder builder(&context);
  mlir::Location loc = builder.getUnknownLoc();
  for (const Row &row : rows) {
    SCOPED_TRACE(row.op);
    EXPECT_EQ(hasInterface<BROX::ComputeOpInterface>(context, row.op),
              row.kind.has_value());
    EXPECT_EQ(hasInterface<BytecodeInterpreterOpInterface>(context, row.op),
              row.interpreted);
    if (!row.kind)
      continue;
    // A bare operation of the given name, without operands or results. It is never verified, so
    // one way of building it serves every row that has a compute kind.
    mlir::OperationState state(loc, row.op);
    mlir::Operation *op = mlir::Operation::create(state);
    EXPECT_EQ(llvm::cast<BROX::ComputeOpInterface>(op).getComputeKind(),
              *row.kind);
    // The operation was never put into a block, so no parent frees it.
    op->destroy();
  }
  // The debug-info models come with their own dialect.
  context.getOrLoadDialect("debuginfo");
  for (llvm::StringRef op :
       {"debuginfo.value", "debuginfo.kill", "debuginfo.line_table_loc"})
    EXPECT_TRUE(hasInterface<BytecodeInterpreterOpInterface>(context, op));
}

/// Records the results that reach the state.
class RecordingState : public InterpreterState {
public:
  using InterpreterState::InterpreterState;

  // The operations under test call no functions. The overrides that deal with functions and
  // control flow therefore answer with an error, do nothing or give an empty result.
  ErrorOr<mlir::Region &> lookupFunctionBody(mlir::SymbolRefAttr) override {
    return Error("no functions");
  }
  void transferControlFlowTo(mlir::Operation *,
                             llvm::ArrayRef<mlir::Attribute>) override {}
  void transferControlFlowTo(mlir::Region &,
                             llvm::ArrayRef<mlir::Attribute>) override {}
  ErrorTreeOrSuccess
  callFunctionBody(mlir::Region &, llvm::ArrayRef<mlir::Attribute>) override {
    return SuccessType();
  }
  void returnFromFunction(llvm::ArrayRef<mlir::Attribute>) override {}
  mlir::Operation *getOrigin(uint64_t) override { return nullptr; }
  // Replaces the earlier results instead of adding to them, so after each interpreted operation
  // the vector holds the values of that operation alone.
  void mapResults(llvm::ArrayRef<mlir::Attribute> values) override {
    results.assign(values.begin(), values.end());
  }
  // The models fold by themselves.
  ErrorTreeOrSuccess
  interpretOpWithFolder(mlir::Operation *op,
                        llvm::ArrayRef<mlir::Attribute> operands) override {
    // A model that turned to the state for folding would end in an error with this prefix. The
    // message expected for the zero divisor has another one, which shows that it comes from the
    // model.
    return reportFoldError(op, operands, "unexpected fold of ", "");
  }
  void notifyAllocationOnFrame() override {}
  void resetExecutor() override {}
  ErrorTreeOr<llvm::SmallVector<mlir::Attribute, 6>>
  interpretFunction(mlir::Region &, llvm::ArrayRef<mlir::Attribute>) override {
    return llvm::SmallVector<mlir::Attribute, 6>();
  }
  ErrorTree addStackTrace(ErrorTree error) override { return error; }

  std::vector<mlir::Attribute> results;
};

TEST(InitAllDialectsTest, WithoutATargetTheFoldersDecide) {
  mlir::MLIRContext context(makeRegistry(),
                            mlir::MLIRContext::Threading::DISABLED);
  context.getOrLoadDialect("index");
  mlir::OpBuilder builder(&context);
  mlir::Location loc = builder.getUnknownLoc();
  auto module = mlir::ModuleOp::create(loc);
  builder.setInsertionPointToEnd(module.getBody());
  auto five = mlir::index::ConstantOp::create(builder, loc, 5);
  auto three = mlir::index::ConstantOp::create(builder, loc, 3);
  auto sub = mlir::index::SubOp::create(builder, loc, five, three);
  auto div = mlir::index::DivSOp::create(builder, loc, five, three);
  auto index = [&](int64_t value) -> mlir::Attribute {
    return builder.getIndexAttr(value);
  };

  // A null target attribute: no target is described to the models.
  RecordingState state(&context, TargetInfoAttr());
  OpBytecodeGenerator generator = getBytecodeGenerator(sub);
  ASSERT_TRUE(generator.interpret);
  // No payload is needed, which is why the calls to `interpret` below can pass a null payload
  // pointer.
  EXPECT_EQ(generator.payloadSize, 0u);
  EXPECT_FALSE(generator.compile);
  EXPECT_FALSE(generator.parametric_compile);
  EXPECT_TRUE(generator.parametric_interpret);
  // The values come from the attribute list: 5 and 3 give 2 through mapResults. The failing call
  // below passes 7 and 0 to a division whose own operands are the constants 5 and 3, and the error
  // names 7 and 0.
  ErrorTreeOrSuccess ran =
      generator.interpret(sub, {index(5), index(3)}, nullptr, state);
  ASSERT_TRUE(ran);
  ASSERT_EQ(state.results.size(), 1u);
  EXPECT_EQ(state.results[0], index(2));

  // The folder refuses a zero divisor; the error names the operation.
  ErrorTreeOrSuccess failed = getBytecodeGenerator(div).interpret(
      div, {index(7), index(0)}, nullptr, state);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.takeError().getMessage(),
            "failed to fold operation index.divs(7 : index, 0 : index)");
  // ModuleOp::create returned a plain handle without an owner, so the module and the operations in
  // it are freed by hand.
  module->destroy();
}

} // namespace
