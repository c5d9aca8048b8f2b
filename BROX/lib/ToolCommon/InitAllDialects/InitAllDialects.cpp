//===- InitAllDialects.cpp - Every dialect of the system ------------------===//
//
// The registry every context of the system is made from: the dialects in a
// fixed order, then the extensions that attach the compiler's interfaces to
// operations of dialects that do not know them and the compiler's region
// inliner to the `co` dialect.
//
//===----------------------------------------------------------------------===//

#include "BROX/ToolCommon/InitAllDialects.h"

#include "BROX/COInlining/COInlining.h"
#include "BROX/ToolCommon/IndexInterpreterInterface.h"
#include "BROX/ToolCommon/InterpreterControlModels.h"

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/CO/IR/CODialect.h"
#include "Dialect/DebugInfo/IR/DebugInfoDialect.h"
#include "Dialect/DebugInfo/IR/DebugInfoOps.h"
#include "Dialect/HLCF/IR/HLCFDialect.h"
#include "Dialect/Interp/IR/BytecodeInterpreterOpInterface.h"
#include "Dialect/Interp/IR/InterpreterDialect.h"
#include "Dialect/LIT/IR/LITDialect.h"
#include "Dialect/POP/IR/POPDialect.h"
#include "Dialect/Q/IR/QDialect.h"

#include "mlir/Dialect/Index/IR/IndexDialect.h"
#include "mlir/Dialect/Index/IR/IndexOps.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/Dialect/LLVMIR/NVVMDialect.h"
#include "mlir/Dialect/LLVMIR/ROCDLDialect.h"
#include "mlir/Dialect/LLVMIR/Transforms/InlinerInterfaceImpl.h"
#include "mlir/Dialect/UB/IR/UBOps.h"
#include "mlir/IR/DialectRegistry.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Target/LLVMIR/Dialect/Builtin/BuiltinToLLVMIRTranslation.h"
#include "mlir/Target/LLVMIR/Dialect/LLVMIR/LLVMToLLVMIRTranslation.h"
#include "mlir/Target/LLVMIR/Dialect/NVVM/NVVMToLLVMIRTranslation.h"
#include "mlir/Target/LLVMIR/Dialect/ROCDL/ROCDLToLLVMIRTranslation.h"

using namespace mlir;

