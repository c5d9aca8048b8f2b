//===- ConnectionFile.cpp - The notebook client's connection file ---------===//

#include "BROX/Kernel/ConnectionFile.h"

#include "nlohmann/json.hpp"

#include <array>
#include <utility>

using namespace kelvo::kernel;

namespace {

/// The JSON library's message without the exception's id, which means
/// nothing to a user ("[json.exception.parse_error.101] parse error at ...").
std::string withoutExceptionId(const char *what) {
  llvm::StringRef text(what);
  if (text.starts_with("[json.exception.")) {
    // Text without the closing bracket is returned whole.
    size_t close = text.find("] ");
    if (close != llvm::StringRef::npos)
      text = text.drop_front(close + 2);
  }
  return text.str();
}

// An absent optional field reads as an empty text, so the caller cannot tell the two apart. A
// field of the wrong kind is an error even when it is optional.
Q::ErrorOr<std::string> readText(const nlohmann::json &object, const char *name,
                                 bool required) {
  auto found = object.find(name);
  if (found == object.end()) {
    if (required)
      return Q::Error(std::string("it has no \"") + name + "\" field");
    return std::string();
  }
  if (!found->is_string())
    return Q::Error(std::string("its \"") + name + "\" field is not a text");
  return found->get<std::string>();
}

// The port is checked as a number but returned as decimal text. A fraction such as 8888.0 is
// refused, because the library does not count it as an integer.
Q::ErrorOr<std::string> readPort(const nlohmann::json &object,
                                 const char *name) {
  auto found = object.find(name);
  if (found == object.end())
    return Q::Error(std::string("it has no \"") + name + "\" field");
  if (!found->is_number_integer())
    return Q::Error(std::string("its \"") + name +
                    "\" field is not a port number");
  bool fits;
  std::string value;
  // The parser keeps non-negative integers as unsigned and negative ones as signed. Reading each
  // in its own type keeps the value in the message true: -1 is reported as -1 and not as a huge
  // unsigned number. 0 passes, 70000 does not.
  if (found->is_number_unsigned()) {
    uint64_t port = found->get<uint64_t>();
    fits = port <= 65535;
    value = std::to_string(port);
  } else {
    int64_t port = found->get<int64_t>();
    fits = port >= 0 && port <= 65535;
    value = std::to_string(port);
  }
  if (!fits)
    return Q::Error(std::string("its \"") + name + "\" field, " + value +
                    ", is not a port number from 0 to 65535");
  return value;
}

} // namespace

// The first problem found is the one returned, in the order JSON syntax, object, transport and ip,
// ports, signature scheme, key. Each field's kind is tested before its value is read, so a wrong
// kind becomes an error value and not an exception.
Q::ErrorOr<ConnectionInfo>
kelvo::kernel::parseConnectionFile(llvm::StringRef text) {
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception &error) {
    return Q::Error("it is not JSON: " + withoutExceptionId(error.what()));
  }
  if (!document.is_object())
    return Q::Error("it is not a JSON object");

  ConnectionInfo info;
  // Each pair ties a field's name to the place its value goes. The pointers lead into the local
  // `info`, so the tables must not outlive it.
  std::array<std::pair<std::string *, const char *>, 2> texts{
      {{&info.transport, "transport"}, {&info.ip, "ip"}}};
  for (auto [field, name] : texts) {
    Q::ErrorOr<std::string> read = readText(document, name, true);
    if (!read)
      return read.takeError();
    *field = read.takeValue();
  }
  std::array<std::pair<std::string *, const char *>, 5> ports{
      {{&info.controlPort, "control_port"},
       {&info.shellPort, "shell_port"},
       {&info.stdinPort, "stdin_port"},
       {&info.iopubPort, "iopub_port"},
       {&info.hbPort, "hb_port"}}};
  for (auto [field, name] : ports) {
    Q::ErrorOr<std::string> read = readPort(document, name);
    if (!read)
      return read.takeError();
    *field = read.takeValue();
  }
  Q::ErrorOr<std::string> scheme =
      readText(document, "signature_scheme", false);
  if (!scheme)
    return scheme.takeError();
  // A missing scheme and an empty one both come to the default.
  info.signatureScheme = scheme->empty() ? "hmac-sha256" : scheme.takeValue();
  // A missing key is no error.
  Q::ErrorOr<std::string> key = readText(document, "key", false);
  if (!key)
    return key.takeError();
  info.key = key.takeValue();
  return info;
}
