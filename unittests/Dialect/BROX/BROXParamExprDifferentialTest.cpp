//===- BROXParamExprDifferentialTest.cpp - Simplified against direct -----===//
//
// Random expressions over small integer, bool and index values are
// evaluated twice: directly, by a reference evaluator written here on plain
// APInt arithmetic, and symbolically, by building them over parameter
// references (so that every simplifier runs) and then substituting the
// values, which rebuilds and folds every expression. The two must agree,
// and an expression without a value (a division by zero, a shift past the
// lane) must not get one from simplification.
//
// The seed is printed with every failure; KELVO_DIFFERENTIAL_SEED replays
// one.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXParamExpr.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "TestUtils/DialectTestFixture.h"

#include "llvm/ADT/APInt.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/Format.h"
#include "llvm/Support/raw_ostream.h"
#include "gtest/gtest.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace mlir;
using namespace Q::BROX;
using llvm::APInt;

namespace {

//===----------------------------------------------------------------------===//
// Expressions
//===----------------------------------------------------------------------===//

/// The value kinds: scalars, and a SIMD of two si8 lanes.
enum Kind : uint8_t { SI8, UI8, SI16, Bool, Index, PairSI8, kNumKinds };
constexpr const char *kKindNames[kNumKinds] = {"si8",  "ui8",   "si16",
                                               "bool", "index", "si8x2"};
constexpr const char *kDTypeNames[kNumKinds] = {"si8",  "ui8",   "si16",
                                                "bool", "index", "si8"};
constexpr unsigned kParamsPerKind = 3;
constexpr unsigned kMaxLanes = 2;

unsigned getLaneCount(Kind kind) { return kind == PairSI8 ? 2 : 1; }

unsigned getWidth(Kind kind, unsigned indexWidth) {
  switch (kind) {
  case SI8:
  case UI8:
  case PairSI8:
    return 8;
  case SI16:
    return 16;
  case Bool:
    return 1;
  default:
    return indexWidth;
  }
}

bool isSignedKind(Kind kind) {
  return kind == SI8 || kind == SI16 || kind == Index || kind == PairSI8;
}

bool isComparison(POC opcode) {
  return opcode == POC::eq || opcode == POC::lt || opcode == POC::le;
}

struct Node {
  enum Shape : uint8_t { Param, Constant, Op };
  Node(Shape shape, Kind kind) : shape(shape), kind(kind), operandKind(kind) {}

  Shape shape;
  Kind kind;
  /// The kind of the operands: the node's own but for comparisons.
  Kind operandKind;
  POC opcode = POC::add;
  unsigned param = 0;
  std::array<int64_t, kMaxLanes> constant{};
  llvm::SmallVector<unsigned, 3> operands;
};

struct Expression {
  std::vector<Node> nodes;
  unsigned root = 0;
};

/// The lanes of one value, as 64 raw bits truncated to the lane; scalars use
/// the first.
using Lanes = std::array<int64_t, kMaxLanes>;
/// One value of each parameter.
using Assignment = std::array<std::array<Lanes, kParamsPerKind>, kNumKinds>;

/// Interesting values more often than uniform ones: small numbers, the ends
/// of the range, and for index values numbers whose low and high halves
/// disagree.
int64_t pickValue(std::mt19937_64 &rng, Kind kind) {
  if (kind == PairSI8)
    kind = SI8;
  unsigned width = getWidth(kind, 64);
  if (kind == Bool)
    return rng() & 1;
  unsigned choice = rng() % 10;
  if (choice < 5)
    return static_cast<int64_t>(rng() % 9) - 4;
  if (choice < 8) {
    APInt bits = isSignedKind(kind) ? APInt::getSignedMaxValue(width)
                                    : APInt::getMaxValue(width);
    switch (rng() % (kind == Index ? 8 : 5)) {
    case 0:
      break;
    case 1:
      bits = isSignedKind(kind) ? APInt::getSignedMinValue(width)
                                : APInt::getZero(width);
      break;
    case 2:
      bits -= 1;
      break;
    case 3:
      bits = APInt::getOneBitSet(width, width / 2);
      break;
    case 4:
      bits = APInt(width, 6 * (rng() % 8));
      break;
    case 5:
      bits = APInt::getOneBitSet(64, 32) + (rng() % 3);
      break;
    case 6:
      bits = APInt::getOneBitSet(64, 31);
      break;
    default:
      bits = APInt(64, -(int64_t(1) << 31) - 1, /*isSigned=*/true);
      break;
    }
    return static_cast<int64_t>(isSignedKind(kind) ? bits.getSExtValue()
                                                   : bits.getZExtValue());
  }
  return static_cast<int64_t>(rng());
}

Lanes pickLanes(std::mt19937_64 &rng, Kind kind) {
  Lanes lanes{};
  for (unsigned i = 0; i < getLaneCount(kind); ++i)
    lanes[i] = pickValue(rng, kind);
  return lanes;
}

class ExpressionGenerator {
public:
  explicit ExpressionGenerator(std::mt19937_64 &rng) : rng(rng) {}

