// Stack slots for variables when "tradeoff-perf" asks to keep them alive:
// records that are already LLVM debug records are placed the same way.
// RUN: zarn-opt %s -split-input-file --convert-debuginfo-to-llvm='tradeoff-perf=true' | FileCheck %s
// Without the option nothing moves into memory.
// RUN: zarn-opt %s -split-input-file --convert-debuginfo-to-llvm | FileCheck %s --check-prefix=FAST

#file = #llvm.di_file<"a.zarn" in "/src">
#cu = #llvm.di_compile_unit<id = distinct[0]<>, sourceLanguage = DW_LANG_C, file = #file, producer = "kelvo", isOptimized = true, emissionKind = Full>
#sp = #llvm.di_subprogram<id = distinct[1]<>, compileUnit = #cu, scope = #file, name = "f", file = #file, line = 1, scopeLine = 1, subprogramFlags = Definition>
#i32 = #llvm.di_basic_type<tag = DW_TAG_base_type, name = "i32", sizeInBits = 32, encoding = DW_ATE_signed>
#x = #llvm.di_local_variable<scope = #sp, name = "x", file = #file, line = 2, type = #i32>

// Two plain values, no kill: one slot, a store before each record, the
// records become declarations of the slot.
// CHECK-LABEL: llvm.func @two_values
// CHECK: %[[ONE:.*]] = llvm.mlir.constant(1 : i32) : i32
// CHECK: %[[SLOT:.*]] = llvm.alloca %[[ONE]] x i32 {alignment = 1 : i64} : (i32) -> !llvm.ptr
// CHECK: %[[A:.*]] = llvm.add
// CHECK-NEXT: llvm.store volatile %[[A]], %[[SLOT]] {alignment = 1 : i64} : i32, !llvm.ptr
// CHECK-NEXT: llvm.intr.dbg.declare #{{.*}} = %[[SLOT]] : !llvm.ptr
// CHECK: %[[B:.*]] = llvm.mul
// CHECK-NEXT: llvm.store volatile %[[B]], %[[SLOT]] {alignment = 1 : i64} : i32, !llvm.ptr
// CHECK-NEXT: llvm.intr.dbg.declare #{{.*}} = %[[SLOT]] : !llvm.ptr
// CHECK-NOT: llvm.intr.dbg.value
// CHECK: llvm.return
// FAST-LABEL: llvm.func @two_values
// FAST-NOT: llvm.alloca
// FAST-NOT: llvm.intr.dbg.declare
// FAST-COUNT-2: llvm.intr.dbg.value
llvm.func @two_values(%arg0: i32) {
  %a = llvm.add %arg0, %arg0 : i32
  llvm.intr.dbg.value #x = %a : i32
  %b = llvm.mul %a, %a : i32
  llvm.intr.dbg.value #x = %b : i32
  llvm.return
}

// -----

#file = #llvm.di_file<"a.zarn" in "/src">
#cu = #llvm.di_compile_unit<id = distinct[0]<>, sourceLanguage = DW_LANG_C, file = #file, producer = "kelvo", isOptimized = true, emissionKind = Full>
#sp = #llvm.di_subprogram<id = distinct[1]<>, compileUnit = #cu, scope = #file, name = "f", file = #file, line = 1, scopeLine = 1, subprogramFlags = Definition>
#i32 = #llvm.di_basic_type<tag = DW_TAG_base_type, name = "i32", sizeInBits = 32, encoding = DW_ATE_signed>
#x = #llvm.di_local_variable<scope = #sp, name = "x", file = #file, line = 2, type = #i32>

// A kill between the values: the records stay value records, now of the
// slot's memory; the kill stays too. The block argument is stored after the
// slot is made, past the debug records that open the function.
// CHECK-LABEL: llvm.func @with_kill
// CHECK: %[[SLOT:.*]] = llvm.alloca %{{.*}} x i32 {alignment = 1 : i64}
// CHECK-NEXT: llvm.intr.dbg.value #{{.*}} #llvm.di_expression<[DW_OP_deref]> = %[[SLOT]] : !llvm.ptr
// CHECK-NEXT: llvm.store volatile %arg0, %[[SLOT]]
// CHECK: %[[U:.*]] = llvm.mlir.undef : !llvm.struct<()>
// CHECK-NEXT: llvm.intr.dbg.value #{{.*}} = %[[U]]
// CHECK: %[[B:.*]] = llvm.mul
// CHECK-NEXT: llvm.store volatile %[[B]], %[[SLOT]]
// CHECK-NEXT: llvm.intr.dbg.value #{{.*}} #llvm.di_expression<[DW_OP_deref]> = %[[SLOT]] : !llvm.ptr
// CHECK-NOT: llvm.intr.dbg.declare
llvm.func @with_kill(%arg0: i32) {
  llvm.intr.dbg.value #x = %arg0 : i32
  %u = llvm.mlir.undef : !llvm.struct<()>
  llvm.intr.dbg.value #x = %u : !llvm.struct<()>
  %b = llvm.mul %arg0, %arg0 : i32
  llvm.intr.dbg.value #x = %b : i32
  llvm.return
}

