//===- InstanceSteps.cpp - Steps of making a generator's instance ---------===//

#include "BROX/Elaborator/InstanceSteps.h"

#include "BROX/Elaborator/Concretization.h"
#include "BROX/TransformUtils/Mangling.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"
#include "Dialect/DebugInfo/IR/DebugInfoUtils.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/IRMapping.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SetVector.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

#include <string>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

// Turns a generator into the detached op of one instance and lists the ops that elaboration has to
// visit. A function generator gives a FuncOp whose body is filled afterwards by
// cloneGeneratorBody, which also translates the generator's use-def graph to the cloned ops; a
// struct generator gives an op with one empty block. The op lists are built in reverse, with
// parameter definitions after the ops that use parameters. The remaining steps refresh the debug
// subprogram for the concrete values and look for regions with several blocks, which elaboration
// does not handle.
InstantiatedOpInterface Q::BROX::createInstanceOp(GeneratorOpInterface gen,
                                                  StringAttr name) {
  Operation *generatorOp = gen.getOperation();
  OpBuilder builder(generatorOp->getContext());
  if (auto generator = dyn_cast<GeneratorOp>(generatorOp)) {
    FuncType body = generator.getFuncTypeGenerator().getBody();
    // Conventions and effects come from the generator's body type, while the function type comes
    // from the generator itself; the last two attributes stay null.
    FuncType type =
        FuncType::get(generator.getFunctionType(), body.getArgConventions(),
                      body.getFnEffects(), Attribute(), Attribute());
    SmallVector<TypedAttr> decorators;
    for (Attribute decorator : generator.getDecorators())
      decorators.push_back(cast<TypedAttr>(decorator));
    auto func = FuncOp::create(
        builder, generator.getLoc(), name, type, generator.getInlineLevel(),
        generator.getExportKind(), generator.getExternal(),
        /*convergent=*/false, generator.getLinkageNameAttr(), decorators,
        DictionaryAttr::get(builder.getContext()), builder.getArrayAttr({}));
    // Empty metadata is not copied, so an instance carries the attribute only when it has entries.
    if (ArrayAttr metadata = generator.getLLVMMetadataArray();
        metadata && !metadata.empty())
      func->setAttr(kLLVMMetadataArrayAttrName, metadata);
    if (ArrayAttr metadata = generator.getLLVMArgMetadataArray();
        metadata && !metadata.empty())
      func->setAttr(kLLVMArgMetadataArrayAttrName, metadata);
    return cast<InstantiatedOpInterface>(func.getOperation());
  }
  // Anything that is not a GeneratorOp must be a StructGeneratorOp, since the cast asserts it.
  auto generator = cast<StructGeneratorOp>(generatorOp);
  auto instance = StructInstanceOp::create(
      builder, generator.getLoc(), name.getValue(),
      generator.getValueDomainType(), generator.getMetaType());
  instance.getBody().emplaceBlock();
  return cast<InstantiatedOpInterface>(instance.getOperation());
}

// Appends the defining ops in reverse parameter order, each once. With parameters A and B defined
// by op X and C by op Y, the walk meets Y, X, X and appends Y, X. The op that owns the region is
// left out, because cloneGeneratorBody adds it itself.
void Q::BROX::collectOpsToProcess(Region &region,
                                  const ParameterUseDefGraph &uses,
                                  SmallVectorImpl<Operation *> &ops) {
  ArrayRef<StringAttr> ordered = uses.getOrderedParams();
  ops.reserve(ops.size() + ordered.size() + uses.getParamOps().size());
  const ParameterUseDefGraph::DefinitionMap &defs = uses.getDefinitions();
  llvm::SetVector<Operation *, SmallVector<Operation *, 8>> collected;
  for (StringAttr name : llvm::reverse(ordered)) {
    // An ordered name without a definition means a broken graph, so the process ends here.
    auto it = defs.find(name);
    if (it == defs.end())
      llvm::report_fatal_error("it != uses.defs.end()");
    Operation *op = it->second.op;
    if (op && op != region.getParentOp())
      collected.insert(op);
  }
  ops.append(collected.begin(), collected.end());
}

