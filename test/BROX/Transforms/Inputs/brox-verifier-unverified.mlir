// Read without verification: the pass itself runs MLIR's verifier on the
// operations of the system's dialects, one at a time, and counts each
// failure; operations of other dialects are left to their own checks.

brox.func @f(%p: !brox.pointer<i32>) {
  // expected-error @+1 {{'pop.load' op failed to verify that pointer element type}}
  %x = "pop.load"(%p) <{isInvariant = false, isNonTemporal = false, isVolatile = false}> : (!brox.pointer<i32>) -> i64
  // An index op whose types are wrong is not looked at.
  %c = "index.constant"() <{value = 1 : index}> : () -> i64
  brox.return
}
