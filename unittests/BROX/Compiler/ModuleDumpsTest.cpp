//===- ModuleDumpsTest.cpp - Text copies of a module between stages -------===//

#include "BROX/Compiler/ModuleDumps.h"

#include "BROX/Compiler/SaveAsmOutput.h"

#include "CompilerTestUtils.h"

#include "TestUtils/ScopedTempDir.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/MemoryBuffer.h"

#include "gtest/gtest.h"

#include <filesystem>

using namespace Q;
using namespace Q::BROX;

namespace {

using CompilerTesting::listFolder;

// Checks that `writeTempModule` saves a module's printed text under the prefix, the stage suffix,
// a hash of that text and the extension. Equal text therefore lands in one file and changed text
// in a new one, for LLVM and MLIR modules alike. An empty prefix succeeds, while a prefix in a
// missing folder fails.
TEST(ModuleDumpsTest, LLVMModule) {
  Testing::ScopedTempDir dir{"dumps"};
  llvm::LLVMContext context;
  llvm::Module module("m", context);
  // An empty prefix turns the dump off: it reports success and leaves the folder empty.
  EXPECT_TRUE(succeeded(writeTempModule("", ".pre-opt", module, ".ll")));
  EXPECT_TRUE(listFolder(dir.path()).empty());

  std::string prefix = dir.path().str() + "/t";
  ASSERT_TRUE(succeeded(writeTempModule(prefix, ".pre-opt", module, ".ll")));
  // The second write of the unchanged module hashes to the same name, so one file is expected
  // below, not two.
  ASSERT_TRUE(succeeded(writeTempModule(prefix, ".pre-opt", module, ".ll")));
  std::string text;
  llvm::raw_string_ostream os(text);
  // Printed here independently, to give both the expected contents and the input of the hash in
  // the name.
  module.print(os, nullptr);
  std::vector<std::string> names = listFolder(dir.path());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], "t.pre-opt." + hashTextForTemp(text) + ".ll");
  auto written = llvm::MemoryBuffer::getFile(dir.path().str() + "/" + names[0]);
  ASSERT_TRUE(bool(written));
  EXPECT_EQ((*written)->getBuffer(), text);

  // The source file name is part of the printed IR, so changing it alone changes the hash and adds
  // a second file.
  module.setSourceFileName("changed.zarn");
  ASSERT_TRUE(succeeded(writeTempModule(prefix, ".pre-opt", module, ".ll")));
  EXPECT_EQ(listFolder(dir.path()).size(), 2u);
}

TEST(ModuleDumpsTest, MLIRModule) {
  Testing::ScopedTempDir dir{"dumps"};
  mlir::MLIRContext context;
  mlir::OpBuilder builder(&context);
  mlir::OwningOpRef<mlir::ModuleOp> module =
      mlir::ModuleOp::create(builder.getUnknownLoc());
  EXPECT_TRUE(succeeded(writeTempModule("", ".pre-llvm-ir", *module, ".mlir")));
  std::string prefix = dir.path().str() + "/t";
  ASSERT_TRUE(
      succeeded(writeTempModule(prefix, ".pre-llvm-ir", *module, ".mlir")));
  std::vector<std::string> names = listFolder(dir.path());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(llvm::StringRef(names[0]).starts_with("t.pre-llvm-ir."));
  EXPECT_TRUE(llvm::StringRef(names[0]).ends_with(".mlir"));
  (*module)->setAttr("x", builder.getUnitAttr());
  // The added attribute shows in the printed module, so this write gets another name and the first
  // file remains.
  ASSERT_TRUE(
      succeeded(writeTempModule(prefix, ".pre-llvm-ir", *module, ".mlir")));
  EXPECT_EQ(listFolder(dir.path()).size(), 2u);
}

TEST(ModuleDumpsTest, MissingFolderFails) {
  Testing::ScopedTempDir dir{"dumps"};
  llvm::LLVMContext context;
  llvm::Module module("m", context);
  // The folder `none` does not exist. The write must report failure, and the empty listing
  // afterwards shows that it does not create the folder either.
  std::string prefix = dir.path().str() + "/none/t";
  EXPECT_TRUE(failed(writeTempModule(prefix, ".pre-opt", module, ".ll")));
  EXPECT_TRUE(listFolder(dir.path()).empty());
}

} // namespace
