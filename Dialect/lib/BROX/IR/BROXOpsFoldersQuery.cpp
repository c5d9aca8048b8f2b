//===- BROXOpsFoldersQuery.cpp - Compile-time queries about the program ---===//
//
// The operations through which compile-time code asks about the program
// itself: the operation counts of a function (`brox.cost_of`), a source
// position (`brox.source_loc`), whether the compile-time interpreter runs
// the code (`brox.is_run_in_comptime_interpreter`), and the marker
// `brox.codegen.reachable`, which goes away once its condition holds.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXOps.h"

#include "BROXOpsSupport.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/DebugInfo/IR/DebugInfoDialect.h"
#include "Dialect/DebugInfo/IR/DebugInfoUtils.h"
#include "Dialect/Interp/IR/InterpreterState.h"
#include "Dialect/Interp/IR/ParametricInterpreterState.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/PatternMatch.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"
#include "llvm/ADT/APInt.h"

#include <array>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

//===----------------------------------------------------------------------===//
// brox.cost_of
//===----------------------------------------------------------------------===//

namespace {
/// One counter per compute kind, in the kinds' order.
using ComputeCounts = std::array<uint64_t, 6>;
constexpr unsigned kOtherKind = 5;

/// The calls of the counted function and of its callees are followed; the
/// calls one level further are counted like any other operation, which also
/// ends recursion.
constexpr unsigned kMaxFollowedDepth = 1;

bool hasEffectOf(ArrayRef<MemoryEffects::EffectInstance> effects,
                 bool (*isKind)(MemoryEffects::Effect *)) {
  return llvm::any_of(effects, [&](const MemoryEffects::EffectInstance &e) {
    return isKind(e.getEffect());
  });
}
} // namespace

static ErrorTreeOrSuccess computeCost(SymbolConstantAttr callee,
                                      Location location,
                                      InterpreterState &state, uint64_t &loads,
                                      uint64_t &stores, ComputeCounts &counts,
                                      unsigned depth) {
  // Only the body matters: the callee's parameter values play no part.
  ErrorOr<Region &> body = state.lookupFunctionBody(callee.getSymbol());
  if (!body)
    return ErrorTree(location, body.takeError());

  std::optional<ErrorTree> nestedError;
  auto visit = [&](Operation *op) -> WalkResult {
    if (op->hasTrait<OpTrait::ConstantLike>() ||
        op->hasTrait<OpTrait::IsTerminator>() ||
        llvm::isa_and_nonnull<DebugInfo::DebugInfoDialect>(op->getDialect()))
      return WalkResult::advance();
    if (auto call = llvm::dyn_cast<CallOp>(op);
        call && depth <= kMaxFollowedDepth) {
      ErrorTreeOrSuccess nested =
          computeCost(call.getCallee(), call.getLoc(), state, loads, stores,
                      counts, depth + 1);
      if (!nested) {
        nestedError.emplace(nested.takeError());
        return WalkResult::interrupt();
      }
      return WalkResult::advance();
    }
    if (auto effecting = llvm::dyn_cast<MemoryEffectOpInterface>(op)) {
      SmallVector<MemoryEffects::EffectInstance> effects;
      effecting.getEffects(effects);
      // An operation that reads and writes counts once, as a load.
      if (hasEffectOf(effects, [](MemoryEffects::Effect *effect) {
            return llvm::isa<MemoryEffects::Read>(effect);
          })) {
        ++loads;
        return WalkResult::advance();
      }
      if (hasEffectOf(effects, [](MemoryEffects::Effect *effect) {
            return llvm::isa<MemoryEffects::Write>(effect);
          })) {
        ++stores;
        return WalkResult::advance();
      }
    }
    unsigned kind = kOtherKind;
    if (auto compute = llvm::dyn_cast<ComputeOpInterface>(op))
      kind = compute.getComputeKind();
    assert(kind <= kOtherKind && "compute kind out of range");
    ++counts[kind];
    return WalkResult::advance();
  };

  for (Block &block : *body)
    for (Operation &op : block)
      if (op.walk<WalkOrder::PostOrder>(visit).wasInterrupted())
        return std::move(*nestedError);
  return SuccessType();
}

