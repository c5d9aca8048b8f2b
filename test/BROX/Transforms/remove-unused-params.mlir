// RUN: zarn-opt -allow-unregistered-dialect -split-input-file %s -remove-unused-params | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -split-input-file %s -remove-unused-params -mlir-print-debuginfo | FileCheck %s --check-prefix=DBG

// An unused argument and an unused parameter: the callers of other
// generators call a private copy without them; the full generator stays,
// and a generator called only from a function gets no copy.
// CHECK-LABEL: brox.generator export @f<N, M>(%arg0: index, %arg1: index) -> index {
// CHECK-LABEL: brox.generator @g1(%arg0: index) -> index {
// CHECK-NEXT: %[[R:.*]] = brox.call @f_REMOVED_ARG<1>(%arg0) : (index) -> index
// CHECK-LABEL: brox.generator @g2(%arg0: index) -> index {
// CHECK-NEXT: %[[R:.*]] = brox.call @f_REMOVED_ARG<3>(%arg0) : (index) -> index
// CHECK-LABEL: brox.generator @k(%arg0: index) {
// CHECK-LABEL: brox.func @from_func(
// CHECK-NEXT: brox.call @k(%arg0)
// CHECK-NOT: @k_REMOVED_ARG
// CHECK-LABEL: brox.generator @f_REMOVED_ARG<M>(%arg0: index) -> index {
// CHECK-NEXT: %[[C:.*]] = brox.param.constant = <M>
// CHECK-NEXT: %[[S:.*]] = index.add %arg0, %[[C]]
// CHECK-NEXT: brox.return %[[S]] : index
brox.generator export @f<N: index, M: index>(%unused: index, %x: index) -> index {
  %c = brox.param.constant = <M>
  %s = index.add %x, %c
  brox.return %s : index
}
brox.generator @g1(%x: index) -> index {
  %r = brox.call @f<0, 1>(%x, %x) : (index, index) -> index
  brox.return %r : index
}
brox.generator @g2(%x: index) -> index {
  %r = brox.call @f<5, 3>(%x, %x) : (index, index) -> index
  brox.return %r : index
}
brox.generator @k(%unused: index) {
  brox.return
}
brox.func @from_func(%x: index) {
  brox.call @k(%x) : (index) -> ()
  brox.return
}

// -----

// A taken name gets a counter; a generator that uses everything gets no
// copy; a self-recursive generator that only passes an argument and a
// parameter on to its own position loses both, and its copy calls itself.
// CHECK-LABEL: brox.generator @h_REMOVED_ARG(
// CHECK-LABEL: brox.generator @all<N>(%arg0: index) -> index {
// CHECK-LABEL: brox.generator @uses_all(
// CHECK-NEXT: brox.call @all<4>(%arg0)
// CHECK-LABEL: brox.generator @rec<N>(%arg0: !brox.scalar<bool>, %arg1: index) {
// CHECK-LABEL: brox.generator @calls_rec(
// CHECK-NEXT: brox.call @rec_REMOVED_ARG(%arg0) : (!brox.scalar<bool>) -> ()
// CHECK-LABEL: brox.generator @h_REMOVED_ARG_0() {
// CHECK-LABEL: brox.generator @rec_REMOVED_ARG(%arg0: !brox.scalar<bool>) {
// CHECK: brox.call @rec_REMOVED_ARG(%arg0) : (!brox.scalar<bool>) -> ()
brox.generator @h_REMOVED_ARG() {
  brox.return
}
brox.generator @h(%x: index) {
  brox.return
}
brox.generator @calls_h(%x: index) {
  brox.call @h(%x) : (index) -> ()
  brox.return
}
brox.generator @all<N: index>(%x: index) -> index {
  %c = brox.param.constant = <N>
  %s = index.add %x, %c
  brox.return %s : index
}
brox.generator @uses_all(%x: index) -> index {
  %r = brox.call @all<4>(%x) : (index) -> index
  brox.return %r : index
}
brox.generator @rec<N: index>(%c: !brox.scalar<bool>, %n: index) {
  hlcf.if %c {
    brox.call @rec<N>(%c, %n) : (!brox.scalar<bool>, index) -> ()
    hlcf.yield
  } else {
    hlcf.yield
  }
  brox.return
}
brox.generator @calls_rec(%c: !brox.scalar<bool>, %n: index) {
  brox.call @rec<7>(%c, %n) : (!brox.scalar<bool>, index) -> ()
  brox.return
}

// -----

