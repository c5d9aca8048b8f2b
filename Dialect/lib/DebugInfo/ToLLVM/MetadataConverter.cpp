//===- MetadataConverter.cpp - Debug attributes to LLVM metadata ----------===//

#include "Dialect/DebugInfo/ToLLVM/MetadataConverter.h"

#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"
#include "Dialect/DebugInfo/IR/DebugInfoTypes.h"

#include "mlir/Dialect/LLVMIR/LLVMTypes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "llvm/BinaryFormat/Dwarf.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/MathExtras.h"
#include "llvm/Support/raw_ostream.h"

#include <string>

using namespace mlir;
namespace LLVMD = mlir::LLVM;

namespace Q::DebugInfo {

//===----------------------------------------------------------------------===//
// DebugInfoToLLVMTypeConverter
//===----------------------------------------------------------------------===//

DebugInfoToLLVMTypeConverter::DebugInfoToLLVMTypeConverter(
    const LLVMTypeConverter &llvmTypeConverter)
    : llvmTypeConverter(llvmTypeConverter) {
  addUnresolvedConverter(llvmTypeConverter);

  using Result = std::optional<std::pair<Type, WalkResult>>;
  addReplacement([this](LLVMD::LLVMPointerType type) -> Result {
    MLIRContext *context = type.getContext();
    const llvm::DataLayout &layout = this->llvmTypeConverter.getDataLayout();
    unsigned addressSpace = type.getAddressSpace();
    auto pointee = DIUnspecifiedType::get(context, "opaque");
    Type result = DIPointerType::get(
        pointee, layout.getPointerSizeInBits(0),
        layout.getPointerPrefAlignment(addressSpace).value() * 8, addressSpace);
    return std::make_pair(result, WalkResult::advance());
  });
  addReplacement([this](LLVMD::LLVMStructType type) -> Result {
    MLIRContext *context = type.getContext();
    SmallVector<DIMemberType> members;
    if (!type.isOpaque()) {
      for (auto [index, element] : llvm::enumerate(type.getBody())) {
        DIType member = convertDebugType(element);
        if (!member)
          return std::nullopt;
        members.push_back(
            DIMemberType::get("field_" + std::to_string(index), member));
      }
    }
    StringAttr name = StringAttr::get(
        context, type.isIdentified() ? type.getName() : StringRef());
    return std::make_pair(Type(DIStructType::get(name, members)),
                          WalkResult::advance());
  });
  addReplacement([this](LLVMD::LLVMArrayType type) -> Result {
    DIType element = convertDebugType(type.getElementType());
    if (!element)
      return std::nullopt;
    return std::make_pair(
        Type(DIArrayType::get(element, type.getNumElements())),
        WalkResult::advance());
  });
  addReplacement([this](VectorType type) -> Result {
    DIType element = convertDebugType(type.getElementType());
    if (!element)
      return std::nullopt;
    return std::make_pair(
        Type(DIVectorType::get(element, type.getNumElements(), StringAttr())),
        WalkResult::advance());
  });
}

//===----------------------------------------------------------------------===//
// MetadataConverter
//===----------------------------------------------------------------------===//

namespace {

[[noreturn]] void brokenInvariant(const llvm::Twine &what) {
  llvm::report_fatal_error("debug metadata conversion: " + what);
}

/// `attr` as a `T`; absent stays absent, a present attribute of another
/// kind is a broken invariant.
template <typename T> T expectKind(Attribute attr, const char *what) {
  if (!attr)
    return {};
  auto result = dyn_cast<T>(attr);
  if (!result)
    brokenInvariant(llvm::Twine(what) + " has the wrong kind");
  return result;
}

LLVMD::DIExpressionAttr appendOps(MLIRContext *context,
                                  LLVMD::DIExpressionAttr base,
                                  ArrayRef<LLVMD::DIExpressionElemAttr> more) {
  SmallVector<LLVMD::DIExpressionElemAttr> ops(base.getOperations());
  ops.append(more.begin(), more.end());
  return LLVMD::DIExpressionAttr::get(context, ops);
}

LLVMD::DIExpressionElemAttr fragment(MLIRContext *context, uint64_t offset,
                                     uint64_t size) {
  return LLVMD::DIExpressionElemAttr::get(
      context, llvm::dwarf::DW_OP_LLVM_fragment, {offset, size});
}

LLVMD::DISubrangeAttr subrange(MLIRContext *context, uint64_t count) {
  return LLVMD::DISubrangeAttr::get(
      context, IntegerAttr::get(IntegerType::get(context, 64), count),
      Attribute(), Attribute(), Attribute());
}

uint64_t roundUp(uint64_t value, uint64_t align) {
  return align == 0 ? value : llvm::alignTo(value, align);
}

std::string printType(Type type) {
  std::string text;
  llvm::raw_string_ostream os(text);
  type.print(os);
  return text;
}

} // namespace

MetadataConverter::MetadataConverter(
    DebugInfoToLLVMTypeConverter &typeConverter, TargetInfoAttr targetInfo)
    : typeConverter(typeConverter), targetInfo(targetInfo) {}

Attribute MetadataConverter::convertAttrImpl(Attribute attr) {
  if (!attr)
    return {};
  if (auto it = attrCache.find(attr); it != attrCache.end() && it->second)
    return it->second;
  Attribute result = convertAttrUncached(attr);
  attrCache[attr] = result;
  return result;
}

LLVMD::DIExpressionAttr MetadataConverter::convertExpr(Attribute expr) {
  return dyn_cast_or_null<LLVMD::DIExpressionAttr>(convertAttrImpl(expr));
}

Attribute MetadataConverter::convertAttrUncached(Attribute attr) {
  MLIRContext *context = attr.getContext();
  if (isa<DIAggregatesIntoExprAttr>(attr))
    return convertAggregate(attr);

  if (auto unit = dyn_cast<DICompileUnitAttr>(attr)) {
    auto file =
        expectKind<LLVMD::DIFileAttr>(convertAttrImpl(unit.getFile()), "file");
    return LLVMD::DICompileUnitAttr::get(
        DistinctAttr::create(UnitAttr::get(context)), unit.getSourceLanguage(),
        file, unit.getProducer(), unit.getIsOptimized(),
        static_cast<LLVMD::DIEmissionKind>(unit.getEmissionKind()),
        static_cast<LLVMD::DINameTableKind>(unit.getNameTableKind()));
  }

  if (auto deref = dyn_cast<DIDerefExprAttr>(attr)) {
    LLVMD::DIExpressionAttr inner = convertExpr(deref.getPtrExpr());
    if (!inner)
      return {};
    return appendOps(context, inner,
                     LLVMD::DIExpressionElemAttr::get(
                         context, llvm::dwarf::DW_OP_deref, {}));
  }

  if (auto file = dyn_cast<DIFileAttr>(attr))
    return LLVMD::DIFileAttr::get(context, file.getName(), file.getDirectory());

  if (isa<DIIRValueExprAttr>(attr))
    return LLVMD::DIExpressionAttr::get(context, {});

  if (auto block = dyn_cast<DILexicalBlockAttr>(attr)) {
    auto scope = expectKind<LLVMD::DIScopeAttr>(
        convertAttrImpl(block.getScope()), "lexical block scope");
    auto file = expectKind<LLVMD::DIFileAttr>(convertAttrImpl(block.getFile()),
                                              "lexical block file");
    if (!scope)
      return {};
    return LLVMD::DILexicalBlockAttr::get(context, scope, file, block.getLine(),
                                          block.getColumn());
  }

  if (auto var = dyn_cast<DILocalVariableAttr>(attr)) {
    auto scope = expectKind<LLVMD::DIScopeAttr>(convertAttrImpl(var.getScope()),
                                                "variable scope");
    auto file = expectKind<LLVMD::DIFileAttr>(convertAttrImpl(var.getFile()),
                                              "variable file");
    LLVMD::DITypeAttr type = convertTypeImpl(var.getType());
    if (!scope || (var.getType() && !type))
      return {};
    return LLVMD::DILocalVariableAttr::get(
        context, scope, var.getName(), file, var.getLine(), var.getArg(),
        var.getAlignInBits(), type,
        static_cast<LLVMD::DIFlags>(static_cast<uint32_t>(var.getFlags())));
  }

  if (auto ref = dyn_cast<DIRefOfExprAttr>(attr)) {
    LLVMD::DIExpressionAttr inner = convertExpr(ref.getValueExpr());
    if (!inner)
      return {};
    return appendOps(
        context, inner,
        LLVMD::DIExpressionElemAttr::get(
            context, llvm::dwarf::DW_OP_LLVM_implicit_pointer, {}));
  }

  if (auto sub = dyn_cast<DISubprogramAttr>(attr)) {
    auto unit = expectKind<LLVMD::DICompileUnitAttr>(
        convertAttrImpl(sub.getCompileUnit()), "subprogram compile unit");
    auto scope = expectKind<LLVMD::DIScopeAttr>(convertAttrImpl(sub.getScope()),
                                                "subprogram scope");
    auto file = expectKind<LLVMD::DIFileAttr>(convertAttrImpl(sub.getFile()),
                                              "subprogram file");
    LLVMD::DISubroutineTypeAttr type;
    if (Type subType = sub.getType()) {
      type = expectKind<LLVMD::DISubroutineTypeAttr>(convertTypeImpl(subType),
                                                     "subprogram type");
      if (!type)
        return {};
    }
    if ((sub.getCompileUnit() && !unit) || (sub.getScope() && !scope))
      return {};
    SourceNameAttr sourceName = sub.getSourceName();
    auto annotation = LLVMD::DIAnnotationAttr::get(
        context, StringAttr::get(context, "zarn_source_name"),
        sourceName.encode());
    return LLVMD::DISubprogramAttr::get(
        context, DistinctAttr::create(UnitAttr::get(context)), unit, scope,
        sourceName.getName(), sub.getLinkageName(), file, sub.getLine(),
        sub.getScopeLine(),
        static_cast<LLVMD::DISubprogramFlags>(
            static_cast<uint32_t>(sub.getSubprogramFlags())),
        type, /*retainedNodes=*/{}, ArrayRef<LLVMD::DINodeAttr>(annotation));
  }

  if (auto callLoc = dyn_cast<DICallLocAttr>(attr))
    return callLoc.getCallLoc();

  // Only a source name gets here: it belongs inside a subprogram.
  std::string text;
  llvm::raw_string_ostream(text) << attr;
  recordError(attr, "'" + text +
                        "' has no LLVM debug metadata of its own; a source "
                        "name belongs in a subprogram's 'sourceName'");
  return {};
}

Attribute MetadataConverter::convertAggregate(Attribute attr) {
  auto aggregate = cast<DIAggregatesIntoExprAttr>(attr);
  MLIRContext *context = attr.getContext();
  LLVMD::DIExpressionAttr fieldExpr = convertExpr(aggregate.getFieldExpr());
  if (!fieldExpr)
    return {};
  Type type = aggregate.getType();
  if (!isa_and_nonnull<DIType>(type)) {
    recordError(attr, "aggregate expression over '" + printType(type) +
                          "', which is no debug type; convert its types to "
                          "debug types first");
    return {};
  }
  LLVMD::DITypeAttr convertedType = convertTypeImpl(type);
  if (!convertedType)
    return {};
  auto composite = dyn_cast<LLVMD::DICompositeTypeAttr>(convertedType);
  if (!composite) {
    recordError(attr, "aggregate expression over '" + printType(type) +
                          "', which is no struct or array");
    return {};
  }
  DIType resolved = typeConverter.convertDebugType(type);
  uint64_t index = aggregate.getFieldIndex();
  uint64_t totalSize = composite.getSizeInBits();

  if (auto array = dyn_cast<DIArrayType>(resolved)) {
    uint64_t count = array.getElementCount();
    if (index >= count) {
      recordError(attr, "aggregate expression field " + std::to_string(index) +
                            " is out of range for an array of " +
                            std::to_string(count) +
                            " elements; the index counts elements from 0");
      return {};
    }
    uint64_t elementSize = totalSize / count;
    if (elementSize == totalSize)
      return fieldExpr;
    return appendOps(context, fieldExpr,
                     fragment(context, index * elementSize, elementSize));
  }

  ArrayRef<LLVMD::DINodeAttr> elements = composite.getElements();
  if (index >= elements.size()) {
    recordError(attr, "aggregate expression field " + std::to_string(index) +
                          " is out of range for a struct of " +
                          std::to_string(elements.size()) +
                          " members; the index counts members from 0");
    return {};
  }
  if (elements.size() == 1)
    return fieldExpr;
  uint64_t offset = 0;
  for (LLVMD::DINodeAttr element : elements.take_front(index)) {
    auto previous = cast<LLVMD::DIDerivedTypeAttr>(element);
    offset =
        roundUp(offset, previous.getAlignInBits()) + previous.getSizeInBits();
  }
  auto member = cast<LLVMD::DIDerivedTypeAttr>(elements[index]);
  offset = roundUp(offset, member.getAlignInBits());
  if (member.getSizeInBits() == totalSize)
    return fieldExpr;
  return appendOps(context, fieldExpr,
                   fragment(context, offset, member.getSizeInBits()));
}

void MetadataConverter::recordError(Attribute attr, std::string message) {
  errors.try_emplace(attr, std::move(message));
}

void MetadataConverter::recordError(Type type, std::string message) {
  typeErrors.try_emplace(type, std::move(message));
}

std::optional<std::string> MetadataConverter::findError(Attribute attr) const {
  if ((errors.empty() && typeErrors.empty()) || !attr)
    return std::nullopt;
  std::optional<std::string> found;
  auto lookIn = [&](const auto &table, auto key) {
    auto it = table.find(key);
    if (it == table.end())
      return WalkResult::advance();
    found = it->second;
    return WalkResult::interrupt();
  };
  attr.walk([&](Attribute nested) { return lookIn(errors, nested); },
            [&](Type nested) { return lookIn(typeErrors, nested); });
  return found;
}

LLVMD::DITypeAttr MetadataConverter::convertTypeImpl(Type type) {
  if (!type)
    return {};
  if (auto it = typeCache.find(type); it != typeCache.end() && it->second)
    return it->second;
  DIType resolved = typeConverter.convertDebugType(type);
  if (!resolved) {
    recordError(type,
                "'" + printType(type) + "' does not resolve to a debug type");
    return {};
  }
  if (auto it = typeCache.find(resolved); it != typeCache.end() && it->second)
    return it->second;
  LLVMD::DITypeAttr result = convertResolvedType(resolved);
  // The error is found through whichever of the two the operation holds.
  if (!result)
    if (auto it = typeErrors.find(resolved); it != typeErrors.end())
      recordError(type, std::string(it->second));
  typeCache[resolved] = result;
  return result;
}

LLVMD::DITypeAttr MetadataConverter::convertResolvedType(Type type) {
  bool partFailed = false;
  LLVMD::DITypeAttr result = mapResolvedType(type, partFailed);
  // A type with a part that has no LLVM form has none either.
  return partFailed ? LLVMD::DITypeAttr() : result;
}

LLVMD::DITypeAttr MetadataConverter::mapResolvedType(Type type,
                                                     bool &partFailed) {
  auto part = [&](Type partType) {
    LLVMD::DITypeAttr converted = convertTypeImpl(partType);
    if (partType && !converted) {
      partFailed = true;
      if (auto it = typeErrors.find(partType); it != typeErrors.end())
        recordError(type, std::string(it->second));
    }
    return converted;
  };
  MLIRContext *context = type.getContext();
  StringAttr empty = StringAttr::get(context, "");
  auto composite = [&](unsigned tag, StringAttr name, LLVMD::DITypeAttr base,
                       LLVMD::DIFlags flags, uint64_t size, uint64_t align,
                       ArrayRef<LLVMD::DINodeAttr> elements) {
    return LLVMD::DICompositeTypeAttr::get(
        context, tag, name, /*file=*/{}, /*line=*/0, /*scope=*/{}, base, flags,
        size, align, /*dataLocation=*/{}, /*rank=*/{},
        /*allocated=*/{}, /*associated=*/{}, elements);
  };
  auto member = [&](StringAttr name, Type memberType, uint64_t size,
                    uint64_t align, uint64_t offset) {
    return LLVMD::DIDerivedTypeAttr::get(
        context, llvm::dwarf::DW_TAG_member, name, part(memberType), size,
        align, offset, /*dwarfAddressSpace=*/std::nullopt,
        /*extraData=*/{});
  };

  if (auto array = dyn_cast<DIArrayType>(type))
    return composite(llvm::dwarf::DW_TAG_array_type, empty,
                     part(array.getElementType()), LLVMD::DIFlags::Zero,
                     cast<DIType>(type).getSizeInBits(), 0,
                     {subrange(context, array.getElementCount())});

  if (auto basic = dyn_cast<DIBasicType>(type))
    return LLVMD::DIBasicTypeAttr::get(context, llvm::dwarf::DW_TAG_base_type,
                                       basic.getName(), basic.getSizeInBits(),
                                       basic.getEncoding());

  if (auto pointer = dyn_cast<DIPointerType>(type)) {
    std::optional<unsigned> addressSpace;
    if (auto space = pointer.getAddressSpace())
      addressSpace = *space;
    return LLVMD::DIDerivedTypeAttr::get(
        context, llvm::dwarf::DW_TAG_pointer_type, StringAttr(),
        part(pointer.getElementType()), pointer.getSizeInBits(),
        pointer.getAlignInBits(), /*offsetInBits=*/0, addressSpace,
        /*extraData=*/{});
  }

  if (auto structType = dyn_cast<DIStructType>(type)) {
    SmallVector<LLVMD::DINodeAttr> elements;
    uint64_t end = 0, maxAlign = 0;
    for (DIMemberType m : structType.getMembers()) {
      auto memberType = cast<DIType>(Type(m));
      uint64_t size = memberType.getSizeInBits();
      uint64_t align = memberType.getAlignInBits();
      uint64_t offset = roundUp(end, align);
      maxAlign = std::max(maxAlign, align);
      elements.push_back(member(m.getName(), m.getType(), size, align, offset));
      end = offset + size;
    }
    return composite(llvm::dwarf::DW_TAG_structure_type, structType.getName(),
                     /*base=*/{}, LLVMD::DIFlags::Zero, roundUp(end, maxAlign),
                     maxAlign, elements);
  }

  if (auto sub = dyn_cast<DISubroutineType>(type)) {
    SmallVector<LLVMD::DITypeAttr> types;
    if (sub.getResultTypes().size() == 1)
      types.push_back(part(sub.getResultTypes().front()));
    else
      types.push_back(LLVMD::DINullTypeAttr::get(context));
    for (Type argument : sub.getArgumentTypes())
      types.push_back(part(argument));
    return LLVMD::DISubroutineTypeAttr::get(context, sub.getCallingConvention(),
                                            types);
  }

  if (auto unresolved = dyn_cast<DIUnresolvedMLIRType>(type))
    return LLVMD::DIBasicTypeAttr::get(
        context, llvm::dwarf::DW_TAG_unspecified_type,
        StringAttr::get(context, printType(unresolved.getType())), 0, 0);

  if (auto unspecified = dyn_cast<DIUnspecifiedType>(type))
    return LLVMD::DIBasicTypeAttr::get(context,
                                       llvm::dwarf::DW_TAG_unspecified_type,
                                       unspecified.getName(), 0, 0);

  if (auto variant = dyn_cast<DIVariantType>(type)) {
    SmallVector<LLVMD::DINodeAttr> elements;
    for (DIMemberType m : variant.getVariants()) {
      auto memberType = cast<DIType>(Type(m));
      elements.push_back(member(m.getName(), m.getType(),
                                memberType.getSizeInBits(),
                                memberType.getAlignInBits(), 0));
    }
    return composite(llvm::dwarf::DW_TAG_variant_part, empty, /*base=*/{},
                     LLVMD::DIFlags::Zero, variant.getSizeInBits(),
                     variant.getAlignInBits(), elements);
  }

  if (auto vector = dyn_cast<DIVectorType>(type))
    return composite(llvm::dwarf::DW_TAG_array_type, vector.getName(),
                     part(vector.getElementType()), LLVMD::DIFlags::Vector,
                     cast<DIType>(type).getSizeInBits(), 0,
                     {subrange(context, vector.getElementCount())});

  // A member on its own, or a target-independent pointer that the lowering
  // to LLVM did not resolve.
  recordError(type, "debug type '" + printType(type) +
                        "' has no LLVM debug metadata form; members belong in "
                        "structs and target-independent pointers are "
                        "resolved by the lowering to LLVM");
  return {};
}

} // namespace Q::DebugInfo
