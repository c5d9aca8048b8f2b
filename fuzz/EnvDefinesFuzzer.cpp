//===- EnvDefinesFuzzer.cpp - -D defines of the compile-time environment
//---===//
//
// The input is a list of defines, one a line. Every list that parses must
// hold each defined name once, answer it as defined, keep integer defines
// exactly, and be unchanged by merging with itself.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXDialect.h"

#include "mlir/IR/BuiltinTypes.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/ErrorHandling.h"

#include <string>
#include <vector>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  MLIRContext &context = Fuzz::contextWith<BROXDialect>();
  llvm::SmallVector<llvm::StringRef> lines;
  Fuzz::asText(data, size).split(lines, '\n');
  std::vector<std::string> defines(lines.begin(), lines.end());

  ErrorOr<EnvAttr> env = EnvAttr::parseDefines(&context, defines);
  if (env.isError()) {
    if (llvm::StringRef(env.getError()).empty())
      llvm::report_fatal_error("a refused define list has no message");
    return 0;
  }
  if (env->getValues().size() != defines.size())
    llvm::report_fatal_error("a define was lost or duplicated");
  if (env->extend(*env) != *env)
    llvm::report_fatal_error("merging an environment with itself changed it");

  Type flag = IntegerType::get(&context, 1);
  for (llvm::StringRef define : lines) {
    auto [name, valueText] = define.split('=');
    ErrorOr<TypedAttr> defined = env->queryValue(name, flag);
    if (defined.isError() || *defined != BoolAttr::get(&context, true))
      llvm::report_fatal_error("a define does not answer as defined");
    auto integer = dyn_cast<IntegerAttr>(env->getValues().get(name));
    uint64_t expected;
    if (integer && (valueText.getAsInteger(10, expected) ||
                    integer.getValue().getZExtValue() != expected))
      llvm::report_fatal_error("an integer define changed its value");
  }
  return 0;
}
