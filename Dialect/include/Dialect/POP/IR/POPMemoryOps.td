//===- POPMemoryOps.td - The memory operations of pop ------*- tablegen -*-===//
//
// The 19 operations that touch memory or reach outside the module: loads,
// stores and copies, stack allocation with its lifetime markers, aligned
// heap allocation, globals and compiler globals, external symbols and
// calls, inline assembly, atomics and fences, and LLVM intrinsic calls.
// Arguments are declared in the order in which their constraints are
// checked; the properties are stored in the order of their names. The
// hand-written parts live in Dialect/lib/POP/IR/POPMemoryOps.cpp.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_POP_IR_POPMEMORYOPS_TD
#define DIALECT_POP_IR_POPMEMORYOPS_TD

include "Dialect/POP/IR/POPOpBase.td"

//===----------------------------------------------------------------------===//
// Constraints of the memory operations
//===----------------------------------------------------------------------===//

class POP_MemPointerTo<string predicate, string summary>
    : Type<CPred<"::Q::BROX::POP::" # predicate # "($_self)">,
           "pointer to " # summary, "::Q::BROX::PointerType">;
class POP_MemScalar<string predicate, string summary>
    : Type<CPred<"::Q::BROX::POP::" # predicate # "($_self)">, summary,
           "::Q::BROX::SIMDType">;

defvar POP_ArithmeticSummary = "whose type is an arithmetic dtype";
defvar POP_ExchangeableSummary =
    "a pointer or a scalar whose type is unbound, index, or integral dtype";

def POP_ArithmeticPointerType
    : POP_MemPointerTo<"isArithmeticScalarPointer", POP_ArithmeticSummary>;
def POP_ArithmeticScalarType
    : POP_MemScalar<"isArithmeticScalar", POP_ArithmeticSummary>;
// A compare-exchange swaps integers or pointers.
def POP_ExchangeablePointerType
    : POP_MemPointerTo<"isExchangeablePointer", POP_ExchangeableSummary>;
def POP_ExchangeableType
    : Type<CPred<"::Q::BROX::POP::isExchangeable($_self)">,
           POP_ExchangeableSummary>;
def POP_CmpXchgResultType
    : Type<CPred<"::Q::BROX::POP::isCmpXchgResult($_self)">,
           "a resolved BROX struct type with any integer or pointer followed "
           "by a boolean", "::Q::BROX::StructType">;

def POP_FlagParamProp : BROX_TypedAttrOf<I1>;
def POP_StringParamProp : BROX_TypedAttrOf<BROX_StringValueType>;

def POP_DefaultOrderingProp
    : DefaultValuedAttr<POP_AtomicOrderingAttr,
                        "::Q::BROX::POP::AtomicOrdering::not_atomic">;

// The entry points of an operation with `BytecodeDelegate`, after its
// `Payload`.
defvar POP_MemPayloadDecls = [{
  ::Q::ErrorOrSuccess compile(Payload &payload, ::Q::TargetInfoAttr target);
  ::Q::ErrorOrSuccess
  parametric_compile(Payload &payload, ::Q::TargetInfoAttr target,
                     ::llvm::ArrayRef<::mlir::Attribute> operands,
                     ::Q::ParametricInterpreterState &state);
  ::Q::ErrorTreeOrSuccess interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                                    const Payload &payload,
                                    ::Q::InterpreterState &state);
  ::Q::ErrorTreeOrSuccess
  parametric_interpret(::llvm::ArrayRef<::mlir::Attribute> operands,
                       const Payload &payload,
                       ::Q::ParametricInterpreterState &state);
}];

// The element type of the pointer `$_self`.
defvar POP_PointeeOf =
    "::llvm::cast<::Q::BROX::PointerType>($_self).getElementType()";

// The slots of pop.compiler.global_load and pop.compiler.global_store: a
// resource of their own, so that a load is neither merged with another
// across a store nor kept alive by unrelated memory.
def POP_CompilerGlobalResource
    : Resource<"::Q::BROX::POP::CompilerGlobalResource">;

