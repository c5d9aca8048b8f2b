//===- LITOriginEffects.cpp - What operations do to origins ---------------===//
//
// The effects of one operation on its operands, results and origins for
// the lifetime check, and the search for the origins that types and values
// mention with its cache of what holds none.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/Analysis/LITOriginEffects.h"

#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/HLCF/IR/HLCFOps.h"
#include "Dialect/LIT/Analysis/LITOriginTracking.h"
#include "Dialect/LIT/IR/LITFnTypes.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITOriginPrinter.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/IR/BuiltinTypes.h"

#include <algorithm>

using namespace mlir;
using Q::BROX::ArgConvention;
using namespace Q::BROX::LIT;

//===----------------------------------------------------------------------===//
// The search for origins
//===----------------------------------------------------------------------===//

/// Whether `origin` stands for an origin parameter rather than an origin.
static bool isSymbolicOrigin(TypedAttr origin) {
  // Callers strip mutability casts first, since a cast wrapped around a parameter reference would
  // not match either class here.
  return llvm::isa<ImplicitOriginRefAttr, Q::BROX::ParamIndexRefAttr>(origin);
}

/// The captured origins of `type`, null when its metadata is not lit's.
static TypedAttr getCaptureOriginsIfAny(Q::BROX::FuncType type) {
  // Metadata of another kind gives a null attribute, which both users accept: OriginScan answers
  // false for it and findOriginsIn skips it. Absent metadata still goes through to
  // getCaptureOrigins.
  Q::BROX::FnMetadataAttrInterface metadata = type.getMetadata();
  if (metadata && !llvm::isa<FnMetaOriginDataAttr>(metadata))
    return {};
  return type.getCaptureOrigins();
}

namespace Q::BROX::LIT {
/// One walk. What holds origins is remembered only for the walk, which
/// lists each of them once; what holds none goes to the finder.
class OriginScan {
public:
  /// Appends to `found` each origin met and, in `holders`, the value that
  /// held it, which a search meets once however often it is named.
  OriginScan(CachedOriginFinder &finder, SmallVectorImpl<TypedAttr> &found,
             SmallVectorImpl<const void *> &holders)
      : finder(finder), found(found), holders(holders) {}

  // Returns whether the type holds an origin, and lists those origins only on the first visit of
  // the walk. A repeated type is answered from the sets and appends nothing, so `true` does not
  // mean that `found` grew.
  bool scan(Type type) {
    if (!type)
      return false;
    // Types and attributes are uniqued in the MLIR context, so the opaque pointer identifies the
    // value and can serve as the key in both sets, whichever of the two overloads put it there.
    const void *id = type.getAsOpaquePointer();
    if (std::optional<bool> known = lookUp(id))
      return *known;
    bool answer;
    // A function value holds what it captured; its signature's origins
    // belong to its calls.
    if (FnTypeGeneratorType::classof(type))
      answer = scan(getCaptureOriginsIfAny(
          FnTypeGeneratorType(llvm::cast<GeneratorType>(type)).getBody()));
    else
      answer = scanChildren(type);
    remember(id, answer);
    return answer;
  }

  // An attribute whose type is an origin type is a leaf: it is listed as a whole and its children
  // are not walked, so an origin nested inside another is not listed by itself. Other attributes
  // are searched through their children, apart from the operators and sugar handled below.
  bool scan(Attribute attr) {
    if (!attr)
      return false;
    const void *id = attr.getAsOpaquePointer();
    if (std::optional<bool> known = lookUp(id))
      return *known;
    bool answer = false;
    auto typed = llvm::dyn_cast<TypedAttr>(attr);
    bool handled = false;
    if (typed && llvm::isa<OriginType>(typed.getType())) {
      handled = true;
      // `found` and `holders` must stay the same length, as callers pair them with zip_equal. A
      // union may add several origins at once, so the holder is appended once for each: a union of
      // two plain origins grows `found` by 2 and repeats `id` twice.
      size_t before = found.size();
      answer |= addOrigins(typed);
      holders.append(found.size() - before, id);
    }
    if (auto expr = llvm::dyn_cast<Q::BROX::ParamOperatorAttr>(attr)) {
      Q::BROX::POC opcode = expr.getOpcode();
      // What these produce is described by their type alone.
      if (opcode == Q::BROX::POC::apply ||
          opcode == Q::BROX::POC::apply_result_slot ||
          opcode == Q::BROX::POC::load_from_mem) {
        // Marking the operator as handled keeps scanChildren away from its operands, so origins
        // that occur only in the operands of these three opcodes are not reported.
        handled = true;
        answer |= scan(expr.getType());
      }
    }
    if (auto sugar = llvm::dyn_cast<Q::BROX::SugarAttr>(attr)) {
      handled = true;
      answer |= scan(Attribute(sugar.getCanonical()));
    }
    // Runs only when no case above applied. It assigns rather than accumulates, which is fine
    // because `answer` is still false whenever `handled` is.
    if (!handled)
      answer = scanChildren(attr);
    remember(id, answer);
    return answer;
  }

private:
  // Three answers: false for a value some earlier search found empty, true for one already listed
  // in this walk, and nullopt for one that still has to be walked.
  std::optional<bool> lookUp(const void *id) const {
    if (finder.originFree.contains(id))
      return false;
    if (withOrigins.contains(id))
      return true;
    return std::nullopt;
  }

