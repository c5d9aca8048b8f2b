//===- NameUniquing.cpp - Fresh parameter names for inlining --------------===//

#include "BROX/TransformUtils/NameUniquing.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Builders.h"
#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/ErrorHandling.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

// Renames a callee's parameters so that none clashes with a name the caller already uses. A name
// counts as a stem plus a trailing decimal number, and NameUniquer keeps the highest number seen
// for each stem. AttrTypeMangler::populate turns clashes into a rename map, which must be filled
// before mangleDecl, mangleElementsIn or recursivelyMangle apply it. Those rebuild the immutable
// attributes and types from the leaves up, and a cache shared between calls skips subtrees that
// hold no parameter reference.
std::pair<StringRef, int64_t> BROX::splitNameSuffix(StringRef name) {
  size_t digits = 0;
  while (digits < name.size() && llvm::isDigit(name[name.size() - 1 - digits]))
    ++digits;
  StringRef stem = name.drop_back(digits);
  int64_t value;
  // No digits, or more than int64_t holds, gives -1, but the digits still leave the stem: "x12"
  // gives {"x", 12} and "x" gives {"x", -1}.
  if (digits == 0 || name.take_back(digits).getAsInteger(10, value))
    value = -1;
  return {stem, value};
}

NameUniquer::NameUniquer(const ParameterUseDefGraph &regionGraph,
                         const ParameterUseDefGraph &functionGraph)
    : functionGraph(&functionGraph) {
  updateMaxIds(regionGraph);
}

void NameUniquer::updateMaxIds(const ParameterUseDefGraph &graph) {
  // Nested graphs are looked up in the function's graph when there is one, as `graph` may cover
  // just one region of it.
  const ParameterUseDefGraph &scopes = functionGraph ? *functionGraph : graph;
  // The nested graphs are kept flat, so an explicit worklist visits them
  // without recursing once per nesting level.
  llvm::SmallVector<const ParameterUseDefGraph *> worklist{&graph};
  while (!worklist.empty()) {
    const ParameterUseDefGraph *current = worklist.pop_back_val();
    for (const auto &entry : current->getDeclarations())
      updateWith(entry.first.getValue());
    for (Region *nested : current->getNestedRegions()) {
      const ParameterUseDefGraph *nestedGraph = scopes.getNestedGraph(nested);
      if (!nestedGraph)
        llvm::report_fatal_error(
            "nested region without a parameter use-def graph");
      worklist.push_back(nestedGraph);
    }
  }
}

void NameUniquer::updateWith(StringRef name) {
  auto [stem, value] = splitNameSuffix(name);
  // Starting at -1 lets a bare "x" claim its stem, so a later "x" clashes and becomes "x0".
  auto [entry, inserted] = maxSuffixes.try_emplace(stem, -1);
  entry->second = std::max(entry->second, value);
}

// Compares with the stem's maximum, not with a set of names: once "x3" is seen, "x1" clashes even
// if nobody declared it, while "x5" does not.
bool NameUniquer::needsMangling(StringAttr name) const {
  auto [stem, value] = splitNameSuffix(name.getValue());
  auto found = maxSuffixes.find(stem);
  return found != maxSuffixes.end() && value <= found->second;
}

StringAttr NameUniquer::mangle(StringAttr name) {
  if (!needsMangling(name))
    return name;
  StringRef stem = splitNameSuffix(name.getValue()).first;
  int64_t &maximum = maxSuffixes[stem];
  // The raised maximum is stored, so with 3 recorded, successive clashes on "x" get "x4" and then
  // "x5".
  ++maximum;
  return StringAttr::get(name.getContext(), stem + llvm::Twine(maximum));
}

bool AttrTypeMangler::populate(NameUniquer &uniquer,
                               const llvm::SetVector<StringAttr> &names) {
  // Every callee name is recorded before any is renamed, so each fresh
  // suffix is above every suffix of its stem on both sides.
  SmallVector<StringAttr> clashing;
  for (StringAttr name : names) {
    // Tested before the name is recorded, or each name would clash with its own suffix.
    if (uniquer.needsMangling(name))
      clashing.push_back(name);
    uniquer.updateWith(name.getValue());
  }
  // With "x" in the caller and "x", "x0" in the callee, the maximum is 0 by now, so "x" becomes
  // "x1" and misses the callee's own "x0".
  for (StringAttr name : clashing)
    renames[name] = uniquer.mangle(name);
  return !clashing.empty();
}

bool AttrTypeMangler::populate(Builder &, NameUniquer &uniquer,
                               const llvm::SetVector<StringAttr> &names,
                               const ParameterUseDefGraph &) {
  return populate(uniquer, names);
}

