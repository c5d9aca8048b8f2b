//===- ValueSet.cpp - The values the lifetime check follows ---------------===//

#include "Dialect/LIT/Transforms/ValueSet.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"
#include "Dialect/DebugInfo/IR/DebugInfoOps.h"
#include "Dialect/DebugInfo/IR/DebugInfoTypes.h"
#include "Dialect/DebugInfo/IR/DebugInfoUtils.h"
#include "Dialect/LIT/IR/LITFnTypes.h"
#include "Dialect/LIT/Transforms/CheckLifetimesState.h"

#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

using namespace Q::BROX::LIT;

ValueRef ValueRef::getSubfield(uint32_t offset, uint32_t width) const {
  if (uint64_t(startBit) + offset + width > endBit)
    llvm::report_fatal_error("Not a valid subfield");
  return {entry, startBit + offset, startBit + offset + width, isIndirect};
}

bool ValueRef::isAllPresent(const llvm::BitVector &bits) const {
  if (startBit >= endBit)
    return true;
  return bits.find_first_unset_in(startBit, endBit) == -1;
}

bool ValueRef::isAllMissing(const llvm::BitVector &bits) const {
  if (startBit >= endBit)
    return true;
  return bits.find_first_in(startBit, endBit) == -1;
}

mlir::Type ValueRef::getDereferencedType(mlir::Type type, bool isIndirect) {
  if (!isIndirect)
    return type;
  return llvm::cast<RefType>(type).getElementType();
}

mlir::StringAttr ValueInfo::getName() const {
  if (!value)
    llvm::report_fatal_error("cannot get name of null entry");
  mlir::FailureOr<OriginTrackable> trackable = OriginTrackable::classify(value);
  return mlir::succeeded(trackable) ? trackable->name : mlir::StringAttr();
}

void ValueSet::addIfTracked(mlir::Value value, mlir::Attribute debugVar) {
  // A value `classify` refuses was reported there and is not followed; the
  // function's check fails.
  mlir::FailureOr<OriginTrackable> trackable = OriginTrackable::classify(value);
  if (mlir::failed(trackable))
    hadInternalError = true;
  else if (*trackable)
    addValue(value, *trackable, debugVar);
}

/// The subprogram of `fn` when its compile unit asks for variables.
static Q::DebugInfo::DISubprogramAttr getFullDebugSubprogram(FnOp fn) {
  Q::DebugInfo::DISubprogramAttr subprogram = fn.getSubprogramScope();
  if (!subprogram || !subprogram.getCompileUnit() ||
      subprogram.getCompileUnit().getEmissionKind() !=
          Q::DebugInfo::EmissionKind::Full)
    return {};
  return subprogram;
}

/// The debug variable of a local variable declared at `decl`'s location,
/// or null when that location has no source position or scope.
static Q::DebugInfo::DILocalVariableAttr
makeLocalDebugVariable(VarDeclOp decl,
                       Q::DebugInfo::DISubprogramAttr subprogram) {
  mlir::Location loc = decl.getLoc();
  mlir::FileLineColRange position = Q::DebugInfo::extractSourceLoc(loc);
  auto scope =
      Q::DebugInfo::extractScopeFrom<Q::DebugInfo::DILocalScopeAttr>(loc);
  if (!position || !scope)
    return {};
  mlir::Type element = decl.getResult().getType().getElementType();
  // A ref variable holds the reference; the debugger shows what it refers
  // to.
  if (decl.getKind() == VarDeclKind::ref)
    if (auto inner = llvm::dyn_cast<RefType>(element))
      element = inner.getElementType();
  return Q::DebugInfo::DILocalVariableAttr::get(
      scope, decl.getName(), subprogram.getFile(), position.getStartLine(),
      /*arg=*/0, /*alignInBits=*/0,
      Q::DebugInfo::DIUnresolvedMLIRType::get(element),
      Q::DebugInfo::DIFlags::Zero);
}

