//===- DTypeValueTextFuzzer.cpp - Element values of SIMD constants as text ===//
//
// The first byte is a dtype code (any byte), the second an element count, the
// rest the text of a value list without its "<". Every list that reads is
// printed and read again, and must give the same values.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "Dialect/BROX/IR/DTypeValueSyntax.h"
#include "Dialect/BROX/ValueTestDialect.h"

#include "Dialect/Q/IR/StreamAsmPrinter.h"

#include "mlir/AsmParser/AsmParser.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

#include <string>

using namespace Q;
using namespace Q::BROX;
using Q::Testing::ValueTestDialect;

MLIR_DEFINE_EXPLICIT_TYPE_ID(Q::Testing::ValueTestDialect)

namespace {

bool readList(mlir::MLIRContext &context, llvm::StringRef body, BROXDType dtype,
              uint64_t count, llvm::SmallVectorImpl<DTypeValue> &values) {
  ValueTestDialect::hook = [&](llvm::StringRef, mlir::AsmParser &parser) {
    return mlir::succeeded(parseDTypeValues(parser, values, dtype, count));
  };
  return static_cast<bool>(
      mlir::parseAttribute(("#dvtest.list<" + body + ">").str(), &context));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2)
    return 0;
  static Fuzz::RecycledContext contexts([](mlir::MLIRContext &context) {
    context.getOrLoadDialect<ValueTestDialect>();
  });
  mlir::MLIRContext &context = contexts.get();
  BROXDType dtype(data[0]);
  uint64_t count = data[1];
  llvm::StringRef body = Fuzz::asText(data + 2, size - 2);

  llvm::SmallVector<DTypeValue> values;
  if (!readList(context, body, dtype, count, values))
    return 0;

  std::string printed;
  llvm::raw_string_ostream os(printed);
  StreamAsmPrinter printer(os);
  printDTypeValues(printer, values, dtype);
  llvm::SmallVector<DTypeValue> again;
  if (!readList(context, printed, dtype, count, again) || again != values)
    llvm::report_fatal_error("element values do not read back: " +
                             llvm::Twine(printed));
  return 0;
}
