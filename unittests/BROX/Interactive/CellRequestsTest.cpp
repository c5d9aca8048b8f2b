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

TEST_F(CellRequestsTest, CompletionAndInspectionAreTheCellParsers) {
  std::unique_ptr<InteractiveSession> made = session();
  ASSERT_TRUE(made);
  Q::ErrorOr<ExecutionResult> ran = made->execute("var foo = 1\n");
  ASSERT_TRUE(ran) << ran.getError();
  ASSERT_TRUE(ran->success);

  CompletionResult completed = made->complete("x = fo", 6);
  EXPECT_EQ(completed.cursorStart, 4u);
  EXPECT_EQ(completed.cursorEnd, 6u);
  ASSERT_FALSE(completed.items.empty());
  EXPECT_EQ(completed.items.back().text, "foo");
  EXPECT_EQ(completed.items.back().kind, 6u);
  EXPECT_EQ(completed.items.back().signature, "var foo: Int");

  // The tooling parse resolves the name to the parameter the wrapper passes
  // the variable in.
  InspectionResult inspected = made->inspect("foo + 1", 2);
  EXPECT_TRUE(inspected.found);
  EXPECT_EQ(inspected.markdown,
            "### argument `foo`\n\n---\n\n###\n```zarn\nmut foo: Int\n```");
  EXPECT_FALSE(made->inspect("foo", 4).found);
}

} // namespace
