// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// CHECK-LABEL: "test.refs"
// CHECK-SAME: a = #Q.device_ref<"gpu", 0>
// CHECK-SAME: b = #Q.device_ref<"cpu\22x", 18446744073709551615>
"test.refs"() {
  a = #Q.device_ref<"gpu", 0>,
  b = #Q.device_ref<"cpu\"x", 18446744073709551615>
} : () -> ()

// The flag prints only when set.
// CHECK-LABEL: "test.infos"
// CHECK-SAME: a = #Q.device_info<"gpu", "cuda", "sm_90", "h100">
// CHECK-SAME: b = #Q.device_info<"gpu", "cuda", "sm_90", "h100", tile_based_fusion = true>
// CHECK-SAME: c = #Q.device_info<"", "", "", "">
// CHECK-SAME: d = #Q.device_info<"gpu", "cuda", "sm_90", "h100", tile_based_fusion = true>
"test.infos"() {
  a = #Q.device_info<"gpu", "cuda", "sm_90", "h100", tile_based_fusion = false>,
  b = #Q.device_info<"gpu", "cuda", "sm_90", "h100", tile_based_fusion = true>,
  c = #Q.device_info<"", "", "", "">,
  d = #Q.device_info<"gpu", "cuda", "sm_90", "h100", tile_based_fusion = 1>
} : () -> ()

// Either order of the pairs gives one attribute, printed ref first; a full
// nested attribute prints in the short form.
// CHECK-LABEL: "test.specs"
// CHECK-SAME: a = #Q.device_spec<ref = <"gpu", 1>, target = <triple = "x86_64-unknown-linux-gnu", arch = "skylake">>
// CHECK-SAME: b = #Q.device_spec<ref = <"gpu", 1>, target = <triple = "x86_64-unknown-linux-gnu", arch = "skylake">>
// CHECK-SAME: c = #Q.device_spec<ref = <"gpu", 1>, target = <triple = "x86_64-unknown-linux-gnu", arch = "skylake">>
"test.specs"() {
  a = #Q.device_spec<ref = <"gpu", 1>, target = <triple = "x86_64-unknown-linux-gnu", arch = "skylake">>,
  b = #Q.device_spec<target = <triple = "x86_64-unknown-linux-gnu", arch = "skylake">, ref = <"gpu", 1>>,
  c = #Q.device_spec<ref = #Q.device_ref<"gpu", 1>, target = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "skylake">>
} : () -> ()

// CHECK-LABEL: "test.collections"
// CHECK-SAME: a = #Q.device_spec_collection<host = <"gpu", 0>, devices = [<ref = <"gpu", 0>, target = <triple = "x86_64-unknown-linux-gnu", arch = "skylake">>, <ref = <"gpu", 1>, target = <triple = "nvptx64-nvidia-cuda", arch = "sm_90">>]>
// CHECK-SAME: b = #Q.device_spec_collection<host = <"cpu", 0>, devices = [<ref = <"cpu", 0>, target = <triple = "x86_64-unknown-linux-gnu", arch = "skylake">>]>
"test.collections"() {
  a = #Q.device_spec_collection<host = <"gpu", 0>, devices = [
    <ref = <"gpu", 0>, target = <triple = "x86_64-unknown-linux-gnu", arch = "skylake">>,
    #Q.device_spec<ref = <"gpu", 1>, target = <triple = "nvptx64-nvidia-cuda", arch = "sm_90">>
  ]>,
  b = #Q.device_spec_collection<host = #Q.device_ref<"cpu", 0>, devices = [<ref = <"cpu", 0>, target = <triple = "x86_64-unknown-linux-gnu", arch = "skylake">>]>
} : () -> ()

// CHECK-LABEL: "test.signatures"
// CHECK-SAME: a = #Q.inout_sig<"io.m">
// CHECK-SAME: b = #Q.inout_sig<"">
"test.signatures"() {a = #Q.inout_sig<"io.m">, b = #Q.inout_sig<"">} : () -> ()
