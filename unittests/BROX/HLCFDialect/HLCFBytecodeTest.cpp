//===- HLCFBytecodeTest.cpp - hlcf operations in bytecode
//------------------===//
//
// The properties of the loops and exits travel in MLIR's property encoding;
// a damaged or cut-off file gives an error, never a crash.
//
//===----------------------------------------------------------------------===//

#include "TestHLCFDialect.h"

#include "BROX/HLCFDialect/HLCFDialect.h"
#include "Support/MLIR/BytecodeReading.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/Bytecode/BytecodeReader.h"
#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/OwningOpRef.h"
#include "mlir/IR/Verifier.h"
#include "mlir/Parser/Parser.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace mlir;
using namespace Q::HLCF;
using Q::Testing::collectErrors;

namespace {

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

class HLCFBytecodeTest : public Q::Testing::DialectTestFixture {
protected:
  HLCFBytecodeTest() {
    DialectRegistry registry;
    Testing::registerTestHLCFDialect(registry);
    context.appendDialectRegistry(registry);
    context.loadAllAvailableDialects();
  }

  std::string write(Operation *op) {
    std::string file;
    llvm::raw_string_ostream os(file);
    EXPECT_TRUE(succeeded(writeBytecodeToFile(op, os)));
    return file;
  }

  /// Reads `file` as stored files are read, counts checked first, and
  /// verifies it; the errors it reports go to `errors`.
  OwningOpRef<ModuleOp> read(llvm::StringRef file,
                             std::vector<std::string> &errors) {
    OwningOpRef<Operation *> op;
    errors = collectErrors(context, [&] {
      op = Q::readOpFromBytecodeFile(llvm::MemoryBufferRef(file, "test"),
                                     ParserConfig(&context));
    });
    if (!op || !llvm::isa<ModuleOp>(*op))
      return {};
    return OwningOpRef<ModuleOp>(llvm::cast<ModuleOp>(op.release()));
  }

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
  OwningOpRef<ModuleOp> back = read(write(*module), errors);
  ASSERT_TRUE(back) << (errors.empty() ? "" : errors.front());
  EXPECT_EQ(print(*back), print(*module));
  std::vector<LoopOp> loops;
  back->walk([&](LoopOp loop) { loops.push_back(loop); });
  ASSERT_EQ(loops.size(), 3u);
  // Walked inner first: the unlabelled inner loop, the outer, the last.
  EXPECT_EQ(loops[0].getUnrollLevelValue(), -1);
  EXPECT_EQ(loops[1].getLabelAttr().getValue(), "outer");
  EXPECT_EQ(loops[1].getUnrollLevelValue(), 4);
  EXPECT_FALSE(loops[2].getLabelAttr());
  EXPECT_FALSE(loops[2].getUnrollLevelAttr());
}

TEST_F(HLCFBytecodeTest, EveryTruncationFails) {
  OwningOpRef<ModuleOp> module =
      parseSourceString<ModuleOp>(kProgram, &context);
  ASSERT_TRUE(module);
  std::string file = write(*module);
  for (size_t size = 0; size < file.size(); ++size) {
    std::vector<std::string> errors;
    OwningOpRef<ModuleOp> back =
        read(llvm::StringRef(file).take_front(size), errors);
    EXPECT_FALSE(back) << "read from " << size << " bytes";
    EXPECT_FALSE(errors.empty()) << "no error for " << size << " bytes";
  }
}

TEST_F(HLCFBytecodeTest, DamagedBytesNeverCrash) {
  OwningOpRef<ModuleOp> module =
      parseSourceString<ModuleOp>(kProgram, &context);
  ASSERT_TRUE(module);
  std::string file = write(*module);
  // Every byte, replaced by a few values: the file either fails with an
  // error or reads back as IR that verifies.
  unsigned failed = 0;
  for (size_t offset = 0; offset < file.size(); ++offset) {
    for (uint8_t value :
         {uint8_t(0), uint8_t(0xff), uint8_t(file[offset] ^ 1)}) {
      if (uint8_t(file[offset]) == value)
        continue;
      std::string damaged = file;
      damaged[offset] = char(value);
      std::vector<std::string> errors;
      OwningOpRef<ModuleOp> back = read(damaged, errors);
      if (!back) {
        EXPECT_FALSE(errors.empty()) << "no error at " << offset;
        ++failed;
      }
    }
  }
  EXPECT_GT(failed, 0u);
}

} // namespace
