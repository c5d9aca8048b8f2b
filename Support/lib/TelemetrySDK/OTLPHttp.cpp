//===- OTLPHttp.cpp - OTLP over HTTP with protobuf bodies -----------------===//

#include "Support/TelemetrySDK/OTLPHttp.h"

#include "Support/TelemetrySDK/InternalLog.h"

#include <curl/curl.h>

#include <mutex>

using namespace Q;
using namespace Q::Telemetry;

namespace {

size_t discardBody(char *, size_t size, size_t count, void *) {
  return size * count;
}

int abortWhenAsked(void *flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto *abort = static_cast<const std::atomic<bool> *>(flag);
  return abort && abort->load() ? 1 : 0;
}

} // namespace

ErrorOrSuccess Telemetry::postProtobuf(llvm::StringRef url,
                                       llvm::StringRef body,
                                       std::chrono::milliseconds timeout,
                                       const std::atomic<bool> *abort) {
  static std::once_flag curlInit;
  static CURLcode initResult = CURLE_OK;
  std::call_once(curlInit,
                 [] { initResult = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (initResult != CURLE_OK)
    return Error("cannot start the HTTP client: " +
                 std::string(curl_easy_strerror(initResult)));

  std::unique_ptr<CURL, void (*)(CURL *)> curl(curl_easy_init(),
                                               curl_easy_cleanup);
  if (!curl)
    return Error("cannot start the HTTP client");
  std::unique_ptr<curl_slist, void (*)(curl_slist *)> headers(
      curl_slist_append(nullptr, "Content-Type: application/x-protobuf"),
      curl_slist_free_all);
  if (!headers)
    return Error("cannot start the HTTP client");

  std::string address = url.str();
  CURL *handle = curl.get();
  char errorText[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS,
                   static_cast<long>(std::max<int64_t>(1, timeout.count())));
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_POST, 1L);
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                   static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, discardBody);
  if (abort) {
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, abortWhenAsked);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, abort);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  }

  CURLcode result = curl_easy_perform(handle);
  if (result != CURLE_OK)
    return Error("cannot post to '" + address + "': " +
                 (*errorText ? std::string(errorText)
                             : std::string(curl_easy_strerror(result))));
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299)
    return Error("'" + address + "' answered with HTTP status " +
                 std::to_string(status));
  return SuccessType();
}

/// Posts one encoded request for an exporter, logging the outcome.
static ExportResult exportRequest(const OtlpHttpExporterOptions &options,
                                  const std::string &body,
                                  std::atomic<bool> &isShutdown) {
  ErrorOrSuccess posted =
      postProtobuf(options.url, body, options.timeout, &isShutdown);
  if (!posted) {
    internalLog(InternalLogLevel::Error, posted.takeError().get());
    return ExportResult::Failure;
  }
  internalLog(InternalLogLevel::Debug, "exported to '" + options.url + "'");
  return ExportResult::Success;
}

ExportResult
OtlpHttpMetricExporter::Export(const ResourceMetrics &data) noexcept {
  if (isShutdown)
    return ExportResult::Failure;
  return exportRequest(options, encodeMetricsRequest(data), isShutdown);
}

bool OtlpHttpMetricExporter::Shutdown(std::chrono::microseconds) noexcept {
  isShutdown = true;
  return true;
}

ExportResult OtlpHttpLogRecordExporter::Export(
    std::span<std::unique_ptr<LogRecord>> records) noexcept {
  if (isShutdown)
    return ExportResult::Failure;
  return exportRequest(options, encodeLogsRequest(records), isShutdown);
}

bool OtlpHttpLogRecordExporter::Shutdown(std::chrono::microseconds) noexcept {
  isShutdown = true;
  return true;
}
