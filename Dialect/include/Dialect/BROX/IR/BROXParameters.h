//===- BROXParameters.h - Rewriting and collecting parameter refs -*- C++ -*-//
//
// Walkers over attributes and types that rewrite or collect the compile-time
// parameter references inside them. Positional references count binder
// levels outward from where they stand; every walk counts the binder levels
// it has entered since its start (the walk depth).
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXPARAMETERS_H
#define BROX_BROXDIALECT_BROXPARAMETERS_H

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypeInterfaces.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/Operation.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace Q::BROX {

namespace detail {
/// Values that cannot contain a parameter: every walker returns them as they
/// are, before any memo lookup.
bool isParameterLeaf(mlir::Attribute attr);
bool isParameterLeaf(mlir::Type type);
/// Whether the value opens a binder (its contents lie one level deeper).
bool isBinder(mlir::Attribute attr);
bool isBinder(mlir::Type type);
} // namespace detail

/// A memoising walker over a derived rewriter `Derived`, which supplies
/// `doReplace(Attribute, uint64_t)` and `doReplace(Type, uint64_t)`; null
/// means failure and is never memoised.
template <typename Derived> class ParameterReplacer {
public:
  /// Rewrites `value` from walk depth 0; null stays null.
  template <typename T> T replace(T value) {
    if (!value)
      return nullptr;
    if constexpr (std::is_base_of_v<mlir::Type, T>) {
      // A rewrite that changes the kind of the value fails like any other.
      return llvm::dyn_cast_if_present<T>(replaceImpl(mlir::Type(value), 0));
    } else {
      return llvm::dyn_cast_if_present<T>(
          replaceImpl(mlir::Attribute(value), 0));
    }
  }

  /// Rewrites every element of `values` with one memo; null when any fails.
  std::optional<llvm::SmallVector<mlir::TypedAttr>>
  replace(llvm::ArrayRef<mlir::TypedAttr> values) {
    llvm::SmallVector<mlir::TypedAttr> result;
    result.reserve(values.size());
    for (mlir::TypedAttr value : values) {
      mlir::TypedAttr replaced = replace(value);
      if (!replaced)
        return std::nullopt;
      result.push_back(replaced);
    }
    return result;
  }

  mlir::Attribute replaceImpl(mlir::Attribute attr, uint64_t depth) {
    return replaceNode(attr, depth);
  }
  mlir::Type replaceImpl(mlir::Type type, uint64_t depth) {
    return replaceNode(type, depth);
  }

  /// Whether `value` is known to come out of every rewrite as it is; a
  /// derived rewriter with such knowledge skips the walk of such values.
  template <typename T> bool isKnownUnchanged(T) { return false; }

  /// Number of (depth, value) pairs rewritten so far; tests use it to see the
  /// memo at work.
  size_t getMemoSize() const { return memo.size(); }
  /// Forgets every rewrite: one made while a value was not available yet
  /// kept that value's expression, and must not answer the next walk.
  void forgetRewrites() { memo.clear(); }

protected:
  using MemoKey = std::pair<uint64_t, const void *>;
  llvm::DenseMap<MemoKey, const void *> memo;

  /// Rewrites the immediate sub-elements at `depth`; the value itself when
  /// none changed, null when one failed or the rebuild failed.
  template <typename T> T rebuild(T value, uint64_t depth) {
    llvm::SmallVector<mlir::Attribute, 16> attrs;
    llvm::SmallVector<mlir::Type, 16> types;
    bool changed = false, failed = false;
    value.walkImmediateSubElements(
        [&](mlir::Attribute sub) {
          if (failed)
            return;
          mlir::Attribute r = replaceImpl(sub, depth);
          failed |= !r;
          changed |= r != sub;
          attrs.push_back(r);
        },
        [&](mlir::Type sub) {
          if (failed)
            return;
          mlir::Type r = replaceImpl(sub, depth);
          failed |= !r;
          changed |= r != sub;
          types.push_back(r);
        });
    if (failed)
      return nullptr;
    if (!changed)
      return value;
    return value.replaceImmediateSubElements(attrs, types);
  }

private:
  template <typename T> T replaceNode(T value, uint64_t depth) {
    if (!value)
      return nullptr;
    if (detail::isParameterLeaf(value))
      return value;
    if (static_cast<Derived *>(this)->isKnownUnchanged(value))
      return value;
    MemoKey key{depth, value.getAsOpaquePointer()};
    if (auto it = memo.find(key); it != memo.end())
      return T::getFromOpaquePointer(it->second);
    T result = static_cast<Derived *>(this)->doReplace(value, depth);
    if (!result)
      return nullptr;
    memo.try_emplace(key, result.getAsOpaquePointer());
    return result;
  }
};

/// The walker layer that counts binder levels and asks the derived class
/// `tryReplace(Attribute, uint64_t)` first; a null answer declines and the
/// generic recursion into the sub-elements goes on.
template <typename Derived>
class IndexParameterReplacer : public ParameterReplacer<Derived> {
public:
  mlir::Attribute doReplace(mlir::Attribute attr, uint64_t depth) {
    if (mlir::Attribute replaced =
            static_cast<Derived *>(this)->tryReplace(attr, depth))
      return replaced;
    return this->rebuild(attr, detail::isBinder(attr) ? depth + 1 : depth);
  }
  mlir::Type doReplace(mlir::Type type, uint64_t depth) {
    return this->rebuild(type, detail::isBinder(type) ? depth + 1 : depth);
  }
};

/// Turns by-name references to a list of declarations into positional
/// references to the binder that encloses the starting point.
template <typename DeclAttr, typename RefAttr>
class NameToIndexRefRemapper
    : public IndexParameterReplacer<NameToIndexRefRemapper<DeclAttr, RefAttr>> {
public:
  NameToIndexRefRemapper(llvm::ArrayRef<DeclAttr> decls, uint64_t indexShift)
      : indexShift(indexShift) {
    for (DeclAttr decl : decls)
      appendParamDecl(decl);
  }
  template <typename R = RefAttr,
            typename = std::enable_if_t<!std::is_same_v<R, DeclAttr>>>
  NameToIndexRefRemapper(llvm::ArrayRef<R> refs, uint64_t indexShift)
      : indexShift(indexShift) {
    for (R ref : refs)
      appendName(ref.getName());
  }

  /// Maps the declaration's name to the next position unless it is mapped
  /// already. Results memoised earlier do not see the new name.
  void appendParamDecl(DeclAttr decl) { appendName(decl.getName()); }

  mlir::Attribute tryReplace(mlir::Attribute attr, uint64_t depth) {
    if (auto ref = llvm::dyn_cast<RefAttr>(attr)) {
      auto it = nameToIndex.find(ref.getName());
      if (it == nameToIndex.end())
        return nullptr;
      mlir::Type type = this->replaceImpl(ref.getType(), depth);
      if (!type)
        return nullptr;
      return ParamIndexRefAttr::get(attr.getContext(), depth, it->second, type);
    }
    if (indexShift == 0)
      return nullptr;
    auto ref = llvm::dyn_cast<ParamIndexRefAttr>(attr);
    if (!ref || ref.getDepth() != depth)
      return nullptr;
    mlir::Type type = this->replaceImpl(ref.getType(), depth);
    if (!type)
      return nullptr;
    return ParamIndexRefAttr::get(attr.getContext(), depth,
                                  ref.getIndex() + indexShift, type);
  }

private:
  void appendName(mlir::StringAttr name) {
    nameToIndex.try_emplace(name, nameToIndex.size());
  }

  llvm::DenseMap<mlir::StringAttr, uint64_t> nameToIndex;
  uint64_t indexShift;
};

using ParamDeclRemapper =
    NameToIndexRefRemapper<ParamDeclAttr, ParamDeclRefAttr>;
using FnGenBuilderParamDeclRemapper =
    NameToIndexRefRemapper<FnGenBuilderParamDeclAttr,
                           FnGenBuilderParamDeclRefAttr>;

/// Shifts the depth of the positional references that point outside the
/// value being rewritten. A negative shift that would move a reference past
/// the binder it names (a reference to a binder being removed) fails the
/// rewrite: such a value has no meaning outside that binder.
class IndexDepthAdjuster : public IndexParameterReplacer<IndexDepthAdjuster> {
public:
  IndexDepthAdjuster(int64_t shift, bool onlyParamIndexRefs = false)
      : shift(shift), onlyParamIndexRefs(onlyParamIndexRefs) {}

  mlir::Attribute tryReplace(mlir::Attribute attr, uint64_t depth);
  /// A shift by zero moves nothing: every value comes out as it is, unwalked.
  template <typename T> bool isKnownUnchanged(T) { return shift == 0; }

  /// Fails (null) on a reference that the shift would move past the
  /// starting point's binder; `tryReplace` can only decline, not fail.
  using IndexParameterReplacer<IndexDepthAdjuster>::doReplace;
  mlir::Attribute doReplace(mlir::Attribute attr, uint64_t depth);

private:
  int64_t shift;
  bool onlyParamIndexRefs;
};

/// Finds the first positional reference that refers to the binder enclosing
/// the value.
class ParamIndexRefAttrFinder {
public:
  std::optional<uint64_t> findOneReference(mlir::TypedAttr attr);
  std::optional<uint64_t> findOneReference(mlir::Type type);

private:
  int64_t find(const void *opaque, bool isType, uint64_t depth);
  llvm::DenseMap<std::pair<uint64_t, const void *>, int64_t> memo;
};

/// Collects the by-name references an attribute or type uses, whether a
/// parameterless part of it holds a compile-time query, and how many binder
/// levels outside itself its positional references reach.
class ParameterCollector {
public:
  struct ParameterlessInfo {
    bool contextual = false;
    uint64_t reach = 0;
  };
  /// The cache of parameterless items, kept across collections. One per
  /// thread.
  class Analysis {
  public:
    Analysis() = default;
    explicit Analysis(mlir::Operation *) {}
    bool isInvalidated(const void *) const { return false; }
    const ParameterlessInfo *lookup(const void *item) const {
      auto it = cache.find(item);
      return it == cache.end() ? nullptr : &it->second;
    }
    void insert(const void *item, ParameterlessInfo info) {
      cache.try_emplace(item, info);
    }
    size_t size() const { return cache.size(); }
    /// Adds every entry of `other` that this cache lacks; the entries it
    /// has stay as they are. Worker caches come back this way.
    void mergeMissing(const Analysis &other) {
      for (const auto &[item, info] : other.cache)
        cache.try_emplace(item, info);
    }

  private:
    llvm::DenseMap<const void *, ParameterlessInfo> cache;
  };

  using Uses = llvm::SmallVectorImpl<ParamDeclRefAttr>;
  using VerifyFn = llvm::function_ref<mlir::LogicalResult(
      llvm::function_ref<mlir::InFlightDiagnostic()>)>;

  explicit ParameterCollector(Analysis &analysis) : analysis(analysis) {}
  virtual ~ParameterCollector();

  /// Makes the collector consult and fill the context's own record of the
  /// long value lists found to hold no parameter reference, which outlives
  /// every analysis: each instance of a generic over a long pack asks about
  /// the same list again. Only for a collector whose hooks check nothing: a
  /// list skipped this way is not looked into.
  void shareLongListAnswers() { sharesLongListAnswers = true; }

  virtual void verifyRefAttr(DeclRefAttrInterface) {}
  virtual void verifyRefType(StructTypeInterface) {}
  virtual void maybeVerify(VerifyFn) {}

  void collectUsesFromAttr(mlir::Attribute attr, Uses &uses, bool &contextual,
                           uint64_t &reach);
  void collectUsesFromType(mlir::Type type, Uses &uses, bool &contextual,
                           uint64_t &reach);
  void collectUsesFromAttrImpl(mlir::Attribute attr, Uses &uses,
                               bool &contextual, uint64_t &reach);
  void collectUsesFromTypesImpl(mlir::Type type, Uses &uses, bool &contextual,
                                uint64_t &reach);

  /// The check of a positional reference against the signatures of the
  /// binders entered so far (run only when a hook chooses to).
  mlir::LogicalResult
  checkIndexRef(ParamIndexRefAttr ref,
                llvm::function_ref<mlir::InFlightDiagnostic()> emit) const;

private:
  template <typename T>
  void collectSubElements(T item, bool selfContextual, Uses &uses,
                          bool &contextual, uint64_t &reach);

  Analysis &analysis;
  llvm::SmallVector<llvm::ArrayRef<mlir::Type>, 3> scopeStack;
  bool sharesLongListAnswers = false;
};

} // namespace Q::BROX

#endif // BROX_BROXDIALECT_BROXPARAMETERS_H
