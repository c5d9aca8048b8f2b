// A function the LLVM translation does not know survives the lowering.
module {
  func.func @f() {
    return
  }
}
