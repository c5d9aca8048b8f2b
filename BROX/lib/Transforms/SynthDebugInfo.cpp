//===- SynthDebugInfo.cpp - Debug scopes from the IR's own locations ------===//
//
// Without debug information from the front end, a compile unit, one
// subprogram per function and lexical blocks for nested regions are made
// from the file/line/column locations the IR already carries, so that a
// debugger can at least show lines and function names.
//
//===----------------------------------------------------------------------===//

#include "BROX/Transforms/Passes.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"
#include "Dialect/DebugInfo/IR/DebugInfoBuilder.h"
#include "Dialect/DebugInfo/IR/DebugInfoTypes.h"
#include "Dialect/DebugInfo/IR/DebugInfoUtils.h"
#include "Dialect/LIT/IR/LITMangling.h"

namespace Q::BROX {
#define GEN_PASS_DEF_SYNTHESIZEDEBUGINFO
#include "BROX/Transforms/Passes.h.inc"
} // namespace Q::BROX

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
namespace DI = Q::DebugInfo;

/// The source name of a function from its symbol: its module path as
/// `module` names, its declaration path as `struct` names, then its own
/// name; the raw symbol when it does not demangle.
static DI::SourceNameAttr getSourceName(StringAttr symbol) {
  std::optional<LIT::MangledSymbol> demangled =
      LIT::MangledSymbol::demangle(symbol, /*parseFunctionType=*/false);
  if (!demangled)
    return DI::SourceNameAttr::get(symbol, DI::SourceNameKind::unknown,
                                   DI::SourceNameAttr());
  DI::SourceNameAttr parent;
  for (StringAttr name : demangled->modulePath)
    parent = DI::SourceNameAttr::get(name, DI::SourceNameKind::module, parent);
  for (StringAttr name : demangled->declPath)
    parent = DI::SourceNameAttr::get(name, DI::SourceNameKind::struct_, parent);
  return DI::SourceNameAttr::get(demangled->name, DI::SourceNameKind::fn,
                                 parent);
}

namespace {

class SynthesizeDebugInfo
    : public Q::BROX::impl::SynthesizeDebugInfoBase<SynthesizeDebugInfo> {
public:
  using SynthesizeDebugInfoBase::SynthesizeDebugInfoBase;

  void runOnOperation() override {
    ModuleOp module = getOperation();
    MLIRContext *context = &getContext();
    FileLineColRange moduleLoc = DI::extractSourceLoc(module.getLoc());
    if (!moduleLoc) {
      module.emitError("did not find a FileLineColLoc");
      return signalPassFailure();
    }

    DI::DIBuilder builder(context);
    DI::DIFileAttr moduleFile = builder.createFile(moduleLoc);
    builder.initializeCompileUnit(
        static_cast<unsigned>(debugInfoLanguage.getValue()), moduleFile, "brox",
        /*isOptimized=*/true, DI::EmissionKind::LineTablesOnly,
        DI::NameTableKind::None);
    builder.pushScope(moduleFile);
    module->setLoc(builder.createScopedLoc(module.getLoc()));

    // Placeholder parameter types: only their number is known here.
    DI::DIType unknown = DI::DIBasicUIntType::get(context, "unknown", 8, 8);
    for (FuncOp func : module.getBody()->getOps<FuncOp>()) {
      FileLineColRange funcLoc = DI::extractSourceLoc(func.getLoc());
      // Nothing to say where the function is; it stays without a
      // subprogram.
      if (!funcLoc)
        continue;
      FunctionType signature = func.getFunctionType();
      llvm::SmallVector<DI::DIType> inputs(signature.getNumInputs(), unknown);
      llvm::SmallVector<DI::DIType> results(signature.getNumResults(), unknown);
      auto subroutine = DI::DISubroutineType::get(context, inputs, results);

      DI::DIFileAttr file = builder.createFile(funcLoc);
      builder.pushScope(file);
      StringAttr symbol = func.getSymNameAttr();
      DI::DISubprogramAttr subprogram = builder.createSubprogram(
          getSourceName(symbol), symbol, file, funcLoc.getStartLine(),
          funcLoc.getStartLine(),
          DI::SubprogramFlags::Definition | DI::SubprogramFlags::Optimized,
          subroutine);
      builder.pushScope(subprogram);
      func->setLoc(builder.createScopedLoc(funcLoc));
      LogicalResult visited = builder.visitLexicalRegion(func.getBodyRegion());
      builder.popScope();
      builder.popScope();
      if (failed(visited))
        return signalPassFailure();
    }
    builder.popScope();
  }
};

} // namespace