// -----

#file = #llvm.di_file<"a.zarn" in "/src">
#cu = #llvm.di_compile_unit<id = distinct[0]<>, sourceLanguage = DW_LANG_C, file = #file, producer = "kelvo", isOptimized = true, emissionKind = Full>
#sp = #llvm.di_subprogram<id = distinct[1]<>, compileUnit = #cu, scope = #file, name = "f", file = #file, line = 1, scopeLine = 1, subprogramFlags = Definition>
#i32 = #llvm.di_basic_type<tag = DW_TAG_base_type, name = "i32", sizeInBits = 32, encoding = DW_ATE_signed>
#pair = #llvm.di_composite_type<tag = DW_TAG_structure_type, name = "Pair", sizeInBits = 64, alignInBits = 32, elements = #llvm.di_derived_type<tag = DW_TAG_member, name = "a", baseType = #i32, sizeInBits = 32, alignInBits = 32>, #llvm.di_derived_type<tag = DW_TAG_member, name = "b", baseType = #i32, sizeInBits = 32, alignInBits = 32, offsetInBits = 32>>
#p = #llvm.di_local_variable<scope = #sp, name = "p", file = #file, line = 2, type = #pair>

// Two fragments of a 64-bit struct: one buffer of 8 bytes, the second field
// stored 4 bytes in and described there.
// CHECK-LABEL: llvm.func @fragments
// CHECK: %[[EIGHT:.*]] = llvm.mlir.constant(8 : i32) : i32
// CHECK: %[[SLOT:.*]] = llvm.alloca %[[EIGHT]] x i8 {alignment = 1 : i64}
// CHECK: llvm.intr.dbg.declare #{{.*}} #llvm.di_expression<[DW_OP_LLVM_fragment(0, 32)]> = %[[SLOT]]
// CHECK: llvm.intr.dbg.declare #{{.*}} #llvm.di_expression<[DW_OP_plus_uconst(4), DW_OP_LLVM_fragment(32, 32)]> = %[[SLOT]]
// Arguments are stored where the function's own code starts.
// CHECK: %[[AT4:.*]] = llvm.getelementptr %[[SLOT]][4] : (!llvm.ptr) -> !llvm.ptr, i8
// CHECK-NEXT: llvm.store volatile %arg1, %[[AT4]] {alignment = 1 : i64} : i32, !llvm.ptr
// CHECK-NEXT: llvm.store volatile %arg0, %[[SLOT]] {alignment = 1 : i64} : i32, !llvm.ptr
llvm.func @fragments(%arg0: i32, %arg1: i32) {
  llvm.intr.dbg.value #p #llvm.di_expression<[DW_OP_LLVM_fragment(0, 32)]> = %arg0 : i32
  llvm.intr.dbg.value #p #llvm.di_expression<[DW_OP_LLVM_fragment(32, 32)]> = %arg1 : i32
  llvm.return
}

// -----

#file = #llvm.di_file<"a.zarn" in "/src">
#cu = #llvm.di_compile_unit<id = distinct[0]<>, sourceLanguage = DW_LANG_C, file = #file, producer = "kelvo", isOptimized = true, emissionKind = Full>
#sp = #llvm.di_subprogram<id = distinct[1]<>, compileUnit = #cu, scope = #file, name = "f", file = #file, line = 1, scopeLine = 1, subprogramFlags = Definition>
#small = #llvm.di_basic_type<tag = DW_TAG_base_type, name = "i16", sizeInBits = 16, encoding = DW_ATE_signed>
#q = #llvm.di_local_variable<scope = #sp, name = "q", file = #file, line = 2, type = #small>
#r = #llvm.di_local_variable<scope = #sp, name = "r", file = #file, line = 3, type = #small>