//===----------------------------------------------------------------------===//
// Loads, stores and memory copies
//===----------------------------------------------------------------------===//

def POP_LoadOp : POP_Op<"load", [
    DeclareOpInterfaceMethods<MemoryEffectsOpInterface>,
    TypesMatchWith<"pointer element type", "ptr", "result", POP_PointeeOf>,
    DeclareOpInterfaceMethods<InferTypeOpInterface>, InterpreterDelegate,
    ReadsUnboxedInterpreterValues]> {
  let summary = "Reads the value a pointer points to";
  let arguments = (ins OptionalAttr<POP_IndexParamProp>:$alignment,
                       POP_FlagParamProp:$isVolatile,
                       POP_FlagParamProp:$isInvariant,
                       POP_FlagParamProp:$isNonTemporal,
                       POP_DefaultOrderingProp:$ordering,
                       OptionalAttr<POP_StringParamProp>:$syncscope,
                       POP_PointerType:$ptr);
  let results = (outs BROX_NonTokenType:$result);
  let assemblyFormat = [{
    custom<KeywordFlag>($isVolatile, "\"volatile\"")
    custom<KeywordFlag>($isInvariant, "\"invariant\"")
    custom<KeywordFlag>($isNonTemporal, "\"nontemporal\"")
    custom<AtomicAccess>($ordering, $syncscope, $ptr)
    (`align` `<` custom<IndexParamValue>($alignment)^ `>`)?
    attr-dict `:` qualified(type($ptr))
  }];
  let builders = [
    OpBuilder<(ins "::mlir::Value":$ptr,
                   "std::optional<unsigned>":$alignment, "bool":$isVolatile,
                   "bool":$isInvariant, "bool":$isNonTemporal,
                   "::Q::BROX::POP::AtomicOrdering":$ordering,
                   "::mlir::StringAttr":$syncscope)>,
    OpBuilder<(ins "::mlir::Value":$ptr, "::mlir::TypedAttr":$alignment,
                   "::mlir::TypedAttr":$isVolatile,
                   "::mlir::TypedAttr":$isInvariant,
                   "::mlir::TypedAttr":$isNonTemporal,
                   "::Q::BROX::POP::AtomicOrdering":$ordering,
                   "::mlir::TypedAttr":$syncscope)>];
  let skipDefaultBuilders = 1;
  let hasVerifier = 1;
  let hasFolder = 1;
  let hasCanonicalizeMethod = 1;
  let extraClassDeclaration = POP_InterpretDecls;
}

def POP_StoreOp : POP_Op<"store", [
    DeclareOpInterfaceMethods<MemoryEffectsOpInterface>,
    TypesMatchWith<"pointer element type", "ptr", "value", POP_PointeeOf>,
    InterpreterDelegate, ReadsUnboxedInterpreterValues]> {
  let summary = "Writes a value through a pointer";
  let arguments = (ins OptionalAttr<POP_IndexParamProp>:$alignment,
                       POP_FlagParamProp:$isVolatile,
                       POP_FlagParamProp:$isNonTemporal,
                       POP_DefaultOrderingProp:$ordering,
                       OptionalAttr<POP_StringParamProp>:$syncscope,
                       BROX_NonTokenType:$value, POP_PointerType:$ptr);
  let assemblyFormat = [{
    custom<KeywordFlag>($isVolatile, "\"volatile\"")
    custom<KeywordFlag>($isNonTemporal, "\"nontemporal\"")
    custom<AtomicAccess>($ordering, $syncscope, $value) `,` $ptr
    (`align` `<` custom<IndexParamValue>($alignment)^ `>`)?
    attr-dict `:` qualified(type($ptr))
  }];
  let builders = [
    OpBuilder<(ins "::mlir::Value":$value, "::mlir::Value":$ptr,
                   "std::optional<unsigned>":$alignment, "bool":$isVolatile,
                   "bool":$isNonTemporal,
                   "::Q::BROX::POP::AtomicOrdering":$ordering,
                   "::mlir::StringAttr":$syncscope)>,
    OpBuilder<(ins "::mlir::Value":$value, "::mlir::Value":$ptr,
                   "::mlir::TypedAttr":$alignment,
                   "::mlir::TypedAttr":$isVolatile,
                   "::mlir::TypedAttr":$isNonTemporal,
                   "::Q::BROX::POP::AtomicOrdering":$ordering,
                   "::mlir::TypedAttr":$syncscope)>];
  let skipDefaultBuilders = 1;
  let hasVerifier = 1;
  let hasCanonicalizeMethod = 1;
  let extraClassDeclaration = POP_InterpretDecls;
}