/// Describes the argument `arg` of `fn` to the debugger from the function's
/// entry on; null when the argument has no name or no source position.
static Q::DebugInfo::DILocalVariableAttr
makeArgumentDebugVariable(FnOp fn, mlir::BlockArgument arg,
                          Q::DebugInfo::DISubprogramAttr subprogram,
                          mlir::Operation *firstOp) {
  FnTypeGeneratorType generator = fn.getFuncTypeGenerator();
  if (!generator)
    return {};
  Q::BROX::FuncType signature = generator.getBody();
  unsigned index = arg.getArgNumber();
  if (index >= signature.getArgConventions().size())
    return {};
  llvm::StringRef name = signature.getArgName(index);
  mlir::FileLineColRange position =
      Q::DebugInfo::extractSourceLoc(arg.getLoc());
  if (name.empty() || !position)
    return {};

  Q::BROX::ArgConvention convention = signature.getArgConvention(index);
  mlir::MLIRContext *context = fn.getContext();
  Q::DebugInfo::DIExprAttr expr =
      Q::DebugInfo::DIIRValueExprAttr::get(arg.getType());
  if (convention != Q::BROX::ArgConvention::read &&
      convention != Q::BROX::ArgConvention::owned)
    expr = Q::DebugInfo::DIDerefExprAttr::get(
        expr, RefType::stripRefConvention(arg.getType(), convention));
  bool artificial = convention == Q::BROX::ArgConvention::byref_result ||
                    convention == Q::BROX::ArgConvention::byref_error;
  auto variable = Q::DebugInfo::DILocalVariableAttr::get(
      subprogram, name, subprogram.getFile(), position.getStartLine(),
      index + 1, /*alignInBits=*/0,
      Q::DebugInfo::DIUnresolvedMLIRType::get(expr.getType()),
      artificial ? Q::DebugInfo::DIFlags::Artificial
                 : Q::DebugInfo::DIFlags::Zero);
  if (firstOp) {
    // The marker belongs to this function's scope whatever scope the
    // argument's own location was given.
    mlir::Location loc = mlir::FusedLoc::get(
        context, {Q::DebugInfo::stripDebugScopesRecursively(arg.getLoc())},
        variable.getScope());
    mlir::OpBuilder builder(firstOp);
    Q::DebugInfo::ValueOp::create(builder, loc, arg, variable, expr);
  }
  return variable;
}

ValueSet::ValueSet(PerThreadCache &cache, FnOp fn,
                   bool extendTrivialDebugLifetimes)
    : domInfo(fn), cache(cache),
      extendTrivialDebugLifetimes(extendTrivialDebugLifetimes), fn(fn) {
  addValue({}, OriginTrackable());
  Q::DebugInfo::DISubprogramAttr subprogram = getFullDebugSubprogram(fn);
  mlir::Region &body = fn.getBodyRegion();
  for (mlir::Block &block : body)
    for (mlir::Operation &top : block)
      top.walk<mlir::WalkOrder::PreOrder>([&](mlir::Operation *op) {
        // A nested function is checked on its own.
        if (llvm::isa<FnOp>(op))
          return mlir::WalkResult::skip();
        if (op->getNumResults() == 1) {
          Q::DebugInfo::DILocalVariableAttr debugVar;
          if (auto decl = llvm::dyn_cast<VarDeclOp>(op);
              subprogram && decl && decl.getKind() != VarDeclKind::synth)
            debugVar = makeLocalDebugVariable(decl, subprogram);
          addIfTracked(op->getResult(0), debugVar);
        }
        for (mlir::Region &region : op->getRegions())
          for (mlir::Block &nested : region)
            for (mlir::BlockArgument arg : nested.getArguments())
              addIfTracked(arg);
        return mlir::WalkResult::advance();
      });
  if (body.empty())
    return;
  mlir::Block &entry = body.front();
  // The argument descriptions stand in argument order before the body.
  mlir::Operation *firstOp = entry.empty() ? nullptr : &entry.front();
  for (mlir::BlockArgument arg : entry.getArguments()) {
    Q::DebugInfo::DILocalVariableAttr debugVar;
    if (subprogram)
      debugVar = makeArgumentDebugVariable(fn, arg, subprogram, firstOp);
    addIfTracked(arg, debugVar);
    addOwnedVariadicElements(arg);
  }
}