  Expression generate(Kind kind, unsigned depth) {
    Expression expression;
    out = &expression;
    expression.root = generateNode(kind, depth);
    return expression;
  }

private:
  unsigned add(Node node) {
    out->nodes.push_back(std::move(node));
    return out->nodes.size() - 1;
  }

  unsigned generateNode(Kind kind, unsigned depth) {
    if (depth == 0 || rng() % 4 == 0) {
      Node leaf(rng() % 4 == 0 ? Node::Constant : Node::Param, kind);
      if (leaf.shape == Node::Param)
        leaf.param = rng() % kParamsPerKind;
      else
        leaf.constant = pickLanes(rng, kind);
      return add(leaf);
    }
    static constexpr POC kArithmetic[] = {
        POC::add,        POC::mul,         POC::mul_no_wrap, POC::and_,
        POC::or_,        POC::xor_,        POC::max,         POC::min,
        POC::div,        POC::div_s,       POC::div_u,       POC::ceil_div_s,
        POC::ceil_div_u, POC::floor_div_s, POC::mod,         POC::rem_s,
        POC::rem_u,      POC::shl,         POC::shr};
    static constexpr POC kComparisons[] = {POC::eq, POC::lt, POC::le};
    Node node(Node::Op, kind);
    // Shifts are integer operators, max and min those of ordered numbers;
    // bools get comparisons of any kind.
    size_t arithmetic =
        std::size(kArithmetic) - (kind == Bool || kind == Index ? 2 : 0);
    size_t choice = rng() % (arithmetic + (kind == Bool ? 6 : 0));
    if (choice < arithmetic) {
      node.opcode = kArithmetic[choice];
      if (kind == Bool && (node.opcode == POC::max || node.opcode == POC::min))
        node.opcode = POC::xor_;
    } else {
      node.opcode = kComparisons[choice % 3];
      // Comparisons of scalars: a bool result has one lane.
      node.operandKind = static_cast<Kind>(rng() % PairSI8);
    }
    unsigned count = 2;
    if (node.opcode <= POC::min && rng() % 3 == 0)
      count = 3;
    for (unsigned i = 0; i < count; ++i) {
      unsigned operand = generateNode(node.operandKind, depth - 1);
      node.operands.push_back(operand);
    }
    return add(std::move(node));
  }

