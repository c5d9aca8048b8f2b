//===- REPLWrapperLibrary.h - What a REPL wrapper imports ------*- C++ -*-===//
//
// The REPL wrapper text of the tooling library imports `std.memory`,
// `std.python.python` and calls a two-argument `print`, which the front
// end's test library lacks. Tests that parse REPL expressions copy that
// library into their own folder and add stand-ins for the three.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_TESTUTILS_REPLWRAPPERLIBRARY_H
#define UNITTESTS_TESTUTILS_REPLWRAPPERLIBRARY_H

#include "TestUtils/ScopedTempDir.h"

#include "llvm/Support/MemoryBuffer.h"

#include "gtest/gtest.h"

#include <filesystem>
#include <string>

namespace Q::Testing {

/// Copies the library folder `std` under `inputs` to `root`/std in `tree`
/// and adds what the REPL wrapper imports. Fails the test when the
/// library's prelude cannot be read.
inline void writeREPLWrapperLibrary(const ScopedTempDir &tree,
                                    const std::string &inputs,
                                    const std::string &root) {
  namespace fs = std::filesystem;
  fs::create_directories(tree.at(root));
  fs::copy(fs::path(inputs) / "std", tree.at(root + "/std"),
           fs::copy_options::recursive);
  tree.write(root + "/std/memory.zarn", "struct Pointer:\n    var _v: Int\n\n"
                                        "struct UnsafePointer:\n"
                                        "    var _v: Int\n");
  tree.write(root + "/std/python/__init__.zarn");
  tree.write(root + "/std/python/python.zarn",
             "struct Python:\n    var _v: Int\n");
  auto prelude =
      llvm::MemoryBuffer::getFile(tree.at(root + "/std/prelude.zarn"));
  ASSERT_TRUE(prelude);
  tree.write(root + "/std/prelude.zarn",
             (*prelude)->getBuffer().str() +
                 "\n\ndef print[A: AnyType, B: AnyType](a: A, b: B):\n"
                 "    pass\n");
}

} // namespace Q::Testing

#endif // UNITTESTS_TESTUTILS_REPLWRAPPERLIBRARY_H
