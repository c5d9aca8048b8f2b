//===- CABISystemVTest.cpp ------------------------------------------------===//

#include "Dialect/BROX/ToLLVM/CABISystemV.h"

#include "CABITestSupport.h"
#include "TargetFixture.h"

#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace Q;
using namespace Q::BROX;
using Q::Testing::describe;

namespace {

// Checks how SystemVABIInfo maps LLVM types to registers or memory on x86-64. The fixture builds
// one data layout and one classifier for each test, and the tests compare classifications as short
// texts made by describe. Single types go straight to classifyArgumentType and classifyReturnType,
// which know nothing of neighbouring arguments. Whole signatures go through classify, where
// earlier arguments use up registers and can push later ones to memory. The remaining tests probe
// the steps beneath: the class of one eightbyte, and the number of registers an argument costs.
class CABISystemVTest : public Q::Testing::TargetFixture {
protected:
  CABISystemVTest()
      : layout(getX86_64()), abi(&context, layout),
        loc(mlir::UnknownLoc::get(&context)) {}

  // Describes the arguments only, one text for each in order; the class of the result is not in
  // the list, though a result can still change it by taking a register. A null result stands for a
  // function without one, and the default SIZE_MAX makes every argument a fixed one.
  std::vector<std::string> classify(llvm::ArrayRef<mlir::Type> args,
                                    mlir::Type result = nullptr,
                                    size_t numFixedArgs = SIZE_MAX) {
    return describe(abi.computeSignatureInfo(args, result, loc, numFixedArgs));
  }

