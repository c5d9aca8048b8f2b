//===- TypeDeclInfo.h - What the lifetime check knows of types --*- C++ -*-===//
//
// Whether a type needs tracking at all, how many tracking bits a value of
// it has and which bits belong to which field, and the special members the
// check calls. A struct is tracked field by field, its fields in
// declaration order, followed by one bit for the object as a whole; every
// other type has one bit. A struct whose bits would be more than
// `kMaxTrackedParts` (a nest holding each level twice has 2^depth leaves)
// is followed as one piece where it is a field: a value of it is split into
// its fields, and those fields that are such structs are single bits. The
// numbering costs one step per type, never one per leaf. One
// `TypeDeclInfo` serves one thread: it only reads the shared declarations
// and writes its own caches.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_TRANSFORMS_TYPEDECLINFO_H
#define DIALECT_LIT_TRANSFORMS_TYPEDECLINFO_H

#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITSymbolTableContext.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/SmallVector.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace Q::BROX::LIT {

struct StructInfo;
struct WholeProgramState;

/// A special member of a type: none (null), unavailable (a string: why), or
/// the member to call.
class SpecialMemberInfo {
public:
  SpecialMemberInfo() = default;
  explicit SpecialMemberInfo(mlir::Attribute member) : member(member) {}
  static SpecialMemberInfo getUnavailable(mlir::StringAttr message) {
    return SpecialMemberInfo(message);
  }

  bool isUnavailable() const {
    return llvm::isa_and_present<mlir::StringAttr>(member);
  }
  mlir::StringAttr getUnavailableMessage() const {
    return llvm::dyn_cast_if_present<mlir::StringAttr>(member);
  }
  /// Null for none; a programming error when the member is unavailable.
  mlir::TypedAttr getMember() const;

private:
  mlir::Attribute member;
};

/// A stored field and the bits it occupies inside its struct.
struct FieldRange {
  uint32_t width = 0;
  uint32_t offset = 0;
  StructFieldOp field;
};

/// The most bits a struct is followed with where it is a field.
inline constexpr uint32_t kMaxTrackedParts = 1u << 16;
/// The most bits a value is followed with; a struct whose own fields need
/// more is one piece even as a whole value.
inline constexpr uint32_t kMaxTrackedBits = 1u << 24;

class TypeDeclInfo {
public:
  TypeDeclInfo(const WholeProgramState &state, mlir::Operation *module,
               mlir::SymbolTableCollection &symbolTables);
  /// Copies the caches; the copy gets an evaluation context of its own.
  TypeDeclInfo(const TypeDeclInfo &other);
  TypeDeclInfo &operator=(const TypeDeclInfo &) = delete;
  ~TypeDeclInfo();

  /// Values of such a type are passed in registers and need no tracking.
  bool isRegisterPassableTrivial(mlir::Type type) const;

  const StructInfo &getStructInfoForType(StructType type) const;
  llvm::SmallVector<TraitDeclOp, 2> getTraitDeclsForType(TraitType type) const;

  /// What destroys a value of `type` living in `fn`: none for a type that
  /// needs no destructor, a message when the type cannot be destroyed
  /// implicitly, else the destructor bound to the type's parameters.
  SpecialMemberInfo getDestructorForType(mlir::Type type, FnOp fn,
                                         mlir::Location loc) const;

  /// The move initialiser of a struct type bound to its parameters; null
  /// when there is none or it is unavailable.
  mlir::TypedAttr getMoveInitForType(mlir::Type type, mlir::Location loc) const;

  /// The number of tracking bits of a value of `type` where it is a field.
  uint32_t getNumFieldsInType(mlir::Type type) const;
  /// The number of tracking bits of a whole value of `type`: its fields'
  /// bits and its own. The same as `getNumFieldsInType` unless `type` is a
  /// struct that is one piece as a field.
  uint32_t getSplitWidth(mlir::Type type) const;
  /// The first bit of `field` inside `type`; `getNumFieldsInType(type)` must
  /// have run before.
  uint32_t getFieldIndex(StructType type, mlir::StringAttr field) const;
  /// The first bit of `field` when the struct type was numbered.
  std::optional<uint32_t> lookupFieldIndex(StructType type,
                                           mlir::StringAttr field) const;
  /// The field whose bits hold `bit`; the whole-object bit is no field's.
  FieldRange getFieldContaining(StructType type, uint32_t bit) const;

  const WholeProgramState &getState() const { return *state; }
  LITSymTabEvaluationContext &getEvaluationContext() const {
    return *evaluationContext;
  }

  /// The declared type of `field` with the struct's parameters bound to
  /// the values `type` gives them.
  mlir::Type getBoundFieldType(StructType type, StructFieldOp field) const;

private:
  const WholeProgramState *state;
  mlir::Operation *module;
  mlir::SymbolTableCollection *symbolTables;
  std::unique_ptr<LITSymTabEvaluationContext> evaluationContext;
  /// The bits of each struct type numbered: as a field, and as a whole
  /// value.
  struct Widths {
    uint32_t asField;
    uint32_t split;
  };
  Widths getWidths(StructType type) const;
  mutable llvm::DenseMap<StructType, Widths> numFieldsCache;
  mutable llvm::DenseMap<std::pair<StructType, mlir::StringAttr>, uint32_t>
      fieldIndexCache;
  /// The structs being numbered: one met again holds itself by value and
  /// counts as one opaque bit, so numbering always ends.
  mutable llvm::DenseSet<StructType> numberingInProgress;
};

/// The special member `getter` gives for the declaration of a struct type,
/// bound to the type's parameter values; none for every other type.
SpecialMemberInfo getSpecialMemberForType(
    mlir::Type type, const TypeDeclInfo &info,
    llvm::function_ref<SpecialMemberInfo(const StructInfo &)> getter,
    mlir::Location loc);

/// The move initialiser a struct declaration names, or unavailable with
/// "type does not conform to Movable".
SpecialMemberInfo getStructMoveInit(const StructInfo &info);

/// The standard library's `Deinitable`: the lifetime check knows the trait
/// by its resolved symbol, not by its name.
mlir::SymbolRefAttr getDeinitableTraitSymbol(mlir::MLIRContext *context);

/// The destructor of the struct type `type` of declaration `info`, through
/// its conformance to `Deinitable`, for a value living in `fn`; not yet
/// bound to the type's parameter values.
SpecialMemberInfo getStructDestructor(const StructInfo &info, StructType type,
                                      FnOp fn, const TypeDeclInfo &types);

/// The constraints that hold inside the body of `fn`, its own and those of
/// the declarations around it, referring to parameters by name.
llvm::SmallVector<Q::BROX::ConstraintAttr> getConstraintsFromContext(FnOp fn);

} // namespace Q::BROX::LIT

#endif // DIALECT_LIT_TRANSFORMS_TYPEDECLINFO_H
