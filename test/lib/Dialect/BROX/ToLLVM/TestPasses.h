//===- TestPasses.h - The LLVM lowering's test passes -----------*- C++ -*-===//
//
// Registration of the zarn-opt passes that the LLVM lowering's lit tests run.
//
//===----------------------------------------------------------------------===//

#ifndef TEST_LIB_DIALECT_BROX_TOLLVM_TESTPASSES_H
#define TEST_LIB_DIALECT_BROX_TOLLVM_TESTPASSES_H

namespace Q::BROX::Testing {

/// "test-convert-param": materializes the parameter constants of LLVM
/// functions.
void registerTestConvertParamPass();
/// "test-debug-type-conversion": replaces "debug_type" type attributes by
/// the debug types of their types.
void registerTestDebugTypeConversionPass();
/// "test-legalize-pop-operations": runs legalize-pop-operations with a
/// target lowering whose answers the pass options give.
void registerTestLegalizePOPOperationsPass();
/// "test-llvm-layout": replaces "layout_type" type attributes by the
/// layout of their types on the module's target.
void registerTestLLVMLayoutPass();
/// "test-cabi-classify": replaces "cabi_signature" function types by their
/// C ABI classification on the module's target.
void registerTestCABIClassifyPass();
/// Registers the lowering of the test target (triple arch "kelvotest"),
/// which answers the kernel-argument and verification hooks.
void registerTestTargetLowering();

} // namespace Q::BROX::Testing

#endif // TEST_LIB_DIALECT_BROX_TOLLVM_TESTPASSES_H
