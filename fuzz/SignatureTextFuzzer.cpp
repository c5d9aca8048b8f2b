//===- SignatureTextFuzzer.cpp - Signatures, specs and partial bindings ---===//
//
// The first byte picks the reader: a parameter signature, a parameter spec
// or the body of a partial binding; the rest is its text. A signature that
// reads is printed and read again and must give the same types and list.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXPogList.h"
#include "Dialect/BROX/ValueTestDialect.h"

#include "Dialect/Q/IR/StreamAsmPrinter.h"

#include "mlir/AsmParser/AsmParser.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

#include <string>

using namespace Q;
using namespace Q::BROX;
using Q::Testing::ValueTestDialect;

// Feeds one text to one of three parameter parsers and passes what was read to the matching
// printer. All parsing goes through read, which installs the chosen parser as the test dialect's
// hook and then parses an attribute wrapped around the text. The parsers leave their results in
// locals of the entry point, which the printers use only after read has returned true. Only the
// signature case parses its printed text again.
MLIR_DEFINE_EXPLICIT_TYPE_ID(Q::Testing::ValueTestDialect)

namespace {

bool read(mlir::MLIRContext &context, llvm::StringRef body,
          llvm::function_ref<mlir::ParseResult(mlir::AsmParser &)> reader) {
  // The hook refers to this call's reader, so it is set before every parse. With the body "X" the
  // parser sees "#dvtest.value<X>"; reader must stop right before the final bracket, which is
  // taken here, or the read fails.
  ValueTestDialect::hook = [&](llvm::StringRef, mlir::AsmParser &parser) {
    return mlir::succeeded(reader(parser)) &&
           mlir::succeeded(parser.parseGreater());
  };
  // Swallows the diagnostics of rejected text until this function returns.
  mlir::ScopedDiagnosticHandler quiet(&context, [](mlir::Diagnostic &) {});
  return static_cast<bool>(
      mlir::parseAttribute(("#dvtest.value<" + body + ">").str(), &context));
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
  llvm::StringRef body = Fuzz::asText(data + 1, size - 1);

  // A first byte of 4 gives 4 % 3 = 1, the parameter spec.
  switch (data[0] % 3) {
  case 0: {
    llvm::SmallVector<mlir::Type> types;
    PogListAttr list;
    if (!read(context, body, [&](mlir::AsmParser &parser) {
          return parseOptionalParamSignature(parser, types, list);
        }))
      return 0;
    std::string printed;
    llvm::raw_string_ostream os(printed);
    StreamAsmPrinter printer(os);
    printOptionalParamSignature(printer, types, list, /*omitEmpty=*/false);
    // The second read fills fresh variables, so nothing left from the first read can make the
    // comparison pass.
    llvm::SmallVector<mlir::Type> againTypes;
    PogListAttr againList;
    // The read comes first in the condition: a printed text that fails to parse is reported
    // without looking at the results. Types and lists are uniqued in the shared context, so
    // comparing them compares identity.
    if (!read(context, printed,
              [&](mlir::AsmParser &parser) {
                return parseOptionalParamSignature(parser, againTypes,
                                                   againList);
              }) ||
        againTypes != types || againList != list)
      llvm::report_fatal_error("parameter signature does not read back: " +
                               llvm::Twine(printed));
    return 0;
  }
  case 1: {
    ParamDeclArrayAttr decls;
    PogListAttr list;
    if (!read(context, body, [&](mlir::AsmParser &parser) {
          return parseOptionalParameterSpec(parser, decls, list);
        }))
      return 0;
    std::string printed;
    llvm::raw_string_ostream os(printed);
    StreamAsmPrinter printer(os);
    // The evaluator is built over an empty list of values. The printed spec is dropped, so this
    // case exercises the printer without comparing its text.
    ParameterEvaluator evaluator(llvm::ArrayRef<mlir::TypedAttr>{});
    printOptionalParameterSpec(printer, decls.getValue(), list, evaluator);
    return 0;
  }
  default: {
    mlir::TypedAttr generator;
    llvm::SmallVector<mlir::TypedAttr> values;
    mlir::DenseBoolArrayAttr mask;
    if (!read(context, body, [&](mlir::AsmParser &parser) {
          return parseBindParams(parser, generator, values, mask, mlir::Type());
        }))
      return 0;
    std::string printed;
    llvm::raw_string_ostream os(printed);
    StreamAsmPrinter printer(os);
    // As with the spec, the printer only has to get through whatever the parser accepted; its text
    // is not read back.
    printBindParams(printer, generator, values, mask);
    return 0;
  }
  }
}
