//===- POPDivisionJITTest.cpp - Lowered division and shifts, run ----------===//
//
// Functions of pop floor division, rounding and right shifts are lowered by
// lower-pop-to-llvm, translated to LLVM IR and run in an LLJIT; every result
// is compared with what the pop folds give for the same operands.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/ToLLVM/Passes.h"
#include "Dialect/POP/Utils/POPUtils.h"
#include "Dialect/Q/IR/TargetInfoAttr.h"

#include "TargetFixture.h"

#include "mlir/Conversion/ReconcileUnrealizedCasts/ReconcileUnrealizedCasts.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/Pass/PassManager.h"
#include "mlir/Target/LLVMIR/Dialect/Builtin/BuiltinToLLVMIRTranslation.h"
#include "mlir/Target/LLVMIR/Dialect/LLVMIR/LLVMToLLVMIRTranslation.h"
#include "mlir/Target/LLVMIR/Export.h"
#include "llvm/ExecutionEngine/Orc/LLJIT.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/TargetSelect.h"

#include "gtest/gtest.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

using namespace Q;
using namespace Q::BROX;

namespace {

// Runs machine code made from this module beside the pop folds. For each test, SetUp lowers the
// text and puts it in a new JIT, lookup returns a callable pointer into it, and scalar and lanes
// convert between C++ integers and fold values. The functions take and return plain LLVM types and
// cast at their edges, so C++ can call them once the casts are gone. The target read from the
// module is also given to the folds, so both sides work for the same one.
constexpr const char *kModule = R"mlir(
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @floordiv_si8(%aa: i8, %bb: i8) -> i8 {
  %a = builtin.unrealized_conversion_cast %aa : i8 to !brox.scalar<si8>
  %b = builtin.unrealized_conversion_cast %bb : i8 to !brox.scalar<si8>
  %q = pop.floordiv %a, %b : !brox.scalar<si8>
  %r = builtin.unrealized_conversion_cast %q : !brox.scalar<si8> to i8
  llvm.return %r : i8
}
llvm.func @floordiv_v4si32(%pa: !llvm.ptr, %pb: !llvm.ptr, %pr: !llvm.ptr) {
  %va = llvm.load %pa : !llvm.ptr -> vector<4xi32>
  %vb = llvm.load %pb : !llvm.ptr -> vector<4xi32>
  %a = builtin.unrealized_conversion_cast %va : vector<4xi32> to !brox.simd<4, si32>
  %b = builtin.unrealized_conversion_cast %vb : vector<4xi32> to !brox.simd<4, si32>
  %q = pop.floordiv %a, %b : !brox.simd<4, si32>
  %r = builtin.unrealized_conversion_cast %q : !brox.simd<4, si32> to vector<4xi32>
  llvm.store %r, %pr : vector<4xi32>, !llvm.ptr
  llvm.return
}
llvm.func @round_f64(%xx: f64) -> f64 {
  %x = builtin.unrealized_conversion_cast %xx : f64 to !brox.scalar<f64>
  %y = pop.round %x : !brox.scalar<f64>
  %r = builtin.unrealized_conversion_cast %y : !brox.scalar<f64> to f64
  llvm.return %r : f64
}
llvm.func @shr_si8(%aa: i8, %bb: i8) -> i8 {
  %a = builtin.unrealized_conversion_cast %aa : i8 to !brox.scalar<si8>
  %b = builtin.unrealized_conversion_cast %bb : i8 to !brox.scalar<si8>
  %s = pop.shr %a, %b : !brox.scalar<si8>
  %r = builtin.unrealized_conversion_cast %s : !brox.scalar<si8> to i8
  llvm.return %r : i8
}
llvm.func @shr_ui8(%aa: i8, %bb: i8) -> i8 {
  %a = builtin.unrealized_conversion_cast %aa : i8 to !brox.scalar<ui8>
  %b = builtin.unrealized_conversion_cast %bb : i8 to !brox.scalar<ui8>
  %s = pop.shr %a, %b : !brox.scalar<ui8>
  %r = builtin.unrealized_conversion_cast %s : !brox.scalar<ui8> to i8
  llvm.return %r : i8
}
}
)mlir";