def POP_MemcpyOp : POP_Op<"memcpy", [
    DeclareOpInterfaceMethods<MemoryEffectsOpInterface>, InterpreterDelegate]> {
  let summary = "Copies a number of bytes between two pointers";
  let arguments = (ins POP_FlagParamProp:$isVolatile,
                       POP_PointerType:$dst, POP_PointerType:$src,
                       Index:$len);
  let assemblyFormat = [{
    custom<KeywordFlag>($isVolatile, "\"volatile\"") $dst `,` $src `,` $len
    attr-dict `:` qualified(type($src)) `->` qualified(type($dst))
  }];
  let builders = [
    OpBuilder<(ins "::mlir::Value":$dst, "::mlir::Value":$src,
                   "::mlir::Value":$len, "bool":$isVolatile)>];
  let hasVerifier = 1;
  let extraClassDeclaration = POP_InterpretDecls;
}

//===----------------------------------------------------------------------===//
// Stack allocation and lifetime markers
//===----------------------------------------------------------------------===//

def POP_StackAllocationOp : POP_Op<"stack_allocation", [BytecodeDelegate]> {
  let summary = "Stack memory for a number of elements";
  let arguments = (ins POP_IndexParamProp:$count,
                       OptionalAttr<POP_IndexParamProp>:$alignment,
                       UnitAttr:$markedLifetimes);
  let results = (outs Res<POP_PointerType, "", [MemAlloc]>:$result);
  let assemblyFormat = [{
    custom<IndexParamValue>($count) `x` custom<AllocationType>(type($result))
    (`align` custom<IndexParamValue>($alignment)^)?
    (`marked` $markedLifetimes^)?
    attr-dict
  }];
  let builders = [
    OpBuilder<(ins "::mlir::Type":$resultType, "int64_t":$count,
                   "::mlir::TypedAttr":$alignment, "bool":$markedLifetimes)>];
  let hasVerifier = 1;
  let extraClassDeclaration = !strconcat([{
    /// The bytes and alignment of the allocation; an alignment of 0 marks
    /// a payload compiled without a target.
    struct Payload {
      int32_t size;
      int32_t alignment;
    };
  }], POP_MemPayloadDecls);
}

class POP_LifetimeMarkerOp<string mnemonic>
    : POP_Op<mnemonic, [DeclareOpInterfaceMethods<MemoryEffectsOpInterface>,
                        InterpreterDelegate, ReadsUnboxedInterpreterValues]> {
  let arguments = (ins Variadic<POP_PointerType>:$allocations);
  let assemblyFormat = [{
    attr-dict `(` $allocations `)` (`:` qualified(type($allocations))^)?
  }];
  let hasVerifier = 1;
  let extraClassDeclaration = POP_InterpretDecls;
}

def POP_StackAllocLifetimeStartOp
    : POP_LifetimeMarkerOp<"stack_alloc.lifetime.start"> {
  let summary = "Where marked stack allocations become live";
}
def POP_StackAllocLifetimeEndOp
    : POP_LifetimeMarkerOp<"stack_alloc.lifetime.end"> {
  let summary = "Where marked stack allocations stop being live";
}

