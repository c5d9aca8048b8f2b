//===- HLCFBytecodeTest.cpp - hlcf operations in bytecode
//------------------===//
//
// The properties of the loops and exits travel in MLIR's property encoding;
// a damaged or cut-off file gives an error, never a crash.
//
//===----------------------------------------------------------------------===//

#include "HLCFBytecodeTestSupport.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/OwningOpRef.h"
#include "mlir/Parser/Parser.h"

#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace mlir;
using namespace Q::HLCF;

namespace {

// Stores one module of nested hlcf loops as bytecode and reads it back whole, cut short and
// damaged. The tests take their bytes from the fixture's writer. readModule narrows the fixture's
// read to modules, and the readsBack override hands that stricter check to the inherited damage
// sweeps.
constexpr llvm::StringLiteral kProgram = R"(
  test_hlcf.func {
    %c = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
    %a = test_hlcf.constant 1 : i64
    %r = hlcf.loop "outer" (%x = %a : i64) -> i64 {
      hlcf.loop {
        hlcf.if %c {
          hlcf.break "outer" %x : i64
        } else {
          hlcf.yield
        }
        hlcf.continue
      } {unrollLevel = #hlcf<unroll_level full>}
      hlcf.continue "outer" %x : i64
    } {unrollLevel = 4 : i64}
    hlcf.loop {
      hlcf.break
    }
    test_hlcf.return %r : i64
  }
)";

class HLCFBytecodeTest : public Testing::HLCFBytecodeFixture {
protected:
  /// Reads `file` as stored files are read; only a module reads back.
  OwningOpRef<ModuleOp> readModule(llvm::StringRef file,
                                   std::vector<std::string> &errors) {
    OwningOpRef<Operation *> op = read(file, errors);
    // An operation of another kind also gives null, without adding an error; `op` still owns it
    // and destroys it on return.
    if (!op || !llvm::isa<ModuleOp>(*op))
      return {};
    // Ownership moves by release. Without it, both references would destroy the same operation.
    return OwningOpRef<ModuleOp>(llvm::cast<ModuleOp>(op.release()));
  }
  bool readsBack(llvm::StringRef file,
                 std::vector<std::string> &errors) override {
    // The sweeps call this virtual method, so damage that turns the module into some other
    // operation counts as a failed read.
    return static_cast<bool>(readModule(file, errors));
  }

  // The whole text is one element, so comparing two results compares the complete printed modules.
  static std::vector<std::string> print(ModuleOp module) {
    std::string text;
    llvm::raw_string_ostream os(text);
    module->print(os);
    return {text};
  }
};

TEST_F(HLCFBytecodeTest, PropertiesReadBack) {
  OwningOpRef<ModuleOp> module =
      parseSourceString<ModuleOp>(kProgram, &context);
  ASSERT_TRUE(module);
  std::vector<std::string> errors;
  OwningOpRef<ModuleOp> back = readModule(bytecodeOf(*module), errors);
  // The first error is printed only if there is one, since front() on an empty vector is
  // undefined.
  ASSERT_TRUE(back) << (errors.empty() ? "" : errors.front());
  EXPECT_EQ(print(*back), print(*module));
  std::vector<LoopOp> loops;
  back->walk([&](LoopOp loop) { loops.push_back(loop); });
  ASSERT_EQ(loops.size(), 3u);
  // Walked inner first: the unlabelled inner loop, the outer, the last.
  EXPECT_EQ(loops[0].getUnrollLevelValue(), -1);
  EXPECT_EQ(loops[1].getLabelAttr().getValue(), "outer");
  // This loop stores its level as a plain 4 : i64, not as an unroll level attribute, and that form
  // has to survive too.
  EXPECT_EQ(loops[1].getUnrollLevelValue(), 4);
  // Absent properties must come back absent, not as an empty label or a level of zero.
  EXPECT_FALSE(loops[2].getLabelAttr());
  EXPECT_FALSE(loops[2].getUnrollLevelAttr());
}

TEST_F(HLCFBytecodeTest, EveryTruncationFails) {
  OwningOpRef<ModuleOp> module =
      parseSourceString<ModuleOp>(kProgram, &context);
  ASSERT_TRUE(module);
  expectEveryTruncationFails(bytecodeOf(*module));
}

TEST_F(HLCFBytecodeTest, DamagedBytesNeverCrash) {
  OwningOpRef<ModuleOp> module =
      parseSourceString<ModuleOp>(kProgram, &context);
  ASSERT_TRUE(module);
  expectDamagedBytesNeverCrash(bytecodeOf(*module));
}

} // namespace
