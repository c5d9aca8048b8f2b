//===- COOps.td - The operations of co ---------------------*- tablegen -*-===//
//
// The fifteen operations, in registration order: starting a callee as a
// coroutine and waiting for it, the suspension points, and the primitive
// steps on a coroutine frame that the async-function lowering uses.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_CO_IR_COOPS_TD
#define DIALECT_CO_IR_COOPS_TD

include "Dialect/CO/IR/COBase.td"
include "Dialect/CO/IR/COTypes.td"
include "Dialect/BROX/IR/BROXOpBase.td"
include "Dialect/Q/IR/QListAttrs.td"

//===----------------------------------------------------------------------===//
// Constraints
//===----------------------------------------------------------------------===//

def CO_Pointer : Type<CPred<"::llvm::isa<::Q::BROX::PointerType>($_self)">,
                      "parameterized pointer type", "::Q::BROX::PointerType">;

// The result types of a coroutine. The constraint has no summary of its own:
// a wrong value is reported as failing the constraint and nothing more.
def CO_TypesAttr : Attr<Q_TypeArrayAttr.predicate, ""> {
  let storageType = "::Q::TypeArrayAttr";
  let returnType = "::Q::TypeArrayAttr";
  let convertFromStorage = "$_self";
}

// The callee of an async call: a function value.
defvar CO_CalleeAttr = BROX_TypedAttrOf<BROX_FuncTypeGeneratorType>;

// The interfaces of the two calls. The callee is concretised through the
// rewriter, so that pattern drivers see the change.
defvar CO_CallInterfaces = [
    BROX_BROXCallOpInterface,
    DeclareOpInterfaceMethods<BROX_GeneratorUserOpInterface,
                              ["concretizeCallee"]>];

defvar CO_CallDeclarations = [{
  ::Q::BROX::InlinePreparation prepInline(::mlir::RewriterBase &rewriter);
  /// The callee's type; null when the callee is missing or not a function
  /// value.
  ::Q::BROX::FuncTypeGeneratorType getCalleeType();
}];

//===----------------------------------------------------------------------===//
// Operations
//===----------------------------------------------------------------------===//

def CO_AwaitOp : CO_Op<"await"> {
  let summary = "Waits for a coroutine and yields its results";
  let description = [{
    Waits until the coroutine has finished and yields its results. The
    operands after the coroutine are its slots, the result slot first, then
    the error slot of a raising callee: the reverse of the order in which
    the callee's signature has them.
  }];
  let arguments = (ins CO_CoroutineType:$coroutine,
                       Variadic<BROX_NonTokenType>:$slots);
  let results = (outs Variadic<BROX_NonTokenType>:$results);
  let assemblyFormat =
      "operands attr-dict `:` functional-type(operands, results)";
  let hasCanonicalizeMethod = 1;
}

def CO_AwaitChainOp : CO_Op<"await_chain"> {
  let summary = "Waits until a runtime chain completes";
  let description = [{
    Waits until the chain whose slot is at `chain` completes, as awaiting a
    task started on another worker does. A coroutine suspends and the
    chain's completion resumes it, so the worker it ran on goes on with
    other work; a synchronous function blocks instead.
  }];
  let arguments = (ins CO_Pointer:$chain);
  let assemblyFormat = "$chain attr-dict `:` type($chain)";
}

def CO_DestroyOp : CO_Op<"destroy"> {
  let summary = "Releases a coroutine and its storage";
  let arguments = (ins Arg<CO_CoroutineType, "", [MemFree]>:$coroutine);
  let assemblyFormat = "$coroutine attr-dict";
}

def CO_DiscardedOp : CO_Op<"discarded"> {
  let summary = "Whether the coroutine runs only to be released";
  let description = [{
    True when the surrounding coroutine was destroyed before it ever ran and
    is entered only so that its body releases what it owns, the values of
    its owned arguments. A body that owns such values tests this first and
    returns at once when it holds. Only a test at the top of a coroutine
    body (an async function's or a `co.execute`'s) can be true: one that
    inlining has moved into another body is false.
  }];
  // It reads the frame and marks it started: it is neither moved nor
  // erased.
  let results = (outs BROX_ScalarBoolType:$discarded);
  let assemblyFormat = "attr-dict `:` type($discarded)";
  let hasCanonicalizeMethod = 1;
  let builders = [
    OpBuilder<(ins), [{
      $_state.addTypes(
          ::Q::BROX::SIMDType::getScalarBoolType($_builder.getContext()));
    }]>,
  ];
}

def CO_ExecuteOp : CO_Op<"execute", [
    SingleBlock, DebugInfo_ScopedLocation, DebugInfo_SubprogramScoped,
    DeclareOpInterfaceMethods<BROX_FunctionLike>,
    DebugInfo_InlinedSubprogramScoped,
    DeclareOpInterfaceMethods<InferTypeOpInterface>]> {
  let summary = "A coroutine whose body is written inline";
  let description = [{
    Allocates a coroutine that runs the body and yields its handle. The
    body's returns produce the values listed in `types`. Its block takes no
    argument, the result slot (`byref_result`), or the error slot
    (`byref_error`) and then the result slot.
  }];
  let arguments = (ins CO_TypesAttr:$types);
  let results = (outs Res<CO_CoroutineType, "", [MemAlloc]>:$coroutine);
  let regions = (region SizedRegion<1>:$bodyRegion);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "::mlir::TypeRange":$types), [{
      $_state.getOrAddProperties<Properties>().types =
          ::Q::TypeArrayAttr::get($_builder.getContext(),
                                  ::llvm::to_vector(types));
      (void)$_state.addRegion();
      $_state.addTypes(::Q::BROX::CO::CoroutineType::get(
          $_builder.getContext()));
    }]>,
  ];
}

