//===- ConnectionFileTest.cpp - The client's connection file --------------===//

#include "BROX/Kernel/ConnectionFile.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <string>

using namespace kelvo::kernel;

namespace {

/// A file as jupyter_client writes it.
constexpr const char *kWritten = R"({
  "shell_port": 5001, "iopub_port": 5002, "stdin_port": 5003,
  "control_port": 5004, "hb_port": 5005, "ip": "127.0.0.1",
  "key": "a0b1", "transport": "tcp", "signature_scheme": "hmac-sha256",
  "kernel_name": "zarn"
})";

// Ports are JSON numbers in the file but strings in the result, so 5001 is expected as "5001".
TEST(ConnectionFileTest, ReadsWhatTheClientWrites) {
  Q::ErrorOr<ConnectionInfo> info = parseConnectionFile(kWritten);
  ASSERT_TRUE(info) << info.getError();
  EXPECT_EQ(info->transport, "tcp");
  EXPECT_EQ(info->ip, "127.0.0.1");
  EXPECT_EQ(info->shellPort, "5001");
  EXPECT_EQ(info->iopubPort, "5002");
  EXPECT_EQ(info->stdinPort, "5003");
  EXPECT_EQ(info->controlPort, "5004");
  EXPECT_EQ(info->hbPort, "5005");
  EXPECT_EQ(info->signatureScheme, "hmac-sha256");
  EXPECT_EQ(info->key, "a0b1");
}

// Without a scheme the parser falls back to hmac-sha256, and without a key it leaves the key
// empty. The ports here also cover the upper bound, 65535, which must still be accepted.
TEST(ConnectionFileTest, SigningFieldsMayBeLeftOut) {
  Q::ErrorOr<ConnectionInfo> info = parseConnectionFile(
      R"({"transport": "tcp", "ip": "0.0.0.0", "shell_port": 1,
          "iopub_port": 2, "stdin_port": 3, "control_port": 4,
          "hb_port": 65535})");
  ASSERT_TRUE(info) << info.getError();
  EXPECT_EQ(info->signatureScheme, "hmac-sha256");
  EXPECT_EQ(info->key, "");
  EXPECT_EQ(info->hbPort, "65535");
}

// One broken input and how its message must begin. The text is an owning string because most rows
// are built at run time from the good file.
struct Damage {
  const char *name;
  std::string text;
  const char *message;
};

// Swaps the first occurrence of a piece of the good file for another text, so each row differs
// from a valid file in one place. The piece must occur there exactly as written, spacing included;
// otherwise the row would not test the damage it names, and the expectation reports it.
std::string replaced(llvm::StringRef from, llvm::StringRef to) {
  std::string text = kWritten;
  size_t at = text.find(from.str());
  EXPECT_NE(at, std::string::npos) << from.str();
  return text.replace(at, from.size(), to.str());
}

TEST(ConnectionFileTest, EachDamageIsOneMessageWithoutTheLibrarysIds) {
  const Damage damages[] = {
      {"empty", "", "it is not JSON: parse error at line 1, column 1: "},
      {"cut", std::string(kWritten).substr(0, 40), "it is not JSON: "},
      {"array", "[1, 2]", "it is not a JSON object"},
      {"text", "\"tcp\"", "it is not a JSON object"},
      {"no transport", replaced(R"("transport": "tcp", )", ""),
       "it has no \"transport\" field"},
      {"no port", replaced(R"("hb_port": 5005, )", ""),
       "it has no \"hb_port\" field"},
      {"ip a number", replaced(R"("127.0.0.1")", "7"),
       "its \"ip\" field is not a text"},
      {"port a text", replaced("5001", "\"5001\""),
       "its \"shell_port\" field is not a port number"},
      {"port a fraction", replaced("5002", "50.5"),
       "its \"iopub_port\" field is not a port number"},
      {"port negative", replaced("5003", "-1"),
       "its \"stdin_port\" field, -1, is not a port number from 0 to 65535"},
      {"port too large", replaced("5004", "65536"),
       "its \"control_port\" field, 65536, is not a port number from 0 to "
       "65535"},
      {"port far too large", replaced("5004", "18446744073709551615"),
       "its \"control_port\" field, 18446744073709551615, is not a port "
       "number from 0 to 65535"},
      {"key a number", replaced(R"("a0b1")", "12"),
       "its \"key\" field is not a text"},
      {"scheme null", replaced(R"("hmac-sha256")", "null"),
       "its \"signature_scheme\" field is not a text"},
  };
  // The trace names the row in a failure, since all rows share the same assertions. A row that
  // parses after all ends the test at once, because there would be no error to read from it.
  for (const Damage &damage : damages) {
    SCOPED_TRACE(damage.name);
    Q::ErrorOr<ConnectionInfo> info = parseConnectionFile(damage.text);
    ASSERT_FALSE(info);
    std::string message = info.getError();
    // Only the beginning is compared, as messages for broken JSON go on with the parser's own
    // wording. The second check then makes sure that this wording does not carry the library's
    // exception id.
    EXPECT_THAT(message, ::testing::StartsWith(damage.message));
    EXPECT_THAT(message,
                ::testing::Not(::testing::HasSubstr("json.exception")));
  }
}

/// Every cut of a good file is refused, never taken in part.
TEST(ConnectionFileTest, EveryTruncationIsRefused) {
  std::string text = kWritten;
  // The loop stops before the closing brace, so no prefix it tries can be a complete object. The
  // empty prefix, length 0, is included.
  size_t end = text.rfind('}');
  for (size_t length = 0; length < end; ++length)
    EXPECT_FALSE(parseConnectionFile(llvm::StringRef(text).take_front(length)))
        << length;
}

} // namespace
