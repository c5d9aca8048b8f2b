//===- POPAllocationPayloadTest.cpp ---------------------------------------===//
//
// The compile steps of the allocations and of the discriminator address:
// the payloads they fill on a 64-bit and a 32-bit target, the payload left
// unset without a target, which no interpretation takes, and the sizes and
// alignments they refuse.
//
//===----------------------------------------------------------------------===//

#include "BROX/Evaluation/ModuleEvaluator.h"
#include "Dialect/POP/IR/POPDialect.h"
#include "Dialect/POP/IR/POPOps.h"
#include "Dialect/Q/IR/QAttrs.h"

#include "mlir/IR/BuiltinOps.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace mlir;
using namespace Q::Testing;
namespace POP = Q::BROX::POP;

namespace {

// The layout names no pointer size, so LLVM's default of 64 bits holds. The 32-bit target spells
// its pointer out and keeps i64 at 64-bit alignment.
constexpr const char *kTarget64 =
    "#Q.target<triple = \"x86_64-unknown-linux-gnu\", arch = \"\", "
    "data_layout = \"e-m:e-i64:64\">";
constexpr const char *kTarget32 =
    "#Q.target<triple = \"i386-unknown-linux-gnu\", arch = \"\", "
    "data_layout = \"e-p:32:32-i64:64\">";

// Parses one operation at a time and calls its hooks directly, without running the function around
// it.
class POPAllocationPayloadTest : public DialectTestFixture {
protected:
  // A row with a null target text does not come here; the tests pass a null attribute for it.
  Q::TargetInfoAttr target(const char *text) {
    return llvm::cast<Q::TargetInfoAttr>(parseAttr(text));
  }

  /// The first operation of type Op in a function body made of `body`.
  template <typename Op> Op parseOp(const std::string &body) {
    // The fixture owns the module, so the returned operation lives until the next call replaces
    // it. Only one parsed operation may be in use at a time.
    module = parseModule("brox.func @f() {\n" + body + "\n  brox.return\n}");
    // A null operation makes the caller's ASSERT_TRUE stop the test instead of walking an empty
    // module.
    if (!module)
      return Op();
    Op found;
    (*module)->walk([&](Op op) {
      // The walk is not cut short, so later matches must not overwrite the first.
      if (!found)
        found = op;
    });
    return found;
  }

  // Turns success into the empty string, so a table row can hold either an error text or "" for
  // success and be checked with one comparison.
  static std::string errorOf(Q::ErrorOrSuccess result) {
    return result ? std::string() : std::string(result.takeError().get());
  }

