//===- LITOrigins.cpp - The origin algebra -------------------------------===//
//
// Origins are built in one canonical shape, so that two equal origins are one
// attribute: unions are flattened, deduplicated, absorbed and sorted, casts
// collapse and move inside, sets are sorted by mutability, and fields,
// interiors and subtrees distribute over unions and casts.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITDialect.h"

#include "Dialect/BROX/IR/BROXSugar.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SetVector.h"
#include "llvm/ADT/SmallPtrSet.h"

using mlir::Attribute;
using mlir::MLIRContext;
using mlir::Type;
using mlir::TypedAttr;
using mlir::WalkResult;
using Q::BROX::ParameterAttr;
using Q::BROX::SugarAttr;
using namespace Q::BROX::LIT;

static TypedAttr stripSugar(TypedAttr value) { return SugarAttr::strip(value); }

/// A stable sort of a short list: ties keep their first-seen order.
/// (std::stable_sort's buffer is deprecated in the C++ library we build
/// with.)
template <typename Compare>
static void sortStably(llvm::SmallVectorImpl<TypedAttr> &values, Compare less) {
  llvm::SmallVector<std::pair<TypedAttr, unsigned>, 4> ranked;
  ranked.reserve(values.size());
  for (auto [index, value] : llvm::enumerate(values))
    ranked.emplace_back(value, index);
  llvm::sort(ranked, [&](const auto &lhs, const auto &rhs) {
    if (less(lhs.first, rhs.first))
      return true;
    if (less(rhs.first, lhs.first))
      return false;
    return lhs.second < rhs.second;
  });
  for (auto [index, entry] : llvm::enumerate(ranked))
    values[index] = entry.first;
}

static OriginType strippedOriginType(TypedAttr value) {
  return llvm::cast<OriginType>(SugarAttr::strip(value.getType()));
}

//===----------------------------------------------------------------------===//
// Unions
//===----------------------------------------------------------------------===//

/// Members sort where their operands would, one cast removed on each side.
/// Members the order cannot tell apart (a value and a sugared form of it)
/// keep a fixed order too, so that any permutation gives one union: a value
/// before its sugared forms, sugared forms by their sub-elements.
static bool unionArgCompare(TypedAttr a, TypedAttr b) {
  TypedAttr lhs = OriginMutCastAttr::strip(a);
  TypedAttr rhs = OriginMutCastAttr::strip(b);
  if (ParameterAttr::compare(lhs, rhs))
    return true;
  if (lhs == rhs || ParameterAttr::compare(rhs, lhs))
    return false;
  bool lhsSugared = llvm::isa<SugarAttr>(lhs);
  if (lhsSugared != llvm::isa<SugarAttr>(rhs))
    return !lhsSugared;
  if (lhs.getTypeID() == rhs.getTypeID())
    return ParameterAttr::compareSubElements(lhs, rhs);
  return false;
}

/// Whether `member` mentions one of `covered`, other than the base of the
/// subtree it is.
static bool isCovered(TypedAttr member, llvm::ArrayRef<TypedAttr> covered) {
  auto subtree = llvm::dyn_cast<OriginSubtreeAttr>(
      OriginType::stripMutCastAndRebind(member));
  Attribute own = subtree ? Attribute(subtree.getBase()) : Attribute();
  WalkResult result = Attribute(member).walk([&](Attribute nested) {
    if (nested != own && llvm::is_contained(covered, nested))
      return WalkResult::interrupt();
    return WalkResult::advance();
  });
  return result.wasInterrupted();
}