  std::mt19937_64 &rng;
  Expression *out = nullptr;
};

void printExpression(llvm::raw_ostream &os, const Expression &expression,
                     unsigned index) {
  const Node &node = expression.nodes[index];
  switch (node.shape) {
  case Node::Param:
    os << kKindNames[node.kind] << "_" << node.param;
    return;
  case Node::Constant:
    if (getLaneCount(node.kind) == 1)
      os << node.constant[0];
    else
      os << "[" << node.constant[0] << ", " << node.constant[1] << "]";
    os << ":" << kKindNames[node.kind];
    return;
  case Node::Op:
    os << stringifyPOC(node.opcode) << "(";
    llvm::interleaveComma(node.operands, os, [&](unsigned operand) {
      printExpression(os, expression, operand);
    });
    os << ")";
    return;
  }
}

//===----------------------------------------------------------------------===//
// The reference evaluator
//===----------------------------------------------------------------------===//

/// A value at one lane width, or none: undefined (a division or remainder
/// by zero, a shift right past the lane) or poison (a product promised not
/// to wrap that wraps, about which nothing can be asserted).
struct LaneValue {
  enum State : uint8_t { Defined, Undefined, Poison } state = Defined;
  APInt bits;
};

/// The exact product fits the lane, else poison.
LaneValue multiplyWithoutWrap(llvm::ArrayRef<APInt> operands, bool isSigned) {
  unsigned width = operands.front().getBitWidth();
  unsigned wide = width * operands.size() + 1;
  APInt product(wide, 1);
  for (const APInt &operand : operands)
    product *= isSigned ? operand.sext(wide) : operand.zext(wide);
  bool fits = isSigned ? product.isSignedIntN(width) : product.isIntN(width);
  if (!fits)
    return {LaneValue::Poison, APInt(width, 0)};
  return {LaneValue::Defined, product.trunc(width)};
}

/// One operator on lanes of one width, with the signedness of the operand
/// kind (bools are unsigned one-bit lanes, so that sums are xor, products
/// and, max or, min and).
LaneValue applyOperator(POC opcode, llvm::ArrayRef<APInt> operands,
                        bool isSigned) {
  const APInt &a = operands[0];
  unsigned width = a.getBitWidth();
  auto undefined = [&] {
    return LaneValue{LaneValue::Undefined, APInt(width, 0)};
  };
  auto value = [](APInt bits) { return LaneValue{LaneValue::Defined, bits}; };
  auto less = [&](const APInt &x, const APInt &y) {
    return isSigned ? x.slt(y) : x.ult(y);
  };
  switch (opcode) {
  case POC::add:
  case POC::mul:
  case POC::and_:
  case POC::or_:
  case POC::xor_:
  case POC::max:
  case POC::min: {
    APInt result = a;
    for (const APInt &b : operands.drop_front()) {
      switch (opcode) {
      case POC::add:
        result += b;
        break;
      case POC::mul:
        result *= b;
        break;
      case POC::and_:
        result &= b;
        break;
      case POC::or_:
        result |= b;
        break;
      case POC::xor_:
        result ^= b;
        break;
      case POC::max:
        result = less(result, b) ? b : result;
        break;
      default:
        result = less(b, result) ? b : result;
        break;
      }
    }
    return value(result);
  }
  case POC::mul_no_wrap:
    return multiplyWithoutWrap(operands, isSigned);
  default:
    break;
  }

  const APInt &b = operands[1];
  switch (opcode) {
  case POC::shl:
    return value(b.uge(width) ? APInt(width, 0) : a.shl(b));
  case POC::shr:
    if (b.uge(width))
      return undefined();
    return value(isSigned ? a.ashr(b) : a.lshr(b));
  case POC::eq:
    return value(APInt(1, a == b));
  case POC::lt:
    return value(APInt(1, less(a, b)));
  case POC::le:
    return value(APInt(1, !less(b, a)));
  default:
    break;
  }

  if (b.isZero())
    return undefined();
  // The truncated quotient; the most negative value by -1 wraps to itself.
  APInt quotient = isSigned
                       ? (a.isMinSignedValue() && b.isAllOnes() ? a : a.sdiv(b))
                       : a.udiv(b);
  APInt remainder = isSigned ? a.srem(b) : a.urem(b);
  bool inexact = !remainder.isZero();
  bool sameSigns = !isSigned || a.isNegative() == b.isNegative();
  switch (opcode) {
  case POC::div:
  case POC::div_s:
  case POC::div_u:
    return value(quotient);
  case POC::ceil_div_s:
  case POC::ceil_div_u:
    return value(inexact && sameSigns ? quotient + 1 : quotient);
  case POC::floor_div_s:
    return value(inexact && !sameSigns ? quotient - 1 : quotient);
  default:
    return value(remainder);
  }
}

/// A node's value at both index widths: `wide` with index lanes of 64 bits,
/// `narrow` with 32 (the same as `wide` for other kinds). A fold made
/// without a target is right at both, so where they disagree the value is
/// target-dependent and need not fold.
struct Reference {
  LaneValue wide, narrow;
  bool targetDependent = false;

