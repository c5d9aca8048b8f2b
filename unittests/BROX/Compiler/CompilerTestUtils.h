//===- CompilerTestUtils.h - What the object compiler tests share -*- C++
//-*-===//

#ifndef UNITTESTS_BROX_COMPILER_COMPILERTESTUTILS_H
#define UNITTESTS_BROX_COMPILER_COMPILERTESTUTILS_H

#include "BROX/ToolCommon/CompilationOptions.h"

#include "llvm/ADT/StringRef.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace Q::BROX::CompilerTesting {

/// The drivers' record for `triple`, at `level`.
inline CompilationOptions
hostOptions(unsigned level = 3, std::string triple = "x86_64-unknown-linux-gnu",
            std::string cpu = "x86-64") {
  return CompilationOptions(
      level, CompilationOptions::DebugInfoLevel::None, std::nullopt,
      Sanitizers::None, std::move(triple), std::move(cpu), "", "", 20, false,
      CompilationOptions::ErrorVerboseLevel::SimpleParams, 1,
      CompilationOptions::DebugInfoLanguage::Zarn, "", {});
}

/// The names in `dir`, sorted.
inline std::vector<std::string> listFolder(llvm::StringRef dir) {
  std::vector<std::string> out;
  for (auto &entry : std::filesystem::directory_iterator(dir.str()))
    out.push_back(entry.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

} // namespace Q::BROX::CompilerTesting

#endif // UNITTESTS_BROX_COMPILER_COMPILERTESTUTILS_H