  OwningOpRef<ModuleOp> module;
};

// A null `target` means that no target is given. Size and alignment are compared only when `error`
// is empty, so the zeros in failing rows are placeholders.
struct StackCase {
  const char *op;
  const char *target;
  int32_t size;
  int32_t alignment;
  const char *error;
};

TEST_F(POPAllocationPayloadTest, StackAllocationPayloads) {
  // Sizes are count times element size, 3 * 4 = 12. The limit is met exactly: 268435455 * 8 =
  // 2147483640 still fits in the payload's int32_t, and one more element makes 2^31, which does
  // not. An explicit alignment only raises the ABI one here, so align 2 on i64 gives 8.
  const StackCase cases[] = {
      {"pop.stack_allocation 3 x i32 align 16", kTarget64, 12, 16, ""},
      {"pop.stack_allocation 3 x i32", kTarget64, 12, 4, ""},
      {"pop.stack_allocation 3 x i32 align 0", kTarget64, 12, 4, ""},
      // Below the ABI alignment the ABI alignment holds, as at run time.
      {"pop.stack_allocation 2 x i64 align 2", kTarget64, 16, 8, ""},
      {"pop.stack_allocation 2 x !brox.pointer<i8>", kTarget64, 16, 8, ""},
      {"pop.stack_allocation 2 x !brox.pointer<i8>", kTarget32, 8, 4, ""},
      {"pop.stack_allocation 0 x i64", kTarget64, 0, 8, ""},
      // Count 1 without a target leaves the payload unset.
      {"pop.stack_allocation 1 x i64", nullptr, 0, 0, ""},
      {"pop.stack_allocation 2 x i64", nullptr, 0, 0,
       "array allocation requires a target model"},
      {"pop.stack_allocation 268435455 x i64", kTarget64, 2147483640, 8, ""},
      {"pop.stack_allocation 268435456 x i64", kTarget64, 0, 0,
       "allocation of 268435456 elements of 8 bytes does not fit in 2^31 "
       "bytes"},
      {"pop.stack_allocation 1 x i8 align 4294967296", kTarget64, 0, 0,
       "invalid alignment value: 4294967296"},
      {"pop.stack_allocation #brox.param.decl.ref<\"N\"> : index x i8",
       kTarget64, 0, 0, "array size is not a constant"},
  };
  for (const StackCase &c : cases) {
    SCOPED_TRACE(c.op);
    auto op = parseOp<POP::StackAllocationOp>(std::string("  %0 = ") + c.op);
    ASSERT_TRUE(op);
    // Zeroed first, so a payload that compile leaves unset reads as size 0 and alignment 0, which
    // is what the row without a target expects.
    POP::StackAllocationOp::Payload payload{};
    std::string error = errorOf(
        op.compile(payload, c.target ? target(c.target) : Q::TargetInfoAttr()));
    EXPECT_EQ(error, c.error);
    if (error.empty()) {
      EXPECT_EQ(payload.size, c.size);
      EXPECT_EQ(payload.alignment, c.alignment);
    }
  }
}

// Like StackCase, with the address space the global is placed in.
struct GlobalCase {
  const char *op;
  const char *target;
  int32_t size;
  int32_t alignment;
  uint32_t addressSpace;
  const char *error;
};

TEST_F(POPAllocationPayloadTest, GlobalAllocPayloads) {
  // Two rules differ from the stack allocation: even a single element needs a target, and align 2
  // on an i64 is kept as 2. An index takes 4 bytes on the 32-bit target, so three make 12, and
  // 536870912 * 4 is exactly 2^31 and refused.
  const GlobalCase cases[] = {
      {"pop.global_alloc \"g\" 4 x i32", kTarget64, 16, 4, 0, ""},
      // An explicit alignment is taken even below the ABI alignment.
      {"pop.global_alloc \"g\" 1 x i64 align 2", kTarget64, 8, 2, 0, ""},
      {"pop.global_alloc \"g\" 2 x i16 address_space 3", kTarget64, 4, 2, 3,
       ""},
      {"pop.global_alloc \"g\" 3 x index", kTarget32, 12, 4, 0, ""},
      {"pop.global_alloc \"g\" 1 x i32", nullptr, 0, 0, 0,
       "global alloc requires a target"},
      {"pop.global_alloc \"g\" #brox.param.decl.ref<\"N\"> : index x i32",
       kTarget64, 0, 0, 0, "count is not concrete"},
      {"pop.global_alloc \"g\" 536870912 x i32", kTarget64, 0, 0, 0,
       "allocation of 536870912 elements of 4 bytes does not fit in 2^31 "
       "bytes"},
  };
  for (const GlobalCase &c : cases) {
    SCOPED_TRACE(c.op);
    auto op = parseOp<POP::GlobalAllocOp>(std::string("  %0 = ") + c.op);
    ASSERT_TRUE(op);
    POP::GlobalAllocOp::Payload payload{};
    std::string error = errorOf(
        op.compile(payload, c.target ? target(c.target) : Q::TargetInfoAttr()));
    EXPECT_EQ(error, c.error);
    if (error.empty()) {
      EXPECT_EQ(payload.size, c.size);
      EXPECT_EQ(payload.alignment, c.alignment);
      EXPECT_EQ(payload.addressSpace, c.addressSpace);
    }
  }
}

// `variant` is the type the address points to, and `offset` is the byte distance from its start to
// the discriminator.
struct DiscrCase {
  const char *variant;
  const char *target;
  int32_t offset;
  const char *error;
};

TEST_F(POPAllocationPayloadTest, DiscriminatorOffsets) {
  // The discriminator lies behind the space for the largest member. With i32 and a pointer that is
  // 4 bytes on the 32-bit target and 8 on the 64-bit one; the order of the members plays no part
  // in the first row, where i64 is in the middle.
  const DiscrCase cases[] = {
      {"!brox.variant<i32, i64, i8>", kTarget64, 8, ""},
      {"!brox.variant<i32, !brox.pointer<i8>>", kTarget32, 4, ""},
      {"!brox.variant<i32, !brox.pointer<i8>>", kTarget64, 8, ""},
      {"!brox.variant<i32>", nullptr, 0, "requires a target model"},
  };
  for (const DiscrCase &c : cases) {
    SCOPED_TRACE(c.variant);
    std::string pointer = std::string("!brox.pointer<") + c.variant + ">";
    // The allocation only supplies the operand. parseOp searches by operation type, so it passes
    // over it and returns the discr_gep.
    auto op = parseOp<POP::VariantDiscrGEPOp>(
        "  %v = pop.stack_allocation 1 x " + std::string(c.variant) +
        "\n  %0 = pop.variant.discr_gep %v : " + pointer +
        " as !brox.pointer<!brox.scalar<ui8>>");
    ASSERT_TRUE(op);
    POP::VariantDiscrGEPOp::Payload payload{};
    std::string error = errorOf(
        op.compile(payload, c.target ? target(c.target) : Q::TargetInfoAttr()));
    EXPECT_EQ(error, c.error);
    if (error.empty())
      EXPECT_EQ(payload.discrOffset, c.offset);
  }
}

/// Keeps what a hook maps instead of binding it to a run's values.
class CapturingEvaluator : public Q::BROX::ModuleEvaluator {
public:
  using ModuleEvaluator::ModuleEvaluator;
  void mapResults(ArrayRef<Attribute> values) override {
    // Copies the attributes, since an ArrayRef does not own them, and replaces what an earlier
    // call left, so `results` holds the last mapping only.
    results.assign(values.begin(), values.end());
  }
  std::vector<Attribute> results;
};

// What counts is the payload, not the evaluator: one compiled without a target is refused even
// when the evaluator that interprets it has one.
TEST_F(POPAllocationPayloadTest, UnsetPayloadIsNotInterpreted) {
  auto op =
      parseOp<POP::StackAllocationOp>("  %0 = pop.stack_allocation 1 x i64");
  ASSERT_TRUE(op);
  POP::StackAllocationOp::Payload payload{};
  // Compiling succeeds because the count is 1; the missing target shows only when the payload is
  // used.
  ASSERT_TRUE(bool(op.compile(payload, Q::TargetInfoAttr())));
  SymbolTableCollection symbolTables;
  for (Q::TargetInfoAttr stateTarget :
       {target(kTarget64), Q::TargetInfoAttr()}) {
    CapturingEvaluator evaluator(*module, symbolTables, stateTarget, 8);
    Q::ErrorTreeOrSuccess ran = op.interpret({}, payload, evaluator);
    // Fatal, because the error may be taken only from a failed result.
    ASSERT_FALSE(bool(ran));
    EXPECT_EQ(ran.takeError().getMessage().str(),
              "stack allocation requires a target model");
    // The refusal must come before any result is mapped.
    EXPECT_TRUE(evaluator.results.empty());
  }
}

// Calls the interpretation hook with operands made here, so the constants in the parsed text only
// complete the operation and their values are not used.
TEST_F(POPAllocationPayloadTest, HeapAllocationsAlignAndClear) {
  auto op = parseOp<POP::AlignedAllocOp>(
      "  %a = index.constant 0\n  %s = index.constant 24\n"
      "  %0 = pop.aligned_alloc %a, %s : !brox.pointer<i64>");
  ASSERT_TRUE(op);
  SymbolTableCollection symbolTables;
  CapturingEvaluator evaluator(*module, symbolTables, target(kTarget64), 8);
  Attribute size = IntegerAttr::get(IndexType::get(&context), 24);
  // Zero and a negative alignment are accepted, and the address must be a multiple of 64 in all
  // three rounds.
  for (int64_t alignment : {0, -8, 64}) {
    SCOPED_TRACE(alignment);
    Attribute operands[] = {
        IntegerAttr::get(IndexType::get(&context), alignment), size};
    ASSERT_TRUE(bool(op.interpret(operands, evaluator)));
    // One evaluator serves every round, and mapResults replaces the old list, so the count stays
    // 1.
    ASSERT_EQ(evaluator.results.size(), 1u);
    auto pointer = llvm::dyn_cast<Q::PointerAttr>(evaluator.results.front());
    ASSERT_TRUE(pointer);
    EXPECT_EQ(pointer.getType(), op.getType());
    EXPECT_EQ(pointer.getAddr() % 64, 0);
    // Asks for the same 24 bytes that were requested, which must be readable and all zero before
    // anything was written to them.
    Q::ErrorOr<const uint8_t *> bytes =
        evaluator.getReadableMemory(pointer.getAddr(), 24);
    ASSERT_TRUE(bool(bytes));
    EXPECT_TRUE(std::all_of(*bytes, *bytes + 24,
                            [](uint8_t byte) { return byte == 0; }));
    // Frees the block through the evaluator that made it, once its bytes have been read.
    EXPECT_TRUE(bool(evaluator.freeHeapMemory(pointer.getAddr())));
  }
}

} // namespace