  bool isPoison() const {
    return wide.state == LaneValue::Poison || narrow.state == LaneValue::Poison;
  }
  bool isUndefined() const {
    return wide.state == LaneValue::Undefined ||
           narrow.state == LaneValue::Undefined;
  }
};

class ReferenceEvaluator {
public:
  /// Evaluates lane `lane` of every value.
  ReferenceEvaluator(const Expression &expression, const Assignment &assignment,
                     unsigned lane)
      : expression(expression), assignment(assignment), laneIndex(lane) {}

  Reference evaluate(unsigned index) {
    const Node &node = expression.nodes[index];
    if (node.shape != Node::Op) {
      int64_t raw = node.shape == Node::Param
                        ? assignment[node.kind][node.param][laneIndex]
                        : node.constant[laneIndex];
      Reference leaf{{LaneValue::Defined, lane(node.kind, raw, 64)},
                     {LaneValue::Defined, lane(node.kind, raw, 32)}};
      leaf.targetDependent = isWideIndex(node.kind, leaf);
      return leaf;
    }
    llvm::SmallVector<APInt, 3> wide, narrow;
    Reference result;
    bool undefined = false, poison = false;
    for (unsigned operand : node.operands) {
      Reference value = evaluate(operand);
      poison |= value.isPoison();
      undefined |= value.isUndefined();
      result.targetDependent |= value.targetDependent;
      wide.push_back(value.wide.bits);
      narrow.push_back(value.narrow.bits);
    }
    bool isSigned = isSignedKind(node.operandKind);
    result.wide = applyOperator(node.opcode, wide, isSigned);
    result.narrow = node.operandKind == Index
                        ? applyOperator(node.opcode, narrow, isSigned)
                        : result.wide;
    for (LaneValue *lane : {&result.wide, &result.narrow}) {
      if (poison)
        lane->state = LaneValue::Poison;
      else if (undefined && lane->state == LaneValue::Defined)
        lane->state = LaneValue::Undefined;
    }
    if (node.operandKind == Index && !result.isPoison() &&
        !result.isUndefined()) {
      const APInt &low =
          node.kind == Index ? result.wide.bits.trunc(32) : result.wide.bits;
      result.targetDependent |= low != result.narrow.bits;
      result.targetDependent |= isWideIndex(node.kind, result);
    }
    return result;
  }

private:
  /// An index value beyond 32 bits: the simplifiers regroup and reorder
  /// operands, and a fold of such values in another grouping may be refused
  /// by the index rule even where this tree's own folds agree.
  static bool isWideIndex(Kind kind, const Reference &value) {
    return kind == Index && value.wide.bits != value.narrow.bits.sext(64);
  }

  static APInt lane(Kind kind, int64_t raw, unsigned indexWidth) {
    return APInt(getWidth(kind, indexWidth), static_cast<uint64_t>(raw),
                 /*isSigned=*/true, /*implicitTrunc=*/true);
  }

  const Expression &expression;
  const Assignment &assignment;
  unsigned laneIndex;
};

//===----------------------------------------------------------------------===//
// The symbolic side
//===----------------------------------------------------------------------===//

class Differential {
public:
  Differential(MLIRContext &context) : context(context) {
    for (unsigned kind = 0; kind < kNumKinds; ++kind) {
      types[kind] = SIMDType::get(&context, getLaneCount(Kind(kind)),
                                  *BROXDType::getFromString(kDTypeNames[kind]));
      for (unsigned i = 0; i < kParamsPerKind; ++i)
        params[kind][i] = ParamDeclRefAttr::get(
            &context,
            StringAttr::get(&context, std::string(kKindNames[kind]) + "_" +
                                          std::to_string(i)),
            types[kind]);
    }
  }

  SIMDType getType(Kind kind) const { return types[kind]; }

