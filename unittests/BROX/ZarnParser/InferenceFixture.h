//===- InferenceFixture.h - Inference states for the tests -------*- C++
//-*-===//
//
// An inference state the tests can tell which parameters are explicitly
// unbound, and the values the inference tests build their cases from.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_BROX_ZARNPARSER_INFERENCEFIXTURE_H
#define UNITTESTS_BROX_ZARNPARSER_INFERENCEFIXTURE_H

#include "ConformanceFixture.h"

#include "BROX/ZarnParser/Overloads/InferenceState.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "llvm/ADT/DenseSet.h"

namespace Q::BROX::LIT::Testing {

/// The state as an engine would extend it, with the explicitly unbound
/// parameters given by the test.
class TestInference : public InferenceState {
public:
  using InferenceState::InferenceState;
  bool isExplicitlyUnbound(uint64_t index) const override {
    return unbound.contains(index);
  }
  llvm::SmallDenseSet<uint64_t, 2> unbound;
};

class InferenceTest : public ConformanceTest {
protected:
  void SetUp() override { start(); }

  mlir::Type boolType() {
    return Q::BROX::SIMDType::getScalarBoolType(&context);
  }
  mlir::Type indexType() { return mlir::IndexType::get(&context); }
  mlir::TypedAttr constant(bool value) {
    return Q::BROX::SIMDAttr::getScalarBool(&context, value);
  }
  mlir::TypedAttr ref(uint64_t index, mlir::Type type, uint64_t depth = 0) {
    return Q::BROX::ParamIndexRefAttr::get(&context, depth, index, type);
  }
};

} // namespace Q::BROX::LIT::Testing

#endif // UNITTESTS_BROX_ZARNPARSER_INFERENCEFIXTURE_H
