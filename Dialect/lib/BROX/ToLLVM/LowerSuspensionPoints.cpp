//===- LowerSuspensionPoints.cpp - Suspension points as returns -----------===//
//
// A resume function runs from its start or from after one of its suspension
// points, as the resume index of its continuation record says. Each
// suspension point becomes the code that runs on suspension, ended by a
// return, and a resume block reached through a switch on that index in a
// new entry block; a normal return first tail-calls the completion callback
// of the record. Stack slots of constant size then move to the entry block
// of every function, so that a resume block never allocates and LLVM sees
// them as static.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/ToLLVM/LLVMLoweringUtils.h"
#include "Dialect/BROX/ToLLVM/POPToLLVMTypeConverter.h"
#include "Dialect/BROX/ToLLVM/Passes.h"
#include "Dialect/CO/IR/CODialect.h"
#include "Dialect/CO/IR/COOps.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/SmallVector.h"

namespace Q::BROX {
#define GEN_PASS_DEF_LOWERSUSPENSIONPOINTS
#include "Dialect/BROX/ToLLVM/Passes.h.inc"
} // namespace Q::BROX

using namespace Q;
using namespace Q::BROX;

namespace {

/// The fields of a continuation record this pass reads.
enum class AsyncContinuationField : int32_t {
  /// 0 starts the function, k resumes after the suspension point numbered k.
  ResumeIndex = 0,
  /// The function a finished coroutine tail-calls, and its argument.
  Callback = 2,
  CallbackArgument = 3,
};

constexpr unsigned kRecordFields = 4;

/// The handle of the current coroutine inside a suspension body is the
/// record pointer; the lowering reaches it through one-to-one casts, which
/// go with it.
bool handleUsesAreCasts(mlir::BlockArgument handle, mlir::Type pointerType) {
  return llvm::all_of(handle.getUsers(), [&](mlir::Operation *user) {
    auto cast = mlir::dyn_cast<mlir::UnrealizedConversionCastOp>(user);
    return cast && cast->getNumOperands() == 1 && cast->getNumResults() == 1 &&
           cast->getResult(0).getType() == pointerType;
  });
}

void replaceHandle(mlir::BlockArgument handle, mlir::Value record) {
  for (mlir::Operation *user : llvm::make_early_inc_range(handle.getUsers())) {
    user->getResult(0).replaceAllUsesWith(record);
    user->erase();
  }
}

class ResumeFunctionLowering {
public:
  ResumeFunctionLowering(mlir::LLVM::LLVMFuncOp function,
                         mlir::LLVM::LLVMStructType record,
                         TargetInfoAttr target)
      : function(function), record(record), layout(target),
        builder(function.getContext()), loc(function.getLoc()) {}

  /// Checks what the rewrite relies on, so that a refused function stays
  /// as it was.
  mlir::LogicalResult verify();
  void rewrite();

private:
  mlir::Value recordPointer() { return function.getArgument(0); }

  /// A load of `field` of the record `pointer` points to, at the builder's
  /// point.
  mlir::Value loadField(mlir::Value pointer, AsyncContinuationField field,
                        mlir::Type type);
  std::optional<int32_t> findMemberIndex(AsyncContinuationField field);
  int32_t getMemberIndex(AsyncContinuationField field);
  /// Returns the block that begins with the code after `suspend`.
  mlir::Block *lowerSuspensionPoint(CO::SuspendOp suspend);
  void buildDispatch();
  void callCompletion(mlir::LLVM::ReturnOp ret);

