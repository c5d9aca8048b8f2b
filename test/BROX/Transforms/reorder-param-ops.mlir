// RUN: zarn-opt -allow-unregistered-dialect %s -reorder-param-ops | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s -reorder-param-ops -reorder-param-ops | FileCheck %s

// Definitions open the region in dependency order, followed by the other
// ops in their order. An assert on the generator's inputs or on nothing
// goes to the very front; one on local parameters goes right after the
// definition of the last of them; asserts with one anchor keep their order.
// A definition under control flow stays there, and an assert on it follows
// the op of the region that holds it. The second run changes nothing.
// CHECK-LABEL: brox.generator @order<N>() {
// CHECK-NEXT:    brox.param.assert <identical(:index N, 1)>, "on N"
// CHECK-NEXT:    brox.param.assert <true>, "nothing"
// CHECK-NEXT:    brox.param.declare A = <N>
// CHECK-NEXT:    brox.param.assert <identical(:index A, 1)>, "A first"
// CHECK-NEXT:    brox.param.assert <identical(:index A, 2)>, "A second"
// CHECK-NEXT:    brox.param.declare B = <A>
// CHECK-NEXT:    brox.param.assert <identical(:index A, B)>, "B is A"
// CHECK-NEXT:    "test.before"() : () -> ()
// CHECK-NEXT:    "test.region"() ({
// CHECK-NEXT:      brox.param.declare Z = <N>
// CHECK-NEXT:      "test.end"() : () -> ()
// CHECK-NEXT:    }) : () -> ()
// CHECK-NEXT:    brox.param.assert <identical(:index A, Z)>, "after the region"
// CHECK-NEXT:    brox.return
brox.generator @order<N>() {
  brox.param.assert <#brox.param.identical<#brox.param.decl.ref<"B"> : index, #brox.param.decl.ref<"A"> : index> : !brox.scalar<bool>>, "B is A"
  brox.param.assert <#brox.param.identical<#brox.param.decl.ref<"Z"> : index, #brox.param.decl.ref<"A"> : index> : !brox.scalar<bool>>, "after the region"
  "test.before"() : () -> ()
  brox.param.declare B = <A>
  brox.param.assert <#brox.param.identical<#brox.param.decl.ref<"N"> : index, 1 : index> : !brox.scalar<bool>>, "on N"
  brox.param.assert <true>, "nothing"
  brox.param.assert <#brox.param.identical<#brox.param.decl.ref<"A"> : index, 1 : index> : !brox.scalar<bool>>, "A first"
  brox.param.declare A = <N>
  brox.param.assert <#brox.param.identical<#brox.param.decl.ref<"A"> : index, 2 : index> : !brox.scalar<bool>>, "A second"
  "test.region"() ({
    brox.param.declare Z = <N>
    "test.end"() : () -> ()
  }) : () -> ()
  brox.return
}

// An op that defines several parameters stands once, before what uses
// them; the declarations of nested declaration regions are
// reordered in their own region, and an assert there on the enclosing
// region's parameters goes to the front of it.
// CHECK-LABEL: brox.generator @nested<N>() {
// CHECK-NEXT:    test_param.declare {{.*}}values = [1 : index, #brox.param.decl.ref<"N"> : index]
// CHECK-NEXT:    brox.param.declare S = <P>
// CHECK-NEXT:    brox.param.if <true> {
// CHECK-NEXT:      brox.param.assert <identical(:index Q, 1)>, "outer"
// CHECK-NEXT:      brox.param.declare C = <Q>
// CHECK-NEXT:      brox.param.declare D = <C>
// CHECK-NEXT:      brox.param.yield
// CHECK-NEXT:    } else {
// CHECK-NEXT:      brox.param.declare.region r = () {
// CHECK-NEXT:        brox.param.declare E = <S>
// CHECK-NEXT:        brox.param.declare F = <E>
// CHECK-NEXT:        brox.return
brox.generator @nested<N>() {
  brox.param.declare S = <P>
  brox.param.if <true> {
    brox.param.declare D = <C>
    brox.param.assert <#brox.param.identical<#brox.param.decl.ref<"Q"> : index, 1 : index> : !brox.scalar<bool>>, "outer"
    brox.param.declare C = <Q>
    brox.param.yield
  } else {
    brox.param.declare.region r = () -> () {
      brox.param.declare F = <E>
      brox.param.declare E = <S>
      brox.return
    }
    brox.param.yield
  }
  test_param.declare {declares = [#brox<param.decl P : index>, #brox<param.decl Q : index>], defines = [#brox<param.decl P : index>, #brox<param.decl Q : index>], values = [1 : index, #brox.param.decl.ref<"N"> : index]}
  brox.return
}
