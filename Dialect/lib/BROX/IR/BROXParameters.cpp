//===- BROXParameters.cpp - Rewriting and collecting parameter refs -------===//
//
// The non-template parts of the parameter walkers: the leaf and binder
// tests, the depth adjuster, the finder of references to the enclosing
// binder, the canonicaliser and the use collector.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXParameters.h"

#include "Dialect/BROX/IR/BROXDialect.h"

#include "mlir/IR/BuiltinAttributes.h"

using namespace mlir;

namespace Q::BROX {

bool detail::isParameterLeaf(Attribute attr) {
  return isa<NoneAttr, IntegerAttr, FloatAttr, DTypeConstantAttr,
             TargetParamAttr, MLIROpAttr>(attr);
}

bool detail::isParameterLeaf(Type type) {
  return isa<NonStructTypeType, TypeType, DTypeType, StringType, NoneType,
             TargetType, BuildInfoType, IntegerType, FloatType>(type);
}

bool detail::isBinder(Attribute attr) {
  return isa<ParameterScopeAttrInterface>(attr);
}

bool detail::isBinder(Type type) {
  return isa<ParameterScopeTypeInterface>(type);
}

//===----------------------------------------------------------------------===//
// IndexDepthAdjuster
//===----------------------------------------------------------------------===//

/// The depth of a positional reference the adjuster moves, or none.
static std::optional<uint64_t> getMovedDepth(Attribute attr,
                                             bool onlyParamIndexRefs) {
  if (auto ref = dyn_cast<ParamIndexRefAttr>(attr))
    return ref.getDepth();
  if (auto ref = dyn_cast<IndexRefAttrInterface>(attr);
      ref && !onlyParamIndexRefs)
    return ref.getDepth();
  return std::nullopt;
}

Attribute IndexDepthAdjuster::doReplace(Attribute attr, uint64_t depth) {
  // Levels outward from the starting point; a negative shift may not move
  // the reference past the starting point's own binder.
  if (std::optional<uint64_t> refDepth =
          getMovedDepth(attr, onlyParamIndexRefs);
      refDepth && *refDepth >= depth && shift < 0 &&
      *refDepth - depth < static_cast<uint64_t>(-(shift + 1)) + 1)
    return nullptr;
  return IndexParameterReplacer<IndexDepthAdjuster>::doReplace(attr, depth);
}

Attribute IndexDepthAdjuster::tryReplace(Attribute attr, uint64_t depth) {
  if (auto ref = dyn_cast<ParamIndexRefAttr>(attr)) {
    if (ref.getDepth() < depth)
      return ref;
    Type type = replaceImpl(ref.getType(), depth);
    if (!type)
      return nullptr;
    return ParamIndexRefAttr::get(attr.getContext(),
                                  ref.getDepth() + static_cast<uint64_t>(shift),
                                  ref.getIndex(), type);
  }
  // Positional references of other kinds, unless only the core's move.
  auto ref = dyn_cast<IndexRefAttrInterface>(attr);
  if (!ref || onlyParamIndexRefs)
    return nullptr;
  if (ref.getDepth() < depth)
    return attr;
  SmallVector<Attribute> attrs;
  SmallVector<Type> types;
  bool failed = false;
  attr.walkImmediateSubElements(
      [&](Attribute sub) {
        Attribute replaced = replaceImpl(sub, depth);
        failed |= !replaced;
        attrs.push_back(replaced);
      },
      [&](Type sub) {
        Type replaced = replaceImpl(sub, depth);
        failed |= !replaced;
        types.push_back(replaced);
      });
  if (failed)
    return nullptr;
  return ref.replace(ref.getDepth() + static_cast<uint64_t>(shift),
                     ref.getIndex(), attrs, types);
}

//===----------------------------------------------------------------------===//
// ParamIndexRefAttrFinder
//===----------------------------------------------------------------------===//

std::optional<uint64_t>
ParamIndexRefAttrFinder::findOneReference(TypedAttr attr) {
  if (!attr)
    return std::nullopt;
  int64_t r = find(attr.getAsOpaquePointer(), /*isType=*/false, 0);
  if (r < 0)
    return std::nullopt;
  return static_cast<uint64_t>(r);
}

std::optional<uint64_t> ParamIndexRefAttrFinder::findOneReference(Type type) {
  if (!type)
    return std::nullopt;
  int64_t r = find(type.getAsOpaquePointer(), /*isType=*/true, 0);
  if (r < 0)
    return std::nullopt;
  return static_cast<uint64_t>(r);
}

int64_t ParamIndexRefAttrFinder::find(const void *opaque, bool isType,
                                      uint64_t depth) {
  auto key = std::make_pair(depth, opaque);
  if (auto it = memo.find(key); it != memo.end())
    return it->second;
  int64_t result = -1;
  auto walk = [&](auto item) {
    uint64_t inner = detail::isBinder(item) ? depth + 1 : depth;
    if constexpr (std::is_same_v<decltype(item), Attribute>) {
      if (auto ref = dyn_cast<ParamIndexRefAttr>(item))
        if (ref.getDepth() == inner)
          result = static_cast<int64_t>(ref.getIndex());
    }
    if (result != -1)
      return;
    item.walkImmediateSubElements(
        [&](Attribute sub) {
          if (result == -1)
            result = find(sub.getAsOpaquePointer(), false, inner);
        },
        [&](Type sub) {
          if (result == -1)
            result = find(sub.getAsOpaquePointer(), true, inner);
        });
  };
  if (isType)
    walk(Type::getFromOpaquePointer(opaque));
  else
    walk(Attribute::getFromOpaquePointer(opaque));
  memo[key] = result;
  return result;
}

//===----------------------------------------------------------------------===//
// ParameterCollector
//===----------------------------------------------------------------------===//

ParameterCollector::~ParameterCollector() = default;

// A binder reaches one level less than its contents. Only what the binder
// itself contributes is lowered: the reach of its earlier siblings is kept,
// so an escaping reference beside a binder is never hidden.
void ParameterCollector::collectUsesFromAttr(Attribute attr, Uses &uses,
                                             bool &contextual,
                                             uint64_t &reach) {
  auto scope = dyn_cast_if_present<ParameterScopeAttrInterface>(attr);
  if (!scope)
    return collectUsesFromAttrImpl(attr, uses, contextual, reach);
  uint64_t inner = 0;
  scopeStack.push_back(scope.getInputParamTypes());
  collectUsesFromAttrImpl(attr, uses, contextual, inner);
  scopeStack.pop_back();
  reach = std::max(reach, inner == 0 ? 0 : inner - 1);
}

void ParameterCollector::collectUsesFromType(Type type, Uses &uses,
                                             bool &contextual,
                                             uint64_t &reach) {
  auto scope = dyn_cast_if_present<ParameterScopeTypeInterface>(type);
  if (!scope)
    return collectUsesFromTypesImpl(type, uses, contextual, reach);
  uint64_t inner = 0;
  scopeStack.push_back(scope.getInputParamTypes());
  collectUsesFromTypesImpl(type, uses, contextual, inner);
  scopeStack.pop_back();
  reach = std::max(reach, inner == 0 ? 0 : inner - 1);
}

template <typename T>
void ParameterCollector::collectSubElements(T item, bool selfContextual,
                                            Uses &uses, bool &contextual,
                                            uint64_t &reach) {
  size_t usesBefore = uses.size();
  bool innerContextual = false;
  uint64_t innerReach = 0;
  item.walkImmediateSubElements(
      [&](Attribute sub) {
        collectUsesFromAttr(sub, uses, innerContextual, innerReach);
      },
      [&](Type sub) {
        collectUsesFromType(sub, uses, innerContextual, innerReach);
      });
  if (uses.size() == usesBefore && innerReach == 0) {
    innerContextual |= selfContextual;
    analysis.insert(item.getAsOpaquePointer(), {innerContextual, 0});
    contextual |= innerContextual;
  }
  reach = std::max(reach, innerReach);
}

void ParameterCollector::collectUsesFromAttrImpl(Attribute attr, Uses &uses,
                                                 bool &contextual,
                                                 uint64_t &reach) {
  if (!attr)
    return;
  if (const ParameterlessInfo *info =
          analysis.lookup(attr.getAsOpaquePointer())) {
    contextual |= info->contextual;
    reach = std::max(reach, info->reach);
    return;
  }
  if (auto sugar = dyn_cast<SugarAttr>(attr))
    return collectUsesFromAttr(sugar.getCanonical(), uses, contextual, reach);
  if (auto ref = dyn_cast<ParamDeclRefAttr>(attr)) {
    collectUsesFromType(ref.getType(), uses, contextual, reach);
    uses.push_back(ref);
    return;
  }
  if (auto ref = dyn_cast<ParamIndexRefAttr>(attr)) {
    collectUsesFromType(ref.getType(), uses, contextual, reach);
    reach = std::max(reach, ref.getDepth() + 1);
    maybeVerify([&](llvm::function_ref<InFlightDiagnostic()> emit) {
      return checkIndexRef(ref, emit);
    });
    return;
  }
  if (auto declRef = dyn_cast<DeclRefAttrInterface>(attr))
    verifyRefAttr(declRef);
  auto list =
      sharesLongListAnswers ? dyn_cast<ParamListAttr>(attr) : ParamListAttr();
  if (!list || list.getValues().size() < kSharedAnswerListLength)
    return collectSubElements(attr,
                              isa<ContextuallyEvaluatedAttrInterface>(attr),
                              uses, contextual, reach);
  SharedValueMemo<bool> &shared =
      static_cast<BROXDialect &>(list.getDialect()).getParameterlessLists();
  if (std::optional<bool> listContextual = shared.lookup(list)) {
    analysis.insert(attr.getAsOpaquePointer(), {*listContextual, 0});
    contextual |= *listContextual;
    return;
  }
  collectSubElements(attr, isa<ContextuallyEvaluatedAttrInterface>(attr), uses,
                     contextual, reach);
  if (const ParameterlessInfo *info =
          analysis.lookup(attr.getAsOpaquePointer()))
    shared.remember(list, info->contextual);
}

void ParameterCollector::collectUsesFromTypesImpl(Type type, Uses &uses,
                                                  bool &contextual,
                                                  uint64_t &reach) {
  if (!type)
    return;
  if (const ParameterlessInfo *info =
          analysis.lookup(type.getAsOpaquePointer())) {
    contextual |= info->contextual;
    reach = std::max(reach, info->reach);
    return;
  }
  if (auto structType = dyn_cast<StructTypeInterface>(type))
    verifyRefType(structType);
  collectSubElements(type, /*selfContextual=*/false, uses, contextual, reach);
}

LogicalResult ParameterCollector::checkIndexRef(
    ParamIndexRefAttr ref,
    llvm::function_ref<InFlightDiagnostic()> emit) const {
  if (scopeStack.empty())
    return emit() << "index reference has no contextual signature";
  uint64_t depth = ref.getDepth();
  if (depth >= scopeStack.size())
    return emit() << "index reference depth " << depth
                  << " exceeds depth of contextual signatures: "
                  << scopeStack.size();
  ArrayRef<Type> signature = scopeStack[scopeStack.size() - 1 - depth];
  if (ref.getIndex() >= signature.size())
    return emit() << "index reference " << ref.getIndex()
                  << " is out of bounds: referenced signature has "
                  << signature.size() << " input parameters";
  Type expected = IndexDepthAdjuster(static_cast<int64_t>(depth), false)
                      .replace(signature[ref.getIndex()]);
  if (!expected || !isEqualCanon(expected, ref.getType())) {
    std::string expectedText;
    llvm::raw_string_ostream(expectedText) << expected;
    return emit() << "type of index reference " << Attribute(ref)
                  << " does not match parameter type " << expectedText;
  }
  return success();
}

} // namespace Q::BROX
