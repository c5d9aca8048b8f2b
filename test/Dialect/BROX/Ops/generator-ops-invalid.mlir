// Every verifier and parser message of brox.generator,
// brox.extern.generator and brox.param.declare.region.
// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics

// expected-error @+1 {{'brox.generator' op requires attribute 'decorators'}}
"brox.generator"() <{exportKind = #brox.export<not_exported>, funcTypeGenerator = !brox.generator<(i32) -> i32>, functionType = (i32) -> i32, inlineLevel = 0 : i32, inputParams = #brox<param.decls[]>, sym_name = "g"}> ({
^bb0(%a: i32):
  "brox.return"(%a) : (i32) -> ()
}) : () -> ()

// -----

// expected-error @+1 {{'brox.generator' op requires attribute 'exportKind'}}
"brox.generator"() <{decorators = #brox<decorators[]>, funcTypeGenerator = !brox.generator<(i32) -> i32>, functionType = (i32) -> i32, inlineLevel = 0 : i32, inputParams = #brox<param.decls[]>, sym_name = "g"}> ({
^bb0(%a: i32):
  "brox.return"(%a) : (i32) -> ()
}) : () -> ()

// -----

// expected-error @+1 {{'brox.generator' op requires attribute 'funcTypeGenerator'}}
"brox.generator"() <{decorators = #brox<decorators[]>, exportKind = #brox.export<not_exported>, functionType = (i32) -> i32, inlineLevel = 0 : i32, inputParams = #brox<param.decls[]>, sym_name = "g"}> ({
^bb0(%a: i32):
  "brox.return"(%a) : (i32) -> ()
}) : () -> ()

// -----

// expected-error @+1 {{'brox.generator' op requires attribute 'functionType'}}
"brox.generator"() <{decorators = #brox<decorators[]>, exportKind = #brox.export<not_exported>, funcTypeGenerator = !brox.generator<(i32) -> i32>, inlineLevel = 0 : i32, inputParams = #brox<param.decls[]>, sym_name = "g"}> ({
^bb0(%a: i32):
  "brox.return"(%a) : (i32) -> ()
}) : () -> ()

// -----

// expected-error @+1 {{'brox.generator' op requires attribute 'inlineLevel'}}
"brox.generator"() <{decorators = #brox<decorators[]>, exportKind = #brox.export<not_exported>, funcTypeGenerator = !brox.generator<(i32) -> i32>, functionType = (i32) -> i32, inputParams = #brox<param.decls[]>, sym_name = "g"}> ({
^bb0(%a: i32):
  "brox.return"(%a) : (i32) -> ()
}) : () -> ()

// -----

// expected-error @+1 {{'brox.generator' op requires attribute 'inputParams'}}
"brox.generator"() <{decorators = #brox<decorators[]>, exportKind = #brox.export<not_exported>, funcTypeGenerator = !brox.generator<(i32) -> i32>, functionType = (i32) -> i32, inlineLevel = 0 : i32, sym_name = "g"}> ({
^bb0(%a: i32):
  "brox.return"(%a) : (i32) -> ()
}) : () -> ()

// -----

// expected-error @+1 {{'brox.generator' op requires attribute 'sym_name'}}
"brox.generator"() <{decorators = #brox<decorators[]>, exportKind = #brox.export<not_exported>, funcTypeGenerator = !brox.generator<(i32) -> i32>, functionType = (i32) -> i32, inlineLevel = 0 : i32, inputParams = #brox<param.decls[]>}> ({
^bb0(%a: i32):
  "brox.return"(%a) : (i32) -> ()
}) : () -> ()

// -----

// expected-error @+1 {{'brox.generator' op attribute 'funcTypeGenerator' failed to satisfy constraint: type attribute of BROX GeneratorType wrapping a FuncType}}
"brox.generator"() <{decorators = #brox<decorators[]>, exportKind = #brox.export<not_exported>, funcTypeGenerator = i32, functionType = (i32) -> i32, inlineLevel = 0 : i32, inputParams = #brox<param.decls[]>, sym_name = "g"}> ({
^bb0(%a: i32):
  "brox.return"(%a) : (i32) -> ()
}) : () -> ()

// -----

