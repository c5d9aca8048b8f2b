//===- ReportUpload.cpp - Sending a crash report --------------------------===//

#include "Support/CrashReporting/CrashHandler.h"

#include "llvm/ADT/Twine.h"

#include <curl/curl.h>

using namespace Q;
using namespace Q::Crashpad;

static size_t discardAnswer(char *, size_t size, size_t count, void *) {
  return size * count;
}

ErrorOrSuccess Crashpad::uploadReport(llvm::StringRef url,
                                      llvm::StringRef body) {
  CURL *curl = curl_easy_init();
  if (!curl)
    return Error("unable to start an upload");
  std::string address = url.str();
  curl_slist *headers =
      curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // Certificates are always checked, whatever the environment says.
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // A proxy never stands between the handler and this machine itself.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT,
                   static_cast<long>(kUploadTimeout.count()));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                   static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discardAnswer);

  CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (code != CURLE_OK)
    return Error(llvm::Twine(curl_easy_strerror(code)));
  if (status < 200 || status > 299)
    return Error("the server answered with status " + llvm::Twine(status));
  return SuccessType();
}
