//===- TargetInfoAttrTest.cpp ---------------------------------------------===//

#include "Dialect/Q/IR/TargetInfoAttr.h"

#include "Dialect/Q/IR/DataLayout.h"
#include "Dialect/Q/IR/QDialect.h"

#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

#include <cstdint>
#include <optional>
#include <string>

using namespace Q;

namespace {

class TargetInfoAttrTest : public Q::Testing::DialectTestFixture {
protected:
  // Only the triple and arch vary. The empty DataLayout and the absent index width mean that
  // neither is specified, which differs from giving a default value.
  TargetInfoAttr getTarget(llvm::StringRef triple, llvm::StringRef arch = "") {
    return TargetInfoAttr::get(&context, llvm::Triple(triple), arch, "default",
                               "", DataLayout(), llvm::Reloc::Static, 0,
                               std::nullopt, "", "", "");
  }
};

TEST_F(TargetInfoAttrTest, TriplesWithTheSameNormalFormAreOneAttribute) {
  // Has to be created before the long form: the test relies on this text being the one stored.
  TargetInfoAttr shortForm = getTarget("x86_64-linux-gnu");
  TargetInfoAttr longForm = getTarget("x86_64-unknown-linux-gnu");
  EXPECT_EQ(shortForm, longForm);
  // The first creation wins the stored text; the printed text is normal.
  EXPECT_EQ(longForm.getTriple().str(), "x86_64-linux-gnu");
  // An empty arch is still printed.
  EXPECT_EQ(Q::Testing::printed(longForm),
            "#Q.target<triple = \"x86_64-unknown-linux-gnu\", arch = \"\">");
}

TEST_F(TargetInfoAttrTest, TriplesThatOnlyLLVMConsidersEqualStayApart) {
  // llvm::Triple's equality ignores OS versions and unknown component
  // texts; the normalized text keeps them apart, as the hash does.
  std::pair<const char *, const char *> cases[] = {
      {"x86_64-apple-macosx10.15", "x86_64-apple-macosx11.0"},
      {"foo-bar-baz", "qux-bar-baz"},
  };
  // If a pair were merged, the second lookup would return the first one's triple, so the stored
  // texts are checked as well as the inequality.
  for (auto [first, second] : cases) {
    TargetInfoAttr a = getTarget(first);
    TargetInfoAttr b = getTarget(second);
    EXPECT_NE(a, b) << first << " / " << second;
    EXPECT_EQ(a.getTriple().str(), first);
    EXPECT_EQ(b.getTriple().str(), second);
  }
}

// make(n) changes exactly the parameter with index n and leaves the other ten alone; -1 changes
// none. A parameter missing from the key would make its variant equal to base.
TEST_F(TargetInfoAttrTest, EveryParameterIsPartOfTheKey) {
  auto make = [&](int changed) {
    // Returns an owning string, whose temporary lives until the get call ends. A StringRef to a
    // string made in here would dangle.
    auto text = [&](int index, llvm::StringRef base) {
      return changed == index ? std::string("other") : base.str();
    };
    return TargetInfoAttr::get(
        &context, llvm::Triple(changed == 0 ? "aarch64-linux" : "x86_64-linux"),
        text(1, "arch"), text(2, "default"), text(3, "+a"),
        changed == 4 ? DataLayout("E") : DataLayout("e"),
        changed == 5 ? llvm::Reloc::PIC_ : llvm::Reloc::Static,
        changed == 6 ? 256 : 128,
        changed == 7 ? std::optional<int64_t>() : std::optional<int64_t>(64),
        text(8, "tune"), text(9, "accel"), text(10, "abi"));
  };
  TargetInfoAttr base = make(-1);
  EXPECT_EQ(make(-1), base);
  // The bound matches the indices 0 to 10 used in make. A new parameter needs its own index there
  // and a higher bound here, or it goes untested.
  for (int changed = 0; changed < 11; ++changed)
    EXPECT_NE(make(changed), base) << "parameter " << changed;

  EXPECT_EQ(base.getArch(), "arch");
  EXPECT_EQ(base.getStdlibPlugin(), "default");
  EXPECT_EQ(base.getFeatures(), "+a");
  EXPECT_EQ(base.getDataLayout().getLayoutString(), "e");
  EXPECT_EQ(base.getRelocationModel(), llvm::Reloc::Static);
  EXPECT_EQ(base.getSimdBitWidth(), 128);
  EXPECT_EQ(base.getIndexBitWidth(), 64);
  EXPECT_EQ(base.getTuneCpu(), "tune");
  EXPECT_EQ(base.getAcceleratorArch(), "accel");
  EXPECT_EQ(base.getAbi(), "abi");
}

// An explicit width wins over the layout, as with 32 over "e-p:64:64". Otherwise the pointer width
// of address space 0 decides, and a 128-bit pointer gives no width at all. A null layout differs
// from "e": the first has no pointer widths, the second gets the default of 64.
TEST_F(TargetInfoAttrTest, ResolvedIndexWidths) {
  struct Case {
    const char *layout;
    std::optional<int64_t> explicitWidth;
    std::optional<unsigned> expected;
  } cases[] = {
      // A target without a data layout has no pointer widths.
      {nullptr, std::nullopt, std::nullopt},
      {nullptr, 32, 32},
      {"e", std::nullopt, 64},
      {"e-p:32:32", std::nullopt, 32},
      {"e-p:16:16", std::nullopt, 16},
      {"e-p:64:64", 32, 32},
      {"e-p:32:32", 64, 64},
      {"e-p:128:128", std::nullopt, std::nullopt},
      {"e-p:128:128", 64, 64},
      // Only address space 0 counts.
      {"e-p1:32:32", std::nullopt, 64},
  };
  for (const Case &c : cases) {
    DataLayout layout;
    if (c.layout) {
      ErrorOr<DataLayout> parsed = DataLayout::parse(c.layout);
      // takeValue needs a successful parse, so a failure must end the test here.
      ASSERT_TRUE(bool(parsed)) << c.layout;
      layout = parsed.takeValue();
    }
    TargetInfoAttr target = TargetInfoAttr::get(
        &context, llvm::Triple("x86_64-unknown-linux-gnu"), "", "default", "",
        std::move(layout), llvm::Reloc::Static, 0, c.explicitWidth, "", "", "");
    EXPECT_EQ(target.resolveIndexBitWidth(), c.expected)
        << (c.layout ? c.layout : "no layout") << " with "
        << c.explicitWidth.value_or(-1);
  }
}

// An absent index width is accepted, while 0 is an error. For the SIMD width both conditions are
// tried apart: 4 is in range but no multiple of 8, and 65544 is a multiple of 8 but exceeds 65536
// by 8.
TEST_F(TargetInfoAttrTest, WidthsAreChecked) {
  struct Case {
    int64_t simd;
    std::optional<int64_t> index;
    std::string error;
  } cases[] = {
      {0, std::nullopt, ""},
      {8, 1, ""},
      {65536, 64, ""},
      {512, 32, ""},
      {0, 0, "'index_bit_width' must be between 1 and 64, got 0"},
      {0, 65, "'index_bit_width' must be between 1 and 64, got 65"},
      {0, INT64_MIN,
       "'index_bit_width' must be between 1 and 64, got -9223372036854775808"},
      {4, std::nullopt,
       "'simd_bit_width' must be 0 or a multiple of 8 up to 65536, got 4"},
      {-8, 64,
       "'simd_bit_width' must be 0 or a multiple of 8 up to 65536, got -8"},
      {65544, 64,
       "'simd_bit_width' must be 0 or a multiple of 8 up to 65536, got 65544"},
      // The index width is checked first.
      {3, 0, "'index_bit_width' must be between 1 and 64, got 0"},
  };
  // Texts as StringRef, so that the checked builder of the parameters is
  // chosen over the generic one.
  llvm::StringRef empty, plugin = "default";
  for (const Case &c : cases) {
    // Declared inside the loop, so it starts null for each case and cannot keep an earlier result.
    TargetInfoAttr built;
    std::string error = diagnose([&](auto emitError) {
      built = TargetInfoAttr::getChecked(
          emitError, &context, llvm::Triple("x86_64-unknown-linux-gnu"), empty,
          plugin, empty, DataLayout(), llvm::Reloc::Static, c.simd, c.index,
          empty, empty, empty);
    });
    EXPECT_EQ(error, c.error) << c.simd << ", " << c.index.value_or(-1);
    // A type of failure without a message, or a message with a usable attribute, would both fail
    // here.
    EXPECT_EQ(bool(built), c.error.empty());
  }
}

// The parameters are texts, numbers and a layout, so neither callback runs, and replacing with
// empty lists gives back the same attribute.
TEST_F(TargetInfoAttrTest, HasNoSubElements) {
  TargetInfoAttr target = getTarget("x86_64-unknown-linux-gnu", "skylake");
  int visited = 0;
  target.walkImmediateSubElements([&](mlir::Attribute) { ++visited; },
                                  [&](mlir::Type) { ++visited; });
  EXPECT_EQ(visited, 0);
  EXPECT_EQ(target.replaceImmediateSubElements({}, {}), target);
}

class ModuleTargetTest : public TargetInfoAttrTest {
protected:
  ModuleTargetTest()
      : builder(&context),
        outer(mlir::ModuleOp::create(builder.getUnknownLoc())) {
    // The builder inserts where it points, so inner lands in outer, and f in inner once the
    // insertion point has moved.
    builder.setInsertionPointToEnd(outer->getBody());
    inner = mlir::ModuleOp::create(builder, builder.getUnknownLoc());
    builder.setInsertionPointToEnd(inner.getBody());
    function = mlir::func::FuncOp::create(builder, builder.getUnknownLoc(), "f",
                                          builder.getFunctionType({}, {}));
  }

