//===- BROXDialect.cpp - The core dialect object --------------------------===//
//
// Construction and initialisation of the dialect, its pretty-type registry,
// constant materialisation, the alias of type values and the option that
// turns that alias off.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXDialect.h"

#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/Interp/IR/InterpreterDialect.h"
#include "Dialect/Q/IR/QDialect.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/OperationSupport.h"
#include "mlir/Interfaces/FoldInterfaces.h"
#include "llvm/Support/CommandLine.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/ManagedStatic.h"

using namespace Q::BROX;

MLIR_DEFINE_EXPLICIT_TYPE_ID(::Q::BROX::BROXDialect)

namespace {

/// The dialect's command-line options, one instance per process.
struct BROXDialectAliasOptions {
  llvm::cl::opt<bool> printInlineTypeValues{
      "brox-print-inline-type-values",
      llvm::cl::desc("Print type values inline. Used for FileCheck testing."),
      llvm::cl::init(false)};
};

llvm::ManagedStatic<BROXDialectAliasOptions> aliasOptions;

/// Folded constants go into the body of the declaration that folds them:
/// a constant hoisted out of it could not refer to its parameters.
struct BROXDialectFoldInterface : public mlir::DialectFoldInterface {
  using DialectFoldInterface::DialectFoldInterface;

  bool shouldMaterializeInto(mlir::Region *region) const override;
};

/// Type values whose representation differs from the type they denote are
/// named once at the top of printed IR.
struct BROXDialectOpAsmDialectInterface : public mlir::OpAsmDialectInterface {
  using OpAsmDialectInterface::OpAsmDialectInterface;

  AliasResult getAlias(mlir::Attribute attr,
                       llvm::raw_ostream &os) const override {
    auto typeParam = llvm::dyn_cast<TypeParamAttr>(attr);
    if (!typeParam || shouldPrintInlineTypeValues() ||
        typeParam.hasIdenticalRepresentation())
      return AliasResult::NoAlias;
    os << "type_value";
    return AliasResult::OverridableAlias;
  }

  AliasResult getAlias(mlir::Type, llvm::raw_ostream &) const override {
    return AliasResult::NoAlias;
  }
};

} // namespace

void Q::BROX::registerBROXDialectOptions() { (void)*aliasOptions; }

bool Q::BROX::shouldPrintInlineTypeValues() {
  return aliasOptions->printInlineTypeValues;
}

BROXDialect::BROXDialect(mlir::MLIRContext *context)
    : Dialect(getDialectNamespace(), context,
              mlir::TypeID::get<BROXDialect>()) {
  // Core attributes hold target descriptions and interpreter values. Neither
  // dialect loads this one, so loading them here cannot cycle.
  context->getOrLoadDialect<Q::QDialect>();
  context->getOrLoadDialect<Q::InterpreterDialect>();
  initialize();
}

BROXDialect::~BROXDialect() = default;

void BROXDialect::initialize() {
  registerAttributes();
  registerTypes();
  registerOperations();
  addInterfaces<BROXDialectFoldInterface>();
  addInterfaces<BROXDialectOpAsmDialectInterface>();
  addInterfaces<BROXDialectBytecodeInterface>();
  addHLCFScalarsInterface();
  injectAttrInterfaces();
  scalarBool = SIMDType::get(getContext(), 1, BROXDType(BROXDType::kBool));
  scalarTrue =
      SIMDAttr::get(DTypeValue(true, BROXDType(BROXDType::kBool)), scalarBool);
  scalarFalse =
      SIMDAttr::get(DTypeValue(false, BROXDType(BROXDType::kBool)), scalarBool);
}

void BROXDialect::registerKeywordParser(llvm::StringRef keyword,
                                        KeywordParser parser) {
  if (isTypeRegistryFrozen())
    llvm::report_fatal_error(
        llvm::Twine("pretty type keyword registered after the dialects were "
                    "loaded for parallel work: ") +
        keyword);
  if (!keywordParsers.try_emplace(keyword, parser).second)
    llvm::report_fatal_error(llvm::Twine("duplicate pretty type keyword: ") +
                             keyword);
}

void BROXDialect::registerPrettyType(llvm::StringRef keyword,
                                     KeywordParser parser, mlir::TypeID typeID,
                                     TypePrinter printer) {
  registerKeywordParser(keyword, parser);
  if (!typePrinters.try_emplace(typeID, printer).second)
    llvm::report_fatal_error(llvm::Twine("duplicate printer for: ") + keyword);
  typeNames.try_emplace(typeID, keyword);
}

std::optional<llvm::StringRef>
BROXDialect::getTypeName(mlir::TypeID typeID) const {
  auto it = typeNames.find(typeID);
  if (it == typeNames.end())
    return std::nullopt;
  return it->second;
}

BROXDialect::KeywordParser
BROXDialect::lookupKeywordParser(llvm::StringRef keyword) const {
  return keywordParsers.lookup(keyword);
}

BROXDialect::TypePrinter
BROXDialect::lookupTypePrinter(mlir::TypeID typeID) const {
  return typePrinters.lookup(typeID);
}

mlir::Operation *BROXDialect::materializeConstant(mlir::OpBuilder &builder,
                                                  mlir::Attribute value,
                                                  mlir::Type type,
                                                  mlir::Location loc) {
  // A constant of another type would give the folded value a type its uses
  // do not expect.
  auto typed = llvm::dyn_cast_or_null<mlir::TypedAttr>(value);
  if (!typed || typed.getType() != type)
    return nullptr;
  std::optional<mlir::RegisteredOperationName> name =
      mlir::RegisteredOperationName::lookup("brox.param.constant",
                                            getContext());
  if (!name)
    return nullptr;
  mlir::OperationState state(loc, *name);
  state.addAttribute("value", typed);
  state.addTypes(type);
  return builder.create(state);
}

bool BROXDialectFoldInterface::shouldMaterializeInto(
    mlir::Region *region) const {
  // Constants stay inside a scoped or inlined-into body, so that they keep
  // its debug scope.
  if (Q::DebugInfo::shouldMaterializeConstantsInto(region))
    return true;
  mlir::Operation *parent = region->getParentOp();
  return parent && llvm::isa<DeclInterface>(parent);
}

void Q::BROX::loadAllDialectsForParallelWork(mlir::MLIRContext &context) {
  context.loadAllAvailableDialects();
  if (auto *dialect = context.getLoadedDialect<BROXDialect>())
    dialect->freezeTypeRegistry();
}

void Q::BROX::assertLoadedForParallelWork(mlir::MLIRContext &context) {
  auto *dialect = context.getLoadedDialect<BROXDialect>();
  if (!dialect || !dialect->isTypeRegistryFrozen())
    llvm::report_fatal_error(
        "parallel work on a context whose dialects are not all loaded; call "
        "Q::BROX::loadAllDialectsForParallelWork first");
}
