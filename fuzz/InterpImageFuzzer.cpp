//===- InterpImageFuzzer.cpp - Memory images entering a run ---------------===//
//
// The first byte chooses a target with 64-bit or 32-bit pointers; the rest is
// the text of an interp attribute after "#interp.". Whatever parses is
// carried into interpreter memory, out again and back in, so that every
// image the parser accepts reaches the checks of internalization.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "BROX/InitAllDialects.h"
#include "BROX/Interpreter/InterpreterState.h"
#include "BROX/Interpreter/MemoryTestState.h"
#include "Support/QDialect/DataLayout.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/DialectRegistry.h"

#include <string>

using namespace Q;

namespace {

TargetInfoAttr makeTarget(mlir::MLIRContext &context, llvm::StringRef text) {
  ErrorOr<Q::DataLayout> layout = Q::DataLayout::parse(text);
  if (!layout)
    __builtin_trap();
  return TargetInfoAttr::get(&context, llvm::Triple("x86_64-unknown-linux-gnu"),
                             "", "default", "", layout.takeValue(),
                             llvm::Reloc::Static, 0, std::nullopt, "", "", "");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Fuzz::RecycledContext contexts([](mlir::MLIRContext &context) {
    mlir::DialectRegistry registry;
    registerAllDialects(registry);
    context.appendDialectRegistry(registry);
    context.loadAllAvailableDialects();
  });
  if (size == 0)
    return 0;
  mlir::MLIRContext &context = contexts.get();
  std::string text = "#interp." + Fuzz::asText(data + 1, size - 1).str();
  mlir::Attribute image = mlir::parseAttribute(text, &context);
  if (!image)
    return 0;

  Testing::MemoryTestState state(makeTarget(
      context, data[0] & 1 ? "e-p:32:32-i64:64" : "e-p:64:64-i64:64"));
  mlir::Attribute values[] = {image};
  if (!state.internalizeMemory(values))
    return 0;
  // Whatever was placed must be carried out and in again.
  if (!state.externalizeMemory(values, std::nullopt))
    return 0;
  state.resetAfterRun();
  if (!state.internalizeMemory(values))
    __builtin_trap();
  return 0;
}
