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

  /// The pass manager keeps a symbol-table analysis valid across passes and
  /// leaves it to them to keep it current. The module's symbols are all new
  /// now, so a table an earlier pass computed is built again.
  void refreshCachedSymbolTables(ModuleOp module) {
    auto cached = getCachedAnalysis<SymbolTableAnalysis>();
    if (!cached)
      return;
    SymbolTableAnalysis &analysis = cached->get();
    for (Operation &op : module.getBody()->getOperations())
      if (op.hasTrait<OpTrait::SymbolTable>())
        analysis.getSymbolTables().invalidateSymbolTable(&op);
    analysis.getTopLevelSymbolTable() = SymbolTable(module);
  }
};

} // namespace
