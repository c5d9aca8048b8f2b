//===- PassOptionsTest.cpp - Creating the debug-info passes ---------------===//

#include "Dialect/DebugInfo/ToLLVM/DebugInfoToLLVM.h"
#include "Dialect/DebugInfo/Transforms/Passes.h"

#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <string>

namespace Q::DebugInfo {
namespace {

// Checks that option structs given to the pass factories end up in the passes' own options. Each
// pass is printed as pipeline text and the whole string is compared, so a changed pass argument or
// option name fails the test as well as a lost value.
std::string pipelineOf(mlir::Pass &pass) {
  std::string text;
  llvm::raw_string_ostream os(text);
  pass.printAsTextualPipeline(os);
  return text;
}

TEST(DebugInfoPassOptionsTest, OptionsReachThePasses) {
  auto lowering = createDebugInfoToLLVM(DebugInfoToLLVMOptions{true});
  EXPECT_EQ(lowering->getArgument(), "convert-debuginfo-to-llvm");
  EXPECT_EQ(lowering->getName(), "DebugInfoToLLVM");
  EXPECT_EQ(pipelineOf(*lowering),
            "convert-debuginfo-to-llvm{tradeoff-perf=true}");
  // Without an options struct the flag prints as false, so the true above can only have come from
  // the struct.
  EXPECT_EQ(pipelineOf(*createDebugInfoToLLVM()),
            "convert-debuginfo-to-llvm{tradeoff-perf=false}");

  auto strip = createDebugInfoStrip(DebugInfoStripOptions{true});
  EXPECT_EQ(strip->getName(), "DebugInfoStrip");
  EXPECT_EQ(pipelineOf(*strip), "debuginfo-strip{preserveLineTables=true}");
}

} // namespace
} // namespace Q::DebugInfo
