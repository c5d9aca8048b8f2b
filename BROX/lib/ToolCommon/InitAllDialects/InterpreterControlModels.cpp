//===- InterpreterControlModels.cpp - Control the interpreter runs --------===//
//
// Each model names what the operation's own `interpret` hook does; the
// hooks stay as they are and run for every case the interpreter does not
// take itself.
//
//===----------------------------------------------------------------------===//

#include "BROX/ToolCommon/InterpreterControlModels.h"

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/HLCF/IR/HLCFDialect.h"
#include "Dialect/HLCF/IR/HLCFOps.h"
#include "Dialect/Interp/IR/BytecodeControlOpInterface.h"
#include "Dialect/POP/IR/POPDialect.h"
#include "Dialect/POP/IR/POPOps.h"

#include "mlir/IR/DialectRegistry.h"
#include "mlir/IR/MLIRContext.h"

#include <type_traits>

using namespace mlir;

namespace Q::BROX {

namespace {

/// `SameWhenParametric`: the operation's parametric hook does the same.
template <typename OpT, BytecodeControl::Kind Kind, bool SameWhenParametric>
struct ControlModel : public BytecodeControlOpInterface::ExternalModel<
                          ControlModel<OpT, Kind, SameWhenParametric>, OpT> {
  BytecodeControl getBytecodeControl(Operation *) const {
    BytecodeControl control;
    control.kind = Kind;
    control.sameWhenParametric = SameWhenParametric;
    if constexpr (Kind == BytecodeControl::Kind::Branch)
      control.condition = [](Attribute value) {
        return HLCF::getConstantCondition(value);
      };
    if constexpr (std::is_same_v<OpT, CallOp>) {
      // A symbol constant rebinds to one with the same symbol and parameter
      // values: without values there is nothing the bindings can change.
      control.unboundCallee = [](Operation *call) -> SymbolRefAttr {
        SymbolConstantAttr callee = cast<CallOp>(call).getCallee();
        if (!callee || !callee.getParamValues().empty())
          return {};
        return callee.getSymbol();
      };
      control.scopeTag = kCallFrameTag;
    }
    return control;
  }
};

/// `hlcf.if` continues in the region its condition selects, `hlcf.yield`
/// after its parent; `brox.call` calls its callee, `brox.return` returns;
/// `pop.cast_from_builtin` converts a constant as its folder would and
/// remembers the conversion. The parametric hooks of the call (which
/// rebinds its callee and opens the callee's scopes, as its unbound callee
/// says) and of the conversion (which rebinds its type) do more.
struct InterpreterControlExtension
    : public DialectExtension<InterpreterControlExtension, HLCF::HLCFDialect,
                              BROXDialect, POP::POPDialect> {
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(InterpreterControlExtension)

  void apply(MLIRContext *context, HLCF::HLCFDialect *, BROXDialect *,
             POP::POPDialect *) const override {
    using K = BytecodeControl::Kind;
    HLCF::IfOp::attachInterface<ControlModel<HLCF::IfOp, K::Branch, true>>(
        *context);
    HLCF::YieldOp::attachInterface<
        ControlModel<HLCF::YieldOp, K::YieldToParent, true>>(*context);
    CallOp::attachInterface<ControlModel<CallOp, K::DirectCall, false>>(
        *context);
    ReturnOp::attachInterface<ControlModel<ReturnOp, K::Return, true>>(
        *context);
    POP::CastFromBuiltinOp::attachInterface<
        ControlModel<POP::CastFromBuiltinOp, K::RememberedConversion, false>>(
        *context);
  }
};

} // namespace

void registerInterpreterControlModels(DialectRegistry &registry) {
  registry.addExtensions<InterpreterControlExtension>();
}

} // namespace Q::BROX