// expected-error @+1 {{'brox.generator' op attribute 'functionType' failed to satisfy constraint: type attribute of function type}}
"brox.generator"() <{decorators = #brox<decorators[]>, exportKind = #brox.export<not_exported>, funcTypeGenerator = !brox.generator<(i32) -> i32>, functionType = i32, inlineLevel = 0 : i32, inputParams = #brox<param.decls[]>, sym_name = "g"}> ({
^bb0(%a: i32):
  "brox.return"(%a) : (i32) -> ()
}) : () -> ()

// -----

// expected-error @+1 {{invalid properties}}
"brox.generator"() <{decorators = #brox<decorators[]>, exportKind = #brox.export<not_exported>, funcTypeGenerator = !brox.generator<(i32) -> i32>, functionType = (i32) -> i32, inlineLevel = 0 : i32, inputParams = 3, sym_name = "g"}> ({
^bb0(%a: i32):
  "brox.return"(%a) : (i32) -> ()
}) : () -> ()

// -----

// expected-error @+1 {{expected DictionaryAttr to set properties}}
"brox.generator"() <"x"> ({
^bb0(%a: i32):
  "brox.return"(%a) : (i32) -> ()
}) : () -> ()

// -----

"test.region"() ({
  // expected-error @+1 {{'brox.generator' op expects parent op 'builtin.module'}}
  brox.generator @g() {
    brox.return
  }
}) : () -> ()

// -----

// expected-error @+1 {{'brox.generator' op expects region #0 to have 0 or 1 blocks}}
brox.generator @g(%a: i32) {
  brox.return
^bb1:
  brox.return
}

// -----

// expected-error @+1 {{'brox.generator' op expects a non-empty block}}
"brox.generator"() <{decorators = #brox<decorators[]>, exportKind = #brox.export<not_exported>, funcTypeGenerator = !brox.generator<(i32) -> i32>, functionType = (i32) -> i32, inlineLevel = 0 : i32, inputParams = #brox<param.decls[]>, sym_name = "g"}> ({
^bb0(%a: i32):
}) : () -> ()

// -----

// expected-error @+1 {{'brox.generator' op entry block must have 1 arguments to match function signature}}
"brox.generator"() <{decorators = #brox<decorators[]>, exportKind = #brox.export<not_exported>, funcTypeGenerator = !brox.generator<(i32) -> i32>, functionType = (i32) -> i32, inlineLevel = 0 : i32, inputParams = #brox<param.decls[]>, sym_name = "g"}> ({
^bb0:
  %c = "test.value"() : () -> i32
  "brox.return"(%c) : (i32) -> ()
}) : () -> ()

// -----

// expected-error @+1 {{'brox.generator' op type of entry block argument #0('i64') must match the type of the corresponding argument in function signature('i32')}}
"brox.generator"() <{decorators = #brox<decorators[]>, exportKind = #brox.export<not_exported>, funcTypeGenerator = !brox.generator<(i32) -> i32>, functionType = (i32) -> i32, inlineLevel = 0 : i32, inputParams = #brox<param.decls[]>, sym_name = "g"}> ({
^bb0(%a: i64):
  %c = "test.value"() : () -> i32
  "brox.return"(%c) : (i32) -> ()
}) : () -> ()

// -----

// expected-error @+1 {{'brox.generator' op LLVMArgMetadataArray size does not equal number of arguments, got 3}}
"brox.generator"() <{decorators = #brox<decorators[]>, exportKind = #brox.export<not_exported>, funcTypeGenerator = !brox.generator<(i32) -> i32>, functionType = (i32) -> i32, inlineLevel = 0 : i32, inputParams = #brox<param.decls[]>, sym_name = "g", LLVMArgMetadataArray = [{}, {}, {}]}> ({
^bb0(%a: i32):
  "brox.return"(%a) : (i32) -> ()
}) : () -> ()

// -----

// expected-error @+1 {{'brox.generator' op funcTypeGenerator is not self-contained: it references parameter 'N' by name instead of by index}}
"brox.generator"() <{decorators = #brox<decorators[]>, exportKind = #brox.export<not_exported>, funcTypeGenerator = !brox.generator<<index>(!brox.simd<N, f16>) -> ()>, functionType = (!brox.simd<N, f16>) -> (), inlineLevel = 0 : i32, inputParams = #brox<param.decls[N : index]>, sym_name = "g"}> ({
^bb0(%a: !brox.simd<N, f16>):
  "brox.return"() : () -> ()
}) : () -> ()

