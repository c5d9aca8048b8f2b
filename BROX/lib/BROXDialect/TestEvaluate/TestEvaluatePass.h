//===- TestEvaluatePass.h - Compile-time evaluation, for tests --*- C++ -*-===//
//
// Registers -brox-test-evaluate with the pass registry.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_LIB_BROXDIALECT_TESTEVALUATE_TESTEVALUATEPASS_H
#define BROX_LIB_BROXDIALECT_TESTEVALUATE_TESTEVALUATEPASS_H

namespace Q::BROX::Testing {

void registerTestEvaluatePass();

} // namespace Q::BROX::Testing

#endif // BROX_LIB_BROXDIALECT_TESTEVALUATE_TESTEVALUATEPASS_H
