//===- BROXEnums.td - Enumerations of the brox dialect -----*- tablegen -*-===//
//
// The closed value sets that core attributes, types and operations store.
// Numeric values are part of the bytecode and must never change.
//
// No enumeration generates a specialised integer attribute of its own except
// `InlineLevel`, whose attribute is exactly the view the generator builds (a
// signless i32 holding a valid level): the brox attributes that carry the
// other enumerations are dialect attributes with their own syntax.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXENUMS_TD
#define BROX_BROXENUMS_TD

include "mlir/IR/EnumAttr.td"

// The qualified name shows in the generated parse messages, so it is spelled
// per enumeration where the messages need it.
class BROX_I32Enum<string name, string summary, list<I32EnumAttrCase> cases,
                   string namespace = "::Q::BROX">
    : I32EnumAttr<name, summary, cases> {
  let cppNamespace = namespace;
  let genSpecializedAttr = 0;
}

def BROX_EmitAs : BROX_I32Enum<"EmitAs", "How a module is emitted", [
  I32EnumAttrCase<"Asm", 0, "asm">,
  I32EnumAttrCase<"LLVM", 1, "llvm">,
  I32EnumAttrCase<"LLVMOpt", 2, "llvm-opt">,
  I32EnumAttrCase<"Object", 3, "object">,
  I32EnumAttrCase<"LLVMBitcode", 4, "llvm-bitcode">,
  I32EnumAttrCase<"LLVMOptBitcode", 5, "llvm-opt-bitcode">
]>;

def BROX_ArgConvention
    : BROX_I32Enum<"ArgConvention", "Function argument convention", [
  I32EnumAttrCase<"read", 0>,
  I32EnumAttrCase<"read_mem", 1>,
  I32EnumAttrCase<"owned", 2>,
  I32EnumAttrCase<"owned_in_mem", 3>,
  I32EnumAttrCase<"deinit_mem", 4>,
  I32EnumAttrCase<"mut", 5>,
  I32EnumAttrCase<"ref", 6>,
  I32EnumAttrCase<"mutref", 7>,
  I32EnumAttrCase<"byref_result", 8>,
  I32EnumAttrCase<"byref_error", 9>
]>;

def BROX_ClosureMethod
    : BROX_I32Enum<"ClosureMethod", "A method of a closure", [
  I32EnumAttrCase<"call", 0>,
  I32EnumAttrCase<"del", 1>,
  I32EnumAttrCase<"move", 2>,
  I32EnumAttrCase<"copy", 3>,
  I32EnumAttrCase<"none", 4>
], "Q::BROX">;

def BROX_CmpPredicate
    : BROX_I32Enum<"CmpPredicate", "A comparison predicate", [
  I32EnumAttrCase<"eq", 0>,
  I32EnumAttrCase<"ne", 1>,
  I32EnumAttrCase<"lt", 2>,
  I32EnumAttrCase<"gt", 3>,
  I32EnumAttrCase<"le", 4>,
  I32EnumAttrCase<"ge", 5>
]>;

// The default level has no keyword: the function syntax writes nothing for it.
def BROX_InlineLevel : I32EnumAttr<"InlineLevel", "An inline level", [
  I32EnumAttrCase<"Default", 0, "">,
  I32EnumAttrCase<"AlwaysInline", 1, "always_inline">,
  I32EnumAttrCase<"AlwaysInlineNoDebug", 2, "always_inline_no_debug">,
  I32EnumAttrCase<"AlwaysInlineBuiltin", 3, "always_inline_builtin">,
  I32EnumAttrCase<"NoInline", 4, "no_inline">
]> {
  let cppNamespace = "::Q::BROX";
}

