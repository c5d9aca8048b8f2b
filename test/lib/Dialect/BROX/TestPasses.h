//===- TestPasses.h - The core dialect's test passes ------------*- C++ -*-===//
//
// Registration of the zarn-opt passes that the core dialect's lit tests run.
//
//===----------------------------------------------------------------------===//

#ifndef TEST_LIB_DIALECT_BROX_TESTPASSES_H
#define TEST_LIB_DIALECT_BROX_TESTPASSES_H

namespace Q::BROX::Testing {

/// "brox-test-env-defines": attaches compile-time defines to the module.
void registerTestEnvDefinesPass();
/// "brox-test-param-use-def": builds and prints the parameter use-def graph.
void registerTestParamUseDefPass();
/// "brox-test-evaluate": runs marked functions and generators at compile
/// time.
void registerTestEvaluatePass();
/// "brox-test-fstring": lowers the f-string template of marked functions.
void registerTestFStringPass();

} // namespace Q::BROX::Testing

#endif // TEST_LIB_DIALECT_BROX_TESTPASSES_H
