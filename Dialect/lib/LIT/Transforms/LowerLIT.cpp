//===- LowerLIT.cpp - The lower-lit pass ----------------------------------===//
//
// Structs first, since extensions, methods and the singleton test read the
// struct table; then extensions, which need the struct generators; then
// everything else; then the attributes and types; then the LIT types and
// value operations themselves.
//
//===----------------------------------------------------------------------===//

#include "LITLowerer.h"

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/HLCF/IR/HLCFDialect.h"
#include "Dialect/LIT/Transforms/LowerLITTypes.h"
#include "Dialect/LIT/Transforms/Passes.h"
#include "Dialect/POP/IR/POPDialect.h"

#include "IR/Support/PassManagerSetup.h"

#include "mlir/Analysis/SymbolTableAnalysis.h"

namespace Q::BROX {
#define GEN_PASS_DEF_LOWERLIT
#include "Dialect/LIT/Transforms/Passes.h.inc"
} // namespace Q::BROX

using namespace mlir;
using namespace Q::BROX;
using namespace Q::BROX::LIT;

namespace {

struct LowerLITPass : Q::BROX::impl::LowerLITBase<LowerLITPass> {
  using LowerLITBase::LowerLITBase;

  void runOnOperation() override {
    ModuleOp module = getOperation();
    SymbolTableCollection symbols;
    StructDecls decls;
    {
      LITLowerer lowerer(module, symbols);
      Block *body = module.getBody();
      if (failed(lowerer.lowerAllStructs(body, nullptr)) ||
          failed(
              lowerer.lowerAllExtensions(body, nullptr, /*topLevel=*/true)) ||
          failed(lowerer.lowerModuleDecl(body, nullptr, /*topLevel=*/true)) ||
          failed(lowerAttributesAndTypes(module, lowerer.getSingletons(),
                                         lowerer.getRemovedParams(),
                                         lowerer.getStructDecls())))
        return signalPassFailure();
      decls = std::move(lowerer.getStructDecls());
    }
    LockedSymbolTableCollection locked(symbols);
    if (failed(lowerLITTypes(module, decls, locked)))
      return signalPassFailure();
    refreshCachedSymbolTables(module);
  }

  /// A symbol table an earlier pass left cached names symbols that are
  /// gone now; the passes after this one get the new ones.
  void refreshCachedSymbolTables(ModuleOp module) {
    if (auto cached = getCachedAnalysis<SymbolTableAnalysis>())
      Q::renewSymbolTables(cached->get(), module);
  }
};

} // namespace
