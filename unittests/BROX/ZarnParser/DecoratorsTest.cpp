//===- DecoratorsTest.cpp - Decorators of declarations --------------------===//

#include "FrontEndFixture.h"

#include "Decorators.h"

#include "gtest/gtest.h"

using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;

namespace {

class DecoratorsTest : public FrontEndTest {
protected:
  void SetUp() override { start(); }
};

TEST_F(DecoratorsTest, WithoutDecoratorsNothingIsKept) {
  ASTDecl *fn = addFn("f", file);
  // Applying an empty list must neither keep a decorator for the body step nor report anything.
  // Unconsumed decorators are not reported here, so silence comes from the empty list and this
  // setting together.
  Decorators(*state, *fn, /*reportUnconsumed=*/false)
      .applySignatureDecorators({});
  EXPECT_TRUE(fn->getBodyDecorators().empty());
  EXPECT_TRUE(messages.empty());
}

} // namespace
