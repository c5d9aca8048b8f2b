//===- DebugInfoExprs.cpp - Debug expressions -----------------------------===//
//
// Construction folds a dereference of a reference-of (and the reverse) away,
// looking only at the outermost pair: an operand was folded when it was
// built. Parsing builds the written form unfolded.
//
//===----------------------------------------------------------------------===//

#include "Dialect/DebugInfo/IR/DebugInfoExprs.h"

#include "Dialect/DebugInfo/IR/DebugInfoTypes.h"

#include "mlir/IR/Diagnostics.h"
#include "llvm/ADT/TypeSwitch.h"
#include "llvm/Support/raw_ostream.h"

using namespace mlir;
using namespace Q;
using namespace Q::DebugInfo;

//===----------------------------------------------------------------------===//
// Construction and verification
//===----------------------------------------------------------------------===//

DIExprAttr DIDerefExprAttr::get(DIExprAttr ptrExpr, Type type) {
  if (auto refOf = llvm::dyn_cast<DIRefOfExprAttr>(ptrExpr))
    return refOf.getValueExpr();
  return get(type.getContext(), ptrExpr, type);
}

DIExprAttr DIRefOfExprAttr::get(DIExprAttr valueExpr, Type type) {
  if (auto deref = llvm::dyn_cast<DIDerefExprAttr>(valueExpr))
    return deref.getPtrExpr();
  return get(type.getContext(), valueExpr, type);
}

namespace {

/// Why a dereference of `ptrExpr` cannot have `type`; empty when it can.
/// Only debug pointer types say what they point to.
std::string checkDeref(DIExprAttr ptrExpr, Type type) {
  Type pointer = ptrExpr.getType();
  if (auto ptr = llvm::dyn_cast<DIPointerType>(pointer)) {
    if (ptr.getElementType() != type)
      return "result type is not the element type of the operand "
             "DIPointerType";
  } else if (auto ptr =
                 llvm::dyn_cast<DITargetIndependentPointerType>(pointer)) {
    if (ptr.getElementType() != type)
      return "result type is not the element type of the operand "
             "DITargetIndependentPointerType";
  }
  return {};
}

/// Why field `fieldIndex` of `type` cannot be `fieldExpr`; empty when it
/// can. Only debug struct types say what their fields are.
std::string checkAggregate(DIExprAttr fieldExpr, unsigned fieldIndex,
                           Type type) {
  auto structType = llvm::dyn_cast<DIStructType>(type);
  if (!structType)
    return {};
  ArrayRef<DIMemberType> members = structType.getMembers();
  std::string problem;
  llvm::raw_string_ostream os(problem);
  if (fieldIndex >= members.size())
    os << "field index out of bounds for struct type: " << type;
  else if (members[fieldIndex].getType() != fieldExpr.getType())
    os << "operand type does not match struct field type at index "
       << fieldIndex;
  return problem;
}

LogicalResult report(function_ref<InFlightDiagnostic()> emitError,
                     const std::string &problem) {
  if (problem.empty())
    return success();
  return emitError() << problem;
}

} // namespace

LogicalResult
DIDerefExprAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                        DIExprAttr ptrExpr, Type type) {
  return report(emitError, checkDeref(ptrExpr, type));
}

LogicalResult
DIAggregatesIntoExprAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                                 DIExprAttr fieldExpr, unsigned fieldIndex,
                                 Type type) {
  return report(emitError, checkAggregate(fieldExpr, fieldIndex, type));
}

DIExprAttr Q::DebugInfo::getOperandExpr(DIExprAttr expr) {
  return TypeSwitch<Attribute, DIExprAttr>(expr)
      .Case([](DIAggregatesIntoExprAttr agg) { return agg.getFieldExpr(); })
      .Case([](DIDerefExprAttr deref) { return deref.getPtrExpr(); })
      .Case([](DIRefOfExprAttr refOf) { return refOf.getValueExpr(); })
      .Default([](Attribute) { return DIExprAttr(); });
}

//===----------------------------------------------------------------------===//
// Leaf replacement
//===----------------------------------------------------------------------===//

DIExprAttr DIExprLeafReplacer::replace(DIExprAttr expr) {
  auto [it, inserted] = results.try_emplace(expr, nullptr);
  if (!inserted)
    return it->second;

  DIExprAttr result =
      TypeSwitch<Attribute, DIExprAttr>(expr)
          .Case([&](DIIRValueExprAttr leaf) -> DIExprAttr {
            Type type = leaf.getType();
            ErrorOr<DIExprAttr> converted = callback(type);
            if (!converted) {
              errorText = converted.getError();
              return {};
            }
            if (converted->getType() != type) {
              errorText = "Converter result type differs from input type.";
              return {};
            }
            return *converted;
          })
          .Case([&](DIDerefExprAttr deref) -> DIExprAttr {
            DIExprAttr ptrExpr = replace(deref.getPtrExpr());
            if (!ptrExpr)
              return {};
            // The operand's type may have changed: a dereference that no
            // longer fits is an error, not a broken invariant.
            if (!llvm::isa<DIRefOfExprAttr>(ptrExpr)) {
              errorText = checkDeref(ptrExpr, deref.getType());
              if (!errorText.empty())
                return {};
            }
            return DIDerefExprAttr::get(ptrExpr, deref.getType());
          })
          .Case([&](DIRefOfExprAttr refOf) -> DIExprAttr {
            DIExprAttr valueExpr = replace(refOf.getValueExpr());
            if (!valueExpr)
              return {};
            return DIRefOfExprAttr::get(valueExpr, refOf.getType());
          })
          .Case([&](DIAggregatesIntoExprAttr agg) -> DIExprAttr {
            DIExprAttr fieldExpr = replace(agg.getFieldExpr());
            if (!fieldExpr)
              return {};
            errorText =
                checkAggregate(fieldExpr, agg.getFieldIndex(), agg.getType());
            if (!errorText.empty())
              return {};
            return DIAggregatesIntoExprAttr::get(fieldExpr, agg.getFieldIndex(),
                                                 agg.getType());
          })
          .Default([](Attribute) { return DIExprAttr(); });
  // `results` may have grown while the children were replaced.
  results[expr] = result;
  return result;
}

ErrorOr<DIExprAttr> DIExprLeafReplacer::apply(DIExprAttr expr) {
  errorText.clear();
  DIExprAttr result = replace(expr);
  if (!errorText.empty())
    return Error(errorText);
  if (result)
    return result;
  return Error("LeafReplacer failed to replace.");
}