// -----

// expected-error @+1 {{'brox.generator' op declares 0 input parameters but its 'funcTypeGenerator' takes 1; declare one parameter per generator input}}
"brox.generator"() <{decorators = #brox<decorators[]>, exportKind = #brox.export<not_exported>, funcTypeGenerator = !brox.generator<<index>(i32) -> i32>, functionType = (i32) -> i32, inlineLevel = 0 : i32, inputParams = #brox<param.decls[]>, sym_name = "g"}> ({
^bb0(%a: i32):
  "brox.return"(%a) : (i32) -> ()
}) : () -> ()

// -----

// expected-error @+1 {{'brox.generator' op 'functionType' '(i32) -> i32' does not match the signature of 'funcTypeGenerator' '!brox.generator<(i32) -> i64>' over its input parameters; give the body the generator's signature with the parameters referenced by name}}
"brox.generator"() <{decorators = #brox<decorators[]>, exportKind = #brox.export<not_exported>, funcTypeGenerator = !brox.generator<(i32) -> i64>, functionType = (i32) -> i32, inlineLevel = 0 : i32, inputParams = #brox<param.decls[]>, sym_name = "g"}> ({
^bb0(%a: i32):
  "brox.return"(%a) : (i32) -> ()
}) : () -> ()

// -----

// A parameter declared with another type than the generator's input.
// expected-error @+1 {{'brox.generator' op 'functionType' '(i32) -> i32' does not match the signature of 'funcTypeGenerator' '!brox.generator<<index>(i32) -> i32>'}}
"brox.generator"() <{decorators = #brox<decorators[]>, exportKind = #brox.export<not_exported>, funcTypeGenerator = !brox.generator<<index>(i32) -> i32>, functionType = (i32) -> i32, inlineLevel = 0 : i32, inputParams = #brox<param.decls[N : !brox.type]>, sym_name = "g"}> ({
^bb0(%a: i32):
  "brox.return"(%a) : (i32) -> ()
}) : () -> ()

// -----

// expected-error @+1 {{invalid result parameters}}
brox.generator @g<N -> M>(%x: i32) -> i32 {
  brox.return %x : i32
}

// -----

// expected-error @+1 {{expected '(' to begin signature}}
brox.generator @g<N> {
}

// -----

// expected-error @+1 {{either every argument of a declaration has a name or none has; name them all}}
brox.generator @g(%x: i32, i64) {
  brox.return
}

// -----

// expected-error @+1 {{attribute 'exportKind' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
brox.generator @g(%x: i32) -> i32 attributes {exportKind = #brox.export<exported>} {
  brox.return %x : i32
}

// -----

// expected-error @+1 {{attribute 'sym_name' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
brox.generator @g(%x: i32) -> i32 attributes {sym_name = "h"} {
  brox.return %x : i32
}

// -----

// expected-error @+1 {{attribute 'functionType' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
brox.generator @g(%x: i32) -> i32 attributes {functionType = (i32) -> i32} {
  brox.return %x : i32
}

// -----

// expected-error @+1 {{attribute 'inputParams' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
brox.generator @g(%x: i32) -> i32 attributes {inputParams = #brox<param.decls[]>} {
  brox.return %x : i32
}

// -----

// expected-error @+1 {{attribute 'inlineLevel' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
brox.generator @g(%x: i32) -> i32 attributes {inlineLevel = 1 : i32} {
  brox.return %x : i32
}

// -----

// expected-error @+1 {{attribute 'decorators' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
brox.generator @g(%x: i32) -> i32 attributes {decorators = #brox<decorators[]>} {
  brox.return %x : i32
}

// -----

// expected-error @+1 {{'brox.generator' op attribute 'funcTypeGenerator' failed to satisfy constraint: type attribute of BROX GeneratorType wrapping a FuncType}}
brox.generator @g(%x: i32) -> i32 attributes {funcTypeGenerator = i32} {
  brox.return %x : i32
}

// -----

