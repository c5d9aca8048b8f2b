//===- BROXParameterUseDefGraph.h - Which ops declare, define, use --*- C++
//-*-//
//
// For one region of a declaration op: which operations declare, define and
// use which compile-time parameters, the order in which the region's
// parameters must be evaluated, the uses that reach outside the region, and
// the graph of every nested declaration region, kept flat in the outermost
// graph so that any of them is found in one lookup.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXPARAMETERUSEDEFGRAPH_H
#define BROX_BROXDIALECT_BROXPARAMETERUSEDEFGRAPH_H

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXParameters.h"

#include "mlir/IR/IRMapping.h"
#include "mlir/IR/Operation.h"
#include "mlir/IR/Region.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/GraphTraits.h"
#include "llvm/ADT/MapVector.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SetVector.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/iterator.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace Q::BROX {

class SymTabEvaluationContext;

/// Where a parameter is declared: its type, the declaring op and the region
/// in which the declaration holds.
struct ParamDeclaration {
  mlir::Type type;
  mlir::Operation *op = nullptr;
  mlir::Region *region = nullptr;
};

/// How a parameter is defined: for an input of the owner its position among
/// the inputs, for a parameter op the position among the definitions that op
/// makes (-1 until filled); the defining op; the references the defining
/// expression uses, in collection order, duplicates kept.
struct ParamDefinition {
  int64_t index = -1;
  mlir::Operation *op = nullptr;
  llvm::SmallVector<ParamDeclRefAttr, 6> uses;
};

class ParameterUseDefGraph {
public:
  using DeclarationMap = llvm::MapVector<mlir::StringAttr, ParamDeclaration>;
  using DefinitionMap = llvm::DenseMap<mlir::StringAttr, ParamDefinition>;
  using OpUseMap = llvm::MapVector<mlir::Operation *,
                                   llvm::SmallVector<ParamDeclRefAttr, 6>>;
  using NestedScopeMap =
      llvm::DenseMap<mlir::Region *, std::unique_ptr<ParameterUseDefGraph>>;

  explicit ParameterUseDefGraph(mlir::Region *region) : region(region) {}
  ParameterUseDefGraph(ParameterUseDefGraph &&other);
  ParameterUseDefGraph &operator=(ParameterUseDefGraph &&other);
  virtual ~ParameterUseDefGraph();

  /// Builds the graph of IR that should be legal. IR read from packages or
  /// caches is not verified again, so an illegal body is reported through
  /// diagnostics and a failure, like `verify` does, never a process stop.
  virtual mlir::LogicalResult calculate(ParameterCollector::Analysis &analysis);

  /// Builds the graph and also checks every use against its declaration.
  mlir::LogicalResult verify(SymTabEvaluationContext *context,
                             ParameterCollector::Analysis &analysis);

  /// The graph of the IR that `mapping` produced from this graph's IR; ops,
  /// blocks and regions the mapping does not cover stay as they are.
  ParameterUseDefGraph copy(const mlir::IRMapping &mapping) const;

  mlir::Region *getRegion() const { return region; }
  /// The owner of the region, null for a detached region.
  mlir::Operation *getOwner() const {
    return region ? region->getParentOp() : nullptr;
  }
  /// Declarations visible in the region, the enclosing scopes' first, then
  /// the region's own in walk order.
  const DeclarationMap &getDeclarations() const { return declarations; }
  const DefinitionMap &getDefinitions() const { return definitions; }
  /// Ops that take part in parameter evaluation but declare and define
  /// nothing, in visit order.
  llvm::ArrayRef<mlir::Operation *> getParamOps() const { return paramOps; }
  /// The local parameters in evaluation order: every one after the local
  /// parameters its definition depends on.
  llvm::ArrayRef<mlir::StringAttr> getOrderedParams() const {
    return orderedParams;
  }
  /// Uses here or in a nested scope of names not declared locally, first use
  /// first.
  const llvm::SetVector<ParamDeclRefAttr> &getFreeUses() const {
    return freeUses;
  }
  const OpUseMap &getOpUses() const { return opUses; }
  /// The regions of the nested declaration ops met by the walk, in order.
  llvm::ArrayRef<mlir::Region *> getNestedRegions() const {
    return nestedRegions;
  }
  /// The graph of every nested scope at any depth below this one.
  const NestedScopeMap &getNestedScopes() const { return nestedScopes; }
  /// The graph of a nested scope at any depth, null when there is none.
  const ParameterUseDefGraph *getNestedGraph(mlir::Region *nested) const;
  ParameterUseDefGraph *getNestedGraph(mlir::Region *nested) {
    return const_cast<ParameterUseDefGraph *>(
        std::as_const(*this).getNestedGraph(nested));
  }

  /// Gives `nested`, a region made by copying IR, the graph of its scope,
  /// replacing any it had.
  void setNestedScope(mlir::Region *nested,
                      std::unique_ptr<ParameterUseDefGraph> graph) {
    nestedScopes[nested] = std::move(graph);
  }
  /// Destroys the graph of the nested scope `nested`, if there is one, for
  /// IR about to be erased. Returns whether there was one.
  bool eraseNestedScope(mlir::Region *nested) {
    return nestedScopes.erase(nested);
  }
  /// Records a declaration brought into the region by copied IR, unless
  /// the name has one already. Returns whether it was recorded.
  bool addDeclaration(mlir::StringAttr name,
                      const ParamDeclaration &declaration) {
    return declarations.insert({name, declaration}).second;
  }
  /// Appends a nested region brought in by copied IR, whose graph is
  /// registered with `setNestedScope` in the outermost graph.
  void addNestedRegion(mlir::Region *nested) {
    nestedRegions.push_back(nested);
  }
  /// Removes `regions` from the nested regions, keeping the others' order.
  void removeNestedRegions(const llvm::DenseSet<mlir::Region *> &regions) {
    llvm::erase_if(nestedRegions,
                   [&](mlir::Region *nested) { return regions.count(nested); });
  }

