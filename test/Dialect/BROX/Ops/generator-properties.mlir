// The properties of the generator operations in their dictionary form: the
// defaults filled in at creation, optional ones absent unless given, and
// the same record after a trip through bytecode.
// RUN: zarn-opt %s -mlir-print-op-generic | FileCheck %s
// RUN: zarn-opt %s -emit-bytecode | zarn-opt -mlir-print-op-generic | FileCheck %s

// CHECK: "brox.generator"() <{LLVMArgMetadataArray = [], LLVMMetadataArray = [], decorators = #brox<decorators[]>, exportKind = #brox.export<not_exported>, funcTypeGenerator = !brox.generator<<index>(i32) -> i32>, functionType = (i32) -> i32, inlineLevel = 0 : i32, inputParams = #brox<param.decls[N : index]>, sym_name = "g"}> ({
brox.generator @g<N>(%x: i32) -> i32 {
  brox.return %x : i32
}

// CHECK: "brox.generator"() <{LLVMArgMetadataArray = [], LLVMMetadataArray = [], decorators = #brox<decorators[1 : index]>, exportKind = #brox.export<exported>, external, funcTypeGenerator = !brox.generator<() -> ()>, functionType = () -> (), inlineLevel = 2 : i32, inlinedForm = 4 : index, inputParams = #brox<param.decls[]>, sourceFuncTypeGenerator = 5 : index, sourceName = "", sym_name = "h"}> ({
brox.generator export @h() always_inline_no_debug decorators <1> attributes {external, inlinedForm = 4 : index, sourceFuncTypeGenerator = 5 : index, sourceName = ""} {
  brox.return
}

// CHECK: "brox.extern.generator"() <{exportKind = #brox.export<exported>, funcTypeGenerator = !brox.generator<<index>(i32 owned) -> ()>, functionType = (i32) -> (), inputParams = #brox<param.decls[M : index]>, sym_name = "e"}> ({
// CHECK-NEXT: }) : () -> ()
brox.extern.generator export @e<M>(i32 owned)

func.func @f() {
  // CHECK: "brox.param.declare.region"() <{LLVMArgMetadataArray = [], LLVMMetadataArray = [], funcTypeGenerator = !brox.generator<(i32) -> ()>, functionType = (i32) -> (), inlineLevel = 0 : i32, inputParams = #brox<param.decls[]>, paramDecl = #brox<param.decl p : !brox.generator<(i32) -> ()>>, sourceName = "p"}> ({
  brox.param.declare.region p = (%a: i32) {
    brox.return
  }
  // The isolation flag is stored with the op.
  // CHECK: "brox.param.declare.region"() <{LLVMArgMetadataArray = [], LLVMMetadataArray = [], funcTypeGenerator = !brox.generator<() -> ()>, functionType = () -> (), inlineLevel = 4 : i32, inputParams = #brox<param.decls[]>, isolated, linkageName = #brox.linkage_name<"q", true> : !brox.string, paramDecl = #brox<param.decl q : !brox.generator<() -> ()>>, sourceName = "src"}> ({
  brox.param.declare.region q[src] = () no_inline {
    brox.return
  } {isolated, linkageName = #brox.linkage_name<"q", true>}
  return
}
