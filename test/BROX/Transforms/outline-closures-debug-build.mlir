// RUN: zarn-opt %s --outline-closures=debug-build=true | FileCheck %s --check-prefix=DEBUG
// RUN: zarn-opt %s --outline-closures | FileCheck %s --check-prefix=PLAIN

// A parameter that the region names only in the location of one of its
// operations is captured when locations are checked, and only then.
// DEBUG-LABEL: brox.generator @g_f<N>() attributes {sourceName = "f"} {
// DEBUG-LABEL: brox.generator @g<N>() {
// DEBUG-NEXT:    brox.param.declare f: () -> () = <@g_f<N>>
// PLAIN-LABEL: brox.generator @g_f() attributes {sourceName = "f"} {
// PLAIN-LABEL: brox.generator @g<N>() {
// PLAIN-NEXT:    brox.param.declare f: () -> () = <@g_f>
brox.generator @g<N>() {
  brox.param.declare.region f = () -> () {
    brox.return loc(fused<#brox.param.decl.ref<"N"> : index>["f.zn":3:4])
  }
  brox.return
}
