//===- TransformCacheValueFuzzer.cpp - Stored pass-pipeline values --------===//
//
// The first byte chooses what the rest is: a whole stored value, or the
// diagnostic records of a value whose bytecode is sound, so that inputs
// reach the records' decoder. The value is applied to a module as a cache
// hit would.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "BROX/TransformCache/TransformCache.h"

#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"
#include "llvm/Support/Endian.h"
#include "llvm/Support/raw_ostream.h"

#include <string>

using namespace Q;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Fuzz::RecycledContext contexts(
      [](mlir::MLIRContext &context) { context.allowUnregisteredDialects(); });
  if (size == 0)
    return 0;
  mlir::MLIRContext &context = contexts.get();
  mlir::OwningOpRef<mlir::ModuleOp> module =
      mlir::parseSourceString<mlir::ModuleOp>(
          R"mlir("test.op"() ({ "test.inner"() : () -> () }) : () -> ())mlir",
          &context);
  if (!module)
    std::abort();

  llvm::StringRef rest = Fuzz::asText(data + 1, size - 1);
  std::string value;
  if (data[0] & 1) {
    llvm::raw_string_ostream os(value);
    if (mlir::failed(mlir::writeBytecodeToFile(*module, os)))
      std::abort();
    uint64_t length = value.size();
    os << rest;
    char trailer[8];
    llvm::support::endian::write64le(trailer, length);
    os.write(trailer, 8);
  } else {
    value = rest.str();
  }
  (void)Cache::Detail::applyStoredPipelineValue(
      *module, *RCRef<Buffer>::create(llvm::StringRef(value)));
  return 0;
}
