//===- BROXDialect.h - The core dialect brox --------------------*- C++ -*-===//
//
// The dialect object of the core IR. Besides registering the attributes,
// types and operations, it keeps the registry of pretty type keywords
// through which types of this and other dialects print and parse in their
// short form.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXDIALECT_H
#define BROX_BROXDIALECT_BROXDIALECT_H

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "mlir/Bytecode/BytecodeImplementation.h"
#include "mlir/IR/Dialect.h"
#include "mlir/IR/DialectImplementation.h"
#include "mlir/IR/OpImplementation.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/StringMap.h"

#include <atomic>
#include <functional>
#include <optional>
#include <shared_mutex>

namespace Q::BROX {

namespace detail {
struct AttributeFamilyRegistrar;
} // namespace detail

/// How long a value list must be for the answers about it to be kept in a
/// `SharedValueMemo`: a shorter one is looked at faster than the memo is
/// consulted under its lock.
inline constexpr size_t kSharedAnswerListLength = 8;

/// Answers about the uniqued values of one context that any thread may ask
/// and remember. Values are immutable, so an answer made from a value alone
/// stays right as long as the context lives.
template <typename Answer> class SharedValueMemo {
public:
  std::optional<Answer> lookup(mlir::Attribute value) const {
    std::shared_lock<std::shared_mutex> lock(mutex);
    auto it = answers.find(value);
    if (it == answers.end())
      return std::nullopt;
    return it->second;
  }
  void remember(mlir::Attribute value, Answer answer) {
    std::unique_lock<std::shared_mutex> lock(mutex);
    answers.try_emplace(value, answer);
  }
  size_t size() const {
    std::shared_lock<std::shared_mutex> lock(mutex);
    return answers.size();
  }

private:
  mutable std::shared_mutex mutex;
  llvm::DenseMap<mlir::Attribute, Answer> answers;
};

/// The core dialect `brox`.
class BROXDialect : public mlir::Dialect {
  explicit BROXDialect(mlir::MLIRContext *context);
  void initialize();
  friend class mlir::MLIRContext;
  /// Registers the attribute classes of each family where they are complete.
  friend struct detail::AttributeFamilyRegistrar;

public:
  using KeywordParser = mlir::Type (*)(mlir::AsmParser &);
  using TypePrinter = void (*)(mlir::AsmPrinter &, mlir::Type);

  ~BROXDialect() override;

  static constexpr llvm::StringLiteral getDialectNamespace() {
    return llvm::StringLiteral("brox");
  }

  /// Registers a keyword that only parses. A keyword registered twice is a
  /// fatal error.
  void registerKeywordParser(llvm::StringRef keyword, KeywordParser parser);

  /// Registers a keyword with its parser, and the printer of a type kind.
  /// `keyword` must outlive the dialect (callers pass string literals).
  void registerPrettyType(llvm::StringRef keyword, KeywordParser parser,
                          mlir::TypeID typeID, TypePrinter printer);

  /// Registers a core type whose keyword is its mnemonic: the class's
  /// `parse` reads what follows the keyword, and its printer writes the
  /// keyword and then the class's `print`.
  template <typename TypeT> void registerMnemonicType() {
    registerPrettyType(
        TypeT::getMnemonic(),
        [](mlir::AsmParser &parser) { return TypeT::parse(parser); },
        mlir::TypeID::get<TypeT>(),
        [](mlir::AsmPrinter &printer, mlir::Type type) {
          printer << TypeT::getMnemonic();
          llvm::cast<TypeT>(type).print(printer);
        });
  }

  /// The keyword registered for a type kind, or none.
  std::optional<llvm::StringRef> getTypeName(mlir::TypeID typeID) const;

  /// The parser registered for `keyword`, or null.
  KeywordParser lookupKeywordParser(llvm::StringRef keyword) const;

  /// The printer registered for `typeID`, or null.
  TypePrinter lookupTypePrinter(mlir::TypeID typeID) const;

  /// Every registered keyword, in no particular order.
  auto getKeywords() const { return keywordParsers.keys(); }

  /// Ends registration: after this, registering a keyword or printer is a
  /// fatal error. Called once every dialect of the context is loaded, before
  /// the context is shared with other threads, so that readers of the
  /// registry never race with a late registration.
  void freezeTypeRegistry() {
    typeRegistryFrozen.store(true, std::memory_order_release);
  }
  bool isTypeRegistryFrozen() const {
    return typeRegistryFrozen.load(std::memory_order_acquire);
  }

  /// The scalar bool type and its two constants, made once: conditions ask
  /// for them at every step of a compile-time run, and making them anew
  /// costs several lookups in the context's uniquers. Null while the dialect
  /// is being initialized.
  SIMDType getScalarBoolType() const { return scalarBool; }
  SIMDAttr getScalarBool(bool value) const {
    return value ? scalarTrue : scalarFalse;
  }

  /// The canonical form computed for `type` before, or null. Types are
  /// immutable, so a form once computed stays right; the front end asks for
  /// the same few types at every conversion and overload check, and the
  /// rebuild walks all their parameters. Any thread may ask and remember.
  mlir::Type lookupCanonicalType(mlir::Type type) const {
    std::shared_lock<std::shared_mutex> lock(canonicalTypesMutex);
    return canonicalTypes.lookup(type);
  }
  void rememberCanonicalType(mlir::Type type, mlir::Type canonical) {
    std::unique_lock<std::shared_mutex> lock(canonicalTypesMutex);
    canonicalTypes.try_emplace(type, canonical);
  }

