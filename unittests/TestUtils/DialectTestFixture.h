//===- DialectTestFixture.h - An MLIR context with the system's dialects -===//
//
// The base of every test that builds, parses or verifies attributes and types
// of the system's dialects: every dialect of `Q::registerAllBROXDialects`.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_TESTUTILS_DIALECTTESTFIXTURE_H
#define UNITTESTS_TESTUTILS_DIALECTTESTFIXTURE_H

#include "BROX/ToolCommon/InitAllDialects.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/CO/IR/CODialect.h"
#include "Dialect/DebugInfo/IR/DebugInfoDialect.h"
#include "Dialect/HLCF/IR/HLCFDialect.h"
#include "Dialect/Interp/IR/InterpreterDialect.h"
#include "Dialect/LIT/IR/LITDialect.h"
#include "Dialect/POP/IR/POPDialect.h"
#include "Dialect/Q/IR/QDialect.h"
#include "IR/Support/BytecodeReading.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/Dialect/Index/IR/IndexDialect.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/Dialect/UB/IR/UBOps.h"
#include "mlir/IR/Attributes.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/DialectRegistry.h"
#include "mlir/IR/Location.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/IR/Types.h"
#include "mlir/IR/Verifier.h"
#include "mlir/Parser/Parser.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/MemoryBufferRef.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Q::Testing {

inline mlir::DialectRegistry getSystemDialects() {
  mlir::DialectRegistry registry;
  registerAllBROXDialects(registry);
  // The tests' stand-in functions; `func` is not one of the system's.
  registry.insert<mlir::func::FuncDialect>();
  return registry;
}

/// A context of its own with every dialect of the system loaded, for tests
/// that need a second one. Threading is off, as in every context of the
/// system.
inline std::unique_ptr<mlir::MLIRContext> makeSystemContext() {
  auto context = std::make_unique<mlir::MLIRContext>(
      getSystemDialects(), mlir::MLIRContext::Threading::DISABLED);
  context->loadAllAvailableDialects();
  return context;
}

/// Errors reported in `context` while `fn` runs, in order; they are caught
/// here rather than printed.
inline std::vector<std::string> collectErrors(mlir::MLIRContext &context,
                                              llvm::function_ref<void()> fn) {
  std::vector<std::string> errors;
  mlir::ScopedDiagnosticHandler handler(&context, [&](mlir::Diagnostic &diag) {
    if (diag.getSeverity() == mlir::DiagnosticSeverity::Error)
      errors.push_back(diag.str());
    return mlir::success();
  });
  fn();
  return errors;
}

/// The text MLIR's printer gives an attribute or type.
template <typename T> std::string printed(T value) {
  std::string text;
  llvm::raw_string_ostream(text) << value;
  return text;
}

class DialectTestFixture : public ::testing::Test {
protected:
  DialectTestFixture()
      : context(getSystemDialects(), mlir::MLIRContext::Threading::DISABLED) {
    context.loadAllAvailableDialects();
  }

  /// Runs `create` with an error emitter for checked builders and returns
  /// the one message it reported, or "" when it reported none.
  template <typename CreateFn> std::string diagnose(CreateFn create) {
    auto emitError = [this] {
      return mlir::emitError(mlir::UnknownLoc::get(&context));
    };
    std::vector<std::string> errors =
        collectErrors(context, [&] { (void)create(emitError); });
    EXPECT_LE(errors.size(), 1u);
    return errors.empty() ? std::string() : errors.front();
  }

  /// The attribute `text` spells; a parse error fails the test.
  mlir::Attribute parseAttr(llvm::StringRef text) {
    std::vector<std::string> errors;
    mlir::Attribute attr;
    errors = collectErrors(
        context, [&] { attr = mlir::parseAttribute(text, &context); });
    EXPECT_TRUE(attr) << text.str() << ": "
                      << (errors.empty() ? "" : errors.front());
    return attr;
  }

  /// The type `text` spells; a parse error fails the test.
  mlir::Type parseType(llvm::StringRef text) {
    std::vector<std::string> errors;
    mlir::Type type;
    errors =
        collectErrors(context, [&] { type = mlir::parseType(text, &context); });
    EXPECT_TRUE(type) << text.str() << ": "
                      << (errors.empty() ? "" : errors.front());
    return type;
  }

