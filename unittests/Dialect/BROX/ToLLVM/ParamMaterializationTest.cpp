//===- ParamMaterializationTest.cpp ---------------------------------------===//
//
// What the test pass cannot reach: materialisation without a memory
// converter or a scope, the reuse of a scope's bases, and byte offsets
// beyond a constant GEP index.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/ToLLVM/ParamMaterialization.h"
#include "Dialect/BROX/ToLLVM/InterpMemoryConverter.h"
#include "Dialect/BROX/ToLLVM/POPToLLVMTypeConverter.h"
#include "Dialect/POP/IR/POPOps.h"

#include "TargetFixture.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/ImplicitLocOpBuilder.h"
#include "mlir/IR/SymbolTable.h"

#include "gtest/gtest.h"

#include <cstdint>
#include <string>

using namespace Q;
using namespace Q::BROX;

namespace {

// Runs the code that turns compile-time values into LLVM operations and checks both the returned
// values and the operations left in the module. The fixture keeps a module with one void function
// `f`; tests append to its entry block through `atEnd` and use `count` to see how many operations
// of a kind were emitted. `heapPair` supplies an interpreter memory in which one blob points to
// another. A materialisation scope sits on top of the memory converter and remembers the base it
// gave for a blob, so the order of requests within a scope matters.
class ParamMaterializationTest : public Q::Testing::TargetFixture {
protected:
  ParamMaterializationTest()
      : typeConverter(getX86_64()),
        module(mlir::ModuleOp::create(builder.getUnknownLoc())),
        symbols(*module), memory(symbols, typeConverter) {
    mlir::OpBuilder top(module->getBodyRegion());
    func = mlir::LLVM::LLVMFuncOp::create(
        top, builder.getUnknownLoc(), "f",
        mlir::LLVM::LLVMFunctionType::get(
            mlir::LLVM::LLVMVoidType::get(&context), {}));
    // `atEnd` takes the first block of the body, so the function must have one before any test
    // runs.
    func.addEntryBlock(top);
  }

  // The block gets no terminator, so each new builder simply continues after the operations
  // emitted so far.
  mlir::ImplicitLocOpBuilder atEnd() {
    return mlir::ImplicitLocOpBuilder::atBlockEnd(builder.getUnknownLoc(),
                                                  &func.getBody().front());
  }

  // The parameter type of the lambda makes the walk visit only `OpT`. It covers the whole module,
  // so the count grows over a test and is not per request.
  template <typename OpT> unsigned count() {
    unsigned n = 0;
    module->walk([&](OpT) { ++n; });
    return n;
  }

  /// Blob 0 (heap) points to blob 1 (heap).
  MemorySpaceAttr heapPair() {
    auto target = MemoryBlobAttr::get(
        MemoryHandleAttr::get(&context, 8, llvm::ArrayRef<uint8_t>{1, 2, 3}),
        MemoryKind::Heap, {}, {}, 0);
    // Eight bytes leave room for one 64-bit pointer; the pointer region below says which blob it
    // refers to.
    const uint8_t zeros[8] = {};
    auto holder = MemoryBlobAttr::get(
        MemoryHandleAttr::get(&context, 8, llvm::ArrayRef<uint8_t>(zeros)),
        MemoryKind::Heap, PointerRegion{0, 1, 0}, {}, 0);
    // The position in this list is the blob's index: `holder` is 0 and `target` is 1, although
    // `target` is built first.
    return MemorySpaceAttr::get(&context, {holder, target});
  }