  /// Whether the declaration holds in this graph's region or below it.
  bool isLocal(const ParamDeclaration &declaration) const;
  /// The local declaration of `name`, null when it has none.
  const ParamDeclaration *lookupLocalDeclaration(mlir::StringAttr name) const;

protected:
  mlir::LogicalResult calculateOrVerify(SymTabEvaluationContext *context,
                                        ParameterCollector::Analysis &analysis);

private:
  class Builder;
  /// Leaves the graph empty and without a region, as a moved-from graph is.
  void clear();

  DeclarationMap declarations;
  DefinitionMap definitions;
  mlir::Region *region;
  llvm::SmallVector<mlir::Operation *> paramOps;
  llvm::SmallVector<mlir::StringAttr, 6> orderedParams;
  llvm::SetVector<ParamDeclRefAttr> freeUses;
  OpUseMap opUses;
  llvm::SmallVector<mlir::Region *, 6> nestedRegions;
  NestedScopeMap nestedScopes;
};

/// The graph of a whole function body, which also gathers the parametric
/// ops of every nested scope.
class FunctionParameterUseDefGraph : public ParameterUseDefGraph {
public:
  explicit FunctionParameterUseDefGraph(mlir::Region *region)
      : ParameterUseDefGraph(region) {}
  ~FunctionParameterUseDefGraph() override;

  mlir::LogicalResult
  calculate(ParameterCollector::Analysis &analysis) override;

  /// The parametric ops of this graph and of all nested graphs.
  const llvm::DenseSet<mlir::Operation *> &getAllParamOps() const {
    return allParamOps;
  }
  /// Whether this graph or a nested one has a local parameter; true until
  /// `calculate` has succeeded.
  bool getHasParams() const { return hasParams; }

private:
  void collectAllParamOps(const ParameterUseDefGraph &graph);

  llvm::DenseSet<mlir::Operation *> allParamOps;
  bool hasParams = true;
};

/// A node of the graph's dependency view: a parameter name of one graph; the
/// entry node has a null name and leads to every defined name in definition
/// order. Node identity is the name.
struct ParameterUseDefGraphNode {
  const ParameterUseDefGraph *graph = nullptr;
  mlir::StringAttr name;

  bool operator==(const ParameterUseDefGraphNode &other) const {
    return name == other.name;
  }
};

/// The children of a node: for the entry node the defined names, for a name
/// with a local declaration the names its definition uses, in order.
class ParameterUseDefGraphNodeIterator
    : public llvm::iterator_facade_base<
          ParameterUseDefGraphNodeIterator, std::forward_iterator_tag,
          ParameterUseDefGraphNode, std::ptrdiff_t,
          const ParameterUseDefGraphNode *, ParameterUseDefGraphNode> {
public:
  /// The first child of `node`, or, with `atEnd`, the end of its children,
  /// which looks nothing up: walks compare with it at every step.
  ParameterUseDefGraphNodeIterator(ParameterUseDefGraphNode node, bool atEnd);

  ParameterUseDefGraphNode operator*() const;
  using iterator_facade_base::operator++;
  ParameterUseDefGraphNodeIterator &operator++() {
    ++position;
    return *this;
  }
  bool operator==(const ParameterUseDefGraphNodeIterator &other) const {
    if (isEnd || other.isEnd)
      return done() == other.done();
    return node == other.node && position == other.position;
  }

private:
  bool done() const { return isEnd || position == names.size() + uses.size(); }

  ParameterUseDefGraphNode node;
  size_t position = 0;
  bool isEnd;
  // One of the two is the child list; both are views into the graph.
  llvm::ArrayRef<mlir::StringAttr> names;
  llvm::ArrayRef<ParamDeclRefAttr> uses;
};

} // namespace Q::BROX

namespace llvm {

template <> struct DenseMapInfo<Q::BROX::ParameterUseDefGraphNode> {
  using Node = Q::BROX::ParameterUseDefGraphNode;
  static Node getEmptyKey() {
    return {nullptr, DenseMapInfo<mlir::StringAttr>::getEmptyKey()};
  }
  static Node getTombstoneKey() {
    return {nullptr, DenseMapInfo<mlir::StringAttr>::getTombstoneKey()};
  }
  static unsigned getHashValue(const Node &node) {
    return DenseMapInfo<mlir::StringAttr>::getHashValue(node.name);
  }
  static bool isEqual(const Node &lhs, const Node &rhs) {
    return lhs.name == rhs.name;
  }
};

template <> struct GraphTraits<const Q::BROX::ParameterUseDefGraph *> {
  using NodeRef = Q::BROX::ParameterUseDefGraphNode;
  using ChildIteratorType = Q::BROX::ParameterUseDefGraphNodeIterator;

  static NodeRef getEntryNode(const Q::BROX::ParameterUseDefGraph *graph) {
    return {graph, mlir::StringAttr()};
  }
  static ChildIteratorType child_begin(NodeRef node) {
    return ChildIteratorType(node, /*atEnd=*/false);
  }
  static ChildIteratorType child_end(NodeRef node) {
    return ChildIteratorType(node, /*atEnd=*/true);
  }
};

template <>
struct GraphTraits<Q::BROX::ParameterUseDefGraph *>
    : GraphTraits<const Q::BROX::ParameterUseDefGraph *> {};

} // namespace llvm

#endif // BROX_BROXDIALECT_BROXPARAMETERUSEDEFGRAPH_H
