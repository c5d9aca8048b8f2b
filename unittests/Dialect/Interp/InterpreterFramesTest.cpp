//===- InterpreterFramesTest.cpp ------------------------------------------===//

#include "Dialect/Interp/IR/InterpreterFrames.h"

#include "gtest/gtest.h"

#include <algorithm>
#include <vector>

using namespace Q;

namespace {

// Room asked for on the first push is taken then, not before, and holds the
// entries in place while the stack stays within it; a popped entry comes
// back as it was left.
TEST(InterpreterFramesTest, ReservesOnTheFirstPush) {
  for (size_t reserved : {size_t(0), size_t(1), size_t(4), size_t(64)}) {
    SCOPED_TRACE(reserved);
    SoftPopStack<int, 1> stack;
    size_t inlineCapacity = stack.storage().capacity();
    stack.reserveOnFirstPush(reserved);
    EXPECT_EQ(stack.storage().capacity(), inlineCapacity);
    EXPECT_TRUE(stack.empty());

    std::vector<int *> addresses;
    size_t pushes = std::max<size_t>(reserved, 1);
    for (size_t i = 0; i < pushes; ++i) {
      int &entry = stack.push();
      entry = static_cast<int>(i);
      addresses.push_back(&entry);
      EXPECT_GE(stack.storage().capacity(), reserved);
    }
    for (size_t i = 0; i < pushes; ++i)
      EXPECT_EQ(&stack.storage()[i], addresses[i]);
    EXPECT_EQ(stack.size(), pushes);

    stack.pop();
    EXPECT_EQ(stack.size(), pushes - 1);
    int &again = stack.push();
    EXPECT_EQ(&again, addresses.back());
    EXPECT_EQ(again, static_cast<int>(pushes - 1));

    // Growing past the room still works; earlier entries keep their values.
    for (size_t i = 0; i < 3; ++i)
      stack.push() = -1;
    EXPECT_EQ(stack.size(), pushes + 3);
    EXPECT_EQ(stack.storage()[0], 0);
    stack.reset();
    EXPECT_TRUE(stack.empty());
  }
}

} // namespace
