//===- IRValues.h - Categorised values of expression emission --*- C++ -*-===//
//
// Every value an expression produces travels as a small tagged union that
// says what it is (a compile-time value, a register, memory, a deferred
// l-value, or an unresolved overload set or initializer literal) and what
// its holder may do with it (own it, borrow it, assign through it). The
// kinds are numbered by their position in `AnyValue::Storage`; the category
// views accept fixed sets of them. A null payload is never stored: a kind
// built from one becomes `NullRepresentation`, the value of "an error has
// been reported already". Nothing here emits IR.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_EMIT_IRVALUES_H
#define BROX_ZARNPARSER_EMIT_IRVALUES_H

#include "BROX/ZarnParser/AST/ASTType.h"

#include "Support/RCRef.h"
#include "Support/ReferenceCounted.h"

#include "mlir/IR/Attributes.h"
#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/Types.h"
#include "mlir/IR/Value.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdint>
#include <utility>
#include <variant>

namespace Q::BROX::LIT {

class ASTDecl;
class AnyValue;
class CValue;
class CallOperands;
class ExprDest;
class ExprNode;
class IREmitter;
class OverloadSet;
class SharedState;
enum class CallSyntax : uint8_t;
struct OperandNeedingOrigin;

/// The kinds, numbered as their alternatives in `AnyValue::Storage`.
enum class IRValueKind : uint8_t {
  NullRepresentation = 0,
  PValue = 1,
  SRValue = 2,
  MRValue = 3,
  OverloadSetUValue = 4,
  InitializerUValue = 5,
  SBValue = 6,
  MBPValue = 7,
  PMBValue = 8,
  PMRValue = 9,
  MBValue = 10,
  DLValue = 11,
  MLValue = 12,
  RLValue = 13,
};

/// A value paired with the expression node it came from, so that every
/// report about it can point at its source.
template <typename T> struct ASTExprAnd {
  T ir;
  const ExprNode *expr = nullptr;
};

//===----------------------------------------------------------------------===//
// Single kinds
//===----------------------------------------------------------------------===//

/// No value: an error has been reported already.
struct NullRepresentation {
  static constexpr IRValueKind kind = IRValueKind::NullRepresentation;
  explicit operator bool() const { return false; }
  bool operator==(const NullRepresentation &) const = default;
};

/// A compile-time value: a constant or a symbolic parameter expression.
class PValue {
public:
  static constexpr IRValueKind kind = IRValueKind::PValue;

  PValue() = default;
  explicit PValue(mlir::TypedAttr attr) : attr(attr) {}
  /// The type as a compile-time value, typed by its meta type; null for a
  /// null type.
  explicit PValue(mlir::Type type);

  mlir::TypedAttr get() const { return attr; }
  ASTType getType() const { return attr ? attr.getType() : mlir::Type(); }
  /// The type this value denotes when it is a type expression, else null.
  mlir::Type getIfTypeValue() const;

  explicit operator bool() const { return static_cast<bool>(attr); }
  bool operator==(const PValue &) const = default;

private:
  mlir::TypedAttr attr;
};

/// The shared shape of the kinds whose payload is an MLIR value; each kind
/// checks its invariant in its constructor.
template <IRValueKind Kind> class MlirValuePayload {
public:
  static constexpr IRValueKind kind = Kind;

  mlir::Value get() const { return value; }
  ASTType getType() const { return value ? value.getType() : mlir::Type(); }

  explicit operator bool() const { return static_cast<bool>(value); }
  bool operator==(const MlirValuePayload &) const = default;

protected:
  MlirValuePayload() = default;
  explicit MlirValuePayload(mlir::Value value) : value(value) {}

private:
  mlir::Value value;
};

/// An owned value in an SSA register.
class SRValue : public MlirValuePayload<IRValueKind::SRValue> {
public:
  SRValue() = default;
  explicit SRValue(mlir::Value value) : MlirValuePayload(value) {}
};

/// An owned value in memory that the holder may consume; the reference is
/// known mutable.
class MRValue : public MlirValuePayload<IRValueKind::MRValue> {
public:
  MRValue() = default;
  explicit MRValue(mlir::Value reference);
};

/// A borrowed value in an SSA register; it may not be consumed.
class SBValue : public MlirValuePayload<IRValueKind::SBValue> {
public:
  SBValue() = default;
  explicit SBValue(mlir::Value value) : MlirValuePayload(value) {}
};

/// Borrowed memory whose mutability is a compile-time parameter.
class MBPValue : public MlirValuePayload<IRValueKind::MBPValue> {
public:
  MBPValue() = default;
  explicit MBPValue(mlir::Value reference);
};

/// Borrowed memory of any mutability.
class MBValue : public MlirValuePayload<IRValueKind::MBValue> {
public:
  MBValue() = default;
  explicit MBValue(mlir::Value reference);
};

/// An assignable l-value in memory: a variable slot or a field.
class MLValue : public MlirValuePayload<IRValueKind::MLValue> {
public:
  MLValue() = default;
  explicit MLValue(mlir::Value reference);
};

/// The l-value of a reference binding: the slot holds a reference, and
/// assignment goes through it.
class RLValue : public MlirValuePayload<IRValueKind::RLValue> {
public:
  RLValue() = default;
  explicit RLValue(mlir::Value slot);
};

/// A compile-time value placed in compile-time memory, seen through an
/// immutable borrowed reference.
class PMBValue {
public:
  static constexpr IRValueKind kind = IRValueKind::PMBValue;

