//===- PrivateFolders.h - A process of its own folders ----------*- C++ -*-===//
//
// Test and fuzz processes must not read or write the user's folders or
// configuration: they set HOME, the XDG folders and TMPDIR to folders below
// a private root, forget every VANTREL_ setting, and move the folder all
// users share below that root too (it is not made here: a test that needs it
// makes it).
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_TESTUTILS_PRIVATEFOLDERS_H
#define UNITTESTS_TESTUTILS_PRIVATEFOLDERS_H

#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern char **environ;

namespace Q::Testing {

/// Points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and TMPDIR at
/// folders below `root` (made here), and unsets TEST_TMPDIR and every
/// VANTREL_ variable but VANTREL_SHARED_FOLDER, which names `root`/"shared".
inline void usePrivateFolders(llvm::StringRef root) {
  std::vector<std::string> names;
  for (char **entry = environ; *entry; ++entry) {
    std::string_view text(*entry);
    if (text.starts_with("VANTREL_"))
      names.emplace_back(text.substr(0, text.find('=')));
  }
  for (const std::string &name : names)
    unsetenv(name.c_str());
  unsetenv("TEST_TMPDIR");

  for (auto [variable, folder] : {std::pair{"HOME", "home"},
                                  {"XDG_CONFIG_HOME", "config"},
                                  {"XDG_DATA_HOME", "data"},
                                  {"XDG_CACHE_HOME", "cache"},
                                  {"TMPDIR", "tmp"}}) {
    llvm::SmallString<128> path(root);
    llvm::sys::path::append(path, folder);
    llvm::sys::fs::create_directories(path);
    setenv(variable, path.c_str(), 1);
  }
  llvm::SmallString<128> shared(root);
  llvm::sys::path::append(shared, "shared");
  setenv("VANTREL_SHARED_FOLDER", shared.c_str(), 1);
}

} // namespace Q::Testing

#endif // UNITTESTS_TESTUTILS_PRIVATEFOLDERS_H