  SIMDAttr getConstant(Kind kind, const Lanes &lanes) const {
    BROXDType dtype = *types[kind].getResolvedDType();
    llvm::SmallVector<DTypeValue, kMaxLanes> values;
    for (unsigned i = 0; i < getLaneCount(kind); ++i) {
      if (kind == Bool)
        values.emplace_back(lanes[i] != 0, dtype);
      else
        values.emplace_back(APInt(getWidth(kind, 64),
                                  static_cast<uint64_t>(lanes[i]),
                                  /*isSigned=*/true, /*implicitTrunc=*/true),
                            dtype);
    }
    return SIMDAttr::get(values, types[kind]);
  }
  SIMDAttr getConstant(Kind kind, int64_t value) const {
    return getConstant(kind, Lanes{value, value});
  }

  /// The expression built through the construction step.
  TypedAttr build(const Expression &expression, unsigned index) const {
    const Node &node = expression.nodes[index];
    switch (node.shape) {
    case Node::Param:
      return params[node.kind][node.param];
    case Node::Constant:
      return getConstant(node.kind, node.constant);
    case Node::Op:
      break;
    }
    llvm::SmallVector<TypedAttr, 3> operands;
    for (unsigned operand : node.operands)
      operands.push_back(build(expression, operand));
    return getParamOperator(&context, node.opcode, operands, types[node.kind]);
  }

