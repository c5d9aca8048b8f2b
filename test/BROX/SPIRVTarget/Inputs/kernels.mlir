// Two exported kernels for a logical (Vulkan) SPIR-V target, marked with
// their identifiers as the offload compilation marks them: @scale reads a
// buffer, scales it by a push constant and writes another; @broken names
// its buffer with a binding text that is not one.
module attributes {Q.target_info = #Q.target<triple = "spirv-unknown-vulkan1.3", arch = "", data_layout = "e-i64:64-v16:16-v24:32-v32:32-v48:64-v96:128-v192:256-v256:256-v512:512-v1024:1024-n8:16:32:64-G10">} {
brox.func export @scale(%in: !brox.pointer<!brox.scalar<f32>>, %n: !brox.scalar<si32>, %out: !brox.pointer<!brox.scalar<f32>>, %by: !brox.scalar<f32>) attributes {
    LLVMMetadata = {brox.offload.kernelid = 1 : i64},
    LLVMArgMetadata = [{llvm.kelvo.binding = "read_only:f32"}, {},
                       {llvm.kelvo.binding = "read_write:f32"}, {}]} {
  %v = pop.load %in : !brox.pointer<!brox.scalar<f32>>
  %m = pop.mul %v, %by : !brox.scalar<f32>
  pop.store %m, %out : !brox.pointer<!brox.scalar<f32>>
  brox.return
}
brox.func export @broken(%in: !brox.pointer<!brox.scalar<f32>>) attributes {
    LLVMMetadata = {brox.offload.kernelid = 2 : i64},
    LLVMArgMetadata = [{llvm.kelvo.binding = "readonly:f32"}]} {
  brox.return
}
}