  // Only the negative answer outlives the walk. A positive one kept in the finder would make the
  // next search return true without listing the origins, so its caller would get an empty list.
  void remember(const void *id, bool answer) {
    if (answer)
      withOrigins.insert(id);
    else
      finder.originFree.insert(id);
  }

  /// Every child is scanned: each must list its origins.
  template <typename EntityT> bool scanChildren(EntityT entity) {
    bool any = false;
    entity.walkImmediateSubElements(
        [&](Attribute child) { any |= scan(child); },
        [&](Type child) { any |= scan(child); });
    return any;
  }

  // Appends the origins that `origin` stands for and returns whether there were any. Symbolic ones
  // are left out, so a union made only of them counts as holding no origin and ends up in the
  // finder's origin-free set.
  bool addOrigins(TypedAttr origin) {
    if (auto sugar = llvm::dyn_cast<Q::BROX::SugarAttr>(origin))
      origin = sugar.getCanonical();
    if (auto originUnion = llvm::dyn_cast<OriginUnionAttr>(origin)) {
      bool any = false;
      for (TypedAttr member : originUnion.getOperands()) {
        // The cast is stripped only for the test; the member is stored with its cast, so its
        // mutability still reaches the caller. With members {a, parameter reference}, only a is
        // listed and the result is true.
        if (isSymbolicOrigin(OriginMutCastAttr::strip(member)))
          continue;
        found.push_back(member);
        any = true;
      }
      return any;
    }
    if (isSymbolicOrigin(OriginMutCastAttr::strip(origin)))
      return false;
    found.push_back(origin);
    return true;
  }

  // Supplies the origin-free set, which each walk both consults and extends.
  CachedOriginFinder &finder;
  SmallVectorImpl<TypedAttr> &found;
  SmallVectorImpl<const void *> &holders;
  // Values already listed by this scan object. Several scan calls on one object share it, which is
  // how findOriginsIn avoids listing an origin holder twice across its attributes.
  llvm::DenseSet<const void *> withOrigins;
};
} // namespace Q::BROX::LIT

// Answers are cached under the type as written, while the walk runs on its canonical form, so
// sugar does not affect the result. The view points into the cached vector; findOriginsIn copies
// what it needs from it before it asks about the next type.
ArrayRef<CachedOriginFinder::HeldOrigin>
CachedOriginFinder::getOriginsOf(Type type) {
  auto known = originsOfType.find(type);
  if (known != originsOfType.end())
    return known->second;
  auto [canonical, inserted] = canonicalTypes.try_emplace(type);
  if (inserted)
    canonical->second = Q::BROX::getCanonicalType(type);
  SmallVector<TypedAttr, 3> found;
  SmallVector<const void *, 3> holders;
  OriginScan(*this, found, holders).scan(canonical->second);
  // The entry is created even when nothing was found, so a type without origins is also answered
  // by the lookup at the top next time.
  SmallVector<HeldOrigin, 1> &held = originsOfType[type];
  for (auto [origin, holder] : llvm::zip_equal(found, holders))
    held.push_back({origin, holder});
  return held;
}

// Returns the origins held by the function-typed parameter values bound in `callee`. A null
// callee, one that is not a symbol constant, or one without such values gives an empty list, which
// analyzeCallOp takes to mean that the cache key needs no capture section.
SmallVector<TypedAttr, 3>
CachedOriginFinder::findClosureParameterCaptures(TypedAttr callee) {
  auto symbol = llvm::dyn_cast_if_present<Q::BROX::SymbolConstantAttr>(callee);
  if (!symbol)
    return {};
  // The value holds the closure as it was written, with its captures,
  // though its type is the parameter's, which may name none.
  SmallVector<TypedAttr, 2> closures;
  // The test uses the canonical type, so a function type behind sugar still counts as a closure.
  // Null parameter values are skipped.
  for (TypedAttr value : symbol.getParamValues())
    if (value && FnTypeGeneratorType::classof(
                     Q::BROX::getCanonicalType(value.getType())))
      closures.push_back(value);
  if (closures.empty())
    return {};
  return findOriginsIn({}, closures);
}

