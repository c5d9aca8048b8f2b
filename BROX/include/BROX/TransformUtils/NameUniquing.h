//===- NameUniquing.h - Fresh parameter names for inlining ------*- C++ -*-===//
//
// When the body of one generator is copied into another, the callee's
// parameter names may clash with names the caller already uses. The
// uniquer decides which names clash and invents fresh ones by numeric
// suffixes; the mangler rewrites declarations and by-name references in
// attributes, types, results and region arguments to the fresh names.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_TRANSFORMUTILS_NAMEUNIQUING_H
#define BROX_TRANSFORMUTILS_NAMEUNIQUING_H

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXParameterUseDefGraph.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/Operation.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/SetVector.h"
#include "llvm/ADT/StringMap.h"

#include <cstdint>

namespace Q::BROX {

/// Splits a name into its stem and the value of its decimal suffix: x12 is
/// (x, 12), x is (x, -1), 12 is ("", 12); a suffix too long for 64 bits
/// counts as none.
std::pair<llvm::StringRef, int64_t> splitNameSuffix(llvm::StringRef name);

class NameUniquer {
public:
  NameUniquer() = default;
  /// Records every name declared in `regionGraph` and its nested scopes,
  /// whose graphs are found in `functionGraph` (the inliner passes the
  /// caller's body graph as both). `functionGraph` must outlive the uniquer.
  NameUniquer(const ParameterUseDefGraph &regionGraph,
              const ParameterUseDefGraph &functionGraph);

  /// Records every parameter name declared in `graph` and, recursively, in
  /// the graphs of its nested regions. A nested region without a graph in
  /// the function graph is a broken invariant.
  void updateMaxIds(const ParameterUseDefGraph &graph);

  /// Records one name: the highest suffix seen for its stem.
  void updateWith(llvm::StringRef name);
  /// Whether `name` clashes with what was recorded: its stem is known and
  /// its suffix is not above the highest one recorded for it.
  bool needsMangling(mlir::StringAttr name) const;
  /// `name` itself when it does not clash, else its stem with the next
  /// free suffix (which is then recorded).
  mlir::StringAttr mangle(mlir::StringAttr name);

private:
  llvm::StringMap<int64_t> maxSuffixes;
  /// Where the graphs of nested regions are looked up; without one, the
  /// graph being recorded holds them (an outermost graph keeps every nested
  /// scope).
  const ParameterUseDefGraph *functionGraph = nullptr;
};

class AttrTypeMangler {
public:
  /// Attributes and types known to hold no by-name parameter reference at
  /// any depth; valid whatever the renames, so one serves every inlining
  /// on a thread.
  using Cache = llvm::DenseSet<const void *>;

  explicit AttrTypeMangler(Cache &cache) : cache(cache) {}

  /// Decides the new names of the callee's parameters `names` (in order):
  /// all of them are recorded first, then each clashing one gets a fresh
  /// name. True when at least one name changes.
  bool populate(NameUniquer &uniquer,
                const llvm::SetVector<mlir::StringAttr> &names);
  /// The same; the builder and the graph are not consulted.
  bool populate(mlir::Builder &builder, NameUniquer &uniquer,
                const llvm::SetVector<mlir::StringAttr> &names,
                const ParameterUseDefGraph &graph);

  /// `attr` with every reference to a renamed parameter renamed, at any
  /// depth; `sawReference` is set when any by-name reference was met.
  mlir::Attribute mangleRefsIn(mlir::Attribute attr, bool &sawReference);
  mlir::Attribute mangleRefsInImpl(mlir::Attribute attr, bool &sawReference);
  mlir::Type mangleRefsInImpl(mlir::Type type, bool &sawReference);

  /// The declaration under its new name and with its type rewritten;
  /// unchanged when `active` is false.
  ParamDeclAttr mangleDecl(ParamDeclAttr decl, bool active);

  /// Rewrites the attributes, result types and entry-block argument types
  /// of `op` itself (not of the ops nested in it).
  void mangleElementsIn(mlir::Operation *op);

  /// Rewrites the ops `region`'s graph records: its parameter users (not
  /// the region's owner), the ops strictly inside the owner that declare
  /// its parameters, and so on in every nested region. The graphs are
  /// looked up in `functionGraph` (the region may be its own); a region
  /// without one is a broken invariant.
  void recursivelyMangle(mlir::Region *region,
                         const ParameterUseDefGraph &functionGraph);

  mlir::StringAttr lookupRename(mlir::StringAttr name) const {
    return renames.lookup(name);
  }

private:
  template <typename T> T rewriteBelow(T element, bool &sawReference);

  llvm::DenseMap<mlir::StringAttr, mlir::StringAttr> renames;
  Cache &cache;
};

} // namespace Q::BROX

#endif // BROX_TRANSFORMUTILS_NAMEUNIQUING_H
