//===- LazyCurlTest.cpp - libcurl opened on its first use -----------------===//
//
// The telemetry's HTTP post runs through kelvo's own definitions of the
// libcurl functions, which open libcurl and pass every call on: each option
// kind the post sets (long, pointer, function, curl_off_t) and the status it
// reads back must arrive as libcurl's own functions would receive them.
//
//===----------------------------------------------------------------------===//

#include "Support/TelemetrySDK/OTLPHttp.h"
#include "TestUtils/LoopbackHTTPServer.h"
#include "TestUtils/ScopedEnvironment.h"

#include "llvm/ADT/StringRef.h"

#include "gtest/gtest.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;
using Q::ErrorOrSuccess;

/// The file that defines the function at `address`.
std::string definingFile(const void *address) {
  Dl_info info{};
  if (!::dladdr(address, &info) || !info.dli_fname)
    return "";
  return info.dli_fname;
}

TEST(LazyCurlTest, TheProgramDefinesTheFunctions) {
  std::string program =
      definingFile(reinterpret_cast<const void *>(&definingFile));
  ASSERT_FALSE(program.empty());
  for (const void *function :
       {reinterpret_cast<const void *>(&curl_easy_init),
        reinterpret_cast<const void *>(&curl_easy_setopt),
        reinterpret_cast<const void *>(&curl_easy_getinfo),
        reinterpret_cast<const void *>(&curl_slist_append)})
    EXPECT_EQ(definingFile(function), program);
}

TEST(LazyCurlTest, PostsThroughTheOpenedLibrary) {
  Q::Testing::ScopedEnvironment env;
  env.set("NO_PROXY", "*");
  Q::Testing::RefusingLoopbackPort refusing;
  Q::Testing::LoopbackHTTPServer notFound(404), fine(200);
  ASSERT_TRUE(refusing.ok() && notFound.ok() && fine.ok());
  struct Case {
    std::string url;
    const char *errorPart; // null: success
  } cases[] = {
      {fine.url() + "/v1/logs", nullptr},
      {notFound.url() + "/v1/logs", "HTTP status 404"},
      {refusing.url() + "/v1/logs", "cannot post to"},
      {"ftp://127.0.0.1/x", "cannot post to"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.url);
    ErrorOrSuccess posted = Q::Telemetry::postProtobuf(c.url, "a body", 3000ms);
    if (!c.errorPart) {
      EXPECT_TRUE(posted) << posted.getError();
      continue;
    }
    ASSERT_FALSE(posted);
    EXPECT_NE(llvm::StringRef(posted.getError()).find(c.errorPart),
              llvm::StringRef::npos)
        << posted.getError();
    (void)posted.takeError();
  }
  // The body's length went as a curl_off_t and its header as a list.
  ASSERT_EQ(fine.requests().size(), 1u);
  EXPECT_EQ(fine.requests()[0].body, "a body");
  EXPECT_EQ(fine.requests()[0].contentType, "application/x-protobuf");
  EXPECT_NE(::dlopen("libcurl.so.4", RTLD_LAZY | RTLD_NOLOAD), nullptr);
}

} // namespace