class POPDivisionJITTest : public Q::Testing::TargetFixture {
protected:
  // The steps depend on each other: the native target must be initialised before the JIT is built,
  // and the pop operations lowered before translation. A failed ASSERT here is fatal, so the test
  // body does not run with a null jit.
  void SetUp() override {
    llvm::InitializeNativeTarget();
    llvm::InitializeNativeTargetAsmPrinter();
    mlir::OwningOpRef<mlir::ModuleOp> module = parseModule(kModule);
    ASSERT_TRUE(module);
    // Attributes are owned by the context, so target stays valid after the local module is
    // destroyed at the end of SetUp.
    target = lookupTargetInfo(*module);
    ASSERT_TRUE(target);
    mlir::PassManager pm(&context);
    pm.addNestedPass<mlir::LLVM::LLVMFuncOp>(createLowerPOPToLLVM());
    // Once the operation between them is lowered, the casts from i8 to a scalar and back cancel
    // out. This pass removes such pairs, since translation has no LLVM IR for a cast that remains.
    pm.addPass(mlir::createReconcileUnrealizedCastsPass());
    ASSERT_TRUE(mlir::succeeded(pm.run(*module)));

    // Translation finds its handlers through the context, so both dialects are registered before
    // translateModuleToLLVMIR is called.
    mlir::registerBuiltinDialectTranslation(context);
    mlir::registerLLVMDialectTranslation(context);
    // The IR module refers to this LLVM context and must not outlive it, so both are later moved
    // into one ThreadSafeModule.
    auto llvmContext = std::make_unique<llvm::LLVMContext>();
    std::unique_ptr<llvm::Module> ir =
        mlir::translateModuleToLLVMIR(*module, *llvmContext);
    ASSERT_TRUE(ir);
    llvm::Expected<std::unique_ptr<llvm::orc::LLJIT>> created =
        llvm::orc::LLJITBuilder().create();
    ASSERT_TRUE(!!created) << llvm::toString(created.takeError());
    jit = std::move(*created);
    llvm::Error added = jit->addIRModule(
        llvm::orc::ThreadSafeModule(std::move(ir), std::move(llvmContext)));
    // An llvm::Error must be tested even on success, or its destructor aborts in builds with such
    // checks. The test marks a success as checked, and toString consumes a failure.
    ASSERT_FALSE(!!added) << llvm::toString(std::move(added));
  }

  // Gives null after a recorded failure, so callers assert the pointer before using it. Fn must
  // match the signature in kModule, which nothing checks, and the pointer is valid only while jit
  // lives.
  template <typename Fn> Fn *lookup(llvm::StringRef name) {
    llvm::Expected<llvm::orc::ExecutorAddr> address = jit->lookup(name);
    EXPECT_TRUE(!!address) << llvm::toString(address.takeError());
    return address ? address->toPtr<Fn *>() : nullptr;
  }

  // The dtype must name an 8-bit integer type, since the bits are always 8 wide. For example, -1
  // as si8 and 255 as ui8 both become 0xff.
  mlir::TypedAttr scalar(int64_t value, llvm::StringRef dtype) {
    BROXDType kind = *BROXDType::getFromString(dtype);
    // Two's complement bits, whatever the dtype's signedness.
    llvm::APInt bits(8, static_cast<uint64_t>(value) & 0xff);
    return SIMDAttr::get(DTypeValue(bits, kind),
                         SIMDType::get(&context, 1, kind));
  }

  /// The lanes of a fold's result, read as signed integers.
  std::vector<int64_t> lanes(const FoldValue &folded) {
    std::vector<int64_t> values;
    // A fold that gives no SIMD attribute records a failure and returns no lanes, so callers check
    // the size before they call front().
    auto simd = mlir::dyn_cast_if_present<SIMDAttr>(folded.getAttr());
    EXPECT_TRUE(simd);
    if (simd)
      for (const DTypeValue &value : simd.getValues())
        values.push_back(value.getIntVal().getSExtValue());
    return values;
  }