TypedAttr OriginUnionAttr::get(llvm::ArrayRef<TypedAttr> operands,
                               OriginType type) {
  // One operand is the union; cast when it has another type.
  if (operands.size() == 1)
    return OriginMutCastAttr::get(operands.front(), Type(type));
  llvm::SmallSetVector<TypedAttr, 4> members;
  llvm::SmallVector<TypedAttr, 2> covered;
  for (TypedAttr operand : operands) {
    assert(operand.getType() == type &&
           "all members of a origin union must have matching type");
    TypedAttr stripped = stripSugar(operand);
    if (llvm::isa<AnyOriginAttr>(stripped))
      return operand;
    auto inner = llvm::dyn_cast<OriginUnionAttr>(stripped);
    llvm::ArrayRef<TypedAttr> added =
        inner ? inner.getOperands() : llvm::ArrayRef<TypedAttr>(operand);
    for (TypedAttr member : added) {
      if (!members.insert(member))
        continue;
      // A subtree covers its base wherever it stands, also inside a union
      // operand: otherwise spreading a union would change the result.
      if (auto subtree = llvm::dyn_cast<OriginSubtreeAttr>(
              OriginType::stripMutCastAndRebind(member)))
        covered.push_back(subtree.getBase());
    }
  }
  if (!covered.empty()) {
    for (auto [index, member] : llvm::enumerate(members)) {
      if (!isCovered(member, covered))
        continue;
      llvm::SmallVector<TypedAttr, 4> rest(members.begin(), members.end());
      rest.erase(rest.begin() + index);
      return get(rest, type);
    }
  }
  if (members.size() == 1)
    return members.front();
  llvm::SmallVector<TypedAttr, 4> sorted(members.begin(), members.end());
  sortStably(sorted, unionArgCompare);
  return getFromBytecode(sorted, type);
}

/// The mutability of an operand as a scalar bool value; notes when the
/// operand's type carries sugar.
static TypedAttr getMutabilityValue(TypedAttr operand, bool &needCasts) {
  if (!llvm::isa<OriginType>(operand.getType()))
    needCasts = true;
  TypedAttr isMutable = strippedOriginType(operand).getIsMutable();
  auto scalarBool = Q::BROX::SIMDType::getScalarBoolType(operand.getContext());
  if (SugarAttr::strip(isMutable.getType()) == scalarBool)
    return isMutable;
  return Q::BROX::ParamOperatorAttr::get(Q::BROX::POC::rebind, {isMutable},
                                         scalarBool);
}

TypedAttr OriginUnionAttr::get(MLIRContext *context,
                               llvm::ArrayRef<TypedAttr> operands) {
  if (operands.size() == 1)
    return operands.front();
  if (operands.empty())
    return get(Type(OriginType::get(context, false)));
  bool needCasts = false;
  TypedAttr running = getMutabilityValue(operands.front(), needCasts);
  for (TypedAttr operand : operands.drop_front()) {
    TypedAttr isMutable = getMutabilityValue(operand, needCasts);
    if (isMutable == running)
      continue;
    // Writable only when every operand is.
    running =
        Q::BROX::ParamOperatorAttr::get(Q::BROX::POC::and_, running, isMutable);
    needCasts = true;
  }
  OriginType type = OriginType::get(running);
  if (!needCasts)
    return get(operands, type);
  llvm::SmallVector<TypedAttr, 4> cast;
  cast.reserve(operands.size());
  for (TypedAttr operand : operands)
    cast.push_back(OriginMutCastAttr::get(operand, Type(type)));
  return get(cast, type);
}

bool OriginUnionAttr::isConstant() const {
  return llvm::all_of(getOperands(), ParameterAttr::isSimpleConstant);
}

//===----------------------------------------------------------------------===//
// Mutability casts
//===----------------------------------------------------------------------===//

TypedAttr OriginMutCastAttr::get(TypedAttr operand, TypedAttr isMutable) {
  if (strippedOriginType(operand).getIsMutable() == isMutable)
    return operand;
  TypedAttr stripped = stripSugar(operand);
  if (auto cast = llvm::dyn_cast<OriginMutCastAttr>(stripped))
    return get(cast.getOperand(), isMutable);
  if (llvm::isa<AnyOriginAttr>(stripped))
    return AnyOriginAttr::get(isMutable);
  if (llvm::isa<ComptimeOriginAttr>(stripped))
    return ComptimeOriginAttr::get(isMutable);
  auto type = OriginType::get(isMutable);
  if (auto uni = llvm::dyn_cast<OriginUnionAttr>(stripped)) {
    llvm::SmallVector<TypedAttr, 4> members;
    members.reserve(uni.getOperands().size());
    for (TypedAttr member : uni.getOperands())
      members.push_back(get(member, isMutable));
    return OriginUnionAttr::get(members, type);
  }
  return getFromBytecode(operand, type);
}

