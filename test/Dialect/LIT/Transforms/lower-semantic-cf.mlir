// Lexical exits become terminators, code after them goes with a warning,
// raising calls test their raised flag, and constant conditions prune
// their dead branch.
// RUN: zarn-opt %s --lower-semantic-cf -verify-diagnostics | FileCheck %s

!raising = !brox.generator<<>!lit.fn<(!lit.ref<index, mut #lit.any.origin> byref_error, !lit.ref<index, mut #lit.any.origin> byref_result) throws -> !brox.scalar<bool>> metadata #brox.pog_list<[]>>
!never_raises = !brox.generator<<>!lit.fn<(!lit.ref<!brox.never, mut #lit.any.origin> byref_error, !lit.ref<index, mut #lit.any.origin> byref_result) throws -> !brox.scalar<bool>> metadata #brox.pog_list<[]>>
!no_return = !brox.generator<<>!lit.fn<() -> !brox.never> metadata #brox.pog_list<[]>>

// CHECK-LABEL: lit.fn @explicit_return(
// CHECK-NEXT:    brox.return %x : index
// CHECK-NEXT:  }
lit.fn @explicit_return(%x: index) -> index {
  lit.return %x : index
  lit.end_fn
}

// CHECK-LABEL: lit.fn @code_after_return(
// CHECK-NEXT:    brox.return %x : index
// CHECK-NEXT:  }
lit.fn @code_after_return(%x: index) -> index {
  lit.return %x : index
  // expected-warning @+1 {{unreachable code after return statement}}
  %y = brox.param.constant = <5>
  %z = brox.param.constant = <6>
  lit.end_fn
}

// Code at the function's own location is the compiler's: erased silently.
// CHECK-LABEL: lit.fn @compiler_code(
// CHECK-NEXT:    brox.return
// CHECK-NEXT:  }
lit.fn @compiler_code() {
  lit.return loc("f.zarn":3:1)
  %y = brox.param.constant = <5> loc("f.zarn":1:1)
  lit.end_fn
} loc("f.zarn":1:1)

// A raise leaving the function marks its deinit arguments destroyed and
// returns the raised flag; a raising call tests the flag after the call.
// CHECK-LABEL: lit.fn @raises(
// CHECK-NEXT:    %[[F:.*]] = lit.call @callee(%e, %r)
// CHECK-NEXT:    hlcf.if %[[F]] {
// CHECK-NEXT:      lit.ownership.mark_consumed %r
// CHECK-NEXT:      lit.ownership.mark_destroyed %d
// CHECK-NEXT:      %[[T:.*]] = brox.param.constant: scalar<bool> = <true>
// CHECK-NEXT:      lit.error_return %[[T]] : !brox.scalar<bool>
// CHECK-NEXT:    } else {
// CHECK-NEXT:      lit.ownership.mark_consumed %e
// CHECK-NEXT:      hlcf.yield
// CHECK-NEXT:    }
// CHECK-NEXT:    lit.call @callee2
// CHECK-NEXT:    lit.ownership.mark_destroyed %d
// CHECK-NEXT:    %[[T2:.*]] = brox.param.constant: scalar<bool> = <true>
// CHECK-NEXT:    lit.error_return %[[T2]] : !brox.scalar<bool>
// CHECK-NEXT:  }
lit.fn @raises(%d: !lit.ref<index, mut #lit.any.origin> deinit_mem, %en: !lit.ref<!brox.never, mut #lit.any.origin>, %e: !lit.ref<index, mut #lit.any.origin> byref_error, %r: !lit.ref<index, mut #lit.any.origin> byref_result) throws -> !brox.scalar<bool> {
  %f = lit.call @callee(%e, %r) : !raising
  // A callee whose thrown type is never gets no test.
  %n = lit.call @callee2(%en, %r) : !never_raises
  lit.raise
  // expected-warning @+1 {{unreachable code after raise statement}}
  lit.return %f : !brox.scalar<bool>
  lit.end_fn
}

// CHECK-LABEL: lit.fn @never_returns(
// CHECK-NEXT:    lit.call @exit()
// CHECK-NEXT:    brox.unreachable {isAfterUnreachableCall = true}
// CHECK-NEXT:  }
lit.fn @never_returns() {
  lit.call @exit() : !no_return
  // expected-warning @+1 {{unreachable code after function that never returns}}
  lit.return
  lit.end_fn
}

// CHECK-LABEL: lit.fn @failed_assert(
// CHECK-NEXT:    brox.param.assert
// CHECK-NEXT:    brox.unreachable
// CHECK-NEXT:  }
lit.fn @failed_assert() {
  brox.param.assert <#brox.simd<false> : !brox.scalar<bool>>, "nope"
  // expected-warning @+1 {{unreachable code after compile-time assertion failure}}
  lit.return
  lit.end_fn
}

// A constant condition prunes its dead branch, with a warning for hlcf.if
// only; branches that both leave make the rest unreachable.
// CHECK-LABEL: lit.fn @constant_ifs(
// CHECK:         hlcf.if %{{.*}} {
// CHECK-NEXT:      hlcf.yield
// CHECK-NEXT:    } else {
// CHECK-NEXT:      brox.unreachable
// CHECK-NEXT:    }
// CHECK-NEXT:    brox.param.if <false> {
// CHECK-NEXT:      brox.unreachable
// CHECK-NEXT:    } else {
// CHECK-NEXT:      brox.param.yield
// CHECK-NEXT:    }
// CHECK-NEXT:    hlcf.if %c {
// CHECK-NEXT:      brox.return
// CHECK-NEXT:    } else {
// CHECK-NEXT:      brox.return
// CHECK-NEXT:    }
// CHECK-NEXT:    brox.unreachable
// CHECK-NEXT:  }
lit.fn @constant_ifs(%c: !brox.scalar<bool>) {
  %true = brox.param.constant : !brox.scalar<bool> = <#brox.simd<true> : !brox.scalar<bool>>
  hlcf.if %true {
    hlcf.yield
  } else {
    // expected-warning @+1 {{unreachable code after 'if True'}}
    %x = brox.param.constant = <1>
    hlcf.yield
  }
  brox.param.if <#brox.simd<false> : !brox.scalar<bool>> {
    %x = brox.param.constant = <1>
    brox.param.yield
  } else {
    brox.param.yield
  }
  hlcf.if %c {
    lit.return
    hlcf.yield
  } else {
    lit.return
    hlcf.yield
  }
  // expected-warning @+1 {{unreachable code after if statement with then/else that do not fall through}}
  lit.return
  lit.end_fn
}

// An elif chain falls through when one body or the final else does; the
// conditions do not count.
// CHECK-LABEL: lit.fn @elifs(
// CHECK:         hlcf.elif {
// CHECK-NEXT:      hlcf.elif.yield %c
// CHECK-NEXT:    } then {
// CHECK-NEXT:      brox.return
// CHECK-NEXT:    } else {
// CHECK-NEXT:      brox.return
// CHECK-NEXT:    }
// CHECK-NEXT:    brox.unreachable
// CHECK-NEXT:  }
lit.fn @elifs(%c: !brox.scalar<bool>) {
  hlcf.elif {
    hlcf.elif.yield %c
  } then {
    lit.return
    hlcf.yield
  } else {
    lit.return
    hlcf.yield
  }
  // expected-warning @+1 {{unreachable code after if statement with then/else that do not fall through}}
  lit.return
  lit.end_fn
}

// A direct self call before every return is reported, each one; one inside
// an if is not, nor one after a return nested in an if.
lit.fn @spin() {
  // expected-warning @+1 {{self recursive call will cause an infinite loop}}
  lit.call @spin() : !brox.generator<<>!lit.fn<() -> ()> metadata #brox.pog_list<[]>>
  // expected-warning @+1 {{self recursive call will cause an infinite loop}}
  lit.call @spin() : !brox.generator<<>!lit.fn<() -> ()> metadata #brox.pog_list<[]>>
  lit.return
  lit.end_fn
}
lit.fn @guarded(%c: !brox.scalar<bool>) {
  hlcf.if %c {
    lit.call @guarded(%c) : !brox.generator<<>!lit.fn<(!brox.scalar<bool>) -> ()> metadata #brox.pog_list<[]>>
    hlcf.yield
  } else {
    lit.return
    hlcf.yield
  }
  lit.call @guarded(%c) : !brox.generator<<>!lit.fn<(!brox.scalar<bool>) -> ()> metadata #brox.pog_list<[]>>
  lit.return
  lit.end_fn
}

// A body the front end never emitted is no missing return.
// CHECK-LABEL: lit.fn @unresolved(
// CHECK-NEXT:    lit.end_fn unresolved
lit.fn @unresolved() -> index {
  lit.end_fn unresolved
}