// A slot holds every store into it, even when the variable's debug type
// claims less: fragments reaching byte 12, and values of two widths.
// CHECK-LABEL: llvm.func @slot_holds_every_store
// CHECK: %[[EIGHT:.*]] = llvm.mlir.constant(8 : i32) : i32
// CHECK-NEXT: %[[R:.*]] = llvm.alloca %[[EIGHT]] x i8 {alignment = 1 : i64}
// CHECK-NEXT: %[[TWELVE:.*]] = llvm.mlir.constant(12 : i32) : i32
// CHECK-NEXT: %[[Q:.*]] = llvm.alloca %[[TWELVE]] x i8 {alignment = 1 : i64}
// CHECK: llvm.store volatile %arg0, %[[R]] {alignment = 1 : i64} : i64, !llvm.ptr
// CHECK-NEXT: llvm.store volatile %arg2, %[[R]] {alignment = 1 : i64} : i16, !llvm.ptr
// CHECK-NEXT: %[[AT8:.*]] = llvm.getelementptr %[[Q]][8] : (!llvm.ptr) -> !llvm.ptr, i8
// CHECK-NEXT: llvm.store volatile %arg1, %[[AT8]] {alignment = 1 : i64} : i32, !llvm.ptr
// CHECK-NEXT: llvm.store volatile %arg0, %[[Q]] {alignment = 1 : i64} : i64, !llvm.ptr
llvm.func @slot_holds_every_store(%arg0: i64, %arg1: i32, %arg2: i16) {
  llvm.intr.dbg.value #q #llvm.di_expression<[DW_OP_LLVM_fragment(0, 64)]> = %arg0 : i64
  llvm.intr.dbg.value #q #llvm.di_expression<[DW_OP_LLVM_fragment(64, 32)]> = %arg1 : i32
  llvm.intr.dbg.value #r = %arg2 : i16
  llvm.intr.dbg.value #r = %arg0 : i64
  llvm.return
}

// -----

#file = #llvm.di_file<"a.zarn" in "/src">
#cu = #llvm.di_compile_unit<id = distinct[0]<>, sourceLanguage = DW_LANG_C, file = #file, producer = "kelvo", isOptimized = true, emissionKind = Full>
#sp = #llvm.di_subprogram<id = distinct[1]<>, compileUnit = #cu, scope = #file, name = "f", file = #file, line = 1, scopeLine = 1, subprogramFlags = Definition>
#i32 = #llvm.di_basic_type<tag = DW_TAG_base_type, name = "i32", sizeInBits = 32, encoding = DW_ATE_signed>
#x = #llvm.di_local_variable<scope = #sp, name = "x", file = #file, line = 2, type = #i32>
#y = #llvm.di_local_variable<scope = #sp, name = "y", file = #file, line = 3, type = #i32>
#z = #llvm.di_local_variable<scope = #sp, name = "z", file = #file, line = 4, type = #i32>

// Pointers with one dereference and no kill describe the variable directly;
// a constant bound once stays; an expression with an operation other than
// dereferences and fragments keeps the variable's records; token values go.
// CHECK-LABEL: llvm.func @left_alone
// CHECK-NOT: llvm.alloca
// CHECK: %[[P:.*]] = llvm.getelementptr
// CHECK-NEXT: llvm.intr.dbg.declare #{{.*}} = %[[P]] : !llvm.ptr
// CHECK: %[[C:.*]] = llvm.mlir.constant(7 : i32)
// CHECK-NEXT: llvm.intr.dbg.value #{{.*}} = %[[C]] : i32
// CHECK: llvm.intr.dbg.value #{{.*}} #llvm.di_expression<[DW_OP_LLVM_fragment(0, 16), DW_OP_deref]> = %arg0
// CHECK-NOT: = %{{.*}} : !llvm.token
// CHECK-NOT: llvm.store
llvm.func @left_alone(%arg0: !llvm.ptr) {
  %p = llvm.getelementptr %arg0[1] : (!llvm.ptr) -> !llvm.ptr, i32
  llvm.intr.dbg.value #x #llvm.di_expression<[DW_OP_deref]> = %p : !llvm.ptr
  %c = llvm.mlir.constant(7 : i32) : i32
  llvm.intr.dbg.value #y = %c : i32
  llvm.intr.dbg.value #z #llvm.di_expression<[DW_OP_LLVM_fragment(0, 16), DW_OP_deref]> = %arg0 : !llvm.ptr
  %t = llvm.mlir.none : !llvm.token
  llvm.intr.dbg.value #z = %t : !llvm.token
  llvm.return
}

