//===- BROXReturnsToLLVM.cpp - Returns, unreachable and source locations --===//
//
// Several returned values travel as the literal struct the function's
// converted signature returns. Reaching `brox.unreachable` traps. A source
// location query becomes constants of the outermost caller's position,
// which the parameter constant lowering then materialises; so does the
// place a failure of the library is reported at.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/ToLLVM/LowerBROXToLLVM.h"
#include "Dialect/DebugInfo/IR/DebugInfoUtils.h"
#include "Dialect/POP/IR/POPOps.h"

using namespace Q;
using namespace Q::BROX;

namespace {

class ConvertBROXReturn : public BROXToLLVMPattern<ReturnOp> {
public:
  explicit ConvertBROXReturn(const POPToLLVMTypeConverter &converter)
      : BROXToLLVMPattern(converter, "ConvertBROXReturn") {}

  mlir::LogicalResult
  lower(ReturnOp op, OpAdaptor adaptor,
        mlir::ConversionPatternRewriter &rewriter) const override {
    if (op->getNumOperands() <= 1) {
      rewriter.replaceOpWithNewOp<mlir::LLVM::ReturnOp>(op,
                                                        adaptor.getOperands());
      return mlir::success();
    }
    mlir::Type packed = converter.packFunctionResults(op->getOperandTypes());
    if (!packed)
      return op.emitError("failed to convert return types");
    mlir::Location loc = op.getLoc();
    mlir::Value aggregate = mlir::LLVM::UndefOp::create(rewriter, loc, packed);
    for (auto [index, value] : llvm::enumerate(adaptor.getOperands()))
      aggregate = mlir::LLVM::InsertValueOp::create(
          rewriter, loc, aggregate, value,
          llvm::ArrayRef<int64_t>{static_cast<int64_t>(index)});
    rewriter.replaceOpWithNewOp<mlir::LLVM::ReturnOp>(op, aggregate);
    return mlir::success();
  }
};

class ConvertBROXUnreachable : public BROXToLLVMPattern<UnreachableOp> {
public:
  explicit ConvertBROXUnreachable(const POPToLLVMTypeConverter &converter)
      : BROXToLLVMPattern(converter, "ConvertBROXUnreachable") {}

  mlir::LogicalResult
  lower(UnreachableOp op, OpAdaptor,
        mlir::ConversionPatternRewriter &rewriter) const override {
    mlir::LLVM::CallIntrinsicOp::create(
        rewriter, op.getLoc(),
        mlir::TypeRange{mlir::LLVM::LLVMVoidType::get(op.getContext())},
        rewriter.getStringAttr("llvm.trap"), mlir::ValueRange{},
        mlir::LLVM::FastmathFlagsAttr::get(op.getContext(),
                                           mlir::LLVM::FastmathFlags::none));
    rewriter.replaceOpWithNewOp<mlir::LLVM::UnreachableOp>(op);
    return mlir::success();
  }
};

/// The outermost caller in `loc`: the first call site met, callers first
/// and through fused, named and opaque wrappers, gives its caller, searched
/// again the same way; a location without call sites is its own answer.
mlir::Location findOutermostCaller(mlir::Location loc) {
  while (true) {
    mlir::CallSiteLoc callSite;
    DebugInfo::walkLocation(loc, DebugInfo::LocWalkPolicy::CallerFirst,
                            [&](mlir::Location visited) {
                              callSite =
                                  mlir::dyn_cast<mlir::CallSiteLoc>(visited);
                              return callSite ? mlir::WalkResult::interrupt()
                                              : mlir::WalkResult::advance();
                            });
    if (!callSite)
      return loc;
    loc = callSite.getCaller();
  }
}

class ConvertBROXSourceLoc : public BROXToLLVMPattern<SourceLocOp> {
public:
  explicit ConvertBROXSourceLoc(const POPToLLVMTypeConverter &converter)
      : BROXToLLVMPattern(converter, "ConvertBROXSourceLoc") {}

