//===- CellRequestsTest.cpp - Editor requests answered by a session -------===//

#include "BROX/Interactive/InteractiveSession.h"
#include "BROX/Interactive/InteractiveSessionImpl.h"

#include "InteractiveTestSupport.h"

#include "gtest/gtest.h"

using namespace kelvo;
using namespace kelvo::Testing;

namespace {

using CellRequestsTest = SessionTest;

TEST_F(CellRequestsTest, CompletenessIsTheCellParsersAndNeedsNoUsableSession) {
  std::unique_ptr<InteractiveSession> made = session();
  ASSERT_TRUE(made);
  CompletenessResult open = made->isComplete("def f():\n");
  EXPECT_EQ(open.status, CompletenessStatus::Incomplete);
  EXPECT_EQ(open.indent, "  ");

  // A complaint of the lexer does not count against the next cell.
  EXPECT_EQ(made->isComplete("x = 'abc").status,
            CompletenessStatus::Incomplete);
  Q::ErrorOr<ExecutionResult> ran = made->execute("var a = 1\n");
  ASSERT_TRUE(ran) << ran.getError();
  EXPECT_TRUE(ran->success);
  EXPECT_TRUE(ran->diagnostics.empty());

  made->getImpl().usable = false;
  EXPECT_EQ(made->isComplete("(]").status, CompletenessStatus::Invalid);
  EXPECT_EQ(made->isComplete("a = 1").status, CompletenessStatus::Complete);
}

} // namespace
