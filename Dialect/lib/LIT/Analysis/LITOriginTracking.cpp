//===- LITOriginTracking.cpp - Which values the lifetime check tracks -----===//
//
// The classification of values for the lifetime check, the walk from a field
// reference to what owns it, and the expansion of a variadic argument into
// the values passed for it.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/Analysis/LITOriginTracking.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/HLCF/IR/HLCFOps.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITSpecialFunctions.h"
#include "Dialect/LIT/IR/LITTypes.h"
#include "Dialect/POP/IR/POPOps.h"

#include "mlir/IR/BuiltinTypes.h"
#include "llvm/ADT/Twine.h"

using namespace mlir;
using Q::BROX::ArgConvention;
using namespace Q::BROX::LIT;

bool Q::BROX::LIT::isUntrackedResultType(Type type) {
  return llvm::isa<Q::BROX::NoneType, IntegerType, RefType>(type);
}

/// The record of memory or a value that starts uninitialised and must end
/// in `end`.
static OriginTrackable makeRecord(StringAttr name, bool isIndirect,
                                  bool startsUninit,
                                  OriginTrackable::EndInitState end) {
  OriginTrackable record;
  record.name = name;
  record.isIndirect = isIndirect;
  record.startsUninit = startsUninit;
  record.endInitState = end;
  return record;
}

static OriginTrackable classifyResult(OpResult result) {
  Operation *op = result.getOwner();
  MLIRContext *context = op->getContext();
  if (auto var = llvm::dyn_cast<VarDeclOp>(op)) {
    StringAttr name = var.getKind() == VarDeclKind::synth
                          ? StringAttr::get(context, "(expression temporary)")
                          : var.getNameAttr();
    OriginTrackable record =
        makeRecord(name, /*isIndirect=*/true,
                   /*startsUninit=*/true, OriginTrackable::EndsUninit);
    record.isInitOutArg = var.getKind() == VarDeclKind::initoutarg;
    return record;
  }
  if (llvm::isa<Q::BROX::ParamMaterializeOp>(op))
    return makeRecord(StringAttr::get(context, "(anonymous value)"),
                      /*isIndirect=*/false, /*startsUninit=*/true,
                      OriginTrackable::EndsUninit);
  if (isUntrackedResultType(result.getType()))
    return {};
  if (llvm::isa<Q::BROX::BROXCallOpInterface, CallIndirectOp>(op))
    return makeRecord(StringAttr::get(context, "(call result)"),
                      /*isIndirect=*/false, /*startsUninit=*/true,
                      OriginTrackable::EndsUninit);
  if (llvm::isa<Q::HLCF::IfOp, Q::HLCF::ElifOp, Q::BROX::ParamIfOp>(op))
    return makeRecord(StringAttr::get(context, "(if result)"),
                      /*isIndirect=*/false, /*startsUninit=*/true,
                      OriginTrackable::EndsUninit);
  return {};
}

/// Initialisers set up their output through a by-reference result: the
/// special methods that are static, construct `self` and initialise.
static constexpr uint32_t kInitOutArgFlags =
    SpecialFunctionInfo::isStaticMethod | SpecialFunctionInfo::constructsSelf |
    SpecialFunctionInfo::isInit;

static FailureOr<OriginTrackable> classifyArgument(BlockArgument argument) {
  auto fn = llvm::dyn_cast_or_null<FnOp>(argument.getOwner()->getParentOp());
  if (!fn || !fn.getFuncTypeGenerator())
    return OriginTrackable();
  Q::BROX::FuncType signature = fn.getFuncTypeGenerator().getBody();
  unsigned index = argument.getArgNumber();
  if (index >= signature.getArgConventions().size())
    return fn.emitOpError("has argument #")
           << index << " past the " << signature.getArgConventions().size()
           << " of its signature";

  OriginTrackable record;
  switch (signature.getArgConvention(index)) {
  case ArgConvention::read:
    return record;
  case ArgConvention::owned:
    record = makeRecord({}, /*isIndirect=*/false, /*startsUninit=*/false,
                        OriginTrackable::EndsUninit);
    break;
  case ArgConvention::owned_in_mem:
  case ArgConvention::deinit_mem:
    record = makeRecord({}, /*isIndirect=*/true, /*startsUninit=*/false,
                        OriginTrackable::EndsUninit);
    break;
  case ArgConvention::read_mem:
  case ArgConvention::mut:
  case ArgConvention::ref:
  case ArgConvention::mutref:
    record = makeRecord({}, /*isIndirect=*/true, /*startsUninit=*/false,
                        OriginTrackable::EndsInit);
    break;
  case ArgConvention::byref_result:
    record = makeRecord({}, /*isIndirect=*/true, /*startsUninit=*/true,
                        OriginTrackable::EndsInitOnReturn);
    record.isInitOutArg = (fn.getSpecialFunctionInfo().flags &
                           kInitOutArgFlags) == kInitOutArgFlags;
    break;
  case ArgConvention::byref_error:
    record = makeRecord({}, /*isIndirect=*/true, /*startsUninit=*/true,
                        OriginTrackable::EndsInitOnRaise);
    break;
  }
  StringRef name = signature.getArgName(index);
  record.name =
      name.empty()
          ? StringAttr::get(fn.getContext(),
                            "(positional-only argument # " + Twine(index) + ")")
          : StringAttr::get(fn.getContext(), name);
  return record;
}

FailureOr<OriginTrackable> OriginTrackable::classify(Value value) {
  if (!value)
    return OriginTrackable();
  if (auto result = llvm::dyn_cast<OpResult>(value))
    return classifyResult(result);
  return classifyArgument(llvm::cast<BlockArgument>(value));
}

FailureOr<Value> OriginTrackable::findUnderlyingValueFromField(Value value) {
  value = Q::BROX::RebindOp::strip(value);
  FailureOr<OriginTrackable> record = classify(value);
  if (failed(record))
    return failure();
  if (!*record)
    return Value();
  return value;
}

static InFlightDiagnostic reportPack(Value pack, const Twine &message) {
  return emitError(pack.getLoc(), message);
}

FailureOr<SmallVector<Value, 6>>
OriginTrackable::decodeIndividualVariadicArguments(Value pack,
                                                   TypedAttr &originOut) {
  assert(!originOut && "the origin is set only by the decoding");
  Value stripped = Q::BROX::RebindOp::strip(pack);
  if (!llvm::isa<RefType>(Q::BROX::getCanonicalType(stripped.getType())))
    return reportPack(pack, "couldn't decode variadic information!");
  // A variadic argument forwarded from the enclosing function is passed as
  // it arrived.
  if (llvm::isa<BlockArgument>(stripped))
    return SmallVector<Value, 6>();
  if (!stripped.getDefiningOp<VarDeclOp>())
    return reportPack(pack, "unknown variadic processing logic");
  return reportPack(pack, "expected to find a single store to a var decl");
}
