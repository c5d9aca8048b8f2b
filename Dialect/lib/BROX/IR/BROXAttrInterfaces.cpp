//===- BROXAttrInterfaces.cpp - Attribute interfaces and value order ------===//
//
// The generated interface definitions, the canonical order of parameter
// values, and the parameter-value models that the dialect attaches to
// builtin attributes.
//
//===----------------------------------------------------------------------===//

#include "BROXMessages.h"

#include "Dialect/BROX/IR/BROXAttrInterfaces.h"

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXParameters.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXUtils.h"
#include "Dialect/Interp/IR/InterpreterAttrs.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/raw_ostream.h"

#include <algorithm>
#include <string>

using namespace Q::BROX;

#include "Dialect/BROX/IR/BROXAttrInterfaces.cpp.inc"

//===----------------------------------------------------------------------===//
// Order of parameter values
//===----------------------------------------------------------------------===//
//
// The order is a strict weak order whose equivalence is equality of canonical
// forms: values that differ only in sugar are equivalent, all others are
// ordered. Sorting any permutation of one operand list therefore gives one
// result. Every tie that the structural comparison leaves is broken by data
// the walk does not visit, and as a last resort by the printed canonical
// form, never by an address or a hash.

namespace {
/// The sign of a three-way comparison.
template <typename T> int threeWay(const T &lhs, const T &rhs) {
  return lhs < rhs ? -1 : (rhs < lhs ? 1 : 0);
}

/// Byte order of registered names, a prefix first.
int compareNames(llvm::StringRef lhs, llvm::StringRef rhs) {
  int c = lhs.compare(rhs);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

/// Unsigned order of payloads of any width.
int compareUnsigned(const llvm::APInt &lhs, const llvm::APInt &rhs) {
  unsigned width = std::max(lhs.getBitWidth(), rhs.getBitWidth());
  llvm::APInt l = lhs.zext(width), r = rhs.zext(width);
  return l.ult(r) ? -1 : (r.ult(l) ? 1 : 0);
}

int compareAttrs(mlir::Attribute lhs, mlir::Attribute rhs);
int compareTypes(mlir::Type lhs, mlir::Type rhs);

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

/// The sub-element order of two nodes of one kind. Positions whose elements
/// are equivalent do not decide, so the order stays transitive when
/// sub-elements differ only in sugar.
template <typename T> int compareNodes(T lhs, T rhs) {
  SubElements l(lhs), r(rhs);
  if (int c = threeWay(l.attrs.size(), r.attrs.size()))
    return c;
  if (int c = threeWay(l.types.size(), r.types.size()))
    return c;
  for (auto [a, b] : llvm::zip_equal(l.attrs, r.attrs))
    if (int c = compareAttrs(a, b))
      return c;
  for (auto [a, b] : llvm::zip_equal(l.types, r.types))
    if (int c = compareTypes(a, b))
      return c;
  return 0;
}

/// The last resort between two nodes of one kind that every structural key
/// leaves tied: equal canonical forms are equivalent, others order by their
/// printed canonical form.
template <typename T> int compareCanonicalText(T lhs, T rhs) {
  T l, r;
  if constexpr (std::is_same_v<T, mlir::Type>) {
    l = getCanonicalType(lhs);
    r = getCanonicalType(rhs);
  } else {
    l = getCanonicalAttr(lhs);
    r = getCanonicalAttr(rhs);
  }
  if (l == r)
    return 0;
  return compareNames(printedText(l), printedText(r));
}

int compareTypes(mlir::Type lhs, mlir::Type rhs) {
  if (lhs == rhs)
    return 0;
  if (!lhs || !rhs)
    return lhs ? 1 : -1;
  if (lhs.getTypeID() != rhs.getTypeID())
    return compareNames(lhs.getAbstractType().getName(),
                        rhs.getAbstractType().getName());
  if (int c = compareNodes(lhs, rhs))
    return c;
  // Builtin integers by width, then signedness.
  if (auto l = llvm::dyn_cast<mlir::IntegerType>(lhs)) {
    auto r = llvm::cast<mlir::IntegerType>(rhs);
    if (int c = threeWay(l.getWidth(), r.getWidth()))
      return c;
    return threeWay(static_cast<unsigned>(l.getSignedness()),
                    static_cast<unsigned>(r.getSignedness()));
  }
  return compareCanonicalText(lhs, rhs);
}

/// Keys of a kind that order before its sub-elements.
int compareLeadingKeys(mlir::Attribute lhs, mlir::Attribute rhs) {
  if (auto l = llvm::dyn_cast<ParamIndexRefAttr>(lhs)) {
    auto r = llvm::cast<ParamIndexRefAttr>(rhs);
    if (int c = threeWay<uint64_t>(l.getDepth(), r.getDepth()))
      return c;
    return threeWay<uint64_t>(l.getIndex(), r.getIndex());
  }
  if (auto l = llvm::dyn_cast<DTypeConstantAttr>(lhs))
    return threeWay(l.getDType().getCode(),
                    llvm::cast<DTypeConstantAttr>(rhs).getDType().getCode());
  return 0;
}

/// Data that the walk does not visit, deciding ties of the sub-elements.
int compareHiddenKeys(mlir::Attribute lhs, mlir::Attribute rhs) {
  if (auto l = llvm::dyn_cast<SIMDAttr>(lhs)) {
    llvm::ArrayRef<DTypeValue> lv = l.getValues();
    llvm::ArrayRef<DTypeValue> rv = llvm::cast<SIMDAttr>(rhs).getValues();
    if (int c = threeWay(lv.size(), rv.size()))
      return c;
    for (auto [a, b] : llvm::zip_equal(lv, rv)) {
      if (int c = threeWay(a.getDType().getCode(), b.getDType().getCode()))
        return c;
      if (int c = compareUnsigned(a.getData(), b.getData()))
        return c;
    }
    return 0;
  }
  if (auto l = llvm::dyn_cast<VariantAttr>(lhs))
    return threeWay(l.getIndex(), llvm::cast<VariantAttr>(rhs).getIndex());
  if (auto l = llvm::dyn_cast<Q::PointerAttr>(lhs))
    return threeWay(l.getAddr(), llvm::cast<Q::PointerAttr>(rhs).getAddr());
  if (auto l = llvm::dyn_cast<Q::MemRefAttr>(lhs))
    return threeWay(l.getIndex(), llvm::cast<Q::MemRefAttr>(rhs).getIndex());
  return 0;
}

int compareAttrs(mlir::Attribute lhs, mlir::Attribute rhs) {
  if (lhs == rhs)
    return 0;
  if (!lhs || !rhs)
    return lhs ? 1 : -1;
  mlir::Attribute l = SugarAttr::strip(lhs);
  mlir::Attribute r = SugarAttr::strip(rhs);
  if (l == r)
    return 0;
  // Non-constant values order before constants.
  bool lConstant = ParameterAttr::isSimpleConstant(l);
  bool rConstant = ParameterAttr::isSimpleConstant(r);
  if (lConstant != rConstant)
    return lConstant ? 1 : -1;
  // Expressions order before every other kind of their constness.
  bool lExpr = llvm::isa<ParamOperatorAttr>(l);
  bool rExpr = llvm::isa<ParamOperatorAttr>(r);
  if (lExpr != rExpr)
    return lExpr ? -1 : 1;
  if (l.getTypeID() != r.getTypeID())
    return compareNames(l.getAbstractAttribute().getName(),
                        r.getAbstractAttribute().getName());
  if (int c = compareLeadingKeys(l, r))
    return c;
  if (auto parameter = llvm::dyn_cast<ParameterAttr>(l)) {
    if (parameter.isLessThan(r))
      return -1;
    if (llvm::cast<ParameterAttr>(r).isLessThan(l))
      return 1;
  } else if (int c = compareNodes(l, r)) {
    return c;
  }
  if (int c = compareHiddenKeys(l, r))
    return c;
  return compareCanonicalText(l, r);
}

} // namespace

struct Q::BROX::ConstancyMemo::Cache {
  ParameterCollector::Analysis parameterless;
  /// Whether each item holds a reference of a function-type builder.
  llvm::DenseMap<const void *, bool> builderRefs;

