//===- COInlining.cpp - The region inliner for the co dialect -------------===//

#include "BROX/COInlining/COInlining.h"

#include "BROX/TransformUtils/Inlining.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/CO/IR/CODialect.h"
#include "Dialect/CO/IR/COOps.h"

#include "mlir/IR/DialectRegistry.h"
#include "mlir/IR/IRMapping.h"

using namespace mlir;

namespace Q::BROX::CO {

namespace {

struct COBodyInliner : public COBodyInlinerInterface {
  using COBodyInlinerInterface::COBodyInlinerInterface;

  LogicalResult inlineBody(RewriterBase &rewriter, Operation *op,
                           ValueRange arguments, Region &body) const override {
    // The awaited body runs as part of the awaiting coroutine, which is
    // running: its test for a destroy before the start is false.
    SmallVector<DiscardedOp> tests;
    if (!body.empty())
      for (Operation &nested : body.front())
        if (auto test = dyn_cast<DiscardedOp>(nested))
          tests.push_back(test);
    IRMapping mapping;
    FailureOr<InlineResult> inlined =
        inlineRegion(rewriter, mapping, op, arguments, body,
                     /*moveRegion=*/true);
    if (failed(inlined))
      return failure();
    for (DiscardedOp test : tests) {
      rewriter.setInsertionPoint(test);
      rewriter.replaceOpWithNewOp<ParamConstantOp>(
          test, SIMDAttr::getScalarBool(test.getContext(), false));
    }
    if (inlined->trivial)
      foldTrivialLoop(rewriter, inlined->container);
    return success();
  }
};

} // namespace

void registerCOBodyInliner(DialectRegistry &registry) {
  registry.addExtension(+[](MLIRContext *, CODialect *dialect) {
    dialect->addInterfaces<COBodyInliner>();
  });
}

} // namespace Q::BROX::CO
