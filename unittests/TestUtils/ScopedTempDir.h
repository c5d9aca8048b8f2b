//===- ScopedTempDir.h - A private folder for one test ----------*- C++ -*-===//

#ifndef UNITTESTS_TESTUTILS_SCOPEDTEMPDIR_H
#define UNITTESTS_TESTUTILS_SCOPEDTEMPDIR_H

#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace Q::Testing {

/// A fresh, uniquely named folder below the temporary folder, removed with
/// everything in it when this goes away.
class ScopedTempDir {
public:
  explicit ScopedTempDir(llvm::StringRef prefix) { create(prefix); }
  ScopedTempDir(const ScopedTempDir &) = delete;
  ScopedTempDir &operator=(const ScopedTempDir &) = delete;
  // std::filesystem, unlike LLVM, also removes the fifos and sockets that
  // some tests make.
  ~ScopedTempDir() {
    std::error_code ec;
    if (!root.empty())
      std::filesystem::remove_all(std::string(root), ec);
  }

  llvm::StringRef path() const { return root; }

  /// `relative` below the folder.
  std::string at(llvm::StringRef relative) const {
    llvm::SmallString<128> result(root);
    llvm::sys::path::append(result, relative);
    return std::string(result);
  }

  /// Writes `text` to the file `relative`, making its folders first, and
  /// returns its path. A failure is reported as fatal, so that
  /// ASSERT_NO_FATAL_FAILURE around the call can stop the test.
  std::string write(llvm::StringRef relative, llvm::StringRef text = "") const {
    std::string file = at(relative);
    [&] {
      std::error_code ec =
          llvm::sys::fs::create_directories(llvm::sys::path::parent_path(file));
      ASSERT_FALSE(ec) << file << ": " << ec.message();
      llvm::raw_fd_ostream os(file, ec);
      ASSERT_FALSE(ec) << file << ": " << ec.message();
      os << text;
    }();
    return file;
  }

private:
  // A fatal failure here keeps a fixture's test from running; a test must
  // never write below an empty root, which would be the real "/".
  void create(llvm::StringRef prefix) {
    std::error_code ec = llvm::sys::fs::createUniqueDirectory(prefix, root);
    if (ec)
      root.clear();
    ASSERT_FALSE(ec) << "cannot create a temporary folder: " << ec.message();
  }

  llvm::SmallString<128> root;
};

} // namespace Q::Testing

#endif // UNITTESTS_TESTUTILS_SCOPEDTEMPDIR_H