// Lists the origins of all types first, then those of the attributes, in argument order. Types
// come from the per-type cache and attributes are walked afresh; `metBefore` joins the two so that
// the result matches one walk over everything. Null entries are skipped.
SmallVector<TypedAttr, 3>
CachedOriginFinder::findOriginsIn(ArrayRef<Type> types,
                                  ArrayRef<TypedAttr> attrs) {
  SmallVector<TypedAttr, 3> found;
  // A value met again in one search lists its origins only the first time,
  // as a single walk over everything searched would.
  llvm::SmallDenseSet<const void *, 4> metBefore;
  // With one thing to search there is nothing to repeat, since a single walk already lists each
  // holder once, so `take` can copy without consulting the set.
  bool alone = types.size() + attrs.size() <= 1;
  auto take = [&](ArrayRef<HeldOrigin> held) {
    if (alone) {
      for (const HeldOrigin &entry : held)
        found.push_back(entry.origin);
      return;
    }
    // Holders are entered in the set only after the whole list has been checked. A union u of a
    // and b gives the entries (a, u) and (b, u); inserting u right after a would make b look like
    // a repeat and lose it.
    for (const HeldOrigin &entry : held)
      if (!metBefore.contains(entry.holder))
        found.push_back(entry.origin);
    for (const HeldOrigin &entry : held)
      metBefore.insert(entry.holder);
  };
  for (Type type : types)
    if (type)
      take(getOriginsOf(type));
  if (attrs.empty())
    return found;
  SmallVector<TypedAttr, 3> fromAttrs;
  SmallVector<const void *, 3> holders;
  // One scan object serves all attributes, so its `withOrigins` set removes repeats among them.
  // `metBefore` is then needed only against the types.
  OriginScan scan(*this, fromAttrs, holders);
  for (TypedAttr attr : attrs) {
    if (!attr)
      continue;
    // Canonical forms are kept per attribute, so only the first search that meets a value pays for
    // computing its form.
    auto [known, inserted] = canonicalValues.try_emplace(attr);
    if (inserted)
      known->second = Q::BROX::getCanonicalAttr(attr);
    scan.scan(Attribute(known->second));
  }
  // With no origin in the types, there is nothing the values could repeat.
  if (found.empty())
    return fromAttrs;
  SmallVector<HeldOrigin, 3> held;
  for (auto [origin, holder] : llvm::zip_equal(fromAttrs, holders))
    held.push_back({origin, holder});
  take(held);
  return found;
}

// Collects the interior origins nested anywhere in `origin`, including itself, and keeps the list
// per origin. A subtree origin is represented by its interior counterpart. MLIR's attribute walk
// is post-order by default, which puts a nested interior before the one around it.
ArrayRef<InteriorOriginAttr>
CachedOriginFinder::getInteriorsOf(TypedAttr origin) {
  auto [known, inserted] = interiorsOf.try_emplace(origin);
  if (inserted)
    origin.walk([&, &interiors = known->second](Attribute element) {
      if (auto interior = llvm::dyn_cast<InteriorOriginAttr>(element))
        interiors.push_back(interior);
      else if (auto subtree = llvm::dyn_cast<OriginSubtreeAttr>(element))
        interiors.push_back(getInteriorForSubtreeOrigin(subtree));
    });
  return known->second;
}

// Joins the interiors of each origin the type holds and remembers the result per type. Nothing
// removes repeats here: an interior named by two different origins appears twice.
ArrayRef<InteriorOriginAttr>
CachedOriginFinder::getInteriorsDefinedBy(Type type) {
  if (auto known = interiorsOfType.find(type); known != interiorsOfType.end())
    return known->second;
  SmallVector<InteriorOriginAttr, 1> interiors;
  for (TypedAttr origin : findOriginsIn(type, {}))
    llvm::append_range(interiors, getInteriorsOf(origin));
  return interiorsOfType.try_emplace(type, std::move(interiors)).first->second;
}

/// Appends the interior origins that the origins of `type` name, children
/// before parents.
static void
collectInteriorOriginsDefinedByType(Type type, CachedOriginFinder &finder,
                                    SmallVectorImpl<InteriorOriginAttr> &out) {
  llvm::append_range(out, finder.getInteriorsDefinedBy(type));
}

//===----------------------------------------------------------------------===//
// Operation effects
//===----------------------------------------------------------------------===//

static ResultEffect getValueResultEffect(Type type) {
  // Results of an untracked type carry no ownership for the check to follow; all others start a
  // value that the operation's result owns.
  return isUntrackedResultType(type) ? ResultEffect::none
                                     : ResultEffect::ownedValue;
}

/// The read-only form of `origin` when `readOnly`.
static TypedAttr seenAs(TypedAttr origin, bool readOnly) {
  // Forces the cast whatever the origin's own mutability is; without `readOnly` the origin passes
  // through as it was, so it may still be mutable or of unknown mutability.
  return readOnly ? OriginMutCastAttr::get(origin, false) : origin;
}

