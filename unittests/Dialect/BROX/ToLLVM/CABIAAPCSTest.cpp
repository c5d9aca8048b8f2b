//===- CABIAAPCSTest.cpp --------------------------------------------------===//

#include "Dialect/BROX/ToLLVM/CABIAAPCS.h"

#include "CABITestSupport.h"
#include "TargetFixture.h"

#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace Q;
using namespace Q::BROX;
using Q::Testing::describe;

namespace {

// Checks how AAPCSABIInfo classifies C argument and result types for AArch64, in a plain and an
// Apple form that share one context and data layout. `describe` turns a classification into text,
// so an expectation is a short string such as "IntegerPair(i64,i64)". One table drives the
// single-type queries, and a second test puts several positions into one signature. The last test
// covers a null type given straight to the result query.
class CABIAAPCSTest : public Q::Testing::TargetFixture {
protected:
  CABIAAPCSTest()
      : layout(getAArch64()), plain(&context, layout, /*isApple=*/false),
        apple(&context, layout, /*isApple=*/true),
        loc(mlir::UnknownLoc::get(&context)) {}

  // Members are initialised in declaration order, whatever the constructor's list says. `layout`
  // has to stay ahead of `plain` and `apple`, which are both built from it.
  LLVMDataLayout layout;
  AAPCSABIInfo plain;
  AAPCSABIInfo apple;
  mlir::Location loc;
};

// The rows sit on both sides of the limits. Four floating-point leaves of one type stay "Identity"
// even at 32 bytes, while a fifth f32 makes 20 bytes and goes indirect. Other structs go by size:
// 3 bytes fit an i32, 12 bytes become i64 and i32, and 24 bytes are passed indirectly.
TEST_F(CABIAAPCSTest, ArgumentsAndResults) {
  mlir::Type f16 = builder.getF16Type();
  mlir::Type v4f32 = vec(4, f32());
  struct Case {
    const char *name;
    mlir::Type type;
    // Expected for a fixed argument of either variant, and for a variadic argument of the plain
    // one.
    const char *argument;
    /// As a variadic argument of Apple's variant.
    const char *appleVariadic;
    // Expected for both variants. It needs its own column because a bare array is indirect as an
    // argument but "Identity" as a result, and an indirect result reads "sret".
    const char *result;
  } cases[] = {
      {"{f32 x 4}", st({f32(), f32(), f32(), f32()}), "Identity",
       "IntegerPair(i64,i64)", "Identity"},
      // A floating-point aggregate stays unchanged whatever its size.
      {"{f64 x 3}", st({f64(), f64(), f64()}), "Identity", "Indirect indirect",
       "Identity"},
      {"{f64 x 4}", st({f64(), f64(), f64(), f64()}), "Identity",
       "Indirect indirect", "Identity"},
      {"{f16 x 3}", st({f16, f16, f16}), "Identity", "Integer(i64)",
       "Identity"},
      {"{<4 x f32>, <4 x f32>}", st({v4f32, v4f32}), "Identity",
       "Indirect indirect", "Identity"},
      {"{f32 x 5}", st({f32(), f32(), f32(), f32(), f32()}),
       "Indirect indirect", "Indirect indirect", "Indirect sret"},
      // Leaves are counted through arrays and nested structs.
      {"{[4 x f32]}", st({arr(f32(), 4)}), "Identity", "IntegerPair(i64,i64)",
       "Identity"},
      {"{[2 x {f64, f64}]}", st({arr(st({f64(), f64()}), 2)}), "Identity",
       "Indirect indirect", "Identity"},
      {"{{f32 x 4}, f32}", st({st({f32(), f32(), f32(), f32()}), f32()}),
       "Indirect indirect", "Indirect indirect", "Indirect sret"},
      {"{i32, i32, i32}", st({i(32), i(32), i(32)}), "IntegerPair(i64,i32)",
       "IntegerPair(i64,i32)", "IntegerPair(i64,i32)"},
      {"{f32, i32}", st({f32(), i(32)}), "Integer(i64)", "Integer(i64)",
       "Integer(i64)"},
      {"{i8, i8, i8}", st({i(8), i(8), i(8)}), "Integer(i32)", "Integer(i32)",
       "Integer(i32)"},
      {"{}", st({}), "Integer(i32)", "Integer(i32)", "Integer(i32)"},
      {"{i64, i64}", st({i(64), i(64)}), "IntegerPair(i64,i64)",
       "IntegerPair(i64,i64)", "IntegerPair(i64,i64)"},
      {"{i64, i64, i64}", st({i(64), i(64), i(64)}), "Indirect indirect",
       "Indirect indirect", "Indirect sret"},
      {"[4 x i32]", arr(i(32), 4), "Indirect indirect", "Indirect indirect",
       "Identity"},
      {"[2 x f32]", arr(f32(), 2), "Indirect indirect", "Indirect indirect",
       "Identity"},
      {"i64", i(64), "Identity", "Identity", "Identity"},
      {"f64", f64(), "Identity", "Identity", "Identity"},
      {"ptr", ptr(), "Identity", "Identity", "Identity"},
      {"<4 x f32>", v4f32, "Identity", "Identity", "Identity"},
  };
  for (const Case &c : cases) {
    // Fixed arguments and results must agree between the variants, so both are held to the same
    // two columns.
    for (const AAPCSABIInfo *abi : {&plain, &apple}) {
      std::string variant = abi == &apple ? " (apple)" : " (linux)";
      EXPECT_EQ(describe(abi->classifyArgumentType(c.type, loc, false)),
                c.argument)
          << c.name << variant;
      EXPECT_EQ(describe(abi->classifyReturnType(c.type, loc)), c.result)
          << c.name << variant;
    }
    // Only Apple's variant treats variadic arguments differently.
    EXPECT_EQ(describe(plain.classifyArgumentType(c.type, loc, true)),
              c.argument)
        << c.name << " (linux, variadic)";
    // As a variadic argument a floating-point aggregate loses its special treatment and goes by
    // size: {f32 x 4} is 16 bytes and becomes two i64, {f64 x 3} is 24 bytes and goes indirect.
    EXPECT_EQ(describe(apple.classifyArgumentType(c.type, loc, true)),
              c.appleVariadic)
        << c.name << " (apple, variadic)";
  }
}

// The same struct fills all four argument positions, so a difference between the entries can come
// only from the position. With two fixed arguments, positions 0 and 1 stay "Identity" and
// positions 2 and 3 become integer pairs.
TEST_F(CABIAAPCSTest, SignaturesClassifyEachPosition) {
  mlir::Type hfa = st({f32(), f32(), f32(), f32()});
  mlir::Type big = st({i(64), i(64), i(64)});
  using Expected = std::vector<std::string>;
  // The third and fourth arguments are variadic.
  SignatureClassification signature =
      apple.computeSignatureInfo({hfa, hfa, hfa, hfa}, big, loc, 2);
  EXPECT_EQ(describe(signature),
            (Expected{"Identity", "Identity", "IntegerPair(i64,i64)",
                      "IntegerPair(i64,i64)"}));
  EXPECT_EQ(describe(signature.retClass), "Indirect sret");
  // There is no register budget.
  llvm::SmallVector<mlir::Type> many(12, st({i(64), i(64)}));
  // Twelve pairs would need 24 integer registers, far more than the eight AArch64 has for
  // arguments, yet the last pair is classified like the first.
  EXPECT_EQ(describe(plain.computeSignatureInfo(many, nullptr, loc)),
            Expected(12, "IntegerPair(i64,i64)"));

  // Here a null result type means a function without a result. It yields "Identity" with no
  // coerced type, so code reading `coercedType` has to expect null.
  SignatureClassification none = plain.computeSignatureInfo({}, nullptr, loc);
  EXPECT_EQ(describe(none.retClass), "Identity");
  EXPECT_FALSE(none.retClass.coercedType);
  EXPECT_TRUE(none.argClass.empty());
}

using CABIAAPCSDeathTest = CABIAAPCSTest;

// Unlike computeSignatureInfo, classifyReturnType does not take null for "no result": a caller has
// to deal with void first. The suite name ends in DeathTest, which makes GoogleTest run it ahead
// of ordinary suites.
TEST_F(CABIAAPCSDeathTest, ANullResultTypeIsABrokenInvariant) {
  EXPECT_DEATH(plain.classifyReturnType(nullptr, loc),
               "a C ABI result type must not be null");
}

} // namespace
