//===- InterpImageFuzzer.cpp - Memory images entering a run ---------------===//
//
// The first byte chooses a target with 64-bit or 32-bit pointers; the rest is
// the text of an interp attribute after "#interp.". Whatever parses is
// carried into interpreter memory, out again and back in, so that every
// image the parser accepts reaches the checks of internalization.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "BROX/ToolCommon/InitAllDialects.h"
#include "Dialect/Interp/IR/InterpreterState.h"
#include "Dialect/Interp/MemoryTestState.h"

#include "mlir/AsmParser/AsmParser.h"

#include <string>

using namespace Q;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  mlir::MLIRContext &context =
      Fuzz::contextWithRegistry<registerAllBROXDialects>();
  std::string text = "#interp." + Fuzz::asText(data + 1, size - 1).str();
  mlir::Attribute image = mlir::parseAttribute(text, &context);
  if (!image)
    return 0;

  TargetInfoAttr target = Testing::makeLayoutTarget(
      context, data[0] & 1 ? "e-p:32:32-i64:64" : "e-p:64:64-i64:64");
  if (!target)
    __builtin_trap();
  Testing::MemoryTestState state(target);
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