// Adds one entry to `operands` for `value` and, unless `skipOrigins` is set, one entry to
// `usedOrigins` per origin its type holds. The operand entry is added before the reference check,
// so a failure leaves the lists partly filled.
LogicalResult OperationEffects::recordArgument(Operation &op, Value value,
                                               ArgConvention convention,
                                               bool skipOrigins,
                                               bool nestedReadOnly,
                                               bool changesHeld) {
  OperandEffect effect;
  switch (convention) {
  case ArgConvention::read:
    effect = OperandEffect::borrowValue;
    break;
  case ArgConvention::read_mem:
    effect = OperandEffect::readMemory;
    break;
  case ArgConvention::owned:
    effect = OperandEffect::consumeValue;
    break;
  case ArgConvention::owned_in_mem:
  case ArgConvention::deinit_mem:
    effect = OperandEffect::consumeMemory;
    break;
  case ArgConvention::mut:
  case ArgConvention::mutref:
    effect = OperandEffect::mutateMemory;
    break;
  case ArgConvention::ref: {
    // Only a reference known to be immutable, or a call whose nested origins are read-only, counts
    // as a read. Unknown mutability, as with a parametric reference, is treated as a mutation.
    auto ref = llvm::dyn_cast<RefType>(value.getType());
    effect = nestedReadOnly || (ref && ref.isMutableKnown(false))
                 ? OperandEffect::readMemory
                 : OperandEffect::mutateMemory;
    break;
  }
  case ArgConvention::byref_result:
  case ArgConvention::byref_error:
    effect = OperandEffect::initMemory;
    break;
  default:
    return op.emitOpError("invalid input convention");
  }
  operands.emplace_back(value, effect);
  // A result or error slot is about to be initialised, so the origins in its type are not yet used
  // through it.
  if (skipOrigins || convention == ArgConvention::byref_result ||
      convention == ArgConvention::byref_error)
    return success();

  Type seen = value.getType();
  // Every convention left at this point except `read` and `owned` passes memory by reference. The
  // access to that memory is already covered by the operand effect, so the search for origins runs
  // on what stripRefConvention returns instead of on the argument's full type.
  if (convention != ArgConvention::read && convention != ArgConvention::owned) {
    if (!llvm::isa<RefType>(seen))
      return op.emitOpError("passes a value that is not a reference by "
                            "reference");
    seen = RefType::stripRefConvention(seen, convention);
  }
  for (TypedAttr origin : finder.findOriginsIn(seen, {})) {
    usedOrigins.emplace_back(seenAs(origin, nestedReadOnly), value);
    if (changesHeld)
      addChangedCapture(origin);
  }
  return success();
}

// An origin is dropped only when it is known to be immutable; one of unknown mutability is kept as
// possibly changed.
void OperationEffects::addChangedCapture(TypedAttr origin) {
  if (!OriginType::isMutableKnown(origin, false))
    changedCaptures.push_back(origin);
}

