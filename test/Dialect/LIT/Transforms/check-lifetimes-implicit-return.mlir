// A return the compiler added carries the function's location: the message
// says it is the implicit one. The locations lie in another file, so the
// messages are read from the error stream.
// RUN: not zarn-opt %s --lower-semantic-cf --check-lifetimes 2>&1 | FileCheck %s

// CHECK: f.zarn:1:1: error: 'm' is uninitialized at the implicit return from this function
// CHECK: note: 'm' declared here
lit.fn @implicit(%m: !lit.ref<i32, mut m_o> mut) {
  %v = lit.load.consume %m : !lit.ref<i32, mut m_o>
  lit.ownership.use %v : i32
  lit.return loc("f.zarn":1:1)
  lit.end_fn
} loc("f.zarn":1:1)

// CHECK: f.zarn:7:3: error: 'm' is uninitialized at return from this function
lit.fn @explicit(%m: !lit.ref<i32, mut m_o> mut) {
  %v = lit.load.consume %m : !lit.ref<i32, mut m_o>
  lit.ownership.use %v : i32
  lit.return loc("f.zarn":7:3)
  lit.end_fn
} loc("f.zarn":5:1)