// -----

#file = #llvm.di_file<"a.zarn" in "/src">
#cu = #llvm.di_compile_unit<id = distinct[0]<>, sourceLanguage = DW_LANG_C, file = #file, producer = "kelvo", isOptimized = true, emissionKind = Full>
#sp = #llvm.di_subprogram<id = distinct[1]<>, compileUnit = #cu, scope = #file, name = "f", file = #file, line = 1, scopeLine = 1, subprogramFlags = Definition>
#i8 = #llvm.di_basic_type<tag = DW_TAG_base_type, name = "i8", sizeInBits = 8, encoding = DW_ATE_unsigned>
#n = #llvm.di_local_variable<scope = #sp, name = "n", file = #file, line = 2, type = #i8>

// Fragments that start inside a byte cannot be stored at their offset: the
// variable keeps its records.
// CHECK-LABEL: llvm.func @nibbles
// CHECK-NOT: llvm.alloca
// CHECK: llvm.intr.dbg.value #{{.*}} #llvm.di_expression<[DW_OP_LLVM_fragment(0, 4)]> = %arg0 : i4
// CHECK-NEXT: llvm.intr.dbg.value #{{.*}} #llvm.di_expression<[DW_OP_LLVM_fragment(4, 4)]> = %arg1 : i4
llvm.func @nibbles(%arg0: i4, %arg1: i4) {
  llvm.intr.dbg.value #n #llvm.di_expression<[DW_OP_LLVM_fragment(0, 4)]> = %arg0 : i4
  llvm.intr.dbg.value #n #llvm.di_expression<[DW_OP_LLVM_fragment(4, 4)]> = %arg1 : i4
  llvm.return
}

// -----

#file = #llvm.di_file<"a.zarn" in "/src">
#cu = #llvm.di_compile_unit<id = distinct[0]<>, sourceLanguage = DW_LANG_C, file = #file, producer = "kelvo", isOptimized = true, emissionKind = Full>
#sp = #llvm.di_subprogram<id = distinct[1]<>, compileUnit = #cu, scope = #file, name = "f", file = #file, line = 1, scopeLine = 1, subprogramFlags = Definition>
#i32 = #llvm.di_basic_type<tag = DW_TAG_base_type, name = "i32", sizeInBits = 32, encoding = DW_ATE_signed>
#trio = #llvm.di_composite_type<tag = DW_TAG_structure_type, name = "Trio", sizeInBits = 96, alignInBits = 32, elements = #llvm.di_derived_type<tag = DW_TAG_member, name = "a", baseType = #i32, sizeInBits = 32, alignInBits = 32>, #llvm.di_derived_type<tag = DW_TAG_member, name = "b", baseType = #i32, sizeInBits = 32, alignInBits = 32, offsetInBits = 32>, #llvm.di_derived_type<tag = DW_TAG_member, name = "c", baseType = #i32, sizeInBits = 32, alignInBits = 32, offsetInBits = 64>>
#t = #llvm.di_local_variable<scope = #sp, name = "t", file = #file, line = 2, type = #trio>
#u = #llvm.di_local_variable<scope = #sp, name = "u", file = #file, line = 3, type = #trio>

// Disjoint fragments, one in a stack slot of the function and two stored
// values, without a kill: every fragment is declared once, in the slot it
// already has or in one of its own, and no value record is left.
// CHECK-LABEL: llvm.func @declared_fragments
// CHECK: %[[C:.*]] = llvm.alloca %{{.*}} x i32 {alignment = 1 : i64}
// CHECK: %[[B:.*]] = llvm.alloca %{{.*}} x i32 {alignment = 1 : i64}
// CHECK: %[[A:.*]] = llvm.alloca %{{.*}} x i32 : (i32) -> !llvm.ptr
// CHECK-NEXT: llvm.intr.dbg.declare #{{.*}} #llvm.di_expression<[DW_OP_LLVM_fragment(0, 32)]> = %[[A]]
// CHECK-NEXT: llvm.intr.dbg.declare #{{.*}} #llvm.di_expression<[DW_OP_LLVM_fragment(32, 32)]> = %[[B]]
// CHECK-NEXT: llvm.store volatile %arg0, %[[B]]
// CHECK-NEXT: %[[M:.*]] = llvm.mul
// CHECK-NEXT: llvm.store volatile %[[M]], %[[C]]
// CHECK-NEXT: llvm.intr.dbg.declare #{{.*}} #llvm.di_expression<[DW_OP_LLVM_fragment(64, 32)]> = %[[C]]
// CHECK-NEXT: llvm.return
llvm.func @declared_fragments(%arg0: i32) {
  %one = llvm.mlir.constant(1 : i32) : i32
  %a = llvm.alloca %one x i32 : (i32) -> !llvm.ptr
  llvm.intr.dbg.value #t #llvm.di_expression<[DW_OP_deref, DW_OP_LLVM_fragment(0, 32)]> = %a : !llvm.ptr
  llvm.intr.dbg.value #t #llvm.di_expression<[DW_OP_LLVM_fragment(32, 32)]> = %arg0 : i32
  %m = llvm.mul %arg0, %arg0 : i32
  llvm.intr.dbg.value #t #llvm.di_expression<[DW_OP_LLVM_fragment(64, 32)]> = %m : i32
  llvm.return
}