  TargetInfoAttr target;
  std::unique_ptr<llvm::orc::LLJIT> jit;
};

// Every si8 dividend by every non-zero si8 divisor, the most negative value
// by -1 among them, rounds toward negative infinity as the fold does.
TEST_F(POPDivisionJITTest, FloorDivisionOfEverySignMatchesTheFold) {
  auto *floorDiv = lookup<int8_t(int8_t, int8_t)>("floordiv_si8");
  ASSERT_TRUE(floorDiv);
  // The counters are int because an int8_t could never exceed 127 and the loop would not end.
  for (int a = -128; a <= 127; ++a) {
    for (int b = -128; b <= 127; ++b) {
      if (b == 0)
        continue;
      mlir::Attribute operands[] = {scalar(a, "si8"), scalar(b, "si8")};
      std::vector<int64_t> folded =
          lanes(POP::foldSIMDFloorDiv(FoldValues(operands), target));
      ASSERT_EQ(folded.size(), 1u);
      // An ASSERT stops at the first mismatch instead of reporting up to 65280 pairs.
      ASSERT_EQ(floorDiv(a, b), folded.front()) << a << " // " << b;
    }
  }
  // These literals hold without the fold. -7 / 2 is -3.5, which truncation would make -3 and floor
  // makes -4; -6 / 2 is exact and needs no correction.
  EXPECT_EQ(floorDiv(-7, 2), -4);
  EXPECT_EQ(floorDiv(7, -2), -4);
  EXPECT_EQ(floorDiv(-7, -2), 3);
  EXPECT_EQ(floorDiv(-6, 2), -3);
  EXPECT_EQ(floorDiv(0, -5), 0);
}

// The vector form, whose constants are vectors, gives each lane's floor.
TEST_F(POPDivisionJITTest, VectorFloorDivisionMatchesTheFold) {
  auto *floorDiv = lookup<void(const int32_t *, const int32_t *, int32_t *)>(
      "floordiv_v4si32");
  ASSERT_TRUE(floorDiv);
  struct Case {
    // Lanes of one vector need different treatment: in the first row two quotients are corrected
    // downward and two are not. INT32_MIN // -1 would be 2147483648, which does not fit, and is
    // expected to wrap to INT32_MIN. INT32_MIN // 3 is about -715827882.67, so its floor is
    // -715827883.
    int32_t lhs[4], rhs[4], expected[4];
  } cases[] = {
      {{-7, 7, -7, -6}, {2, -2, -2, 2}, {-4, -4, 3, -3}},
      {{7, 0, INT32_MIN, 5}, {2, -5, -1, 7}, {3, 0, INT32_MIN, 0}},
      {{INT32_MAX, INT32_MIN, -1, 1},
       {-1, 3, 3, -3},
       {-INT32_MAX, -715827883, -1, -1}},
  };
  SIMDType type = SIMDType::get(&context, 4, DType::SI32);
  for (const Case &c : cases) {
    int32_t result[4] = {};
    floorDiv(c.lhs, c.rhs, result);
    auto vector = [&](const int32_t *values) {
      llvm::SmallVector<DTypeValue> elements;
      // The true flag marks the value as signed: a negative lane is sign-extended to 64 bits on
      // its way in and would not fit 32 unsigned bits.
      for (int i = 0; i < 4; ++i)
        elements.emplace_back(llvm::APInt(32, values[i], true), DType::SI32);
      return SIMDAttr::get(elements, type);
    };
    mlir::Attribute operands[] = {vector(c.lhs), vector(c.rhs)};
    std::vector<int64_t> folded =
        lanes(POP::foldSIMDFloorDiv(FoldValues(operands), target));
    ASSERT_EQ(folded.size(), 4u);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(result[i], c.expected[i]) << c.lhs[i] << " // " << c.rhs[i];
      EXPECT_EQ(result[i], folded[i]) << c.lhs[i] << " // " << c.rhs[i];
    }
  }
}

