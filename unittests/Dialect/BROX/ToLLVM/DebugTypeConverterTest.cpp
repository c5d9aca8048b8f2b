//===- DebugTypeConverterTest.cpp -----------------------------------------===//

#include "Dialect/BROX/ToLLVM/DebugTypeConverter.h"
#include "Dialect/BROX/ToLLVM/TargetLowering.h"

#include "TargetFixture.h"

#include "mlir/IR/BuiltinOps.h"

#include "gtest/gtest.h"

using namespace Q;
using namespace Q::BROX;

namespace {

/// Names f32 and builds si32 itself, for 64-bit WebAssembly, a triple no
/// other test of this program uses.
class OwnDebugTypesLowering : public TargetLowering {
public:
  // Only the architecture is compared, so the x86-64 targets used elsewhere keep the shared debug
  // types even though this lowering is registered for the whole program.
  bool matches(const llvm::Triple &triple) const override {
    return triple.getArch() == llvm::Triple::wasm64;
  }
  std::optional<std::string> getDTypeDebugName(BROXDType dtype) const override {
    if (dtype.getDType() == DType::F32)
      return std::string("wasm.f32");
    // No name means that the shared one is used, as the si64 row of the last test shows.
    return std::nullopt;
  }
  DebugInfo::DIType buildDebugTypeForDType(mlir::MLIRContext *context,
                                           BROXDType dtype) const override {
    if (dtype.getDType() == DType::SI32)
      return DebugInfo::DIUnspecifiedType::get(context, "wasm.own.si32");
    // A null type leaves the dtype to the shared code, which then asks for the name. That is how
    // f32 can be renamed without being built here.
    return {};
  }
  bool isBaseTarget() const override { return true; }
};

// Registered at load time, as every lowering is.
struct RegisterOwnDebugTypesLowering {
  // The constructor of a static object runs before main, so the lowering is in the registry before
  // a test looks up its target. The registry takes ownership.
  RegisterOwnDebugTypesLowering() {
    TargetLoweringRegistry::get().add(
        std::make_unique<OwnDebugTypesLowering>());
  }
} registerOwnDebugTypesLowering;

class DebugTypeConverterTest : public Q::Testing::TargetFixture {
protected:
  // The initialisers depend on each other in declaration order: the symbol table needs the module,
  // the type converter needs the target, and the debug converter needs all three of typeConverter,
  // target and symbols. Reordering the members would hand unbuilt objects to the later ones.
  DebugTypeConverterTest()
      : module(mlir::ModuleOp::create(builder.getUnknownLoc())),
        symbols(*module), target(getX86_64()), typeConverter(target),
        converter(typeConverter, target, symbols) {}

