//===- LitDemangleFuzzer.cpp - Splitting mangled lit names ----------------===//
//
// The first byte says whether the signature is read as a function type; the
// rest is the name. Whatever splits must join back into the name it came
// from, and reading the signature must not change the split.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "Dialect/LIT/IR/LITDialect.h"
#include "Dialect/LIT/IR/LITMangling.h"

#include "Dialect/BROX/IR/BROXDialect.h"

#include "llvm/Support/ErrorHandling.h"

#include <string>

using namespace Q::BROX::LIT;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  static Q::Fuzz::RecycledContext contexts([](mlir::MLIRContext &context) {
    context.getOrLoadDialect<Q::BROX::BROXDialect>();
    context.getOrLoadDialect<LITDialect>();
  });
  mlir::MLIRContext &context = contexts.get();
  auto mangled =
      mlir::StringAttr::get(&context, Q::Fuzz::asText(data + 1, size - 1));
  bool parse = data[0] & 1;

  std::optional<MangledSymbol> symbol = MangledSymbol::demangle(mangled, parse);
  std::optional<MangledSymbol> plain = MangledSymbol::demangle(mangled, false);
  if (!plain)
    llvm::report_fatal_error("a name without its signature read must split");
  if (!symbol)
    return 0;
  if (symbol->mangledName != mangled || !symbol->declPath.empty() ||
      symbol->modulePath != plain->modulePath || symbol->name != plain->name ||
      symbol->baseName != plain->baseName || plain->functionType)
    llvm::report_fatal_error("reading the signature changed the split");

  std::string joined;
  for (mlir::StringAttr scope : symbol->modulePath)
    joined += (scope.getValue() + "::").str();
  llvm::StringRef rest = mangled.getValue().drop_front(joined.size());
  if (!mangled.getValue().starts_with(joined) ||
      !rest.starts_with(symbol->name.getValue()) ||
      !symbol->name.getValue().starts_with(symbol->baseName.getValue()))
    llvm::report_fatal_error("the parts do not join into the name");
  // Each component ends before the first bracket of the name.
  for (mlir::StringAttr scope : symbol->modulePath)
    if (scope.getValue().find_first_of("([") != llvm::StringRef::npos)
      llvm::report_fatal_error("a component reaches past a bracket");
  return 0;
}
