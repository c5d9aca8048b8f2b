//===- POPConversionOpsTest.cpp - The conversion operations of pop --------===//
//
// What the text does not show: the registration of the conversion, pointer,
// aggregate and string operations with their inherent attributes, their
// effects and speculatability, the cast rules the cast interface asks, the
// property conversion of a non-dictionary, stored properties damaged byte by
// byte, and the dtype codes folded there and back for every byte.
//
//===----------------------------------------------------------------------===//

#include "Dialect/POP/IR/POPOps.h"

#include "IR/Support/BytecodeReading.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Verifier.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Transforms/RegionUtils.h"

#include "gtest/gtest.h"

#include <map>
#include <set>
#include <string>
#include <vector>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::POP;

namespace {

using POPConversionOpsTest = Q::Testing::DialectTestFixture;

// One function holding each of the 22 operations once.
constexpr StringLiteral kAllOps = R"(
  brox.func @f(%a: !brox.simd<4, si32>, %b: !brox.simd<8, bool>,
               %i: !brox.scalar<index>, %v: vector<4xf32>, %d: !brox.dtype,
               %u: ui8, %p: !brox.pointer<!brox.scalar<si32>>, %n: index,
               %s: !brox.string, %q: !brox.pointer<!pop.array<4, index>>,
               %w: i32, %un: !pop.union<i32, f32>,
               %pu: !brox.pointer<!pop.union<i32, f32>>,
               %pv: !brox.pointer<!brox.variant<i32, f32>>) {
    %0 = pop.cast fast %a : !brox.simd<4, si32> to !brox.simd<4, f32>
    %1 = pop.bitcast %b : !brox.simd<8, bool> to !brox.scalar<ui8>
    %2 = pop.cast_to_builtin %i : !brox.scalar<index> to index
    %3 = pop.cast_from_builtin %v : vector<4xf32> to !brox.simd<4, f32>
    %4 = pop.dtype.to_ui8 %d
    %5 = pop.dtype.from_ui8 %u
    %6 = pop.pointer.bitcast %p : !brox.pointer<!brox.scalar<si32>> to !brox.pointer<f32>
    %7 = pop.noalias_pointer_cast %p : <!brox.scalar<si32>>
    %8 = pop.offset %p[%n] : !brox.pointer<!brox.scalar<si32>>
    %9 = pop.pointer_to_index %p : <!brox.scalar<si32>>
    %10 = pop.string.address %s
    %11 = pop.string.size %s
    %12 = pop.array.create [%n, %n] : !pop.array<2, index>
    %13 = pop.array.repeat [%n] : !pop.array<3, index>
    %14 = pop.array.get %12[1] : !pop.array<2, index>
    %15 = pop.array.replace %n, %12[0] : !pop.array<2, index>
    %16 = pop.array.gep %q[%n] : <!pop.array<4, index>>
    %17 = pop.union.wrap %w : i32 as <i32, f32>
    %18 = pop.union.unwrap %un : <i32, f32> as f32
    %19 = pop.union.bitcast %pu : <!pop.union<i32, f32>> as <f32>
    %20 = pop.variant.bitcast %pv, <1> : <!brox.variant<i32, f32>> as <f32>
    %21 = pop.variant.discr_gep %pv : <!brox.variant<i32, f32>> as <!brox.scalar<ui8>>
    brox.return
  })";

const std::map<std::string, std::vector<std::string>> kInherent = {
    {"pop.cast", {"fast"}},
    {"pop.bitcast", {}},
    {"pop.cast_to_builtin", {}},
    {"pop.cast_from_builtin", {}},
    {"pop.dtype.to_ui8", {}},
    {"pop.dtype.from_ui8", {}},
    {"pop.pointer.bitcast", {}},
    {"pop.noalias_pointer_cast", {}},
    {"pop.offset", {}},
    {"pop.pointer_to_index", {}},
    {"pop.string.address", {}},
    {"pop.string.size", {}},
    {"pop.array.create", {}},
    {"pop.array.repeat", {}},
    {"pop.array.get", {"index"}},
    {"pop.array.replace", {"index"}},
    {"pop.array.gep", {}},
    {"pop.union.wrap", {}},
    {"pop.union.unwrap", {}},
    {"pop.union.bitcast", {}},
    {"pop.variant.bitcast", {"index"}},
    {"pop.variant.discr_gep", {}},
};

