//===- CompileTimeCalls.cpp - Concrete functions run at compile time ------===//

#include "BROX/Elaborator/CompileTimeCalls.h"

#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/Interp/IR/InterpreterState.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

#include <string>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

// Runs concrete functions in the interpreter on attribute operands and hands back one typed value
// or an error tree. When a run fails, both evaluate functions wrap the interpreter's error as the
// cause of this text at the caller's location, while results that break the expected shape end the
// process.
static constexpr llvm::StringLiteral kCallFailed =
    "failed to compile-time evaluate function call";

// A TypedAttr also holds its interface pointer, so an array of them cannot be viewed as an array
// of Attribute; the elements are converted one by one.
static SmallVector<Attribute, 6> toAttributes(ArrayRef<TypedAttr> args) {
  return SmallVector<Attribute, 6>(args.begin(), args.end());
}

// Results after the first are ignored. An error from the run is passed on unchanged, which leaves
// the wrapping to the caller.
ErrorTreeOr<TypedAttr>
Q::BROX::firstCallResult(ErrorTreeOr<SmallVector<Attribute, 6>> ran) {
  if (!ran)
    return takeError(ran);
  if (ran->empty())
    llvm::report_fatal_error("compile-time call of a function without results");
  auto first = dyn_cast<TypedAttr>(ran->front());
  if (!first)
    llvm::report_fatal_error("compile-time call result is not typed");
  return first;
}

ErrorTreeOr<TypedAttr> Q::BROX::evaluateFunction(InterpreterState &state,
                                                 FuncOp func,
                                                 ArrayRef<TypedAttr> args,
                                                 Location errorLoc) {
  SmallVector<Attribute, 6> operands = toAttributes(args);
  ErrorTreeOr<TypedAttr> first =
      firstCallResult(state.executeRegion(func.getBodyRegion(), operands));
  if (!first)
    return ErrorTree(errorLoc, Error(kCallFailed), takeError(first));
  return first;
}

ErrorTreeOr<TypedAttr>
Q::BROX::evaluateFunctionWithResultSlot(InterpreterState &state, FuncOp func,
                                        ArrayRef<TypedAttr> args,
                                        Location errorLoc) {
  Region &body = func.getBodyRegion();
  // The emptiness test must come first, as front() needs a block.
  if (body.empty() || body.front().getNumArguments() == 0)
    llvm::report_fatal_error("result-slot function without arguments");
  // The last entry argument is the slot: for arguments (a, b, pointer to T), T is what goes to the
  // interpreter beside the operands.
  auto slot =
      dyn_cast<PointerType>(body.front().getArguments().back().getType());
  // Reported at the function, without the call-failed text, because nothing has run yet.
  if (!slot)
    return ErrorTree(func.getLoc(), Error("result argument is not a pointer"));
  SmallVector<Attribute, 6> operands = toAttributes(args);
  ErrorTreeOr<TypedAttr> value =
      state.executeRegionWithResultSlot(body, operands, slot.getElementType());
  if (!value)
    return ErrorTree(errorLoc, Error(kCallFailed), takeError(value));
  return value;
}

ErrorTree Q::BROX::nonDeterministicResultError(Location loc, StringRef callee,
                                               Attribute first,
                                               Attribute second,
                                               Attribute operands) {
  auto printed = [](Attribute attr) {
    std::string text;
    // The temporary stream is destroyed at the end of this statement, so the text is complete
    // before it is returned.
    llvm::raw_string_ostream(text) << attr;
    return text;
  };
  return ErrorTree(loc,
                   Error("non-deterministic compile-time result for " + callee))
      .addCause(ErrorTree(loc, Error("first result: " + printed(first))))
      .addCause(ErrorTree(loc, Error("second result: " + printed(second))))
      .addCause(ErrorTree(loc, Error("operands: " + printed(operands))));
}
