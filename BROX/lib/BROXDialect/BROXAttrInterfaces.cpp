//===- BROXAttrInterfaces.cpp - Attribute interfaces and value order ------===//
//
// The generated interface definitions, the canonical order of parameter
// values, and the parameter-value models that the dialect attaches to
// builtin attributes.
//
//===----------------------------------------------------------------------===//

#include "BROX/BROXDialect/BROXAttrInterfaces.h"

#include "BROX/BROXDialect/BROXDialect.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "llvm/ADT/SmallVector.h"

using namespace Q::BROX;

#include "BROX/BROXDialect/BROXAttrInterfaces.cpp.inc"

//===----------------------------------------------------------------------===//
// Order of parameter values
//===----------------------------------------------------------------------===//

/// Byte order of registered names, a prefix first.
static bool nameLess(llvm::StringRef lhs, llvm::StringRef rhs) {
  return lhs.compare(rhs) < 0;
}

bool ParameterAttr::isSimpleConstant(mlir::Attribute attr) {
  if (auto parameter = llvm::dyn_cast<ParameterAttr>(attr))
    return parameter.isConstant();
  return false;
}

bool ParameterAttr::compare(mlir::Attribute lhs, mlir::Attribute rhs) {
  if (lhs == rhs)
    return false;
  bool lhsConstant = isSimpleConstant(lhs);
  bool rhsConstant = isSimpleConstant(rhs);
  if (lhsConstant != rhsConstant)
    return rhsConstant;
  bool lhsExpr = llvm::isa<ParamOperatorAttr>(lhs);
  bool rhsExpr = llvm::isa<ParamOperatorAttr>(rhs);
  if (lhsExpr != rhsExpr)
    return lhsExpr;
  if (lhs.getTypeID() == rhs.getTypeID()) {
    if (auto parameter = llvm::dyn_cast<ParameterAttr>(lhs))
      return parameter.isLessThan(rhs);
    return compareSubElements(lhs, rhs);
  }
  return nameLess(lhs.getAbstractAttribute().getName(),
                  rhs.getAbstractAttribute().getName());
}

namespace {
/// The immediate sub-elements of an attribute or type, in walk order.
struct SubElements {
  llvm::SmallVector<mlir::Attribute> attrs;
  llvm::SmallVector<mlir::Type> types;

  template <typename T> explicit SubElements(T node) {
    node.walkImmediateSubElements(
        [&](mlir::Attribute attr) { attrs.push_back(attr); },
        [&](mlir::Type type) { types.push_back(type); });
  }
};
} // namespace

static bool compareTypes(mlir::Type lhs, mlir::Type rhs);

/// The sub-element order of two nodes of one kind.
template <typename T> static bool compareNodes(T lhs, T rhs) {
  SubElements l(lhs), r(rhs);
  if (l.attrs.size() != r.attrs.size())
    return l.attrs.size() < r.attrs.size();
  if (l.types.size() != r.types.size())
    return l.types.size() < r.types.size();
  for (auto [a, b] : llvm::zip_equal(l.attrs, r.attrs))
    if (a != b)
      return ParameterAttr::compare(a, b);
  for (auto [a, b] : llvm::zip_equal(l.types, r.types))
    if (a != b)
      return compareTypes(a, b);
  return false;
}

static bool compareTypes(mlir::Type lhs, mlir::Type rhs) {
  if (lhs.getTypeID() == rhs.getTypeID())
    return compareNodes(lhs, rhs);
  return nameLess(lhs.getAbstractType().getName(),
                  rhs.getAbstractType().getName());
}

bool ParameterAttr::compareSubElements(mlir::Attribute lhs,
                                       mlir::Attribute rhs) {
  return compareNodes(lhs, rhs);
}

//===----------------------------------------------------------------------===//
// Parameter-value models of builtin attributes
//===----------------------------------------------------------------------===//

namespace {
struct IntegerParameterAttr
    : public ParameterAttr::ExternalModel<IntegerParameterAttr,
                                          mlir::IntegerAttr> {
  bool isConstant(mlir::Attribute) const { return true; }
  bool isLessThan(mlir::Attribute lhs, mlir::Attribute rhs) const {
    return llvm::cast<mlir::IntegerAttr>(lhs).getValue().slt(
        llvm::cast<mlir::IntegerAttr>(rhs).getValue());
  }
};

struct FloatParameterAttr
    : public ParameterAttr::ExternalModel<FloatParameterAttr, mlir::FloatAttr> {
  bool isConstant(mlir::Attribute) const { return true; }
  bool isLessThan(mlir::Attribute lhs, mlir::Attribute rhs) const {
    return llvm::cast<mlir::FloatAttr>(lhs).getValue().compare(
               llvm::cast<mlir::FloatAttr>(rhs).getValue()) ==
           llvm::APFloat::cmpLessThan;
  }
};

struct StringParameterAttr
    : public ParameterAttr::ExternalModel<StringParameterAttr,
                                          mlir::StringAttr> {
  bool isConstant(mlir::Attribute) const { return true; }
  bool isLessThan(mlir::Attribute lhs, mlir::Attribute rhs) const {
    return llvm::cast<mlir::StringAttr>(lhs).getValue().compare(
               llvm::cast<mlir::StringAttr>(rhs).getValue()) < 0;
  }
};
} // namespace

void BROXDialect::injectAttrInterfaces() {
  mlir::MLIRContext *context = getContext();
  mlir::IntegerAttr::attachInterface<IntegerParameterAttr>(*context);
  mlir::FloatAttr::attachInterface<FloatParameterAttr>(*context);
  mlir::StringAttr::attachInterface<StringParameterAttr>(*context);
}
