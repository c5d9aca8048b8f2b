//===- BROXTypeDTypeStringTest.cpp ----------------------------------------===//

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "Dialect/Interp/IR/InterpreterState.h"
#include "Dialect/Q/IR/QTypeInterfaces.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinTypes.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

using namespace Q;
using namespace Q::BROX;

namespace {

class BROXTypeDTypeStringTest : public Q::Testing::DialectTestFixture {
protected:
  TargetInfoAttr getTarget(llvm::StringRef layoutText) {
    ErrorOr<DataLayout> layout = DataLayout::parse(layoutText);
    EXPECT_TRUE(layout) << layout.getError();
    return TargetInfoAttr::get(
        &context, llvm::Triple("x86_64-unknown-linux-gnu"), "", "default", "",
        layout ? layout.takeValue() : DataLayout(), llvm::Reloc::Static, 0,
        std::nullopt, "", "", "");
  }

  struct Layout {
    std::optional<uint64_t> size, align, allocSize;
    bool operator==(const Layout &) const = default;
  };

  static Layout query(TargetInfoAttr target, mlir::Type type) {
    return {DataLayoutInterface::getTypeStoreSize(target, type),
            DataLayoutInterface::getTypeABIAlign(target, type),
            DataLayoutInterface::getTypeAllocSize(target, type)};
  }
};

TEST_F(BROXTypeDTypeStringTest, SizesAndAlignments) {
  mlir::Builder b(&context);
  TargetInfoAttr wide = getTarget("e-p:64:64");
  TargetInfoAttr narrow = getTarget("e-p:32:32");
  // A pointer narrower than its alignment pads each half of the slot.
  TargetInfoAttr padded = getTarget("e-p:32:64");
  TargetInfoAttr none = getTarget("");
  mlir::Type dtype = DTypeType::get(&context);
  mlir::Type string = StringType::get(&context);
  struct Case {
    TargetInfoAttr target;
    mlir::Type type;
    Layout layout;
  };
  Case cases[] = {
      {wide, dtype, {1, 1, 1}},
      {narrow, dtype, {1, 1, 1}},
      {wide, string, {16, 8, 16}},
      {narrow, string, {8, 4, 8}},
      {padded, string, {16, 8, 16}},
      {none, string, {16, 8, 16}},
      {{}, string, {16, 8, 16}},
      // The element type changes nothing.
      {wide, ParamListType::get(b.getI8Type()), {16, 8, 16}},
      {wide, ParamListType::get(string), {16, 8, 16}},
      {narrow, ParamListType::get(TypeType::get(&context)), {8, 4, 8}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Q::Testing::printed(c.type) + " on '" +
                 (c.target ? c.target.getDataLayout().getLayoutString().str()
                           : std::string("no target")) +
                 "'");
    Layout layout = query(c.target, c.type);
    EXPECT_EQ(layout.size, c.layout.size);
    EXPECT_EQ(layout.align, c.layout.align);
    EXPECT_EQ(layout.allocSize, c.layout.allocSize);
  }
}

TEST_F(BROXTypeDTypeStringTest, ParamListTypeIsUniquedByElement) {
  mlir::Builder b(&context);
  ParamListType list = ParamListType::get(b.getIndexType());
  EXPECT_EQ(list, ParamListType::get(b.getIndexType()));
  EXPECT_NE(list, ParamListType::get(b.getI64Type()));
  EXPECT_EQ(list.getElementType(), b.getIndexType());
  // Its one sub-element is the element type, and replacing it rebuilds.
  llvm::SmallVector<mlir::Type> walked;
  list.walkImmediateSubElements([](mlir::Attribute) {},
                                [&](mlir::Type t) { walked.push_back(t); });
  EXPECT_EQ(walked, llvm::SmallVector<mlir::Type>{b.getIndexType()});
  mlir::Type replaced = list.replaceImmediateSubElements({}, {b.getF32Type()});
  EXPECT_EQ(replaced, ParamListType::get(b.getF32Type()));
  EXPECT_EQ(DTypeType::get(&context), parseType("!brox.dtype"));
  EXPECT_EQ(StringType::get(&context), parseType("!brox.string"));
  EXPECT_EQ(list, parseType("!brox.param_list<index>"));
}

} // namespace
