//===- POPExternalCallToLLVM.cpp - Calls of C functions by name -----------===//
//
// A call of a C function by its symbol name becomes an `llvm.call` of a
// declaration in the target's C-ABI form, so that it agrees with C code
// compiled for the same target. Every call of one name shares one
// declaration; a call that would need another one is refused, since a
// renamed declaration would name a symbol the linker does not know.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/ToLLVM/CABICallHelper.h"
#include "Dialect/BROX/ToLLVM/InterpMemoryConverter.h"
#include "Dialect/BROX/ToLLVM/LLVMFuncBuilder.h"
#include "Dialect/BROX/ToLLVM/LLVMLoweringUtils.h"
#include "Dialect/BROX/ToLLVM/POPToLLVMPatterns.h"
#include "Dialect/BROX/ToLLVM/POPToLLVMTypeConverter.h"
#include "Dialect/POP/IR/POPOps.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Transforms/DialectConversion.h"

using namespace Q;
using namespace Q::BROX;

namespace {

/// Whether the C function `name` never returns to its caller. The C
/// library's headers declare these so; their declarations here say it too,
/// so that a path that calls one is known to end there (a failed check that
/// ends the program does not keep a loop from being vectorised).
bool neverReturns(llvm::StringRef name) {
  // The runtime's failure of the library as well, which ends the program
  // (in a session, the cell) without returning.
  static constexpr llvm::StringLiteral names[] = {"exit",
                                                  "_exit",
                                                  "_Exit",
                                                  "quick_exit",
                                                  "abort",
                                                  "BROX_CompilerRT_Fail",
                                                  "BROX_CompilerRT_FailAt"};
  return llvm::is_contained(names, name);
}

/// The caller's passthrough entries of a call of `name`, with "noreturn"
/// added for a function that never returns.
mlir::ArrayAttr callerEntries(mlir::Builder &builder, mlir::StringAttr name,
                              mlir::ArrayAttr given) {
  if (!neverReturns(name.getValue()))
    return given;
  llvm::SmallVector<mlir::Attribute> entries;
  if (given)
    entries.assign(given.begin(), given.end());
  mlir::StringAttr noreturn = builder.getStringAttr("noreturn");
  if (!llvm::is_contained(entries, noreturn))
    entries.push_back(noreturn);
  return builder.getArrayAttr(entries);
}

/// The number of LLVM parameters that carry one argument.
unsigned parameterCount(const CoercionInfo &info) {
  return info.isPair() ? 2 : 1;
}

/// Whether a narrow integer argument of type `original` (lowered to
/// `lowered`) widens with zeros: bools and unsigned dtypes do; signed dtypes
/// and plain integers, read as C's signed char and short, take their sign.
bool promotesWithoutSign(mlir::Type original, mlir::IntegerType lowered) {
  if (lowered.getWidth() == 1 || lowered.isUnsigned())
    return true;
  if (auto simd = mlir::dyn_cast<SIMDType>(original))
    if (std::optional<BROXDType> dtype = simd.getResolvedDType())
      return dtype->isBool() || dtype->isUnsigned();
  return false;
}

class ConvertPOPExternalCall
    : public POPConversionPattern<POP::ExternalCallOp> {
public:
  ConvertPOPExternalCall(const POPToLLVMTypeConverter &converter,
                         mlir::SymbolTable &symbolTable)
      : POPConversionPattern(converter), symbolTable(symbolTable) {}

  mlir::LogicalResult
  matchAndRewrite(POP::ExternalCallOp op, OpAdaptor adaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    mlir::Location loc = op.getLoc();
    TargetInfoAttr target = converter().layout.getTarget();
    auto name = mlir::dyn_cast<mlir::StringAttr>(op.getFunc());
    if (!name)
      return op.emitError("external callee name must be a string, got ")
             << op.getFunc();

    size_t numOperands = op->getNumOperands();
    size_t numFixed = numOperands;
    bool isVarArg = false;
    if (mlir::Attribute fixed = op.getNumFixedArgsAttr()) {
      auto count = mlir::dyn_cast<mlir::IntegerAttr>(fixed);
      if (!count)
        return op.emitError("'numFixedArgs' must be an integer, got ") << fixed;
      int64_t value = count.getValue().getSExtValue();
      if (value < 0 || static_cast<uint64_t>(value) > numOperands)
        return op.emitError("'numFixedArgs' must not exceed the number of "
                            "call operands: expected at most ")
               << numOperands << ", found " << value;
      numFixed = static_cast<size_t>(value);
      isVarArg = true;
    }

    mlir::Type resultType;
    if (op->getNumResults() != 0) {
      resultType = converter().convertType(op.getResult().getType());
      if (!resultType)
        return op.emitError("failed to convert call result type");
    }
    // The C-ABI slots live in the entry block of the enclosing function.
    {
      mlir::OpBuilder::InsertionGuard guard(rewriter);
      if (ErrorOr<mlir::Block *> entry = getStackSlotBlock(rewriter); !entry)
        return op.emitError(entry.getError());
    }

    // C's default argument promotions: a variadic float narrower than a
    // double travels as a double, and an integer narrower than an int as an
    // int, whatever the target; a callee reading an int reads all of it.
    llvm::SmallVector<mlir::Value> arguments(adaptor.getOperands());
    mlir::Type f64 = rewriter.getF64Type();
    mlir::Type i32 = rewriter.getI32Type();
    for (auto [argument, original] : llvm::zip(
             llvm::MutableArrayRef(arguments).drop_front(numFixed),
             mlir::TypeRange(op->getOperandTypes()).drop_front(numFixed))) {
      mlir::Type type = argument.getType();
      if (auto floatType = mlir::dyn_cast<mlir::FloatType>(type)) {
        if (floatType.getWidth() < 64)
          argument = mlir::LLVM::FPExtOp::create(rewriter, loc, f64, argument);
        continue;
      }
      auto integer = mlir::dyn_cast<mlir::IntegerType>(type);
      if (!integer || integer.getWidth() >= 32)
        continue;
      if (promotesWithoutSign(original, integer))
        argument = mlir::LLVM::ZExtOp::create(rewriter, loc, i32, argument);
      else
        argument = mlir::LLVM::SExtOp::create(rewriter, loc, i32, argument);
    }
    llvm::SmallVector<mlir::Type> argumentTypes(
        mlir::ValueRange(arguments).getTypes());

    CABICallHelper helper(converter(), op.getContext(), op);
    PreparedCABICall prepared =
        helper.prepareCall(argumentTypes, arguments, resultType, loc, rewriter,
                           numFixed, isVarArg);
    llvm::ArrayRef<CoercionInfo> argClass = prepared.classification.argClass;

    mlir::ArrayAttr passthrough = attachTargetPassthroughAttrs(
        rewriter, target, callerEntries(rewriter, name, op.getFuncAttrsAttr()));
    auto memory = mlir::dyn_cast_if_present<mlir::LLVM::MemoryEffectsAttr>(
        op.getMemoryAttr());
    mlir::ArrayAttr argAttrs =
        buildArgAttrs(op, prepared, argClass.take_front(numFixed),
                      argumentTypes, resultType, rewriter);
    mlir::ArrayAttr resAttrs;
    if (mlir::DictionaryAttr given = op.getResAttrsAttr();
        given && resultType && !prepared.isSRet)
      resAttrs = rewriter.getArrayAttr({given});

    mlir::LLVM::LLVMFuncOp callee;
    // The name may carry a type; symbols are looked up by their text.
    if (mlir::Operation *existing = symbolTable.lookup(name.getValue())) {
      callee = mlir::dyn_cast<mlir::LLVM::LLVMFuncOp>(existing);
      if (!callee)
        return op.emitError() << "symbol '" << name.getValue()
                              << "' already exists and is not a function";
      if (callee.getFunctionType() != prepared.funcType) {
        mlir::InFlightDiagnostic diag =
            op.emitError("existing function with conflicting signature");
        diag.attachNote(callee.getLoc()) << "see function declaration here";
        return diag;
      }
      if (callee.getPassthroughAttr() != passthrough ||
          callee.getArgAttrsAttr() != argAttrs ||
          callee.getResAttrsAttr() != resAttrs ||
          callee.getMemoryEffectsAttr() != memory) {
        mlir::InFlightDiagnostic diag =
            op.emitError("existing function with conflicting attributes");
        diag.attachNote(callee.getLoc()) << "see function declaration here";
        return diag;
      }
    } else {
      mlir::OpBuilder detached(op->getContext());
      callee = createLLVMFunc(
          detached, target, mlir::UnknownLoc::get(op->getContext()),
          name.getValue(), prepared.funcType, mlir::LLVM::Linkage::External);
      callee.setPassthroughAttr(passthrough);
      if (argAttrs)
        callee.setArgAttrsAttr(argAttrs);
      if (resAttrs)
        callee.setResAttrsAttr(resAttrs);
      if (memory)
        callee.setMemoryEffectsAttr(memory);
      symbolTable.insert(callee);
    }

    auto call =
        mlir::LLVM::CallOp::create(rewriter, loc, callee, prepared.args.values);
    helper.applyByvalAttrsToCall(call, argClass, argumentTypes, prepared.isSRet,
                                 rewriter);

    if (op->getNumResults() == 0) {
      rewriter.eraseOp(op);
      return mlir::success();
    }
    const CoercionInfo &retClass = prepared.classification.retClass;
    if (!prepared.isSRet && retClass.kind == CoercionKind::Identity) {
      replaceCallWithLLVMCall(rewriter, op, call);
      return mlir::success();
    }
    mlir::Value callResult = prepared.isSRet ? mlir::Value() : call.getResult();
    rewriter.replaceOp(op, helper.extractReturn(retClass, callResult,
                                                prepared.args.sretSlot,
                                                resultType, loc, rewriter));
    return mlir::success();
  }

private:
  /// One dictionary per LLVM parameter of the declaration: the caller's
  /// entries on the first parameter of each fixed argument, then `sret` and
  /// `byval`, which take precedence. Null when every dictionary is empty.
  mlir::ArrayAttr buildArgAttrs(POP::ExternalCallOp op,
                                const PreparedCABICall &prepared,
                                llvm::ArrayRef<CoercionInfo> fixedClass,
                                mlir::TypeRange argumentTypes,
                                mlir::Type resultType,
                                mlir::Builder &builder) const {
    unsigned first = prepared.isSRet ? 1 : 0;
    unsigned total = first;
    for (const CoercionInfo &info : fixedClass)
      total += parameterCount(info);
    llvm::SmallVector<mlir::NamedAttrList> lists(total);

    mlir::ArrayAttr given = op.getArgAttrsAttr();
    unsigned index = first;
    for (auto [position, info] : llvm::enumerate(fixedClass)) {
      if (given && position < given.size())
        if (auto entries =
                mlir::dyn_cast<mlir::DictionaryAttr>(given[position]))
          for (mlir::NamedAttribute entry : entries)
            lists[index].set(entry.getName(), entry.getValue());
      index += parameterCount(info);
    }
    if (prepared.isSRet)
      lists[0].set(mlir::LLVM::LLVMDialect::getStructRetAttrName(),
                   mlir::TypeAttr::get(resultType));
    index = first;
    for (auto [position, info] : llvm::enumerate(fixedClass)) {
      if (info.isIndirect && info.isByVal)
        lists[index].set(mlir::LLVM::LLVMDialect::getByValAttrName(),
                         mlir::TypeAttr::get(argumentTypes[position]));
      index += parameterCount(info);
    }

    if (llvm::all_of(lists, [](const mlir::NamedAttrList &list) {
          return list.empty();
        }))
      return nullptr;
    llvm::SmallVector<mlir::Attribute> dictionaries;
    for (const mlir::NamedAttrList &list : lists)
      dictionaries.push_back(list.getDictionary(builder.getContext()));
    return builder.getArrayAttr(dictionaries);
  }

  mlir::SymbolTable &symbolTable;
};

} // namespace

void Q::BROX::populateLowerPOPExternalCallPatterns(
    mlir::RewritePatternSet &patterns, const POPToLLVMTypeConverter &converter,
    mlir::SymbolTable &symbolTable) {
  patterns.add<ConvertPOPExternalCall>(converter, symbolTable);
}