  template <typename T> bool holdsBuilderRef(T item) {
    if (auto known = builderRefs.find(item.getAsOpaquePointer());
        known != builderRefs.end())
      return known->second;
    // A long list is met by every request of every instance over it; what
    // one request found, the next ones take.
    ParamListAttr list;
    if constexpr (std::is_same_v<T, mlir::Attribute>)
      list = llvm::dyn_cast<ParamListAttr>(item);
    SharedValueMemo<bool> *shared = nullptr;
    if (list && list.getValues().size() >= kSharedAnswerListLength) {
      shared =
          &static_cast<BROXDialect &>(list.getDialect()).getBuilderRefLists();
      if (std::optional<bool> found = shared->lookup(list)) {
        builderRefs[item.getAsOpaquePointer()] = *found;
        return *found;
      }
    }
    bool found = false;
    item.walkImmediateSubElements(
        [&](mlir::Attribute sub) {
          found = found || llvm::isa<FnGenBuilderParamDeclRefAttr>(sub) ||
                  holdsBuilderRef(sub);
        },
        [&](mlir::Type sub) { found = found || holdsBuilderRef(sub); });
    builderRefs[item.getAsOpaquePointer()] = found;
    if (shared)
      shared->remember(list, found);
    return found;
  }
};

namespace {
thread_local ConstancyMemo::Cache *activeMemo = nullptr;

/// Whether `type` refers to a compile-time parameter it does not bind
/// itself. The parameter collector does not count the references of a
/// function-type builder, which stand for parameters just the same.
bool refersToParameter(mlir::Type type) {
  if (ConstancyMemo::Cache *memo = activeMemo)
    return ConstancyMemo::isParameterized(type) || memo->holdsBuilderRef(type);
  if (isParameterizedType(type))
    return true;
  return type
      .walk([](FnGenBuilderParamDeclRefAttr) {
        return mlir::WalkResult::interrupt();
      })
      .wasInterrupted();
}
} // namespace

ConstancyMemo::Kept::Kept() : cache(std::make_unique<Cache>()) {}
ConstancyMemo::Kept::~Kept() = default;

ConstancyMemo::ConstancyMemo() {
  if (activeMemo)
    return;
  cache = std::make_unique<Cache>();
  activeMemo = cache.get();
  installed = true;
}

ConstancyMemo::ConstancyMemo(Kept &kept) {
  if (activeMemo)
    return;
  activeMemo = kept.cache.get();
  installed = true;
}

ConstancyMemo::~ConstancyMemo() {
  if (installed)
    activeMemo = nullptr;
}

bool ConstancyMemo::isParameterized(mlir::Type type) {
  Cache *memo = activeMemo;
  if (!memo)
    return isParameterizedType(type);
  llvm::SmallVector<ParamDeclRefAttr> uses;
  bool contextual = false;
  uint64_t reach = 0;
  ParameterCollector collector(memo->parameterless);
  collector.shareLongListAnswers();
  collector.collectUsesFromType(type, uses, contextual, reach);
  return !uses.empty() || contextual || reach != 0;
}

bool ParameterAttr::isSimpleConstant(mlir::Attribute attr) {
  assert(attr && "asking whether a null attribute is constant");
  if (auto parameter = llvm::dyn_cast<ParameterAttr>(attr))
    return parameter.isConstant();
  if (auto uninit = llvm::dyn_cast<Q::UninitMemAttr>(attr))
    return !refersToParameter(uninit.getType());
  return false;
}

bool ParameterAttr::compare(mlir::Attribute lhs, mlir::Attribute rhs) {
  return compareAttrs(lhs, rhs) < 0;
}

bool ParameterAttr::compareSubElements(mlir::Attribute lhs,
                                       mlir::Attribute rhs) {
  return compareNodes(lhs, rhs) < 0;
}

//===----------------------------------------------------------------------===//
// Constancy of core values
//===----------------------------------------------------------------------===//

/// Whether every value of `values` is a simple constant (true when empty).
static bool allSimpleConstants(llvm::ArrayRef<mlir::TypedAttr> values) {
  return llvm::all_of(values, [](mlir::TypedAttr value) {
    return ParameterAttr::isSimpleConstant(value);
  });
}

bool DTypeConstantAttr::isConstant() const { return true; }
bool TargetParamAttr::isConstant() const { return true; }
bool SIMDAttr::isConstant() const { return true; }
bool NoneAttr::isConstant() const { return true; }

bool StructAttr::isConstant() const {
  return allSimpleConstants(getElements());
}

bool VariantAttr::isConstant() const {
  return ParameterAttr::isSimpleConstant(getValue()) &&
         !refersToParameter(getType());
}

// A list of a parametric type is not constant, even when it is empty.
bool ParamListAttr::isConstant() const {
  auto isConstantList = [&] {
    return allSimpleConstants(getValues()) && !refersToParameter(getType());
  };
  // A long list is asked about by every instance of a generic over it.
  if (getValues().size() < kSharedAnswerListLength)
    return isConstantList();
  SharedValueMemo<bool> &known =
      static_cast<BROXDialect &>(getDialect()).getConstantLists();
  if (std::optional<bool> constant = known.lookup(*this))
    return *constant;
  bool constant = isConstantList();
  known.remember(*this, constant);
  return constant;
}

// Placeholders of a concrete type are constants; of a parametric one not.
bool UnknownAttr::isConstant() const { return !refersToParameter(getType()); }
bool SingletonAttr::isConstant() const { return !refersToParameter(getType()); }
bool UnboundAttr::isConstant() const { return !refersToParameter(getType()); }

bool TypeParamAttr::isConstant() const {
  return !refersToParameter(getMlirType()) &&
         !refersToParameter(getTypeValue());
}

//===----------------------------------------------------------------------===//
// Parameter-value models of builtin and interpreter attributes
//===----------------------------------------------------------------------===//

namespace {
struct IntegerParameterAttr
    : public ParameterAttr::ExternalModel<IntegerParameterAttr,
                                          mlir::IntegerAttr> {
  bool isConstant(mlir::Attribute) const { return true; }
  /// Within one type by signed value; integers of different types order by
  /// their types.
  bool isLessThan(mlir::Attribute lhs, mlir::Attribute rhs) const {
    auto l = llvm::cast<mlir::IntegerAttr>(lhs);
    auto r = llvm::cast<mlir::IntegerAttr>(rhs);
    if (l.getType() != r.getType())
      return compareTypes(l.getType(), r.getType()) < 0;
    return l.getValue().slt(r.getValue());
  }
};

struct FloatParameterAttr
    : public ParameterAttr::ExternalModel<FloatParameterAttr, mlir::FloatAttr> {
  bool isConstant(mlir::Attribute) const { return true; }
  /// The IEEE order, made total: -0 before +0, NaNs after every number and
  /// among themselves by bit pattern. Formats order by their types.
  bool isLessThan(mlir::Attribute lhs, mlir::Attribute rhs) const {
    auto l = llvm::cast<mlir::FloatAttr>(lhs);
    auto r = llvm::cast<mlir::FloatAttr>(rhs);
    if (l.getType() != r.getType())
      return compareTypes(l.getType(), r.getType()) < 0;
    const llvm::APFloat &a = l.getValue(), &b = r.getValue();
    if (a.isNaN() || b.isNaN()) {
      if (a.isNaN() != b.isNaN())
        return b.isNaN();
      return compareUnsigned(a.bitcastToAPInt(), b.bitcastToAPInt()) < 0;
    }
    switch (a.compare(b)) {
    case llvm::APFloat::cmpLessThan:
      return true;
    case llvm::APFloat::cmpEqual:
      return a.isNegative() && !b.isNegative();
    default:
      return false;
    }
  }
};

struct StringParameterAttr
    : public ParameterAttr::ExternalModel<StringParameterAttr,
                                          mlir::StringAttr> {
  bool isConstant(mlir::Attribute) const { return true; }
  bool isLessThan(mlir::Attribute lhs, mlir::Attribute rhs) const {
    auto l = llvm::cast<mlir::StringAttr>(lhs);
    auto r = llvm::cast<mlir::StringAttr>(rhs);
    if (int c = compareNames(l.getValue(), r.getValue()))
      return c < 0;
    return compareTypes(l.getType(), r.getType()) < 0;
  }
};

struct TypeParameterAttr
    : public ParameterAttr::ExternalModel<TypeParameterAttr, mlir::TypeAttr> {
  bool isConstant(mlir::Attribute attr) const {
    return !refersToParameter(llvm::cast<mlir::TypeAttr>(attr).getValue());
  }
};

struct PointerParameterAttr
    : public ParameterAttr::ExternalModel<PointerParameterAttr,
                                          Q::PointerAttr> {
  bool isConstant(mlir::Attribute attr) const {
    return !refersToParameter(llvm::cast<Q::PointerAttr>(attr).getType());
  }
};

struct MemRefParameterAttr
    : public ParameterAttr::ExternalModel<MemRefParameterAttr, Q::MemRefAttr> {
  bool isConstant(mlir::Attribute attr) const {
    return !refersToParameter(llvm::cast<Q::MemRefAttr>(attr).getType());
  }
};

struct StoreToMemParameterAttr
    : public ParameterAttr::ExternalModel<StoreToMemParameterAttr,
                                          Q::StoreToMemAttr> {
  bool isConstant(mlir::Attribute attr) const {
    return ParameterAttr::isSimpleConstant(
        llvm::cast<Q::StoreToMemAttr>(attr).getValue());
  }
  bool isLessThan(mlir::Attribute lhs, mlir::Attribute rhs) const {
    return ParameterAttr::compare(
        llvm::cast<Q::StoreToMemAttr>(lhs).getValue(),
        llvm::cast<Q::StoreToMemAttr>(rhs).getValue());
  }
};
} // namespace

void BROXDialect::injectAttrInterfaces() {
  // MLIR stops with its own fatal error when a kind is not registered.
  mlir::MLIRContext *context = getContext();
  mlir::IntegerAttr::attachInterface<IntegerParameterAttr>(*context);
  mlir::FloatAttr::attachInterface<FloatParameterAttr>(*context);
  mlir::StringAttr::attachInterface<StringParameterAttr>(*context);
  mlir::TypeAttr::attachInterface<TypeParameterAttr>(*context);
  Q::PointerAttr::attachInterface<PointerParameterAttr>(*context);
  Q::MemRefAttr::attachInterface<MemRefParameterAttr>(*context);
  Q::StoreToMemAttr::attachInterface<StoreToMemParameterAttr>(*context);
}
