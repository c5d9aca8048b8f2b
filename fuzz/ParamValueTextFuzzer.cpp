//===- ParamValueTextFuzzer.cpp - Parameter values as text ----------------===//
//
// The first byte picks the contextual type, the rest is the text of a value.
// Every value that reads is printed and read again, and must be the same
// value.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/BROXUtils.h"
#include "Dialect/BROX/ValueTestDialect.h"

#include "Dialect/Q/IR/StreamAsmPrinter.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/BuiltinTypes.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

#include <string>

using namespace Q;
using namespace Q::BROX;
using Q::Testing::ValueTestDialect;

// Runs the parameter value parser and printer against each other through a test attribute whose
// parsing is handed to a hook. The entry point passes the text to readValue, and text that does
// not parse ends the run quietly. A value that was read is printed and goes through readValue
// again with the same type and context.
MLIR_DEFINE_EXPLICIT_TYPE_ID(Q::Testing::ValueTestDialect)

namespace {

mlir::TypedAttr readValue(mlir::MLIRContext &context, llvm::StringRef body,
                          mlir::Type type) {
  mlir::TypedAttr value;
  // The lambda stores its result in this call's local by reference, so the hook is set anew before
  // each parse. It also consumes the closing bracket added below, so leftover text after the value
  // fails the read.
  ValueTestDialect::hook = [&](llvm::StringRef, mlir::AsmParser &parser) {
    return mlir::succeeded(parseParamValue(parser, value, type)) &&
           mlir::succeeded(parser.parseGreater());
  };
  mlir::ScopedDiagnosticHandler quiet(&context, [](mlir::Diagnostic &) {});
  if (!mlir::parseAttribute(("#dvtest.value<" + body + ">").str(), &context))
    return {};
  return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  static Fuzz::RecycledContext contexts([](mlir::MLIRContext &context) {
    context.getOrLoadDialect<ValueTestDialect>();
    context.getOrLoadDialect<BROXDialect>();
  });
  mlir::MLIRContext &context = contexts.get();
  mlir::Type types[] = {
      mlir::IndexType::get(&context),
      mlir::IntegerType::get(&context, 1),
      mlir::IntegerType::get(&context, 32),
      DTypeType::get(&context),
      StringType::get(&context),
  };
  // A first byte of 7 gives 7 % 5 = 2, the 32-bit integer.
  mlir::Type type = types[data[0] % std::size(types)];
  llvm::StringRef body = Fuzz::asText(data + 1, size - 1);

  mlir::TypedAttr value = readValue(context, body, type);
  if (!value)
    return 0;
  std::string printed;
  llvm::raw_string_ostream os(printed);
  StreamAsmPrinter printer(os);
  printParamValue(printer, value);
  // Attributes are uniqued in their context, so this compares identity. A failed second read gives
  // a null attribute, which differs from value and is reported too.
  if (readValue(context, printed, type) != value)
    llvm::report_fatal_error("parameter value does not read back: " +
                             llvm::Twine(printed));
  return 0;
}
