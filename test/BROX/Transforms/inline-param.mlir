// RUN: zarn-opt %s --inline-param | FileCheck %s
// RUN: zarn-opt %s --inline-param --korvo-workers=8 > %t.eight
// RUN: zarn-opt %s --inline-param --korvo-workers=1 > %t.one
// RUN: cmp %t.one %t.eight
// RUN: zarn-opt %s --inline-param | zarn-opt --inline-param | FileCheck %s --check-prefix=AGAIN

// Generators marked for inlining are copied into their callers, callees
// first; a second run finds nothing left to inline.
// AGAIN-NOT: brox.call @{{add|early|ret|chain_|tails|twice}}

brox.func @ext(%a: index) -> index {
  brox.return %a : index
}

// CHECK-LABEL: brox.generator @add<N>(
brox.generator @add<N: index>(%a: index) -> index always_inline {
  %c = brox.param.constant = <N>
  %s = index.add %a, %c
  brox.return %s : index
}

// An early return inside control flow keeps the scope; the callee's N
// clashes with the caller's and is renamed.
// CHECK-LABEL: brox.generator @early<N>(
brox.generator @early<N: index>(%a: index, %f: !brox.scalar<bool>) -> index always_inline_no_debug {
  hlcf.if %f {
    brox.return %a : index
  } else {
    hlcf.yield
  }
  %c = brox.param.constant = <N>
  brox.return %c : index
}

// A body whose only return ends it leaves no scope behind; the parameter
// value is bound to a renamed declaration, and a second inlined callee
// that declares N gets the next suffix.
// CHECK-LABEL: brox.generator @calls_add<N>(%arg0: index, %arg1: !brox.scalar<bool>) -> index {
// CHECK-NEXT:    brox.param.declare N0 = <4>
// CHECK-NEXT:    %[[C:.*]] = brox.param.constant = <N0>
// CHECK-NEXT:    %[[S:.*]] = index.add %arg0, %[[C]]
// CHECK-NEXT:    brox.param.declare N1 = <N>
// CHECK-NEXT:    %[[R:.*]] = hlcf.loop "inlined_cf_scope" () -> index {
// CHECK-NEXT:      hlcf.if %arg1 {
// CHECK-NEXT:        hlcf.break "inlined_cf_scope" %[[S]] : index
// CHECK-NEXT:      } else {
// CHECK-NEXT:        hlcf.yield
// CHECK-NEXT:      }
// CHECK-NEXT:      %[[D:.*]] = brox.param.constant = <N1>
// CHECK-NEXT:      hlcf.break "inlined_cf_scope" %[[D]] : index
// CHECK-NEXT:    }
// CHECK-NEXT:    %[[N:.*]] = brox.param.constant = <N>
// CHECK-NEXT:    brox.return %[[R]] : index
brox.generator @calls_add<N: index>(%a: index, %f: !brox.scalar<bool>) -> index {
  %r = brox.call @add<4>(%a) : (index) -> index
  %s = brox.call @early<N>(%r, %f) : (index, !brox.scalar<bool>) -> index
  %n = brox.param.constant = <N>
  brox.return %s : index
}

// A name that clashes with nothing keeps it; a body ending in
// `brox.unreachable` keeps the scope.
// CHECK-LABEL: brox.generator @ret<M>(
brox.generator @ret<M: index>(%a: index, %f: !brox.scalar<bool>) -> index always_inline {
  hlcf.if %f {
    brox.return %a : index
  } else {
    hlcf.yield
  }
  brox.unreachable
}
// CHECK-LABEL: brox.generator @calls_ret(%arg0: index, %arg1: !brox.scalar<bool>) -> index {
// CHECK-NEXT:    brox.param.declare M = <1>
// CHECK-NEXT:    %[[R:.*]] = hlcf.loop "inlined_cf_scope" () -> index {
// CHECK-NEXT:      hlcf.if %arg1 {
// CHECK-NEXT:        hlcf.break "inlined_cf_scope" %arg0 : index
// CHECK-NEXT:      } else {
// CHECK-NEXT:        hlcf.yield
// CHECK-NEXT:      }
// CHECK-NEXT:      brox.unreachable
// CHECK-NEXT:    }
// CHECK-NEXT:    brox.return %[[R]] : index
brox.generator @calls_ret(%a: index, %f: !brox.scalar<bool>) -> index {
  %r = brox.call @ret<1>(%a, %f) : (index, !brox.scalar<bool>) -> index
  brox.return %r : index
}