//===----------------------------------------------------------------------===//
// Aligned heap allocation
//===----------------------------------------------------------------------===//

def POP_AlignedAllocOp : POP_Op<"aligned_alloc", [InterpreterDelegate]> {
  let summary = "Heap memory of a run-time size and alignment";
  let arguments = (ins Index:$align, Index:$size);
  let results = (outs Res<POP_PointerType, "", [MemAlloc]>:$ptr);
  let assemblyFormat = "$align `,` $size attr-dict `:` type($ptr)";
  let extraClassDeclaration = POP_InterpretDecls;
}

def POP_AlignedFreeOp : POP_Op<"aligned_free", [InterpreterDelegate]> {
  let summary = "Gives back memory of pop.aligned_alloc";
  let arguments = (ins Arg<POP_PointerType, "", [MemFree]>:$ptr);
  let assemblyFormat = "$ptr attr-dict `:` type($ptr)";
  let hasCanonicalizeMethod = 1;
  let extraClassDeclaration = POP_InterpretDecls;
}

//===----------------------------------------------------------------------===//
// Globals
//===----------------------------------------------------------------------===//

def POP_GlobalAllocOp : POP_Op<"global_alloc", [AlwaysSpeculatable,
                                                BytecodeDelegate]> {
  let summary = "A named module-level variable";
  let arguments = (ins POP_StringParamProp:$name,
                       POP_IndexParamProp:$count,
                       DefaultValuedAttr<POP_GlobalAllocAddressSpaceAttr,
                           "::Q::BROX::POP::GlobalAllocAddressSpace::ignore">:$memoryType,
                       OptionalAttr<POP_IndexParamProp>:$alignment,
                       OptionalAttr<BROX_AnyTypedAttr>:$initializer);
  let results = (outs Res<POP_PointerType, "", [MemAlloc]>:$result);
  let assemblyFormat = [{
    custom<StringParam>($name) custom<IndexParamValue>($count) `x`
    custom<AllocationType>(type($result))
    (`align` custom<IndexParamValue>($alignment)^)?
    custom<Initializer>($initializer, ref(type($result)))
    attr-dict
  }];
  let hasVerifier = 1;
  let extraClassDeclaration = !strconcat([{
    /// The bytes, alignment and address space of the storage.
    struct Payload {
      int32_t size;
      int32_t alignment;
      uint32_t addressSpace;
    };
  }], POP_MemPayloadDecls);
}

def POP_GlobalConstantOp : POP_Op<"global_constant", [
    Pure, InferTypeOpAdaptor,
    PredOpTrait<"pointer element type",
                CPred<"getResult().getType().getElementType() == "
                      "getValueAttr().getType()">>, InterpreterDelegate]> {
  let summary = "A constant in read-only global memory";
  let arguments = (ins BROX_AnyTypedAttr:$value,
                       OptionalAttr<POP_IndexParamProp>:$alignment);
  let results = (outs POP_PointerType:$result);
  let assemblyFormat = [{
    `` custom<GlobalConstantValue>($value)
    (`align` custom<IndexParamValue>($alignment)^)? attr-dict
  }];
  let builders = [
    OpBuilder<(ins "::mlir::TypedAttr":$value,
                   CArg<"::mlir::TypedAttr", "{}">:$alignment)>];
  let skipDefaultBuilders = 1;
  let hasVerifier = 1;
  let extraClassDeclaration = POP_InterpretDecls;
}

def POP_CompilerGlobalLoadOp : POP_Op<"compiler.global_load", [
    AlwaysSpeculatable, MemoryEffects<[MemRead<POP_CompilerGlobalResource>]>,
    InterpreterDelegate]> {
  let summary = "The value a compile-time slot holds";
  let arguments = (ins StrAttr:$name);
  let results = (outs BROX_NonTokenType:$result);
  let assemblyFormat = "$name attr-dict `:` type($result)";
  let extraClassDeclaration = POP_InterpretDecls;
}

