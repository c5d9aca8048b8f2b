//===- PointerHooksTest.cpp - Address arithmetic at compile time ----------===//
//
// The bytecode interpreter keeps the pointers that stack allocations,
// offsets, field addresses, casts and loads make unboxed, the parametric
// interpreter keeps them as attributes. Both run the same programs over a
// buffer: what they compute, and how they fail, must be the same, and the
// same as the computation written out here.
//
//===----------------------------------------------------------------------===//

#include "BROX/Evaluation/ModuleBytecodeCache.h"
#include "BROX/Evaluation/ModuleConcreteEvaluator.h"
#include "BROX/Evaluation/ModuleEvaluator.h"

#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Parser/Parser.h"

#include "gtest/gtest.h"

#include <cstdint>
#include <optional>
#include <string>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

constexpr int64_t kBufferElements = 64;

// @walk(%n, %skew) stores 3 * i at element i of a 64-element buffer for
// i < n, through a pointer it keeps in a struct field and reads back each
// step, then sums the elements through a call that gets the buffer as
// bytes, and adds the byte distance between element n and element 0. The
// buffer is the last allocation, so nothing lies past its end. A skew other
// than 0 first writes an index over bytes 4 to 11 of the field that holds
// the pointer.
constexpr StringLiteral kProgram = R"mlir(
  brox.func @sum(%bytes: !brox.pointer<i8>, %n: index) -> index {
    %c0 = index.constant 0
    %c1 = index.constant 1
    %p = pop.pointer.bitcast %bytes : !brox.pointer<i8> to !brox.pointer<index>
    %r = hlcf.loop (%i = %c0 : index, %acc = %c0 : index) -> index {
      %lt = index.cmp slt(%i, %n)
      %b = pop.cast_from_builtin %lt : i1 to !brox.scalar<bool>
      hlcf.if %b {
        hlcf.yield
      } else {
        hlcf.break %acc : index
      }
      %at = pop.offset %p[%i] : !brox.pointer<index>
      %v = pop.load %at : !brox.pointer<index>
      %next = index.add %i, %c1
      %sum = index.add %acc, %v
      hlcf.continue %next, %sum : index, index
    }
    brox.return %r : index
  }
  brox.func @walk(%n: index, %skew: index) -> index {
    %c0 = index.constant 0
    %c1 = index.constant 1
    %c3 = index.constant 3
    %cell = pop.stack_allocation 1 x !brox.struct<(!brox.pointer<index>, index)> align 8
    %buf = pop.stack_allocation 64 x index align 8
    %head = brox.struct.gep %cell[0] : <!brox.struct<(!brox.pointer<index>, index)>>
    pop.store %buf, %head : !brox.pointer<!brox.pointer<index>>
    %skewed = index.cmp ne(%skew, %c0)
    %sb = pop.cast_from_builtin %skewed : i1 to !brox.scalar<bool>
    hlcf.if %sb {
      %raw = pop.pointer.bitcast %head : !brox.pointer<!brox.pointer<index>> to !brox.pointer<i32>
      %mid = pop.offset %raw[%c1] : !brox.pointer<i32>
      %wide = pop.pointer.bitcast %mid : !brox.pointer<i32> to !brox.pointer<index>
      pop.store %skew, %wide : !brox.pointer<index>
      hlcf.yield
    } else {
      hlcf.yield
    }
    %filled = hlcf.loop (%i = %c0 : index) -> index {
      %lt = index.cmp slt(%i, %n)
      %b = pop.cast_from_builtin %lt : i1 to !brox.scalar<bool>
      hlcf.if %b {
        hlcf.yield
      } else {
        hlcf.break %i : index
      }
      %base = pop.load %head : !brox.pointer<!brox.pointer<index>>
      %at = pop.offset %base[%i] : !brox.pointer<index>
      %v = index.mul %i, %c3
      pop.store %v, %at : !brox.pointer<index>
      %next = index.add %i, %c1
      hlcf.continue %next : index
    }
    %bytes = pop.pointer.bitcast %buf : !brox.pointer<index> to !brox.pointer<i8>
    %s = brox.call @sum(%bytes, %filled) : (!brox.pointer<i8>, index) -> index
    %end = pop.offset %buf[%filled] : !brox.pointer<index>
    %first = pop.pointer_to_index %buf : !brox.pointer<index>
    %last = pop.pointer_to_index %end : !brox.pointer<index>
    %distance = index.sub %last, %first
    %r = index.add %s, %distance
    brox.return %r : index
  }
)mlir";

