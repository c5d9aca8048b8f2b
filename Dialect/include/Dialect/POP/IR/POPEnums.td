//===- POPEnums.td - Enumerations of pop -------------------*- tablegen -*-===//
//
// The nine closed vocabularies of the dialect. Their numbers are stored in
// bytecode and never change; the fast-math bits and the read-modify-write
// operators equal those of MLIR's LLVM dialect, the atomic orderings do not.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_POP_IR_POPENUMS_TD
#define DIALECT_POP_IR_POPENUMS_TD

include "mlir/IR/EnumAttr.td"

def POP_FMFnone : I32BitEnumAttrCaseNone<"none">;
def POP_FMFnnan : I32BitEnumAttrCaseBit<"nnan", 0>;
def POP_FMFninf : I32BitEnumAttrCaseBit<"ninf", 1>;
def POP_FMFnsz : I32BitEnumAttrCaseBit<"nsz", 2>;
def POP_FMFarcp : I32BitEnumAttrCaseBit<"arcp", 3>;
def POP_FMFcontract : I32BitEnumAttrCaseBit<"contract", 4>;
def POP_FMFafn : I32BitEnumAttrCaseBit<"afn", 5>;
def POP_FMFreassoc : I32BitEnumAttrCaseBit<"reassoc", 6>;
def POP_FMFfast : I32BitEnumAttrCaseGroup<"fast", [POP_FMFnnan, POP_FMFninf,
    POP_FMFnsz, POP_FMFarcp, POP_FMFcontract, POP_FMFafn, POP_FMFreassoc]>;

def POP_FastmathFlags : I32BitEnumAttr<"FastmathFlags", "fastmath flags", [
    POP_FMFnone, POP_FMFnnan, POP_FMFninf, POP_FMFnsz, POP_FMFarcp,
    POP_FMFcontract, POP_FMFafn, POP_FMFreassoc, POP_FMFfast]> {
  let separator = "|";
  let cppNamespace = "::Q::BROX::POP";
  let genSpecializedAttr = 0;
  let printBitEnumPrimaryGroups = 1;
}

def POP_GlobalAllocAddressSpace : I32EnumAttr<"GlobalAllocAddressSpace",
    "pop.global_alloc address space", [
    I32EnumAttrCase<"ignore", 0>,
    I32EnumAttrCase<"gpu_shared", 1>]> {
  let cppNamespace = "::Q::BROX::POP";
  let genSpecializedAttr = 0;
}

def POP_AtomicOrdering : I32EnumAttr<"AtomicOrdering",
    "pop.atomic_cmp_xchg atomic ordering", [
    I32EnumAttrCase<"not_atomic", 0>,
    I32EnumAttrCase<"unordered", 1>,
    I32EnumAttrCase<"monotonic", 2>,
    I32EnumAttrCase<"acquire", 3>,
    I32EnumAttrCase<"release", 4>,
    I32EnumAttrCase<"acq_rel", 5>,
    I32EnumAttrCase<"seq_cst", 6>]> {
  let cppNamespace = "::Q::BROX::POP";
  let genSpecializedAttr = 0;
}

def POP_AtomicBinOp : I32EnumAttr<"AtomicBinOp", "pop.atomic.rmw operator", [
    I32EnumAttrCase<"xchg", 0>,
    I32EnumAttrCase<"add", 1>,
    I32EnumAttrCase<"sub", 2>,
    I32EnumAttrCase<"_and", 3, "and">,
    I32EnumAttrCase<"nand", 4>,
    I32EnumAttrCase<"_or", 5, "or">,
    I32EnumAttrCase<"_xor", 6, "xor">,
    I32EnumAttrCase<"max", 7>,
    I32EnumAttrCase<"min", 8>]> {
  let cppNamespace = "::Q::BROX::POP";
  let genSpecializedAttr = 0;
}

// The operator and predicate kinds of the literal expressions.
def POP_IntLiteralBinKind : I32EnumAttr<"IntLiteralBinKind",
    "integer literal operator", [
    I32EnumAttrCase<"add", 0>,
    I32EnumAttrCase<"sub", 1>,
    I32EnumAttrCase<"mul", 2>,
    I32EnumAttrCase<"floordiv", 3>,
    I32EnumAttrCase<"mod", 4>,
    I32EnumAttrCase<"lshift", 5>,
    I32EnumAttrCase<"rshift", 6>,
    I32EnumAttrCase<"_and", 7, "and">,
    I32EnumAttrCase<"_or", 8, "or">,
    I32EnumAttrCase<"_xor", 9, "xor">,
    I32EnumAttrCase<"pow", 10>]> {
  let cppNamespace = "Q::BROX::POP";
  let genSpecializedAttr = 0;
}

def POP_IntLiteralCmpPred : I32EnumAttr<"IntLiteralCmpPred",
    "integer literal comparison predicate", [
    I32EnumAttrCase<"eq", 0>,
    I32EnumAttrCase<"ne", 1>,
    I32EnumAttrCase<"lt", 2>,
    I32EnumAttrCase<"le", 3>,
    I32EnumAttrCase<"gt", 4>,
    I32EnumAttrCase<"ge", 5>]> {
  let cppNamespace = "Q::BROX::POP";
  let genSpecializedAttr = 0;
}

def POP_FloatLiteralSpecialValues : I32EnumAttr<"FloatLiteralSpecialValues",
    "kind of float literal value", [
    I32EnumAttrCase<"normal", 0>,
    I32EnumAttrCase<"neg_zero", 1>,
    I32EnumAttrCase<"inf", 2>,
    I32EnumAttrCase<"neg_inf", 3>,
    I32EnumAttrCase<"nan", 4>]> {
  let cppNamespace = "Q::BROX::POP";
  let genSpecializedAttr = 0;
}

def POP_FloatLiteralBinKind : I32EnumAttr<"FloatLiteralBinKind",
    "float literal operator", [
    I32EnumAttrCase<"add", 0>,
    I32EnumAttrCase<"sub", 1>,
    I32EnumAttrCase<"mul", 2>,
    I32EnumAttrCase<"truediv", 3>,
    I32EnumAttrCase<"floordiv", 4>]> {
  let cppNamespace = "Q::BROX::POP";
  let genSpecializedAttr = 0;
}

def POP_FloatLiteralCmpPred : I32EnumAttr<"FloatLiteralCmpPred",
    "float literal comparison predicate", [
    I32EnumAttrCase<"eq", 0>,
    I32EnumAttrCase<"ne", 1>,
    I32EnumAttrCase<"lt", 2>,
    I32EnumAttrCase<"le", 3>,
    I32EnumAttrCase<"gt", 4>,
    I32EnumAttrCase<"ge", 5>]> {
  let cppNamespace = "Q::BROX::POP";
  let genSpecializedAttr = 0;
}

#endif // DIALECT_POP_IR_POPENUMS_TD