// A chain: C is copied into B first, then the grown B into A, so A holds
// both bodies and no call; two calls of the same callee are both inlined.
// CHECK-LABEL: brox.generator @chain_c(
brox.generator @chain_c(%a: index) -> index always_inline {
  %s = index.add %a, %a
  brox.return %s : index
}
// CHECK-LABEL: brox.generator @chain_b(
// CHECK-NOT:     brox.call
// CHECK:         brox.return
brox.generator @chain_b(%a: index) -> index always_inline {
  %r = brox.call @chain_c(%a) : (index) -> index
  %s = brox.call @chain_c(%r) : (index) -> index
  brox.return %s : index
}
// CHECK-LABEL: brox.generator @chain_a(%arg0: index) -> index {
// CHECK-NEXT:    %[[A:.*]] = index.add %arg0, %arg0
// CHECK-NEXT:    %[[B:.*]] = index.add %[[A]], %[[A]]
// CHECK-NEXT:    %[[C:.*]] = index.add %[[B]], %[[B]]
// CHECK-NEXT:    %[[D:.*]] = index.add %[[C]], %[[C]]
// CHECK-NEXT:    brox.return %[[D]] : index
brox.generator @chain_a(%a: index) -> index {
  %r = brox.call @chain_b(%a) : (index) -> index
  %s = brox.call @chain_b(%r) : (index) -> index
  brox.return %s : index
}

// Tail kinds of the copied calls: `tail` becomes `none`; `notail` stays; a
// `musttail` stays only where it ends up right before a return of the
// caller.
// CHECK-LABEL: brox.generator @tails(
brox.generator @tails(%a: index) -> index always_inline {
  %r = brox.call tail @ext(%a) : (index) -> index
  %s = brox.call notail @ext(%r) : (index) -> index
  %t = brox.call musttail @ext(%s) : (index) -> index
  brox.return %t : index
}
// CHECK-LABEL: brox.generator @tail_kept(%arg0: index) -> index {
// CHECK-NEXT:    %[[R:.*]] = brox.call @ext(%arg0) : (index) -> index
// CHECK-NEXT:    %[[S:.*]] = brox.call notail @ext(%[[R]]) : (index) -> index
// CHECK-NEXT:    %[[T:.*]] = brox.call musttail @ext(%[[S]]) : (index) -> index
// CHECK-NEXT:    brox.return %[[T]] : index
brox.generator @tail_kept(%a: index) -> index {
  %r = brox.call @tails(%a) : (index) -> index
  brox.return %r : index
}
// CHECK-LABEL: brox.generator @tail_dropped(%arg0: index) -> index {
// CHECK-NEXT:    %[[R:.*]] = brox.call @ext(%arg0) : (index) -> index
// CHECK-NEXT:    %[[S:.*]] = brox.call notail @ext(%[[R]]) : (index) -> index
// CHECK-NEXT:    %[[T:.*]] = brox.call @ext(%[[S]]) : (index) -> index
// CHECK-NEXT:    %[[U:.*]] = index.add %[[T]], %[[T]]
// CHECK-NEXT:    brox.return %[[U]] : index
brox.generator @tail_dropped(%a: index) -> index {
  %r = brox.call @tails(%a) : (index) -> index
  %s = index.add %r, %r
  brox.return %s : index
}

// Calls nested in the caller's conditionals: each copy stands where its
// call stood, the names it declares are still told from the caller's, and a
// `musttail` copied right before a return of the caller keeps its kind at
// any depth.
// CHECK-LABEL: brox.generator @deep_calls<N>(%arg0: index, %arg1: !brox.scalar<bool>) -> index {
// CHECK-NEXT:    hlcf.if %arg1 {
// CHECK-NEXT:      brox.param.declare N0 = <1>
// CHECK-NEXT:      %[[C:.*]] = brox.param.constant = <N0>
// CHECK-NEXT:      %[[A:.*]] = index.add %arg0, %[[C]]
// CHECK-NEXT:      hlcf.if %arg1 {
// CHECK-NEXT:        %[[R:.*]] = brox.call @ext(%[[A]]) : (index) -> index
// CHECK-NEXT:        %[[S:.*]] = brox.call notail @ext(%[[R]]) : (index) -> index
// CHECK-NEXT:        %[[T:.*]] = brox.call musttail @ext(%[[S]]) : (index) -> index
// CHECK-NEXT:        brox.return %[[T]] : index
// CHECK-NEXT:      } else {
// CHECK-NEXT:        %[[R:.*]] = brox.call @ext(%[[A]]) : (index) -> index
// CHECK-NEXT:        %[[S:.*]] = brox.call notail @ext(%[[R]]) : (index) -> index
// CHECK-NEXT:        %[[T:.*]] = brox.call @ext(%[[S]]) : (index) -> index
// CHECK-NEXT:        brox.param.declare N1 = <N>
// CHECK-NEXT:        %[[D:.*]] = brox.param.constant = <N1>
// CHECK-NEXT:        %[[U:.*]] = index.add %[[T]], %[[D]]
// CHECK-NEXT:        brox.return %[[U]] : index
// CHECK-NEXT:      }
// CHECK-NEXT:      hlcf.yield
brox.generator @deep_calls<N: index>(%a: index, %f: !brox.scalar<bool>) -> index {
  hlcf.if %f {
    %r = brox.call @add<1>(%a) : (index) -> index
    hlcf.if %f {
      %s = brox.call @tails(%r) : (index) -> index
      brox.return %s : index
    } else {
      %t = brox.call @tails(%r) : (index) -> index
      %u = brox.call @add<N>(%t) : (index) -> index
      brox.return %u : index
    }
    hlcf.yield
  } else {
    hlcf.yield
  }
  %n = brox.param.constant = <N>
  brox.return %n : index
}