  /// The module `text` spells; a parse error fails the test.
  mlir::OwningOpRef<mlir::ModuleOp> parseModule(llvm::StringRef text) {
    mlir::OwningOpRef<mlir::ModuleOp> module;
    std::vector<std::string> errors = collectErrors(context, [&] {
      module = mlir::parseSourceString<mlir::ModuleOp>(text, &context);
    });
    EXPECT_TRUE(module) << (errors.empty() ? text.str() : errors.front());
    return module;
  }

public:
  /// The bytecode file of `op`.
  static std::string bytecodeOf(mlir::Operation *op) {
    std::string file;
    llvm::raw_string_ostream os(file);
    EXPECT_TRUE(mlir::succeeded(mlir::writeBytecodeToFile(op, os)));
    return file;
  }

protected:
  /// The op read from the bytecode `file` as stored files are read, and the
  /// errors reported on the way.
  std::pair<mlir::OwningOpRef<mlir::Operation *>, std::vector<std::string>>
  readBytecode(llvm::StringRef file) {
    mlir::OwningOpRef<mlir::Operation *> op;
    std::vector<std::string> errors = collectErrors(context, [&] {
      op = readOpFromBytecodeFile(llvm::MemoryBufferRef(file, "test"),
                                  mlir::ParserConfig(&context));
    });
    return {std::move(op), std::move(errors)};
  }

  /// Writes `op` as bytecode and reads it back as stored files are read: the
  /// copy verifies and prints as `op` does. Returns the file and the copy.
  std::pair<std::string, mlir::OwningOpRef<mlir::Operation *>>
  expectReadsBackFromBytecode(mlir::Operation *op) {
    std::string file = bytecodeOf(op);
    auto [read, errors] = readBytecode(file);
    EXPECT_TRUE(read) << (errors.empty() ? "no error" : errors.front());
    if (read) {
      EXPECT_TRUE(mlir::succeeded(mlir::verify(read.get())));
      auto text = [](mlir::Operation *op) {
        std::string out;
        llvm::raw_string_ostream os(out);
        op->print(os);
        return out;
      };
      EXPECT_EQ(text(read.get()), text(op));
    }
    return {std::move(file), std::move(read)};
  }

  /// Every truncation of the bytecode `file` reads nothing and says why.
  void expectEveryTruncationFails(llvm::StringRef file) {
    for (size_t size = 0; size < file.size(); ++size) {
      auto [op, errors] = readBytecode(file.take_front(size));
      EXPECT_FALSE(op) << "a file cut to " << size << " bytes read back";
      EXPECT_FALSE(errors.empty()) << "no error for " << size << " bytes";
    }
  }

  /// Reads the bytecode of `module` back with each of its bytes replaced in
  /// turn by 0x00, 0x01, 0x7f and 0xff; what reads is verified and printed.
  /// `onRead` gets the errors of each read.
  void readWithEveryByteDamaged(
      mlir::ModuleOp module,
      llvm::function_ref<void(llvm::ArrayRef<std::string>)> onRead) {
    std::string bytes = bytecodeOf(module);
    for (size_t i = 0; i < bytes.size(); ++i) {
      for (unsigned char value : {0x00, 0x01, 0x7f, 0xff}) {
        std::string damaged = bytes;
        if (static_cast<unsigned char>(damaged[i]) == value)
          continue;
        damaged[i] = static_cast<char>(value);
        std::vector<std::string> errors = collectErrors(context, [&] {
          mlir::ParserConfig config(&context);
          mlir::OwningOpRef<mlir::Operation *> op = readOpFromBytecodeFile(
              llvm::MemoryBufferRef(damaged, "damaged"), config);
          if (op && mlir::succeeded(mlir::verify(op.get())))
            (void)printed(*op);
        });
        onRead(errors);
      }
    }
  }

  /// The first operation named `name` in `module`, or null.
  static mlir::Operation *findOp(mlir::ModuleOp module, llvm::StringRef name) {
    mlir::Operation *found = nullptr;
    module->walk([&](mlir::Operation *op) {
      if (!found && op->getName().getStringRef() == name)
        found = op;
    });
    return found;
  }

  /// The attributes and types a walk of `attr`'s immediate sub-elements
  /// visits, printed.
  static std::vector<std::string> walked(mlir::Attribute attr) {
    std::vector<std::string> out;
    attr.walkImmediateSubElements(
        [&](mlir::Attribute sub) { out.push_back(printed(sub)); },
        [&](mlir::Type sub) { out.push_back(printed(sub)); });
    return out;
  }

  /// `attr` rebuilt from the sub-elements its walk produced.
  static mlir::Attribute rebuiltFromWalk(mlir::Attribute attr) {
    llvm::SmallVector<mlir::Attribute> attrs;
    llvm::SmallVector<mlir::Type> types;
    attr.walkImmediateSubElements(
        [&](mlir::Attribute a) { attrs.push_back(a); },
        [&](mlir::Type t) { types.push_back(t); });
    return attr.replaceImmediateSubElements(attrs, types);
  }

  mlir::MLIRContext context;
};

} // namespace Q::Testing

#endif // UNITTESTS_TESTUTILS_DIALECTTESTFIXTURE_H
