//===- BROXFuncToLLVM.cpp - Core functions as LLVM functions --------------===//
//
// A `brox.func` becomes an `llvm.func` at the same place in the module and
// the symbol table: linkage and visibility from its export kind, attributes
// from its metadata, and no parameter that occupies no storage.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/ToLLVM/LLVMFuncBuilder.h"
#include "Dialect/BROX/ToLLVM/LowerBROXToLLVM.h"
#include "Dialect/BROX/ToLLVM/TargetLowering.h"

#include "llvm/Support/ErrorHandling.h"

using namespace Q;
using namespace Q::BROX;

// Works recursively on converted LLVM types: an array is empty when it has zero elements or an
// empty element type, a struct when every member is empty, which includes a struct with no
// members. So struct<(array<0 x i32>, struct<()>)> is empty, while struct<(i8, struct<()>)> is not
// because of its i8. Call lowering filters its operands with this same predicate, so a change here
// alters both sides together and keeps argument counts matching.
bool Q::BROX::isEmptyType(mlir::Type type) {
  if (auto array = mlir::dyn_cast<mlir::LLVM::LLVMArrayType>(type))
    return array.getNumElements() == 0 || isEmptyType(array.getElementType());
  if (auto structType = mlir::dyn_cast<mlir::LLVM::LLVMStructType>(type))
    return llvm::all_of(structType.getBody(),
                        [](mlir::Type member) { return isEmptyType(member); });
  return false;
}

namespace {

mlir::LLVM::Linkage getLinkage(FuncOp op) {
  // Tested before the export kind, since a declaration without a body can't have internal linkage
  // in LLVM, even when it is marked not_exported.
  if (op.getExternal())
    return mlir::LLVM::Linkage::External;
  switch (op.getExportKind()) {
  case ExportKind::not_exported:
    return mlir::LLVM::Linkage::Internal;
  case ExportKind::exported:
    return mlir::LLVM::Linkage::External;
  }
  llvm::report_fatal_error("invalid export kind");
}

/// The passthrough entry of an inline level, empty for the default.
llvm::StringRef getInlinePassthrough(InlineLevel level) {
  switch (level) {
  case InlineLevel::Default:
    return {};
  // The three always-inline levels collapse into one attribute; what sets them apart is not
  // carried by the passthrough entry.
  case InlineLevel::AlwaysInline:
  case InlineLevel::AlwaysInlineNoDebug:
  case InlineLevel::AlwaysInlineBuiltin:
    return "alwaysinline";
  case InlineLevel::NoInline:
    return "noinline";
  }
  llvm::report_fatal_error("invalid InlineLevel enum");
}

class ConvertBROXFunc : public BROXToLLVMPattern<FuncOp> {
public:
  ConvertBROXFunc(const POPToLLVMTypeConverter &converter,
                  mlir::SymbolTable &symbolTable,
                  const AttributeIdentifiers &identifiers)
      : BROXToLLVMPattern(converter, "ConvertBROXFunc"),
        symbolTable(symbolTable), identifiers(identifiers) {}

  mlir::LogicalResult
  lower(FuncOp op, OpAdaptor adaptor,
        mlir::ConversionPatternRewriter &rewriter) const override;

private:
  /// Drops the parameters of `func` that occupy no storage; inside the body
  /// their uses read an undefined value.
  void removeEmptyParameters(mlir::LLVM::LLVMFuncOp func,
                             mlir::ConversionPatternRewriter &rewriter) const;