  // Members are initialised in declaration order, so layout has to stay above abi, whose
  // constructor receives it.
  LLVMDataLayout layout;
  SystemVABIInfo abi;
  mlir::Location loc;
};

// Each row gives the expected class of one type seen alone, with the register budget out of play.
// Arguments and results mostly agree; they part where memory is used (byval against sret) and for
// a bare array, which is passed indirectly without byval but returned unchanged.
TEST_F(CABISystemVTest, ArgumentsAndResults) {
  mlir::Type f16 = builder.getF16Type();
  // The two memory forms. Size is one reason for them: {i64, i64, i64} has 24 bytes, more than two
  // eightbytes. Layout is another: in {i32, <2 x i32>} the vector covers bytes 4 to 12 and so
  // straddles the boundary at 8, although the struct has only 12 bytes.
  const char *const byval = "Indirect indirect byval";
  const char *const sret = "Indirect sret";
  // Reading a row: {i32, i32, i32} has 12 bytes, so the first two fields share an i64 and the last
  // four bytes become an i32, giving IntegerPair(i64,i32). {f64, i32} has 12 bytes of fields but
  // 16 with tail padding, so its second part is an i64.
  struct Case {
    const char *name;
    mlir::Type type;
    const char *argument;
    const char *result;
  } cases[] = {
      {"{i32, i32, i32}", st({i(32), i(32), i(32)}), "IntegerPair(i64,i32)",
       "IntegerPair(i64,i32)"},
      {"{f64, f64}", st({f64(), f64()}), "SSEPair(f64,f64)",
       "SSEPair(f64,f64)"},
      // Tail padding makes the second eightbyte whole.
      {"{f64, i32}", st({f64(), i(32)}), "Mixed(f64,i64)", "Mixed(f64,i64)"},
      {"{f64, i32, i16}", st({f64(), i(32), i(16)}), "Mixed(f64,i64)",
       "Mixed(f64,i64)"},
      {"{f64, i8, i8}", st({f64(), i(8), i(8)}), "Mixed(f64,i64)",
       "Mixed(f64,i64)"},
      {"{i32, i32, i16}", st({i(32), i(32), i(16)}), "IntegerPair(i64,i32)",
       "IntegerPair(i64,i32)"},
      {"{i16, i16, i16, i16, i16}", st({i(16), i(16), i(16), i(16), i(16)}),
       "IntegerPair(i64,i16)", "IntegerPair(i64,i16)"},
      {"{i64, f64}", st({i(64), f64()}), "Mixed(i64,f64)", "Mixed(i64,f64)"},
      // The low eightbyte holds a float and four bytes of padding.
      {"{f32, i64}", st({f32(), i(64)}), "Mixed(f64,i64)", "Mixed(f64,i64)"},
      {"{f32, f32}", st({f32(), f32()}), "SSE(f64)", "SSE(f64)"},
      {"{f32}", st({f32()}), "SSE(f32)", "SSE(f32)"},
      {"{i8, i8, i8}", st({i(8), i(8), i(8)}), "Integer(i32)", "Integer(i32)"},
      {"{}", st({}), "Integer(i32)", "Integer(i32)"},
      // The second register is sized to what remains, tail padding included.
      {"{f64, f32}", st({f64(), f32()}), "SSEPair(f64,f64)",
       "SSEPair(f64,f64)"},
      {"{f32, f32, f32}", st({f32(), f32(), f32()}), "SSEPair(f64,f32)",
       "SSEPair(f64,f32)"},
      {"{i8, {f64}}", st({i(8), st({f64()})}), "Mixed(i64,f64)",
       "Mixed(i64,f64)"},
      {"{i64, i64, i64}", st({i(64), i(64), i(64)}), byval, sret},
      {"[4 x i32]", arr(i(32), 4), "Indirect indirect", "Identity"},
      {"i64", i(64), "Identity", "Identity"},
      {"ptr", ptr(), "Identity", "Identity"},
      {"<4 x f32>", vec(4, f32()), "Identity", "Identity"},
      // Array elements are leaves like any field.
      {"{[2 x f32]}", st({arr(f32(), 2)}), "SSE(f64)", "SSE(f64)"},
      {"{[2 x f32], f64}", st({arr(f32(), 2), f64()}), "SSEPair(f64,f64)",
       "SSEPair(f64,f64)"},
      {"{i32, [2 x f32]}", st({i(32), arr(f32(), 2)}), "Mixed(i64,f32)",
       "Mixed(i64,f32)"},
      {"{[3 x i32]}", st({arr(i(32), 3)}), "IntegerPair(i64,i32)",
       "IntegerPair(i64,i32)"},
      {"{[0 x i32], f32}", st({arr(i(32), 0), f32()}), "SSE(f32)", "SSE(f32)"},
      {"{<2 x i32>, f32}", st({vec(2, i(32)), f32()}), "Mixed(i64,f32)",
       "Mixed(i64,f32)"},
      // Floats of mixed widths in one eightbyte still use an SSE register.
      {"{f16, f32}", st({f16, f32()}), "SSE(f64)", "SSE(f64)"},
      // A vector aligned like its element crosses the eightbytes unaligned.
      {"{i32, <2 x i32>}", st({i(32), vec(2, i(32))}), byval, sret},
      {"{i8, <2 x f32>}", st({i(8), vec(2, f32())}), byval, sret},
      // A wide integer on an eightbyte boundary fills both.
      {"{i128}", st({i(128)}), "IntegerPair(i64,i64)", "IntegerPair(i64,i64)"},
      // Wide floats and vectors need register classes no coercion carries.
      {"{<4 x f32>}", st({vec(4, f32())}), byval, sret},
      {"{f80}", st({builder.getF80Type()}), byval, sret},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(describe(abi.classifyArgumentType(c.type, loc, false)),
              c.argument)
        << c.name;
    // A variadic argument has to be classified just like a fixed one, so both calls share the same
    // expected text.
    EXPECT_EQ(describe(abi.classifyArgumentType(c.type, loc, true)), c.argument)
        << c.name << " (variadic)";
    EXPECT_EQ(describe(abi.classifyReturnType(c.type, loc)), c.result)
        << c.name;
  }
}

// The numbers after the type are the start and the length in bytes of the range to classify. In
// {f32, i32, f64} bytes 0 to 4 hold only the float and are SSE; widening the range to 8 takes in
// the i32, and INTEGER wins over SSE. Bytes 8 to 16 hold only the f64.
TEST_F(CABISystemVTest, EightbyteClasses) {
  using EC = SystemVABIInfo::EightbyteClass;
  auto type = st({f32(), i(32), f64()});
  EXPECT_EQ(abi.classifyEightbyte(type, 0, 4),
            std::make_pair(EC::SSE, int64_t(4)));
  EXPECT_EQ(abi.classifyEightbyte(type, 0, 8),
            std::make_pair(EC::INTEGER, int64_t(8)));
  EXPECT_EQ(abi.classifyEightbyte(type, 8, 8),
            std::make_pair(EC::SSE, int64_t(8)));
  // Padding alone is INTEGER.
  EXPECT_EQ(abi.classifyEightbyte(st({i(8), f64()}), 1, 7).first, EC::INTEGER);
  // The size picks the narrowest type that covers it: four SSE bytes fit an f32, five already need
  // an f64, and three integer bytes take an i32. NO_CLASS is treated like INTEGER here.
  EXPECT_EQ(abi.getEightbyteType(EC::SSE, 4), f32());
  EXPECT_EQ(abi.getEightbyteType(EC::SSE, 5), f64());
  EXPECT_EQ(abi.getEightbyteType(EC::INTEGER, 3), i(32));
  EXPECT_EQ(abi.getEightbyteType(EC::NO_CLASS, 8), i(64));
}

TEST_F(CABISystemVTest, RegisterUsage) {
  struct Case {
    const char *name;
    mlir::Type type;
    // Integer registers first, SSE registers second. Integers count in steps of 64 bits, so i65
    // needs two; vectors count in steps of 128 bits, so <3 x f32> needs one and <8 x f32> needs
    // two.
    std::pair<unsigned, unsigned> usage;
  } identity[] = {
      {"ptr", ptr(), {1, 0}},
      {"i1", i(1), {1, 0}},
      {"i64", i(64), {1, 0}},
      {"i65", i(65), {2, 0}},
      {"i128", i(128), {2, 0}},
      {"i256", i(256), {4, 0}},
      {"f32", f32(), {0, 1}},
      {"f64", f64(), {0, 1}},
      {"f80", builder.getF80Type(), {0, 0}},
      {"f128", builder.getF128Type(), {0, 0}},
      {"<2 x f32>", vec(2, f32()), {0, 1}},
      {"<3 x f32>", vec(3, f32()), {0, 1}},
      {"<8 x f32>", vec(8, f32()), {0, 2}},
      {"<16 x i32>", vec(16, i(32)), {0, 4}},
  };
  // A default CoercionInfo is the identity form, for which the cost has to be worked out from the
  // type itself.
  for (const Case &c : identity)
    EXPECT_EQ(abi.argRegisterUsage(CoercionInfo(), c.type), c.usage) << c.name;

  // The register forms count their registers, whatever the type.
  using Usage = std::pair<unsigned, unsigned>;
  std::pair<CoercionKind, Usage> kinds[] = {
      {CoercionKind::Integer, {1, 0}},     {CoercionKind::SSE, {0, 1}},
      {CoercionKind::IntegerPair, {2, 0}}, {CoercionKind::SSEPair, {0, 2}},
      {CoercionKind::Mixed, {1, 1}},       {CoercionKind::Indirect, {0, 0}},
  };
  for (auto [kind, usage] : kinds) {
    // Only the kind is set. The same struct of two i64 is passed for each kind, so SSE yielding
    // {0, 1} shows that the type plays no part.
    CoercionInfo info;
    info.kind = kind;
    EXPECT_EQ(abi.argRegisterUsage(info, st({i(64), i(64)})), usage)
        << static_cast<unsigned>(kind);
  }
}

// An aggregate gets all the registers it needs or goes to memory whole. In {pair, pair, one, pair,
// one} the first three use 2 + 2 + 1 = 5 of the six integer registers, the third pair needs two
// and is demoted, and the last argument takes the sixth.
TEST_F(CABISystemVTest, RegisterBudget) {
  mlir::Type pair = st({i(32), i(32), i(32)}); // two integer registers
  mlir::Type one = st({i(64)});                // one integer register
  mlir::Type dbl = st({f64()});                // one SSE register
  mlir::Type dbl2 = st({f64(), f64()});        // two SSE registers
  // At 24 bytes it is returned through memory, which is what brings in the hidden pointer when it
  // is used as the result.
  mlir::Type big = st({i(64), i(64), i(64)});
  const std::string ip = "IntegerPair(i64,i32)",
                    byval = "Indirect indirect byval", i64 = "Integer(i64)",
                    sse = "SSE(f64)";
  using Expected = std::vector<std::string>;

  // Six integer registers; the fourth pair goes wholly to memory, and the
  // SSE registers are untouched.
  EXPECT_EQ(classify({pair, pair, pair, pair, dbl}),
            (Expected{ip, ip, ip, byval, sse}));
  // A demoted argument frees nothing and takes nothing: a later one that
  // needs fewer registers still gets them.
  EXPECT_EQ(classify({pair, pair, one, pair, one}),
            (Expected{ip, ip, i64, byval, i64}));
  // Three pairs use exactly six registers, so after them even a struct that needs a single one is
  // demoted.
  EXPECT_EQ(classify({pair, pair, pair, pair, one}),
            (Expected{ip, ip, ip, byval, byval}));
  // The hidden result pointer takes an integer register.
  EXPECT_EQ(classify({pair, pair, one, one}), (Expected{ip, ip, i64, i64}));
  // The pointer is counted before the arguments: 1 + 2 + 2 + 1 = 6, and nothing is left for the
  // last struct, which fits when there is no such result.
  EXPECT_EQ(classify({pair, pair, one, one}, big),
            (Expected{ip, ip, i64, byval}));
  // Eight SSE registers.
  EXPECT_EQ(classify({dbl2, dbl2, dbl2, dbl2, dbl, one}),
            (Expected{"SSEPair(f64,f64)", "SSEPair(f64,f64)",
                      "SSEPair(f64,f64)", "SSEPair(f64,f64)", byval, i64}));
  // Identity arguments count but stay as they are: the back end places them.
  Expected sevenIdentity(7, "Identity");
  EXPECT_EQ(classify(llvm::SmallVector<mlir::Type>(7, i(64))), sevenIdentity);
  // Each i128 costs two integer registers although it stays Identity, so three of them exhaust the
  // budget for the struct behind them.
  EXPECT_EQ(classify({i(128), i(128), i(128), one}),
            (Expected{"Identity", "Identity", "Identity", byval}));
  // Each <8 x f32> costs two SSE registers, so four of them use all eight.
  EXPECT_EQ(classify({vec(8, f32()), vec(8, f32()), vec(8, f32()),
                      vec(8, f32()), dbl}),
            (Expected{"Identity", "Identity", "Identity", "Identity", byval}));
  // x87 and quad floats take no SSE register.
  llvm::SmallVector<mlir::Type> args = {builder.getF80Type(),
                                        builder.getF128Type()};
  // Eight doubles fit only if the two wide floats before them cost nothing; the ninth then finds
  // no register.
  args.append(8, dbl);
  args.push_back(dbl);
  Expected expected = {"Identity", "Identity"};
  expected.insert(expected.end(), 8, sse);
  expected.push_back(byval);
  EXPECT_EQ(classify(args), expected);
}

TEST_F(CABISystemVTest, VariadicArgumentsUseTheBudgetToo) {
  mlir::Type pair = st({i(32), i(32), i(32)});
  const std::string ip = "IntegerPair(i64,i32)",
                    byval = "Indirect indirect byval";
  using Expected = std::vector<std::string>;
  // Moving the border between fixed and variadic arguments from one to zero must not change the
  // outcome: the first three pairs take the six registers and the fourth goes to memory.
  EXPECT_EQ(classify({pair, pair, pair, pair}, nullptr, /*numFixedArgs=*/1),
            (Expected{ip, ip, ip, byval}));
  EXPECT_EQ(classify({pair, pair, pair, pair}, nullptr, /*numFixedArgs=*/0),
            (Expected{ip, ip, ip, byval}));
}

// A null result type must be accepted and leave an identity class with both coerced types null, so
// that users of the signature need no separate case for void.
TEST_F(CABISystemVTest, NoResult) {
  SignatureClassification signature =
      abi.computeSignatureInfo({}, nullptr, loc);
  EXPECT_TRUE(signature.argClass.empty());
  EXPECT_EQ(describe(signature.retClass), "Identity");
  EXPECT_FALSE(signature.retClass.coercedType);
  EXPECT_FALSE(signature.retClass.coercedSecondType);
}

using CABISystemVDeathTest = CABISystemVTest;

// Both calls break a precondition and must abort with the given message. An SSE eightbyte is at
// most 8 bytes long, and a struct has no register count in identity form, the kind a default
// CoercionInfo has. The suite name ends in DeathTest so that GoogleTest runs it before the
// ordinary suites.
TEST_F(CABISystemVDeathTest, ImpossibleStates) {
  EXPECT_DEATH(abi.getEightbyteType(SystemVABIInfo::EightbyteClass::SSE, 9),
               "SSE eightbyte must not exceed 8 bytes");
  EXPECT_DEATH(abi.argRegisterUsage(CoercionInfo(), st({i(8)})),
               "unhandled identity argument type in register accounting");
}

} // namespace