void ValueSet::addOwnedVariadicElements(mlir::BlockArgument arg) {
  FnTypeGeneratorType generator = FnOp(fn).getFuncTypeGenerator();
  if (!generator)
    return;
  Q::BROX::FuncType signature = generator.getBody();
  unsigned index = arg.getArgNumber();
  if (index >= signature.getArgConventions().size() ||
      !(signature.isPosVarArg(index) || signature.isPack(index)) ||
      signature.getVariadicConvention(index) !=
          Q::BROX::ArgConvention::owned_in_mem)
    return;
  auto found = valueIndex.find(arg);
  auto ref = llvm::dyn_cast<RefType>(arg.getType());
  auto list = ref ? llvm::dyn_cast<StructType>(
                        Q::BROX::SugarAttr::strip(ref.getElementType()))
                  : StructType();
  // Both variadic structs bind their elements' origin second.
  if (found == valueIndex.end() || !list || list.getParamValues().size() < 2)
    return;
  mlir::TypedAttr origin = OriginMutCastAttr::strip(
      Q::BROX::getCanonicalAttr(list.getParamValues()[1]));
  if (origin && !llvm::isa<AnyOriginAttr>(origin))
    elementOriginIndex[origin].push_back(found->second);
}

const TypeDeclInfo &ValueSet::getTypeInfo() const { return cache.typeInfo; }

void ValueSet::addValue(mlir::Value value, const OriginTrackable &trackable,
                        mlir::Attribute debugVar) {
  uint32_t width = 1;
  mlir::Attribute originKey;
  if (value && trackable.isIndirect) {
    auto refType = llvm::dyn_cast<RefType>(value.getType());
    if (!refType) {
      mlir::emitError(value.getLoc())
          << "INTERNAL ERROR: trackable IR value of type " << value.getType()
          << " should have type '!lit.ref': " << value;
      hadInternalError = true;
      return;
    }
    width = getTypeInfo().getSplitWidth(refType.getElementType());
    mlir::TypedAttr origin = Q::BROX::getCanonicalAttr(refType.getOrigin());
    if (!llvm::isa_and_present<AnyOriginAttr>(origin))
      originKey = origin;
  } else if (value &&
             getTypeInfo().isRegisterPassableTrivial(value.getType())) {
    return;
  }

  auto index = static_cast<uint32_t>(entries.size());
  ValueInfo info;
  info.value = value;
  info.startBit = entries.empty() ? 0 : entries.back().endBit;
  info.endBit = info.startBit + width;
  info.startsUninit = trackable.startsUninit;
  info.endInitState = trackable.endInitState;
  info.isIndirect = trackable.isIndirect;
  info.isFullObjectLiveOnEntry = trackable.isInitOutArg;
  info.debugVar = debugVar;
  entries.push_back(info);
  if (index != 0 && (info.endInitState != OriginTrackable::EndsUninit ||
                     info.isFullObjectLiveOnEntry))
    exitEntries.push_back(index);
  if (value)
    valueIndex[value] = index;
  if (originKey)
    originIndex[originKey].push_back(index);
}

void ValueSet::eraseValueInfo(mlir::Value value) {
  auto it = valueIndex.find(value);
  if (it == valueIndex.end())
    llvm::report_fatal_error("not tracking this value");
  entries[it->second].value = {};
  valueIndex.erase(it);
}

void ValueSet::retargetValueInfo(uint32_t index, mlir::Value value) {
  ValueInfo &info = entries[index];
  if (info.value)
    valueIndex.erase(info.value);
  info.value = value;
  valueIndex[value] = index;
}

