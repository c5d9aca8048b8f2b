// RUN: zarn-opt %s --elaborate-generators 2>&1 | FileCheck %s
// RUN: zarn-opt %s --elaborate-generators=elaborate-debuginfo=true 2>&1 | FileCheck %s

// A generator's LLVM metadata lists become its instances' dictionaries, with
// parameters in them made concrete; a repeated name keeps its last value.
// Linkage names that ask for mangling get a hash of the instance, so two
// instances of one linkage name differ; an exact one stays as it is.

// CHECK:      :[[# @LINE + 9]]:3: warning: duplicate LLVM metadata attribute for "key". Value of the last occurrence will be used.
// CHECK:      brox.func @"meta,N=3"(%{{.*}}: i32) attributes {LLVMArgMetadata = [{noalias = true}], LLVMMetadata = {key = 2 : i64, other = 3 : index}} {
// CHECK:      brox.func @[[ONE:impl_[0-9a-f]{8}]]() {
// CHECK:      brox.func @[[TWO:impl_[0-9a-f]{8}]]() {
// CHECK:      brox.func @exact() {
// CHECK:        brox.call @[[ONE]]()
// CHECK-NEXT:   brox.call @[[TWO]]()
// CHECK-NEXT:   brox.call @exact()
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-m:e-i64:64-n8:16:32:64-S128", index_bit_width = 64>} {
  brox.generator @meta<N: index>(%a: i32) attributes {LLVMMetadataArray = ["key", 1 : i64, "other", #brox.param.decl.ref<"N"> : index, "key", 2 : i64], LLVMArgMetadataArray = [["noalias", true]]} {
    brox.return
  }
  brox.generator @linked<N: index>() attributes {linkageName = #brox.linkage_name<"impl", true>} {
    brox.return
  }
  brox.generator @plain_linked() attributes {linkageName = #brox.linkage_name<"exact", false>} {
    brox.return
  }
  brox.generator export @main(%a: i32) {
    brox.call @meta<3>(%a) : (i32) -> ()
    brox.call @linked<1>() : () -> ()
    brox.call @linked<2>() : () -> ()
    brox.call @plain_linked() : () -> ()
    brox.return
  }
}
