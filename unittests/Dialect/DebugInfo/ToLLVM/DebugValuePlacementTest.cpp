//===- DebugValuePlacementTest.cpp - Frames of locations ------------------===//

#include "Dialect/DebugInfo/ToLLVM/DebugValuePlacement.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

using namespace mlir;

namespace Q::DebugInfo {
namespace {

// Checks how an inlined location turns into a stack of call frames, and how a running stack moves
// from one location to the next. The helpers build named subprogram scopes and one-line locations
// inside them, which the tests nest through call-site locations. One test reads the frames of
// single locations; the other feeds a series of locations to one stack and checks what each step
// pops.
class DebugValuePlacementTest : public Testing::DialectTestFixture {
protected:
  DIScopeAttr subprogram(const char *name) {
    std::string text =
        std::string("#debuginfo.subprogram<sourceName = <(fn)\"") + name +
        "\">> : !debuginfo.subroutine<() -> (): DW_CC_normal>";
    return cast<DIScopeAttr>(parseAttr(text));
  }
  // The scope wraps exactly one location, because a fused location around several yields no frame.
  Location scoped(DIScopeAttr scope, unsigned line) {
    return FusedLoc::get(
        &context, {FileLineColLoc::get(&context, "a.zarn", line, 1)}, scope);
  }
};

TEST_F(DebugValuePlacementTest, CallStackListsCallersFirst) {
  DIScopeAttr caller = subprogram("caller"), callee = subprogram("callee");
  // CallSiteLoc takes the callee first, the reverse of the frame order checked below.
  Location inlined = CallSiteLoc::get(scoped(callee, 31), scoped(caller, 12));
  CallStack stack(inlined);
  ASSERT_EQ(stack.getFrames().size(), 2u);
  EXPECT_EQ(stack.getFrames()[0], CallStack::Frame(caller, 12));
  EXPECT_EQ(stack.getFrames()[1], CallStack::Frame(callee, 31));

  // No scope, or a scope around more than one location: no frame.
  EXPECT_TRUE(CallStack(FileLineColLoc::get(&context, "a.zarn", 1, 1)).empty());
  Location two = FusedLoc::get(&context,
                               {FileLineColLoc::get(&context, "a.zarn", 1, 1),
                                FileLineColLoc::get(&context, "a.zarn", 2, 1)},
                               caller);
  EXPECT_TRUE(CallStack(two).empty());
}

TEST_F(DebugValuePlacementTest, UpdateKeepsTheCommonPrefix) {
  DIScopeAttr a = subprogram("a"), b = subprogram("b"), c = subprogram("c");
  CallStackWith stack;
  EXPECT_TRUE(
      stack.updateTo(CallStack(CallSiteLoc::get(scoped(b, 2), scoped(a, 1))))
          .empty());

  // The frame a:1 starts both stacks and stays, so only b:2 leaves and c:3 takes its place.
  auto popped =
      stack.updateTo(CallStack(CallSiteLoc::get(scoped(c, 3), scoped(a, 1))));
  ASSERT_EQ(popped.size(), 1u);
  EXPECT_EQ(popped[0].frame, CallStack::Frame(b, 2));
  EXPECT_EQ(stack.top().frame, CallStack::Frame(c, 3));

  // Another line in the outer frame pops both, outer frames first.
  popped = stack.updateTo(CallStack(scoped(a, 4)));
  // A frame is its scope and line together, so a:4 does not match a:1 and nothing above that frame
  // can stay either.
  ASSERT_EQ(popped.size(), 2u);
  EXPECT_EQ(popped[0].frame, CallStack::Frame(a, 1));
  EXPECT_EQ(popped[1].frame, CallStack::Frame(c, 3));
  // An empty target pops the one frame left, a:4.
  popped = stack.updateTo(CallStack());
  ASSERT_EQ(popped.size(), 1u);
  EXPECT_TRUE(stack.empty());
}

} // namespace
} // namespace Q::DebugInfo
