//===- LowerRuntimeClosures.cpp - Closures in their run-time form ---------===//
//
// A closure that captures becomes a pair of pointers: a generated wrapper
// function, which loads the captured values and calls the callee with them
// in front of its own arguments, and a context record holding those values
// in a stack slot of the creating function. Calls through function values
// become indirect LLVM calls; C-convention ones go through the C ABI helper.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/ToLLVM/CABICallHelper.h"
#include "Dialect/BROX/ToLLVM/InterpMemoryConverter.h"
#include "Dialect/BROX/ToLLVM/LLVMFuncBuilder.h"
#include "Dialect/BROX/ToLLVM/POPToLLVMTypeConverter.h"
#include "Dialect/BROX/ToLLVM/Passes.h"
#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"
#include "Dialect/DebugInfo/IR/DebugInfoTypes.h"
#include "Dialect/DebugInfo/IR/DebugInfoUtils.h"
#include "Dialect/POP/IR/POPDialect.h"
#include "Dialect/Q/IR/TargetInfoAttr.h"

#include "mlir/Conversion/LLVMCommon/Pattern.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Transforms/DialectConversion.h"

namespace Q::BROX {
#define GEN_PASS_DEF_LOWERRUNTIMECLOSURES
#include "Dialect/BROX/ToLLVM/Passes.h.inc"
} // namespace Q::BROX

using namespace Q;
using namespace Q::BROX;

namespace {

/// The LLVM types of one closure, computed once per `brox.create_closure`.
struct CreateClosureTypes {
  // Conversion results in capture order. They become the fields of contextType, the types the
  // wrapper loads and the count of leading callee arguments the wrapper fills itself, so their
  // order must stay that of the op's captures.
  llvm::SmallVector<mlir::Type, 6> captureTypes;
  mlir::LLVM::LLVMPointerType ptrType;
  /// Field i holds capture i.
  mlir::LLVM::LLVMStructType contextType;
  /// {wrapper, context}.
  mlir::LLVM::LLVMStructType closureType;

