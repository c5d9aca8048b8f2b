//===- BROXOpInterfaces.cpp - Shared functions of the op interfaces -------===//

#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXOps.h"

#include "llvm/Support/ErrorHandling.h"

using namespace mlir;

namespace Q::BROX {

#include "Dialect/BROX/IR/BROXOpInterfaces.cpp.inc"

// The concrete function op is matched by name: generator users are checked
// against it wherever it comes from, and its class lives with the ops.
static constexpr llvm::StringLiteral kFuncOpName = "brox.func";

StringAttr impl::getLinkageName(ExportInterface op) {
  TypedAttr linkageName = op.getLinkageNameAttr();
  if (auto explicitName = dyn_cast_if_present<LinkageNameAttr>(linkageName))
    return dyn_cast_if_present<StringAttr>(explicitName.getName());
  return op.getSymNameAttr();
}

LogicalResult impl::verifyGeneratorUser(GeneratorUserOpInterface op) {
  TypedAttr callee = op.getCallee();
  if (!callee)
    return success();
  // What a concrete function allows is allowed anywhere: only a user it
  // refuses walks up to see whether one holds it, and the calls of a body
  // nested once per line do not each cost their depth.
  auto symbol = dyn_cast<SymbolConstantAttr>(callee);
  bool plain = symbol && symbol.getParamValues().empty();
  if (plain && op.isAllowedInFunc())
    return success();

  Operation *func = op.getOperation();
  do {
    Block *block = func->getBlock();
    func = block ? block->getParentOp() : nullptr;
    // Outside any concrete function a generator user is not restricted.
    if (!func)
      return success();
  } while (func->getName().getStringRef() != kFuncOpName);

  if (plain)
    return op->emitOpError("is only allowed in generators pre-elaboration");
  InFlightDiagnostic diag = op->emitOpError(
      "cannot reference generator with input parameters from within a "
      "concrete 'brox.func'");
  StringAttr funcName =
      func->getAttrOfType<StringAttr>(SymbolTable::getSymbolAttrName());
  diag.attachNote(func->getLoc())
      << "within 'brox.func' @" << (funcName ? funcName.getValue() : "");
  return diag;
}

void impl::setCalleeProperty(Operation *op, SymbolConstantAttr callee) {
  op->setAttr("callee", callee);
}

void impl::scanAllAttrsAndTypes(Operation *op,
                                llvm::function_ref<void(Attribute)> attrFn,
                                llvm::function_ref<void(Type)> typeFn) {
  for (Type type : op->getResultTypes())
    typeFn(type);
  for (Region &region : op->getRegions()) {
    if (region.empty())
      continue;
    for (BlockArgument arg : region.front().getArguments())
      typeFn(arg.getType());
  }
  attrFn(op->getAttrDictionary());
}

void impl::scanAttrsAndTypesBelowDecl(
    Operation *op, llvm::function_ref<void(Attribute)> attrFn,
    llvm::function_ref<void(Type)> typeFn) {
  if (!isa<DeclInterface>(op))
    llvm::report_fatal_error("should only be called on decl ops");
  scanAllAttrsAndTypes(op, attrFn, typeFn);
}

Operation *impl::lookupConformance(Operation *op, TraitSymbolAttr trait) {
  if (op->getNumRegions() != 1)
    llvm::report_fatal_error(
        "conformance lookup needs a struct declaration with one region");
  for (Block &block : op->getRegion(0))
    for (ConformanceOp conformance : block.getOps<ConformanceOp>())
      if (conformance.getProperties().traitSymbol == trait)
        return conformance;
  return nullptr;
}

SymbolRefAttr BROXCallOpInterface::getCalleeSymbol() {
  // Most calls are direct: their callee is read without making it a typed
  // attribute, which would look the interface up.
  Attribute callee;
  if (auto direct = dyn_cast<CallOp>(getOperation()))
    callee = direct.getCallee();
  else
    callee = getCallee();
  if (!callee)
    llvm::report_fatal_error("callee symbol asked of a call without a callee");
  if (auto symbol = dyn_cast<SymbolConstantAttr>(callee))
    return symbol.getSymbol();
  return {};
}

} // namespace Q::BROX