TEST_F(POPConversionOpsTest, RegisteredWithTheirInherentAttributes) {
  std::map<std::string, std::vector<std::string>> registered;
  for (RegisteredOperationName name : context.getRegisteredOperations()) {
    std::vector<std::string> names;
    for (StringAttr attr : name.getAttributeNames())
      names.push_back(attr.str());
    registered[name.getStringRef().str()] = names;
  }
  for (const auto &[name, attrs] : kInherent) {
    ASSERT_TRUE(registered.count(name)) << name;
    EXPECT_EQ(registered[name], attrs) << name;
  }
}

// All 22 are pure: no effect, always speculatable, so an unused one goes.
TEST_F(POPConversionOpsTest, PureAndSpeculatable) {
  OwningOpRef<ModuleOp> module = parseModule(kAllOps);
  ASSERT_TRUE(module);
  std::set<std::string> seen;
  module->walk([&](Operation *op) {
    if (op->getName().getDialectNamespace() != "pop")
      return;
    std::string name = op->getName().getStringRef().str();
    seen.insert(name);
    EXPECT_TRUE(isMemoryEffectFree(op)) << name;
    EXPECT_TRUE(isSpeculatable(op)) << name;
  });
  EXPECT_EQ(seen.size(), kInherent.size());
  IRRewriter rewriter(&context);
  Region &body = findOp(*module, "brox.func")->getRegion(0);
  (void)eraseUnreachableBlocks(rewriter, body);
  (void)runRegionDCE(rewriter, body);
  size_t left = 0;
  module->walk([&](Operation *op) {
    left += op->getName().getDialectNamespace() == "pop";
  });
  EXPECT_EQ(left, 0u);
}

TEST_F(POPConversionOpsTest, CastCompatibility) {
  Type pointer = parseType("!brox.pointer<i32>");
  Type other = parseType("!brox.pointer<f32, 1>");
  Type index = IndexType::get(&context);
  EXPECT_TRUE(PointerBitcastOp::areCastCompatible(pointer, other));
  EXPECT_FALSE(
      PointerBitcastOp::areCastCompatible(TypeRange{pointer, other}, other));
  EXPECT_FALSE(PointerBitcastOp::areCastCompatible(pointer, TypeRange()));
  EXPECT_FALSE(PointerBitcastOp::areCastCompatible(pointer, index));
  EXPECT_TRUE(PointerToIndexOp::areCastCompatible(pointer, index));
  EXPECT_FALSE(PointerToIndexOp::areCastCompatible(index, index));

  Type four = parseType("!brox.simd<4, si32>");
  Type fourFloats = parseType("!brox.simd<4, f32>");
  Type eight = parseType("!brox.simd<8, si32>");
  EXPECT_TRUE(CastOp::areCastCompatible(four, fourFloats));
  EXPECT_FALSE(CastOp::areCastCompatible(four, eight));
  // A type of another class leaves the count to its constraint.
  EXPECT_TRUE(CastOp::areCastCompatible(four, index));
}

TEST_F(POPConversionOpsTest, PropertiesFromANonDictionary) {
  OwningOpRef<ModuleOp> module = parseModule(kAllOps);
  ASSERT_TRUE(module);
  for (const char *name :
       {"pop.variant.bitcast", "pop.array.get", "pop.cast"}) {
    Operation *op = findOp(*module, name);
    ASSERT_TRUE(op) << name;
    std::vector<std::string> errors = Q::Testing::collectErrors(context, [&] {
      EXPECT_TRUE(failed(op->setPropertiesFromAttribute(
          IntegerAttr::get(IndexType::get(&context), 1),
          [&] { return op->emitError(); })));
    });
    ASSERT_EQ(errors.size(), 1u) << name;
    EXPECT_EQ(errors.front(), "expected DictionaryAttr to set properties");
  }
}