ValueRef ValueSet::getDirectValueRef(mlir::Value value, bool isDeref) {
  bool isRef = llvm::isa<RefType>(value.getType());
  if (isDeref && !isRef)
    llvm::report_fatal_error("only references are dereferenceable!");
  if (!isDeref && isRef)
    return {};
  value = RefImmutOp::stripRebinds(value);

  if (auto it = valueIndex.find(value); it != valueIndex.end()) {
    ValueInfo &info = entries[it->second];
    info.isUsed = true;
    return refTo(it->second, info.isIndirect);
  }

  if (auto ger = value.getDefiningOp<RefStructGEROp>()) {
    mlir::StringAttr field = ger.getFieldAttr();
    if (!field)
      return {};
    ValueRef container = getDirectValueRef(ger.getContainer(), isDeref);
    if (!container.isValid() || !container.isIndirect)
      return container.isValid() ? ValueRef() : container;
    auto structType = llvm::cast<StructType>(Q::BROX::SugarAttr::strip(
        ger.getContainer().getType().getElementType()));
    const TypeDeclInfo &types = getTypeInfo();
    // Inside a part followed as one piece, a field is that piece.
    if (container.isCoarse || types.getSplitWidth(structType) !=
                                  container.endBit - container.startBit) {
      container.isCoarse = true;
      return container;
    }
    uint32_t start =
        container.startBit + types.getFieldIndex(structType, field);
    uint32_t width = types.getNumFieldsInType(
        llvm::cast<RefType>(ger.getResult().getType()).getElementType());
    return {container.entry, start, start + width, true};
  }

  if (auto load = value.getDefiningOp<RefLoadOp>()) {
    ValueRef source = getDirectValueRef(load.getRef(), true);
    if (!source.isValid() || !source.isIndirect)
      return {};
    if (getTypeInfo().isRegisterPassableTrivial(load.getResult().getType()))
      return {};
    source.isIndirect = false;
    return source;
  }
  return {};
}

llvm::SmallVector<ValueRef, 2> ValueSet::getValueRefsForAccess(
    mlir::Value value, bool isDeref,
    llvm::SmallVectorImpl<InteriorOriginAttr> &interior) {
  ValueRef direct = getDirectValueRef(value, isDeref);
  if (direct.isValid())
    return {direct};
  if (isDeref)
    return getValueRefsForOrigin(
        llvm::cast<RefType>(value.getType()).getOrigin(), interior);
  return {};
}

llvm::SmallVector<ValueRef, 2> ValueSet::getValueRefsForOrigin(
    mlir::TypedAttr origin,
    llvm::SmallVectorImpl<InteriorOriginAttr> &interior) {
  mlir::TypedAttr canonical =
      Q::BROX::SugarAttr::strip(Q::BROX::getCanonicalAttr(origin));
  llvm::SmallVector<std::pair<ValueRef, mlir::Type>, 2> found;
  if (auto originUnion = llvm::dyn_cast_if_present<OriginUnionAttr>(canonical))
    for (mlir::TypedAttr operand : originUnion.getOperands())
      getValueRefsAndTypesForOrigin(operand, interior, found);
  else
    getValueRefsAndTypesForOrigin(canonical, interior, found);

  llvm::SmallVector<ValueRef, 2> refs;
  for (auto &[ref, type] : found) {
    entries[ref.entry].isUsed = true;
    refs.push_back(ref);
  }
  return refs;
}

