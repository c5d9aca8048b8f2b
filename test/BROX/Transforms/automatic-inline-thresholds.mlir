// RUN: zarn-opt %s -automatic-inline=optimization-level=0 -brox-test-evaluate -verify-diagnostics | FileCheck %s --check-prefixes=CHECK,O0
// RUN: zarn-opt %s -automatic-inline -brox-test-evaluate -verify-diagnostics | FileCheck %s --check-prefixes=CHECK,O1
// RUN: zarn-opt %s -automatic-inline=optimization-level=2 -brox-test-evaluate -verify-diagnostics | FileCheck %s --check-prefixes=CHECK,O2
// RUN: zarn-opt %s -automatic-inline=optimization-level=3 -brox-test-evaluate -verify-diagnostics | FileCheck %s --check-prefixes=CHECK,O3
// RUN: zarn-opt %s -automatic-inline=optimization-level=7 -brox-test-evaluate -verify-diagnostics | FileCheck %s --check-prefixes=CHECK,O3

// A callee of N operations (itself and its return included; @sN has N) is
// inlined below the limit of the level: 10 at level 1, 20 at level 2, 50 at
// level 3 and above, none at level 0. An always-inline callee is inlined at
// every level whatever its size, a no-inline one never. @sN(x) is
// (N - 1) * x, so @main computes the product of every (N - 1) however much
// was inlined; a callee inlined at its only call site is erased.

// CHECK-LABEL: brox.func export @main
// O0-NEXT: brox.call @s9(
// O0-NEXT: brox.call @s10(
// O0-NEXT: brox.call @s19(
// O0-NEXT: brox.call @s20(
// O0-NEXT: brox.call @s49(
// O0-NEXT: brox.call @s50(
// O1-NOT: @s9(
// O1: brox.call @s10(
// O1-NEXT: brox.call @s19(
// O1-NEXT: brox.call @s20(
// O1-NEXT: brox.call @s49(
// O1-NEXT: brox.call @s50(
// O2-NOT: @s19(
// O2: brox.call @s20(
// O2-NEXT: brox.call @s49(
// O2-NEXT: brox.call @s50(
// O3-NOT: @s49(
// O3: brox.call @s50(
// CHECK-NOT: @always60(
// CHECK: brox.call @never3(
// CHECK-NEXT: brox.return

// O0: brox.func @s9(
// O1-NOT: brox.func @s9(
// O1: brox.func @s10(
// O2-NOT: brox.func @s19(
// O2: brox.func @s20(
// O3-NOT: brox.func @s49(
// O3: brox.func @s50(
// CHECK-NOT: brox.func @always60(
// CHECK: brox.func @never3(

// expected-remark @+1 {{results: 6834046464 : index}}
brox.func export @main(%a: index) -> index attributes {test.evaluate, test.args = [1 : index]} {
  %r0 = brox.call @s9(%a) : (index) -> index
  %r1 = brox.call @s10(%r0) : (index) -> index
  %r2 = brox.call @s19(%r1) : (index) -> index
  %r3 = brox.call @s20(%r2) : (index) -> index
  %r4 = brox.call @s49(%r3) : (index) -> index
  %r5 = brox.call @s50(%r4) : (index) -> index
  %r6 = brox.call @always60(%r5) : (index) -> index
  %r7 = brox.call @never3(%r6) : (index) -> index
  brox.return %r7 : index
}

brox.func @s9(%a: index) -> index {
  %0 = index.add %a, %a
  %1 = index.add %0, %a
  %2 = index.add %1, %a
  %3 = index.add %2, %a
  %4 = index.add %3, %a
  %5 = index.add %4, %a
  %6 = index.add %5, %a
  brox.return %6 : index
}

brox.func @s10(%a: index) -> index {
  %0 = index.add %a, %a
  %1 = index.add %0, %a
  %2 = index.add %1, %a
  %3 = index.add %2, %a
  %4 = index.add %3, %a
  %5 = index.add %4, %a
  %6 = index.add %5, %a
  %7 = index.add %6, %a
  brox.return %7 : index
}

brox.func @s19(%a: index) -> index {
  %0 = index.add %a, %a
  %1 = index.add %0, %a
  %2 = index.add %1, %a
  %3 = index.add %2, %a
  %4 = index.add %3, %a
  %5 = index.add %4, %a
  %6 = index.add %5, %a
  %7 = index.add %6, %a
  %8 = index.add %7, %a
  %9 = index.add %8, %a
  %10 = index.add %9, %a
  %11 = index.add %10, %a
  %12 = index.add %11, %a
  %13 = index.add %12, %a
  %14 = index.add %13, %a
  %15 = index.add %14, %a
  %16 = index.add %15, %a
  brox.return %16 : index
}

brox.func @s20(%a: index) -> index {
  %0 = index.add %a, %a
  %1 = index.add %0, %a
  %2 = index.add %1, %a
  %3 = index.add %2, %a
  %4 = index.add %3, %a
  %5 = index.add %4, %a
  %6 = index.add %5, %a
  %7 = index.add %6, %a
  %8 = index.add %7, %a
  %9 = index.add %8, %a
  %10 = index.add %9, %a
  %11 = index.add %10, %a
  %12 = index.add %11, %a
  %13 = index.add %12, %a
  %14 = index.add %13, %a
  %15 = index.add %14, %a
  %16 = index.add %15, %a
  %17 = index.add %16, %a
  brox.return %17 : index
}

