//===- BinaryIdentityTest.cpp ---------------------------------------------===//

#include "Support/BinaryIdentity.h"

#include "TestUtils/ScopedEnvironment.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/Object/ELFObjectFile.h"
#include "llvm/Object/ObjectFile.h"

#include "gtest/gtest.h"

#include <cstdlib>
#include <optional>
#include <string>

using namespace Q;

namespace {

constexpr const char kGPUCompilerVariable[] = "VANTREL_NVPTX_COMPILER_PATH";

/// The build id as LLVM's object reader finds it in the section headers of
/// the executable file: a different route from the loaded program headers.
std::string readBuildIDFromExecutable() {
  auto object = llvm::object::ObjectFile::createObjectFile("/proc/self/exe");
  if (!object) {
    ADD_FAILURE() << llvm::toString(object.takeError());
    return {};
  }
  const auto *elf =
      llvm::dyn_cast<llvm::object::ELF64LEObjectFile>(object->getBinary());
  if (!elf) {
    ADD_FAILURE() << "the test binary is not a 64-bit little-endian ELF file";
    return {};
  }
  const auto &file = elf->getELFFile();
  auto sections = file.sections();
  if (!sections) {
    ADD_FAILURE() << llvm::toString(sections.takeError());
    return {};
  }
  for (const auto &section : *sections) {
    if (section.sh_type != llvm::ELF::SHT_NOTE)
      continue;
    std::optional<std::string> id;
    llvm::Error error = llvm::Error::success();
    for (const auto &note : file.notes(section, error)) {
      if (note.getType() == llvm::ELF::NT_GNU_BUILD_ID) {
        id = llvm::toHex(note.getDesc(section.sh_addralign),
                         /*LowerCase=*/true);
        break;
      }
    }
    if (error) {
      ADD_FAILURE() << llvm::toString(std::move(error));
      return {};
    }
    if (id)
      return *id;
  }
  ADD_FAILURE() << "the test binary has no build id note";
  return {};
}

bool isLowerHex(llvm::StringRef text) {
  return llvm::all_of(
      text, [](char c) { return llvm::isDigit(c) || (c >= 'a' && c <= 'f'); });
}

TEST(BinaryIdentityTest, IsTheBuildIDOfTheExecutable) {
  Testing::ScopedEnvironment env;
  env.unset(kGPUCompilerVariable);
  std::string expected = readBuildIDFromExecutable();
  // Every binary is linked with --build-id=sha1: 20 bytes.
  EXPECT_EQ(expected.size(), 40u);
  EXPECT_EQ(getBinaryID(), expected);
}

TEST(BinaryIdentityTest, GPUCompilerPathAddsItsDigest) {
  // XXH3-128 (seed 0) from xxHash's own implementation, written low half
  // first, each half least significant byte first. For the empty input the
  // digest is 0x99aa06d3014798d8'6001c324468d497f.
  struct Case {
    std::optional<const char *> value; // none: the variable is unset
    const char *suffix;
  };
  const Case cases[] = {
      {std::nullopt, ""},
      {"", "-7f498d4624c30160d8984701d306aa99"},
      {"/opt/ptx/bin/ptxas", "-71177aa24d66f47e6d3c219e1738d3c5"},
  };
  std::string id = readBuildIDFromExecutable();
  Testing::ScopedEnvironment env;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value ? *c.value : "(unset)");
    env.set(kGPUCompilerVariable, c.value);
    EXPECT_EQ(getBinaryID(), id + c.suffix);
  }
}

TEST(BinaryIdentityTest, DialectChecksumIsSHA256Text) {
  llvm::StringRef checksum = getZarnMlirDialectChecksum();
  EXPECT_EQ(checksum.size(), 64u);
  EXPECT_TRUE(isLowerHex(checksum)) << checksum.str();
  EXPECT_EQ(getZarnMlirDialectChecksum(), checksum.data());
}

} // namespace
