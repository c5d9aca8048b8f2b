//===- FuzzSupport.cpp - What every fuzz target shares --------------------===//

#include "FuzzSupport.h"

#include "TestUtils/PrivateFolders.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/OwningOpRef.h"
#include "mlir/Parser/Parser.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdlib>

using namespace Q;

// Gives the fuzz targets a private folder for the process, contexts that are replaced after a set
// number of inputs, and round-trip checks on printed IR. The checks share one shape: text that
// does not parse is ignored, and text that parses is printed, parsed again and printed again. A
// mismatch ends the process, which is how the fuzzer learns of a failing input. The two prints are
// compared with each other, not with the input, so a different spelling in the input does not
// count.
llvm::StringRef Fuzz::privateRoot() {
  // Never destroyed: the exit handler that removes the folder runs after
  // static destructors of objects made after it was registered.
  static const std::string &root = *new std::string([] {
    llvm::SmallString<128> path;
    if (llvm::sys::fs::createUniqueDirectory("kelvo-fuzz", path)) {
      llvm::errs() << "cannot create a private folder for fuzzing\n";
      std::abort();
    }
    Testing::usePrivateFolders(path);
    // The handler takes no captures because atexit accepts only a plain function pointer. When it
    // runs, the static is already initialized, so this call just returns the path.
    std::atexit([] { llvm::sys::fs::remove_directories(privateRoot()); });
    return std::string(path);
  }());
  return root;
}

bool Fuzz::writeFile(const llvm::Twine &path, llvm::StringRef contents) {
  llvm::SmallString<256> file;
  path.toVector(file);
  // Folders that already exist are no error here, so a target can write the same path for every
  // input.
  if (llvm::sys::fs::create_directories(llvm::sys::path::parent_path(file)))
    return false;
  std::error_code error;
  llvm::raw_fd_ostream os(file, error);
  if (error)
    return false;
  os << contents;
  return !os.has_error();
}

mlir::MLIRContext &Fuzz::RecycledContext::get() {
  // With 512 inputs per context, the call that makes the context leaves `used` at 0, the next 511
  // raise it to 511, and the one after reaches 512 and rebuilds. A reference from an earlier call
  // dangles after a rebuild.
  if (!context || ++used == inputsPerContext) {
    used = 0;
    // The handler unregisters itself from its context when destroyed, so it must go before the
    // assignment below destroys that context.
    silence.reset();
    context = std::make_unique<mlir::MLIRContext>(
        mlir::MLIRContext::Threading::DISABLED);
    setUp(*context);
    // Returning success marks a diagnostic as handled, so it goes no further. Installed after
    // `setUp`, the handler does not hide diagnostics of the setup itself.
    silence = std::make_unique<mlir::ScopedDiagnosticHandler>(
        context.get(), [](mlir::Diagnostic &) { return mlir::success(); });
  }
  return *context;
}

void Fuzz::requireTypeReadsBack(llvm::StringRef text,
                                mlir::MLIRContext &context,
                                const char *message) {
  mlir::Type type = mlir::parseType(text, &context);
  if (!type)
    return;
  std::string printed = print(type);
  mlir::Type again = mlir::parseType(printed, &context);
  if (!again || print(again) != printed)
    llvm::report_fatal_error(message);
}

void Fuzz::requireAttributeReadsBack(
    llvm::StringRef text, mlir::MLIRContext &context, const char *message,
    llvm::function_ref<bool(llvm::StringRef)> exempt) {
  mlir::Attribute attr = mlir::parseAttribute(text, &context);
  if (!attr)
    return;
  std::string printed = print(attr);
  if (exempt && exempt(printed))
    return;
  mlir::Attribute again = mlir::parseAttribute(printed, &context);
  if (!again || print(again) != printed)
    llvm::report_fatal_error(message);
}

int Fuzz::requireDialectTextReadsBack(const uint8_t *data, size_t size,
                                      mlir::MLIRContext &context,
                                      llvm::StringRef dialect) {
  if (size == 0)
    return 0;
  // Only the lowest bit counts: for a dialect "d", the bytes 0x01 ".x" give "!d.x", and 0x02 ".x"
  // give "#d.x".
  bool isType = data[0] & 1;
  std::string text =
      (isType ? "!" : "#") + dialect.str() + asText(data + 1, size - 1).str();
  std::string message = (dialect + (isType ? " type" : " attribute") +
                         " does not read back as printed")
                            .str();
  if (isType) {
    requireTypeReadsBack(text, context, message.c_str());
    return 0;
  }
  requireAttributeReadsBack(
      text, context, message.c_str(),
      [](llvm::StringRef printed) { return printed.contains("loc(\"\":"); });
  return 0;
}

static std::string printModule(mlir::ModuleOp module) {
  std::string text;
  llvm::raw_string_ostream os(text);
  module->print(os);
  return text;
}

int Fuzz::requireModuleTextReadsBack(const uint8_t *data, size_t size,
                                     mlir::MLIRContext &context) {
  // MLIR's lexer stops at a terminating null: the input gets one.
  requireModuleTextReadsBack(asText(data, size).str(), context);
  return 0;
}

void Fuzz::requireModuleTextReadsBack(const std::string &text,
                                      mlir::MLIRContext &context) {
  mlir::ParserConfig config(&context);
  mlir::OwningOpRef<mlir::ModuleOp> module =
      mlir::parseSourceString<mlir::ModuleOp>(text, config);
  // The parser config verifies by default, so a module that parses but fails verification also
  // comes back null and is ignored.
  if (!module)
    return;
  std::string first = printModule(*module);
  mlir::OwningOpRef<mlir::ModuleOp> reread =
      mlir::parseSourceString<mlir::ModuleOp>(first, config);
  // A verified module whose printed form does not read back, or reads back
  // as another module, is a finding.
  if (!reread || printModule(*reread) != first)
    abort();
}
