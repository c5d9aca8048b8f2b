// Every suspension point that an await becomes carries its resume index:
// from 1 in each function the point ends up in, in the order the points are
// made, after any index the function already uses.
// RUN: zarn-opt --lower-closures -split-input-file %s | FileCheck %s
// The numbers are the same whether the functions are lowered one after
// another or on the thread pool.
// RUN: zarn-opt --lower-closures -split-input-file --mlir-disable-threading %s | FileCheck %s

// CHECK-LABEL: brox.func @two(
// CHECK:        co.suspend (%{{.*}}) {
// CHECK:        } {co.resume_index = 1 : i32}
// CHECK:        co.get_results %{{.*}} : index
// CHECK:        co.suspend (%{{.*}}) {
// CHECK:        } {co.resume_index = 2 : i32}
// CHECK:        co.get_results %{{.*}} : index
// CHECK-NOT:    co.suspend
// CHECK:        brox.return
brox.func @two(%a: !co.routine, %b: !co.routine) async -> index {
  %x = co.await %a : (!co.routine) -> index
  %y = co.await %b : (!co.routine) -> index
  %s = index.add %x, %y
  brox.return %s : index
}

// -----

// An await inside an async block counts in the block's own function; the
// awaits around it count in the enclosing one, before and after it alike.
// A body nested in that block counts on its own again.
// CHECK-LABEL: brox.func @outer_async_closure_0(
// CHECK:        } {co.resume_index = 1 : i32}
// CHECK-NOT:    co.resume_index
// CHECK:      brox.func @outer_async_closure_1(
// CHECK:        } {co.resume_index = 1 : i32}
// CHECK:        co.invoke[{{.*}}@outer_async_closure_0]
// CHECK:        } {co.resume_index = 2 : i32}
// CHECK-NOT:    co.resume_index
// CHECK:      brox.func @outer(
// CHECK:        } {co.resume_index = 1 : i32}
// CHECK:        co.invoke[{{.*}}@outer_async_closure_1]
// CHECK:        } {co.resume_index = 2 : i32}
// CHECK-NOT:    co.resume_index
// CHECK:        brox.return
brox.func @outer(%a: !co.routine, %b: !co.routine, %c: !co.routine) async {
  co.await %a : (!co.routine) -> ()
  %0 = co.execute {
    co.await %b : (!co.routine) -> ()
    %1 = co.execute {
      co.await %c : (!co.routine) -> ()
      brox.return
    }
    co.await %1 : (!co.routine) -> ()
    brox.return
  }
  co.await %0 : (!co.routine) -> ()
  brox.return
}

// -----

// A function that already has numbered suspension points continues after
// the highest of them.
// CHECK-LABEL: brox.func @numbered(
// CHECK:        } {co.resume_index = 3 : i32}
// CHECK:        } {co.resume_index = 4 : i32}
brox.func @numbered(%a: !co.routine) async {
  co.suspend {
    co.suspend.end
  } {co.resume_index = 3 : i32}
  co.await %a : (!co.routine) -> ()
  brox.return
}
