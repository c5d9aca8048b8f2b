// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics

// expected-error@+2 {{expected string}}
// expected-error@+1 {{failed to parse Q_DeviceRefAttr parameter 'label' which is to be a `::llvm::StringRef`}}
"test.op"() {a = #Q.device_ref<gpu, 0>} : () -> ()

// -----

// expected-error@+2 {{integer value too large}}
// expected-error@+1 {{failed to parse Q_DeviceRefAttr parameter 'id' which is to be a `DeviceId`}}
"test.op"() {a = #Q.device_ref<"gpu", 18446744073709551616>} : () -> ()

// -----

// expected-error@+2 {{expected integer value}}
// expected-error@+1 {{failed to parse Q_DeviceRefAttr parameter 'id' which is to be a `DeviceId`}}
"test.op"() {a = #Q.device_ref<"gpu", "0">} : () -> ()

// -----

// expected-error@+2 {{expected string}}
// expected-error@+1 {{failed to parse Q_DeviceInfoAttr parameter 'model' which is to be a `::llvm::StringRef`}}
"test.op"() {a = #Q.device_info<"gpu", "cuda", "sm_90", 3>} : () -> ()

// -----

// expected-error@+2 {{integer value too large}}
// expected-error@+1 {{failed to parse Q_DeviceInfoAttr parameter 'tile_based_fusion' which is to be a `bool`}}
"test.op"() {a = #Q.device_info<"gpu", "cuda", "sm_90", "h100", tile_based_fusion = 2>} : () -> ()

// -----

// expected-error@+1 {{expected 'tile_based_fusion'}}
"test.op"() {a = #Q.device_info<"gpu", "cuda", "sm_90", "h100", fusion = true>} : () -> ()

// -----

// expected-error@+2 {{expected valid keyword}}
// expected-error@+1 {{expected a parameter name in struct}}
"test.op"() {a = #Q.device_spec<"gpu">} : () -> ()

// -----

// expected-error@+1 {{duplicate or unknown struct parameter name: device}}
"test.op"() {a = #Q.device_spec<device = <"gpu", 0>>} : () -> ()

// -----

// expected-error@+1 {{duplicate or unknown struct parameter name: ref}}
"test.op"() {a = #Q.device_spec<ref = <"gpu", 0>, ref = <"gpu", 1>>} : () -> ()

// -----

// expected-error@+1 {{expected ','}}
"test.op"() {a = #Q.device_spec<ref = <"gpu", 0>>} : () -> ()

// -----

// expected-error@+3 {{expected string}}
// expected-error@+2 {{failed to parse Q_DeviceRefAttr parameter 'label' which is to be a `::llvm::StringRef`}}
// expected-error@+1 {{failed to parse Q_DeviceSpecAttr parameter 'ref' which is to be a `::Q::DeviceRefAttr`}}
"test.op"() {a = #Q.device_spec<ref = <0>, target = <triple = "x86_64-unknown-linux-gnu", arch = "skylake">>} : () -> ()

// -----

// A full attribute must be of the expected kind.
// expected-error@+2 {{invalid kind of attribute specified}}
// expected-error@+1 {{failed to parse Q_DeviceSpecAttr parameter 'target' which is to be a `::Q::TargetInfoAttr`}}
"test.op"() {a = #Q.device_spec<ref = <"gpu", 0>, target = #Q.device_ref<"gpu", 0>>} : () -> ()

// -----

// expected-error@+3 {{expected string}}
// expected-error@+2 {{failed to parse Q_DeviceRefAttr parameter 'label' which is to be a `::llvm::StringRef`}}
// expected-error@+1 {{failed to parse Q_DeviceSpecCollectionAttr parameter 'host' which is to be a `::Q::DeviceRefAttr`}}
"test.op"() {a = #Q.device_spec_collection<host = <gpu>, devices = []>} : () -> ()

// -----

// A failing element reports only its own errors.
// expected-error@+1 {{expected ','}}
"test.op"() {a = #Q.device_spec_collection<host = <"gpu", 0>, devices = [<ref = <"gpu", 0>>]>} : () -> ()

// -----

// expected-error@+1 {{expected '['}}
"test.op"() {a = #Q.device_spec_collection<host = <"gpu", 0>, devices = <ref = <"gpu", 0>>>} : () -> ()

// -----

// expected-error@+1 {{#Q.device_spec_collection does not contain a device spec with the host device reference 'gpu:0'.}}
"test.op"() {a = #Q.device_spec_collection<host = <"gpu", 0>, devices = []>} : () -> ()

// -----

// expected-error@+1 {{#Q.device_spec_collection contains duplicate device specs for the device reference 'gpu:1'.}}
"test.op"() {a = #Q.device_spec_collection<host = <"gpu", 0>, devices = [
  <ref = <"gpu", 0>, target = <triple = "x86_64-unknown-linux-gnu", arch = "skylake">>,
  <ref = <"gpu", 1>, target = <triple = "x86_64-unknown-linux-gnu", arch = "skylake">>,
  <ref = <"gpu", 1>, target = <triple = "nvptx64-nvidia-cuda", arch = "sm_90">>]>} : () -> ()

// -----

// Duplicates are found before the missing host.
// expected-error@+1 {{#Q.device_spec_collection contains duplicate device specs for the device reference 'gpu:1'.}}
"test.op"() {a = #Q.device_spec_collection<host = <"cpu", 0>, devices = [
  <ref = <"gpu", 1>, target = <triple = "x86_64-unknown-linux-gnu", arch = "skylake">>,
  <ref = <"gpu", 1>, target = <triple = "nvptx64-nvidia-cuda", arch = "sm_90">>]>} : () -> ()

// -----

// expected-error@+1 {{invalid #Q.inout_sig at operand 2.}}
"test.op"() {a = #Q.inout_sig<"iox">} : () -> ()

// -----

// Bytes above 0x7F are no signature letters.
// expected-error@+1 {{invalid #Q.inout_sig at operand 1.}}
"test.op"() {a = #Q.inout_sig<"i\E9">} : () -> ()

// -----

// expected-error@+2 {{expected string}}
// expected-error@+1 {{failed to parse Q_InOutSignatureAttr parameter 'signature' which is to be a `::llvm::StringRef`}}
"test.op"() {a = #Q.inout_sig<io>} : () -> ()
