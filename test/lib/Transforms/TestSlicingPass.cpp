//===- TestSlicingPass.cpp - Standalone modules, for tests ----------------===//
//
// Developer tooling: replaces the module by the standalone module of the
// symbols named in "exports" (`name` keeps the source's kind, `name=exported`
// asks for it), or, with "used-symbols", reports the symbols that the
// module's exports reach as a remark on the module.
//
//===----------------------------------------------------------------------===//

#include "BROX/TransformUtils/SlicingUtils.h"
#include "Dialect/BROX/IR/BROXOpInterfaces.h"

#include "Transforms/TestPasses.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Pass/Pass.h"
#include "mlir/Pass/PassRegistry.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/StringExtras.h"

#include <string>
#include <vector>

using namespace mlir;

namespace Q::BROX {

namespace {

struct TestSlicingPass : PassWrapper<TestSlicingPass, OperationPass<ModuleOp>> {
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(TestSlicingPass)

  TestSlicingPass() = default;
  TestSlicingPass(const TestSlicingPass &other) : PassWrapper(other) {}

  StringRef getArgument() const final { return "brox-test-standalone-module"; }
  StringRef getDescription() const final {
    return "Replace the module by the standalone module of some exports";
  }

  void runOnOperation() override {
    ModuleOp module = getOperation();
    SymbolTable symbols(module);
    if (usedSymbols) {
      std::vector<std::string> names;
      for (StringAttr name : getUsedSymbols(symbols, module))
        names.push_back(name.str());
      llvm::sort(names);
      module.emitRemark() << "used symbols: " << llvm::join(names, ", ");
      return;
    }

    ExportMap exportMap;
    for (StringRef entry : exports) {
      auto [name, kind] = entry.split('=');
      if (!kind.empty() && kind != "exported" && kind != "not_exported") {
        module.emitError() << "unknown export kind '" << kind
                           << "'; use 'exported' or 'not_exported'";
        return signalPassFailure();
      }
      // The library takes a name that is not an exportable symbol as a
      // broken invariant; the test input is checked first.
      if (!isa_and_present<ExportInterface>(symbols.lookup(name))) {
        module.emitError() << "'" << name
                           << "' is not an exportable symbol of the module";
        return signalPassFailure();
      }
      exportMap[StringAttr::get(&getContext(), name)] =
          kind == "exported" ? ExportKind::exported : ExportKind::not_exported;
    }
    OwningOpRef<ModuleOp> standalone =
        produceStandaloneModule(symbols, exportMap, demote);
    module.getBody()->clear();
    module.getBody()->getOperations().splice(
        module.getBody()->end(), standalone->getBody()->getOperations());
  }

  ListOption<std::string> exports{
      *this, "exports",
      llvm::cl::desc("The symbols to export, in order: name or name=kind")};
  Option<bool> demote{*this, "demote",
                      llvm::cl::desc("Demote dependencies to not exported"),
                      llvm::cl::init(false)};
  Option<bool> usedSymbols{
      *this, "used-symbols",
      llvm::cl::desc("Report the used symbols instead of slicing"),
      llvm::cl::init(false)};
};

} // namespace

void Testing::registerTestSlicingPass() { PassRegistration<TestSlicingPass>(); }

} // namespace Q::BROX
