//===- RegionExecution.cpp - Running a region at compile time -------------===//
//
// The entry points of a compile-time run: load the memory the arguments carry,
// run the region through the state's own interpreter, turn pointers in the
// results back into self-contained memory images, give failures a stack
// trace, and leave the state empty for the next run, whatever happened.
//
// A run that failed on privately optimised bodies runs once more on the
// bodies as written, so that what it reports (the error, its locations and
// the calls on its stack) is what the program's own code says. Every run is
// self-contained (its memory is loaded from the arguments and dropped at its
// end), so the second run starts from what the first one started from.
//
//===----------------------------------------------------------------------===//

#include "Dialect/Interp/IR/ParametricInterpreterState.h"

#include "mlir/IR/Block.h"
#include "llvm/ADT/ScopeExit.h"

using namespace Q;

namespace {

/// Runs `attempt`, and again on the plain bodies when the state asks for it
/// after a failure.
template <typename AttemptT>
auto runWithPlainRetry(InterpreterState &state, AttemptT attempt) {
  auto result = attempt();
  if (result || !state.beginPlainRetry())
    return result;
  state.resetAfterRun();
  result = attempt();
  state.endPlainRetry();
  return result;
}

/// One run with a result slot. The state is reset by the caller.
ErrorTreeOr<mlir::TypedAttr>
runOnceWithResultSlot(InterpreterState &state, mlir::Region &region,
                      llvm::ArrayRef<mlir::Attribute> args,
                      mlir::TypedAttr initial, mlir::Type slotType,
                      mlir::Type slotPointerType) {
  mlir::Location loc = region.getLoc();
  ErrorOr<PointerAttr> slot =
      state.allocateInternalStackFor(slotType, slotPointerType);
  if (!slot)
    return ErrorTree(loc, slot.takeError());
  int64_t slotAddress = slot->getAddr();
  if (initial)
    if (auto written = state.writeAttributeToMemory(slotAddress, initial);
        !written)
      return ErrorTree(loc, written.takeError());

  llvm::SmallVector<mlir::Attribute, 6> arguments(args);
  arguments.push_back(*slot);
  if (auto loaded = state.internalizeMemory(arguments); !loaded)
    return ErrorTree(loc, loaded.takeError());

  auto ran = state.interpretFunction(region, arguments);
  if (!ran)
    return state.addStackTrace(ran.takeError());

  ErrorOr<mlir::TypedAttr> value =
      state.readAttributeFromMemory(slotAddress, slotType);
  if (!value)
    return ErrorTree(loc, value.takeError());
  // Pointers into the slot's own blob become references to the image's
  // self blob.
  mlir::Attribute values[] = {*value};
  if (auto stored = state.externalizeMemory(values, slotAddress); !stored)
    return ErrorTree(loc, stored.takeError());
  if (auto typed = llvm::dyn_cast<mlir::TypedAttr>(values[0]))
    return typed;
  return ErrorTree(loc, Error("result slot value lost its type when its "
                              "memory was externalized"));
}

/// The result-slot run shared by both interpreters; `slotPointerType` is the
/// type of the pointer appended to the arguments.
ErrorTreeOr<mlir::TypedAttr>
runWithResultSlot(InterpreterState &state, mlir::Region &region,
                  llvm::ArrayRef<mlir::Attribute> args,
                  const SmartVariant<mlir::Type, mlir::TypedAttr> &result,
                  mlir::Type slotPointerType) {
  llvm::scope_exit endRun([&] { state.resetAfterRun(); });
  mlir::Location loc = region.getLoc();
  if (!state.getTargetInfo())
    return ErrorTree(loc, Error("call into memory requires a target model"));

  mlir::TypedAttr initial;
  mlir::Type slotType;
  if (const auto *value = result.getIf<mlir::TypedAttr>()) {
    initial = *value;
    slotType = initial ? initial.getType() : mlir::Type();
  } else if (const auto *type = result.getIf<mlir::Type>()) {
    slotType = *type;
  }
  if (!slotType)
    return ErrorTree(loc, Error("result slot has no type; pass the type of "
                                "the value the region returns"));
  return runWithPlainRetry(state, [&] {
    return runOnceWithResultSlot(state, region, args, initial, slotType,
                                 slotPointerType);
  });
}

} // namespace

ErrorTreeOr<llvm::SmallVector<mlir::Attribute, 6>>
InterpreterState::executeRegion(mlir::Region &region,
                                llvm::ArrayRef<mlir::Attribute> args) {
  // Memory placed by a partial internalization is dropped too.
  llvm::scope_exit endRun([&] { resetAfterRun(); });
  return runWithPlainRetry(
      *this, [&]() -> ErrorTreeOr<llvm::SmallVector<mlir::Attribute, 6>> {
        llvm::SmallVector<mlir::Attribute, 6> arguments(args);
        if (auto loaded = internalizeMemory(arguments); !loaded)
          return ErrorTree(region.getLoc(), loaded.takeError());

        auto ran = interpretFunction(region, arguments);
        if (!ran)
          return addStackTrace(ran.takeError());
        llvm::SmallVector<mlir::Attribute, 6> results = ran.takeValue();
        if (auto stored = externalizeMemory(results, std::nullopt); !stored)
          return ErrorTree(region.getLoc(), stored.takeError());
        return results;
      });
}

ErrorTreeOr<mlir::TypedAttr> InterpreterState::executeRegionWithResultSlot(
    mlir::Region &region, llvm::ArrayRef<mlir::Attribute> args,
    SmartVariant<mlir::Type, mlir::TypedAttr> result) {
  if (region.empty() || region.front().getNumArguments() == 0)
    return ErrorTree(region.getLoc(),
                     Error("internal error: region has no arguments"));
  return runWithResultSlot(*this, region, args, result,
                           region.front().getArguments().back().getType());
}

ErrorTreeOr<mlir::TypedAttr>
ParametricInterpreterState::executeRegionWithResultSlot(
    mlir::Region &region, llvm::ArrayRef<mlir::Attribute> args,
    SmartVariant<mlir::Type, mlir::TypedAttr> result,
    mlir::Type slotPointerType) {
  if (region.empty() || region.front().getNumArguments() == 0)
    return ErrorTree(region.getLoc(),
                     Error("internal error: region has no arguments"));
  return runWithResultSlot(*this, region, args, result, slotPointerType);
}

ErrorOr<mlir::TypedAttr>
ParametricInterpreterState::loadAttributeFromMemRef(MemRefAttr memref,
                                                    mlir::Type type) {
  mlir::Attribute values[] = {memref};
  if (auto loaded = internalizeMemory(values); !loaded)
    return loaded.takeError();
  auto pointer = llvm::dyn_cast<PointerAttr>(values[0]);
  if (!pointer)
    return Error("memory reference did not resolve to a pointer");
  ErrorOr<mlir::TypedAttr> value =
      readAttributeFromMemory(pointer.getAddr(), type);
  if (!value)
    return value.takeError();
  mlir::Attribute results[] = {*value};
  if (auto stored = externalizeMemory(results, std::nullopt); !stored)
    return stored.takeError();
  if (auto typed = llvm::dyn_cast<mlir::TypedAttr>(results[0]))
    return typed;
  return Error("value read through a memory reference lost its type when its "
               "memory was externalized");
}