void ValueSet::getValueRefsAndTypesForOrigin(
    mlir::TypedAttr origin, llvm::SmallVectorImpl<InteriorOriginAttr> &interior,
    llvm::SmallVectorImpl<std::pair<ValueRef, mlir::Type>> &out) const {
  mlir::TypedAttr o =
      OriginMutCastAttr::strip(Q::BROX::getCanonicalAttr(origin));
  mlir::TypedAttr s = Q::BROX::SugarAttr::strip(o);

  if (auto field = llvm::dyn_cast_if_present<OriginFieldAttr>(s)) {
    llvm::SmallVector<std::pair<ValueRef, mlir::Type>, 2> bases;
    getValueRefsAndTypesForOrigin(field.getBase(), interior, bases);
    const TypeDeclInfo &types = getTypeInfo();
    for (auto &[base, baseType] : bases) {
      if (!baseType) {
        out.push_back({base, {}});
        continue;
      }
      if (!base.isIndirect)
        llvm::report_fatal_error("Cannot field refine SSA value access");
      auto structType =
          llvm::dyn_cast<StructType>(Q::BROX::SugarAttr::strip(baseType));
      std::optional<uint32_t> offset =
          structType ? types.lookupFieldIndex(structType, field.getField())
                     : std::nullopt;
      if (structType && (base.isCoarse || types.getSplitWidth(structType) !=
                                              base.endBit - base.startBit)) {
        ValueRef whole = base;
        whole.isCoarse = true;
        out.push_back({whole, {}});
        continue;
      }
      if (!offset) {
        out.push_back({base, {}});
        continue;
      }
      FieldRange range = types.getFieldContaining(structType, *offset);
      if (range.field.getNameAttr() != field.getField())
        llvm::report_fatal_error("index/name mismatch");
      out.push_back({base.getSubfield(*offset, range.width),
                     StructFieldOp(range.field).getType()});
    }
    return;
  }

  if (auto inner = llvm::dyn_cast_if_present<InteriorOriginAttr>(s)) {
    interior.push_back(inner);
    size_t first = out.size();
    getValueRefsAndTypesForOrigin(inner.getBase(), interior, out);
    for (size_t i = first; i < out.size(); ++i)
      out[i].second = {};
    return;
  }

  if (auto subtree = llvm::dyn_cast_if_present<OriginSubtreeAttr>(s)) {
    size_t first = out.size();
    getValueRefsAndTypesForOrigin(subtree.getBase(), interior, out);
    for (size_t i = first; i < out.size(); ++i)
      out[i].second = {};
    return;
  }

  if (auto it = originIndex.find(o); it != originIndex.end())
    for (uint32_t index : it->second) {
      const ValueInfo &info = entries[index];
      if (!info.isIndirect)
        llvm::report_fatal_error("entry.isIndirect");
      out.push_back(
          {refTo(index, true),
           llvm::cast<RefType>(info.value.getType()).getElementType()});
    }
  // An element of an owned variadic argument is no field of it: what
  // reaches the element reaches the whole argument.
  if (auto it = elementOriginIndex.find(o); it != elementOriginIndex.end())
    for (uint32_t index : it->second)
      out.push_back({refTo(index, true), {}});
}

void ValueSet::printFuncName(llvm::raw_ostream &os) const {
  os << '\'' << FnOp(fn).getSymName() << '\'';
}

void ValueSet::printBV(llvm::raw_ostream &os,
                       const llvm::BitVector &bits) const {
  if (bits.size() != getNumBits()) {
    os << "WRONG LENGTH BIT VECTOR";
    return;
  }
  os << '[';
  for (auto [index, info] : llvm::enumerate(entries)) {
    if (index)
      os << ' ';
    for (uint32_t bit = info.startBit; bit < info.endBit; ++bit)
      os << (bits.test(bit) ? '1' : '0');
  }
  os << ']';
}

void ValueSet::dumpBV(const llvm::BitVector &bits) const {
  printBV(llvm::errs(), bits);
  llvm::errs() << '\n';
}

void ValueSet::dump() const {
  llvm::raw_ostream &os = llvm::errs();
  os << "ValueSet with " << entries.size() << " values for ";
  printFuncName(os);
  os << "\n  SI = startsInit, EI = endsInit, [*] = isIndirect"
     << "  FL=isFullObjectLiveOnEntry, ERR = hadErrorDiag\n";
  for (auto [index, info] : llvm::enumerate(entries)) {
    os << "  #" << index << " [" << info.startBit << ':' << info.endBit << ')';
    if (!info.startsUninit)
      os << " SI";
    switch (info.endInitState) {
    case OriginTrackable::EndsUninit:
      break;
    case OriginTrackable::EndsInit:
      os << " EI";
      break;
    case OriginTrackable::EndsInitOnReturn:
      os << " NR";
      break;
    case OriginTrackable::EndsInitOnRaise:
      os << " ER";
      break;
    }
    if (info.isIndirect)
      os << " [*]";
    if (info.isFullObjectLiveOnEntry)
      os << " FL";
    if (info.hadErrorDiag)
      os << " ERR";
    os << '\t';
    if (!info.value) {
      os << "<<null sentinel>>\n";
      continue;
    }
    if (auto arg = llvm::dyn_cast<mlir::BlockArgument>(info.value))
      if (arg.getOwner()->getParentOp() == FnOp(fn).getOperation())
        os << info.getName().getValue() << ' ';
    os << info.value << '\n';
  }
}