// Generators at the default level or marked `no_inline` are never copied,
// however small.
// CHECK-LABEL: brox.generator @calls_levels(
// CHECK-NEXT:    brox.call @plain(
// CHECK-NEXT:    brox.call @never(
brox.generator @plain(%a: index) -> index {
  brox.return %a : index
}
brox.generator @never(%a: index) -> index no_inline {
  brox.return %a : index
}
brox.generator @calls_levels(%a: index) -> index {
  %r = brox.call @plain(%a) : (index) -> index
  %s = brox.call @never(%r) : (index) -> index
  brox.return %s : index
}

// A call that passes another number of arguments or parameter values than
// the generator takes is left alone.
// CHECK-LABEL: brox.generator @mismatch(
// CHECK-NEXT:    brox.call @two_args(%arg0) : (index) -> index
// CHECK-NEXT:    brox.call @two_params<1>(%{{.*}}) : (index) -> index
brox.generator @two_args(%a: index, %b: index) -> index always_inline {
  brox.return %a : index
}
brox.generator @two_params<P: index, Q: index>(%a: index) -> index always_inline {
  brox.return %a : index
}
brox.generator @mismatch(%a: index) -> index {
  %r = brox.call @two_args(%a) : (index) -> index
  %s = brox.call @two_params<1>(%r) : (index) -> index
  brox.return %s : index
}

// Recursion: a generator's calls of itself and the calls within a cycle
// stay; its calls of a complete generator are still inlined afterwards,
// here one that makes no calls of its own (no edges times its size is
// below the small-callee threshold).
// CHECK-LABEL: brox.generator @self(%arg0: index) -> index always_inline {
// CHECK-NEXT:    %[[R:.*]] = brox.call @self(%arg0) : (index) -> index
// CHECK-NEXT:    %[[S:.*]] = index.add %[[R]], %[[R]]
// CHECK-NEXT:    brox.return %[[S]] : index
brox.generator @self(%a: index) -> index always_inline {
  %r = brox.call @self(%a) : (index) -> index
  %s = brox.call @chain_c(%r) : (index) -> index
  brox.return %s : index
}
// CHECK-LABEL: brox.generator @ping(
// CHECK-NEXT:    brox.call @pong(
// CHECK-LABEL: brox.generator @pong(
// CHECK-NEXT:    brox.call @ping(
brox.generator @ping(%a: index) -> index always_inline {
  %r = brox.call @pong(%a) : (index) -> index
  brox.return %r : index
}
brox.generator @pong(%a: index) -> index always_inline {
  %r = brox.call @ping(%a) : (index) -> index
  brox.return %r : index
}

// A function staged inside the callee keeps its own return.
// CHECK-LABEL: brox.generator @calls_staged(
// CHECK-NEXT:    brox.stage_closure
// CHECK-NEXT:      brox.return
// CHECK-NEXT:    }
// CHECK-NEXT:    brox.return
brox.generator @staged() -> !brox.generator<(index) -> index> always_inline {
  %c = brox.stage_closure = (%y: index) -> index {
    brox.return %y : index
  }
  brox.return %c : !brox.generator<(index) -> index>
}
brox.generator @calls_staged() -> !brox.generator<(index) -> index> {
  %c = brox.call @staged() : () -> !brox.generator<(index) -> index>
  brox.return %c : !brox.generator<(index) -> index>
}

// A copied source-location query moves down by the call site's frame; one
// inside a nested function is the nested function's own.
// CHECK-LABEL: brox.generator @calls_where(
// CHECK-NEXT:    brox.source_loc[-1]{{$}}
// CHECK-NEXT:    brox.stage_closure = () {
// CHECK-NEXT:      brox.source_loc[0]{{$}}
brox.generator @where() -> index always_inline {
  %l:3 = brox.source_loc[0]
  %c = brox.stage_closure = () {
    %m:3 = brox.source_loc[0]
    brox.return
  }
  brox.return %l#0 : index
}
brox.generator @calls_where() -> index {
  %r = brox.call @where() : () -> index
  brox.return %r : index
}