def POP_CompilerGlobalStoreOp : POP_Op<"compiler.global_store", [
    MemoryEffects<[MemWrite<POP_CompilerGlobalResource>]>,
    InterpreterDelegate]> {
  let summary = "Records a value in a compile-time slot";
  let arguments = (ins StrAttr:$name, BROX_NonTokenType:$value);
  let assemblyFormat = "$name `,` $value `:` type($value) attr-dict";
  let extraClassDeclaration = POP_InterpretDecls;
}

//===----------------------------------------------------------------------===//
// External symbols, external calls and inline assembly
//===----------------------------------------------------------------------===//

def POP_ExternPointerSymbolOp : POP_Op<"extern_ptr_symbol"> {
  let summary = "The address of an external symbol";
  let arguments = (ins POP_StringParamProp:$name,
                       POP_IndexParamProp:$alignment);
  let results = (outs Res<POP_PointerType, "", [MemAlloc]>:$resSymbol);
  let assemblyFormat = [{
    custom<StringParam>($name) `alignment` `<` custom<IndexParamValue>($alignment) `>`
    attr-dict `:` type($resSymbol)
  }];
  let hasVerifier = 1;
}

def POP_ExternalCallOp : POP_Op<"external_call", [
    DeclareOpInterfaceMethods<SymbolUserOpInterface>, InterpreterDelegate]> {
  let summary = "A call of a C function by name";
  let arguments = (ins POP_StringParamProp:$func,
                       OptionalAttr<POP_IndexParamProp>:$numFixedArgs,
                       OptionalAttr<ArrayAttr>:$funcAttrs,
                       OptionalAttr<DictArrayAttr>:$argAttrs,
                       OptionalAttr<DictionaryAttr>:$resAttrs,
                       OptionalAttr<AnyAttr>:$memory,
                       Variadic<BROX_NonTokenType>:$operands);
  let results = (outs Optional<BROX_NonTokenType>:$result);
  let assemblyFormat = [{
    custom<Callee>($func) `(` $operands `)` attr-dict-with-keyword `:`
    functional-type($operands, results)
  }];
  let extraClassDeclaration = !strconcat([{
    /// The callee's name; `func` must already be a plain string.
    ::mlir::StringAttr getCallee() {
      return ::llvm::cast<::mlir::StringAttr>(getFunc());
    }
  }], POP_InterpretDecls);
  let hasVerifier = 1;
}

def POP_InlineAsmOp : POP_Op<"inline_asm"> {
  let summary = "Target assembly text with its operand constraints";
  let arguments = (ins POP_StringParamProp:$assembly,
                       POP_StringParamProp:$constraints,
                       POP_FlagParamProp:$hasSideEffects,
                       POP_FlagParamProp:$isStackAligned,
                       OptionalAttr<ArrayAttr>:$operandAttrs,
                       Variadic<BROX_NonTokenType>:$operands);
  let results = (outs Variadic<BROX_NonTokenType>:$results);
  let assemblyFormat = [{
    custom<KeywordFlag>($hasSideEffects, "\"side_effecting\"")
    custom<KeywordFlag>($isStackAligned, "\"stack_aligned\"")
    (`operand_attrs` `=` $operandAttrs^)? attr-dict
    custom<StringParam>($assembly) `,` custom<StringParam>($constraints) `,`
    `(` $operands `)` `:` functional-type($operands, results)
  }];
}

//===----------------------------------------------------------------------===//
// Atomic operations and fences
//===----------------------------------------------------------------------===//