  // Must stay declared before outer, whose initializer already uses it; members are initialized in
  // declaration order.
  mlir::OpBuilder builder;
  // Owns the outer module and, through it, everything nested inside. inner and function are plain
  // handles that are valid only as long as this one lives.
  mlir::OwningOpRef<mlir::ModuleOp> outer;
  mlir::ModuleOp inner;
  mlir::func::FuncOp function;
};

// The target is kept as the module's "Q.target_info" attribute, so it is visible to generic
// attribute access, and erasing removes the attribute itself.
TEST_F(ModuleTargetTest, SetGetAndErase) {
  TargetInfoAttr target = getTarget("x86_64-unknown-linux-gnu", "skylake");
  EXPECT_FALSE(getTargetInfo(*outer));
  setTargetInfo(*outer, target);
  EXPECT_EQ(getTargetInfo(*outer), target);
  EXPECT_EQ((*outer)->getAttr("Q.target_info"), target);
  eraseTargetInfo(*outer);
  EXPECT_FALSE(getTargetInfo(*outer));
  EXPECT_FALSE((*outer)->hasAttr("Q.target_info"));
}

TEST_F(ModuleTargetTest, LookupStopsAtTheNearestModule) {
  TargetInfoAttr outerTarget = getTarget("x86_64-unknown-linux-gnu");
  setTargetInfo(*outer, outerTarget);
  // The nearest module of f is inner, which has no target yet. The search ends there with a null
  // result and does not go on to outer.
  EXPECT_FALSE(lookupTargetInfo(function));
  EXPECT_FALSE(lookupTargetInfo(inner));
  // A module counts as its own nearest module, so the search starts at the operation itself.
  EXPECT_EQ(lookupTargetInfo(*outer), outerTarget);

  TargetInfoAttr innerTarget = getTarget("aarch64-unknown-linux-gnu");
  setTargetInfo(inner, innerTarget);
  EXPECT_EQ(lookupTargetInfo(function), innerTarget);
  EXPECT_EQ(lookupTargetInfo(inner), innerTarget);
}

TEST_F(ModuleTargetTest, LookupOutsideAnyModuleFindsNothing) {
  mlir::OpBuilder detached(&context);
  // Created from a location without a builder, the function is inserted nowhere and has no parent.
  // The owning reference therefore has to free it.
  mlir::OwningOpRef<mlir::func::FuncOp> lonely = mlir::func::FuncOp::create(
      detached.getUnknownLoc(), "g", detached.getFunctionType({}, {}));
  EXPECT_FALSE(lookupTargetInfo(*lonely));
}

TEST_F(ModuleTargetTest, AnotherAttributeUnderTheNameIsNoTarget) {
  (*outer)->setAttr("Q.target_info", builder.getI32IntegerAttr(5));
  // An attribute of another kind reads as no target. setTargetInfo then overwrites it and does not
  // take it for an existing target, which would be fatal.
  EXPECT_FALSE(getTargetInfo(*outer));
  TargetInfoAttr target = getTarget("x86_64-unknown-linux-gnu");
  setTargetInfo(*outer, target);
  EXPECT_EQ(getTargetInfo(*outer), target);
}

using ModuleTargetDeathTest = ModuleTargetTest;

// The statement runs in a child process, so the abort does not end the test program, and the
// message is matched against the child's error output.
TEST_F(ModuleTargetDeathTest, SecondTargetIsFatal) {
  setTargetInfo(*outer, getTarget("x86_64-unknown-linux-gnu"));
  EXPECT_DEATH(setTargetInfo(*outer, getTarget("aarch64-unknown-linux-gnu")),
               "module already has a target specification");
}

// A missing target cannot be erased silently, so callers have to check with getTargetInfo first.
TEST_F(ModuleTargetDeathTest, ErasingAMissingTargetIsFatal) {
  EXPECT_DEATH(eraseTargetInfo(*outer),
               "module did not have a target to remove");
}

} // namespace
