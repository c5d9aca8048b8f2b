//===- LITSignatures.cpp - Where a declaration or a raise stands ----------===//
//
// The full signature of a function and the compile-time parameters in its
// scope, both over the struct, trait and extension declarations around it,
// outermost first: a parameter of an inner declaration may be typed by one
// of an outer declaration, and must then refer back, never forward. A full
// signature is computed once for its inputs (LITSignatureCache.h). The
// handler of a raise.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITSignatures.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "LITSignatureCache.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXParameters.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/TypeSwitch.h"

using namespace mlir;
using namespace Q::BROX::LIT;
using Q::BROX::ConstraintAttr;
using Q::BROX::ParamDeclArrayAttr;
using Q::BROX::ParamDeclAttr;
using Q::BROX::PogListAttr;

namespace {
/// An enclosing declaration with its parameters and its signature's
/// parameter list.
struct AncestorParams {
  Operation *decl;
  ParamDeclArrayAttr paramsAttr;
  ArrayRef<ParamDeclAttr> params;
  PogListAttr list;
};
} // namespace

/// The parameters of `decl` when its signature has a parameter list.
template <typename DeclOp>
static std::optional<AncestorParams> getParamsOf(DeclOp decl) {
  TypeAttr attr = decl.getSignatureAttr();
  auto signature =
      dyn_cast_if_present<TypeSignatureType>(attr ? attr.getValue() : Type());
  if (!signature || !signature.getParamListAttrs())
    return std::nullopt;
  ArrayRef<ParamDeclAttr> params;
  ParamDeclArrayAttr decls = decl.getParamsAttr();
  if (decls)
    params = decls.getValue();
  return AncestorParams{decl, decls, params, signature.getParamListAttrs()};
}

/// The parameters `op` passes on when it is a struct, trait or extension
/// declaration.
static std::optional<AncestorParams> getDeclParams(Operation *op) {
  return llvm::TypeSwitch<Operation *, std::optional<AncestorParams>>(op)
      .Case<StructDeclOp, TraitDeclOp, ExtensionDeclOp>(
          [](auto decl) { return getParamsOf(decl); })
      .Default([](Operation *) { return std::nullopt; });
}

/// The declarations from `start` outward that pass on their parameters,
/// innermost first.
static SmallVector<AncestorParams, 2>
collectAncestorPogListForFnOp(Operation *start) {
  SmallVector<AncestorParams, 2> ancestors;
  for (Operation *op = start; op; op = op->getParentOp()) {
    std::optional<AncestorParams> params = getDeclParams(op);
    if (!params)
      break;
    ancestors.push_back(*params);
  }
  return ancestors;
}

/// `signature` behind the parameters of `ancestors`, innermost first.
static FnTypeGeneratorType
computeFullSignature(ArrayRef<AncestorParams> ancestors,
                     FnTypeGeneratorType signature) {
  SmallVector<StringAttr, 6> names;
  SmallVector<TypedAttr, 6> defaults;
  SmallVector<ConstraintAttr, 2> constraints;
  SmallVector<ParamDeclAttr, 6> decls;
  for (const AncestorParams &ancestor : llvm::reverse(ancestors)) {
    ArrayRef<Q::BROX::PogMetadataAttr> entries = ancestor.list.getPogs();
    if (entries.size() != ancestor.params.size())
      return {};
    // Inside its signature a declaration's defaults and constraints name
    // its own parameters by position; in the full signature the parameters
    // of the declarations around it come first.
    Q::BROX::ParamDeclRemapper behindOuter(ArrayRef<ParamDeclAttr>(),
                                           decls.size());
    for (Q::BROX::PogMetadataAttr entry : entries) {
      names.push_back(entry.getName());
      TypedAttr value = entry.getDefaultValue();
      TypedAttr shifted = value ? behindOuter.replace(value) : TypedAttr();
      if (value && !shifted)
        return {};
      defaults.push_back(shifted);
    }
    for (ConstraintAttr constraint : ancestor.list.getBodyConstraints()) {
      ConstraintAttr shifted = behindOuter.replace(constraint);
      if (!shifted)
        return {};
      constraints.push_back(shifted);
    }
    llvm::append_range(decls, ancestor.params);
  }
  return FnTypeGeneratorType::prependParams(signature, decls, names, defaults,
                                            constraints);
}