  // Members are initialised in this order, and it must hold: the symbol table reads the module,
  // and the memory converter takes the symbol table and the type converter.
  POPToLLVMTypeConverter typeConverter;
  mlir::OwningOpRef<mlir::ModuleOp> module;
  mlir::SymbolTable symbols;
  InterpreterMemoryConverter memory;
  mlir::LLVM::LLVMFuncOp func;
};

// Both the memory converter and the scope are null, and the request must come back as an error
// value rather than a crash.
TEST_F(ParamMaterializationTest, StringNeedsMemoryConverter) {
  mlir::ImplicitLocOpBuilder b = atEnd();
  ErrorOr<mlir::Value> value = convertParameterToLLVM(
      b, typeConverter, nullptr, nullptr, builder.getStringAttr("ab"));
  ASSERT_FALSE(value);
  EXPECT_STREQ(value.getError(),
               "cannot lower string constant without target memory model");
}

TEST_F(ParamMaterializationTest, MemRefNeedsScope) {
  auto model = MemoryModelAttr::get(
      &context, heapPair(), SymbolArrayAttr::get(&context, {}), std::nullopt);
  auto memRef = MemRefAttr::get(model, 1, 0, ptr());
  mlir::ImplicitLocOpBuilder b = atEnd();
  ErrorOr<mlir::Value> value =
      convertParameterToLLVM(b, typeConverter, &memory, nullptr, memRef);
  ASSERT_FALSE(value);
  EXPECT_TRUE(llvm::StringRef(value.getError())
                  .starts_with("cannot lower unknown attribute to LLVM: "))
      << value.getError();

  // The same attribute now succeeds with nothing changed but the scope, which shows that its
  // absence caused the error above.
  InterpreterMemoryConverter::MaterializationScope scope(&memory);
  ErrorOr<mlir::Value> lowered =
      convertParameterToLLVM(b, typeConverter, &memory, &scope, memRef);
  ASSERT_TRUE(lowered) << lowered.getError();
  EXPECT_EQ(lowered.get().getType(), ptr());
}

// A scope answers a repeated request from its cache; a new request that
// reaches an already recreated blob through a pointer recreates it again.
TEST_F(ParamMaterializationTest, ScopeReusesBasesPerRequest) {
  MemorySpaceAttr space = heapPair();
  InterpreterMemoryConverter::MaterializationScope scope(&memory);
  mlir::ImplicitLocOpBuilder b = atEnd();

  ErrorOr<InterpreterMemoryConverter::MaterializationScope::Base> target =
      scope.getOrMaterialize(b, space, 1);
  ASSERT_TRUE(target) << target.getError();
  // Blob 1 holds no pointers, so it needs a single allocation.
  EXPECT_EQ(count<POP::AlignedAllocOp>(), 1u);

  ErrorOr<InterpreterMemoryConverter::MaterializationScope::Base> again =
      scope.getOrMaterialize(b, space, 1);
  ASSERT_TRUE(again);
  EXPECT_EQ(again.get(), target.get());
  EXPECT_EQ(count<POP::AlignedAllocOp>(), 1u);

  ErrorOr<InterpreterMemoryConverter::MaterializationScope::Base> holder =
      scope.getOrMaterialize(b, space, 0);
  ASSERT_TRUE(holder);
  // One allocation from before, one for blob 0, and one more for blob 1, which blob 0 reaches
  // through its pointer: three in total.
  EXPECT_EQ(count<POP::AlignedAllocOp>(), 3u);
  // The earlier base of blob 1 stays the scope's answer.
  ErrorOr<InterpreterMemoryConverter::MaterializationScope::Base> kept =
      scope.getOrMaterialize(b, space, 1);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept.get(), target.get());
}

// Constant indices are accepted from -2^28 to 2^28 - 1, the range of a signed 29-bit number. The
// cases sit on both limits and one step past each: 268435455 stays constant, while 268435456 must
// become an operand.
TEST_F(ParamMaterializationTest, ByteOffsetsBeyondConstantIndex) {
  mlir::ImplicitLocOpBuilder b = atEnd();
  mlir::Value base = mlir::LLVM::ZeroOp::create(b, ptr());
  struct Case {
    int64_t offset;
    bool dynamic;
  } cases[] = {{0, false},
               {(int64_t(1) << 28) - 1, false},
               {-(int64_t(1) << 28), false},
               {int64_t(1) << 28, true},
               {-(int64_t(1) << 28) - 1, true},
               {int64_t(1) << 40, true}};
  for (const Case &c : cases) {
    // The cast also demands that offset 0 still produces a GEP instead of handing back `base`.
    auto gep = mlir::cast<mlir::LLVM::GEPOp>(
        createByteOffset(b, ptr(), base, c.offset).getDefiningOp());
    EXPECT_TRUE(gep.getNoWrapFlags() == mlir::LLVM::GEPNoWrapFlags::inbounds);
    ASSERT_EQ(gep.getIndices().size(), 1u);
    // An entry is either an integer attribute, when the index is constant, or an SSA value, when
    // it is dynamic.
    auto index = gep.getIndices()[0];
    if (!c.dynamic) {
      ASSERT_TRUE(mlir::isa<mlir::IntegerAttr>(index)) << c.offset;
      EXPECT_EQ(mlir::cast<mlir::IntegerAttr>(index).getInt(), c.offset);
      continue;
    }
    ASSERT_TRUE(mlir::isa<mlir::Value>(index)) << c.offset;
    auto constant =
        mlir::cast<mlir::Value>(index).getDefiningOp<mlir::LLVM::ConstantOp>();
    ASSERT_TRUE(constant);
    // The constant must be 64 bits wide: the last case, 2^40, would not fit into 32.
    EXPECT_EQ(constant.getType(), b.getI64Type());
    EXPECT_EQ(mlir::cast<mlir::IntegerAttr>(constant.getValue()).getInt(),
              c.offset);
  }
}

} // namespace