// An argument described only by a debug value is unused: the copy kills
// the variable at its start instead, while the full generator keeps its
// debug value; the copy's subprogram, named after the copy, describes the
// removed argument as optimized out.
// DBG: !subroutine1 = !debuginfo.subroutine<(!unspecified, !basic) -> (): DW_CC_normal>
// DBG: #subprogram = #debuginfo.subprogram<{{.*}}linkageName = "d",{{.*}}> : !subroutine{{$}}
// DBG-NEXT: #subprogram1 = #debuginfo.subprogram<{{.*}}linkageName = "d_REMOVED_ARG",{{.*}}> : !subroutine1{{$}}
// DBG-NEXT: #local_variable = #debuginfo.local_variable<scope = #subprogram,
// DBG-NEXT: #local_variable1 = #debuginfo.local_variable<scope = #subprogram1,
// DBG-LABEL: brox.generator @d(
// DBG-NEXT: debuginfo.value #local_variable = %arg0 : index loc
// DBG-NEXT: brox.return %arg1
// DBG-LABEL: brox.generator @calls_d(
// DBG-NEXT: brox.call @d_REMOVED_ARG(%arg0) : (index) -> index
// DBG-LABEL: brox.generator @d_REMOVED_ARG(%arg0: index
// DBG-NEXT: debuginfo.kill #local_variable1 loc
// DBG-NEXT: brox.return %arg0
// DBG-NEXT: } loc(#[[LOC:.*]])
// DBG: #[[LOC]] = loc(fused<#subprogram1>
#file = #debuginfo.file<"a.zarn" in "/src">
#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C, file = <"a.zarn" in "/src">, producer = "kelvo", isOptimized = false, emissionKind = Full>
#int = !debuginfo.basic<Int {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>
#sp = #debuginfo.subprogram<compileUnit = #cu, scope = #file, sourceName = <(fn)"d" from <(module)"m">>, linkageName = "d", file = #file, line = 1, scopeLine = 1, subprogramFlags = Definition> : !debuginfo.subroutine<(!debuginfo.basic<Int {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>, !debuginfo.basic<Int {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>) -> (): DW_CC_normal>
#x = #debuginfo.local_variable<scope = #sp, name = "x", file = #file, line = 1> : !debuginfo.basic<Int {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>
brox.generator @d(%x: index, %y: index) -> index {
  debuginfo.value #x = %x : index loc(fused<#sp>["a.zarn":2:1])
  brox.return %y : index loc(fused<#sp>["a.zarn":3:1])
} loc(fused<#sp>["a.zarn":1:1])
brox.generator @calls_d(%x: index) -> index {
  %r = brox.call @d(%x, %x) : (index, index) -> index
  brox.return %r : index
}

// -----

// Mutually recursive generators called from nowhere else: the cycle search
// from a selects b, so b is reduced first and its copy's call of a joins
// a's calls; a is reduced next, and b and b's copy call a's copy.
// CHECK-LABEL: brox.generator @a(%arg0: index, %arg1: !brox.scalar<bool>) {
// CHECK: brox.call @b_REMOVED_ARG(%arg1) : (!brox.scalar<bool>) -> ()
// CHECK-LABEL: brox.generator @b(%arg0: index, %arg1: !brox.scalar<bool>) {
// CHECK: brox.call @a_REMOVED_ARG(%arg1) : (!brox.scalar<bool>) -> ()
// CHECK-LABEL: brox.generator @b_REMOVED_ARG(%arg0: !brox.scalar<bool>) {
// CHECK: brox.call @a_REMOVED_ARG(%arg0) : (!brox.scalar<bool>) -> ()
// CHECK-LABEL: brox.generator @a_REMOVED_ARG(%arg0: !brox.scalar<bool>) {
// CHECK: brox.call @b_REMOVED_ARG(%arg0) : (!brox.scalar<bool>) -> ()
brox.generator @a(%x: index, %c: !brox.scalar<bool>) {
  hlcf.if %c {
    %z = index.constant 0
    brox.call @b(%z, %c) : (index, !brox.scalar<bool>) -> ()
    hlcf.yield
  } else {
    hlcf.yield
  }
  brox.return
}
brox.generator @b(%y: index, %c: !brox.scalar<bool>) {
  %z = index.constant 1
  brox.call @a(%z, %c) : (index, !brox.scalar<bool>) -> ()
  brox.return
}

// -----

// A parameter named only in the type of a removed argument goes with it;
// one named in a result type stays, and the call is specialised with the
// value of the kept one.
// CHECK-LABEL: brox.generator @q(
// CHECK-NEXT: brox.call @p_REMOVED_ARG<4>(%arg1) : (index) -> !brox.simd<4, f16>
// CHECK-LABEL: brox.generator @p_REMOVED_ARG<M>(%arg0: index) -> !brox.simd<M, f16> {
!sn = !brox.simd<#brox.param.decl.ref<"N"> : index, #brox.dtype.constant<f16> : !brox.dtype>
!sm = !brox.simd<#brox.param.decl.ref<"M"> : index, #brox.dtype.constant<f16> : !brox.dtype>
brox.generator @p<N: index, M: index>(%x: !sn, %y: index) -> !sm {
  %v = "test.value"(%y) : (index) -> !sm
  brox.return %v : !sm
}
brox.generator @q(%a: !brox.simd<2, f16>, %y: index) -> !brox.simd<4, f16> {
  %r = brox.call @p<2, 4>(%a, %y) : (!brox.simd<2, f16>, index) -> !brox.simd<4, f16>
  brox.return %r : !brox.simd<4, f16>
}

// -----

// A declared generator is left alone, and calls of it are not rewritten.
// CHECK-LABEL: brox.generator @declared(index) attributes {external}
// CHECK-LABEL: brox.generator @calls_declared(
// CHECK-NEXT: brox.call @declared(%arg0) : (index) -> ()
brox.generator @declared(index) attributes {external} {
}
brox.generator @calls_declared(%x: index) {
  brox.call @declared(%x) : (index) -> ()
  brox.return
}