brox.func @s49(%a: index) -> index {
  %0 = index.add %a, %a
  %1 = index.add %0, %a
  %2 = index.add %1, %a
  %3 = index.add %2, %a
  %4 = index.add %3, %a
  %5 = index.add %4, %a
  %6 = index.add %5, %a
  %7 = index.add %6, %a
  %8 = index.add %7, %a
  %9 = index.add %8, %a
  %10 = index.add %9, %a
  %11 = index.add %10, %a
  %12 = index.add %11, %a
  %13 = index.add %12, %a
  %14 = index.add %13, %a
  %15 = index.add %14, %a
  %16 = index.add %15, %a
  %17 = index.add %16, %a
  %18 = index.add %17, %a
  %19 = index.add %18, %a
  %20 = index.add %19, %a
  %21 = index.add %20, %a
  %22 = index.add %21, %a
  %23 = index.add %22, %a
  %24 = index.add %23, %a
  %25 = index.add %24, %a
  %26 = index.add %25, %a
  %27 = index.add %26, %a
  %28 = index.add %27, %a
  %29 = index.add %28, %a
  %30 = index.add %29, %a
  %31 = index.add %30, %a
  %32 = index.add %31, %a
  %33 = index.add %32, %a
  %34 = index.add %33, %a
  %35 = index.add %34, %a
  %36 = index.add %35, %a
  %37 = index.add %36, %a
  %38 = index.add %37, %a
  %39 = index.add %38, %a
  %40 = index.add %39, %a
  %41 = index.add %40, %a
  %42 = index.add %41, %a
  %43 = index.add %42, %a
  %44 = index.add %43, %a
  %45 = index.add %44, %a
  %46 = index.add %45, %a
  brox.return %46 : index
}

brox.func @s50(%a: index) -> index {
  %0 = index.add %a, %a
  %1 = index.add %0, %a
  %2 = index.add %1, %a
  %3 = index.add %2, %a
  %4 = index.add %3, %a
  %5 = index.add %4, %a
  %6 = index.add %5, %a
  %7 = index.add %6, %a
  %8 = index.add %7, %a
  %9 = index.add %8, %a
  %10 = index.add %9, %a
  %11 = index.add %10, %a
  %12 = index.add %11, %a
  %13 = index.add %12, %a
  %14 = index.add %13, %a
  %15 = index.add %14, %a
  %16 = index.add %15, %a
  %17 = index.add %16, %a
  %18 = index.add %17, %a
  %19 = index.add %18, %a
  %20 = index.add %19, %a
  %21 = index.add %20, %a
  %22 = index.add %21, %a
  %23 = index.add %22, %a
  %24 = index.add %23, %a
  %25 = index.add %24, %a
  %26 = index.add %25, %a
  %27 = index.add %26, %a
  %28 = index.add %27, %a
  %29 = index.add %28, %a
  %30 = index.add %29, %a
  %31 = index.add %30, %a
  %32 = index.add %31, %a
  %33 = index.add %32, %a
  %34 = index.add %33, %a
  %35 = index.add %34, %a
  %36 = index.add %35, %a
  %37 = index.add %36, %a
  %38 = index.add %37, %a
  %39 = index.add %38, %a
  %40 = index.add %39, %a
  %41 = index.add %40, %a
  %42 = index.add %41, %a
  %43 = index.add %42, %a
  %44 = index.add %43, %a
  %45 = index.add %44, %a
  %46 = index.add %45, %a
  %47 = index.add %46, %a
  brox.return %47 : index
}

brox.func @always60(%a: index) -> index always_inline {
  %0 = index.add %a, %a
  %1 = index.add %0, %a
  %2 = index.add %1, %a
  %3 = index.add %2, %a
  %4 = index.add %3, %a
  %5 = index.add %4, %a
  %6 = index.add %5, %a
  %7 = index.add %6, %a
  %8 = index.add %7, %a
  %9 = index.add %8, %a
  %10 = index.add %9, %a
  %11 = index.add %10, %a
  %12 = index.add %11, %a
  %13 = index.add %12, %a
  %14 = index.add %13, %a
  %15 = index.add %14, %a
  %16 = index.add %15, %a
  %17 = index.add %16, %a
  %18 = index.add %17, %a
  %19 = index.add %18, %a
  %20 = index.add %19, %a
  %21 = index.add %20, %a
  %22 = index.add %21, %a
  %23 = index.add %22, %a
  %24 = index.add %23, %a
  %25 = index.add %24, %a
  %26 = index.add %25, %a
  %27 = index.add %26, %a
  %28 = index.add %27, %a
  %29 = index.add %28, %a
  %30 = index.add %29, %a
  %31 = index.add %30, %a
  %32 = index.add %31, %a
  %33 = index.add %32, %a
  %34 = index.add %33, %a
  %35 = index.add %34, %a
  %36 = index.add %35, %a
  %37 = index.add %36, %a
  %38 = index.add %37, %a
  %39 = index.add %38, %a
  %40 = index.add %39, %a
  %41 = index.add %40, %a
  %42 = index.add %41, %a
  %43 = index.add %42, %a
  %44 = index.add %43, %a
  %45 = index.add %44, %a
  %46 = index.add %45, %a
  %47 = index.add %46, %a
  %48 = index.add %47, %a
  %49 = index.add %48, %a
  %50 = index.add %49, %a
  %51 = index.add %50, %a
  %52 = index.add %51, %a
  %53 = index.add %52, %a
  %54 = index.add %53, %a
  %55 = index.add %54, %a
  %56 = index.add %55, %a
  %57 = index.add %56, %a
  brox.return %57 : index
}

brox.func @never3(%a: index) -> index no_inline {
  %0 = index.add %a, %a
  brox.return %0 : index
}