  mlir::OwningOpRef<mlir::ModuleOp> module;
  mlir::SymbolTable symbols;
  TargetInfoAttr target;
  POPToLLVMTypeConverter typeConverter;
  DebugInfoTypeConverter converter;
};

TEST_F(DebugTypeConverterTest, OnlyTheFirstUnionWithoutAlignmentIsKept) {
  EXPECT_FALSE(converter.getError());
  // The first member is an unknown parameter, so no alignment can be computed for the union. The
  // second type differs only in its last member, which tells the two error messages apart.
  mlir::Type first =
      parseType("!pop.union<!brox.param<#brox.unknown : !brox.type>, i64>");
  mlir::Type second =
      parseType("!pop.union<!brox.param<#brox.unknown : !brox.type>, i8>");
  ASSERT_TRUE(first && second);
  auto unresolved =
      DebugInfo::DIUnspecifiedType::get(&context, "unresolved union");
  // A failed union still yields a placeholder type, so conversion can go on; the failure is
  // reported through getError alone.
  EXPECT_EQ(converter.convertDebugType(first), unresolved);
  EXPECT_EQ(converter.convertDebugType(second), unresolved);
  ASSERT_TRUE(converter.getError());
  // The text names the union with i64, the first of the two, so the second failure did not
  // overwrite it.
  EXPECT_EQ(*converter.getError(),
            "failed to compute alignment for union type: "
            "!pop.union<*?, i64>");
  // A union that converts later does not clear the slot.
  EXPECT_TRUE(mlir::isa<DebugInfo::DIVariantType>(
      converter.convertDebugType(parseType("!pop.union<i8, i32>"))));
  EXPECT_TRUE(converter.getError());
}

// Sizes and alignments are in bits. The union is as large as its largest member, rounded up to the
// strictest alignment: three i8 make 24 bits, which an i16 member raises to 32, while without it
// they stay at 24. Five i8 make 40 bits, which an i32 member raises to 64.
TEST_F(DebugTypeConverterTest, UnionSizeIsRoundedUpToItsAlignment) {
  struct Case {
    const char *type;
    uint64_t size;
    uint32_t align;
  } cases[] = {
      {"!pop.union<!pop.array<3, i8>, i16>", 32, 16},
      {"!pop.union<!pop.array<5, i8>, i32>", 64, 32},
      {"!pop.union<!pop.array<3, i8>>", 24, 8},
      {"!pop.union<i8, i64>", 64, 64},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    auto variant = mlir::dyn_cast_or_null<DebugInfo::DIVariantType>(
        converter.convertDebugType(parseType(c.type)));
    ASSERT_TRUE(variant);
    EXPECT_EQ(variant.getSizeInBits(), c.size);
    EXPECT_EQ(variant.getAlignInBits(), c.align);
  }
  EXPECT_FALSE(converter.getError());
}

// The index type is the first argument but the second result, and the other two differ in width
// (32 and 64 bits). Swapping arguments with results, or reversing either list, would therefore
// show.
TEST_F(DebugTypeConverterTest, SubroutineTypesKeepArgumentAndResultOrder) {
  mlir::FunctionType type =
      builder.getFunctionType({builder.getIndexType(), builder.getI32Type()},
                              {builder.getI64Type(), builder.getIndexType()});
  DebugInfo::DISubroutineType subroutine =
      converter.buildDebugSubroutineType(type);
  ASSERT_EQ(subroutine.getArgumentTypes().size(), 2u);
  ASSERT_EQ(subroutine.getResultTypes().size(), 2u);
  DebugInfo::DIType index = converter.convertDebugType(builder.getIndexType());
  EXPECT_EQ(subroutine.getArgumentTypes()[0], index);
  EXPECT_EQ(subroutine.getArgumentTypes()[1].getSizeInBits(), 32u);
  EXPECT_EQ(subroutine.getResultTypes()[0].getSizeInBits(), 64u);
  EXPECT_EQ(subroutine.getResultTypes()[1], index);
}

// The target's lowering is asked first, for the debug type and for the name;
// a target without a lowering gets the shared ones.
TEST_F(DebugTypeConverterTest, TargetLoweringBuildsAndNamesDTypes) {
  // This target borrows the x86-64 layout, so only the triple, and with it the lowering, differs
  // from the fixture's target.
  TargetInfoAttr wasm =
      getTarget("wasm64-unknown-unknown", Q::Testing::kX86_64Layout);
  POPToLLVMTypeConverter wasmTypes(wasm);
  DebugInfoTypeConverter wasmConverter(wasmTypes, wasm, symbols);
  const struct {
    const char *type;
    TargetInfoAttr target;
    const char *element;
  } cases[] = {
      {"!brox.simd<2, si32>", wasm, "wasm.own.si32"},
      {"!brox.simd<2, f32>", wasm, "wasm.f32"},
      {"!brox.simd<2, si64>", wasm, "brox.dtype.si64"},
      {"!brox.simd<2, si32>", target, "brox.dtype.si32"},
      {"!brox.simd<2, f32>", target, "brox.dtype.f32"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.type);
    // Each row names its target, and the converter built for that target has to be used, since the
    // lowering depends on it.
    DebugInfoTypeConverter &on = c.target == wasm ? wasmConverter : converter;
    auto vector = mlir::dyn_cast_or_null<DebugInfo::DIVectorType>(
        on.convertDebugType(parseType(c.type)));
    ASSERT_TRUE(vector);
    mlir::Type element = vector.getElementType();
    // The element can be a basic type or the unspecified type built by the lowering above, and
    // each has its own name accessor. For any other kind the name stays empty and the comparison
    // fails.
    llvm::StringRef name;
    if (auto basic = mlir::dyn_cast<DebugInfo::DIBasicType>(element))
      name = basic.getName().getValue();
    else if (auto own = mlir::dyn_cast<DebugInfo::DIUnspecifiedType>(element))
      name = own.getName().getValue();
    EXPECT_EQ(name, c.element);
  }
}

} // namespace
