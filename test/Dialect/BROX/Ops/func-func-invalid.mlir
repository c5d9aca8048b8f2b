// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics

// expected-error @+1 {{expected '(' to begin signature}}
brox.func @f {
  brox.return
}

// -----

// expected-error @+1 {{expected a valid input convention}}
brox.func @f(%a: i32 bogus) {
  brox.return
}

// -----

// expected-error @+1 {{either every argument of a function has a name or none has; name them all}}
brox.func @f(%a: i32, i64) {
  brox.return
}

// -----

// expected-error @+1 {{a function with a body names its arguments}}
brox.func @f(i32) {
  brox.return
}

// -----

// The header's attributes are not repeated in the dictionary.
// expected-error @+1 {{attribute 'sym_name' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
brox.func @f() attributes {sym_name = "g"} {
  brox.return
}

// -----

// expected-error @+1 {{attribute 'inlineLevel' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
brox.func @f() attributes {inlineLevel = 1 : i32} {
  brox.return
}

// -----

// A generator for another signature than the header's.
// expected-error @+1 {{attribute 'funcTypeGenerator' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
brox.func @f(%a: i64) attributes {funcTypeGenerator = !brox.generator<(i32) -> () args #brox.pog_list<[<"x", pos, not_vararg>]>>} {
  brox.return
}

// -----

"test.region"() ({
  // expected-error @+1 {{'brox.func' op expects parent op 'builtin.module'}}
  brox.func @f() {
    brox.return
  }
}) : () -> ()

// -----

// expected-error @+1 {{'brox.func' op expects region #0 to have 0 or 1 blocks}}
brox.func @f() {
  brox.return
^bb1:
  brox.return
}

// -----

// expected-error @+1 {{'brox.func' op expects a non-empty block}}
brox.func @f(%a: i32) {
}

// -----

// Required attributes are reported in field order.
// expected-error @+1 {{'brox.func' op requires attribute 'decorators'}}
"brox.func"() <{exportKind = #brox.export<exported>, funcTypeGenerator = !brox.generator<() -> ()>, inlineLevel = 0 : i32}> ({
}) : () -> ()

// -----

// expected-error @+1 {{'brox.func' op requires attribute 'exportKind'}}
"brox.func"() <{decorators = #brox<decorators[]>, funcTypeGenerator = !brox.generator<() -> ()>, inlineLevel = 0 : i32, sym_name = "f"}> ({
}) : () -> ()

// -----

// expected-error @+1 {{'brox.func' op requires attribute 'funcTypeGenerator'}}
"brox.func"() <{decorators = #brox<decorators[]>, exportKind = #brox.export<exported>, inlineLevel = 0 : i32, sym_name = "f"}> ({
}) : () -> ()

// -----

// expected-error @+1 {{'brox.func' op requires attribute 'inlineLevel'}}
"brox.func"() <{decorators = #brox<decorators[]>, exportKind = #brox.export<exported>, funcTypeGenerator = !brox.generator<() -> ()>, sym_name = "f"}> ({
}) : () -> ()

// -----

// expected-error @+1 {{'brox.func' op requires attribute 'sym_name'}}
"brox.func"() <{decorators = #brox<decorators[]>, exportKind = #brox.export<exported>, funcTypeGenerator = !brox.generator<() -> ()>, inlineLevel = 0 : i32}> ({
}) : () -> ()

// -----

// expected-error @+1 {{'brox.func' op attribute 'funcTypeGenerator' failed to satisfy constraint: type attribute of BROX GeneratorType wrapping a FuncType}}
"brox.func"() <{decorators = #brox<decorators[]>, exportKind = #brox.export<exported>, funcTypeGenerator = i32, inlineLevel = 0 : i32, sym_name = "f"}> ({
}) : () -> ()

// -----

// expected-error @+1 {{'brox.func' op attribute 'inlineLevel' failed to satisfy constraint: Whether and how to inline this function}}
"brox.func"() <{decorators = #brox<decorators[]>, exportKind = #brox.export<exported>, funcTypeGenerator = !brox.generator<() -> ()>, inlineLevel = 5 : i32, sym_name = "f"}> ({
}) : () -> ()

// -----