  /// `symbolic` with the values of `assignment` in place of the parameters,
  /// every expression rebuilt through the construction step.
  TypedAttr substitute(TypedAttr symbolic, const Assignment &assignment) const {
    llvm::DenseMap<TypedAttr, TypedAttr> values;
    for (unsigned kind = 0; kind < kNumKinds; ++kind)
      for (unsigned i = 0; i < kParamsPerKind; ++i)
        values[params[kind][i]] =
            getConstant(static_cast<Kind>(kind), assignment[kind][i]);
    return cloneOperandsWithSubstitution(symbolic, values, ~0u);
  }

private:
  MLIRContext &context;
  std::array<SIMDType, kNumKinds> types;
  std::array<std::array<TypedAttr, kParamsPerKind>, kNumKinds> params;
};

/// Whether a bool constant anywhere in `value` holds a payload other than
/// 0 or 1.
bool holdsMalformedBool(Attribute value) {
  return value
      .walk([](SIMDAttr constant) {
        std::optional<BROXDType> dtype = constant.getType().getResolvedDType();
        if (dtype && dtype->isBool())
          for (const DTypeValue &lane : constant.getValues())
            if (lane.getData().ugt(1))
              return WalkResult::interrupt();
        return WalkResult::advance();
      })
      .wasInterrupted();
}

/// Whether building every expression in `value` again from its operands
/// gives the expression itself: the simplified form is canonical.
bool isFixpoint(Attribute value) {
  return !value
              .walk([](ParamOperatorAttr expr) {
                TypedAttr rebuilt =
                    getParamOperator(expr.getContext(), expr.getOpcode(),
                                     expr.getOperands(), expr.getType());
                return rebuilt == expr ? WalkResult::advance()
                                       : WalkResult::interrupt();
              })
              .wasInterrupted();
}

/// Compares one folded lane with its reference; empty when they agree.
std::string checkLane(const APInt &bits, Kind kind,
                      const Reference &reference) {
  if (kind == Bool) {
    if (bits.ugt(1))
      return "a bool payload other than 0 or 1";
    if (bits.getZExtValue() != reference.wide.bits.getZExtValue() ||
        reference.wide.bits != reference.narrow.bits)
      return "wrong value";
    return "";
  }
  if (bits != reference.wide.bits)
    return "wrong value";
  if (kind == Index && bits.trunc(32) != reference.narrow.bits)
    return "wrong value at a 32-bit index width";
  return "";
}

/// Compares a substituted result with the reference of each lane; empty
/// when they agree.
std::string check(TypedAttr result, Kind kind,
                  llvm::ArrayRef<Reference> lanes) {
  auto constant = dyn_cast<SIMDAttr>(SugarAttr::strip(result));
  if (llvm::any_of(lanes,
                   [](const Reference &lane) { return lane.isUndefined(); }))
    return constant ? "an expression without a value got one" : "";
  if (!constant)
    return llvm::any_of(
               lanes,
               [](const Reference &lane) { return lane.targetDependent; })
               ? ""
               : "a defined expression did not fold";
  for (auto [value, reference] : llvm::zip_equal(constant.getValues(), lanes))
    if (std::string problem = checkLane(value.getData(), kind, reference);
        !problem.empty())
      return problem;
  return "";
}

uint64_t getSeed() {
  if (const char *text = std::getenv("KELVO_DIFFERENTIAL_SEED"))
    return std::strtoull(text, nullptr, 0);
  return 0x15c0ffee;
}

TEST(BROXParamExprDifferentialTest, SimplifiedExpressionsAgreeWithDirect) {
  constexpr unsigned kExpressions = 100000;
  // Attributes live as long as their context: a fresh one every batch keeps
  // the memory of the run bounded.
  constexpr unsigned kBatch = 5000;
  constexpr unsigned kAssignments = 3;
  constexpr unsigned kMaxFailures = 10;
  const uint64_t seed = getSeed();
  std::mt19937_64 rng(seed);
  unsigned failures = 0, folded = 0, undefined = 0;

  for (unsigned start = 0; start < kExpressions && failures < kMaxFailures;
       start += kBatch) {
    std::unique_ptr<MLIRContext> context = Q::Testing::makeSystemContext();
    Differential differential(*context);
    ExpressionGenerator generator(rng);
    for (unsigned n = start; n < start + kBatch && failures < kMaxFailures;
         ++n) {
      auto kind = static_cast<Kind>(rng() % kNumKinds);
      Expression expression = generator.generate(kind, 1 + rng() % 4);
      TypedAttr symbolic = differential.build(expression, expression.root);
      std::string problem;
      if (holdsMalformedBool(symbolic))
        problem = "a bool payload other than 0 or 1 in the simplified form";
      else if (!isFixpoint(symbolic))
        problem = "the simplified form simplifies further";
      Assignment assignment;
      for (unsigned a = 0; a < kAssignments && problem.empty(); ++a) {
        for (unsigned k = 0; k < kNumKinds; ++k)
          for (Lanes &value : assignment[k])
            value = pickLanes(rng, static_cast<Kind>(k));
        llvm::SmallVector<Reference, kMaxLanes> references;
        for (unsigned lane = 0; lane < getLaneCount(kind); ++lane)
          references.push_back(ReferenceEvaluator(expression, assignment, lane)
                                   .evaluate(expression.root));
        if (llvm::any_of(references,
                         [](const Reference &r) { return r.isPoison(); }))
          continue;
        bool isUndefined = llvm::any_of(
            references, [](const Reference &r) { return r.isUndefined(); });
        TypedAttr result = differential.substitute(symbolic, assignment);
        if (result.getType() != differential.getType(kind))
          problem = "the result has another type";
        else
          problem = check(result, kind, references);
        if (isUndefined)
          ++undefined;
        else if (isa<SIMDAttr>(result))
          ++folded;
        if (!problem.empty()) {
          std::string text;
          llvm::raw_string_ostream os(text);
          os << problem << "\n  seed " << llvm::format_hex(seed, 10)
             << ", expression #" << n << ": ";
          printExpression(os, expression, expression.root);
          os << "\n  values:";
          for (unsigned k = 0; k < kNumKinds; ++k)
            for (unsigned i = 0; i < kParamsPerKind; ++i) {
              os << " " << kKindNames[k] << "_" << i << "="
                 << assignment[k][i][0];
              if (getLaneCount(Kind(k)) == 2)
                os << "," << assignment[k][i][1];
            }
          os << "\n  simplified: " << symbolic << "\n  substituted: " << result
             << "\n  direct:";
          for (const Reference &reference : references)
            os << " "
               << (reference.isUndefined()
                       ? std::string("no value")
                       : llvm::toString(reference.wide.bits, 10,
                                        isSignedKind(kind)));
          ADD_FAILURE() << text;
          ++failures;
        }
      }
    }
  }
  // The run must exercise both sides of the comparison.
  EXPECT_GT(folded, kExpressions / 2);
  EXPECT_GT(undefined, kExpressions / 100);
}

} // namespace

