//===- CellHistoryTest.cpp - The kernel's in-memory input history ---------===//

#include "BROX/Kernel/CellHistory.h"

#include "gtest/gtest.h"

using namespace kelvo;
using nlohmann::json;

namespace {

// Checks the input history by storing four cells before each test and comparing the replies to
// tail, range and search queries with exact JSON. Each test gets its own fixture object, so
// numbering starts afresh at 1 and follows the order of storing: the fourth cell is passed the
// number 7 but is expected back as entry 4. Replies go through one helper that requires an ok
// status and hands back the list of session, number and input.
class CellHistoryTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The line numbers xeus passes are not used.
    history.store_inputs(0, 1, "var a = 1", "");
    history.store_inputs(0, 1, "a + 1", "2");
    history.store_inputs(0, 1, "var b = 2", "");
    history.store_inputs(0, 7, "a + 1", "2");
  }

  json entries(const json &reply) {
    EXPECT_EQ(reply["status"], "ok");
    return reply["history"];
  }

  CellHistory history;
};

TEST_F(CellHistoryTest, Tail) {
  EXPECT_EQ(entries(history.get_tail(2, true, false)),
            json({{0, 3, "var b = 2"}, {0, 4, "a + 1"}}));
  // With output asked for, the third element becomes a pair of input and output instead of the
  // bare input.
  EXPECT_EQ(entries(history.get_tail(1, true, true)),
            json({{0, 4, json::array({"a + 1", "2"})}}));
  EXPECT_EQ(entries(history.get_tail(99, true, false)).size(), 4u);
  EXPECT_EQ(entries(history.get_tail(0, true, false)), json::array());
  EXPECT_EQ(entries(history.get_tail(-5, true, false)), json::array());
}

// The stop is exclusive, so 2 to 3 gives entry 2 alone and 3 to 3 gives nothing. A stop past the
// end is cut to what exists, and a session with no entries yields an empty list.
TEST_F(CellHistoryTest, RangeIncludesItsStart) {
  EXPECT_EQ(entries(history.get_range(0, 2, 3, true, false)),
            json({{0, 2, "a + 1"}}));
  EXPECT_EQ(entries(history.get_range(0, 1, 10, true, false)).size(), 4u);
  EXPECT_EQ(entries(history.get_range(1, 1, 10, true, false)), json::array());
  EXPECT_EQ(entries(history.get_range(0, 3, 3, true, false)), json::array());
}

TEST_F(CellHistoryTest, SearchIsAGlob) {
  EXPECT_EQ(entries(history.search("var*", true, false, 10, false)),
            json({{0, 1, "var a = 1"}, {0, 3, "var b = 2"}}));
  // The last n matches, oldest first.
  EXPECT_EQ(entries(history.search("*", true, false, 2, false)),
            json({{0, 3, "var b = 2"}, {0, 4, "a + 1"}}));
  // Of equal inputs the latest is kept.
  EXPECT_EQ(entries(history.search("a*", true, false, 10, true)),
            json({{0, 4, "a + 1"}}));
  EXPECT_EQ(entries(history.search("a*", true, false, 10, false)).size(), 2u);
  EXPECT_EQ(entries(history.search("nothing", true, false, 10, false)),
            json::array());
  // A pattern that is no glob finds nothing.
  EXPECT_EQ(entries(history.search("[", true, false, 10, false)),
            json::array());
}

TEST_F(CellHistoryTest, RequestsAndBadBytes) {
  history.store_inputs(0, 1, "x\xFF", "");
  json reply = history.process_request(
      {{"hist_access_type", "tail"}, {"n", 1}, {"output", false}});
  EXPECT_EQ(entries(reply), json({{0, 5, "x\xEF\xBF\xBD"}}));
  EXPECT_NO_THROW(reply.dump(-1, ' ', false, json::error_handler_t::strict));
}

} // namespace