// expected-error @+1 {{'brox.func' op attribute 'inlineLevel' failed to satisfy constraint: Whether and how to inline this function}}
"brox.func"() <{decorators = #brox<decorators[]>, exportKind = #brox.export<exported>, funcTypeGenerator = !brox.generator<() -> ()>, inlineLevel = 1 : i64, sym_name = "f"}> ({
}) : () -> ()

// -----

// expected-error @+1 {{'brox.func' op attribute 'LLVMArgMetadata' failed to satisfy constraint: Array of dictionary attributes}}
"brox.func"() <{LLVMArgMetadata = [1 : i32], decorators = #brox<decorators[]>, exportKind = #brox.export<exported>, funcTypeGenerator = !brox.generator<(i32) -> ()>, inlineLevel = 0 : i32, sym_name = "f"}> ({
}) : () -> ()

// -----

// A property of the wrong kind fails the conversion and names it.
// expected-error @+1 {{Invalid attribute `exportKind` in property conversion: 1 : i32}}
"brox.func"() <{decorators = #brox<decorators[]>, exportKind = 1 : i32, funcTypeGenerator = !brox.generator<() -> ()>, inlineLevel = 0 : i32, sym_name = "f"}> ({
}) : () -> ()

// -----

// expected-error @+1 {{Invalid attribute `convergent` in property conversion: true}}
"brox.func"() <{convergent = true, decorators = #brox<decorators[]>, exportKind = #brox.export<exported>, funcTypeGenerator = !brox.generator<() -> ()>, inlineLevel = 0 : i32, sym_name = "f"}> ({
}) : () -> ()

// -----

// The body check of the function interface, for a function that is not
// external.
// expected-error @+1 {{'brox.func' op entry block must have 1 arguments to match function signature}}
"brox.func"() <{decorators = #brox<decorators[]>, exportKind = #brox.export<exported>, funcTypeGenerator = !brox.generator<(i32) -> ()>, inlineLevel = 0 : i32, sym_name = "f"}> ({
  brox.return
}) : () -> ()

// -----

// expected-error @+1 {{'brox.func' op type of entry block argument #0('i64') must match the type of the corresponding argument in function signature('i32')}}
"brox.func"() <{decorators = #brox<decorators[]>, exportKind = #brox.export<exported>, funcTypeGenerator = !brox.generator<(i32) -> ()>, inlineLevel = 0 : i32, sym_name = "f"}> ({
^bb0(%a: i64):
  brox.return
}) : () -> ()

// -----

// An external function's body is compared by the function's own check.
// expected-error @+1 {{'brox.func' op function type expected 1 arguments but region has 0}}
"brox.func"() <{decorators = #brox<decorators[]>, exportKind = #brox.export<exported>, external, funcTypeGenerator = !brox.generator<(i32) -> ()>, inlineLevel = 0 : i32, sym_name = "f"}> ({
  brox.return
}) : () -> ()

// -----

"brox.func"() <{decorators = #brox<decorators[]>, exportKind = #brox.export<exported>, external, funcTypeGenerator = !brox.generator<(i32) -> ()>, inlineLevel = 0 : i32, sym_name = "f"}> ({
// expected-error @+1 {{'brox.func' op argument #0 type is 'i64' but function type expected 'i32'}}
^bb0(%a: i64):
  brox.return
}) : () -> ()

// -----

// expected-error @+1 {{'brox.func' op LLVMArgMetadataArray size does not equal number of arguments, got 3}}
brox.func @f(%a: i32, %b: i32) attributes {LLVMArgMetadata = [{}, {}, {}]} {
  brox.return
}

// -----

// The metadata is checked without a body as well.
// expected-error @+1 {{'brox.func' op LLVMArgMetadataArray size does not equal number of arguments, got 1}}
brox.func @f(i32, i32) attributes {LLVMArgMetadata = [{}], external} {
}


// -----

// An inherent entry of the wrong kind is refused while parsing, never left
// behind as an empty property.
// expected-error @+1 {{attribute 'crossDeviceCaptures' failed to satisfy constraint: strings naming the captured globals, typed as they are}}
brox.func @f() attributes {crossDeviceCaptures = ["a" : i32]} {
  brox.return
}