  /// False as soon as a captured operand's type has no LLVM form.
  static bool createClosureTypes(CreateClosureTypes &types, CreateClosureOp op,
                                 const mlir::LLVMTypeConverter &converter);
};

// Works on the unconverted capture types of the op. The values stored into the record later come
// from the adaptor, so both must go through the same converter for stores and fields to agree. For
// captures that convert to i32 and double, contextType is {i32, double} and closureType is {ptr,
// ptr}.
bool CreateClosureTypes::createClosureTypes(
    CreateClosureTypes &types, CreateClosureOp op,
    const mlir::LLVMTypeConverter &converter) {
  mlir::MLIRContext *context = op.getContext();
  // Lets a `types` object be filled again. On failure it holds the captures converted so far and
  // no struct types, so callers must not read it.
  types.captureTypes.clear();
  for (mlir::Value capture : op.getCaptures()) {
    mlir::Type converted = converter.convertType(capture.getType());
    if (!converted)
      return false;
    types.captureTypes.push_back(converted);
  }
  types.ptrType = mlir::LLVM::LLVMPointerType::get(context, 0);
  types.contextType =
      mlir::LLVM::LLVMStructType::getLiteral(context, types.captureTypes);
  types.closureType = mlir::LLVM::LLVMStructType::getLiteral(
      context, {types.ptrType, types.ptrType});
  return true;
}

// True only if every bit of `effect` is set in the function type's effects.
bool hasEffect(FuncType type, FnEffects effect) {
  return bitEnumContainsAll(type.getFnEffects(), effect);
}

/// The first subprogram of the scopes in `loc`, callees first, each scope
/// searched from itself through the attributes nested in it.
DebugInfo::DISubprogramAttr findSubprogram(mlir::Location loc) {
  DebugInfo::DISubprogramAttr found;
  // Two nested walks share `found`. The inner one stops at the first subprogram within one scope,
  // and pre-order makes a scope that is itself a subprogram win over those it refers to. The outer
  // one then stops as well; without that second interrupt a later scope could overwrite the
  // result.
  DebugInfo::walkScope(loc, DebugInfo::LocWalkPolicy::CalleeFirst,
                       [&](DebugInfo::DIScopeAttr scope) {
                         mlir::Attribute(scope).walk<mlir::WalkOrder::PreOrder>(
                             [&](DebugInfo::DISubprogramAttr subprogram) {
                               found = subprogram;
                               return mlir::WalkResult::interrupt();
                             });
                         return found ? mlir::WalkResult::interrupt()
                                      : mlir::WalkResult::advance();
                       });
  // Null when no scope of the location leads to a subprogram; attachWrapperDebugInfo then leaves
  // the wrapper's location alone.
  return found;
}

/// Whether the closure is no longer needed once its block reaches its
/// terminator: every use lies in the block, possibly inside one of its
/// operations, and none hands the value on through a terminator. Casts are
/// followed to their own uses.
bool usesStayInBlock(mlir::Value closure, mlir::Block *block) {
  // A closure without users passes. A user in a nested region counts as inside, because its
  // ancestor in `block` is found, but a terminator of such a region fails the test like the
  // block's own. A user in a successor block has no ancestor here and fails too.
  for (mlir::Operation *user : closure.getUsers()) {
    if (user->hasTrait<mlir::OpTrait::IsTerminator>() ||
        !block->findAncestorOpInBlock(*user))
      return false;
    if (auto cast = mlir::dyn_cast<mlir::UnrealizedConversionCastOp>(user))
      for (mlir::Value result : cast.getResults())
        if (!usesStayInBlock(result, block))
          return false;
  }
  return true;
}

class CreateRuntimeClosureOpConversion
    : public mlir::ConvertOpToLLVMPattern<CreateClosureOp> {
public:
  // Both parameters are kept by reference, so the symbol table and the type converter must outlive
  // the pattern set.
  CreateRuntimeClosureOpConversion(mlir::SymbolTable &symbolTable,
                                   const POPToLLVMTypeConverter &typeConverter)
      : ConvertOpToLLVMPattern(typeConverter, /*benefit=*/1),
        symbolTable(symbolTable), converter(typeConverter) {
    setDebugName("CreateRuntimeClosureOpConversion");
  }

  mlir::LogicalResult
  matchAndRewrite(CreateClosureOp op, OpAdaptor adaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override;

private:
  // Returns null when a result or argument type has no LLVM form. Otherwise the wrapper has one
  // entry block with its arguments but no operations, and the caller still has to put it into the
  // symbol table.
  mlir::LLVM::LLVMFuncOp
  generateWrapperFunction(CreateClosureOp op,
                          mlir::ConversionPatternRewriter &rewriter) const;
  /// Gives `wrapper`, numbered `number`, a subprogram of its own when the
  /// closure's location is inside one.
  void attachWrapperDebugInfo(mlir::LLVM::LLVMFuncOp wrapper,
                              CreateClosureOp op, unsigned number) const;
  // Leaves the rewriter's insertion point inside the wrapper, on success and on failure;
  // matchAndRewrite puts it back.
  mlir::LogicalResult populateBodyOfWrapperFunction(
      mlir::LLVM::LLVMFuncOp wrapper, CreateClosureOp op,
      mlir::ConversionPatternRewriter &rewriter, OpAdaptor adaptor,
      mlir::SymbolTable &symbolTable, const CreateClosureTypes &types) const;
  // Runs with the insertion point back at the closure op, and replaces that op with the finished
  // pair.
  mlir::LogicalResult
  generateClosureStruct(mlir::ConversionPatternRewriter &rewriter,
                        CreateClosureOp op, OpAdaptor adaptor,
                        mlir::LLVM::LLVMFuncOp wrapper,
                        const CreateClosureTypes &types) const;

  // Used both to name and place new wrappers and to find the callee by name.
  mlir::SymbolTable &symbolTable;
  // The same converter the base class holds, kept under its derived type for packFunctionResults
  // and for the layout's target.
  const POPToLLVMTypeConverter &converter;
  /// Belongs to the pattern set of one run; wrappers of a run are numbered
  /// from 0 and the symbol table settles clashes with earlier runs.
  mutable unsigned wrapperCounter = 0;
};

mlir::LogicalResult CreateRuntimeClosureOpConversion::matchAndRewrite(
    CreateClosureOp op, OpAdaptor adaptor,
    mlir::ConversionPatternRewriter &rewriter) const {
  FuncType body = op.getResult().getType().getBody();
  auto callee = mlir::dyn_cast<SymbolConstantAttr>(op.getCallee());
  if (!callee)
    return rewriter.notifyMatchFailure(op, "callee is not a symbol constant");

  // Only a closure that has no captures and is not typed as capturing becomes a bare function
  // address. A capturing type with no captures still takes the longer path, with an empty record,
  // because CallIndirectOpConversion looks at the type alone and would take a {wrapper, context}
  // pair apart.
  if (!hasEffect(body, FnEffects::capturing) && op.getCaptures().empty()) {
    mlir::Type type = converter.convertType(op.getResult().getType());
    if (!type)
      return rewriter.notifyMatchFailure(op, "closure type has no LLVM form");
    auto symbol = mlir::dyn_cast<mlir::FlatSymbolRefAttr>(callee.getSymbol());
    if (!symbol)
      return op.emitError("cannot lower call to nested symbol to LLVM");
    rewriter.replaceOpWithNewOp<mlir::LLVM::AddressOfOp>(op, type,
                                                         symbol.getValue());
    return mlir::success();
  }

  // The context record needs a stack slot; a closure made where there is
  // no stack fails before its wrapper exists.
  {
    // Only the existence of the block matters here. The guard drops any move of the insertion
    // point, and generateClosureStruct asks for the block again when it makes the slot.
    mlir::OpBuilder::InsertionGuard guard(rewriter);
    if (ErrorOr<mlir::Block *> entry = getStackSlotBlock(rewriter); !entry)
      return op.emitError(entry.getError());
  }

  mlir::OpBuilder::InsertPoint saved = rewriter.saveInsertionPoint();
  // With no insertion point the wrapper is created detached, which leaves it to the symbol table
  // to place it in the module. From here on every exit must restore the saved point, or later
  // operations would be built in the wrong place.
  rewriter.clearInsertionPoint();
  // Read before generateWrapperFunction advances the counter, so that the debug name carries the
  // same number as the symbol name.
  unsigned number = wrapperCounter;
  mlir::LLVM::LLVMFuncOp wrapper = generateWrapperFunction(op, rewriter);
  if (!wrapper) {
    rewriter.restoreInsertionPoint(saved);
    return rewriter.notifyMatchFailure(op,
                                       "wrapper signature has no LLVM form");
  }
  // Places the wrapper in the module and renames it if its name is taken. The name must therefore
  // be read from the wrapper after this step, as generateClosureStruct does, and not be rebuilt
  // from the number.
  symbolTable.insert(wrapper);
  // After the insertion, so that the linkage name is the name the symbol
  // table settled on.
  attachWrapperDebugInfo(wrapper, op, number);

  CreateClosureTypes types;
  if (!CreateClosureTypes::createClosureTypes(types, op, converter)) {
    rewriter.restoreInsertionPoint(saved);
    return op.emitError("failed to convert brox types to llvm closure types");
  }
  if (mlir::failed(populateBodyOfWrapperFunction(wrapper, op, rewriter, adaptor,
                                                 symbolTable, types))) {
    rewriter.restoreInsertionPoint(saved);
    return mlir::failure();
  }
  // The wrapper's body is complete; what follows is built in the function that creates the
  // closure.
  rewriter.restoreInsertionPoint(saved);
  return generateClosureStruct(rewriter, op, adaptor, wrapper, types);
}

mlir::LLVM::LLVMFuncOp
CreateRuntimeClosureOpConversion::generateWrapperFunction(
    CreateClosureOp op, mlir::ConversionPatternRewriter &rewriter) const {
  mlir::MLIRContext *context = op.getContext();
  // The callee's full signature, captured parameters included. It differs from the type of the
  // closure value, which callers see without them.
  mlir::FunctionType signature =
      mlir::cast<FuncTypeGeneratorType>(op.getCallee().getType())
          .getBody()
          .getValues();

  mlir::Type resultType;
  if (signature.getNumResults() == 0) {
    resultType = mlir::LLVM::LLVMVoidType::get(context);
  } else {
    // An LLVM function returns at most one value, so the results are packed into one type. The
    // indirect call packs its result types with the same method, which keeps both sides of the
    // call in agreement.
    resultType = converter.packFunctionResults(signature.getResults());
    if (!resultType)
      return {};
  }
  llvm::SmallVector<mlir::Type> params{
      mlir::LLVM::LLVMPointerType::get(context, 0)};
  // The captures are the callee's leading inputs and reach the wrapper through the context pointer
  // instead. A callee taking (i32, f32, i64) with two captures gives a wrapper taking (ptr, i64).
  for (mlir::Type input :
       signature.getInputs().drop_front(op.getCaptures().size())) {
    mlir::Type converted = converter.convertType(input);
    if (!converted)
      return {};
    params.push_back(converted);
  }
  auto type = mlir::LLVM::LLVMFunctionType::get(resultType, params,
                                                /*isVarArg=*/false);

  // Advanced only after all types have converted, so a refused signature uses up no number.
  unsigned number = wrapperCounter++;
  mlir::LLVM::LLVMFuncOp wrapper =
      createLLVMFunc(rewriter, converter.layout.getTarget(), op.getLoc(),
                     "closure_wrapper_fn_" + llvm::Twine(number), type,
                     mlir::LLVM::Linkage::Internal);
  auto *block = new mlir::Block();
  for (mlir::Type param : params)
    block->addArgument(param, op.getLoc());
  // The region takes ownership of the block.
  wrapper.getBody().push_back(block);
  return wrapper;
}

void CreateRuntimeClosureOpConversion::attachWrapperDebugInfo(
    mlir::LLVM::LLVMFuncOp wrapper, CreateClosureOp op, unsigned number) const {
  DebugInfo::DISubprogramAttr subprogram = findSubprogram(op.getLoc());
  if (!subprogram)
    return;
  mlir::MLIRContext *context = op.getContext();
  mlir::LLVM::LLVMFunctionType type = wrapper.getFunctionType();
  // The argument list describes the wrapper as it is called, so the context pointer comes first. A
  // void return leaves the result list empty.
  llvm::SmallVector<DebugInfo::DIType> arguments;
  for (mlir::Type param : type.getParams())
    arguments.push_back(DebugInfo::DIUnresolvedMLIRType::get(param));
  llvm::SmallVector<DebugInfo::DIType, 1> results;
  if (!mlir::isa<mlir::LLVM::LLVMVoidType>(type.getReturnType()))
    results.push_back(
        DebugInfo::DIUnresolvedMLIRType::get(type.getReturnType()));
  auto subroutine =
      DebugInfo::DISubroutineType::get(context, arguments, results);

  // The source name is nested under the enclosing subprogram's name and keeps the plain number,
  // while the linkage name follows the symbol. If closure_wrapper_fn_0 was taken, the symbol gets
  // another name but the source name still ends in closure_wrapper_fn.0.
  auto sourceName = DebugInfo::SourceNameAttr::get(
      ("closure_wrapper_fn." + llvm::Twine(number)).str(),
      subprogram.getSourceName());
  DebugInfo::DISubprogramAttr cloned =
      subprogram.cloneWith(sourceName, wrapper.getSymNameAttr(), subroutine);
  // Without a file position the closure's own location is the only member:
  // a fused location never holds a null one.
  mlir::Location member = op.getLoc();
  if (mlir::FileLineColRange position =
          DebugInfo::extractSourceLoc(op.getLoc()))
    member = position;
  // The subprogram rides as metadata on a fused location; this is how the function is tied to its
  // own debug scope instead of that of the closure's creator.
  wrapper->setLoc(mlir::FusedLoc::get(context, {member}, cloned));
}

mlir::LogicalResult
CreateRuntimeClosureOpConversion::populateBodyOfWrapperFunction(
    mlir::LLVM::LLVMFuncOp wrapper, CreateClosureOp op,
    mlir::ConversionPatternRewriter &rewriter, OpAdaptor adaptor,
    mlir::SymbolTable &symbolTable, const CreateClosureTypes &types) const {
  mlir::Block *entry = &wrapper.getBody().front();
  rewriter.setInsertionPointToStart(entry);
  mlir::Location loc = op.getLoc();

  auto callee = mlir::cast<SymbolConstantAttr>(op.getCallee());
  auto symbol = mlir::dyn_cast<mlir::FlatSymbolRefAttr>(callee.getSymbol());
  if (!symbol)
    return op.emitError("cannot lower call to nested symbol to LLVM");
  // The callee must already be an LLVM function when this pattern runs. A missing symbol and a
  // symbol of another kind end in the same error.
  auto function = mlir::dyn_cast_if_present<mlir::LLVM::LLVMFuncOp>(
      symbolTable.lookup(symbol.getValue()));
  if (!function)
    return op.emitError("Callee does not reference llvm function");

  mlir::FunctionType signature =
      mlir::cast<FuncTypeGeneratorType>(callee.getType()).getBody().getValues();
  // Sized for the whole callee signature: the loop over the record fills the front, the loop over
  // the wrapper's own arguments fills the rest.
  llvm::SmallVector<mlir::Value> arguments(signature.getNumInputs());
  mlir::Value context = entry->getArgument(0);
  for (auto [index, type] : llvm::enumerate(types.captureTypes)) {
    // The leading 0 stays at the record the pointer refers to, and the second index picks the
    // field. generateClosureStruct stores with the same indices into the same struct type; a
    // change to one side must be made to the other.
    mlir::Value address = mlir::LLVM::GEPOp::create(
        rewriter, loc, types.ptrType, types.contextType, context,
        llvm::ArrayRef<mlir::LLVM::GEPArg>{0, static_cast<int32_t>(index)});
    arguments[index] = mlir::LLVM::LoadOp::create(rewriter, loc, type, address);
  }
  size_t numCaptures = types.captureTypes.size();
  // The +1 skips the context pointer. With two captures and three callee inputs, index 2 reads
  // wrapper argument 2 - 2 + 1 = 1, the first one after the context.
  for (size_t index = numCaptures; index < arguments.size(); ++index)
    arguments[index] = entry->getArgument(index - numCaptures + 1);

  auto call = mlir::LLVM::CallOp::create(rewriter, loc, function, arguments);
  // A void call has no results, which makes this a return without operands.
  mlir::LLVM::ReturnOp::create(rewriter, loc, call.getResults());
  return mlir::success();
}

mlir::LogicalResult CreateRuntimeClosureOpConversion::generateClosureStruct(
    mlir::ConversionPatternRewriter &rewriter, CreateClosureOp op,
    OpAdaptor adaptor, mlir::LLVM::LLVMFuncOp wrapper,
    const CreateClosureTypes &types) const {
  mlir::Location loc = op.getLoc();
  mlir::Value slot;
  {
    // One slot per closure, not one per pass through a loop around it.
    mlir::OpBuilder::InsertionGuard guard(rewriter);
    ErrorOr<mlir::Block *> entry = getStackSlotBlock(rewriter);
    if (!entry)
      return op.emitError(entry.getError());
    // The element count of the alloca: one record. The count and the slot are both created in the
    // entry block, so they dominate every use in the function.
    mlir::Value one = mlir::LLVM::ConstantOp::create(
        rewriter, loc, rewriter.getI8Type(), rewriter.getI8IntegerAttr(1));
    slot = mlir::LLVM::AllocaOp::create(rewriter, loc, types.ptrType,
                                        types.contextType, one);
  }

  // Both fields are filled below, the wrapper at 0 and the record at 1, so nothing undefined is
  // left in the pair that replaces the op.
  mlir::Value closure =
      mlir::LLVM::UndefOp::create(rewriter, loc, types.closureType);
  mlir::Value address = mlir::LLVM::AddressOfOp::create(
      rewriter, loc, types.ptrType, wrapper.getSymName());
  closure = mlir::LLVM::InsertValueOp::create(rewriter, loc, closure, address,
                                              llvm::ArrayRef<int64_t>{0});
  // The slot lies in the entry block but its lifetime starts here, ahead of the stores, since
  // contents written before the start would be lost.
  mlir::LLVM::LifetimeStartOp::create(rewriter, loc, slot);
  for (auto [index, value] : llvm::enumerate(adaptor.getCaptures())) {
    mlir::Value field = mlir::LLVM::GEPOp::create(
        rewriter, loc, types.ptrType, types.contextType, slot,
        llvm::ArrayRef<mlir::LLVM::GEPArg>{0, static_cast<int32_t>(index)});
    mlir::LLVM::StoreOp::create(rewriter, loc, value, field);
  }
  closure = mlir::LLVM::InsertValueOp::create(rewriter, loc, closure, slot,
                                              llvm::ArrayRef<int64_t>{1});

  // A closure that travels beyond its block keeps its record alive to the
  // end of the function.
  mlir::Block *block = op->getBlock();
  // The uses are looked at while the op still has them, before replaceOp. getTerminator may only
  // be called on a block that has a terminator, hence the first test. If either test fails, no
  // lifetime end is emitted.
  if (block->mightHaveTerminator() && usesStayInBlock(op.getResult(), block)) {
    mlir::OpBuilder::InsertionGuard guard(rewriter);
    rewriter.setInsertionPoint(block->getTerminator());
    mlir::LLVM::LifetimeEndOp::create(rewriter, loc, slot);
  }
  rewriter.replaceOp(op, closure);
  return mlir::success();
}

class CallIndirectOpConversion
    : public mlir::ConvertOpToLLVMPattern<CallIndirectOp> {
public:
  explicit CallIndirectOpConversion(const POPToLLVMTypeConverter &typeConverter)
      : ConvertOpToLLVMPattern(typeConverter, /*benefit=*/1),
        converter(typeConverter) {
    setDebugName("CallIndirectOpConversion");
  }

  mlir::LogicalResult
  matchAndRewrite(CallIndirectOp op, OpAdaptor adaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override;

private:
  const POPToLLVMTypeConverter &converter;
};

mlir::LogicalResult CallIndirectOpConversion::matchAndRewrite(
    CallIndirectOp op, OpAdaptor adaptor,
    mlir::ConversionPatternRewriter &rewriter) const {
  mlir::MLIRContext *context = op.getContext();
  mlir::Location loc = op.getLoc();
  mlir::Type resultType;
  if (op.getNumResults() != 0) {
    // Several results travel as one packed value and are taken apart again after the call.
    resultType = converter.packFunctionResults(op.getResultTypes());
    if (!resultType)
      return op.emitError("failed to convert call result type");
  } else {
    resultType = mlir::LLVM::LLVMVoidType::get(context);
  }

  // The effects are read from the original callee type. The converted value is only a pointer or a
  // pair of pointers and no longer tells the conventions apart.
  FuncType body = op.getCallee().getType().getBody();
  mlir::Value callee = adaptor.getCallee();
  mlir::ValueRange arguments = adaptor.getArguments();
  llvm::SmallVector<mlir::Type> argumentTypes(arguments.getTypes());
  mlir::LLVM::TailCallKind tailKind = toLLVMTailCallKind(op.getTailKind());

  // Tested ahead of capturing, so a type with both effects is handled as a C function. If its
  // value was converted to a closure pair, the pointer check below refuses it.
  if (hasEffect(body, FnEffects::cabi)) {
    if (!mlir::isa<mlir::LLVM::LLVMPointerType>(callee.getType()))
      return rewriter.notifyMatchFailure(
          op, "a C function value must be a plain function pointer");
    // The helper's slots go to the entry block of the enclosing function.
    {
      mlir::OpBuilder::InsertionGuard guard(rewriter);
      if (ErrorOr<mlir::Block *> entry = getStackSlotBlock(rewriter); !entry)
        return op.emitError(entry.getError());
    }
    CABICallHelper helper(converter, context, op);
    // The helper is given a null type for a call without results, not the void type that
    // resultType holds in that case.
    mlir::Type cabiResult = op.getNumResults() != 0 ? resultType : mlir::Type();
    PreparedCABICall prepared =
        helper.prepareCall(argumentTypes, arguments, cabiResult, loc, rewriter);
    // An indirect LLVM call takes the function pointer as its first operand; it is not part of the
    // function type.
    llvm::SmallVector<mlir::Value> operands{callee};
    llvm::append_range(operands, prepared.args.values);
    auto call =
        mlir::LLVM::CallOp::create(rewriter, loc, prepared.funcType, operands);
    CABICallHelper::applySRetAttrIfNeeded(call, cabiResult, prepared.isSRet,
                                          rewriter);
    helper.applyByvalAttrsToCall(call, prepared.classification.argClass,
                                 argumentTypes, prepared.isSRet, rewriter, 0);
    // A call that returns through a slot in the caller's frame is no tail
    // call.
    if (!prepared.isSRet)
      call.setTailCallKind(tailKind);
    if (op.getNumResults() == 0) {
      rewriter.eraseOp(op);
      return mlir::success();
    }
    // Null when the value does not come back from the call itself. With a return slot,
    // extractReturn is handed prepared.args.sretSlot to read from.
    mlir::Value callResult = prepared.isSRet || call.getNumResults() == 0
                                 ? mlir::Value()
                                 : call.getResult();
    mlir::Value result =
        helper.extractReturn(prepared.classification.retClass, callResult,
                             prepared.args.sretSlot, cabiResult, loc, rewriter);
    // A single result is not wrapped in a struct, so it replaces the op as it is. With three
    // results the packed value is split by extracting members 0, 1 and 2.
    if (op.getNumResults() == 1) {
      rewriter.replaceOp(op, result);
      return mlir::success();
    }
    llvm::SmallVector<mlir::Value> results;
    for (unsigned index = 0, e = op.getNumResults(); index != e; ++index)
      results.push_back(mlir::LLVM::ExtractValueOp::create(
          rewriter, loc, result, llvm::ArrayRef<int64_t>{index}));
    rewriter.replaceOp(op, results);
    return mlir::success();
  }

  mlir::LLVM::CallOp call;
  // Field 0 is the wrapper and field 1 its record, in the order generateClosureStruct inserted
  // them. The record is passed ahead of the call's own arguments, so a closure over (i64) is
  // called with the type (ptr, i64), which is the signature generateWrapperFunction gave the
  // wrapper.
  if (hasEffect(body, FnEffects::capturing)) {
    mlir::Value function = mlir::LLVM::ExtractValueOp::create(
        rewriter, loc, callee, llvm::ArrayRef<int64_t>{0});
    mlir::Value record = mlir::LLVM::ExtractValueOp::create(
        rewriter, loc, callee, llvm::ArrayRef<int64_t>{1});
    llvm::SmallVector<mlir::Type> params{
        mlir::LLVM::LLVMPointerType::get(context, 0)};
    for (mlir::Type input : body.getValues().getInputs()) {
      mlir::Type converted = converter.convertType(input);
      if (!converted)
        return op.emitError("could not convert argument type ") << input;
      params.push_back(converted);
    }
    llvm::SmallVector<mlir::Value> operands{function, record};
    llvm::append_range(operands, arguments);
    call = mlir::LLVM::CallOp::create(
        rewriter, loc, mlir::LLVM::LLVMFunctionType::get(resultType, params),
        operands);
  } else {
    // Without captures the value is the function's own address, as the short path of the closure
    // lowering produces it, and there is no record to pass.
    llvm::SmallVector<mlir::Value> operands{callee};
    llvm::append_range(operands, arguments);
    call = mlir::LLVM::CallOp::create(
        rewriter, loc,
        mlir::LLVM::LLVMFunctionType::get(resultType, argumentTypes), operands);
  }
  call.setTailCallKind(tailKind);
  replaceCallWithLLVMCall(rewriter, op, call);
  return mlir::success();
}

struct LowerRuntimeClosuresPass
    : public impl::LowerRuntimeClosuresBase<LowerRuntimeClosuresPass> {
  void runOnOperation() override {
    mlir::ModuleOp module = getOperation();
    // Modules written directly in the LLVM dialect need not name a target.
    bool hasClosureOp =
        module
            .walk([](mlir::Operation *op) {
              // One hit is enough, so the walk stops at the first closure operation.
              return mlir::isa<CreateClosureOp, CallIndirectOp>(op)
                         ? mlir::WalkResult::interrupt()
                         : mlir::WalkResult::advance();
            })
            .wasInterrupted();
    // Returning here also avoids the target lookup below, whose failure would fail the pass.
    if (!hasClosureOp)
      return markAllAnalysesPreserved();

    // Wrappers are inserted through this table while patterns run, so it stays in step with the
    // module and later lookups and name choices see them.
    auto &symbolTable = getAnalysis<mlir::SymbolTable>();
    mlir::FailureOr<TargetInfoAttr> found = lookupLoweringTarget(module);
    if (mlir::failed(found))
      return signalPassFailure();
    TargetInfoAttr target = *found;
    POPToLLVMTypeConverter typeConverter(target);

    mlir::MLIRContext *context = &getContext();
    mlir::ConversionTarget conversionTarget(*context);
    // The whole BROX dialect is legal here, and the two closure operations are then made illegal
    // one by one; the setting for an operation takes precedence over that for its dialect.
    conversionTarget.addLegalDialect<mlir::LLVM::LLVMDialect, BROXDialect,
                                     POP::POPDialect>();
    // Casts may remain where a converted value meets an operation that still uses the old type.
    conversionTarget.addLegalOp<mlir::UnrealizedConversionCastOp>();
    conversionTarget.addIllegalOp<CreateClosureOp, CallIndirectOp>();

    mlir::RewritePatternSet patterns(context);
    patterns.add<CreateRuntimeClosureOpConversion>(symbolTable, typeConverter);
    patterns.add<CallIndirectOpConversion>(typeConverter);
    // A partial conversion leaves operations of unlisted dialects in place. It fails only if one
    // of the two illegal operations cannot be converted, for example because its pattern reported
    // an error.
    if (mlir::failed(mlir::applyPartialConversion(module, conversionTarget,
                                                  std::move(patterns))))
      signalPassFailure();
  }
};

} // namespace

std::unique_ptr<mlir::Pass> Q::BROX::createLowerRuntimeClosures() {
  return std::make_unique<LowerRuntimeClosuresPass>();
}