FnTypeGeneratorType
Q::BROX::LIT::getFullSignature(Operation *parent,
                               FnTypeGeneratorType signature) {
  if (!signature)
    return {};
  SmallVector<AncestorParams, 2> ancestors =
      collectAncestorPogListForFnOp(parent);
  if (ancestors.empty())
    return signature;

  SmallVector<const void *, 7> key{signature.getAsOpaquePointer()};
  for (const AncestorParams &ancestor : ancestors) {
    key.push_back(ancestor.paramsAttr.getAsOpaquePointer());
    key.push_back(ancestor.list.getAsOpaquePointer());
  }
  auto *dialect = signature.getContext()->getLoadedDialect<LITDialect>();
  if (!dialect)
    return computeFullSignature(ancestors, signature);
  FullSignatureCache &cache = dialect->getFullSignatureCache();
  if (std::optional<FnTypeGeneratorType> known = cache.lookup(key))
    return *known;
  FnTypeGeneratorType full = computeFullSignature(ancestors, signature);
  cache.store(key, full);
  return full;
}

/// The function's own signature, or null when it has none of that kind.
static FnTypeGeneratorType getOwnSignature(FnOp fn) {
  TypeAttr attr = fn.getFuncTypeGeneratorAttr();
  return dyn_cast_if_present<FnTypeGeneratorType>(attr ? attr.getValue()
                                                       : Type());
}

FnTypeGeneratorType FnOp::getFullSignature() {
  return Q::BROX::LIT::getFullSignature((*this)->getParentOp(),
                                        getOwnSignature(*this));
}

SmallVector<ParamDeclAttr, 6> FnOp::collectAllParams(bool keepImplicitOrigins) {
  SmallVector<ParamDeclAttr, 6> all;
  // Named: a temporary inside `llvm::reverse` would end before the loop.
  auto ancestors = collectAncestorPogListForFnOp((*this)->getParentOp());
  for (const AncestorParams &ancestor : llvm::reverse(ancestors))
    llvm::append_range(all, ancestor.params);
  ArrayRef<ParamDeclAttr> own;
  if (ParamDeclArrayAttr attr = getParamsAttr())
    own = attr.getValue();
  if (!keepImplicitOrigins)
    if (FnTypeGeneratorType signature = getOwnSignature(*this))
      own = own.drop_back(std::min<uint64_t>(
          own.size(), signature.getBody().getNumImplicitOriginDecls()));
  llvm::append_range(all, own);
  return all;
}

//===----------------------------------------------------------------------===//
// The handler of a raise
//===----------------------------------------------------------------------===//

/// Whether the signature of `fn` declares that it raises.
static bool raises(FnOp fn) {
  FnTypeGeneratorType signature = getOwnSignature(fn);
  return signature &&
         (static_cast<unsigned>(signature.getBody().getFnEffects()) &
          static_cast<unsigned>(Q::BROX::FnEffects::throws));
}

/// Whether a raise in the try body of `tryOp` goes to its except region: an
/// except region that starts with `brox.unreachable` catches nothing.
static bool catches(TryOp tryOp) {
  Region &except = tryOp.getExceptRegion();
  return except.empty() || except.front().empty() ||
         !isa<Q::BROX::UnreachableOp>(except.front().front());
}

Operation *Q::BROX::LIT::findOpProcessingRaise(Block *block) {
  while (block) {
    Operation *parent = block->getParentOp();
    if (!parent)
      return nullptr;
    if (auto fn = dyn_cast<FnOp>(parent))
      return raises(fn) ? parent : nullptr;
    if (auto tryOp = dyn_cast<TryOp>(parent);
        tryOp && tryOp->getNumRegions() >= 2 &&
        block->getParent() == &tryOp.getTryRegion() && block->isEntryBlock() &&
        catches(tryOp))
      return parent;
    block = parent->getBlock();
  }
  return nullptr;
}
