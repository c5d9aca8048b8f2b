//===- COInlining.cpp - The region inliner for the co dialect -------------===//

#include "BROX/COInlining/COInlining.h"

#include "BROX/TransformUtils/Inlining.h"
#include "Dialect/CO/IR/CODialect.h"

#include "mlir/IR/DialectRegistry.h"
#include "mlir/IR/IRMapping.h"

using namespace mlir;

namespace Q::BROX::CO {

namespace {

struct COBodyInliner : public COBodyInlinerInterface {
  using COBodyInlinerInterface::COBodyInlinerInterface;

  LogicalResult inlineBody(RewriterBase &rewriter, Operation *op,
                           ValueRange arguments, Region &body) const override {
    IRMapping mapping;
    FailureOr<InlineResult> inlined =
        inlineRegion(rewriter, mapping, op, arguments, body,
                     /*moveRegion=*/true);
    if (failed(inlined))
      return failure();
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