  PMBValue() = default;
  /// `value` must be a store-to-memory value with an immutable compile-time
  /// origin.
  explicit PMBValue(mlir::TypedAttr value);
  static PMBValue getFromPValue(PValue value);

  mlir::TypedAttr get() const { return attr; }
  explicit operator bool() const { return static_cast<bool>(attr); }
  bool operator==(const PMBValue &) const = default;

private:
  mlir::TypedAttr attr;
};

/// The same as a mutable owned reference.
class PMRValue {
public:
  static constexpr IRValueKind kind = IRValueKind::PMRValue;

  PMRValue() = default;
  explicit PMRValue(mlir::TypedAttr value);
  static PMRValue getFromPValue(PValue value);

  mlir::TypedAttr get() const { return attr; }
  explicit operator bool() const { return static_cast<bool>(attr); }
  bool operator==(const PMRValue &) const = default;

private:
  mlir::TypedAttr attr;
};

/// An l-value whose load and store are emitted on demand (a property with a
/// getter and a setter, a subscript, a tuple of l-values, a discard). The
/// kinds derive from it; handles share one object through its count.
class BaseDLValue : public NonAtomicallyReferenceCounted<BaseDLValue> {
public:
  explicit BaseDLValue(ASTType type, const ExprNode *node = nullptr)
      : type(type), node(node) {}
  virtual ~BaseDLValue();

  /// The type of the value that a load gives and a store takes.
  ASTType getType() const { return type; }
  /// Retypes the shared l-value in place to a canonically equal type.
  void setType(ASTType newType) { type = newType; }
  /// The target expression, for locations and ranges.
  const ExprNode *getNode() const { return node; }

  virtual void print(llvm::raw_ostream &os) const = 0;
  /// The loaded value, or null after a report.
  virtual CValue emitLoad(ExprDest &dest, IREmitter &emitter) const = 0;
  /// The stored value, or null after a report.
  virtual CValue emitStore(ASTExprAnd<CValue> value,
                           IREmitter &emitter) const = 0;

private:
  ASTType type;
  const ExprNode *node;
};

/// A handle on a deferred l-value.
class DLValue {
public:
  static constexpr IRValueKind kind = IRValueKind::DLValue;

  DLValue() = default;
  explicit DLValue(RCRef<BaseDLValue> object) : object(std::move(object)) {}
  DLValue(const DLValue &other) = default;
  DLValue(DLValue &&other) noexcept = default;
  DLValue &operator=(const DLValue &other);
  DLValue &operator=(DLValue &&other) noexcept = default;

  BaseDLValue *get() const { return object.getPointer(); }
  BaseDLValue *operator->() const { return &*object; }
  ASTType getType() const { return object ? object->getType() : ASTType(); }

  explicit operator bool() const { return static_cast<bool>(object); }
  bool operator==(const DLValue &other) const { return get() == other.get(); }

private:
  RCRef<BaseDLValue> object;
};

/// An unresolved name that denotes several callables. Copies share one
/// overload set under a non-atomic count.
class OverloadSetUValue {
public:
  static constexpr IRValueKind kind = IRValueKind::OverloadSetUValue;
  struct OverloadSetWrapper;