// expected-error @+1 {{the 'funcTypeGenerator' of the attribute dictionary does not match the declared signature; write the signature of the generator it holds}}
brox.generator @g(%x: i32) -> i32 attributes {funcTypeGenerator = !brox.generator<(i32 owned) -> i32>} {
  brox.return %x : i32
}

// -----

// expected-error @+1 {{'brox.extern.generator' op requires attribute 'exportKind'}}
"brox.extern.generator"() <{funcTypeGenerator = !brox.generator<(i32) -> ()>, functionType = (i32) -> (), inputParams = #brox<param.decls[]>, sym_name = "e"}> ({
}) : () -> ()

// -----

// expected-error @+1 {{'brox.extern.generator' op requires attribute 'funcTypeGenerator'}}
"brox.extern.generator"() <{exportKind = #brox.export<not_exported>, functionType = (i32) -> (), inputParams = #brox<param.decls[]>, sym_name = "e"}> ({
}) : () -> ()

// -----

// expected-error @+1 {{'brox.extern.generator' op requires attribute 'functionType'}}
"brox.extern.generator"() <{exportKind = #brox.export<not_exported>, funcTypeGenerator = !brox.generator<(i32) -> ()>, inputParams = #brox<param.decls[]>, sym_name = "e"}> ({
}) : () -> ()

// -----

// expected-error @+1 {{'brox.extern.generator' op requires attribute 'inputParams'}}
"brox.extern.generator"() <{exportKind = #brox.export<not_exported>, funcTypeGenerator = !brox.generator<(i32) -> ()>, functionType = (i32) -> (), sym_name = "e"}> ({
}) : () -> ()

// -----

// expected-error @+1 {{'brox.extern.generator' op requires attribute 'sym_name'}}
"brox.extern.generator"() <{exportKind = #brox.export<not_exported>, funcTypeGenerator = !brox.generator<(i32) -> ()>, functionType = (i32) -> (), inputParams = #brox<param.decls[]>}> ({
}) : () -> ()

// -----

// expected-error @+1 {{'brox.extern.generator' op attribute 'funcTypeGenerator' failed to satisfy constraint: type attribute of BROX GeneratorType wrapping a FuncType}}
"brox.extern.generator"() <{exportKind = #brox.export<not_exported>, funcTypeGenerator = i32, functionType = (i32) -> (), inputParams = #brox<param.decls[]>, sym_name = "e"}> ({
}) : () -> ()

// -----

// expected-error @+1 {{'brox.extern.generator' op attribute 'functionType' failed to satisfy constraint: type attribute of function type}}
"brox.extern.generator"() <{exportKind = #brox.export<not_exported>, funcTypeGenerator = !brox.generator<(i32) -> ()>, functionType = i32, inputParams = #brox<param.decls[]>, sym_name = "e"}> ({
}) : () -> ()

// -----

// expected-error @+1 {{'brox.extern.generator' op region #0 ('body') failed to verify constraint: region with 0 blocks}}
brox.extern.generator @e(i32) {
  "test.op"() : () -> ()
}

// -----

"test.region"() ({
  // expected-error @+1 {{'brox.extern.generator' op expects parent op 'builtin.module'}}
  brox.extern.generator @e(i32)
}) : () -> ()

// -----

// expected-error @+1 {{'brox.extern.generator' op funcTypeGenerator is not self-contained: it references parameter 'N' by name instead of by index}}
"brox.extern.generator"() <{exportKind = #brox.export<not_exported>, funcTypeGenerator = !brox.generator<<index>(!brox.simd<N, f16>) -> ()>, functionType = (!brox.simd<N, f16>) -> (), inputParams = #brox<param.decls[N : index]>, sym_name = "e"}> ({
}) : () -> ()

// -----

// expected-error @+1 {{invalid result parameters}}
brox.extern.generator @e<N -> M>(i32) attributes {}

// -----

// Inherent attributes of the dictionary are checked as the text is read.
// expected-error @+1 {{'brox.extern.generator' op attribute 'funcTypeGenerator' failed to satisfy constraint: type attribute of BROX GeneratorType wrapping a FuncType}}
brox.extern.generator @e(i32) attributes {funcTypeGenerator = 3}

// -----