TypedAttr OriginMutCastAttr::get(TypedAttr operand, Type type) {
  if (operand.getType() == type)
    return operand;
  auto origin = llvm::cast<OriginType>(SugarAttr::strip(type));
  TypedAttr result = get(operand, origin.getIsMutable());
  if (result.getType() == type)
    return result;
  return Q::BROX::ParamOperatorAttr::get(Q::BROX::POC::rebind, {result}, type);
}

TypedAttr OriginMutCastAttr::get(TypedAttr operand, bool isMutable) {
  if (OriginType::isMutableKnown(operand, isMutable))
    return operand;
  return get(operand, TypedAttr(Q::BROX::SIMDAttr::getScalarBool(
                          operand.getContext(), isMutable)));
}

TypedAttr OriginMutCastAttr::strip(TypedAttr value) {
  if (auto cast = llvm::dyn_cast_if_present<OriginMutCastAttr>(value))
    return cast.getOperand();
  return value;
}

bool OriginMutCastAttr::isConstant() const {
  return ParameterAttr::isSimpleConstant(getOperand());
}

bool OriginMutCastAttr::isLessThan(Attribute other) const {
  return ParameterAttr::compare(
      getOperand(), llvm::cast<OriginMutCastAttr>(other).getOperand());
}

//===----------------------------------------------------------------------===//
// Sets and their unions
//===----------------------------------------------------------------------===//

/// The set order: mutability first, then the members. The mutability is
/// read through type sugar.
static bool setMemberCompare(TypedAttr a, TypedAttr b) {
  TypedAttr lhs = strippedOriginType(a).getIsMutable();
  TypedAttr rhs = strippedOriginType(b).getIsMutable();
  if (ParameterAttr::compare(lhs, rhs))
    return true;
  if (ParameterAttr::compare(rhs, lhs))
    return false;
  return ParameterAttr::compare(a, b);
}

TypedAttr OriginSetAttr::get(llvm::ArrayRef<TypedAttr> operands,
                             OriginSetType type) {
  llvm::SmallVector<TypedAttr, 3> members;
  for (TypedAttr operand : operands) {
    TypedAttr stripped = stripSugar(operand);
    // The any-origin does not absorb the other members of a set.
    if (llvm::isa<AnyOriginAttr>(stripped)) {
      members.push_back(operand);
      continue;
    }
    if (auto uni = llvm::dyn_cast<OriginUnionAttr>(stripped)) {
      for (TypedAttr member : uni.getOperands())
        members.push_back(OriginMutCastAttr::strip(member));
      continue;
    }
    members.push_back(OriginMutCastAttr::strip(operand));
  }
  sortStably(members, setMemberCompare);
  members.erase(llvm::unique(members), members.end());
  if (members.size() == 1)
    if (auto setUnion =
            llvm::dyn_cast<OriginSetUnionAttr>(stripSugar(members[0])))
      return setUnion.getValue();
  return getFromBytecode(members, type);
}

TypedAttr
OriginSetAttr::getKeepingReadOnly(MLIRContext *context,
                                  llvm::ArrayRef<TypedAttr> operands) {
  llvm::SmallPtrSet<Attribute, 4> readOnly, writable;
  for (TypedAttr operand : operands) {
    auto cast = llvm::dyn_cast<OriginMutCastAttr>(stripSugar(operand));
    if (cast && OriginType::isMutableKnown(cast, false))
      readOnly.insert(stripSugar(cast.getOperand()));
    else
      writable.insert(OriginMutCastAttr::strip(stripSugar(operand)));
  }
  TypedAttr made = get(operands, OriginSetType::get(context));
  auto set = llvm::dyn_cast<OriginSetAttr>(made);
  if (!set || readOnly.empty())
    return made;
  // `get` strips the members' casts: the read-only ones are put back.
  llvm::SmallVector<TypedAttr, 3> members(set.getOperands());
  bool changed = false;
  for (TypedAttr &member : members) {
    Attribute origin = stripSugar(member);
    if (!readOnly.contains(origin) || writable.contains(origin) ||
        OriginType::isMutableKnown(member, false))
      continue;
    member = OriginMutCastAttr::get(member, false);
    changed = true;
  }
  if (!changed)
    return set;
  sortStably(members, setMemberCompare);
  return getFromBytecode(members, set.getType());
}

