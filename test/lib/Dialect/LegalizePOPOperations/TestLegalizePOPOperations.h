//===- TestLegalizePOPOperations.h - With a lowering -----------*- C++ -*-===//

#ifndef TEST_LIB_DIALECT_LEGALIZEPOPOPERATIONS_TESTLEGALIZEPOPOPERATIONS_H
#define TEST_LIB_DIALECT_LEGALIZEPOPOPERATIONS_TESTLEGALIZEPOPOPERATIONS_H

namespace Q::BROX::Testing {

/// "test-legalize-pop-operations": runs legalize-pop-operations with a
/// target lowering whose answers the pass options give.
void registerTestLegalizePOPOperationsPass();

} // namespace Q::BROX::Testing

#endif // TEST_LIB_DIALECT_LEGALIZEPOPOPERATIONS_TESTLEGALIZEPOPOPERATIONS_H