// expected-error @+1 {{attribute 'exportKind' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
brox.extern.generator @e(i32) attributes {exportKind = #brox.export<exported>}

// -----

// expected-error @+1 {{attribute 'sym_name' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
brox.extern.generator @e(i32) attributes {sym_name = "h"}

// -----

// expected-error @+1 {{attribute 'functionType' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
brox.extern.generator @e(i32) attributes {functionType = (i32) -> ()}

// -----

// expected-error @+1 {{attribute 'inputParams' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
brox.extern.generator @e(i32) attributes {inputParams = #brox<param.decls[]>}

// -----

// expected-error @+1 {{the 'funcTypeGenerator' of the attribute dictionary does not match the declared signature}}
brox.extern.generator @e(i32) attributes {funcTypeGenerator = !brox.generator<(i64) -> ()>}

// -----

func.func @f() {
  // expected-error @+1 {{'brox.param.declare.region' op requires attribute 'funcTypeGenerator'}}
  "brox.param.declare.region"() <{functionType = (i32) -> (), inlineLevel = 0 : i32, inputParams = #brox<param.decls[]>, paramDecl = #brox<param.decl p : !brox.generator<(i32) -> ()>>, sourceName = "p"}> ({
  ^bb0(%a: i32):
    "brox.return"() : () -> ()
  }) : () -> ()
  return
}

// -----

func.func @f() {
  // expected-error @+1 {{'brox.param.declare.region' op requires attribute 'functionType'}}
  "brox.param.declare.region"() <{funcTypeGenerator = !brox.generator<(i32) -> ()>, inlineLevel = 0 : i32, inputParams = #brox<param.decls[]>, paramDecl = #brox<param.decl p : !brox.generator<(i32) -> ()>>, sourceName = "p"}> ({
  ^bb0(%a: i32):
    "brox.return"() : () -> ()
  }) : () -> ()
  return
}

// -----

func.func @f() {
  // expected-error @+1 {{'brox.param.declare.region' op requires attribute 'inlineLevel'}}
  "brox.param.declare.region"() <{funcTypeGenerator = !brox.generator<(i32) -> ()>, functionType = (i32) -> (), inputParams = #brox<param.decls[]>, paramDecl = #brox<param.decl p : !brox.generator<(i32) -> ()>>, sourceName = "p"}> ({
  ^bb0(%a: i32):
    "brox.return"() : () -> ()
  }) : () -> ()
  return
}

// -----

func.func @f() {
  // expected-error @+1 {{'brox.param.declare.region' op requires attribute 'inputParams'}}
  "brox.param.declare.region"() <{funcTypeGenerator = !brox.generator<(i32) -> ()>, functionType = (i32) -> (), inlineLevel = 0 : i32, paramDecl = #brox<param.decl p : !brox.generator<(i32) -> ()>>, sourceName = "p"}> ({
  ^bb0(%a: i32):
    "brox.return"() : () -> ()
  }) : () -> ()
  return
}

// -----

func.func @f() {
  // expected-error @+1 {{'brox.param.declare.region' op requires attribute 'paramDecl'}}
  "brox.param.declare.region"() <{funcTypeGenerator = !brox.generator<(i32) -> ()>, functionType = (i32) -> (), inlineLevel = 0 : i32, inputParams = #brox<param.decls[]>, sourceName = "p"}> ({
  ^bb0(%a: i32):
    "brox.return"() : () -> ()
  }) : () -> ()
  return
}

// -----

func.func @f() {
  // expected-error @+1 {{'brox.param.declare.region' op requires attribute 'sourceName'}}
  "brox.param.declare.region"() <{funcTypeGenerator = !brox.generator<(i32) -> ()>, functionType = (i32) -> (), inlineLevel = 0 : i32, inputParams = #brox<param.decls[]>, paramDecl = #brox<param.decl p : !brox.generator<(i32) -> ()>>}> ({
  ^bb0(%a: i32):
    "brox.return"() : () -> ()
  }) : () -> ()
  return
}

// -----

func.func @f() {
  // expected-error @+1 {{'brox.param.declare.region' op attribute 'funcTypeGenerator' failed to satisfy constraint: type attribute of BROX GeneratorType wrapping a FuncType}}
  "brox.param.declare.region"() <{funcTypeGenerator = i32, functionType = (i32) -> (), inlineLevel = 0 : i32, inputParams = #brox<param.decls[]>, paramDecl = #brox<param.decl p : !brox.generator<(i32) -> ()>>, sourceName = "p"}> ({
  ^bb0(%a: i32):
    "brox.return"() : () -> ()
  }) : () -> ()
  return
}