  OverloadSetUValue();
  explicit OverloadSetUValue(RCRef<OverloadSetWrapper> wrapper);
  OverloadSetUValue(const OverloadSetUValue &other);
  OverloadSetUValue(OverloadSetUValue &&other) noexcept;
  OverloadSetUValue &operator=(const OverloadSetUValue &other);
  OverloadSetUValue &operator=(OverloadSetUValue &&other) noexcept;
  ~OverloadSetUValue();

  /// A new shared payload holding `set`.
  static OverloadSetUValue create(OverloadSet &&set);

  /// The shared set; the handle must not be null.
  const OverloadSet &getOverloadSet() const;
  /// The shared set, for a use that binds its parameters in place: every
  /// copy of the handle sees the bindings.
  OverloadSet &getOverloadSet();

  explicit operator bool() const { return static_cast<bool>(impl); }
  bool operator==(const OverloadSetUValue &other) const {
    return impl == other.impl;
  }

private:
  RCRef<OverloadSetWrapper> impl;
};

/// An unresolved bracketed literal waiting for a type from its context.
/// Copies share one set of call operands under a non-atomic count.
class InitializerUValue {
public:
  static constexpr IRValueKind kind = IRValueKind::InitializerUValue;
  struct ImplWrapper;

  /// How the literal was written.
  enum class Syntax : uint32_t {
    /// Start, stop and step.
    SliceLiteral = 0,
    /// The elements.
    ListLiteral = 1,
    /// Two operands: the keys and the values.
    DictLiteral = 2,
    /// A braced set, empty dict or initializer with positional or keyword
    /// operands.
    SetInitLiteral = 3,
  };

  /// What the user wrote, as messages name it ("list literal", ...).
  static llvm::StringRef getDescription(Syntax syntax);

  InitializerUValue();
  InitializerUValue(const InitializerUValue &other);
  InitializerUValue(InitializerUValue &&other) noexcept;
  InitializerUValue &operator=(const InitializerUValue &other);
  InitializerUValue &operator=(InitializerUValue &&other) noexcept;
  ~InitializerUValue();

  /// A new shared payload; the operands are moved in, leaving the source's
  /// destination unspecified.
  static InitializerUValue create(Syntax syntax, CallOperands &&operands);

  Syntax getSyntax() const { return syntax; }
  /// "SliceLiteral", "ListLiteral", "DictLiteral" or "SetInitLiteral".
  static llvm::StringRef getSyntaxName(Syntax syntax);
  /// The shared operands; the handle must not be null.
  const CallOperands &getOperands() const;

  /// The type the literal gets when its context expects none: a builtin
  /// slice type, or the standard "Array", "Dict" or "Set".
  ASTType getDefaultType(SharedState &shared) const;

  /// The operands with which the literal constructs `type`: a copy of its
  /// own with `dest` moved in and the marker keyword of its syntax, a
  /// braced literal tried as an empty dict, then a set, then a plain
  /// initializer.
  CallOperands getOperandsForInferredType(ASTType type, ExprDest &dest,
                                          IREmitter &emitter) const;

  /// Whether the literal has no type of its own, only the one its context
  /// gives: empty brackets or braces, an initializer with keywords, or a
  /// list or set literal whose elements all have none (a dict literal:
  /// whose keys or values have none). A slice has its default type.
  bool needsContextualType() const;

  /// The literal's value in `dest`: a constructor call of the expected
  /// type, else of the default collection of its unified elements; null
  /// after a report, with `dest` reset.
  CValue emitAsCValue(IREmitter &emitter, ExprDest &dest) const;