/// Counts the operations of `callee`'s body and hands the eight counts to
/// the state; the counts of a failed walk are dropped.
static ErrorTreeOrSuccess countOperations(CostOfOp op,
                                          SymbolConstantAttr callee,
                                          InterpreterState &state) {
  uint64_t loads = 0, stores = 0;
  ComputeCounts counts{};
  ErrorTreeOrSuccess counted =
      computeCost(callee, op.getLoc(), state, loads, stores, counts, 0);
  if (!counted)
    return counted;
  Builder builder(op.getContext());
  SmallVector<Attribute, 8> results = {builder.getIndexAttr(loads),
                                       builder.getIndexAttr(stores)};
  for (uint64_t count : counts)
    results.push_back(builder.getIndexAttr(count));
  state.mapResults(results);
  return SuccessType();
}

ErrorTreeOrSuccess CostOfOp::interpret(ArrayRef<Attribute>,
                                       InterpreterState &state) {
  auto callee = llvm::dyn_cast<SymbolConstantAttr>(getCallee());
  if (!callee)
    return BROX::detail::opError(*this, "callee is not concrete");
  return countOperations(*this, callee, state);
}

ErrorTreeOrSuccess
CostOfOp::parametric_interpret(ArrayRef<Attribute>,
                               ParametricInterpreterState &state) {
  auto callee = llvm::dyn_cast_or_null<SymbolConstantAttr>(
      state.getReboundAttribute(getCallee()));
  if (!callee)
    return BROX::detail::opError(*this, "callee is not found");
  return countOperations(*this, callee, state);
}

//===----------------------------------------------------------------------===//
// brox.source_loc
//===----------------------------------------------------------------------===//

static constexpr llvm::StringLiteral kUnknownInlined =
    "<unknown inlined location>";
static constexpr llvm::StringLiteral kUnknownInParameterContext =
    "<unknown location in parameter context>";

/// How far out the count reaches: the number of inlined frames for a
/// negative count, the interpreter frame otherwise. Values of any width are
/// read without overflow; counts beyond 64 bits reach no frame either way.
struct FrameCount {
  bool inlined;
  uint64_t frames;
};

static FrameCount readFrameCount(IntegerAttr count) {
  const APInt &value = count.getValue();
  bool isSigned = !count.getType().isUnsignedInteger();
  if (isSigned && value.isNegative()) {
    // One more bit so that the most negative value has a magnitude.
    APInt magnitude = value.sext(value.getBitWidth() + 1);
    magnitude.negate();
    return {true, magnitude.getLimitedValue()};
  }
  return {false, value.getLimitedValue()};
}

/// Line, column and file of the first source position in `chosen`; without
/// one (nothing chosen, or a location that carries no position) the answer
/// is line 0, column 0 and `placeholder`.
static void appendPosition(MLIRContext *context, std::optional<Location> chosen,
                           StringRef placeholder,
                           SmallVectorImpl<Attribute> &results) {
  FileLineColRange position;
  if (chosen)
    position = DebugInfo::extractSourceLoc(*chosen);
  Builder builder(context);
  Type stringType = StringType::get(context);
  if (!position) {
    results.append({builder.getIndexAttr(0), builder.getIndexAttr(0),
                    StringAttr::get(placeholder, stringType)});
    return;
  }
  results.append(
      {builder.getIndexAttr(position.getStartLine()),
       builder.getIndexAttr(position.getStartColumn()),
       StringAttr::get(position.getFilename().getValue(), stringType)});
}

/// The inlined frame that a negative count names: call-site locations are
/// passed through, caller part first; every other location is one frame.
static std::optional<Location> chooseInlinedFrame(Location location,
                                                  uint64_t frame) {
  SmallVector<Location> frames = DebugInfo::getFrames(location);
  if (frame == 0 || frame > frames.size())
    return std::nullopt;
  return frames[frame - 1];
}