// -----

func.func @f() {
  // expected-error @+1 {{'brox.param.declare.region' op attribute 'functionType' failed to satisfy constraint: type attribute of function type}}
  "brox.param.declare.region"() <{funcTypeGenerator = !brox.generator<(i32) -> ()>, functionType = i32, inlineLevel = 0 : i32, inputParams = #brox<param.decls[]>, paramDecl = #brox<param.decl p : !brox.generator<(i32) -> ()>>, sourceName = "p"}> ({
  ^bb0(%a: i32):
    "brox.return"() : () -> ()
  }) : () -> ()
  return
}

// -----

func.func @f() {
  // expected-error @+1 {{'brox.param.declare.region' op region #0 ('bodyRegion') failed to verify constraint: region with 1 blocks}}
  "brox.param.declare.region"() <{funcTypeGenerator = !brox.generator<(i32) -> ()>, functionType = (i32) -> (), inlineLevel = 0 : i32, inputParams = #brox<param.decls[]>, paramDecl = #brox<param.decl p : !brox.generator<(i32) -> ()>>, sourceName = "p"}> ({
  }) : () -> ()
  return
}

// -----

func.func @f() {
  // expected-error @+1 {{'brox.param.declare.region' op expects region #0 to have 0 or 1 blocks}}
  "brox.param.declare.region"() <{funcTypeGenerator = !brox.generator<(i32) -> ()>, functionType = (i32) -> (), inlineLevel = 0 : i32, inputParams = #brox<param.decls[]>, paramDecl = #brox<param.decl p : !brox.generator<(i32) -> ()>>, sourceName = "p"}> ({
  ^bb0(%a: i32):
    "brox.return"() : () -> ()
  ^bb1:
    "brox.return"() : () -> ()
  }) : () -> ()
  return
}

// -----

func.func @f() {
  // expected-error @+1 {{'brox.param.declare.region' op entry block must have 1 arguments to match function signature}}
  "brox.param.declare.region"() <{funcTypeGenerator = !brox.generator<(i32) -> ()>, functionType = (i32) -> (), inlineLevel = 0 : i32, inputParams = #brox<param.decls[]>, paramDecl = #brox<param.decl p : !brox.generator<(i32) -> ()>>, sourceName = "p"}> ({
  ^bb0:
    "brox.return"() : () -> ()
  }) : () -> ()
  return
}

// -----

func.func @f() {
  // expected-error @+1 {{'brox.param.declare.region' op type of entry block argument #0('i64') must match the type of the corresponding argument in function signature('i32')}}
  "brox.param.declare.region"() <{funcTypeGenerator = !brox.generator<(i32) -> ()>, functionType = (i32) -> (), inlineLevel = 0 : i32, inputParams = #brox<param.decls[]>, paramDecl = #brox<param.decl p : !brox.generator<(i32) -> ()>>, sourceName = "p"}> ({
  ^bb0(%a: i64):
    "brox.return"() : () -> ()
  }) : () -> ()
  return
}

// -----

func.func @f() {
  // expected-error @+1 {{'brox.param.declare.region' op LLVMArgMetadataArray size does not equal number of arguments, got 2}}
  "brox.param.declare.region"() <{funcTypeGenerator = !brox.generator<(i32) -> ()>, functionType = (i32) -> (), inlineLevel = 0 : i32, inputParams = #brox<param.decls[]>, paramDecl = #brox<param.decl p : !brox.generator<(i32) -> ()>>, sourceName = "p", LLVMArgMetadataArray = [{}, {}]}> ({
  ^bb0(%a: i32):
    "brox.return"() : () -> ()
  }) : () -> ()
  return
}

// -----

func.func @f() {
  // expected-error @+1 {{'brox.param.declare.region' op declares parameter 'p' of type '!brox.generator<(i64) -> ()>' but its 'funcTypeGenerator' is '!brox.generator<(i32) -> ()>'; declare the parameter with the generator's type}}
  "brox.param.declare.region"() <{funcTypeGenerator = !brox.generator<(i32) -> ()>, functionType = (i32) -> (), inlineLevel = 0 : i32, inputParams = #brox<param.decls[]>, paramDecl = #brox<param.decl p : !brox.generator<(i64) -> ()>>, sourceName = "p"}> ({
  ^bb0(%a: i32):
    "brox.return"() : () -> ()
  }) : () -> ()
  return
}