// Looks the call up among those already analysed, by a key built from everything the answer
// depends on, and replays the stored effects on this operation's own operands. Otherwise it runs
// analyzeCallOpAfresh and stores the answer if it can be expressed by operand position. Failures
// are not stored, so each faulty call reports its own error.
LogicalResult OperationEffects::analyzeCallOp(Operation &op) {
  Type calleeType;
  SmallVector<TypedAttr, 3> parameterCaptures;
  if (auto call = Q::BROX::dynCastCall(&op)) {
    if (TypedAttr callee = call.getCallee()) {
      calleeType = callee.getType();
      parameterCaptures = finder.findClosureParameterCaptures(callee);
    }
  } else if (auto indirect = llvm::dyn_cast<CallIndirectOp>(op)) {
    calleeType = indirect.getCallee().getType();
  }
  SmallVector<const void *, 8> key;
  key.push_back(op.getName().getAsOpaquePointer());
  key.push_back(calleeType.getAsOpaquePointer());
  for (Type type : op.getOperandTypes())
    key.push_back(type.getAsOpaquePointer());
  // The null separates operand types from result types. Without it, operands (A, B) with no result
  // and operand A with result B would both give the key A, B; with it they give A, B, null and A,
  // null, B.
  key.push_back(nullptr);
  for (Type type : op.getResultTypes())
    key.push_back(type.getAsOpaquePointer());
  // Calls of one signature that pass other closures reach other origins.
  if (!parameterCaptures.empty()) {
    key.push_back(nullptr);
    for (TypedAttr origin : parameterCaptures)
      key.push_back(origin.getAsOpaquePointer());
    // The same captures are recorded differently when the attribute is present, so its presence
    // joins the key as 0 or 1. It matters only alongside captures, hence its place inside this
    // branch.
    key.push_back(reinterpret_cast<const void *>(
        uintptr_t(op.hasAttr(kParameterCapturesReadOnlyAttrName))));
  }
  // The hash only selects a bucket; the full key is compared below, so two calls with colliding
  // hashes cannot receive each other's effects.
  llvm::hash_code hash = llvm::hash_combine_range(key.begin(), key.end());
  SmallVector<CachedOriginFinder::CallEffects, 1> &bucket =
      finder.callEffects[hash];
  for (const CachedOriginFinder::CallEffects &known : bucket) {
    if (ArrayRef<const void *>(known.key) != ArrayRef<const void *>(key))
      continue;
    for (auto [index, effect] : llvm::enumerate(known.operands))
      operands.emplace_back(op.getOperand(index), effect);
    // A negative position marks an origin reached through a capture and not through an operand,
    // which is replayed with a null value.
    for (auto [origin, position] : known.usedOrigins)
      usedOrigins.emplace_back(origin, position < 0 ? Value()
                                                    : op.getOperand(position));
    results.append(known.results.begin(), known.results.end());
    changedCaptures.append(known.changedCaptures.begin(),
                           known.changedCaptures.end());
    readCaptures.append(known.readCaptures.begin(), known.readCaptures.end());
    interiorOrigins.append(known.interiorOrigins.begin(),
                           known.interiorOrigins.end());
    return success();
  }

  SmallVector<int, 4> usedOriginOperands;
  bool hasVariadic = false;
  if (failed(analyzeCallOpAfresh(op, usedOriginOperands, hasVariadic,
                                 parameterCaptures)))
    return failure();
  // Must come before the zip_equal below. Elements of a decoded variadic argument add to
  // `usedOrigins` without a matching position, so the two lists may differ in length.
  if (hasVariadic)
    return success();
  // Only an answer that names operands by their position can be replayed.
  CachedOriginFinder::CallEffects made;
  for (auto [index, entry] : llvm::enumerate(operands)) {
    // Replay takes entry i to mean operand i, so the answer is stored only if that holds for this
    // call. Returning here still succeeds: the effects are complete, they are just not cached.
    if (index >= op.getNumOperands() || entry.first != op.getOperand(index))
      return success();
    made.operands.push_back(entry.second);
  }
  for (auto [entry, position] :
       llvm::zip_equal(usedOrigins, usedOriginOperands)) {
    Value expected = position < 0 ? Value() : op.getOperand(position);
    if (entry.second != expected)
      return success();
    made.usedOrigins.emplace_back(entry.first, position);
  }
  made.key = std::move(key);
  made.results.assign(results.begin(), results.end());
  made.changedCaptures.assign(changedCaptures.begin(), changedCaptures.end());
  made.readCaptures.assign(readCaptures.begin(), readCaptures.end());
  made.interiorOrigins.assign(interiorOrigins.begin(), interiorOrigins.end());
  bucket.push_back(std::move(made));
  return success();
}

