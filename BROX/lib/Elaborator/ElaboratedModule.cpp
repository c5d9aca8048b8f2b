//===- ElaboratedModule.cpp - The module once elaboration is over ---------===//

#include "ElaboratedModule.h"

#include "BROX/Elaborator/LinkageNames.h"

#include "mlir/IR/Diagnostics.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/MapVector.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/Support/Allocator.h"
#include "llvm/Support/StringSaver.h"
#include "llvm/Support/raw_ostream.h"

#include <memory>
#include <vector>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

void Q::BROX::reemitCaptured(DiagnosticHandler &captured,
                             MLIRContext *context) {
  captured.emitDiagnostics([&](Diagnostic &diag) {
    context->getDiagEngine().emit(std::move(diag));
  });
}

/// Orders two lists of printed values as their texts joined by ", " would
/// be ordered, without joining them. The instances of one generator often
/// share a long value (the element types of a tuple, for each element's
/// accessor), printed once and skipped whole while both lists hold it.
static int compareJoined(ArrayRef<StringRef> lhs, ArrayRef<StringRef> rhs) {
  size_t shared = 0;
  while (shared < lhs.size() && shared < rhs.size() &&
         lhs[shared].data() == rhs[shared].data() &&
         lhs[shared].size() == rhs[shared].size())
    ++shared;
  // Past the shared values both texts are at the same offset; the rest is
  // compared as it would be written.
  auto pieces = [&](ArrayRef<StringRef> values) {
    llvm::SmallVector<StringRef> out;
    for (size_t i = shared, e = values.size(); i != e; ++i) {
      if (i)
        out.push_back(", ");
      out.push_back(values[i]);
    }
    return out;
  };
  llvm::SmallVector<StringRef> a = pieces(lhs), b = pieces(rhs);
  size_t i = 0, j = 0;
  StringRef x, y;
  while (true) {
    while (x.empty() && i < a.size())
      x = a[i++];
    while (y.empty() && j < b.size())
      y = b[j++];
    if (x.empty() || y.empty())
      return x.empty() ? (y.empty() ? 0 : -1) : 1;
    size_t n = std::min(x.size(), y.size());
    if (int c = x.take_front(n).compare(y.take_front(n)))
      return c;
    x = x.drop_front(n);
    y = y.drop_front(n);
  }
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
  // Each value printed once, however many instances it orders.
  llvm::BumpPtrAllocator allocator;
  llvm::StringSaver saver(allocator);
  llvm::DenseMap<Attribute, StringRef> printed;
  std::vector<llvm::SmallVector<StringRef>> texts(instances.size());
  std::string buffer;
  for (auto [instance, text] : llvm::zip_equal(instances, texts)) {
    for (TypedAttr value : instance.values.getValue()) {
      auto [at, added] = printed.try_emplace(value);
      if (added) {
        buffer.clear();
        llvm::raw_string_ostream os(buffer);
        os << Attribute(value);
        at->second = saver.save(buffer);
      }
      text.push_back(at->second);
    }
  }
  auto textOf = [&](const ElaboratedInstance *instance) {
    return ArrayRef(texts[instance - instances.data()]);
  };
  for (auto &entry : byGenerator) {
    llvm::sort(entry.second, [&](const ElaboratedInstance *lhs,
                                 const ElaboratedInstance *rhs) {
      if (int order = compareJoined(textOf(lhs), textOf(rhs)))
        return order < 0;
      return lhs->name < rhs->name;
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