Attribute AttrTypeMangler::mangleRefsIn(Attribute attr, bool &sawReference) {
  if (auto ref = dyn_cast<ParamDeclRefAttr>(attr)) {
    // Set even when the reference keeps its name, so no enclosing element is cached as free of
    // references.
    sawReference = true;
    if (StringAttr renamed = renames.lookup(ref.getName()))
      return ParamDeclRefAttr::get(
          attr.getContext(), renamed,
          mangleRefsInImpl(ref.getType(), sawReference));
  }
  return mangleRefsInImpl(attr, sawReference);
}

template <typename T>
T AttrTypeMangler::rewriteBelow(T element, bool &sawReference) {
  if (!element || cache.contains(element.getAsOpaquePointer()))
    return element;
  // Kept apart from `sawReference`, which a sibling may already have set and which would then stop
  // this element from being cached.
  bool below = false, changed = false;
  SmallVector<Attribute> attrs;
  SmallVector<Type> types;
  element.walkImmediateSubElements(
      [&](Attribute sub) {
        Attribute rewritten = mangleRefsIn(sub, below);
        changed |= rewritten != sub;
        attrs.push_back(rewritten);
      },
      [&](Type sub) {
        Type rewritten = mangleRefsInImpl(sub, below);
        changed |= rewritten != sub;
        types.push_back(rewritten);
      });
  sawReference |= below;
  // The cache records the absence of references, not of renames, so entries stay valid when
  // `renames` grows.
  if (!below)
    cache.insert(element.getAsOpaquePointer());
  if (!changed)
    return element;
  return element.replaceImmediateSubElements(attrs, types);
}

Attribute AttrTypeMangler::mangleRefsInImpl(Attribute attr,
                                            bool &sawReference) {
  return rewriteBelow(attr, sawReference);
}

Type AttrTypeMangler::mangleRefsInImpl(Type type, bool &sawReference) {
  return rewriteBelow(type, sawReference);
}

// Renames the declaration itself, since mangleRefsIn matches references alone. A declaration that
// keeps its name is still rebuilt if its type mentions a renamed parameter.
ParamDeclAttr AttrTypeMangler::mangleDecl(ParamDeclAttr decl, bool active) {
  if (!active)
    return decl;
  bool sawReference = false;
  Type type = mangleRefsInImpl(decl.getType(), sawReference);
  StringAttr name = decl.getName();
  if (StringAttr renamed = renames.lookup(name))
    name = renamed;
  else if (type == decl.getType())
    return decl;
  return ParamDeclAttr::get(decl.getContext(), name, type);
}

void AttrTypeMangler::mangleElementsIn(Operation *op) {
  bool sawReference = false;
  auto attrs =
      cast<DictionaryAttr>(mangleRefsIn(op->getAttrDictionary(), sawReference));
  op->setAttrs(attrs);
  for (OpResult result : op->getResults())
    result.setType(mangleRefsInImpl(result.getType(), sawReference));
  for (Region &region : op->getRegions())
    if (!region.empty())
      for (BlockArgument argument : region.front().getArguments())
        argument.setType(mangleRefsInImpl(argument.getType(), sawReference));
}

void AttrTypeMangler::recursivelyMangle(
    Region *region, const ParameterUseDefGraph &functionGraph) {
  llvm::SmallVector<Region *> worklist{region};
  while (!worklist.empty()) {
    Region *current = worklist.pop_back_val();
    const ParameterUseDefGraph *graph =
        current == functionGraph.getRegion()
            ? &functionGraph
            : functionGraph.getNestedGraph(current);
    if (!graph)
      llvm::report_fatal_error("region without a parameter use-def graph");
    Operation *owner = current->getParentOp();
    // The owner encloses the region rather than lying in it, so it is left alone here.
    for (Operation *op : graph->getParamOps())
      if (op != owner)
        mangleElementsIn(op);
    // An op that declares several parameters is rewritten once.
    llvm::SmallPtrSet<Operation *, 8> declaring;
    for (const auto &entry : graph->getDeclarations()) {
      Operation *op = entry.second.op;
      if (op && owner && owner->isProperAncestor(op) &&
          declaring.insert(op).second)
        mangleElementsIn(op);
    }
    // Nested regions in their listed order.
    llvm::ArrayRef<Region *> nested = graph->getNestedRegions();
    // The worklist pops from its end, so appending in reverse visits [A, B] as A, everything
    // nested in A, then B.
    worklist.append(nested.rbegin(), nested.rend());
  }
}
