//===- LazyCurl.cpp - libcurl, loaded on its first use --------------------===//
//
// kelvo posts telemetry through libcurl, whose dependencies (TLS, LDAP,
// Kerberos, SSH and more) cost the loader more at start-up than any other
// library but LLVM's and clang's, while most runs never post at all. kelvo
// therefore defines the libcurl functions it calls itself: the first call
// opens libcurl and every call goes on to libcurl's own function. When
// libcurl cannot be opened, the calls fail as libcurl's own do when it
// cannot start, and `curl_easy_strerror` says why.
//
//===----------------------------------------------------------------------===//

#include <curl/curl.h>

#include <dlfcn.h>

#include <cstdarg>
#include <mutex>
#include <string>

namespace {

struct Curl {
  decltype(&::curl_global_init) globalInit = nullptr;
  decltype(&::curl_easy_strerror) easyStrerror = nullptr;
  decltype(&::curl_easy_init) easyInit = nullptr;
  decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
  decltype(&::curl_easy_setopt) easySetopt = nullptr;
  decltype(&::curl_easy_perform) easyPerform = nullptr;
  decltype(&::curl_easy_getinfo) easyGetinfo = nullptr;
  decltype(&::curl_slist_append) slistAppend = nullptr;
  decltype(&::curl_slist_free_all) slistFreeAll = nullptr;
  /// Why libcurl could not be had; empty when every function was found.
  std::string failure;
};

template <typename Function>
bool find(void *library, const char *name, Function &slot) {
  slot = reinterpret_cast<Function>(::dlsym(library, name));
  return slot != nullptr;
}

const Curl &curl() {
  static const Curl loaded = [] {
    Curl c;
    void *library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char *reason = ::dlerror();
      c.failure = std::string("cannot load libcurl: ") +
                  (reason ? reason : "unknown error");
      return c;
    }
    if (!find(library, "curl_global_init", c.globalInit) ||
        !find(library, "curl_easy_strerror", c.easyStrerror) ||
        !find(library, "curl_easy_init", c.easyInit) ||
        !find(library, "curl_easy_cleanup", c.easyCleanup) ||
        !find(library, "curl_easy_setopt", c.easySetopt) ||
        !find(library, "curl_easy_perform", c.easyPerform) ||
        !find(library, "curl_easy_getinfo", c.easyGetinfo) ||
        !find(library, "curl_slist_append", c.slistAppend) ||
        !find(library, "curl_slist_free_all", c.slistFreeAll))
      c.failure = "libcurl lacks a function kelvo calls";
    return c;
  }();
  return loaded;
}

bool available() { return curl().failure.empty(); }

} // namespace

// The signatures are libcurl's own, whose last named parameter of the two
// variadic functions is an enumeration; the x86-64 calling convention passes
// it in a register like an int, so va_start finds the arguments after it.
#pragma clang diagnostic ignored "-Wvarargs"

extern "C" {

CURLcode curl_global_init(long flags) {
  return available() ? curl().globalInit(flags) : CURLE_FAILED_INIT;
}

const char *curl_easy_strerror(CURLcode code) {
  return available() ? curl().easyStrerror(code) : curl().failure.c_str();
}

CURL *curl_easy_init(void) { return available() ? curl().easyInit() : nullptr; }

void curl_easy_cleanup(CURL *handle) {
  // Only a handle that libcurl made can reach here.
  if (handle)
    curl().easyCleanup(handle);
}

// The option's number says the type of its one argument: a long, an
// object or function pointer, a curl_off_t, or a pointer to a blob.
CURLcode curl_easy_setopt(CURL *handle, CURLoption option, ...) {
  if (!available())
    return CURLE_FAILED_INIT;
  va_list arguments;
  va_start(arguments, option);
  CURLcode result;
  if (option < CURLOPTTYPE_OBJECTPOINT)
    result = curl().easySetopt(handle, option, va_arg(arguments, long));
  else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB)
    result = curl().easySetopt(handle, option, va_arg(arguments, curl_off_t));
  else
    result = curl().easySetopt(handle, option, va_arg(arguments, void *));
  va_end(arguments);
  return result;
}

CURLcode curl_easy_perform(CURL *handle) {
  return available() ? curl().easyPerform(handle) : CURLE_FAILED_INIT;
}

// Every kind of information is written through a pointer.
CURLcode curl_easy_getinfo(CURL *handle, CURLINFO info, ...) {
  if (!available())
    return CURLE_FAILED_INIT;
  va_list arguments;
  va_start(arguments, info);
  void *destination = va_arg(arguments, void *);
  va_end(arguments);
  return curl().easyGetinfo(handle, info, destination);
}

curl_slist *curl_slist_append(curl_slist *list, const char *text) {
  return available() ? curl().slistAppend(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist *list) {
  if (list)
    curl().slistFreeAll(list);
}

} // extern "C"
