//===- JSONDiagnosticsTest.cpp - Diagnostics as JSON records --------------===//

#include "IR/Diagnostics/JSONDiagnostics.h"

#include "llvm/Support/JSON.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"

#include "gtest/gtest.h"

#include <string>

using namespace Q;

namespace {

std::string written(const json::Diagnostic &diagnostic) {
  std::string text;
  llvm::raw_string_ostream os(text);
  json::writeDiagnostic(os, diagnostic);
  return text;
}

class JSONDiagnosticsTest : public ::testing::Test {
protected:
  JSONDiagnosticsTest() {
    sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy("first\nabcdef\n", "in.zarn"),
        llvm::SMLoc());
  }
  llvm::SMLoc at(size_t offset) {
    return llvm::SMLoc::getFromPointer(
        sourceMgr.getMemoryBuffer(1)->getBufferStart() + offset);
  }

  llvm::SourceMgr sourceMgr;
};

TEST_F(JSONDiagnosticsTest, RecordOfASourceDiagnostic) {
  llvm::SMFixIt fixIt(llvm::SMRange(at(6), at(9)), "xyz");
  llvm::SMDiagnostic diag =
      sourceMgr.GetMessage(at(7), llvm::SourceMgr::DK_Warning, "odd",
                           {llvm::SMRange(at(8), at(10))}, {fixIt});
  EXPECT_EQ(
      written(json::toDiagnostic(diag)),
      R"({"diagnostic":{"file":"in.zarn","fixIts":[{"end":{"column":4,)"
      R"("line":2},"start":{"column":1,"line":2},"text":"xyz"}],)"
      R"("location":{"column":1,"line":2},"ranges":[{"end":4,"start":2}],)"
      R"("text":"abcdef"},"kind":"warning","message":"odd"})"
      "\n");
}

TEST_F(JSONDiagnosticsTest, KindsAndMissingPositions) {
  struct Case {
    llvm::SourceMgr::DiagKind kind;
    const char *expected;
  };
  for (Case c : {Case{llvm::SourceMgr::DK_Error, "error"},
                 Case{llvm::SourceMgr::DK_Warning, "warning"},
                 Case{llvm::SourceMgr::DK_Remark, "note"},
                 Case{llvm::SourceMgr::DK_Note, "note"}}) {
    llvm::SMDiagnostic diag("somewhere.zarn", c.kind, "message");
    EXPECT_EQ(written(json::toDiagnostic(diag)), std::string(R"({"kind":")") +
                                                     c.expected +
                                                     R"(","message":"message"})"
                                                     "\n");
  }
}

TEST_F(JSONDiagnosticsTest, TextIsEscapedAndKeptValid) {
  json::Diagnostic diagnostic{json::DiagnosticKind::Error,
                              "say \"hi\"\n\tback\\slash \x01 \xff end",
                              std::nullopt};
  std::string text = written(diagnostic);
  EXPECT_EQ(text, "{\"kind\":\"error\",\"message\":\"say \\\"hi\\\"\\n\\tback"
                  "\\\\slash \\u0001 \xEF\xBF\xBD end\"}\n");
  llvm::Expected<llvm::json::Value> parsed =
      llvm::json::parse(llvm::StringRef(text).drop_back());
  EXPECT_TRUE(static_cast<bool>(parsed)) << llvm::toString(parsed.takeError());
}

TEST_F(JSONDiagnosticsTest, AnyOtherKindValueIsANote) {
  EXPECT_EQ(json::toJSON(static_cast<json::DiagnosticKind>(7)), "note");
}

} // namespace