void Q::BROX::cloneGeneratorBody(GeneratorOpInterface generator,
                                 FuncOp instance,
                                 const ParameterUseDefGraph *generatorUses,
                                 ParameterUseDefGraph &uses,
                                 SmallVectorImpl<Operation *> &ops) {
  Region &body = instance.getBodyRegion();
  IRMapping mapping;
  generator.getBodyRegion().cloneInto(&body, mapping);
  // cloneInto maps only what lies inside the region. The generator op is mapped by hand so that
  // the copied graph can refer to the instance in its place.
  mapping.map(generator.getOperation(), instance.getOperation());
  if (!generatorUses)
    return;
  uses = generatorUses->copy(mapping);
  ArrayRef<Operation *> paramOps = uses.getParamOps();
  // Replaces what `ops` held. For parameter ops P1, P2 and definitions D1, D2 the list ends as P2,
  // P1, instance, D2, D1. Without a graph the function returned above, with the body cloned but
  // `uses` and `ops` unchanged.
  ops.assign(paramOps.rbegin(), paramOps.rend());
  ops.push_back(instance.getOperation());
  collectOpsToProcess(body, uses, ops);
}

LogicalResult
Q::BROX::collectOpsToProcessInside(Region &region,
                                   const ParameterUseDefGraph &uses,
                                   SmallVectorImpl<Operation *> &ops) {
  // Fails, leaving `ops` as it was, when the graph has no scope of its own for this region.
  const ParameterUseDefGraph *scope = uses.getNestedGraph(&region);
  if (!scope)
    return failure();
  // A parameter op counts only if it sits in this region or one nested in it; isAncestor also
  // accepts the region itself.
  for (Operation *op : llvm::reverse(scope->getParamOps()))
    if (region.isAncestor(op->getParentRegion()))
      ops.push_back(op);
  collectOpsToProcess(region, *scope, ops);
  return success();
}

void Q::BROX::updateInstanceSubprogram(FuncOp instance,
                                       ArrayRef<TypedAttr> paramValues) {
  DebugInfo::DISubprogramAttr subprogram =
      DebugInfo::extractScope(instance.getOperation());
  if (!subprogram)
    return;
  MLIRContext *context = instance.getContext();
  // Stays null when the old subprogram has no source name, and is passed on as null.
  DebugInfo::SourceNameAttr sourceName;
  if (DebugInfo::SourceNameAttr old = subprogram.getSourceName()) {
    SmallVector<StringAttr> printed;
    printed.reserve(paramValues.size());
    for (TypedAttr value : paramValues) {
      std::string text;
      llvm::raw_string_ostream os(text);
      prettyPrintParameter(value, os);
      printed.push_back(StringAttr::get(context, text));
    }
    sourceName = DebugInfo::SourceNameAttr::get(
        old.getName(), old.getParamTypes(), old.getArgTypes(), printed,
        old.getParent(), old.getKind(), old.getDecorators());
  }
  StringRef name = instance.getSymName();
  constexpr StringRef kConcreteSuffix = "_concrete";
  // Shortens only this view of the name, not the symbol of the op. Without parameter values
  // "f_concrete" gives "f" in the debug info; with values the suffix stays.
  if (paramValues.empty())
    name.consume_back(kConcreteSuffix);
  DebugInfo::updateSubprogram(instance.getOperation(),
                              StringAttr::get(context, name), sourceName);
}

std::optional<ErrorTree>
Q::BROX::findMultiBlockRegion(InstantiatedOpInterface instance) {
  std::optional<ErrorTree> error;
  // The walk is post-order and includes the instance op, so a nested region is reported before one
  // that encloses it. The first hit ends the walk.
  instance->walk([&](Operation *op) {
    for (Region &region : op->getRegions()) {
      size_t numBlocks = region.getBlocks().size();
      if (numBlocks <= 1)
        continue;
      error.emplace(op->getLoc(),
                    Error("a region of '" + op->getName().getStringRef() +
                          "' holds " + llvm::Twine(numBlocks) +
                          " blocks; only single-block regions are "
                          "elaborated"));
      return WalkResult::interrupt();
    }
    return WalkResult::advance();
  });
  return error;
}