def CO_GetByRefErrorAndResultOp : CO_Op<"get_byref_error_result", [
    DeclareOpInterfaceMethods<OpAsmOpInterface, ["getAsmResultNames"]>]> {
  let summary = "The slots registered in a coroutine";
  let description = [{
    Reads back the result slot and, for a raising coroutine, the error slot
    that `co.set_byref_error_result` registered.
  }];
  let arguments = (ins Arg<CO_CoroutineType, "", [MemRead]>:$coroutine);
  let results = (outs CO_Pointer:$resultSlot,
                      Optional<CO_Pointer>:$errorSlot);
  let assemblyFormat = "$coroutine attr-dict `:` type(results)";
}

def CO_GetCallbackPtrOp : CO_Op<"get_callback_ptr", [Pure]> {
  let summary = "The coroutine's callback record";
  let description = [{
    A pointer to the record where whoever awaits the coroutine leaves what
    to call when it completes.
  }];
  let arguments = (ins CO_CoroutineType:$coroutine);
  let results = (outs CO_Pointer:$callback);
  let assemblyFormat = "$coroutine attr-dict `:` type($callback)";
}

def CO_GetResultsOp : CO_Op<"get_results"> {
  let summary = "The values a finished coroutine returned";
  let arguments = (ins Arg<CO_CoroutineType, "", [MemRead]>:$coroutine);
  let results = (outs Variadic<BROX_NonTokenType>:$results);
  let assemblyFormat = "$coroutine attr-dict (`:` type($results)^)?";
}

def CO_HandleOp : CO_Op<"handle", [
    DeclareOpInterfaceMethods<InferTypeOpInterface>]> {
  let summary = "The coroutine of the surrounding function";
  let description = [{
    The handle of the coroutine that the surrounding function produces;
    `types` lists that coroutine's results.
  }];
  let arguments = (ins CO_TypesAttr:$types);
  let results = (outs CO_CoroutineType:$coroutine);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
}

def CO_HotInvokeOp : CO_Op<"hot_invoke", CO_CallInterfaces> {
  let summary = "Calls an async function and completes it in place";
  let description = [{
    Passes the callee's whole argument list, its async return slots
    included, and yields the callee's results.
  }];
  let arguments = (ins CO_CalleeAttr:$callee,
                       Variadic<BROX_NonTokenType>:$arguments);
  let results = (outs Variadic<BROX_NonTokenType>:$results);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let extraClassDeclaration = CO_CallDeclarations;
}

def CO_InvokeOp : CO_Op<"invoke",
                        !listconcat(CO_CallInterfaces,
                                    [DeclareOpInterfaceMethods<
                                        InferTypeOpInterface>])> {
  let summary = "Starts an async function as a coroutine";
  let description = [{
    Passes the callee's arguments without its async return slots and yields
    the handle of the coroutine that runs the call.
  }];
  let arguments = (ins CO_CalleeAttr:$callee,
                       Variadic<BROX_NonTokenType>:$arguments);
  let results = (outs CO_CoroutineType:$coroutine);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let extraClassDeclaration = CO_CallDeclarations;
}

def CO_ResumeOp : CO_Op<"resume"> {
  let summary = "The resume function of a coroutine";
  let description = [{
    A function value that continues the coroutine when called with its
    handle.
  }];
  let arguments = (ins CO_CoroutineType:$coroutine);
  let results = (outs BROX_FuncTypeGeneratorType:$result);
  let assemblyFormat = "$coroutine attr-dict `:` type($result)";
}

def CO_SetByRefErrorAndResultOp : CO_Op<"set_byref_error_result"> {
  let summary = "Tells a coroutine where to store its result and error";
  let arguments = (ins Arg<CO_CoroutineType, "", [MemWrite]>:$coroutine,
                       CO_Pointer:$result, Optional<CO_Pointer>:$error);
  let assemblyFormat = [{
    $coroutine `(` $result (`,` $error^)? `)` attr-dict `:` type(operands)
  }];
}

def CO_SetResultsOp : CO_Op<"set_results"> {
  let summary = "Stores the results of a coroutine";
  let arguments = (ins Arg<CO_CoroutineType, "", [MemWrite]>:$coroutine,
                       Variadic<BROX_NonTokenType>:$values);
  let assemblyFormat = [{
    $coroutine `(` $values `)` attr-dict (`:` type($values)^)?
  }];
}

def CO_SuspendEndOp : CO_Op<"suspend.end", [
    HasParent<"::Q::BROX::CO::SuspendOp">, Pure, Terminator]> {
  let summary = "Ends the body of a suspension point";
  let assemblyFormat = "attr-dict";
}

def CO_SuspendOp : CO_Op<"suspend", [
    DeclareOpInterfaceMethods<OpAsmOpInterface,
                              ["getAsmBlockArgumentNames"]>]> {
  let summary = "A point where the current coroutine suspends";
  let description = [{
    Runs the body, whose block argument, when there is one, is the current
    coroutine's handle; execution continues after the operation when the
    coroutine is resumed. The async lowering numbers the suspension points
    with the discardable attribute `co.resume_index`.
  }];
  let regions = (region AnyRegion:$body);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let extraClassDeclaration = [{
    /// The number the async lowering gave this suspension point, if any.
    std::optional<uint32_t> getResumeIndex();
    /// Numbers the suspension point; `index` must be at least 1.
    void setResumeIndex(uint32_t index);
  }];
}

#endif // DIALECT_CO_IR_COOPS_TD
