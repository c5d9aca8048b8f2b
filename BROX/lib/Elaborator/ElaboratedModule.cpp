//===- ElaboratedModule.cpp - The module once elaboration is over ---------===//

#include "ElaboratedModule.h"

#include "BROX/Elaborator/LinkageNames.h"

#include "mlir/IR/Diagnostics.h"
#include "llvm/ADT/MapVector.h"
#include "llvm/Support/raw_ostream.h"

#include <memory>
#include <tuple>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

void Q::BROX::reemitCaptured(DiagnosticHandler &captured,
                             MLIRContext *context) {
  captured.emitDiagnostics([&](Diagnostic &diag) {
    context->getDiagEngine().emit(std::move(diag));
  });
}

std::string Q::BROX::printParamValues(ParameterExprArrayAttr values) {
  std::string text;
  llvm::raw_string_ostream os(text);
  llvm::interleaveComma(values.getValue(), os,
                        [&](TypedAttr value) { os << Attribute(value); });
  return text;
}

OwningOpRef<ModuleOp> Q::BROX::rebuildElaboratedModule(
    ModuleOp module, std::vector<ElaboratedInstance> instances,
    llvm::SmallVectorImpl<FuncOp> &deferredFunctions, bool sanitizeNames,
    OffloadCompilationResults &offloadResults, ErrorLimit &limit,
    bool includePrelude, bool &hadError) {
  Block &body = module.getBodyRegion().front();
  auto newBody = std::make_unique<Block>();
  llvm::MapVector<Operation *, std::vector<ElaboratedInstance *>> byGenerator;
  for (Operation &op : llvm::make_early_inc_range(body)) {
    if (isa<GeneratorOpInterface>(op)) {
      byGenerator[&op];
      continue;
    }
    op.remove();
    newBody->push_back(&op);
  }
  std::vector<Operation *> unlisted;
  for (ElaboratedInstance &instance : instances) {
    if (!byGenerator.count(instance.generator))
      unlisted.push_back(instance.generator);
    byGenerator[instance.generator].push_back(&instance);
  }
  // Generators outside the module body come last, by name.
  if (!unlisted.empty()) {
    auto nameOf = [](Operation *op) {
      auto symbol = dyn_cast<SymbolOpInterface>(op);
      return symbol ? symbol.getName() : StringRef();
    };
    llvm::sort(unlisted, [&](Operation *lhs, Operation *rhs) {
      return nameOf(lhs) < nameOf(rhs);
    });
    llvm::MapVector<Operation *, std::vector<ElaboratedInstance *>> reordered;
    for (auto &entry : byGenerator)
      if (!llvm::is_contained(unlisted, entry.first))
        reordered[entry.first] = std::move(entry.second);
    for (Operation *generator : unlisted)
      reordered[generator] = std::move(byGenerator[generator]);
    byGenerator = std::move(reordered);
  }
  for (auto &entry : byGenerator) {
    llvm::sort(entry.second, [](const ElaboratedInstance *lhs,
                                const ElaboratedInstance *rhs) {
      return std::tie(lhs->text, lhs->name) < std::tie(rhs->text, rhs->name);
    });
    for (ElaboratedInstance *instance : entry.second)
      newBody->push_back(instance->op);
  }
  llvm::sort(deferredFunctions, [](FuncOp lhs, FuncOp rhs) {
    return lhs.getSymName() < rhs.getSymName();
  });
  for (FuncOp func : deferredFunctions)
    newBody->push_back(func.getOperation());

  OwningOpRef<ModuleOp> old = ModuleOp::create(module.getLoc());
  Region &oldRegion = old->getBodyRegion();
  oldRegion.getBlocks().splice(oldRegion.begin(),
                               module.getBodyRegion().getBlocks());
  module.getBodyRegion().push_back(newBody.release());

  renameFunctions(module, sanitizeNames, hadError);
  // The compiled capture writers and kernels take the place of their
  // requests.
  adoptCompiledCaptureWriters(module, offloadResults);
  if (!rewriteCompileOffloadOps(module, offloadResults, limit, includePrelude))
    hadError = true;
  // Code elaborated here never runs in the compile-time interpreter.
  MLIRContext *context = module.getContext();
  module.walk([&](IsRunInComptimeInterpreterOp query) {
    OpBuilder builder(query);
    auto value = SIMDAttr::getScalarBool(context, false);
    auto constant = ParamConstantOp::create(builder, query.getLoc(), value);
    query.getResult().replaceAllUsesWith(constant.getResult());
    query->erase();
  });
  return old;
}