  explicit operator bool() const { return static_cast<bool>(impl); }
  bool operator==(const InitializerUValue &other) const {
    return syntax == other.syntax && impl == other.impl;
  }

private:
  Syntax syntax = Syntax::SliceLiteral;
  RCRef<ImplWrapper> impl;
};

//===----------------------------------------------------------------------===//
// Categories
//===----------------------------------------------------------------------===//

class RValue;
class BValue;
class LValue;

/// A set of kinds, one bit per kind number.
using IRValueKindSet = uint16_t;
constexpr IRValueKindSet irValueKindBit(IRValueKind kind) {
  return static_cast<IRValueKindSet>(1u << static_cast<unsigned>(kind));
}
template <typename... Kinds> constexpr IRValueKindSet irValueKindSetOf() {
  return static_cast<IRValueKindSet>((irValueKindBit(Kinds::kind) | ... | 0u));
}

/// The storage every category wraps, and the accessors they share.
class VariantValueStorageBase {
public:
  using Storage =
      std::variant<NullRepresentation, PValue, SRValue, MRValue,
                   OverloadSetUValue, InitializerUValue, SBValue, MBPValue,
                   PMBValue, PMRValue, MBValue, DLValue, MLValue, RLValue>;

  using KindSet = IRValueKindSet;
  static constexpr KindSet kindBit(IRValueKind kind) {
    return irValueKindBit(kind);
  }
  static constexpr KindSet kConcreteKinds =
      irValueKindSetOf<PValue, SRValue, MRValue, SBValue, MBPValue, PMBValue,
                       PMRValue, MBValue, DLValue, MLValue, RLValue>();
  static constexpr KindSet kUnresolvedKinds =
      irValueKindSetOf<OverloadSetUValue, InitializerUValue>();
  static constexpr KindSet kRValueKinds =
      irValueKindSetOf<PValue, SRValue, MRValue, PMRValue>();
  static constexpr KindSet kBValueKinds =
      irValueKindSetOf<PValue, SBValue, MBPValue, PMBValue, MBValue>();
  static constexpr KindSet kLValueKinds =
      irValueKindSetOf<DLValue, MLValue, RLValue>();
  static constexpr KindSet kMemoryKinds =
      irValueKindSetOf<MRValue, MBPValue, PMBValue, PMRValue, MBValue, MLValue,
                       RLValue>();
  static constexpr KindSet kRegisterKinds =
      irValueKindSetOf<SRValue, SBValue>();

  IRValueKind getKind() const {
    return static_cast<IRValueKind>(storage.index());
  }
  bool isKindIn(KindSet kinds) const {
    return (kindBit(getKind()) & kinds) != 0;
  }
  bool isNull() const { return getKind() == IRValueKind::NullRepresentation; }
  explicit operator bool() const { return !isNull(); }

  bool isMValue() const { return isKindIn(kMemoryKinds); }
  bool isSValue() const { return isKindIn(kRegisterKinds); }

  /// The payload of kind `K`, or the null `K`.
  template <typename K> K getIf() const {
    if (const K *value = std::get_if<K>(&storage))
      return *value;
    return K();
  }
  PValue getIfPValue() const { return getIf<PValue>(); }
  SRValue getIfSRValue() const { return getIf<SRValue>(); }
  MRValue getIfMRValue() const { return getIf<MRValue>(); }
  OverloadSetUValue getIfOverloadSetUValue() const {
    return getIf<OverloadSetUValue>();
  }
  InitializerUValue getIfInitializerUValue() const {
    return getIf<InitializerUValue>();
  }
  SBValue getIfSBValue() const { return getIf<SBValue>(); }
  MBPValue getIfMBPValue() const { return getIf<MBPValue>(); }
  PMBValue getIfPMBValue() const { return getIf<PMBValue>(); }
  PMRValue getIfPMRValue() const { return getIf<PMRValue>(); }
  MBValue getIfMBValue() const { return getIf<MBValue>(); }
  DLValue getIfDLValue() const { return getIf<DLValue>(); }
  MLValue getIfMLValue() const { return getIf<MLValue>(); }
  RLValue getIfRLValue() const { return getIf<RLValue>(); }

  /// The value seen as a category, or that category's null value.
  CValue getIfCValue() const;
  /// The value when it is unresolved, else null.
  AnyValue getIfUValue() const;
  RValue getIfRValue() const;
  BValue getIfBValue() const;
  LValue getIfLValue() const;

  /// The MLIR value of a register or memory kind; null for any other kind.
  mlir::Value getMlirValue() const;
  /// The reference of a memory kind that holds one.
  mlir::Value getMValueReference() const;
  /// The reference type of a memory kind.
  RefType getMValueType() const;
  /// The value of a register kind.
  mlir::Value getSValueRegister() const;