  mlir::LLVM::LLVMFuncOp function;
  mlir::LLVM::LLVMStructType record;
  LLVMDataLayout layout;
  mlir::OpBuilder builder;
  mlir::Location loc;
  llvm::SmallVector<mlir::Block *, 6> resumeBlocks;
  llvm::SmallVector<int32_t, 12> caseValues;
};

mlir::LogicalResult ResumeFunctionLowering::verify() {
  if (record.isOpaque() || record.getBody().size() < kRecordFields ||
      !findMemberIndex(AsyncContinuationField::CallbackArgument))
    return function.emitError("coroutine type must be a continuation record "
                              "of at least ")
           << kRecordFields << " fields, got " << record;
  auto pointerType = mlir::LLVM::LLVMPointerType::get(function.getContext());
  if (function.getNumArguments() == 0 ||
      function.getArgument(0).getType() != pointerType)
    return function.emitError(
        "resume function must take a pointer to its continuation record");

  llvm::DenseSet<uint32_t> indices;
  mlir::WalkResult walked = function.walk([&](CO::SuspendOp suspend) {
    if (suspend->getParentOfType<CO::SuspendOp>()) {
      suspend.emitError("cannot have a suspend nested inside a suspend");
      return mlir::WalkResult::interrupt();
    }
    if (suspend->getParentOp() != function.getOperation()) {
      suspend.emitError("suspension point must lie in the function's body");
      return mlir::WalkResult::interrupt();
    }
    std::optional<uint32_t> index = suspend.getResumeIndex();
    if (!index || *index == 0 || *index > INT32_MAX ||
        !indices.insert(*index).second) {
      suspend.emitError("suspension point without a unique resume index");
      return mlir::WalkResult::interrupt();
    }
    mlir::Region &body = suspend.getBody();
    if (!body.empty() && body.front().getNumArguments() == 1 &&
        !handleUsesAreCasts(body.front().getArgument(0), pointerType)) {
      suspend.emitError("the coroutine handle is used other than as a "
                        "pointer to the continuation record");
      return mlir::WalkResult::interrupt();
    }
    return mlir::WalkResult::advance();
  });
  return mlir::failure(walked.wasInterrupted());
}

void ResumeFunctionLowering::rewrite() {
  mlir::Region &body = function.getBody();
  // The function's own returns; those made from suspension bodies end a
  // suspension and call nothing.
  llvm::SmallVector<mlir::LLVM::ReturnOp, 6> returns;
  for (mlir::Block &block : body)
    if (auto ret = mlir::dyn_cast<mlir::LLVM::ReturnOp>(block.getTerminator()))
      returns.push_back(ret);

  for (mlir::Block *block = &body.front(); block;) {
    // Blocks split off below are scanned from their suspension point on.
    mlir::Block *nextBlock = block->getNextNode();
    for (mlir::Operation *op = &block->front(); op;) {
      auto suspend = mlir::dyn_cast<CO::SuspendOp>(op);
      if (!suspend) {
        op = op->getNextNode();
        continue;
      }
      mlir::Block *resume = lowerSuspensionPoint(suspend);
      op = &resume->front();
    }
    block = nextBlock;
  }

  if (!resumeBlocks.empty())
    buildDispatch();
  for (mlir::LLVM::ReturnOp ret : returns)
    callCompletion(ret);
}

mlir::Block *
ResumeFunctionLowering::lowerSuspensionPoint(CO::SuspendOp suspend) {
  mlir::Region &region = suspend.getBody();
  mlir::Block *target = suspend->getBlock();
  if (region.empty()) {
    // A suspension without a body only returns.
    builder.setInsertionPoint(suspend);
    mlir::LLVM::ReturnOp::create(builder, suspend.getLoc(), mlir::ValueRange());
    target = target->splitBlock(suspend);
  }
  for (mlir::Block &block : llvm::make_early_inc_range(region)) {
    for (mlir::Operation &op : llvm::make_early_inc_range(block)) {
      op.moveBefore(suspend);
      if (mlir::isa<CO::SuspendEndOp>(op)) {
        builder.setInsertionPoint(&op);
        mlir::LLVM::ReturnOp::create(builder, op.getLoc(), mlir::ValueRange());
        op.erase();
      }
    }
    block.replaceAllUsesWith(target);
    if (&block == &region.front()) {
      if (block.getNumArguments() == 1)
        replaceHandle(block.getArgument(0), recordPointer());
    } else {
      for (auto [argument, replacement] :
           llvm::zip_equal(block.getArguments(), target->getArguments()))
        argument.replaceAllUsesWith(replacement);
    }
    target = target->splitBlock(suspend);
    if (mlir::Block *next = block.getNextNode())
      for (mlir::BlockArgument argument : next->getArguments())
        target->addArgument(argument.getType(), argument.getLoc());
  }

  resumeBlocks.push_back(target);
  caseValues.push_back(static_cast<int32_t>(*suspend.getResumeIndex()));
  suspend.erase();
  return target;
}

/// The member of the converted record that holds the record's field
/// `field`. The type converter lays a record out as a packed struct with a
/// byte array before each member its alignment moves, so the members after
/// such padding sit one place further than their field numbers.
std::optional<int32_t>
ResumeFunctionLowering::findMemberIndex(AsyncContinuationField field) {
  llvm::ArrayRef<mlir::Type> members = record.getBody();
  auto isPadding = [&](size_t index, uint64_t offset) {
    auto array = mlir::dyn_cast<mlir::LLVM::LLVMArrayType>(members[index]);
    if (!array || !array.getElementType().isInteger(8) ||
        index + 1 == members.size())
      return false;
    uint64_t align = layout.getTypeABIAlign(members[index + 1]);
    return offset % align != 0 &&
           llvm::alignTo(offset, align) == offset + array.getNumElements();
  };
  int32_t wanted = static_cast<int32_t>(field);
  uint64_t offset = 0;
  int32_t fieldNumber = 0;
  for (size_t index = 0; index < members.size(); ++index) {
    bool padding = record.isPacked() && isPadding(index, offset);
    if (!padding && fieldNumber++ == wanted)
      return static_cast<int32_t>(index);
    offset += layout.getTypeAllocSize(members[index]);
  }
  return std::nullopt;
}

int32_t ResumeFunctionLowering::getMemberIndex(AsyncContinuationField field) {
  std::optional<int32_t> index = findMemberIndex(field);
  if (!index)
    llvm::report_fatal_error("a verified continuation record lacks a field");
  return *index;
}

mlir::Value ResumeFunctionLowering::loadField(mlir::Value pointer,
                                              AsyncContinuationField field,
                                              mlir::Type type) {
  auto pointerType = mlir::LLVM::LLVMPointerType::get(function.getContext());
  mlir::Value address = mlir::LLVM::GEPOp::create(
      builder, loc, pointerType, record, pointer,
      llvm::ArrayRef<mlir::LLVM::GEPArg>{0, getMemberIndex(field)});
  return mlir::LLVM::LoadOp::create(builder, loc, type, address);
}

void ResumeFunctionLowering::buildDispatch() {
  mlir::Region &body = function.getBody();
  mlir::Block *oldEntry = &body.front();
  auto *entry = new mlir::Block();
  body.push_front(entry);
  for (mlir::BlockArgument argument : oldEntry->getArguments())
    entry->addArgument(argument.getType(), argument.getLoc());
  for (auto [oldArgument, newArgument] :
       llvm::zip_equal(oldEntry->getArguments(), entry->getArguments()))
    oldArgument.replaceAllUsesWith(newArgument);
  oldEntry->eraseArguments(0, oldEntry->getNumArguments());

  // An index the function never handed out is a broken record.
  auto *invalid = new mlir::Block();
  body.push_back(invalid);
  builder.setInsertionPointToStart(invalid);
  mlir::LLVM::Trap::create(builder, loc);
  mlir::LLVM::UnreachableOp::create(builder, loc);

  builder.setInsertionPointToStart(entry);
  mlir::Value index =
      loadField(entry->getArgument(0), AsyncContinuationField::ResumeIndex,
                builder.getI32Type());
  resumeBlocks.push_back(oldEntry);
  caseValues.push_back(0);
  // A coroutine that owns its arguments is left unstarted by its cold ramp
  // (the index's all-ones value) and entered once with the value below it
  // when it is destroyed before it starts: both begin at the start, whose
  // test of the index tells them apart.
  for (int32_t reserved : {-1, -2}) {
    resumeBlocks.push_back(oldEntry);
    caseValues.push_back(reserved);
  }
  llvm::SmallVector<mlir::ValueRange> noOperands(resumeBlocks.size());
  mlir::LLVM::SwitchOp::create(builder, loc, index, invalid, mlir::ValueRange(),
                               llvm::ArrayRef<int32_t>(caseValues),
                               mlir::BlockRange(resumeBlocks), noOperands);
}

void ResumeFunctionLowering::callCompletion(mlir::LLVM::ReturnOp ret) {
  mlir::MLIRContext *context = function.getContext();
  auto pointerType = mlir::LLVM::LLVMPointerType::get(context);
  builder.setInsertionPoint(ret);
  mlir::Value callback =
      loadField(recordPointer(), AsyncContinuationField::Callback, pointerType);
  mlir::Value argument = loadField(
      recordPointer(), AsyncContinuationField::CallbackArgument, pointerType);
  auto type = mlir::LLVM::LLVMFunctionType::get(
      mlir::LLVM::LLVMVoidType::get(context), {pointerType});
  auto call = mlir::LLVM::CallOp::create(builder, loc, type,
                                         mlir::ValueRange{callback, argument});
  call.setTailCallKind(mlir::LLVM::TailCallKind::MustTail);
}

/// Moves every stack slot of constant size, with its count, to the start of
/// the entry block.
void hoistConstantAllocas(mlir::LLVM::LLVMFuncOp function) {
  llvm::SmallVector<mlir::LLVM::AllocaOp> allocas;
  function.walk<mlir::WalkOrder::PreOrder>([&](mlir::LLVM::AllocaOp alloca) {
    if (!alloca.getArraySize().getDefiningOp<mlir::LLVM::ConstantOp>())
      return mlir::WalkResult::advance();
    allocas.push_back(alloca);
    return mlir::WalkResult::skip();
  });
  mlir::Block &entry = function.getBody().front();
  mlir::MLIRContext *context = function.getContext();
  for (mlir::LLVM::AllocaOp alloca : allocas) {
    alloca->moveBefore(&entry, entry.begin());
    alloca.getArraySize().getDefiningOp()->moveBefore(alloca);
    alloca->setLoc(
        mlir::FusedLoc::get(context, {alloca.getLoc(), function.getLoc()}));
  }
}

struct LowerSuspensionPointsPass
    : public impl::LowerSuspensionPointsBase<LowerSuspensionPointsPass> {
  mlir::LogicalResult initialize(mlir::MLIRContext *context) override {
    coroutineTypeName = mlir::StringAttr::get(context, "coroutineType");
    return mlir::success();
  }

  void runOnOperation() override {
    mlir::LLVM::LLVMFuncOp function = getOperation();
    if (function.getBody().empty())
      return markAllAnalysesPreserved();
    if (mlir::Attribute attribute = function->getAttr(coroutineTypeName)) {
      auto type = mlir::dyn_cast<mlir::TypeAttr>(attribute);
      if (!type) {
        function.emitError("'coroutineType' must be a type attribute, got ")
            << attribute;
        return signalPassFailure();
      }
      auto record = mlir::dyn_cast<mlir::LLVM::LLVMStructType>(type.getValue());
      if (!record) {
        function.emitError("coroutine type must be a continuation record "
                           "struct, got ")
            << type.getValue();
        return signalPassFailure();
      }
      mlir::FailureOr<TargetInfoAttr> target = lookupLoweringTarget(function);
      if (mlir::failed(target))
        return signalPassFailure();
      ResumeFunctionLowering lowering(function, record, *target);
      if (mlir::failed(lowering.verify()))
        return signalPassFailure();
      lowering.rewrite();
    }
    hoistConstantAllocas(function);
  }

  mlir::StringAttr coroutineTypeName;
};

} // namespace

std::unique_ptr<mlir::Pass> Q::BROX::createLowerSuspensionPoints() {
  return std::make_unique<LowerSuspensionPointsPass>();
}
