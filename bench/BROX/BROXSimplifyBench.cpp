//===- BROXSimplifyBench.cpp - Building long sums and products ------------===//
//
// Builds, through the construction step, sums and products of N operands
// (N = 10, 100, 1,000, 10,000) over si32 parameters:
//   sum:     plain parameters, products of a parameter with a constant,
//            the same products with the negated constant (which cancel),
//            products of two parameters and constants; every parameter
//            occurs about eight times, so like terms are collected;
//   product: parameters (each about three times), odd constants and their
//            inverses modulo 2^32 (which cancel to one), and one sum
//            factor, over which the product is distributed.
// The operands are built once; each iteration builds the expression anew
// (the simplifier runs every time, whatever the uniquer already holds).
// "per_term" is the time per operand: it must grow at most with log N.
//
//===----------------------------------------------------------------------===//

#include "BROX/ToolCommon/InitAllDialects.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXParamExpr.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/DTypeValue.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/DialectRegistry.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/ADT/SmallVector.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

using namespace mlir;
using namespace Q::BROX;

namespace {

struct Workload {
  Workload() {
    DialectRegistry registry;
    Q::registerAllBROXDialects(registry);
    context = std::make_unique<MLIRContext>(registry,
                                            MLIRContext::Threading::DISABLED);
    context->loadAllAvailableDialects();
    type = SIMDType::get(context.get(), 1, *BROXDType::getFromString("si32"));
  }

  TypedAttr param(int64_t index) {
    return ParamDeclRefAttr::get(
        context.get(),
        StringAttr::get(context.get(), "p" + std::to_string(index)), type);
  }
  TypedAttr constant(uint32_t value) {
    BROXDType dtype = *type.getResolvedDType();
    return SIMDAttr::get(DTypeValue(llvm::APInt(32, value), dtype), type);
  }
  TypedAttr build(POC opcode, llvm::ArrayRef<TypedAttr> operands) {
    return getParamOperator(context.get(), opcode, operands, type);
  }

  std::unique_ptr<MLIRContext> context;
  SIMDType type;
};

/// The inverse of an odd `value` modulo 2^32 (Newton's iteration).
uint32_t inverseOf(uint32_t value) {
  uint32_t inverse = value;
  for (int step = 0; step < 5; ++step)
    inverse *= 2 - value * inverse;
  return inverse;
}

llvm::SmallVector<TypedAttr> sumOperands(Workload &w, int64_t n) {
  int64_t distinct = std::max<int64_t>(1, n / 8);
  llvm::SmallVector<TypedAttr> operands;
  operands.reserve(n);
  for (int64_t i = 0; i < n; ++i) {
    int64_t j = i % distinct;
    uint32_t coefficient = 2 + uint32_t(i % 5);
    switch (i % 5) {
    case 0:
      operands.push_back(w.param(j));
      break;
    case 1:
      operands.push_back(
          w.build(POC::mul, {w.param(j), w.constant(coefficient)}));
      break;
    case 2:
      // Cancels the product of the previous operand.
      operands.push_back(
          w.build(POC::mul, {w.param((i - 1) % distinct),
                             w.constant(uint32_t(0) - (coefficient - 1))}));
      break;
    case 3:
      operands.push_back(
          w.build(POC::mul, {w.param(j), w.param((j + 1) % distinct)}));
      break;
    default:
      operands.push_back(w.constant(uint32_t(i)));
      break;
    }
  }
  return operands;
}

llvm::SmallVector<TypedAttr> productOperands(Workload &w, int64_t n) {
  int64_t distinct = std::max<int64_t>(1, n / 3);
  llvm::SmallVector<TypedAttr> operands;
  operands.reserve(n);
  operands.push_back(w.build(POC::add, {w.param(0), w.constant(1)}));
  for (int64_t i = 1; i < n; ++i) {
    uint32_t odd = 3 + 2 * uint32_t(i % 11);
    switch (i % 3) {
    case 0:
      operands.push_back(w.param(i % distinct));
      break;
    case 1:
      operands.push_back(w.constant(odd));
      break;
    default:
      operands.push_back(w.constant(inverseOf(3 + 2 * uint32_t((i - 1) % 11))));
      break;
    }
  }
  return operands;
}

void runBuild(benchmark::State &state, POC opcode,
              llvm::SmallVector<TypedAttr> (*makeOperands)(Workload &,
                                                           int64_t)) {
  Workload w;
  int64_t n = state.range(0);
  llvm::SmallVector<TypedAttr> operands = makeOperands(w, n);
  for (auto _ : state) {
    TypedAttr result = w.build(opcode, operands);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["per_term"] = benchmark::Counter(
      double(n), benchmark::Counter::kIsIterationInvariantRate |
                     benchmark::Counter::kInvert);
}

void BM_Sum(benchmark::State &state) { runBuild(state, POC::add, sumOperands); }
void BM_Product(benchmark::State &state) {
  runBuild(state, POC::mul, productOperands);
}

BENCHMARK(BM_Sum)
    ->RangeMultiplier(10)
    ->Range(10, 10'000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Product)
    ->RangeMultiplier(10)
    ->Range(10, 10'000)
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