namespace Q {

namespace {

/// Debug-info operations only describe the program: compile-time code skips
/// them.
template <typename OpT>
struct DebugOpInterpreterInterface
    : public BytecodeInterpreterOpInterface::ExternalModel<
          DebugOpInterpreterInterface<OpT>, OpT> {
  OpBytecodeGenerator getBytecodeGenerator(Operation *) const {
    OpBytecodeGenerator generator;
    generator.interpret = [](Operation *, ArrayRef<Attribute>, const void *,
                             InterpreterState &) -> ErrorTreeOrSuccess {
      return SuccessType();
    };
    generator.parametric_interpret =
        [](Operation *, ArrayRef<Attribute>, const void *,
           ParametricInterpreterState &) -> ErrorTreeOrSuccess {
      return SuccessType();
    };
    return generator;
  }
};

struct InterpreterDialectExtension
    : public DialectExtension<InterpreterDialectExtension,
                              DebugInfo::DebugInfoDialect> {
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(InterpreterDialectExtension)

  void apply(MLIRContext *context,
             DebugInfo::DebugInfoDialect *) const override {
    using namespace DebugInfo;
    ValueOp::attachInterface<DebugOpInterpreterInterface<ValueOp>>(*context);
    KillOp::attachInterface<DebugOpInterpreterInterface<KillOp>>(*context);
    LineTableLocOp::attachInterface<
        DebugOpInterpreterInterface<LineTableLocOp>>(*context);
  }
};

/// Loading the core dialect brings the dialects whose values its printed
/// parameters name.
struct ParameterPrettyFormatExtension
    : public DialectExtension<ParameterPrettyFormatExtension,
                              BROX::BROXDialect> {
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(ParameterPrettyFormatExtension)

  void apply(MLIRContext *context, BROX::BROXDialect *) const override {
    // Each is skipped while its own loading is under way.
    context->loadDialect<BROX::POP::POPDialect>();
    context->loadDialect<BROX::LIT::LITDialect>();
  }
};

template <typename OpT, unsigned Kind>
struct IndexComputeModel : public BROX::ComputeOpInterface::ExternalModel<
                               IndexComputeModel<OpT, Kind>, OpT> {
  unsigned getComputeKind(Operation *) const { return Kind; }
};

using AddOpComputeOpInterface = IndexComputeModel<index::AddOp, 0>;
using SubOpComputeOpInterface = IndexComputeModel<index::SubOp, 0>;
using MulOpComputeOpInterface = IndexComputeModel<index::MulOp, 3>;
using CmpOpComputeOpInterface = IndexComputeModel<index::CmpOp, 1>;
using DivSOpComputeOpInterface = IndexComputeModel<index::DivSOp, 2>;
using DivUOpComputeOpInterface = IndexComputeModel<index::DivUOp, 2>;
using CeilDivSOpComputeOpInterface = IndexComputeModel<index::CeilDivSOp, 2>;
using CeilDivUOpComputeOpInterface = IndexComputeModel<index::CeilDivUOp, 2>;
using FloorDivSOpComputeOpInterface = IndexComputeModel<index::FloorDivSOp, 2>;
using RemSOpComputeOpInterface = IndexComputeModel<index::RemSOp, 2>;
using RemUOpComputeOpInterface = IndexComputeModel<index::RemUOp, 2>;

/// The cost query counts `index` arithmetic like the low-level dialect's,
/// and compile-time code runs it at the target's index width.
struct BROXDialectExtension
    : public DialectExtension<BROXDialectExtension, index::IndexDialect> {
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(BROXDialectExtension)

  void apply(MLIRContext *context, index::IndexDialect *) const override {
    using namespace index;
    AddOp::attachInterface<AddOpComputeOpInterface>(*context);
    SubOp::attachInterface<SubOpComputeOpInterface>(*context);
    MulOp::attachInterface<MulOpComputeOpInterface>(*context);
    CmpOp::attachInterface<CmpOpComputeOpInterface>(*context);
    DivSOp::attachInterface<DivSOpComputeOpInterface>(*context);
    DivUOp::attachInterface<DivUOpComputeOpInterface>(*context);
    CeilDivSOp::attachInterface<CeilDivSOpComputeOpInterface>(*context);
    CeilDivUOp::attachInterface<CeilDivUOpComputeOpInterface>(*context);
    FloorDivSOp::attachInterface<FloorDivSOpComputeOpInterface>(*context);
    RemSOp::attachInterface<RemSOpComputeOpInterface>(*context);
    RemUOp::attachInterface<RemUOpComputeOpInterface>(*context);
    BROX::attachIndexInterpreterModels(context);
  }
};

} // namespace

void registerAllBROXDialects(DialectRegistry &registry) {
  registry.insert<InterpreterDialect, HLCF::HLCFDialect, BROX::BROXDialect,
                  BROX::LIT::LITDialect, BROX::POP::POPDialect,
                  BROX::CO::CODialect, QDialect, DebugInfo::DebugInfoDialect,
                  index::IndexDialect, LLVM::LLVMDialect, NVVM::NVVMDialect,
                  ROCDL::ROCDLDialect, ub::UBDialect>();
  registry
      .addExtensions<InterpreterDialectExtension,
                     ParameterPrettyFormatExtension, BROXDialectExtension>();
  // Conditions and loop bounds of structured control flow are the core
  // dialect's scalars.
  BROX::registerHLCFScalarsExtension(registry);
  // Branches, calls and returns run inside the bytecode interpreter.
  BROX::registerInterpreterControlModels(registry);
  // The await fusion of `co` inlines bodies with the compiler's inliner,
  // which the dialect cannot link; every context needs it, not only the
  // tools that test the fusion.
  BROX::CO::registerCOBodyInliner(registry);
  LLVM::registerInlinerInterface(registry);
}

void registerBROXToLLVMTranslation(DialectRegistry &registry) {
  registerBuiltinDialectTranslation(registry);
  registerLLVMDialectTranslation(registry);
  registerNVVMDialectTranslation(registry);
  registerROCDLDialectTranslation(registry);
}

void preloadAllBROXDialects(MLIRContext *context) {
  // In this order; a dialect whose loading is under way is skipped.
  context->loadDialect<InterpreterDialect, HLCF::HLCFDialect, BROX::BROXDialect,
                       BROX::LIT::LITDialect, BROX::POP::POPDialect, QDialect,
                       DebugInfo::DebugInfoDialect, index::IndexDialect,
                       LLVM::LLVMDialect, NVVM::NVVMDialect,
                       ROCDL::ROCDLDialect, ub::UBDialect>();
}

} // namespace Q