// Overlapping fragments, or a pointer that is no stack slot of the
// function, cannot be declared: the records stay value records.
// CHECK-LABEL: llvm.func @not_declared
// CHECK-NOT: llvm.intr.dbg.declare
// CHECK: llvm.intr.dbg.value #{{.*}} #llvm.di_expression<[DW_OP_deref, DW_OP_LLVM_fragment(0, 64)]>
// CHECK-NEXT: llvm.intr.dbg.value #{{.*}} #llvm.di_expression<[DW_OP_deref, DW_OP_LLVM_fragment(32, 32)]>
// CHECK-NEXT: llvm.intr.dbg.value #{{.*}} #llvm.di_expression<[DW_OP_deref, DW_OP_deref, DW_OP_LLVM_fragment(0, 32)]>
// CHECK-NEXT: llvm.intr.dbg.value #{{.*}} #llvm.di_expression<[DW_OP_deref, DW_OP_LLVM_fragment(32, 32)]>
// CHECK-NOT: llvm.intr.dbg.declare
// CHECK: llvm.return
llvm.func @not_declared(%arg0: i32, %arg1: !llvm.ptr) {
  %one = llvm.mlir.constant(1 : i32) : i32
  %a = llvm.alloca %one x i64 : (i32) -> !llvm.ptr
  llvm.intr.dbg.value #t #llvm.di_expression<[DW_OP_deref, DW_OP_LLVM_fragment(0, 64)]> = %a : !llvm.ptr
  llvm.intr.dbg.value #t #llvm.di_expression<[DW_OP_LLVM_fragment(32, 32)]> = %arg0 : i32
  llvm.intr.dbg.value #u #llvm.di_expression<[DW_OP_deref, DW_OP_LLVM_fragment(0, 32)]> = %arg1 : !llvm.ptr
  llvm.intr.dbg.value #u #llvm.di_expression<[DW_OP_LLVM_fragment(32, 32)]> = %arg0 : i32
  llvm.return
}

// -----

#file = #llvm.di_file<"a.zarn" in "/src">
#cu = #llvm.di_compile_unit<id = distinct[0]<>, sourceLanguage = DW_LANG_C, file = #file, producer = "kelvo", isOptimized = true, emissionKind = Full>
#sp = #llvm.di_subprogram<id = distinct[1]<>, compileUnit = #cu, scope = #file, name = "f", file = #file, line = 1, scopeLine = 1, subprogramFlags = Definition>
#i32 = #llvm.di_basic_type<tag = DW_TAG_base_type, name = "i32", sizeInBits = 32, encoding = DW_ATE_signed>
#trio = #llvm.di_composite_type<tag = DW_TAG_structure_type, name = "Trio", sizeInBits = 96, alignInBits = 32, elements = #llvm.di_derived_type<tag = DW_TAG_member, name = "a", baseType = #i32, sizeInBits = 32, alignInBits = 32>, #llvm.di_derived_type<tag = DW_TAG_member, name = "b", baseType = #i32, sizeInBits = 32, alignInBits = 32, offsetInBits = 32>, #llvm.di_derived_type<tag = DW_TAG_member, name = "c", baseType = #i32, sizeInBits = 32, alignInBits = 32, offsetInBits = 64>>
#t = #llvm.di_local_variable<scope = #sp, name = "t", file = #file, line = 2, type = #trio>
#u = #llvm.di_local_variable<scope = #sp, name = "u", file = #file, line = 3, type = #trio>
#line2 = loc("a.zarn":2:3)
#line3 = loc("a.zarn":3:3)