// Ties round to the even neighbour, and the sign of a zero result stays.
TEST_F(POPDivisionJITTest, RoundingGoesToEven) {
  auto *round = lookup<double(double)>("round_f64");
  ASSERT_TRUE(round);
  // Rounding halves away from zero would turn 2.5 into 3, so that case tells the two rules apart,
  // while 3.5 gives 4 under both. 1e300 has no fraction and is far beyond any 64-bit integer, so
  // it must come back unchanged.
  struct Case {
    double value, expected;
  } cases[] = {{2.5, 2.0},   {3.5, 4.0},    {-2.5, -2.0}, {0.5, 0.0},
               {1.5, 2.0},   {-0.5, -0.0},  {2.4, 2.0},   {2.6, 3.0},
               {-3.5, -4.0}, {1e300, 1e300}};
  SIMDType type = SIMDType::get(&context, 1, DType::F64);
  for (const Case &c : cases) {
    double result = round(c.value);
    EXPECT_EQ(result, c.expected) << c.value;
    // -0.0 == 0.0 is true, so the comparison above cannot see a lost sign; -0.5 must give -0.0.
    EXPECT_EQ(std::signbit(result), std::signbit(c.expected)) << c.value;
    // A null result, or one that is not a SIMD attribute, ends as null here and is caught by the
    // ASSERT.
    auto folded = mlir::dyn_cast_if_present<SIMDAttr>(
        mlir::dyn_cast_if_present<mlir::Attribute>(POP::foldSIMDRound(
            SIMDAttr::get(DTypeValue(llvm::APFloat(c.value), DType::F64), type),
            target)));
    ASSERT_TRUE(folded) << c.value;
    EXPECT_EQ(folded.getValues().front().getFloatVal().convertToDouble(),
              result)
        << c.value;
  }
}

// Every 8-bit value shifted by every amount below 8: arithmetic on si8,
// logical on ui8.
TEST_F(POPDivisionJITTest, RightShiftsOnSI8AndUI8MatchTheFold) {
  auto *shrSigned = lookup<int8_t(int8_t, int8_t)>("shr_si8");
  auto *shrUnsigned = lookup<uint8_t(uint8_t, uint8_t)>("shr_ui8");
  ASSERT_TRUE(shrSigned && shrUnsigned);
  // 0x80 is -128 as si8, and halving it gives -64, or 0xC0, with the sign bit copied in. The
  // unsigned shift brings in a zero and gives 0x40.
  EXPECT_EQ(static_cast<uint8_t>(shrSigned(static_cast<int8_t>(0x80), 1)),
            0xC0);
  EXPECT_EQ(shrUnsigned(0x80, 1), 0x40);
  for (int bits = 0; bits < 256; ++bits) {
    // In LLVM IR a shift by the bit width or more gives poison, so 7 is the largest amount with a
    // defined result.
    for (int amount = 0; amount < 8; ++amount) {
      auto value = static_cast<int8_t>(bits);
      int8_t arithmetic = shrSigned(value, static_cast<int8_t>(amount));
      EXPECT_EQ(arithmetic, static_cast<int8_t>(value >> amount));
      mlir::Attribute signedOperands[] = {scalar(value, "si8"),
                                          scalar(amount, "si8")};
      std::vector<int64_t> folded =
          lanes(POP::foldSIMDShr(FoldValues(signedOperands), target));
      ASSERT_EQ(folded.size(), 1u);
      EXPECT_EQ(arithmetic, folded.front()) << bits << " >> " << amount;

      uint8_t logical = shrUnsigned(static_cast<uint8_t>(bits), amount);
      EXPECT_EQ(logical, static_cast<uint8_t>(bits) >> amount);
      mlir::Attribute unsignedOperands[] = {scalar(bits, "ui8"),
                                            scalar(amount, "ui8")};
      folded = lanes(POP::foldSIMDShr(FoldValues(unsignedOperands), target));
      ASSERT_EQ(folded.size(), 1u);
      // lanes sign-extends even ui8 results: 0x80 shifted by 0 comes back as -128, and the cast
      // restores 128.
      EXPECT_EQ(logical, static_cast<uint8_t>(folded.front()))
          << bits << " >> " << amount;
    }
  }
}

} // namespace
