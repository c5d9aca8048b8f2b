//===- BROXOpsTestSupport.h - Fixture of the operation tests ---*- C++ -*-===//
//
// Modules of core operations parsed from text, their printed form, the
// errors their verification reports and their bytecode files.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_BROX_BROXOPS_BROXOPSTESTSUPPORT_H
#define UNITTESTS_BROX_BROXOPS_BROXOPSTESTSUPPORT_H

#include "Dialect/BROX/IR/BROXOps.h"
#include "IR/Support/BytecodeReading.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/Bytecode/BytecodeWriter.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/OwningOpRef.h"
#include "mlir/IR/Verifier.h"
#include "mlir/Parser/Parser.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Q::Testing {

class BROXOpsTest : public DialectTestFixture {
protected:
  /// The module `text` spells, verified; a parse or verification error
  /// fails the test and gives null.
  mlir::OwningOpRef<mlir::ModuleOp> parseModule(llvm::StringRef text) {
    mlir::OwningOpRef<mlir::ModuleOp> module;
    std::vector<std::string> errors = collectErrors(context, [&] {
      module = mlir::parseSourceString<mlir::ModuleOp>(text, &context);
    });
    EXPECT_TRUE(module) << text.str() << "\n"
                        << (errors.empty() ? "" : errors.front());
    return module;
  }

  /// The errors that parsing and verifying `text` reports, in order.
  std::vector<std::string> errorsOf(llvm::StringRef text) {
    return collectErrors(context, [&] {
      (void)mlir::parseSourceString<mlir::ModuleOp>(text, &context);
    });
  }

  /// The custom form of `op`.
  static std::string printedOp(mlir::Operation *op) {
    std::string text;
    llvm::raw_string_ostream os(text);
    op->print(os);
    return text;
  }

  /// Every byte of the bytecode `file`, replaced in turn by values that
  /// break counts, indices and flags: the file is refused with an error or
  /// reads back as IR that the verifier judges and that prints, and some of
  /// the damage is refused.
  void expectDamagedBytesHandled(llvm::StringRef file) {
    unsigned refused = 0;
    for (size_t at = 0; at < file.size(); ++at) {
      auto byte = static_cast<uint8_t>(file[at]);
      for (unsigned value : {0x00u, 0x01u, 0x7fu, 0x80u, 0xffu, byte ^ 0x01u,
                             byte ^ 0x80u, byte ^ 0xffu}) {
        if (value == byte)
          continue;
        std::string damaged = file.str();
        damaged[at] = static_cast<char>(value);
        auto [op, errors] = readBytecode(damaged);
        if (!op) {
          EXPECT_FALSE(errors.empty())
              << "no error for damage at byte " << at << " to " << value;
          ++refused;
          continue;
        }
        bool verifies = false;
        (void)collectErrors(
            context, [&] { verifies = mlir::succeeded(mlir::verify(*op)); });
        if (verifies)
          EXPECT_FALSE(printedOp(op.get()).empty());
      }
    }
    EXPECT_GT(refused, 0u);
  }

  /// The first operation of class `OpT` in `module`, or null.
  template <typename OpT> static OpT firstOf(mlir::ModuleOp module) {
    OpT found;
    module.walk([&](OpT op) {
      found = op;
      return mlir::WalkResult::interrupt();
    });
    return found;
  }
};

} // namespace Q::Testing

#endif // UNITTESTS_BROX_BROXOPS_BROXOPSTESTSUPPORT_H
