//===- TestInlinePass.cpp - Inlining of every direct call, for tests ------===//
//
// Developer tooling: inlines, one level deep, every call of a function or
// generator (any op of the core call interface, whatever its dialect) whose
// callee is a `brox.func` of the module not marked "no_inline", and runs the
// chosen debug-scope update on each container. A call that cannot be inlined
// stays and gets a remark.
//
//===----------------------------------------------------------------------===//

#include "BROX/TransformUtils/Inlining.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/HLCF/IR/HLCFDialect.h"

#include "Transforms/TestPasses.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Pass/Pass.h"
#include "mlir/Pass/PassRegistry.h"

using namespace mlir;

namespace Q::BROX {

namespace {

// Visits the functions and generators directly in the module in order, inlines the calls found in
// each, then updates debug scopes per call or once per function, depending on "debuginfo".
struct TestInlinePass : PassWrapper<TestInlinePass, OperationPass<ModuleOp>> {
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(TestInlinePass)

  TestInlinePass() = default;
  // Copies the base alone; the option members are rebuilt by their initialisers and MLIR copies
  // their values when it clones the pass.
  TestInlinePass(const TestInlinePass &other) : PassWrapper(other) {}

  // Inlining may create operations of these dialects, and a dialect has to be loaded before the
  // pass starts running.
  void getDependentDialects(DialectRegistry &registry) const override {
    registry.insert<BROXDialect, HLCF::HLCFDialect>();
  }
  StringRef getArgument() const final { return "brox-test-inline"; }
  StringRef getDescription() const final {
    return "Inline every direct call of a function of the module";
  }

  LogicalResult initialize(MLIRContext *context) override {
    if (debugInfo != "none" && debugInfo != "mark" && debugInfo != "deferred" &&
        debugInfo != "immediate")
      return emitError(UnknownLoc::get(context))
             << "unknown debug-info update '" << debugInfo
             << "'; use 'none', 'mark', 'deferred' or 'immediate'";
    // Checked in every mode, including 'none' and 'immediate', where the marker goes unused.
    if (markerName.empty())
      return emitError(UnknownLoc::get(context))
             << "the marker name is empty; give a name such as "
                "'inliner_debuginfo_update'";
    return success();
  }

  void runOnOperation() override {
    ModuleOp module = getOperation();
    StringAttr marker = StringAttr::get(&getContext(), markerName);
    for (Operation &caller : module.getOps()) {
      if (!isa<FuncOp, GeneratorOp>(caller))
        continue;
      SmallVector<BROXCallOpInterface> calls;
      // The calls are gathered first because inlining changes the body being walked. It also keeps
      // the inlining one level deep: a call that arrives with a copied body is not in the list. A
      // callee that stands earlier in the module, however, has already had its own calls inlined
      // and is copied in that state.
      caller.walk([&](BROXCallOpInterface call) { calls.push_back(call); });
      for (BROXCallOpInterface call : calls) {
        SymbolRefAttr symbol = call.getCalleeSymbol();
        auto callee =
            symbol ? SymbolTable::lookupNearestSymbolFrom<FuncOp>(call, symbol)
                   : nullptr;
        // Skipped without a remark: calls with no symbol or whose symbol is no function, direct
        // recursion, which would copy a body into itself, declarations without a body, and
        // functions marked against inlining.
        if (!callee || callee == &caller || callee->getRegion(0).empty() ||
            callee.getInlineLevel() == InlineLevel::NoInline)
          continue;
        IRMapping mapping;
        // The region is copied rather than moved, since the callee remains in the module and other
        // calls may still need its body.
        FailureOr<InlineResult> result = inlineRegion(
            mapping, call, callee->getRegion(0), /*moveRegion=*/false);
        if (failed(result)) {
          call->emitRemark("left in place: its callee is not known");
          continue;
        }
        // Three states are told apart: no value for 'none', a value holding a null attribute for
        // 'immediate', and the marker itself for 'mark' and 'deferred'.
        std::optional<StringAttr> name;
        if (debugInfo == "immediate")
          name = StringAttr();
        else if (debugInfo != "none")
          name = marker;
        maybeUpdateDebugInfo(result->container, name, result->trivial);
      }
      auto function = dyn_cast<FuncOp>(caller);
      // Runs after the last call of the function, so one pass over it handles the markers of all
      // its inlined bodies. Generators do not get this step.
      if (function && debugInfo == "deferred")
        updateScopeDebugInfo(function, marker);
    }
  }

  Option<std::string> debugInfo{
      *this, "debuginfo",
      llvm::cl::desc("The debug-scope update of each container: 'none', "
                     "'mark' (markers only), 'deferred' (markers processed "
                     "once the function is done) or 'immediate'"),
      llvm::cl::init("none")};
  Option<std::string> markerName{
      *this, "marker", llvm::cl::desc("The name of the update marker"),
      llvm::cl::init("inliner_debuginfo_update")};
};

} // namespace

void Testing::registerTestInlinePass() { PassRegistration<TestInlinePass>(); }

} // namespace Q::BROX