  /// The same for values: they are uniqued and immutable too, and their
  /// canonical form is made from their parts alone.
  mlir::Attribute lookupCanonicalAttr(mlir::Attribute value) const {
    std::shared_lock<std::shared_mutex> lock(canonicalAttrsMutex);
    return canonicalAttrs.lookup(value);
  }
  void rememberCanonicalAttr(mlir::Attribute value, mlir::Attribute canonical) {
    std::unique_lock<std::shared_mutex> lock(canonicalAttrsMutex);
    canonicalAttrs.try_emplace(value, canonical);
  }

  /// Answers about long value lists, which every instance of a generic over
  /// a long pack (a tuple of thousands of values) meets again, so that each
  /// is worked out once per list instead of once per instance: the element
  /// list a struct type keeps for a list; whether a list holds no parameter
  /// reference (with whether it holds a compile-time query); whether a list
  /// is a simple constant; whether a list holds a reference of a
  /// function-type builder; whether a list holds no positional reference.
  SharedValueMemo<mlir::Attribute> &getNormalizedElementLists() {
    return normalizedElementLists;
  }
  SharedValueMemo<bool> &getParameterlessLists() { return parameterlessLists; }
  SharedValueMemo<bool> &getConstantLists() { return constantLists; }
  SharedValueMemo<bool> &getBuilderRefLists() { return builderRefLists; }
  SharedValueMemo<bool> &getPositionFreeLists() { return positionFreeLists; }

  /// Creates a `brox.param.constant` of `value` with result type `type`, or
  /// nothing when `value` is not a typed attribute of exactly that type.
  mlir::Operation *materializeConstant(mlir::OpBuilder &builder,
                                       mlir::Attribute value, mlir::Type type,
                                       mlir::Location loc) override;

  mlir::Attribute parseAttribute(mlir::DialectAsmParser &parser,
                                 mlir::Type type) const override;
  void printAttribute(mlir::Attribute attr,
                      mlir::DialectAsmPrinter &printer) const override;
  mlir::Type parseType(mlir::DialectAsmParser &parser) const override;
  void printType(mlir::Type type,
                 mlir::DialectAsmPrinter &printer) const override;

  /// Parses a type written as a symbol reference; installed by the front
  /// end's dialect.
  std::function<llvm::FailureOr<mlir::Type>(mlir::AsmParser &,
                                            mlir::SymbolRefAttr)>
      symbolRefTypeParser;

private:
  void registerAttributes();
  void registerTypes();
  /// Registers the 42 operations (defined with the operations' library).
  void registerOperations();
  void injectAttrInterfaces();
  /// Answers `hlcf` for this dialect's scalars (BROXHLCFScalars.cpp).
  void addHLCFScalarsInterface();

  llvm::StringMap<KeywordParser> keywordParsers;
  llvm::DenseMap<mlir::TypeID, TypePrinter> typePrinters;
  llvm::DenseMap<mlir::TypeID, llvm::StringRef> typeNames;
  std::atomic<bool> typeRegistryFrozen{false};
  SIMDType scalarBool;
  SIMDAttr scalarTrue, scalarFalse;
  mutable std::shared_mutex canonicalTypesMutex;
  llvm::DenseMap<mlir::Type, mlir::Type> canonicalTypes;
  mutable std::shared_mutex canonicalAttrsMutex;
  llvm::DenseMap<mlir::Attribute, mlir::Attribute> canonicalAttrs;
  SharedValueMemo<mlir::Attribute> normalizedElementLists;
  SharedValueMemo<bool> parameterlessLists;
  SharedValueMemo<bool> constantLists;
  SharedValueMemo<bool> builderRefLists;
  SharedValueMemo<bool> positionFreeLists;
};

/// The registered names of the attribute kinds and of the types, in the
/// order in which the dialect registers them.
llvm::ArrayRef<llvm::StringLiteral> getAttributeNamesInRegistrationOrder();
llvm::ArrayRef<llvm::StringLiteral> getTypeNamesInRegistrationOrder();

/// Makes loading `hlcf` load this dialect too: conditions and loop bounds
/// of the structured control flow are this dialect's scalars, and this
/// dialect answers for them (HLCFScalars.h).
void registerHLCFScalarsExtension(mlir::DialectRegistry &registry);

/// Registers the dialect's command-line options ("brox-print-inline-type-
/// values") with LLVM's option registry. Tools call it before they parse
/// their command line.
void registerBROXDialectOptions();

/// Whether type values print inline instead of through the "type_value"
/// alias.
bool shouldPrintInlineTypeValues();

/// Loads every dialect registered with `context` and closes the pretty-type
/// registry of its core dialect. Call before work on the context runs on
/// several threads.
void loadAllDialectsForParallelWork(mlir::MLIRContext &context);

/// Stops the process unless `context` was prepared by
/// `loadAllDialectsForParallelWork`: a dialect loaded while other threads
/// read the context would race with them. Entry points of parallel work
/// call it.
void assertLoadedForParallelWork(mlir::MLIRContext &context);

/// Stores core attributes and types in MLIR bytecode.
class BROXDialectBytecodeInterface : public mlir::BytecodeDialectInterface {
public:
  explicit BROXDialectBytecodeInterface(mlir::Dialect *dialect)
      : BytecodeDialectInterface(dialect) {}

  mlir::Attribute
  readAttribute(mlir::DialectBytecodeReader &reader) const override;
  mlir::Type readType(mlir::DialectBytecodeReader &reader) const override;
  mlir::LogicalResult
  writeAttribute(mlir::Attribute attribute,
                 mlir::DialectBytecodeWriter &writer) const override;
  mlir::LogicalResult
  writeType(mlir::Type type,
            mlir::DialectBytecodeWriter &writer) const override;
};

} // namespace Q::BROX

MLIR_DECLARE_EXPLICIT_TYPE_ID(::Q::BROX::BROXDialect)

#endif // BROX_BROXDIALECT_BROXDIALECT_H