/// Appends the three results of `brox.source_loc` for `inlineCount`. The
/// fold has no state and asks only for negative counts.
static void sourceLocOpHelper(IntegerAttr inlineCount, MLIRContext *context,
                              Location location, InterpreterState *state,
                              SmallVectorImpl<Attribute> &results) {
  FrameCount count = readFrameCount(inlineCount);
  if (count.inlined) {
    appendPosition(context, chooseInlinedFrame(location, count.frames),
                   kUnknownInlined, results);
    return;
  }
  assert(state && "a frame of the call stack needs the interpreter");
  std::optional<Location> chosen;
  if (Operation *origin = state->getOrigin(count.frames))
    chosen = origin->getLoc();
  appendPosition(context, chosen, kUnknownInParameterContext, results);
}

static ErrorTreeOrSuccess interpretSourceLoc(SourceLocOp op,
                                             TypedAttr inlineCount,
                                             InterpreterState &state) {
  auto count = llvm::dyn_cast_or_null<IntegerAttr>(inlineCount);
  if (!count)
    return BROX::detail::opError(op,
                                 "inlineCount must be an integer immediate");
  SmallVector<Attribute, 3> results;
  sourceLocOpHelper(count, op.getContext(), op.getLoc(), &state, results);
  state.mapResults(results);
  return SuccessType();
}

LogicalResult SourceLocOp::fold(FoldAdaptor,
                                SmallVectorImpl<OpFoldResult> &results) {
  // A count of zero or more names a frame of the interpreter's call stack,
  // which only a run knows.
  auto count = llvm::dyn_cast_or_null<IntegerAttr>(getInlineCount());
  if (!count || !readFrameCount(count).inlined)
    return failure();
  SmallVector<Attribute, 3> values;
  sourceLocOpHelper(count, getContext(), getLoc(), nullptr, values);
  results.append(values.begin(), values.end());
  return success();
}

ErrorTreeOrSuccess SourceLocOp::interpret(ArrayRef<Attribute>,
                                          InterpreterState &state) {
  return interpretSourceLoc(*this, getInlineCount(), state);
}

ErrorTreeOrSuccess
SourceLocOp::parametric_interpret(ArrayRef<Attribute>,
                                  ParametricInterpreterState &state) {
  return interpretSourceLoc(*this, state.getReboundAttribute(getInlineCount()),
                            state);
}

//===----------------------------------------------------------------------===//
// brox.is_run_in_comptime_interpreter
//===----------------------------------------------------------------------===//

ErrorTreeOrSuccess
IsRunInComptimeInterpreterOp::interpret(ArrayRef<Attribute>,
                                        InterpreterState &state) {
  state.mapResults({SIMDAttr::getScalarBool(getContext(), true)});
  return SuccessType();
}

ErrorTreeOrSuccess IsRunInComptimeInterpreterOp::parametric_interpret(
    ArrayRef<Attribute>, ParametricInterpreterState &state) {
  state.mapResults({SIMDAttr::getScalarBool(getContext(), true)});
  return SuccessType();
}

//===----------------------------------------------------------------------===//
// brox.codegen.reachable
//===----------------------------------------------------------------------===//

// A marker only: the interpreters pass over it.
ErrorTreeOrSuccess CodeGenReachableOp::interpret(ArrayRef<Attribute>,
                                                 InterpreterState &) {
  return SuccessType();
}

ErrorTreeOrSuccess
CodeGenReachableOp::parametric_interpret(ArrayRef<Attribute>,
                                         ParametricInterpreterState &) {
  return SuccessType();
}

bool CodeGenReachableOp::isConditionType(Type type) {
  return type.isSignlessInteger(1) ||
         type == SIMDType::getScalarBoolType(type.getContext());
}

std::optional<bool> CodeGenReachableOp::getConstantCondition(Attribute cond) {
  auto typed = llvm::dyn_cast_or_null<TypedAttr>(cond);
  if (!typed || !isConditionType(typed.getType()))
    return std::nullopt;
  if (auto value = llvm::dyn_cast<IntegerAttr>(typed))
    return !value.getValue().isZero();
  if (auto value = llvm::dyn_cast<SIMDAttr>(typed))
    return value.getAsBool();
  return std::nullopt;
}

LogicalResult CodeGenReachableOp::canonicalize(CodeGenReachableOp op,
                                               PatternRewriter &rewriter) {
  // A condition that is still a parameter expression may yet be false.
  if (getConstantCondition(op.getCond()) != true)
    return failure();
  rewriter.eraseOp(op);
  return success();
}