  mlir::LogicalResult
  lower(SourceLocOp op, OpAdaptor,
        mlir::ConversionPatternRewriter &rewriter) const override {
    if (!mlir::isa_and_present<mlir::IntegerAttr>(op.getInlineCount()))
      return op.emitError(
          "failed to materialize inline count value for call location");
    mlir::MLIRContext *context = op.getContext();
    mlir::FileLineColRange position =
        DebugInfo::extractSourceLoc(findOutermostCaller(op.getLoc()));
    int64_t line = position ? position.getStartLine() : 0;
    int64_t column = position ? position.getStartColumn() : 0;
    llvm::StringRef file =
        position ? position.getFilename().getValue() : "<unknown location>";
    mlir::Location loc = op.getLoc();
    mlir::Value lineValue = ParamConstantOp::create(
        rewriter, loc, op.getLine().getType(), rewriter.getIndexAttr(line));
    mlir::Value columnValue = ParamConstantOp::create(
        rewriter, loc, op.getCol().getType(), rewriter.getIndexAttr(column));
    mlir::Value fileValue = ParamConstantOp::create(
        rewriter, loc, op.getFileName().getType(),
        mlir::StringAttr::get(file, StringType::get(context)));
    rewriter.replaceOp(op, {lineValue, columnValue, fileValue});
    return mlir::success();
  }
};

} // namespace

/// Whether `call` is the runtime's placing of a raised error, which takes
/// the place whether or not it is known.
static bool placesError(POP::ExternalCallOp call) {
  auto name = mlir::dyn_cast_if_present<mlir::StringAttr>(call.getFunc());
  return name && name.getValue() == "BROX_CompilerRT_PlaceError";
}

void Q::BROX::placeLibraryFailures(mlir::ModuleOp module) {
  llvm::SmallVector<POP::ExternalCallOp> calls;
  module.walk([&](POP::ExternalCallOp call) {
    if (POP::isLibraryFailure(call) && !call.getNumFixedArgsAttr() &&
        call->getNumOperands() == (placesError(call) ? 4u : 3u))
      calls.push_back(call);
  });
  for (POP::ExternalCallOp call : calls) {
    // The call sites the inliners recorded, else those of the location
    // (with debug information it has them too). The failure is the
    // program's at the innermost of them in the program's own code: the
    // library's frames lie inside it, and the callers of a function of the
    // program that was inlined lie outside. A failure met in the library
    // alone is placed at its outermost frame.
    mlir::LocationAttr site = POP::getLibraryFailureSite(call);
    // Frames outermost first: a call site stands for its caller's frames,
    // then its callee's; every other location is one frame.
    llvm::SmallVector<mlir::Location> frames;
    DebugInfo::walkLocation(site ? mlir::Location(site) : call.getLoc(),
                            DebugInfo::LocWalkPolicy::CallerFirst,
                            [&](mlir::Location location) {
                              if (mlir::isa<mlir::CallSiteLoc>(location))
                                return mlir::WalkResult::advance();
                              frames.push_back(location);
                              return mlir::WalkResult::skip();
                            });
    mlir::FileLineColRange position;
    if (!frames.empty()) {
      mlir::Location chosen = frames.front();
      bool own = false;
      for (mlir::Location frame : llvm::reverse(frames))
        if (isLocationInOwnCode(frame)) {
          chosen = frame;
          own = true;
          break;
        }
      // An error placed in the library alone is placed again where it
      // leaves the library; until then its place is not known.
      if (own || !placesError(call))
        position = DebugInfo::extractSourceLoc(chosen);
    }
    bool known = position && position.getStartLine() != 0;
    if (!known && !placesError(call))
      continue;
    mlir::MLIRContext *context = call.getContext();
    mlir::Location loc = call.getLoc();
    mlir::OpBuilder builder(call);
    auto stringType = StringType::get(context);
    mlir::Value file = ParamConstantOp::create(
        builder, loc, stringType,
        mlir::StringAttr::get(known ? position.getFilename().getValue() : "",
                              stringType));
    mlir::Type index = builder.getIndexType();
    mlir::Value extra[] = {
        POP::StringAddressOp::create(builder, loc, file),
        POP::StringSizeOp::create(builder, loc, file),
        ParamConstantOp::create(
            builder, loc, index,
            builder.getIndexAttr(known ? position.getStartLine() : 0)),
        ParamConstantOp::create(
            builder, loc, index,
            builder.getIndexAttr(known ? position.getStartColumn() : 0))};
    if (placesError(call)) {
      call->insertOperands(4, extra);
    } else {
      auto name = mlir::cast<mlir::StringAttr>(call.getFunc());
      call.setFuncAttr(
          mlir::StringAttr::get("BROX_CompilerRT_FailAt", name.getType()));
      call->insertOperands(3, extra);
    }
    call->removeAttr("pop.failure_site");
  }
}

void Q::BROX::populateBROXReturnToLLVMPatterns(
    mlir::RewritePatternSet &patterns,
    const POPToLLVMTypeConverter &converter) {
  patterns.add<ConvertBROXSourceLoc, ConvertBROXReturn, ConvertBROXUnreachable>(
      converter);
}
