//===- DialectBytecodeSweeps.h - Damage sweeps of a dialect -----*- C++ -*-===//
//
// The truncation sweeps every dialect's hand-written encoding gets, as typed
// tests over the dialect's bytecode fixture, on the entries its
// `encodable(ctx)` builds. A test file instantiates them with its fixture:
//
//   INSTANTIATE_TYPED_TEST_SUITE_P(Q, DialectBytecodeSweeps,
//                                  QDialectBytecodeTest);
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_TESTUTILS_DIALECTBYTECODESWEEPS_H
#define UNITTESTS_TESTUTILS_DIALECTBYTECODESWEEPS_H

#include "TestUtils/DialectBytecodeTest.h"

#include "gtest/gtest.h"

namespace Q::Testing {

template <typename FixtureT> class DialectBytecodeSweeps : public FixtureT {};

TYPED_TEST_SUITE_P(DialectBytecodeSweeps);

TYPED_TEST_P(DialectBytecodeSweeps, EntriesReadBackAndEveryTruncationFails) {
  for (mlir::Attribute built : TypeParam::encodable(this->context))
    this->expectReadBackAndEveryTruncationFails(built);
}

TYPED_TEST_P(DialectBytecodeSweeps, EveryFileTruncationFails) {
  mlir::OwningOpRef<mlir::Operation *> holder =
      this->makeHolder(this->context, TypeParam::encodable(this->context));
  this->expectEveryFileTruncationFails(this->writeFile(*holder));
}

REGISTER_TYPED_TEST_SUITE_P(DialectBytecodeSweeps,
                            EntriesReadBackAndEveryTruncationFails,
                            EveryFileTruncationFails);

} // namespace Q::Testing

#endif // UNITTESTS_TESTUTILS_DIALECTBYTECODESWEEPS_H