// A value built fragment by fragment on one line and killed later keeps its
// value records, of memory now, gathered after the first one so that they
// start one location together; the stores stay where the values are made
// and the kill stays. With a kill among the records they stay in place.
// CHECK-LABEL: llvm.func @gathered
// CHECK: %[[UC:.*]] = llvm.alloca %{{.*}} x i32
// CHECK: %[[UB:.*]] = llvm.alloca %{{.*}} x i32
// CHECK: %[[TC:.*]] = llvm.alloca %{{.*}} x i32
// CHECK: %[[TB:.*]] = llvm.alloca %{{.*}} x i32
// CHECK: %[[A:.*]] = llvm.alloca %{{.*}} x i32 : (i32) -> !llvm.ptr
// CHECK-NEXT: llvm.intr.dbg.value #[[T:[^ ]*]] #llvm.di_expression<[DW_OP_deref, DW_OP_LLVM_fragment(0, 32)]> = %[[A]]
// CHECK-NEXT: llvm.intr.dbg.value #[[T]] #llvm.di_expression<[DW_OP_deref, DW_OP_LLVM_fragment(32, 32)]> = %[[TB]]
// CHECK-NEXT: llvm.intr.dbg.value #[[T]] #llvm.di_expression<[DW_OP_deref, DW_OP_LLVM_fragment(64, 32)]> = %[[TC]]
// CHECK-NEXT: llvm.store volatile %arg0, %[[UB]]
// CHECK-NEXT: llvm.store volatile %arg0, %[[TB]]
// CHECK-NEXT: %[[M:.*]] = llvm.mul
// CHECK-NEXT: llvm.store volatile %[[M]], %[[TC]]
// CHECK-NEXT: %[[K:.*]] = llvm.mlir.undef
// CHECK-NEXT: llvm.intr.dbg.value #[[T]] = %[[K]]
// CHECK-NEXT: llvm.intr.dbg.value #[[U:[^ ]*]] #llvm.di_expression<[DW_OP_deref, DW_OP_LLVM_fragment(0, 32)]> = %[[A]]
// CHECK-NEXT: llvm.intr.dbg.value #[[U]] #llvm.di_expression<[DW_OP_deref, DW_OP_LLVM_fragment(32, 32)]> = %[[UB]]
// CHECK-NEXT: %[[K2:.*]] = llvm.mlir.undef
// CHECK-NEXT: llvm.intr.dbg.value #[[U]] = %[[K2]]
// CHECK-NEXT: llvm.store volatile %[[M]], %[[UC]]
// CHECK-NEXT: llvm.intr.dbg.value #[[U]] #llvm.di_expression<[DW_OP_deref, DW_OP_LLVM_fragment(64, 32)]> = %[[UC]]
// CHECK-NEXT: llvm.return
llvm.func @gathered(%arg0: i32) {
  %one = llvm.mlir.constant(1 : i32) : i32
  %a = llvm.alloca %one x i32 : (i32) -> !llvm.ptr
  llvm.intr.dbg.value #t #llvm.di_expression<[DW_OP_deref, DW_OP_LLVM_fragment(0, 32)]> = %a : !llvm.ptr loc(#line2)
  llvm.intr.dbg.value #t #llvm.di_expression<[DW_OP_LLVM_fragment(32, 32)]> = %arg0 : i32 loc(#line2)
  %m = llvm.mul %arg0, %arg0 : i32
  llvm.intr.dbg.value #t #llvm.di_expression<[DW_OP_LLVM_fragment(64, 32)]> = %m : i32 loc(#line2)
  %k = llvm.mlir.undef : !llvm.struct<()>
  llvm.intr.dbg.value #t = %k : !llvm.struct<()>
  llvm.intr.dbg.value #u #llvm.di_expression<[DW_OP_deref, DW_OP_LLVM_fragment(0, 32)]> = %a : !llvm.ptr loc(#line3)
  llvm.intr.dbg.value #u #llvm.di_expression<[DW_OP_LLVM_fragment(32, 32)]> = %arg0 : i32 loc(#line3)
  %k2 = llvm.mlir.undef : !llvm.struct<()>
  llvm.intr.dbg.value #u = %k2 : !llvm.struct<()>
  llvm.intr.dbg.value #u #llvm.di_expression<[DW_OP_LLVM_fragment(64, 32)]> = %m : i32 loc(#line3)
  llvm.return
}
