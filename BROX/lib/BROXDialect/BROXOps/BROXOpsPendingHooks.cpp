//===- BROXOpsPendingHooks.cpp - Hooks still to be written ----------------===//
//
// The compile-time behaviour of the operations (interpretation, folding and
// canonicalisation) is written with the parameter evaluator that drives it.
// Until then the hooks the operation classes declare are defined here: an
// interpreter hook fails with an error naming the operation, a folder folds
// nothing and a canonicalisation matches nothing. Never a process stop.
// This file goes away as the real hooks arrive.
//
//===----------------------------------------------------------------------===//

#include "BROX/BROXDialect/BROXOps.h"

#include "BROXOpsSupport.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

/// The answer of an interpreter hook whose semantics are not written yet.
static ErrorTreeOrSuccess pendingHook(Operation *op) {
  return BROX::detail::opError(op, "compile-time interpretation of " +
                                       op->getName().getStringRef() +
                                       " is not available yet");
}

//===----------------------------------------------------------------------===//
// Functions, terminators and queries
//===----------------------------------------------------------------------===//

//===----------------------------------------------------------------------===//
// Generators
//===----------------------------------------------------------------------===//

//===----------------------------------------------------------------------===//
// Calls and compile-time queries
//===----------------------------------------------------------------------===//

//===----------------------------------------------------------------------===//
// Parameter values
//===----------------------------------------------------------------------===//

/// The answer of a payload step whose semantics are not written yet.
static ErrorOrSuccess pendingCompile(Operation *op) {
  return Error("compile-time interpretation of " +
               op->getName().getStringRef() + " is not available yet");
}

ErrorOrSuccess ParamConstantOp::compile(Payload &, TargetInfoAttr) {
  return pendingCompile(*this);
}

ErrorOrSuccess
ParamConstantOp::parametric_compile(Payload &, TargetInfoAttr,
                                    ArrayRef<Attribute>,
                                    ParametricInterpreterState &) {
  return pendingCompile(*this);
}

ErrorTreeOrSuccess ParamConstantOp::interpret(ArrayRef<Attribute>,
                                              const Payload &,
                                              InterpreterState &) {
  return pendingHook(*this);
}

ErrorTreeOrSuccess
ParamConstantOp::parametric_interpret(ArrayRef<Attribute>, const Payload &,
                                      ParametricInterpreterState &) {
  return pendingHook(*this);
}

ErrorOrSuccess ParamMaterializeOp::compile(Payload &, TargetInfoAttr) {
  return pendingCompile(*this);
}

ErrorOrSuccess
ParamMaterializeOp::parametric_compile(Payload &, TargetInfoAttr,
                                       ArrayRef<Attribute>,
                                       ParametricInterpreterState &) {
  return pendingCompile(*this);
}

ErrorTreeOrSuccess ParamMaterializeOp::interpret(ArrayRef<Attribute>,
                                                 const Payload &,
                                                 InterpreterState &) {
  return pendingHook(*this);
}

ErrorTreeOrSuccess
ParamMaterializeOp::parametric_interpret(ArrayRef<Attribute>, const Payload &,
                                         ParametricInterpreterState &) {
  return pendingHook(*this);
}

LogicalResult ParamMaterializeOp::canonicalize(ParamMaterializeOp,
                                               PatternRewriter &) {
  return failure();
}

ErrorTreeOrSuccess
ParamDeclareOp::parametric_interpret(ArrayRef<Attribute>,
                                     ParametricInterpreterState &) {
  return pendingHook(*this);
}

ErrorTreeOrSuccess
ParamApplyOp::parametric_interpret(ArrayRef<Attribute>,
                                   ParametricInterpreterState &) {
  return pendingHook(*this);
}

ErrorTreeOrSuccess
ParamAssertOp::parametric_interpret(ArrayRef<Attribute>,
                                    ParametricInterpreterState &) {
  return pendingHook(*this);
}

LogicalResult ParamAssertOp::canonicalize(ParamAssertOp, PatternRewriter &) {
  return failure();
}

//===----------------------------------------------------------------------===//
// Compile-time control flow
//===----------------------------------------------------------------------===//

ErrorTreeOrSuccess
ParamIfOp::parametric_interpret(ArrayRef<Attribute>,
                                ParametricInterpreterState &) {
  return pendingHook(*this);
}

LogicalResult ParamIfOp::canonicalize(ParamIfOp, PatternRewriter &) {
  return failure();
}

ErrorTreeOrSuccess
ParamYieldOp::parametric_interpret(ArrayRef<Attribute>,
                                   ParametricInterpreterState &) {
  return pendingHook(*this);
}

ErrorTreeOrSuccess
ParamForOp::parametric_interpret(ArrayRef<Attribute>,
                                 ParametricInterpreterState &) {
  return pendingHook(*this);
}

ErrorTreeOrSuccess
ParamForContinueOp::parametric_interpret(ArrayRef<Attribute>,
                                         ParametricInterpreterState &) {
  return pendingHook(*this);
}

ErrorTreeOrSuccess
ParamForBreakOp::parametric_interpret(ArrayRef<Attribute>,
                                      ParametricInterpreterState &) {
  return pendingHook(*this);
}

//===----------------------------------------------------------------------===//
// Closures, rebind and deferred operations
//===----------------------------------------------------------------------===//

OpFoldResult RebindOp::fold(FoldAdaptor) { return {}; }

ErrorTreeOrSuccess RebindOp::interpret(ArrayRef<Attribute>,
                                       InterpreterState &) {
  return pendingHook(*this);
}

ErrorTreeOrSuccess
RebindOp::parametric_interpret(ArrayRef<Attribute>,
                               ParametricInterpreterState &) {
  return pendingHook(*this);
}

//===----------------------------------------------------------------------===//
// Struct declarations
//===----------------------------------------------------------------------===//
