//===- ElaborationCaches.cpp - Bytecode of elaborated bodies -------------===//

#include "BROX/Elaborator/ElaborationCaches.h"

#include "InterpretOptimization.h"

#include "Dialect/BROX/IR/BROXOps.h"

#include "llvm/Support/ErrorHandling.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

// Translates function bodies to interpreter bytecode on first request and keeps the result for
// later ones. A body is registered through addRegion; a later request finds its entry with
// lookupRegion and passes it to compileIfNecessary, which locks that one region's mutex. With
// optimization on, the optimized and the plain bytecode of a body are kept apart, each translated
// when first asked for. A failed translation is not remembered, so the next request tries again.
SmartVariant<ErrorTree, FunctionIRBytecode *>
ConcreteFunction::CompiledRegion::compileIfNecessary(
    Region &body, TargetInfoAttr target, bool optimize,
    InlinableCalleeLookup lookupCallee) {
  if (isCompiled.load())
    return &*bytecode;
  std::lock_guard<std::mutex> guard(mutex);
  // Another thread may have finished while this one waited for the lock; translating again would
  // replace bytecode whose address was already handed out.
  if (isCompiled.load())
    return &*bytecode;
  auto func = dyn_cast_or_null<FuncOp>(body.getParentOp());
  if (!func)
    llvm::report_fatal_error("interpreter bytecode requested for a region "
                             "that is not the body of a 'brox.func'");
  if (optimize) {
    // A copy left by a failed translation is replaced by a fresh one.
    optimizedFunc =
        OwningOpRef<Operation *>(func->clone(Operation::CloneOptions::all()));
    // From here on func is the clone, so the registered body stays as it was.
    func = cast<FuncOp>(optimizedFunc.get());
    optimizeForInterpretation(func, lookupCallee);
  }
  ErrorTreeOr<FunctionIRBytecode> compiledBody =
      FunctionIRBytecode::compile(func.getBodyRegion(), target);
  if (!compiledBody)
    return compiledBody.takeError();
  bytecode.emplace(compiledBody.takeValue());
  // Set only once the bytecode is in place, because the first check above reads it without the
  // lock.
  isCompiled.store(true);
  return &*bytecode;
}

ElaborationBytecodeCache::~ElaborationBytecodeCache() = default;

void ElaborationBytecodeCache::addRegion(Region &body) {
  concreteRegions.modify([&](RegionMap &regions) {
    std::shared_ptr<ConcreteFunction::CompiledRegion> plain;
    // Without optimization the main entry is already plain, so this one stays null and
    // compilePlainBytecode uses the main one.
    if (optimizeInterpret)
      plain = std::make_shared<ConcreteFunction::CompiledRegion>();
    // Registering a body twice keeps the first entry, and with it any bytecode already made.
    regions.try_emplace(
        &body, ConcreteFunction{
                   &body, std::make_shared<ConcreteFunction::CompiledRegion>(),
                   std::move(plain)});
  });
}

ConcreteFunction &ElaborationBytecodeCache::lookupRegion(Region &body) {
  // A first lookup creates an empty entry here, told by its null region. The copy that fills it
  // shares the compiled regions with the registered entry.
  ConcreteFunction &entry = concreteRegionCache.get()[&body];
  if (!entry.region) {
    entry = concreteRegions.read([&](const RegionMap &regions) {
      auto found = regions.find(&body);
      if (found == regions.end())
        llvm::report_fatal_error("interpreter bytecode requested for a body "
                                 "that the elaborator never registered");
      return found->second;
    });
  }
  return entry;
}

SmartVariant<ErrorTree, FunctionIRBytecode *>
ElaborationBytecodeCache::compileBytecode(Region &body) {
  ConcreteFunction &entry = lookupRegion(body);
  return entry.compiled->compileIfNecessary(
      *entry.region, targetInfo, optimizeInterpret,
      [this](SymbolRefAttr symbol) { return findInlinableCallee(symbol); });
}

SmartVariant<ErrorTree, FunctionIRBytecode *>
ElaborationBytecodeCache::compilePlainBytecode(Region &body) {
  ConcreteFunction &entry = lookupRegion(body);
  if (!entry.plain)
    return entry.compiled->compileIfNecessary(*entry.region, targetInfo,
                                              /*optimize=*/false);
  return entry.plain->compileIfNecessary(*entry.region, targetInfo,
                                         /*optimize=*/false);
}

Operation *ElaborationBytecodeCache::findInlinableCallee(SymbolRefAttr) {
  return nullptr;
}

SymbolConstantAttr ConcreteCalleeReferences::get(StringAttr name,
                                                 FuncTypeGeneratorType type) {
  SymbolConstantAttr &entry = made.get()[Key(name, type)];
  if (!entry)
    entry = SymbolConstantAttr::get(FlatSymbolRefAttr::get(name), type, {});
  return entry;
}
