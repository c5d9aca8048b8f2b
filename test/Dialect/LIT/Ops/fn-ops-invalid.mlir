// Every parse and verifier message of the function operations.
// RUN: zarn-opt %s -split-input-file -verify-diagnostics

// expected-error @+1 {{expected valid keyword}}
lit.fn @f[@o]() {
  lit.end_fn
}

// -----

// expected-error @+1 {{expected 'mut' or 'imm' to indicate mutability}}
lit.fn @f[own o]() {
  lit.end_fn
}

// -----

// expected-error @+1 {{'params' is an inferred attribute and should not be specified in the explicit attribute dictionary}}
lit.fn @f() attributes {params = 1} {
  lit.end_fn
}

// -----

// expected-error @+1 {{'constraints' is an inferred attribute and should not be specified in the explicit attribute dictionary}}
lit.fn @f() attributes {constraints = 1} {
  lit.end_fn
}

// -----

// expected-error @+1 {{'argNames' is an inferred attribute and should not be specified in the explicit attribute dictionary}}
lit.fn @f() attributes {argNames = 1} {
  lit.end_fn
}

// -----

// expected-error @+1 {{'sym_name' is an inferred attribute and should not be specified in the explicit attribute dictionary}}
lit.fn @f() attributes {sym_name = 1} {
  lit.end_fn
}

// -----

// expected-error @+1 {{expected '(' to begin signature}}
lit.fn @f {
  lit.end_fn
}

// -----

// expected-error @+1 {{'lit.fn' op attribute 'specialFnKind' failed to satisfy constraint: 8-bit signless integer attribute}}
lit.fn @f() attributes {specialFnKind = 5 : i32} {
  lit.end_fn
}

// -----

// expected-error @+1 {{'lit.fn' op expected an even number elements in LLVMMetadataArray}}
lit.fn @f() attributes {LLVMMetadataArray = ["k"]} {
  lit.end_fn
}

// -----

// expected-error @+1 {{'lit.fn' op LLVMArgMetadataArray size does not equal number of arguments, got 2}}
lit.fn @f(%a: index) attributes {LLVMArgMetadataArray = [{}, {}]} {
  lit.end_fn
}

// -----

// Kinds stop at 61; the table has no row for 62.
// expected-error @+1 {{'lit.fn' op 'specialFnKind' is 62, but the special-method kinds end at 61}}
lit.fn @f() attributes {specialFnKind = 62 : i8} {
  lit.end_fn
}

// -----

// expected-error @+1 {{'lit.fn' op 'specialFnKind' is 255, but the special-method kinds end at 61}}
lit.fn @f() attributes {specialFnKind = -1 : i8} {
  lit.end_fn
}

// -----

// expected-error @+1 {{'lit.fn' op requires attribute 'decorators'}}
"lit.fn"() <{exportKind = #brox.export<not_exported>, funcTypeGenerator = !brox.generator<<>!lit.fn<() -> ()> metadata #brox.pog_list<[]>>, functionType = () -> (), inlineLevel = 0 : i32, params = #brox<param.decls[]>}> ({
  "lit.end_fn"() : () -> ()
}) : () -> ()

// -----

// expected-error @+1 {{Invalid attribute `params` in property conversion: 1 : i32}}
"lit.fn"() <{decorators = #brox<decorators[]>, exportKind = #brox.export<not_exported>, funcTypeGenerator = !brox.generator<<>!lit.fn<() -> ()> metadata #brox.pog_list<[]>>, functionType = () -> (), inlineLevel = 0 : i32, params = 1 : i32}> ({
  "lit.end_fn"() : () -> ()
}) : () -> ()

// -----

// expected-error @+1 {{'lit.fn' op attribute 'functionType' failed to satisfy constraint: type attribute of function type}}
"lit.fn"() <{decorators = #brox<decorators[]>, exportKind = #brox.export<not_exported>, funcTypeGenerator = !brox.generator<<>!lit.fn<() -> ()> metadata #brox.pog_list<[]>>, functionType = i32, inlineLevel = 0 : i32, params = #brox<param.decls[]>}> ({
  "lit.end_fn"() : () -> ()
}) : () -> ()

// -----

// expected-error @+1 {{'lit.fn' op attribute 'funcTypeGenerator' failed to satisfy constraint: type attribute of LIT function type generator type}}
"lit.fn"() <{decorators = #brox<decorators[]>, exportKind = #brox.export<not_exported>, funcTypeGenerator = i32, functionType = () -> (), inlineLevel = 0 : i32, params = #brox<param.decls[]>}> ({
  "lit.end_fn"() : () -> ()
}) : () -> ()

// -----

// expected-error @+1 {{'lit.fn' op region #0 ('bodyRegion') failed to verify constraint: region with 1 blocks}}
"lit.fn"() <{decorators = #brox<decorators[]>, exportKind = #brox.export<not_exported>, funcTypeGenerator = !brox.generator<<>!lit.fn<() -> ()> metadata #brox.pog_list<[]>>, functionType = () -> (), inlineLevel = 0 : i32, params = #brox<param.decls[]>, sym_name = "f"}> ({
}) : () -> ()

// -----

// expected-error @+1 {{'lit.fn' op requires string attribute 'sym_name'}}
"lit.fn"() <{decorators = #brox<decorators[]>, exportKind = #brox.export<not_exported>, funcTypeGenerator = !brox.generator<<>!lit.fn<() -> ()> metadata #brox.pog_list<[]>>, functionType = () -> (), inlineLevel = 0 : i32, params = #brox<param.decls[]>}> ({
  "lit.end_fn"() : () -> ()
}) : () -> ()