struct Case {
  int64_t n;
  int64_t skew;
};

// Lengths from empty to the whole buffer; past its end, the store fails;
// a skewed field fails where the write cuts into the pointer.
const Case kCases[] = {
    {0, 0}, {1, 0}, {7, 0}, {kBufferElements, 0}, {kBufferElements + 1, 0},
    {5, 1}};

class PointerHooksTest : public Testing::DialectTestFixture {
protected:
  PointerHooksTest() {
    target = cast<TargetInfoAttr>(
        parseAttr("#Q.target<triple = \"x86_64-unknown-linux-gnu\", arch = "
                  "\"\", data_layout = \"e-m:e-i64:64\">"));
  }

  /// The innermost message of a failure: where the two interpreters' stack
  /// traces differ in shape, the cause is the same.
  static std::string innermost(const ErrorTree &tree) {
    const ErrorTree *node = &tree;
    while (!node->getChildren().empty())
      node = &node->getChildren().back();
    return node->getMessage().str();
  }

  TargetInfoAttr target;
};

TEST_F(PointerHooksTest, BothInterpretersWalkABufferAlike) {
  OwningOpRef<ModuleOp> module =
      parseSourceString<ModuleOp>(kProgram, &context);
  ASSERT_TRUE(module);
  Region &body = SymbolTable::lookupSymbolIn(*module, "walk")->getRegion(0);
  Type index = IndexType::get(&context);
  for (Case c : kCases) {
    SCOPED_TRACE("n = " + std::to_string(c.n) +
                 ", skew = " + std::to_string(c.skew));
    std::optional<int64_t> expected;
    if (c.n <= kBufferElements && c.skew == 0) {
      int64_t sum = 0;
      for (int64_t i = 0; i < c.n; ++i)
        sum += 3 * i;
      expected = sum + c.n * int64_t(sizeof(int64_t));
    }
    SmallVector<Attribute> args = {IntegerAttr::get(index, c.n),
                                   IntegerAttr::get(index, c.skew)};

    SymbolTableCollection symbolTables;
    ModuleBytecodeCache cache(target);
    ModuleConcreteEvaluator concrete(*module, symbolTables, target, cache);
    ModuleEvaluator parametric(*module, symbolTables, target, 16);
    parametric.openCallScopes(body.getParentOp(), {});
    ErrorTreeOr<SmallVector<Attribute, 6>> unboxed =
        concrete.executeRegion(body, args);
    ErrorTreeOr<SmallVector<Attribute, 6>> boxed =
        parametric.executeRegion(body, args);

    ASSERT_EQ(bool(unboxed), expected.has_value())
        << (unboxed ? "" : unboxed.getError()->getMessage().str());
    ASSERT_EQ(bool(boxed), expected.has_value())
        << (boxed ? "" : boxed.getError()->getMessage().str());
    if (!expected) {
      std::string cause = innermost(*unboxed.getError());
      EXPECT_EQ(cause, innermost(*boxed.getError()));
      EXPECT_NE(cause.find(c.skew ? "clobbers a pointer" : "out-of-bounds"),
                std::string::npos)
          << cause;
      continue;
    }
    ASSERT_EQ(unboxed->size(), 1u);
    EXPECT_EQ((*unboxed)[0], IntegerAttr::get(index, *expected));
    EXPECT_EQ((*unboxed)[0], (*boxed)[0]);
  }
}

} // namespace
