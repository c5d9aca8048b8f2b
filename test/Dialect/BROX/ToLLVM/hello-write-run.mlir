// The first whole program: a core and pop module whose main writes its text
// through the C library's write and dprintf, called by name, and returns
// 42 when write wrote every byte. It compiles to an object through the
// object compiler's pipeline, links with clang into an executable that
// prints the text and exits with 42, and runs the same in the JIT.
// RUN: rm -rf %t && mkdir -p %t
// RUN: env HOME=%t zarn-llc %s -o %t/hello.o --cache-dir=%t/cache > /dev/null
// RUN: bash -c 'clang-22 -fuse-ld=lld --ld-path="$(command -v ld.lld-22)" %t/hello.o -o %t/hello'
// RUN: bash -c '%t/hello; echo "exit=$?"' | FileCheck %s --check-prefix=EXE
// RUN: env HOME=%t zarn-lli %t/hello.o | FileCheck %s --check-prefix=JIT
// RUN: env HOME=%t zarn-lli %s | FileCheck %s --check-prefix=JIT
// The float reaches dprintf as a double, as C's variadic calls pass it.
// EXE:      hello from zarn
// EXE-NEXT: 1.50 7
// EXE-NEXT: exit=42
// JIT:      hello from zarn
// JIT-NEXT: 1.50 7
// JIT-NEXT: result: 42

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func export @main() -> !brox.scalar<si64> {
  %stdout = brox.param.constant : !brox.scalar<si32> = <#brox.simd<1> : !brox.scalar<si32>>
  %text = brox.param.constant : !brox.string = <"hello from zarn\0A">
  %bytes = pop.string.address %text
  %length = pop.string.size %text
  %written = pop.external_call @write(%stdout, %bytes, %length) : (!brox.scalar<si32>, !brox.pointer<!brox.scalar<si8>>, index) -> !brox.scalar<si64>
  %format = brox.param.constant : !brox.string = <"%.2f %d\0A">
  %fbytes = pop.string.address %format
  %half = brox.param.constant : !brox.scalar<f32> = <#brox<simd "1.5"> : !brox.scalar<f32>>
  %seven = brox.param.constant : !brox.scalar<si32> = <#brox.simd<7> : !brox.scalar<si32>>
  %printed = pop.external_call @dprintf(%stdout, %fbytes, %half, %seven) attributes {numFixedArgs = 2 : index} : (!brox.scalar<si32>, !brox.pointer<!brox.scalar<si8>>, !brox.scalar<f32>, !brox.scalar<si32>) -> !brox.scalar<si32>
  %index = pop.cast_from_builtin %length : index to !brox.scalar<index>
  %size = pop.cast %index : !brox.scalar<index> to !brox.scalar<si64>
  %missing = pop.sub %size, %written : !brox.scalar<si64>
  %answer = brox.param.constant : !brox.scalar<si64> = <#brox.simd<42> : !brox.scalar<si64>>
  %result = pop.sub %answer, %missing : !brox.scalar<si64>
  brox.return %result : !brox.scalar<si64>
}
}