namespace {

/// The concrete cases of faults the random run is meant to catch.
TEST(BROXParamExprDifferentialTest, ConcreteCases) {
  std::unique_ptr<MLIRContext> owner = Q::Testing::makeSystemContext();
  MLIRContext &context = *owner;
  Differential differential(context);
  auto ref = [&](Kind kind, unsigned i) -> TypedAttr {
    return ParamDeclRefAttr::get(
        &context,
        StringAttr::get(&context, std::string(kKindNames[kind]) + "_" +
                                      std::to_string(i)),
        differential.getType(kind));
  };
  auto c = [&](Kind kind, int64_t value) -> TypedAttr {
    return differential.getConstant(kind, value);
  };
  auto op = [&](POC opcode, llvm::ArrayRef<TypedAttr> operands) {
    return getParamOperator(&context, opcode, operands,
                            isComparison(opcode) ? differential.getType(Bool)
                                                 : operands[0].getType());
  };
  TypedAttr x = ref(SI8, 0), y = ref(SI8, 1), u = ref(UI8, 0);

  struct Case {
    const char *what;
    TypedAttr symbolic;
    int64_t x, y, u;
    std::optional<int64_t> expected;
  };
  const Case cases[] = {
      // 4x + 6y is 140, wrapped to -116; its half is -58, not 35 + 30.
      {"division over a wrapping sum",
       op(POC::div, {op(POC::add, {op(POC::mul_no_wrap, {c(SI8, 4), x}),
                                   op(POC::mul_no_wrap, {c(SI8, 6), y})}),
                     c(SI8, 2)}),
       20, 10, 0, -58},
      // 5x + x is 150, wrapped to -106: the merged product 6x wraps too.
      {"merged coefficients of a product that cannot wrap",
       op(POC::div,
          {op(POC::add, {op(POC::mul_no_wrap, {x, c(SI8, 5)}), x}), c(SI8, 6)}),
       25, 0, 0, -17},
      {"x div x at zero", op(POC::div, {x, x}), 0, 0, 0, std::nullopt},
      {"x div x elsewhere", op(POC::div, {x, x}), -7, 0, 0, 1},
      {"x mod x at zero", op(POC::mod, {x, x}), 0, 0, 0, std::nullopt},
      {"shared factor at zero",
       op(POC::floor_div_s, {op(POC::mul_no_wrap, {x, y}), x}), 0, 5, 0,
       std::nullopt},
      // 3 * 100 wraps to 44, which leaves 2.
      {"wrapping product mod a factor", op(POC::mod, {op(POC::mul, {x, y}), x}),
       3, 100, 0, 2},
      {"exact product mod a factor at zero",
       op(POC::mod, {op(POC::mul_no_wrap, {x, y}), x}), 0, 100, 0,
       std::nullopt},
      {"ceiling division without overflow", op(POC::ceil_div_u, {u, c(UI8, 2)}),
       0, 0, 255, 128},
  };
  for (const Case &testCase : cases) {
    SCOPED_TRACE(testCase.what);
    Assignment assignment{};
    assignment[SI8][0][0] = testCase.x;
    assignment[SI8][1][0] = testCase.y;
    assignment[UI8][0][0] = testCase.u;
    TypedAttr result = differential.substitute(testCase.symbolic, assignment);
    auto constant = dyn_cast<SIMDAttr>(result);
    if (!testCase.expected) {
      EXPECT_FALSE(constant) << Q::Testing::printed(result);
      continue;
    }
    ASSERT_TRUE(constant) << Q::Testing::printed(result);
    Kind kind = result.getType() == differential.getType(UI8) ? UI8 : SI8;
    EXPECT_EQ(constant, differential.getConstant(kind, *testCase.expected))
        << Q::Testing::printed(testCase.symbolic) << " gave "
        << Q::Testing::printed(result);
  }

  // Bools are compared as bools: nothing is above true.
  TypedAttr b = ref(Bool, 0);
  EXPECT_EQ(op(POC::le, {b, c(Bool, 1)}), c(Bool, 1));
  // Without a target the largest index is not known.
  TypedAttr i = ref(Index, 0);
  EXPECT_TRUE(dyn_castPE(POC::le, op(POC::le, {i, c(Index, INT64_MAX)})));
}

} // namespace