Attribute OriginSetAttr::replaceMembers(OriginSetAttr set,
                                        llvm::ArrayRef<Attribute> members) {
  llvm::SmallVector<TypedAttr, 3> operands;
  operands.reserve(members.size());
  for (Attribute member : members) {
    auto typed = llvm::dyn_cast_if_present<TypedAttr>(member);
    if (!typed)
      return nullptr;
    operands.push_back(typed);
  }
  return getKeepingReadOnly(set.getContext(), operands);
}

TypedAttr OriginSetUnionAttr::get(TypedAttr value, OriginType type) {
  if (auto set = llvm::dyn_cast<OriginSetAttr>(stripSugar(value)))
    return OriginMutCastAttr::get(
        OriginUnionAttr::get(type.getContext(), set.getOperands()), Type(type));
  return getFromBytecode(value, type);
}

//===----------------------------------------------------------------------===//
// Equality
//===----------------------------------------------------------------------===//

TypedAttr OriginEqAttr::get(TypedAttr lhs, TypedAttr rhs) {
  assert(llvm::isa<OriginType>(lhs.getType()) &&
         llvm::isa<OriginType>(rhs.getType()) && "only works with origins");
  MLIRContext *context = lhs.getContext();
  // Origins that differ only in sugar are the same origin.
  TypedAttr lhsCanonical = Q::BROX::getCanonicalAttr(lhs);
  TypedAttr rhsCanonical = Q::BROX::getCanonicalAttr(rhs);
  if (lhs == rhs || lhsCanonical == rhsCanonical)
    return mlir::BoolAttr::get(context, true);
  if (ParameterAttr::isSimpleConstant(lhsCanonical) &&
      ParameterAttr::isSimpleConstant(rhsCanonical))
    return mlir::BoolAttr::get(context, false);
  return getUniqued(lhs, rhs);
}

//===----------------------------------------------------------------------===//
// Leaves and positional references
//===----------------------------------------------------------------------===//

bool ComptimeOriginAttr::isConstant() const { return true; }

bool StaticOriginAttr::isConstant() const { return true; }

bool ImplicitOriginRefAttr::isConstant() const { return true; }

bool ImplicitOriginRefAttr::isLessThan(Attribute other) const {
  auto rhs = llvm::cast<ImplicitOriginRefAttr>(other);
  if (getDepth() != rhs.getDepth())
    return getDepth() < rhs.getDepth();
  if (getIndex() != rhs.getIndex())
    return getIndex() < rhs.getIndex();
  return ParameterAttr::compareSubElements(*this, other);
}

// The one sub-element is the origin type; a replacement that is no origin
// type gives nothing, which fails the rewrite that asked.
Attribute ImplicitOriginRefAttr::replace(uint64_t depth, uint64_t index,
                                         llvm::ArrayRef<Attribute> attrs,
                                         llvm::ArrayRef<Type> types) const {
  auto type = types.size() == 1 && attrs.empty()
                  ? llvm::dyn_cast_if_present<OriginType>(types.front())
                  : OriginType();
  if (!type)
    return {};
  return get(getContext(), depth, index, type);
}

//===----------------------------------------------------------------------===//
// Structural origins
//===----------------------------------------------------------------------===//

bool Q::BROX::LIT::reachesOriginSubtree(TypedAttr base) {
  TypedAttr stripped = stripSugar(base);
  if (llvm::isa<OriginSubtreeAttr>(stripped))
    return true;
  if (auto cast = llvm::dyn_cast<OriginMutCastAttr>(stripped))
    return reachesOriginSubtree(cast.getOperand());
  if (auto uni = llvm::dyn_cast<OriginUnionAttr>(stripped))
    return llvm::any_of(uni.getOperands(), reachesOriginSubtree);
  return false;
}

/// The folding shared by the three structural constructors: through any,
/// casts and unions; `make` builds the origin over a base that is none of
/// them.
template <typename MakeFn>
static TypedAttr foldStructural(TypedAttr base, MakeFn make) {
  TypedAttr stripped = stripSugar(base);
  if (llvm::isa<AnyOriginAttr>(stripped))
    return base;
  if (auto cast = llvm::dyn_cast<OriginMutCastAttr>(stripped))
    return OriginMutCastAttr::get(foldStructural(cast.getOperand(), make),
                                  Type(cast.getType()));
  if (auto uni = llvm::dyn_cast<OriginUnionAttr>(stripped)) {
    llvm::SmallVector<TypedAttr, 4> results;
    results.reserve(uni.getOperands().size());
    for (TypedAttr operand : uni.getOperands())
      results.push_back(foldStructural(operand, make));
    return OriginUnionAttr::get(results, uni.getType());
  }
  return make(base, stripped);
}

