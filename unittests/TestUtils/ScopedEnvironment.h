//===- ScopedEnvironment.h - Environment changes for one scope --*- C++ -*-===//
//
// Tests change variables the code under test reads; whatever they change must
// be put back, even when an assertion ends the test early, or the next test in
// the same process starts from a different environment.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_TESTUTILS_SCOPEDENVIRONMENT_H
#define UNITTESTS_TESTUTILS_SCOPEDENVIRONMENT_H

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/StringRef.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Q::Testing {

/// Saves every variable it is told about, on its first mention, and restores
/// all of them (set or unset, as they were) when it goes away.
class ScopedEnvironment {
public:
  ScopedEnvironment() = default;
  /// Saves `names` up front, so that they are restored even when only the
  /// code under test changes them.
  explicit ScopedEnvironment(llvm::ArrayRef<const char *> names) {
    for (const char *name : names)
      save(name);
  }
  ScopedEnvironment(const ScopedEnvironment &) = delete;
  ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

  ~ScopedEnvironment() {
    for (const auto &[name, value] : llvm::reverse(saved)) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), /*overwrite=*/1);
      else
        ::unsetenv(name.c_str());
    }
  }

  /// Sets `name` to `value`; no value unsets it. An empty value is set: code
  /// may treat it differently from an unset variable.
  void set(llvm::StringRef name, std::optional<llvm::StringRef> value) {
    save(name);
    std::string key = name.str();
    if (value)
      ::setenv(key.c_str(), value->str().c_str(), /*overwrite=*/1);
    else
      ::unsetenv(key.c_str());
  }
  void unset(llvm::StringRef name) { set(name, std::nullopt); }

  /// Unsets every variable saved so far.
  void unsetAll() {
    for (const auto &entry : saved)
      ::unsetenv(entry.first.c_str());
  }

private:
  void save(llvm::StringRef name) {
    if (llvm::any_of(saved,
                     [&](const auto &entry) { return entry.first == name; }))
      return;
    std::string key = name.str();
    const char *value = std::getenv(key.c_str());
    saved.emplace_back(std::move(key), value ? std::optional<std::string>(value)
                                             : std::nullopt);
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

} // namespace Q::Testing

#endif // UNITTESTS_TESTUTILS_SCOPEDENVIRONMENT_H