  /// The type a `PValue` denotes, or the struct type whose meta type is the
  /// r-value type of any other concrete value; null otherwise.
  mlir::Type getIfTypeValue() const;

  /// Prints with the kind prefix to the debug stream and ends the line.
  void dump() const;

  const Storage &getStorage() const { return storage; }

protected:
  VariantValueStorageBase() = default;
  // Storage is taken by reference: each wrapping level passing it on by
  // value would move the variant once more through its visitor.
  explicit VariantValueStorageBase(Storage &&storage)
      : storage(std::move(storage)) {}
  explicit VariantValueStorageBase(const Storage &storage) : storage(storage) {}

  /// `value` as storage; a null payload becomes `NullRepresentation`.
  template <typename K> static Storage toStorage(const K &value) {
    if (!value)
      return NullRepresentation();
    return value;
  }

  /// The type of the payload: the attribute's, the MLIR value's or the
  /// deferred l-value's.
  ASTType getStorageType() const;

  Storage storage;
};

/// A single-kind class that category `Kinds` admits.
template <typename K, IRValueKindSet Kinds>
concept AdmittedKind =
    requires { K::kind; } &&
    std::is_constructible_v<VariantValueStorageBase::Storage, K> &&
    (irValueKindBit(K::kind) & Kinds) != 0;

/// Gives a category its constructors from a compile-time value and from a
/// type.
template <typename Base> class VariantRValue : public Base {
public:
  /// A null attribute is the null value; any other must be typed.
  VariantRValue(mlir::Attribute attr) : Base(fromAttribute(attr)) {}
  /// The type as a compile-time value; a null type is the null value.
  VariantRValue(mlir::Type type) : Base(fromType(type)) {}
  VariantRValue(ASTType type) : Base(fromType(type.getMlirType())) {}

protected:
  VariantRValue() = default;
  explicit VariantRValue(VariantValueStorageBase::Storage &&storage)
      : Base(std::move(storage)) {}
  explicit VariantRValue(const VariantValueStorageBase::Storage &storage)
      : Base(storage) {}

private:
  static VariantValueStorageBase::Storage fromAttribute(mlir::Attribute attr);
  static VariantValueStorageBase::Storage fromType(mlir::Type type);
};

/// Gives `AnyValue` its constructor from an unresolved overload set.
template <typename Base> class VariantUValue : public Base {
public:
  VariantUValue(const OverloadSetUValue &set)
      : Base(VariantValueStorageBase::toStorage(set)) {}
  using Base::Base;

protected:
  VariantUValue() = default;
  explicit VariantUValue(VariantValueStorageBase::Storage &&storage)
      : Base(std::move(storage)) {}
  explicit VariantUValue(const VariantValueStorageBase::Storage &storage)
      : Base(storage) {}
};

extern template class VariantRValue<VariantValueStorageBase>;
using RValueStorageBase = VariantRValue<VariantValueStorageBase>;

/// Any value, unresolved ones included.
class AnyValue : public VariantUValue<RValueStorageBase> {
public:
  AnyValue() = default;
  AnyValue(NullRepresentation) {}
  template <typename K>
    requires(AdmittedKind<K, kConcreteKinds |
                                 kindBit(IRValueKind::InitializerUValue)>)
  AnyValue(const K &value) : VariantUValue(toStorage(value)) {}
  AnyValue(const CValue &value);
  AnyValue(const RValue &value);
  AnyValue(const BValue &value);
  AnyValue(const LValue &value);
  using VariantUValue::VariantUValue;

  /// The r-value type of a concrete value, or of the compile-time value an
  /// overload set already is; null otherwise.
  ASTType getRValueTypeIfResolvable() const;

  bool operator==(const AnyValue &other) const {
    return storage == other.storage;
  }

private:
  friend class VariantValueStorageBase;
  explicit AnyValue(Storage &&storage) : VariantUValue(std::move(storage)) {}
  explicit AnyValue(const Storage &storage) : VariantUValue(storage) {}
};

/// A concrete value: every kind but the null and the unresolved ones.
class CValue : public RValueStorageBase {
public:
  CValue() = default;
  CValue(NullRepresentation) {}
  template <typename K>
    requires(AdmittedKind<K, kConcreteKinds>)
  CValue(const K &value) : RValueStorageBase(toStorage(value)) {}
  CValue(const RValue &value);
  CValue(const BValue &value);
  CValue(const LValue &value);
  using RValueStorageBase::RValueStorageBase;