  // Both members are references, so the symbol table and the identifiers must outlive the pattern
  // set that holds this pattern.
  mlir::SymbolTable &symbolTable;
  const AttributeIdentifiers &identifiers;
};

mlir::LogicalResult
ConvertBROXFunc::lower(FuncOp op, OpAdaptor,
                       mlir::ConversionPatternRewriter &rewriter) const {
  FuncType funcType = op.getFuncTypeGenerator().getBody();
  mlir::FunctionType signature = funcType.getValues();
  mlir::TypeConverter::SignatureConversion conversion(signature.getNumInputs());
  auto llvmType = mlir::dyn_cast_if_present<mlir::LLVM::LLVMFunctionType>(
      converter.convertFunctionSignature(signature, /*isVariadic=*/false,
                                         /*useBarePtrCallConv=*/false,
                                         conversion));
  if (!llvmType)
    return op.emitError("failed to convert func signature");

  TargetInfoAttr target = converter.layout.getTarget();
  mlir::LLVM::LLVMFuncOp func = createLLVMFunc(
      rewriter, target, op.getLoc(), op.getSymName(), llvmType, getLinkage(op));
  const TargetLowering *lowering = lookupTargetLowering(target.getTriple());
  if (op.getExportKind() != ExportKind::not_exported) {
    func.setDsoLocal(true);
    if (lowering)
      lowering->markExportedKernel(func);
  }

  // Runs while the signature still has its empty parameters, so argument metadata is matched by
  // original position; removeEmptyParameters filters the resulting attributes later. The new
  // function already exists here, so each failure path from this point erases it before returning.
  if (mlir::failed(convertLLVMMetadata(func, funcType, op.getLLVMMetadata(),
                                       op.getLLVMArgMetadata(), identifiers,
                                       converter, target))) {
    rewriter.eraseOp(func);
    return mlir::failure();
  }

  if (std::optional<mlir::Type> coroutine = op.getCoroutineType()) {
    mlir::Type converted = converter.convertType(*coroutine);
    if (!converted) {
      rewriter.eraseOp(func);
      return op.emitError("failed to convert coroutine type ") << *coroutine;
    }
    func->setAttr("coroutineType", mlir::TypeAttr::get(converted));
  }
  if (op.getConvergent())
    func.setConvergent(true);
  if (llvm::StringRef entry = getInlinePassthrough(op.getInlineLevel());
      !entry.empty()) {
    // setPassthroughAttr replaces the whole array, so entries already present are copied first:
    // ["nounwind"] with NoInline becomes ["nounwind", "noinline"].
    llvm::SmallVector<mlir::Attribute> passthrough;
    if (mlir::ArrayAttr existing = func.getPassthroughAttr())
      llvm::append_range(passthrough, existing);
    passthrough.push_back(rewriter.getStringAttr(entry));
    func.setPassthroughAttr(rewriter.getArrayAttr(passthrough));
  }
  // Call lowering recognises an already converted C-ABI callee by this attribute, as the effect
  // bit goes away with the old function type.
  if (bitEnumContainsAll(funcType.getFnEffects(), FnEffects::cabi))
    func->setAttr("brox.c_abi", rewriter.getUnitAttr());

  if (!op.getExternal()) {
    // The body is moved, not cloned, and its block arguments are then converted so that they line
    // up with the parameters of the LLVM signature.
    rewriter.inlineRegionBefore(op.getBodyRegion(), func.getBody(),
                                func.getBody().end());
    (void)rewriter.convertRegionTypes(&func.getBody(), converter);
  }
  removeEmptyParameters(func, rewriter);

  // Both functions carry the same symbol name. The old one leaves the table first, because
  // inserting a symbol whose name is taken would rename it and break references to it. The old
  // operation itself is erased last, as it marks the place the new one moves to.
  symbolTable.remove(op);
  rewriter.moveOpAfter(func, op);
  symbolTable.insert(func, std::next(mlir::Block::iterator(func)));
  rewriter.eraseOp(op);
  return mlir::success();
}

void ConvertBROXFunc::removeEmptyParameters(
    mlir::LLVM::LLVMFuncOp func,
    mlir::ConversionPatternRewriter &rewriter) const {
  mlir::LLVM::LLVMFunctionType type = func.getFunctionType();
  // Original indices of the surviving parameters, in ascending order. For (i32, struct<()>, ptr)
  // this is {0, 2}; body, attributes and type below are all filtered by it.
  llvm::SmallVector<unsigned> kept;
  llvm::SmallVector<mlir::Type> keptTypes;
  for (auto [index, param] : llvm::enumerate(type.getParams())) {
    if (isEmptyType(param))
      continue;
    kept.push_back(index);
    keptTypes.push_back(param);
  }
  if (kept.size() == type.getNumParams())
    return;

  if (!func.getBody().empty()) {
    mlir::Block *entry = &func.getBody().front();
    mlir::OpBuilder::InsertionGuard guard(rewriter);
    // At the start of the entry block, the undefined values dominate every use of the dropped
    // arguments.
    rewriter.setInsertionPointToStart(entry);
    mlir::TypeConverter::SignatureConversion conversion(type.getNumParams());
    unsigned next = 0;
    for (auto [index, param] : llvm::enumerate(type.getParams())) {
      // One cursor is enough because kept is ascending. With kept {0, 2}, index 0 matches and
      // advances it, index 1 differs from 2 and is remapped to an undefined value, and index 2
      // matches.
      if (next < kept.size() && kept[next] == index) {
        conversion.addInputs(index, param);
        ++next;
        continue;
      }
      mlir::Value undef =
          mlir::LLVM::UndefOp::create(rewriter, func.getLoc(), param);
      conversion.remapInput(index, undef);
    }
    rewriter.applySignatureConversion(entry, conversion);
  }

  // Argument attributes are positional, so they must shrink with the parameters: [a, b, c] with
  // kept {0, 2} becomes [a, c]. Otherwise c's attributes would no longer sit on its parameter.
  if (mlir::ArrayAttr argAttrs = func.getArgAttrsAttr()) {
    llvm::SmallVector<mlir::Attribute> keptAttrs;
    for (unsigned index : kept)
      keptAttrs.push_back(argAttrs[index]);
    func.setArgAttrsAttr(rewriter.getArrayAttr(keptAttrs));
  }
  rewriter.modifyOpInPlace(func, [&] {
    func.setFunctionType(mlir::LLVM::LLVMFunctionType::get(
        type.getReturnType(), keptTypes, /*isVarArg=*/false));
  });
}

} // namespace

void Q::BROX::populateBROXFuncToLLVMPatterns(
    mlir::RewritePatternSet &patterns, const POPToLLVMTypeConverter &converter,
    mlir::SymbolTable &symbolTable, const AttributeIdentifiers &identifiers) {
  patterns.add<ConvertBROXFunc>(converter, symbolTable, identifiers);
}
