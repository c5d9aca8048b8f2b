//===- HLCFBytecodeTestSupport.h - hlcf IR through bytecode -----*- C++ -*-===//
//
// The fixture of the tests that store `hlcf` IR as bytecode: it writes a
// module, reads files back as stored files are read, and runs the damage
// sweeps (every truncation, damaged bytes) that every reader gets.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_BROX_HLCFDIALECT_HLCFBYTECODETESTSUPPORT_H
#define UNITTESTS_BROX_HLCFDIALECT_HLCFBYTECODETESTSUPPORT_H

#include "HLCFTestContext.h"

#include "Dialect/HLCF/IR/HLCFDialect.h"
#include "IR/Support/BytecodeReading.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/OwningOpRef.h"
#include "mlir/Parser/Parser.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Q::HLCF::Testing {

class HLCFBytecodeFixture : public Q::Testing::DialectTestFixture {
protected:
  HLCFBytecodeFixture() { loadTestHLCFDialect(context); }

  /// Reads `bytes` as stored files are read, counts checked first, and
  /// verifies it; the errors it reports go to `errors`.
  mlir::OwningOpRef<mlir::Operation *> read(llvm::StringRef bytes,
                                            std::vector<std::string> &errors) {
    mlir::OwningOpRef<mlir::Operation *> op;
    errors = Q::Testing::collectErrors(context, [&] {
      op = Q::readOpFromBytecodeFile(llvm::MemoryBufferRef(bytes, "test"),
                                     mlir::ParserConfig(&context));
    });
    return op;
  }

  /// Whether `bytes` read back as the IR a test expects; by default any
  /// operation will do.
  virtual bool readsBack(llvm::StringRef bytes,
                         std::vector<std::string> &errors) {
    return static_cast<bool>(read(bytes, errors));
  }

  /// `file` cut short at every length fails with an error.
  void expectEveryTruncationFails(llvm::StringRef file) {
    for (size_t size = 0; size < file.size(); ++size) {
      std::vector<std::string> errors;
      EXPECT_FALSE(readsBack(file.take_front(size), errors))
          << "read from " << size << " bytes";
      EXPECT_FALSE(errors.empty()) << "no error for " << size << " bytes";
    }
  }

  /// Every byte of `file`, replaced by a few values: the file either fails
  /// with an error or reads back as IR that verifies, and some damage fails.
  void expectDamagedBytesNeverCrash(const std::string &file) {
    unsigned failed = 0;
    for (size_t offset = 0; offset < file.size(); ++offset) {
      for (uint8_t value :
           {uint8_t(0), uint8_t(0xff), uint8_t(file[offset] ^ 1)}) {
        if (uint8_t(file[offset]) == value)
          continue;
        std::string damaged = file;
        damaged[offset] = char(value);
        std::vector<std::string> errors;
        if (!readsBack(damaged, errors)) {
          EXPECT_FALSE(errors.empty()) << "no error at " << offset;
          ++failed;
        }
      }
    }
    EXPECT_GT(failed, 0u);
  }
};

} // namespace Q::HLCF::Testing

#endif // UNITTESTS_BROX_HLCFDIALECT_HLCFBYTECODETESTSUPPORT_H