/// The codes that name a dtype, from the table of codes: the BROX kinds 0
/// to 4, the float formats, the integers of width 2^k for k up to 8, and
/// the complex form of every non-complex element of at least 8 bits.
std::set<unsigned> namedCodes() {
  std::set<unsigned> codes = {0, 1, 2, 3, 4};
  std::vector<unsigned> floats = {64, 65, 66, 73, 74, 75, 76,
                                  77, 78, 79, 80, 81, 82};
  std::vector<std::pair<unsigned, unsigned>> widths; // code, bits
  widths.push_back({1, 8});
  for (unsigned code : floats) {
    unsigned bits = 64;
    if (code == 64)
      bits = 4;
    else if (code <= 66)
      bits = 6;
    else if (code <= 78)
      bits = 8;
    else if (code <= 80)
      bits = 16;
    else if (code == 81)
      bits = 32;
    widths.push_back({code, bits});
  }
  for (unsigned log = 0; log <= 8; ++log)
    for (unsigned sign = 0; sign <= 1; ++sign)
      widths.push_back({128 + 2 * log + sign, 1u << log});
  for (auto [code, bits] : widths) {
    if (code != 1)
      codes.insert(code);
    if (bits >= 8)
      codes.insert(code + 32);
  }
  return codes;
}

// Every byte that names a dtype folds to the dtype and back to itself;
// every other byte does not fold, so no invalid dtype constant is made.
TEST_F(POPConversionOpsTest, DTypeCodesFoldThereAndBack) {
  OwningOpRef<ModuleOp> module = parseModule(kAllOps);
  ASSERT_TRUE(module);
  Operation *toUI8 = findOp(*module, "pop.dtype.to_ui8");
  Operation *fromUI8 = findOp(*module, "pop.dtype.from_ui8");
  ASSERT_TRUE(toUI8 && fromUI8);
  Type ui8 = IntegerType::get(&context, 8, IntegerType::Unsigned);
  std::set<unsigned> named = namedCodes();
  EXPECT_EQ(named.size(), 5u + 13u + 18u + 1u + 10u + 12u);
  for (unsigned code = 0; code < 256; ++code) {
    EXPECT_EQ(isDTypeCode(static_cast<uint8_t>(code)), named.count(code) != 0)
        << code;
    SmallVector<OpFoldResult> dtype;
    Attribute byte = IntegerAttr::get(ui8, code);
    bool folded = succeeded(fromUI8->fold(byte, dtype));
    ASSERT_EQ(folded, named.count(code) != 0) << code;
    if (!folded)
      continue;
    auto constant = dyn_cast<DTypeConstantAttr>(dyn_cast<Attribute>(dtype[0]));
    ASSERT_TRUE(constant) << code;
    EXPECT_EQ(constant.getDType().getCode(), code);
    SmallVector<OpFoldResult> back;
    ASSERT_TRUE(succeeded(toUI8->fold(constant, back))) << code;
    EXPECT_EQ(dyn_cast<Attribute>(back[0]), byte) << code;
  }
}

// Every byte of a file holding each operation with properties, replaced by
// a few values: each read ends in a module that verifies and prints, or an
// error, never a crash; an index of another kind is refused by the
// property reader with its own message.
TEST_F(POPConversionOpsTest, DamagedPropertiesFailCleanly) {
  OwningOpRef<ModuleOp> module = parseModule(R"(
    brox.func @f(%a: !brox.simd<4, si32>, %arr: !pop.array<3, index>,
                 %x: index, %v: !brox.pointer<!brox.variant<i32, f32>>) {
      %0 = pop.cast fast %a : !brox.simd<4, si32> to !brox.simd<4, f32>
      %1 = pop.array.get %arr[2] : !pop.array<3, index>
      %2 = pop.array.replace %x, %arr[1] : !pop.array<3, index>
      %3 = pop.variant.bitcast %v, <1> : <!brox.variant<i32, f32>> as <f32>
      brox.return
    })");
  ASSERT_TRUE(module);
  size_t failures = 0, kindErrors = 0;
  readWithEveryByteDamaged(*module, [&](llvm::ArrayRef<std::string> errors) {
    failures += !errors.empty();
    for (const std::string &error : errors)
      if (StringRef(error).starts_with("expected ") &&
          StringRef(error).contains(", but got: "))
        ++kindErrors;
  });
  EXPECT_GT(failures, 0u);
  EXPECT_GT(kindErrors, 0u);
}

} // namespace
