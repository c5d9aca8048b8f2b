//===- DebugInfoOps.cpp - Debug-info operations ---------------------------===//
//
// The textual forms of debuginfo.kill and debuginfo.value, and the semantic
// checks of debuginfo.value: the leaf types of its expression and the scope
// of its location against the variable's.
//
//===----------------------------------------------------------------------===//

#include "Dialect/DebugInfo/IR/DebugInfoOps.h"

#include "Dialect/DebugInfo/IR/DebugInfoExprs.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/OpImplementation.h"
#include "llvm/ADT/STLExtras.h"

#include <string>
#include <variant>

using namespace mlir;
using namespace Q::DebugInfo;

#define GET_OP_CLASSES
#include "Dialect/DebugInfo/IR/DebugInfoOps.cpp.inc"

//===----------------------------------------------------------------------===//
// Textual forms
//===----------------------------------------------------------------------===//

/// The variable: its short form, or any full attribute that must be a local
/// variable.
static ParseResult parseValueInfo(OpAsmParser &parser,
                                  DILocalVariableAttr &valueInfo) {
  return parser.parseCustomAttributeWithFallback(valueInfo);
}

/// The variable as its alias, else in full: its short form leaves out the
/// variable's type, which the short form's parser needs before it starts.
static void printValueInfo(OpAsmPrinter &printer,
                           DILocalVariableAttr valueInfo) {
  printer << ' ';
  printer.printAttribute(valueInfo);
}

ParseResult KillOp::parse(OpAsmParser &parser, OperationState &result) {
  DILocalVariableAttr valueInfo;
  if (parseValueInfo(parser, valueInfo) ||
      parser.parseOptionalAttrDict(result.attributes))
    return failure();
  result.getOrAddProperties<Properties>().valueInfo = valueInfo;
  return success();
}

// The inherent attributes live in the properties; the dictionary holds only
// the others.
void KillOp::print(OpAsmPrinter &printer) {
  printValueInfo(printer, getValueInfo());
  printer.printOptionalAttrDict((*this)->getAttrs(),
                                {getValueInfoAttrName().getValue()});
}

ParseResult ValueOp::parse(OpAsmParser &parser, OperationState &result) {
  DILocalVariableAttr valueInfo;
  if (parseValueInfo(parser, valueInfo))
    return failure();

  DIExprAttr conversionExpr;
  if (failed(parser.parseOptionalEqual())) {
    Attribute attr;
    if (parser.parseAttribute(attr))
      return failure();
    conversionExpr = llvm::dyn_cast<DIExprAttr>(attr);
    if (!conversionExpr)
      return parser.emitError(parser.getCurrentLocation(),
                              "expected a DIExprAttr interface attribute");
    if (parser.parseEqual())
      return failure();
  }

  OpAsmParser::UnresolvedOperand operand;
  Type type;
  if (parser.parseOperand(operand) || parser.parseColonType(type) ||
      parser.parseOptionalAttrDict(result.attributes) ||
      parser.resolveOperand(operand, type, result.operands))
    return failure();

  // An unwritten expression is the value itself.
  if (!conversionExpr)
    conversionExpr = DIIRValueExprAttr::get(type);
  Properties &properties = result.getOrAddProperties<Properties>();
  properties.conversionExpr = conversionExpr;
  properties.valueInfo = valueInfo;
  return success();
}

void ValueOp::print(OpAsmPrinter &printer) {
  printValueInfo(printer, getValueInfo());
  DIExprAttr expr = getConversionExpr();
  auto identity = llvm::dyn_cast<DIIRValueExprAttr>(expr);
  if (!identity || identity.getType() != getValue().getType()) {
    printer << ' ';
    printer.printAttribute(expr);
  }
  printer << " = " << getValue() << " : " << getValue().getType();
  printer.printOptionalAttrDict((*this)->getAttrs(),
                                {getConversionExprAttrName().getValue(),
                                 getValueInfoAttrName().getValue()});
}

//===----------------------------------------------------------------------===//
// Verification
//===----------------------------------------------------------------------===//

namespace {

/// The scope a location places an operation in: none, a scope, or an error
/// text.
using LocScope = std::variant<std::monostate, DIScopeAttr, std::string>;

LocScope getLocationScope(Location loc) {
  DIScopeAttr candidate;
  Location examined = loc;
  if (auto fused = llvm::dyn_cast<FusedLoc>(loc)) {
    if (fused.getLocations().size() != 1)
      return "with fused location must reference a single location, got " +
             std::to_string(fused.getLocations().size());
    candidate = llvm::dyn_cast_or_null<DIScopeAttr>(fused.getMetadata());
    examined = fused.getLocations().front();
  }
  // An inlined operation is judged by where it stands in the callee.
  if (auto callSite = llvm::dyn_cast<CallSiteLoc>(examined))
    return getLocationScope(callSite.getCallee());
  if (candidate)
    return candidate;
  return std::monostate();
}

} // namespace

LogicalResult ValueOp::verify() {
  Type operandType = getValue().getType();
  std::optional<Type> mismatch;
  // An expression is a chain ending in its leaf; a walk of its sub-elements
  // would also visit the types, for every op again.
  DIExprAttr leafExpr = getConversionExpr();
  while (DIExprAttr operand = getOperandExpr(leafExpr))
    leafExpr = operand;
  if (auto leaf = llvm::dyn_cast<DIIRValueExprAttr>(leafExpr)) {
    Type leafType = leaf.getType();
    if (!llvm::isa<DIType>(leafType) && leafType != operandType)
      mismatch = leafType;
  }
  if (mismatch)
    return emitOpError("conversion expression leaf type ")
           << *mismatch << " does not match actual IR Value type "
           << operandType;

  LocScope locScope = getLocationScope(getLoc());
  if (auto *error = std::get_if<std::string>(&locScope))
    return emitOpError(*error);
  auto *scope = std::get_if<DIScopeAttr>(&locScope);
  if (!scope)
    return success();
  Attribute variableScope = getValueInfo().getScope();
  if (*scope == variableScope)
    return success();
  // The variable's scope may enclose the location's, e.g. the subprogram
  // around a lexical block.
  WalkResult found = scope->walk([&](DIScopeAttr nested) {
    return nested == variableScope ? WalkResult::interrupt()
                                   : WalkResult::advance();
  });
  if (found.wasInterrupted())
    return success();
  return emitOpError("location scope must be a child scope of the variable "
                     "scope:\n")
         << *scope << "\n vs. \n"
         << variableScope;
}
