//===- LITMangling.cpp - Flat names of nested lit declarations ------------===//

#include "Dialect/LIT/IR/LITMangling.h"

#include "Dialect/BROX/IR/FoldUtils.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/Interfaces/FunctionInterfaces.h"
#include "llvm/ADT/STLExtras.h"

#include <algorithm>
#include <string>

using namespace mlir;

namespace Q::BROX::LIT {

namespace {

/// `name` up to its first '(' and up to its first '[' or '('.
void splitOwnName(MangledSymbol &result, StringRef name, MLIRContext *context) {
  result.name = StringAttr::get(
      context, name.take_until([](char c) { return c == '('; }));
  result.baseName = StringAttr::get(
      context, name.take_until([](char c) { return c == '(' || c == '['; }));
}

/// Reads the signature text after the opening parenthesis. Null when a type
/// does not parse.
FunctionType parseSignature(StringRef text, MLIRContext *context) {
  SmallVector<Type> inputs, results;
  bool inResults = false;
  if (text.consume_front(")"))
    inResults = true;
  // Whatever the parser reports goes nowhere: the callers treat a name that
  // does not read as unstructured. Other threads keep their diagnostics.
  ScopedThreadDiagnosticSilencer silencer(context);
  while (!text.empty()) {
    size_t numRead = 0;
    Type type = parseType(text, context, &numRead);
    // A parse that consumed nothing would never end the loop.
    if (!type || numRead == 0)
      return nullptr;
    (inResults ? results : inputs).push_back(type);
    text = text.drop_front(std::min(numRead, text.size()));
    text.consume_front(",");
    if (text.consume_front(")"))
      inResults = true;
  }
  return FunctionType::get(context, inputs, results);
}

} // namespace

MangledSymbol MangledSymbol::mangle(SymbolOpInterface op) {
  MLIRContext *context = op->getContext();
  MangledSymbol result;
  StringRef symbolName = op.getName();
  splitOwnName(result, symbolName, context);
  if (auto function = dyn_cast<FunctionOpInterface>(op.getOperation()))
    result.functionType =
        dyn_cast_if_present<FunctionType>(function.getFunctionType());

  for (Operation *parent = op->getParentOp(); parent;
       parent = parent->getParentOp()) {
    if (isa<StructDeclOp, TraitDeclOp, ExtensionDeclOp>(parent))
      result.declPath.push_back(SymbolTable::getSymbolName(parent));
    else if (isa<FileModuleOp, PackageOp>(parent))
      result.modulePath.push_back(SymbolTable::getSymbolName(parent));
  }
  std::reverse(result.declPath.begin(), result.declPath.end());
  std::reverse(result.modulePath.begin(), result.modulePath.end());

  if (result.modulePath.empty() && result.declPath.empty()) {
    result.mangledName = op.getNameAttr();
    return result;
  }
  std::string mangled;
  for (StringAttr scope :
       llvm::concat<StringAttr>(result.modulePath, result.declPath)) {
    mangled += scope.getValue();
    mangled += "::";
  }
  mangled += symbolName;
  result.mangledName = StringAttr::get(context, mangled);
  return result;
}

std::optional<MangledSymbol> MangledSymbol::demangle(StringAttr mangled,
                                                     bool parseFunctionType) {
  MLIRContext *context = mangled.getContext();
  MangledSymbol result;
  result.mangledName = mangled;
  StringRef rest = mangled.getValue();
  // Splitting stops before the first bracket, which stays where it is in the
  // remaining text, so it is looked up once.
  size_t bracket = rest.find_first_of("([");
  size_t separator;
  while ((separator = rest.find("::")) < bracket) {
    result.modulePath.push_back(
        StringAttr::get(context, rest.take_front(separator)));
    rest = rest.drop_front(separator + 2);
    bracket -= bracket == StringRef::npos ? 0 : separator + 2;
  }
  splitOwnName(result, rest, context);

  size_t paren = rest.find('(');
  // The loop stopped at a bracket or at the last "::", so a "::" left in the
  // text lies after the first bracket.
  if (!parseFunctionType || paren == StringRef::npos ||
      separator != StringRef::npos)
    return result;
  result.functionType = parseSignature(rest.drop_front(paren + 1), context);
  if (!result.functionType)
    return std::nullopt;
  return result;
}

} // namespace Q::BROX::LIT