// Computes the effects of a call from its signature. On success without a variadic argument,
// `usedOriginOperands` holds, for each entry of `usedOrigins`, the index of the operand it came
// from, or -1 for a capture. analyzeCallOp relies on that pairing.
LogicalResult OperationEffects::analyzeCallOpAfresh(
    Operation &op, SmallVectorImpl<int> &usedOriginOperands, bool &hasVariadic,
    ArrayRef<TypedAttr> parameterCaptures) {
  Q::BROX::FuncType signature;
  ArrayRef<ArgConvention> conventions;
  OperandRange arguments = op.getOperands();
  auto getSignature = [&](Type callee) -> LogicalResult {
    if (!Q::BROX::FuncTypeGeneratorType::classof(callee))
      return op.emitOpError(
          "has a callee whose type is not a function-type generator");
    signature =
        Q::BROX::FuncTypeGeneratorType(llvm::cast<GeneratorType>(callee))
            .getBody();
    Q::BROX::FnMetadataAttrInterface metadata = signature.getMetadata();
    if (metadata && !llvm::isa<FnMetaOriginDataAttr>(metadata))
      return op.emitOpError("has a callee whose signature carries other "
                            "metadata than lit origins");
    conventions = signature.getArgConventions();
    return success();
  };

  if (auto call = Q::BROX::dynCastCall(&op)) {
    TypedAttr callee = call.getCallee();
    if (failed(getSignature(callee ? callee.getType() : Type())))
      return failure();
    // Async return slots sit at the end of the signature and have no operand at the call. With 3
    // conventions and 1 such slot, 2 remain and the call must pass 2 operands. The minimum keeps
    // drop_back within the array's size.
    conventions = conventions.drop_back(std::min<size_t>(
        signature.getNumAsyncReturnSlots(), conventions.size()));
    // A closure binds only its leading arguments.
    if (llvm::isa<Q::BROX::CreateClosureOp>(op))
      conventions = conventions.take_front(
          std::min<size_t>(op.getNumOperands(), conventions.size()));
    else if (conventions.size() != op.getNumOperands())
      return op.emitOpError("passes ")
             << op.getNumOperands() << " arguments to a callee that takes "
             << conventions.size();
  } else if (auto indirect = llvm::dyn_cast<CallIndirectOp>(op)) {
    Value callee = indirect.getCallee();
    if (failed(getSignature(callee.getType())))
      return failure();
    // Operand 0 of an indirect call is the callee itself. It is borrowed, recorded first to keep
    // entries aligned with operand numbers, and then taken off the arguments matched against the
    // conventions.
    operands.emplace_back(callee, OperandEffect::borrowValue);
    arguments = arguments.drop_front();
    if (conventions.size() != arguments.size())
      return op.emitOpError("passes ")
             << arguments.size() << " arguments to a callee that takes "
             << conventions.size();
  } else {
    return op.emitOpError("is not a call");
  }

  // When set, origins used through arguments and captures are cast to read-only, and neither
  // `changedCaptures` path is taken.
  bool readOnly = signature.getIsNestedOriginsReadOnly();
  // Calling a closure may change what it captured mutably, listed in its
  // signature or held by its state argument, as a direct change of the
  // variable would; creating one only holds it.
  bool changesCaptures = !readOnly && !llvm::isa<Q::BROX::CreateClosureOp>(op);
  bool changesHeld =
      changesCaptures && bitEnumContainsAll(signature.getFnEffects(),
                                            Q::BROX::FnEffects::capturing);
  // The interior origins a call defines come from what it produces: its
  // results, or the memory its result argument points to.
  SmallVector<Type, 1> produced(op.getResultTypes());
  // The offset from argument index to operand index: an indirect call with 3 operands has 2
  // arguments, so 3 - 2 = 1 and argument 0 is operand 1. For a direct call it is 0.
  int firstArgument = op.getNumOperands() - arguments.size();
  for (auto [index, argument, convention] :
       llvm::enumerate(arguments, conventions)) {
    if (convention == ArgConvention::byref_result) {
      auto ref = llvm::dyn_cast<RefType>(argument.getType());
      if (!ref)
        return op.emitOpError("passes a result argument that is not a "
                              "reference");
      // The value is delivered through memory here, so the pointed-to type replaces the
      // operation's result types instead of joining them.
      produced.assign(1, ref.getElementType());
    }
    bool variadic = signature.isPack(index) || signature.isPosVarArg(index);
    // A variadic argument is read element by element when an op built it
    // and whole when it is passed on, which its type does not tell apart:
    // no call holding one is remembered.
    hasVariadic |= variadic;
    // Only a pack that is an operation's result is taken apart. One that arrives as a block
    // argument falls through to the ordinary path and is recorded whole with its own convention.
    if (variadic && llvm::isa<OpResult>(argument)) {
      ArgConvention elementConvention = signature.getVariadicConvention(index);
      TypedAttr origin;
      FailureOr<SmallVector<Value, 6>> elements =
          OriginTrackable::decodeIndividualVariadicArguments(argument, origin);
      if (failed(elements))
        return failure();
      for (Value element : *elements)
        if (failed(recordArgument(op, element, elementConvention,
                                  /*skipOrigins=*/false, readOnly,
                                  changesHeld)))
          return failure();
      if (origin)
        usedOrigins.emplace_back(origin, argument);
      // The pack itself still needs an operand entry, but the origins were recorded through its
      // elements, so they are skipped here to avoid listing them again.
      if (failed(recordArgument(op, argument, convention,
                                /*skipOrigins=*/true, readOnly, changesHeld)))
        return failure();
      continue;
    }
    if (failed(recordArgument(op, argument, convention, /*skipOrigins=*/false,
                              readOnly, changesHeld)))
      return failure();
    // resize fills only the newly added slots and leaves earlier ones alone. In a direct call
    // where argument 0 adds two origins, argument 1 none and argument 2 one, the list becomes 0,
    // 0, then stays, then 0, 0, 2.
    usedOriginOperands.resize(usedOrigins.size(), firstArgument + index);
  }

  // Calling a closure reads what it captured, however it captured it.
  bool readsCaptures = !llvm::isa<Q::BROX::CreateClosureOp>(op) &&
                       bitEnumContainsAll(signature.getFnEffects(),
                                          Q::BROX::FnEffects::capturing);
  // At this point `usedOrigins` holds only what the arguments contributed. Running this after the
  // captures are added would list those twice, as addCapture fills `readCaptures` itself.
  if (readsCaptures)
    for (auto [origin, value] : usedOrigins)
      readCaptures.push_back(origin);
  auto addCapture = [&](TypedAttr origin) {
    usedOrigins.emplace_back(seenAs(origin, readOnly), Value());
    // Pushed together with the `usedOrigins` entry above to keep both lists the same length; -1
    // says that no operand carries this origin.
    usedOriginOperands.push_back(-1);
    if (changesCaptures)
      addChangedCapture(origin);
    if (readsCaptures)
      readCaptures.push_back(origin);
  };
  for (TypedAttr origin :
       finder.findOriginsIn({}, getCaptureOriginsIfAny(signature)))
    addCapture(origin);
  // What the closures passed as parameters captured, the callee reaches as
  // its own captures: they live until the call returns. Closures known to
  // only read it change none of it.
  if (op.hasAttr(kParameterCapturesReadOnlyAttrName)) {
    // The cast is applied whatever the signature says, and addChangedCapture is not called, which
    // is where this differs from addCapture.
    for (TypedAttr origin : parameterCaptures) {
      usedOrigins.emplace_back(seenAs(origin, /*readOnly=*/true), Value());
      usedOriginOperands.push_back(-1);
      if (readsCaptures)
        readCaptures.push_back(origin);
    }
  } else {
    llvm::for_each(parameterCaptures, addCapture);
  }
  for (Type type : op.getResultTypes())
    results.push_back(getValueResultEffect(type));
  if (signature.getDefinesInteriorOrigins())
    for (Type type : produced)
      collectInteriorOriginsDefinedByType(type, finder, interiorOrigins);
  return success();
}

