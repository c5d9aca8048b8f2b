//===- LowerBROXToLLVM.h - The core dialect's lowering patterns -*- C++ -*-===//
//
// The conversion patterns of `lower-brox-to-llvm`, one family per file, and
// the pieces they share: the emptiness test of LLVM types (values without
// storage are never passed) and the mapping of a function's metadata onto
// LLVM function and argument attributes.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_BROX_TOLLVM_LOWERBROXTOLLVM_H
#define DIALECT_BROX_TOLLVM_LOWERBROXTOLLVM_H

#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/ToLLVM/CABILowering.h"
#include "Dialect/BROX/ToLLVM/InterpMemoryConverter.h"
#include "Dialect/BROX/ToLLVM/POPToLLVMTypeConverter.h"
#include "Dialect/Q/IR/QAttrs.h"

#include "mlir/Conversion/LLVMCommon/Pattern.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/PatternMatch.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Transforms/DialectConversion.h"
#include "llvm/ADT/Twine.h"

namespace Q::BROX {

/// The argument attribute names the function lowering sets, interned once
/// per pass.
struct AttributeIdentifiers {
  mlir::StringAttr noalias;
  mlir::StringAttr noundef;
  mlir::StringAttr nonnull;
};

/// Whether a value of `type` occupies no storage: an array of no elements
/// or of empty elements, or a struct of no or only empty members.
bool isEmptyType(mlir::Type type);

/// Sets the attributes, passthrough entries and argument and result
/// attributes of `function` from the core function's metadata and argument
/// conventions. A refused entry is reported at `function` and fails.
mlir::LogicalResult
convertLLVMMetadata(mlir::LLVM::LLVMFuncOp function, FuncType funcType,
                    mlir::DictionaryAttr metadata, mlir::ArrayAttr argMetadata,
                    const AttributeIdentifiers &identifiers,
                    const POPToLLVMTypeConverter &typeConverter,
                    TargetInfoAttr target);

/// An LLVM conversion pattern that takes one converted value per operand
/// and refuses, as a match failure, a conversion that yields several. A
/// pattern implements `lower`.
template <typename SourceOp>
class BROXToLLVMPattern : public mlir::ConvertOpToLLVMPattern<SourceOp> {
public:
  using Base = mlir::ConvertOpToLLVMPattern<SourceOp>;
  using OpAdaptor = typename Base::OpAdaptor;
  using OneToNOpAdaptor = typename Base::OneToNOpAdaptor;

  BROXToLLVMPattern(const POPToLLVMTypeConverter &typeConverter,
                    llvm::StringRef debugName)
      : Base(typeConverter, /*benefit=*/1), converter(typeConverter) {
    this->setDebugName(debugName);
  }

  mlir::LogicalResult
  matchAndRewrite(SourceOp op, OpAdaptor adaptor,
                  mlir::ConversionPatternRewriter &rewriter) const final {
    return lower(op, adaptor, rewriter);
  }

  mlir::LogicalResult
  matchAndRewrite(SourceOp op, OneToNOpAdaptor adaptor,
                  mlir::ConversionPatternRewriter &rewriter) const final {
    llvm::SmallVector<mlir::Value> operands;
    for (mlir::ValueRange values : adaptor.getOperands()) {
      if (values.size() != 1)
        return rewriter.notifyMatchFailure(
            op, llvm::Twine("pattern '") + this->getDebugName() +
                    "' does not support 1:N conversion");
      operands.push_back(values.front());
    }
    return lower(op, OpAdaptor(operands, adaptor), rewriter);
  }

protected:
  virtual mlir::LogicalResult
  lower(SourceOp op, OpAdaptor adaptor,
        mlir::ConversionPatternRewriter &rewriter) const = 0;

  const POPToLLVMTypeConverter &converter;
};

/// `brox.call`, in the C-ABI form when the callee uses the C convention;
/// the callees of `module` and of its nested modules are the ones it has
/// before the conversion.
void populateBROXCallToLLVMPatterns(mlir::RewritePatternSet &patterns,
                                    const POPToLLVMTypeConverter &converter,
                                    mlir::ModuleOp module);

/// `brox.struct.create`, `brox.struct.gep`, `brox.struct.extract` and
/// `brox.struct.replace`, through the converter's field remapping.
void populateBROXStructToLLVMPatterns(mlir::RewritePatternSet &patterns,
                                      const POPToLLVMTypeConverter &converter);

/// `brox.func` (needs the module's symbol table, kept in step).
void populateBROXFuncToLLVMPatterns(mlir::RewritePatternSet &patterns,
                                    const POPToLLVMTypeConverter &converter,
                                    mlir::SymbolTable &symbolTable,
                                    const AttributeIdentifiers &identifiers);

/// `brox.return`, `brox.unreachable` and `brox.source_loc`.
void populateBROXReturnToLLVMPatterns(mlir::RewritePatternSet &patterns,
                                      const POPToLLVMTypeConverter &converter);

/// Gives every call of the runtime's failure of the library the place of
/// the program that it fails at: the call becomes one of
/// `BROX_CompilerRT_FailAt` with the file, line and column of the innermost
/// of its call sites in the program's own code (the library's failing paths
/// are inlined into the code that calls them). A call whose location has no
/// file position is left as it is. A call of `BROX_CompilerRT_PlaceError`
/// is given the same place (none, when it is not known) after its operands.
void placeLibraryFailures(mlir::ModuleOp module);

/// Guards every integer `pop.div` whose divisor may hold a zero element
/// with the runtime's failure of the library, "integer division by zero";
/// runs before the failures are placed.
void guardIntegerDivisions(mlir::ModuleOp module);

/// `brox.param.constant` and `brox.param.materialize`. A value that cannot
/// be lowered is reported, replaced by an undefined value and sets
/// `constantFailed`, so that one run reports every such value.
void populateBROXParamToLLVMPatterns(
    mlir::RewritePatternSet &patterns, POPToLLVMTypeConverter &converter,
    InterpreterMemoryConverter &memoryConverter, bool &constantFailed);

/// Rewrites the signature of a C-convention `function` (a definition or a
/// declaration) to the form `cabiInfo` gives it; a definition's entry block
/// and returns are rewritten so that its body keeps its values.
void processCABIFunctionDefinition(mlir::LLVM::LLVMFuncOp function,
                                   const CABIInfo &cabiInfo,
                                   const LLVMDataLayout &dataLayout);

} // namespace Q::BROX

#endif // DIALECT_BROX_TOLLVM_LOWERBROXTOLLVM_H