  /// The reference seen by its mutability class: `MBPValue` when it is a
  /// parameter, `MBValue` when immutable, `MLValue` when mutable.
  static CValue getMValueForRef(mlir::Value ref);
  /// The value a function's block argument passed as `convention` is in its
  /// body; none for a result or error slot, which holds no value yet.
  static std::optional<CValue> getForArgument(mlir::Value argument,
                                              ArgConvention convention);

  ASTType getType() const;
  /// The element type for memory kinds (for an `RLValue` the bound
  /// reference type), else `getType()`.
  ASTType getRValueType() const;

  bool operator==(const CValue &other) const {
    return storage == other.storage;
  }

private:
  friend class VariantValueStorageBase;
  explicit CValue(Storage &&storage) : RValueStorageBase(std::move(storage)) {}
  explicit CValue(const Storage &storage) : RValueStorageBase(storage) {}
};

/// An owned value.
class RValue : public RValueStorageBase {
public:
  RValue() = default;
  RValue(NullRepresentation) {}
  template <typename K>
    requires(AdmittedKind<K, kRValueKinds>)
  RValue(const K &value) : RValueStorageBase(toStorage(value)) {}
  using RValueStorageBase::RValueStorageBase;

  ASTType getType() const;
  /// The element type for memory kinds, else `getType()`.
  ASTType getRValueType() const;

  bool operator==(const RValue &other) const {
    return storage == other.storage;
  }

private:
  friend class VariantValueStorageBase;
  explicit RValue(Storage &&storage) : RValueStorageBase(std::move(storage)) {}
  explicit RValue(const Storage &storage) : RValueStorageBase(storage) {}
};

/// A borrowed value.
class BValue : public VariantValueStorageBase {
public:
  BValue() = default;
  BValue(NullRepresentation) {}
  template <typename K>
    requires(AdmittedKind<K, kBValueKinds>)
  BValue(const K &value) : VariantValueStorageBase(toStorage(value)) {}

  /// The element type for memory kinds, else the payload's type.
  ASTType getRValueType() const;

  bool operator==(const BValue &other) const {
    return storage == other.storage;
  }

private:
  friend class VariantValueStorageBase;
  explicit BValue(Storage &&storage)
      : VariantValueStorageBase(std::move(storage)) {}
  explicit BValue(const Storage &storage) : VariantValueStorageBase(storage) {}
};

/// An assignable value.
class LValue : public VariantValueStorageBase {
public:
  LValue() = default;
  LValue(NullRepresentation) {}
  template <typename K>
    requires(AdmittedKind<K, kLValueKinds>)
  LValue(const K &value) : VariantValueStorageBase(toStorage(value)) {}

  /// The type of the location assigned to: for an `RLValue` the location
  /// the bound reference designates.
  ASTType getRValueType() const;

  bool operator==(const LValue &other) const {
    return storage == other.storage;
  }

private:
  friend class VariantValueStorageBase;
  explicit LValue(Storage &&storage)
      : VariantValueStorageBase(std::move(storage)) {}
  explicit LValue(const Storage &storage) : VariantValueStorageBase(storage) {}
};

inline AnyValue::AnyValue(const CValue &value) : AnyValue(value.getStorage()) {}
inline AnyValue::AnyValue(const RValue &value) : AnyValue(value.getStorage()) {}
inline AnyValue::AnyValue(const BValue &value) : AnyValue(value.getStorage()) {}
inline AnyValue::AnyValue(const LValue &value) : AnyValue(value.getStorage()) {}
inline CValue::CValue(const RValue &value) : CValue(value.getStorage()) {}
inline CValue::CValue(const BValue &value) : CValue(value.getStorage()) {}
inline CValue::CValue(const LValue &value) : CValue(value.getStorage()) {}

/// The payload without a kind prefix.
llvm::raw_ostream &operator<<(llvm::raw_ostream &os, const AnyValue &value);

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_EMIT_IRVALUES_H