def POP_AtomicCmpXchgOp : POP_Op<"atomic.cmpxchg", [
    TypesMatchWith<"pointer element type", "ptr", "cmp", POP_PointeeOf>,
    TypesMatchWith<"pointer element type", "ptr", "val", POP_PointeeOf>,
    TypesMatchWith<"an BROX struct type with any integer or pointer followed "
                   "by a boolean", "ptr", "res",
                   "::Q::BROX::POP::getCmpXChgResultType($_self)">,
    DeclareOpInterfaceMethods<InferTypeOpInterface>]> {
  let summary = "Atomic compare and exchange of a scalar integer or a pointer";
  let arguments = (ins POP_AtomicOrderingAttr:$success_ordering,
                       POP_AtomicOrderingAttr:$failure_ordering,
                       OptionalAttr<POP_StringParamProp>:$syncscope,
                       OptionalAttr<POP_IndexParamProp>:$alignment,
                       UnitAttr:$weak,
                       POP_ExchangeablePointerType:$ptr,
                       POP_ExchangeableType:$cmp,
                       POP_ExchangeableType:$val);
  let results = (outs POP_CmpXchgResultType:$res);
  let assemblyFormat = [{
    (`weak` $weak^)? $ptr `,` $cmp `,` $val
    (`syncscope` `(` custom<StringParam>($syncscope)^ `)`)?
    custom<AtomicOrdering>($success_ordering)
    custom<AtomicOrdering>($failure_ordering)
    (`align` custom<IndexParamValue>($alignment)^)?
    attr-dict `:` qualified(type($ptr))
  }];
  let hasVerifier = 1;
}

def POP_AtomicRMWOp : POP_Op<"atomic.rmw", [
    TypesMatchWith<"pointer element type", "ptr", "val", POP_PointeeOf>,
    TypesMatchWith<"pointer element type", "ptr", "res", POP_PointeeOf>,
    DeclareOpInterfaceMethods<InferTypeOpInterface>]> {
  let summary = "Atomic read-modify-write of a scalar";
  let arguments = (ins POP_AtomicBinOpAttr:$bin_op,
                       POP_AtomicOrderingAttr:$ordering,
                       OptionalAttr<POP_StringParamProp>:$syncscope,
                       POP_ArithmeticPointerType:$ptr,
                       POP_ArithmeticScalarType:$val);
  let results = (outs POP_ArithmeticScalarType:$res);
  let assemblyFormat = [{
    custom<AtomicBinOp>($bin_op) `(` $ptr `,` $val `)`
    (`syncscope` `(` custom<StringParam>($syncscope)^ `)`)?
    custom<AtomicOrdering>($ordering)
    attr-dict `:` qualified(type($ptr))
  }];
}

def POP_FenceOp : POP_Op<"fence"> {
  let summary = "A memory fence";
  let arguments = (ins POP_AtomicOrderingAttr:$ordering,
                       OptionalAttr<StrAttr>:$syncscope);
  let assemblyFormat = [{
    (`syncscope` `(` $syncscope^ `)`)? custom<AtomicOrdering>($ordering)
    attr-dict
  }];
  let hasVerifier = 1;
}

//===----------------------------------------------------------------------===//
// LLVM intrinsic calls
//===----------------------------------------------------------------------===//

def POP_CallLLVMIntrinsicOp : POP_Op<"call_llvm_intrinsic", [
    DeclareOpInterfaceMethods<MemoryEffectsOpInterface>,
    DeclareOpInterfaceMethods<ConditionallySpeculatable>, InterpreterDelegate]> {
  let summary = "A call of an LLVM intrinsic by name";
  let arguments = (ins POP_StringParamProp:$intrin,
                       POP_FastmathFlagsProp<"::Q::BROX::POP::FastmathFlags::none">:$fastmathFlags,
                       POP_FlagParamProp:$hasSideEffects,
                       Variadic<BROX_NonTokenType>:$operands);
  let results = (outs Optional<BROX_NonTokenType>:$result);
  let assemblyFormat = [{
    custom<KeywordFlag>($hasSideEffects, "\"side_effecting\"")
    custom<StringParam>($intrin) `,` `(` $operands `)` attr-dict `:`
    functional-type($operands, results)
  }];
  let extraClassDeclaration = POP_InterpretDecls;
}

#endif // DIALECT_POP_IR_POPMEMORYOPS_TD
