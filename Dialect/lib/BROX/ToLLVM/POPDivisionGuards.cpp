//===- POPDivisionGuards.cpp - The zero divisor of `pop.div` --------------===//
//
// An integer `pop.div` is also the library's `/`, which must stay an
// operation its folder can fold over parameter expressions; so its check of
// a zero divisor is added here rather than written in the library. A zero
// element of the divisor then ends the program through the runtime's
// failure of the library, which the placement of library failures gives the
// program's line, as it does for the library's own checks of `//` and `%`.
// A divisor that is a constant without a zero element needs no check; float
// division is left as it is.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/ToLLVM/LowerBROXToLLVM.h"
#include "Dialect/HLCF/IR/HLCFOps.h"
#include "Dialect/POP/IR/POPOps.h"

#include "mlir/IR/Matchers.h"
#include "llvm/ADT/STLExtras.h"

using namespace Q;
using namespace Q::BROX;

namespace {

/// The text the runtime writes for a zero divisor, and where its message
/// starts after the "abort: " prefix.
constexpr llvm::StringLiteral kDivisionByZero =
    "abort: integer division by zero\n";
constexpr int64_t kMessageStart = 7;

bool hasNonzeroConstantDivisor(POP::DivOp op) {
  mlir::Attribute constant;
  if (!mlir::matchPattern(op.getRhs(), mlir::m_Constant(&constant)))
    return false;
  auto values = mlir::dyn_cast<SIMDAttr>(constant);
  return values && llvm::none_of(values.getValues(), [](const DTypeValue &v) {
           return v.getData().isZero();
         });
}

void guardDivision(POP::DivOp op) {
  mlir::MLIRContext *context = op.getContext();
  mlir::Location loc = op.getLoc();
  mlir::OpBuilder builder(op);
  SIMDType type = op.getType();
  auto scalarBool =
      mlir::cast<SIMDType>(SIMDAttr::getScalarBool(context, false).getType());

  mlir::Value zero =
      ParamConstantOp::create(builder, loc, SIMDAttr::getZeroValue(type));
  mlir::Value zeros = POP::CmpOp::create(
      builder, loc, CmpPredicateAttr::get(context, CmpPredicate::eq),
      op.getRhs(), zero);
  if (zeros.getType() != scalarBool)
    zeros = POP::SIMDReduceOrOp::create(builder, loc, scalarBool, zeros);

  auto guard = HLCF::IfOp::create(builder, loc, zeros);
  builder.setInsertionPointToEnd(&guard.getThenRegion().emplaceBlock());
  auto stringType = StringType::get(context);
  mlir::Value text = ParamConstantOp::create(
      builder, loc, stringType,
      mlir::StringAttr::get(kDivisionByZero, stringType));
  mlir::Type index = builder.getIndexType();
  mlir::Value operands[] = {
      POP::StringAddressOp::create(builder, loc, text),
      POP::StringSizeOp::create(builder, loc, text),
      ParamConstantOp::create(builder, loc, index,
                              builder.getIndexAttr(kMessageStart))};
  auto fail = POP::ExternalCallOp::create(
      builder, loc, mlir::Type(),
      mlir::StringAttr::get("BROX_CompilerRT_Fail", stringType),
      mlir::TypedAttr(), mlir::ArrayAttr(), mlir::ArrayAttr(),
      mlir::DictionaryAttr(), mlir::Attribute(), operands);
  // The call sites the division was inlined through are the failure's.
  POP::moveLibraryFailureSite(op, fail);
  HLCF::YieldOp::create(builder, loc);
  builder.setInsertionPointToEnd(&guard.getElseRegion().emplaceBlock());
  HLCF::YieldOp::create(builder, loc);
}

} // namespace

void Q::BROX::guardIntegerDivisions(mlir::ModuleOp module) {
  llvm::SmallVector<POP::DivOp> divisions;
  module.walk([&](POP::DivOp op) {
    if (POP::isGuardedDivision(op))
      divisions.push_back(op);
  });
  for (POP::DivOp op : divisions) {
    if (!hasNonzeroConstantDivisor(op))
      guardDivision(op);
    POP::takeLibraryFailureSite(op);
  }
}