// Fills the six lists with the effects of `op` and returns how the operation behaves in control
// flow. The lists describe only the latest operation, as each call clears them, and may be
// incomplete after a failure. analyzeCallOp depends on the clearing, because it copies whole lists
// into its cache.
FailureOr<OverallOpValueEffect> OperationEffects::analyze(Operation &op) {
  operands.clear();
  results.clear();
  usedOrigins.clear();
  changedCaptures.clear();
  readCaptures.clear();
  interiorOrigins.clear();
  auto consumeAllOperands = [&] {
    for (Value operand : op.getOperands())
      operands.emplace_back(operand, OperandEffect::consumeValue);
  };
  auto listValueResults = [&] {
    for (Type type : op.getResultTypes())
      results.push_back(getValueResultEffect(type));
  };

  // The operations whose operands have fixed places.
  auto assignByPosition =
      [&](std::initializer_list<OperandEffect> effects) -> LogicalResult {
    // Checked first because llvm::zip stops at the shorter range and would silently leave operands
    // without an effect.
    if (effects.size() != op.getNumOperands())
      return op.emitOpError("operand count mismatch");
    for (auto [operand, effect] : llvm::zip(op.getOperands(), effects))
      operands.emplace_back(operand, effect);
    return success();
  };
  auto simple = [](LogicalResult result) -> FailureOr<OverallOpValueEffect> {
    if (failed(result))
      return failure();
    return OverallOpValueEffect::simpleOp;
  };

  // Calls are the commonest ops, and none of the kinds below is one: they
  // are told apart first.
  if (llvm::isa<CallIndirectOp, Q::BROX::BROXCallOpInterface>(op)) {
    if (failed(analyzeCallOp(op)))
      return failure();
    return OverallOpValueEffect::simpleOp;
  }
  if (llvm::isa<RefStructGEROp, Q::BROX::RebindOp, RefImmutOp>(op) ||
      op.getName().getDialectNamespace() == "debuginfo") {
    // The operands get no effect at all, so these operations do not count as a use of what they
    // name. Debug operations may have no result, and then nothing is listed.
    if (op.getNumResults() == 1)
      results.push_back(ResultEffect::none);
    return OverallOpValueEffect::simpleOp;
  }
  if (llvm::isa<RefStoreOp>(op))
    return simple(assignByPosition(
        {OperandEffect::consumeValue, OperandEffect::initMemory}));
  if (llvm::isa<MemcpyOp>(op))
    return simple(assignByPosition(
        {OperandEffect::readMemory, OperandEffect::initMemory}));
  if (llvm::isa<MaterializeIntoOp, OwnershipMarkInitializedOp>(op))
    return simple(assignByPosition({OperandEffect::initMemory}));
  if (llvm::isa<OwnershipMarkDestroyedOp>(op))
    return simple(assignByPosition({OperandEffect::destroyMemory}));
  if (llvm::isa<OwnershipMarkConsumedOp, OwnershipDiscardOp>(op))
    return simple(assignByPosition({OperandEffect::consumeMemory}));
  if (llvm::isa<OwnershipUseOp>(op)) {
    // The count is tested before operand 0 is read, so an operation with no operands reaches the
    // mismatch error in assignByPosition instead of an out-of-range access.
    bool isReference = op.getNumOperands() == 1 &&
                       llvm::isa<RefType>(op.getOperand(0).getType());
    return simple(assignByPosition({isReference ? OperandEffect::readMemory
                                                : OperandEffect::borrowValue}));
  }
  if (llvm::isa<RefLoadOp>(op)) {
    // A plain load leaves ownership with the memory, so its result is not tracked. LoadConsumeOp
    // below ends the memory's ownership and gives it to the result.
    results.push_back(ResultEffect::none);
    return simple(assignByPosition({OperandEffect::readMemory}));
  }
  if (llvm::isa<LoadConsumeOp>(op)) {
    results.push_back(ResultEffect::ownedValue);
    return simple(assignByPosition({OperandEffect::consumeMemory}));
  }
  if (auto fromPointer = llvm::dyn_cast<RefFromPointerOp>(op)) {
    // The first flag is negated: getRefResultEffect is given whether the memory starts
    // initialised, but whether it ends uninitialised.
    results.push_back(getRefResultEffect(!fromPointer.getStartUninit(),
                                         fromPointer.getEndUninit()));
    return OverallOpValueEffect::simpleOp;
  }
  if (auto upcast = llvm::dyn_cast<RefUpcastOp>(op)) {
    // Giving a reference of no known origin, or one to a whole value (or
    // to one of several), a place inside that value reads the value and
    // hands the interiors out; joining references that were handed out
    // before into one type hands out nothing.
    auto stripped = [](TypedAttr origin) {
      // Sugar and mutability casts are removed so that origins can be compared as plain
      // attributes; a cast on one side would otherwise make the same origin look different.
      return OriginMutCastAttr::strip(Q::BROX::SugarAttr::strip(origin));
    };
    TypedAttr source = stripped(upcast.getRef().getType().getOrigin());
    SmallVector<TypedAttr, 2> members;
    if (auto joined = llvm::dyn_cast_if_present<OriginUnionAttr>(source))
      llvm::transform(joined.getOperands(), std::back_inserter(members),
                      stripped);
    else
      members.push_back(source);
    SmallVector<InteriorOriginAttr, 6> named;
    collectInteriorOriginsDefinedByType(upcast.getType(), finder, named);
    // With source a and a result type naming an interior i whose base is a, a is a member and i is
    // not, so i is handed out. With source union {a, i}, i is already a member and is left out. A
    // source of any origin hands out every interior named.
    for (InteriorOriginAttr interior : named)
      if (llvm::isa<AnyOriginAttr>(source) ||
          (llvm::is_contained(members,
                              Q::BROX::SugarAttr::strip(interior.getBase())) &&
           !llvm::is_contained(members, TypedAttr(interior))))
        interiorOrigins.push_back(interior);
    // If no interior is handed out, the operand gets no entry, so the upcast does not count as a
    // read of the memory.
    if (!interiorOrigins.empty())
      operands.emplace_back(upcast.getRef(), OperandEffect::readMemory);
    results.push_back(ResultEffect::none);
    return OverallOpValueEffect::simpleOp;
  }
  if (llvm::isa<Q::BROX::ParamMaterializeOp>(op)) {
    consumeAllOperands();
    results.assign(op.getNumResults(), ResultEffect::ownedValue);
    return OverallOpValueEffect::simpleOp;
  }
  if (llvm::isa<Q::BROX::ReturnOp, ErrorReturnOp, Q::BROX::UnreachableOp,
                Q::HLCF::YieldOp>(op)) {
    consumeAllOperands();
    // A yield passes its operands to the enclosing operation and stays in the function, so it is
    // an ordinary operation here, while the other three end the function.
    return llvm::isa<Q::HLCF::YieldOp>(op)
               ? OverallOpValueEffect::simpleOp
               : OverallOpValueEffect::functionExitOp;
  }
  if (llvm::isa<Q::HLCF::BreakOp, Q::HLCF::ContinueOp, TryRaiseOp,
                Q::BROX::ParamForBreakOp, Q::BROX::ParamForContinueOp>(op))
    return OverallOpValueEffect::branchOp;
  if (llvm::isa<Q::BROX::ParamIfOp, Q::HLCF::IfOp>(op)) {
    // Only the results are listed for the conditional operations; their operands get no entry.
    listValueResults();
    return OverallOpValueEffect::ifLikeOp;
  }
  if (llvm::isa<Q::HLCF::ElifOp>(op)) {
    listValueResults();
    return OverallOpValueEffect::elifOp;
  }
  if (llvm::isa<Q::HLCF::LoopOp, Q::BROX::ParamForOp>(op))
    return OverallOpValueEffect::loopLikeOp;
  if (llvm::isa<TryOp>(op))
    return OverallOpValueEffect::tryLikeOp;
  // Switches come from the suspension-point lowering, after the check.
  if (llvm::isa<Q::HLCF::SwitchOp>(op))
    return op.emitOpError("Only created by LowerSuspension Points");
  // All six lists are empty here, so the return value is the caller's only sign that the operation
  // was not described.
  return OverallOpValueEffect::untrackedOp;
}