// -----

func.func @f() {
  // The header is read whole before its result parameters are refused.
  // expected-error @+4 {{invalid result parameters}}
  brox.param.declare.region p = <N -> M>(%a: i32) {
    brox.return
  }
  return
}

// -----

func.func @f() {
  // expected-error @+3 {{attribute 'paramDecl' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
  brox.param.declare.region p = (%a: i32) {
    brox.return
  } {paramDecl = #brox<param.decl p : !brox.generator<(i32) -> ()>>}
  return
}

// -----

func.func @f() {
  // expected-error @+3 {{attribute 'sourceName' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
  brox.param.declare.region p = (%a: i32) {
    brox.return
  } {sourceName = "p"}
  return
}

// -----

func.func @f() {
  // expected-error @+3 {{attribute 'inputParams' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
  brox.param.declare.region p = (%a: i32) {
    brox.return
  } {inputParams = #brox<param.decls[]>}
  return
}

// -----

func.func @f() {
  // expected-error @+3 {{attribute 'functionType' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
  brox.param.declare.region p = (%a: i32) {
    brox.return
  } {functionType = (i32) -> ()}
  return
}

// -----

func.func @f() {
  // expected-error @+3 {{attribute 'inlineLevel' is given twice, by the syntax and in the attribute dictionary; remove it from the dictionary}}
  brox.param.declare.region p = (%a: i32) {
    brox.return
  } {inlineLevel = 0 : i32}
  return
}

// -----

func.func @f() {
  // expected-error @+1 {{the 'funcTypeGenerator' of the attribute dictionary does not match the declared signature}}
  brox.param.declare.region p = (%a: i32) {
    brox.return
  } {funcTypeGenerator = !brox.generator<(i64) -> ()>}
  return
}

// -----

func.func @f() {
  // expected-error @+1 {{expected '='}}
  brox.param.declare.region p (%a: i32) {
    brox.return
  }
  return
}

// -----

func.func @f() {
  // Inherent attributes of the dictionary are checked as the text is read.
  // expected-error @+3 {{'brox.param.declare.region' op attribute 'isolated' failed to satisfy constraint: unit attribute}}
  brox.param.declare.region p = (%a: i32) {
    brox.return
  } {isolated = 1}
  return
}

// -----

// The header of an external generator shows its signature; the generator
// must be that signature over its inputs.
// expected-error @+1 {{'brox.extern.generator' op 'functionType' '(i32) -> ()' does not match the signature of 'funcTypeGenerator' '!brox.generator<(i64) -> ()>'}}
"brox.extern.generator"() <{exportKind = #brox.export<not_exported>, funcTypeGenerator = !brox.generator<(i64) -> ()>, functionType = (i32) -> (), inputParams = #brox<param.decls[]>, sym_name = "e"}> ({
}) : () -> ()

// -----

// expected-error @+1 {{'brox.extern.generator' op declares 1 input parameters but its 'funcTypeGenerator' takes 0}}
"brox.extern.generator"() <{exportKind = #brox.export<not_exported>, funcTypeGenerator = !brox.generator<(i32) -> ()>, functionType = (i32) -> (), inputParams = #brox<param.decls[N : index]>, sym_name = "e"}> ({
}) : () -> ()

// -----

func.func @f() {
  // expected-error @+1 {{'brox.param.declare.region' op 'functionType' '(i32) -> ()' does not match the signature of 'funcTypeGenerator' '!brox.generator<(i32) -> i32>'}}
  "brox.param.declare.region"() <{funcTypeGenerator = !brox.generator<(i32) -> i32>, functionType = (i32) -> (), inlineLevel = 0 : i32, inputParams = #brox<param.decls[]>, paramDecl = #brox<param.decl p : !brox.generator<(i32) -> i32>>, sourceName = "p"}> ({
  ^bb0(%a: i32):
    "brox.return"() : () -> ()
  }) : () -> ()
  return
}