// Codes 15, 28 to 33 and 38 are retired and must stay unused.
def BROX_POC : BROX_I32Enum<"POC", "A parameter operator code", [
  I32EnumAttrCase<"add", 0>,
  I32EnumAttrCase<"mul", 1>,
  I32EnumAttrCase<"mul_no_wrap", 2>,
  I32EnumAttrCase<"and_", 3, "and">,
  I32EnumAttrCase<"or_", 4, "or">,
  I32EnumAttrCase<"xor_", 5, "xor">,
  I32EnumAttrCase<"max", 6>,
  I32EnumAttrCase<"min", 7>,
  I32EnumAttrCase<"shl", 8>,
  I32EnumAttrCase<"shr", 9>,
  I32EnumAttrCase<"div", 10>,
  I32EnumAttrCase<"mod", 11>,
  I32EnumAttrCase<"eq", 12>,
  I32EnumAttrCase<"lt", 13>,
  I32EnumAttrCase<"le", 14>,
  I32EnumAttrCase<"cond", 16>,
  I32EnumAttrCase<"current_target", 17>,
  I32EnumAttrCase<"target_has_feature", 18>,
  I32EnumAttrCase<"target_get_field", 19>,
  I32EnumAttrCase<"accelerator_arch", 20>,
  I32EnumAttrCase<"cross_compilation", 21>,
  I32EnumAttrCase<"get_env", 22>,
  I32EnumAttrCase<"get_sizeof", 23>,
  I32EnumAttrCase<"get_alignof", 24>,
  I32EnumAttrCase<"apply", 25>,
  I32EnumAttrCase<"apply_result_slot", 26>,
  I32EnumAttrCase<"rebind", 27>,
  I32EnumAttrCase<"ptr_bitcast", 34>,
  I32EnumAttrCase<"load_from_mem", 35>,
  I32EnumAttrCase<"variadic_ptr_map", 36>,
  I32EnumAttrCase<"variadic_ptrremove_map", 37>,
  I32EnumAttrCase<"attr_to_str", 39>,
  I32EnumAttrCase<"data_to_str", 40>,
  I32EnumAttrCase<"string_address", 41>,
  I32EnumAttrCase<"str_concat", 42>,
  I32EnumAttrCase<"function_get_arg_types", 43>,
  I32EnumAttrCase<"div_s", 44>,
  I32EnumAttrCase<"div_u", 45>,
  I32EnumAttrCase<"ceil_div_s", 46>,
  I32EnumAttrCase<"ceil_div_u", 47>,
  I32EnumAttrCase<"floor_div_s", 48>,
  I32EnumAttrCase<"rem_s", 49>,
  I32EnumAttrCase<"rem_u", 50>
]>;

def BROX_PassingKind
    : BROX_I32Enum<"PassingKind", "How an argument or parameter is allowed to be passed", [
  I32EnumAttrCase<"pos_or_kw", 0>,
  I32EnumAttrCase<"pos", 1>,
  I32EnumAttrCase<"kw", 2>,
  I32EnumAttrCase<"implicit", 3>,
  I32EnumAttrCase<"inferred", 4>
]>;

def BROX_TailKind : BROX_I32Enum<"TailKind", "A tail-call kind", [
  I32EnumAttrCase<"none", 0>,
  I32EnumAttrCase<"musttail", 1>,
  I32EnumAttrCase<"notail", 2>,
  I32EnumAttrCase<"tail", 3>
]>;

def BROX_VariadicKind
    : BROX_I32Enum<"VariadicKind", "Whether an argument is a homogenous variadic or pack", [
  I32EnumAttrCase<"not_vararg", 0>,
  I32EnumAttrCase<"pos_vararg", 1>,
  I32EnumAttrCase<"pack_vararg", 2>,
  I32EnumAttrCase<"kw_vararg", 3>
]>;

def BROX_ExportKind : BROX_I32Enum<"ExportKind", "Whether a symbol is exported", [
  I32EnumAttrCase<"not_exported", 0>,
  I32EnumAttrCase<"exported", 1>
]>;

// The summary shows in the messages of the kind's field parser.
def BROX_SugarKind : BROX_I32Enum<"SugarKind",
    "What kind of sugar a SugarAttr was formed from", [
  I32EnumAttrCase<"aibuiltin", 0>,
  I32EnumAttrCase<"preserved", 1>,
  I32EnumAttrCase<"member_alias", 2>,
  I32EnumAttrCase<"alias", 3>
]>;

// The effect flags of a function. `Q::BROX::FnEffects` names this set.
def BROX_FnEffects : I16BitEnumAttr<"FnEffects", "Effects of a function", [
  I16BitEnumAttrCaseNone<"none">,
  I16BitEnumAttrCaseBit<"throws", 0>,
  I16BitEnumAttrCaseBit<"async", 1>,
  I16BitEnumAttrCaseBit<"capturing", 2>,
  I16BitEnumAttrCaseBit<"refresult", 5>,
  I16BitEnumAttrCaseBit<"cabi", 9>
]> {
  let cppNamespace = "::Q::BROX::impl";
  let genSpecializedAttr = 0;
  let separator = "|";
}

#endif // BROX_BROXENUMS_TD