/// The strict weak order of two structural origins: the bases both ways,
/// then `second` both ways, then every sub-element, the type included.
template <typename AttrT, typename SecondFn>
static bool compareStructural(AttrT lhs, AttrT rhs, SecondFn second) {
  if (lhs.getBase() != rhs.getBase()) {
    if (ParameterAttr::compare(lhs.getBase(), rhs.getBase()))
      return true;
    if (ParameterAttr::compare(rhs.getBase(), lhs.getBase()))
      return false;
  }
  if (std::optional<bool> decided = second(lhs, rhs))
    return *decided;
  return ParameterAttr::compareSubElements(lhs, rhs);
}

TypedAttr OriginFieldAttr::get(TypedAttr base, StringAttr field) {
  return foldStructural(base, [&](TypedAttr base, TypedAttr stripped) {
    assert(!llvm::isa<OriginSubtreeAttr>(stripped) &&
           "a field of a subtree is never formed");
    (void)stripped;
    return TypedAttr(getFromBytecode(base, field, strippedOriginType(base)));
  });
}

bool OriginFieldAttr::isConstant() const {
  return ParameterAttr::isSimpleConstant(getBase());
}

bool OriginFieldAttr::isLessThan(Attribute other) const {
  return compareStructural(
      *this, llvm::cast<OriginFieldAttr>(other),
      [](OriginFieldAttr lhs, OriginFieldAttr rhs) -> std::optional<bool> {
        int order =
            lhs.getField().getValue().compare(rhs.getField().getValue());
        if (order == 0)
          return std::nullopt;
        return order < 0;
      });
}

bool Q::BROX::LIT::isInteriorOriginName(TypedAttr userName) {
  return userName && llvm::isa<Q::BROX::StringType>(userName.getType());
}

TypedAttr InteriorOriginAttr::get(TypedAttr base, TypedAttr userName) {
  assert(isInteriorOriginName(userName) &&
         "userName must be of `!brox.string` type");
  return foldStructural(base, [&](TypedAttr base, TypedAttr stripped) {
    assert(!llvm::isa<OriginSubtreeAttr>(stripped) &&
           "an interior of a subtree is never formed");
    (void)stripped;
    return TypedAttr(getFromBytecode(base, userName,
                                     llvm::cast<OriginType>(base.getType())));
  });
}

TypedAttr InteriorOriginAttr::get(TypedAttr base, llvm::StringRef userName) {
  MLIRContext *context = base.getContext();
  return get(base, TypedAttr(StringAttr::get(
                       userName, Q::BROX::StringType::get(context))));
}

bool InteriorOriginAttr::isConstant() const {
  return ParameterAttr::isSimpleConstant(getBase());
}

bool InteriorOriginAttr::isLessThan(Attribute other) const {
  return compareStructural(
      *this, llvm::cast<InteriorOriginAttr>(other),
      [](InteriorOriginAttr lhs,
         InteriorOriginAttr rhs) -> std::optional<bool> {
        if (lhs.getUserName() == rhs.getUserName())
          return std::nullopt;
        if (ParameterAttr::compare(lhs.getUserName(), rhs.getUserName()))
          return true;
        if (ParameterAttr::compare(rhs.getUserName(), lhs.getUserName()))
          return false;
        return std::nullopt;
      });
}

TypedAttr OriginSubtreeAttr::get(TypedAttr base) {
  return foldStructural(base, [&](TypedAttr base, TypedAttr stripped) {
    // The subtree of a subtree is that subtree.
    if (llvm::isa<OriginSubtreeAttr>(stripped))
      return stripped;
    return TypedAttr(getFromBytecode(base, strippedOriginType(base)));
  });
}

bool OriginSubtreeAttr::isConstant() const {
  return ParameterAttr::isSimpleConstant(getBase());
}

bool OriginSubtreeAttr::isLessThan(Attribute other) const {
  return compareStructural(
      *this, llvm::cast<OriginSubtreeAttr>(other),
      [](OriginSubtreeAttr, OriginSubtreeAttr) -> std::optional<bool> {
        return std::nullopt;
      });
}
