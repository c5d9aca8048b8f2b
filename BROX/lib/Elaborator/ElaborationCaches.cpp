//===- ElaborationCaches.cpp - Bytecode of elaborated bodies -------------===//

#include "BROX/Elaborator/ElaborationCaches.h"

#include "Dialect/BROX/IR/BROXOps.h"

#include "llvm/Support/ErrorHandling.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

SmartVariant<ErrorTree, FunctionIRBytecode *>
ConcreteFunction::CompiledRegion::compileIfNecessary(Region &body,
                                                     TargetInfoAttr target,
                                                     bool optimize) {
  (void)optimize;
  if (isCompiled.load())
    return &*bytecode;
  std::lock_guard<std::mutex> guard(mutex);
  if (isCompiled.load())
    return &*bytecode;
  if (!isa_and_nonnull<FuncOp>(body.getParentOp()))
    llvm::report_fatal_error("interpreter bytecode requested for a region "
                             "that is not the body of a 'brox.func'");
  ErrorTreeOr<FunctionIRBytecode> compiledBody =
      FunctionIRBytecode::compile(body, target);
  if (!compiledBody)
    return compiledBody.takeError();
  bytecode.emplace(compiledBody.takeValue());
  isCompiled.store(true);
  return &*bytecode;
}

ElaborationBytecodeCache::~ElaborationBytecodeCache() = default;

void ElaborationBytecodeCache::addRegion(Region &body) {
  concreteRegions.modify([&](RegionMap &regions) {
    regions.try_emplace(
        &body,
        ConcreteFunction{&body,
                         std::make_shared<ConcreteFunction::CompiledRegion>()});
  });
}

SmartVariant<ErrorTree, FunctionIRBytecode *>
ElaborationBytecodeCache::compileBytecode(Region &body) {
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
  return entry.compiled->compileIfNecessary(*entry.region, targetInfo,
                                            optimizeInterpret);
}