// -----

// expected-error @+1 {{'lit.fn' op is named by 'sym_name' and by 'paramDecl'; give it only one of them}}
"lit.fn"() <{decorators = #brox<decorators[]>, exportKind = #brox.export<not_exported>, funcTypeGenerator = !brox.generator<<>!lit.fn<() -> ()> metadata #brox.pog_list<[]>>, functionType = () -> (), inlineLevel = 0 : i32, params = #brox<param.decls[]>, paramDecl = #brox<param.decl v : !brox.generator<<>!lit.fn<() -> ()> metadata #brox.pog_list<[]>>>, sym_name = "f"}> ({
  "lit.end_fn"() : () -> ()
}) : () -> ()

// -----

// One argument in the function type, none in the argument list.
// expected-error @+1 {{'lit.fn' op incorrect number of value parameter labels}}
"lit.fn"() <{decorators = #brox<decorators[]>, exportKind = #brox.export<not_exported>, funcTypeGenerator = !brox.generator<<>!lit.fn<() -> ()> metadata #brox.pog_list<[]>>, functionType = (index) -> (), inlineLevel = 0 : i32, params = #brox<param.decls[]>, sym_name = "f"}> ({
^bb0(%a: index):
  "lit.end_fn"() : () -> ()
}) : () -> ()

// -----

// expected-error @+1 {{'lit.fn' op incorrect number of input params: have 0, but expected 1 implicit origins and 0 input params}}
"lit.fn"() <{decorators = #brox<decorators[]>, exportKind = #brox.export<not_exported>, funcTypeGenerator = !brox.generator<<>!lit.fn<[1]() -> ()> metadata #brox.pog_list<[]>>, functionType = () -> (), inlineLevel = 0 : i32, params = #brox<param.decls[]>, sym_name = "f"}> ({
  "lit.end_fn"() : () -> ()
}) : () -> ()

// -----

// expected-error @+1 {{'lit.fn' op implicit origin parameter "o" must have an origin type of known mutability, but has 'index'}}
"lit.fn"() <{decorators = #brox<decorators[]>, exportKind = #brox.export<not_exported>, funcTypeGenerator = !brox.generator<<>!lit.fn<[1]() -> ()> metadata #brox.pog_list<[]>>, functionType = () -> (), inlineLevel = 0 : i32, params = #brox<param.decls[o : index]>, sym_name = "f"}> ({
  "lit.end_fn"() : () -> ()
}) : () -> ()

// -----

// The entry block must take the inputs unless the function is external.
// expected-error @+1 {{'lit.fn' op entry block must have 1 arguments to match function signature}}
"lit.fn"() <{decorators = #brox<decorators[]>, exportKind = #brox.export<not_exported>, funcTypeGenerator = !brox.generator<<>!lit.fn<("x": index) -> ()> metadata #brox.pog_list<[]>>, functionType = (index) -> (), inlineLevel = 0 : i32, params = #brox<param.decls[]>, sym_name = "f"}> ({
  "lit.end_fn"() : () -> ()
}) : () -> ()

// -----

// expected-error @+1 {{'lit.fn' op type of entry block argument #0('!brox.scalar<index>') must match the type of the corresponding argument in function signature('index')}}
"lit.fn"() <{decorators = #brox<decorators[]>, exportKind = #brox.export<not_exported>, funcTypeGenerator = !brox.generator<<>!lit.fn<("x": index) -> ()> metadata #brox.pog_list<[]>>, functionType = (index) -> (), inlineLevel = 0 : i32, params = #brox<param.decls[]>, sym_name = "f"}> ({
^bb0(%a: !brox.scalar<index>):
  "lit.end_fn"() : () -> ()
}) : () -> ()

// -----

// A present body block must end in a terminator.
// expected-error @+1 {{'lit.fn' op expects a non-empty block}}
"lit.fn"() <{decorators = #brox<decorators[]>, exportKind = #brox.export<not_exported>, funcTypeGenerator = !brox.generator<<>!lit.fn<() -> ()> metadata #brox.pog_list<[]>>, functionType = () -> (), inlineLevel = 0 : i32, params = #brox<param.decls[]>, sym_name = "f"}> ({
^bb0:
}) : () -> ()

// -----

// expected-error @+1 {{'lit.end_fn' op expected to be nested inside a function}}
lit.end_fn

// -----

lit.fn @f() {
  // expected-error @+1 {{'lit.end_fn' op must be the last operation in the parent block}}
  lit.end_fn
  lit.raise
}

// -----

// expected-error @+1 {{Invalid attribute `unresolved` in property conversion: 1 : i32}}
"lit.end_fn"() <{unresolved = 1 : i32}> : () -> ()

// -----

// expected-error @+1 {{Invalid attribute `sym_name` in property conversion: 1 : i32}}
"lit.fn"() <{decorators = #brox<decorators[]>, exportKind = #brox.export<not_exported>, funcTypeGenerator = !brox.generator<<>!lit.fn<() -> ()> metadata #brox.pog_list<[]>>, functionType = () -> (), inlineLevel = 0 : i32, params = #brox<param.decls[]>, sym_name = 1 : i32}> ({
  "lit.end_fn"() : () -> ()
}) : () -> ()

// -----

// expected-error @+1 {{expected DictionaryAttr to set properties}}
"lit.end_fn"() <1> : () -> ()
