//===- POPToLLVMTypeConverter.cpp - Core, pop and co types to LLVM --------===//
//
// Aggregates become packed LLVM structs with explicit byte-array padding:
// LLVM's own placement follows LLVM alignments, which need not be the core
// dialect's, and a packed struct leaves nothing for LLVM to decide.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/ToLLVM/POPToLLVMTypeConverter.h"
#include "Dialect/CO/IR/COTypes.h"
#include "Dialect/POP/IR/POPTypes.h"
#include "Dialect/Q/IR/QTypeInterfaces.h"
#include "Dialect/Q/IR/TargetInfoAttr.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/Dialect/LLVMIR/LLVMTypes.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/BuiltinTypes.h"
#include "llvm/IR/DerivedTypes.h"
#include "llvm/Support/ErrorHandling.h"

using namespace Q;
using namespace Q::BROX;

namespace {

// An absent width and a width of 0 are both fatal. This runs while the constructor's base class is
// being initialised, where no failure can be handed back, and later code builds integer types of
// this width without checking it.
unsigned getRequiredIndexWidth(TargetInfoAttr target) {
  std::optional<unsigned> width = target.resolveIndexBitWidth();
  if (!width || *width == 0)
    llvm::report_fatal_error("target specification has an unusable index "
                             "width");
  return *width;
}

// The base converter takes its index type from these options, so every later getIndexTypeBitwidth
// call, for string lengths as for index constants, rests on the width set here.
mlir::LowerToLLVMOptions makeLoweringOptions(TargetInfoAttr target) {
  mlir::LowerToLLVMOptions options(target.getContext());
  options.overrideIndexBitwidth(getRequiredIndexWidth(target));
  options.dataLayout =
      llvm::DataLayout(target.getDataLayout().getLayoutString());
  return options;
}

mlir::Type getEmptyStruct(mlir::MLIRContext *context) {
  return mlir::LLVM::LLVMStructType::getLiteral(context, {});
}

} // namespace

// The conversions capture `this`, so the converter must stay at one address while they can run.
// The translator works in *llvmContext, so that context has to be initialised first. In the
// conversions below, a null type reports a failure and ends the search, while std::nullopt lets
// MLIR try another registered conversion.
POPToLLVMTypeConverter::POPToLLVMTypeConverter(TargetInfoAttr target)
    : mlir::LLVMTypeConverter(target.getContext(), makeLoweringOptions(target)),
      layout(target), target(target),
      llvmLayout(target.getDataLayout().getLayoutString()),
      llvmContext(std::make_unique<llvm::LLVMContext>()),
      translator(
          std::make_unique<mlir::LLVM::TypeToLLVMIRTranslator>(*llvmContext)) {
  mlir::MLIRContext *context = target.getContext();
  auto ptr = mlir::LLVM::LLVMPointerType::get(context, 0);

  addConversion([context](NoneType) { return getEmptyStruct(context); });
  addConversion([context](NeverType) { return getEmptyStruct(context); });
  addConversion([this, context, ptr](StringType) -> mlir::Type {
    return mlir::LLVM::LLVMStructType::getLiteral(context,
                                                  {ptr, getIndexType()});
  });
  // Only a capturing function becomes a pair of pointers, which is why convertParameterToLLVM,
  // with one symbol address to offer, turns such callables down.
  addConversion([this, context, ptr](FuncType type) -> mlir::Type {
    if (bitEnumContainsAll(type.getFnEffects(), FnEffects::capturing))
      return mlir::LLVM::LLVMStructType::getLiteral(context, {ptr, ptr});
    return convertType(type.getValues());
  });
  // A function value's type is a generator over its function type.
  addConversion([this](GeneratorType type) -> std::optional<mlir::Type> {
    if (!FuncTypeGeneratorType::classof(type))
      return std::nullopt;
    return convertType(FuncTypeGeneratorType(type).getBody());
  });
  addConversion([context](PointerType type) -> mlir::Type {
    std::optional<uint32_t> addrSpace = type.getAddrSpace();
    if (!addrSpace)
      llvm::report_fatal_error(
          "cannot lower pointer type with unresolved address space to LLVM");
    return mlir::LLVM::LLVMPointerType::get(context, *addrSpace);
  });
  addConversion([this](POP::ArrayType type) -> std::optional<mlir::Type> {
    std::optional<int64_t> size = type.getResolvedSize();
    // An unresolved or negative length fails the conversion; 0 is accepted and gives an array of
    // no elements.
    if (!size || *size < 0)
      return mlir::Type();
    mlir::Type element = convertType(type.getElementType());
    if (!element)
      return mlir::Type();
    return mlir::LLVM::LLVMArrayType::get(element, *size);
  });
  addConversion([this](StructType type) -> std::optional<mlir::Type> {
    return convertStruct(type);
  });
  addConversion([this](SIMDType type) -> std::optional<mlir::Type> {
    std::optional<int64_t> size = type.getResolvedSize();
    std::optional<BROXDType> dtype = type.getResolvedDType();
    if (!size || !dtype || *size < 1)
      return mlir::Type();
    std::optional<mlir::Type> element =
        getMLIRTypeForDType(type.getContext(), *dtype, getIndexTypeBitwidth());
    if (!element)
      return mlir::Type();
    // One lane becomes the bare scalar, not a vector of one: four 32-bit floats give
    // vector<4xf32>, a single one gives f32. convertSIMDAttr makes the same split on its value
    // count, and the two must agree.
    if (*size == 1)
      return *element;
    return mlir::VectorType::get({*size}, *element);
  });
  addConversion([context](DTypeType) -> mlir::Type {
    return mlir::IntegerType::get(context, 8);
  });
  addConversion([this](POP::UnionType type) -> std::optional<mlir::Type> {
    return convertUnion(type);
  });
  addConversion([this](VariantType type) -> std::optional<mlir::Type> {
    return convertVariant(type);
  });
  addConversion([ptr](CO::CoroutineType) -> mlir::Type { return ptr; });
}

POPToLLVMTypeConverter::~POPToLLVMTypeConverter() = default;

// Translates the type to a real LLVM type and asks LLVM's own layout. The alloc size includes tail
// padding up to the ABI alignment, which is also how far a field advances the offset in a packed
// struct, so buildPacked counts with it.
uint64_t POPToLLVMTypeConverter::getLLVMAllocSize(mlir::Type type) const {
  return llvmLayout.getTypeAllocSize(translator->translateType(type))
      .getFixedValue();
}

uint64_t POPToLLVMTypeConverter::getLLVMABIAlign(mlir::Type type) const {
  return llvmLayout.getABITypeAlign(translator->translateType(type)).value();
}

// The stamped layout is compared with the target's as text, so two spellings of one layout count
// as different. Without an enclosing module, or without a stamp, the answer is false.
bool POPToLLVMTypeConverter::isModuleLayout(mlir::Operation *op) const {
  auto module = op->getParentOfType<mlir::ModuleOp>();
  if (!module)
    return false;
  auto stamped = module->getAttrOfType<mlir::StringAttr>(
      mlir::LLVM::LLVMDialect::getDataLayoutAttrName());
  return stamped &&
         stamped.getValue() == target.getDataLayout().getLayoutString();
}

// `index` counts elements of the LLVM body, padding arrays included, not source fields. In the
// packed {i8, [3 x i8], i32} the i32 has index 2 and offset 4. A source field number goes through
// getRemappedFieldIndex first.
uint64_t
POPToLLVMTypeConverter::getLLVMFieldOffset(mlir::LLVM::LLVMStructType type,
                                           unsigned index) const {
  auto *structType =
      llvm::cast<llvm::StructType>(translator->translateType(type));
  return llvmLayout.getStructLayout(structType)
      ->getElementOffset(index)
      .getFixedValue();
}

// Walks the fields with a running byte offset and fills each gap with an i8 array. For an i8 at 0,
// an i32 at 4 and size 12, the body is i8, [3 x i8], i32, [4 x i8], and `indices` receives 0 and
// 2. Offsets must ascend. std::nullopt means that LLVM's sizes do not fit the requested placement.
std::optional<mlir::Type> POPToLLVMTypeConverter::buildPacked(
    llvm::ArrayRef<mlir::Type> fields, llvm::ArrayRef<uint64_t> offsets,
    uint64_t size, llvm::SmallVectorImpl<int64_t> *indices) {
  mlir::MLIRContext *context = &getContext();
  if (fields.empty() && size == 0)
    return getEmptyStruct(context);
  mlir::Type byte = mlir::IntegerType::get(context, 8);
  llvm::SmallVector<mlir::Type> body;
  body.reserve(2 * fields.size() + 1);
  uint64_t offset = 0;
  auto padTo = [&](uint64_t next) {
    if (next > offset)
      body.push_back(mlir::LLVM::LLVMArrayType::get(byte, next - offset));
    offset = next;
  };
  for (auto [field, fieldOffset] : llvm::zip_equal(fields, offsets)) {
    // The field would start inside the bytes LLVM gives the previous one; padding cannot go
    // backwards, so the layout is refused.
    if (fieldOffset < offset)
      return std::nullopt;
    padTo(fieldOffset);
    // Recorded after the padding and before the field is pushed, so the size of the body is the
    // field's own position.
    if (indices)
      indices->push_back(static_cast<int64_t>(body.size()));
    body.push_back(field);
    offset += getLLVMAllocSize(field);
  }
  // A 4-byte field with a total size of 3 leaves the offset at 4 and is refused here.
  if (size < offset)
    return std::nullopt;
  padTo(size);
  return mlir::LLVM::LLVMStructType::getLiteral(context, body,
                                                /*isPacked=*/true);
}

// Takes offsets and size from the core layout and field types from this converter, and lets
// buildPacked reconcile them. Its lasting side effect is fieldMap, so a struct has to be converted
// before its field indices are asked for.
std::optional<mlir::Type>
POPToLLVMTypeConverter::convertStruct(StructType type) {
  std::optional<llvm::SmallVector<mlir::Type>> types = type.resolveTypes();
  std::optional<llvm::SmallVector<uint64_t>> offsets =
      type.getFieldOffsets(target);
  std::optional<uint64_t> size =
      DataLayoutInterface::getTypeAllocSize(target, type);
  if (!types || !offsets || !size)
    return mlir::Type();
  llvm::SmallVector<mlir::Type> fields;
  fields.reserve(types->size());
  for (mlir::Type field : *types) {
    mlir::Type converted = convertType(field);
    if (!converted)
      return mlir::Type();
    fields.push_back(converted);
  }
  llvm::SmallVector<int64_t> indices;
  std::optional<mlir::Type> result =
      buildPacked(fields, *offsets, *size, &indices);
  if (!result)
    return mlir::Type();
  for (auto [index, llvmIndex] : llvm::enumerate(indices)) {
    // A repeated conversion of the same type meets its earlier entry and must agree with it, since
    // operations may already have been built with that index.
    auto [it, inserted] =
        fieldMap.try_emplace({type, static_cast<int64_t>(index)}, llvmIndex);
    if (!inserted && it->second != llvmIndex)
      llvm::report_fatal_error(
          "inconsistent field index mapping for struct type");
  }
  return result;
}

/// The union layout over `members`: a scalar that carries the alignment,
/// then bytes up to `size`.
static std::optional<mlir::Type> buildUnionLayout(
    POPToLLVMTypeConverter &converter, llvm::ArrayRef<mlir::Type> members,
    std::optional<uint64_t> align, uint64_t size,
    llvm::function_ref<std::optional<mlir::Type>(mlir::Type)> buildPacked) {
  mlir::MLIRContext *context = &converter.getContext();
  mlir::Type best;
  int64_t bestAlign = 1;
  uint64_t maxSize = 0;
  for (mlir::Type member : members) {
    mlir::Type converted = converter.convertType(member);
    if (!converted)
      return mlir::Type();
    // maxSize serves only the test for an empty union below; the room reserved comes from `size`.
    maxSize = std::max<uint64_t>(maxSize,
                                 converter.layout.getTypeAllocSize(converted));
    auto [carrierAlign, carrier] =
        converter.layout.getTypeABIAlignAndType(converted);
    // A carrier must fill whole bytes, and `>=` lets the last of equals win: carriers aligned to
    // 1, 4 and 4 leave the third as `best`.
    if (carrier && converter.layout.getTypeSizeInBits(carrier) % 8 == 0 &&
        carrierAlign >= bestAlign) {
      best = carrier;
      bestAlign = carrierAlign;
    }
  }
  if (maxSize == 0 && size == 0)
    return getEmptyStruct(context);
  mlir::Type byte = mlir::IntegerType::get(context, 8);
  if (!best)
    best = byte;
  // The requested alignment may exceed what the members' carriers give. For 16 over a best of 8,
  // i128 is tried, but it is kept only if the layout aligns it to at least 16; otherwise the
  // member's carrier stays.
  if (align && *align > static_cast<uint64_t>(bestAlign)) {
    mlir::Type wide = mlir::IntegerType::get(context, *align * 8);
    if (converter.layout.getTypeABIAlign(wide) >= static_cast<int64_t>(*align))
      best = wide;
  }
  if (std::optional<mlir::Type> result = buildPacked(best))
    return result;
  // A carrier LLVM allocates more room for than the union has cannot lead.
  return buildPacked(byte);
}

// The core dialect dictates size and alignment, and the members only supply the carrier. A size of
// 16 with an 8-byte carrier becomes that carrier followed by [8 x i8].
std::optional<mlir::Type>
POPToLLVMTypeConverter::convertUnion(mlir::Type type) {
  auto unionType = mlir::cast<POP::UnionType>(type);
  if (!unionType.isResolved())
    llvm::report_fatal_error("cannot lower unresolved union type to LLVM");
  std::optional<uint64_t> size = unionType.getTypeSize(target);
  if (!size)
    return mlir::Type();
  llvm::SmallVector<mlir::Type> members(unionType.getTypes());
  return buildUnionLayout(*this, members, unionType.getTypeAlign(target), *size,
                          [&](mlir::Type carrier) {
                            return buildPacked({carrier}, {0}, *size, nullptr);
                          });
}

// Lowers to a packed pair of content and discriminator. The content is built as a union of exactly
// *contentSize bytes, so that the discriminator can sit at the core dialect's offset: 5 bytes of
// content, an i8 discriminator at 5 and size 8 give content, i8, [2 x i8].
std::optional<mlir::Type>
POPToLLVMTypeConverter::convertVariant(VariantType type) {
  std::optional<unsigned> numTypes = type.getNumTypesIfConcrete();
  std::optional<uint64_t> contentSize = type.getContentSize(target);
  std::optional<uint64_t> discrOffset = type.getDiscrOffset(target);
  std::optional<uint64_t> size = type.getTypeSize(target);
  if (!numTypes || !contentSize || !discrOffset || !size)
    return mlir::Type();
  llvm::SmallVector<mlir::Type> alternatives = type.getTypes();
  std::optional<uint64_t> contentAlign = 1;
  for (mlir::Type alternative : alternatives) {
    std::optional<uint64_t> align =
        DataLayoutInterface::getTypeABIAlign(target, alternative);
    if (!align)
      return mlir::Type();
    contentAlign = std::max(*contentAlign, *align);
  }
  std::optional<mlir::Type> content = buildUnionLayout(
      *this, alternatives, contentAlign, *contentSize, [&](mlir::Type carrier) {
        return buildPacked({carrier}, {0}, *contentSize, nullptr);
      });
  // std::nullopt means that no layout fitted, a null type that an alternative had no lowering;
  // either one fails the variant.
  if (!content || !*content)
    return mlir::Type();
  mlir::Type discr =
      mlir::IntegerType::get(&getContext(), type.getDiscrSizeInBits());
  std::optional<mlir::Type> result =
      buildPacked({*content, discr}, {0, *discrOffset}, *size, nullptr);
  return result ? *result : mlir::Type();
}

// Answers from the entries convertStruct left and never converts on demand, so a type this
// converter has not seen is fatal.
int64_t POPToLLVMTypeConverter::getRemappedFieldIndex(StructType type,
                                                      int64_t index) const {
  auto it = fieldMap.find({type, index});
  if (it == fieldMap.end())
    llvm::report_fatal_error(
        "struct type was not converted by this type converter");
  return it->second;
}

// An unresolved index width is reported here as a diagnostic and a failure, ahead of the
// converter's constructor, where it would be fatal.
mlir::FailureOr<TargetInfoAttr>
Q::BROX::lookupLoweringTarget(mlir::Operation *op) {
  TargetInfoAttr target = lookupTargetInfo(op);
  if (!target)
    return op->emitError("could not find an enclosing target specification");
  if (!target.resolveIndexBitWidth()) {
    // getParentOfType starts above `op`, so `op` itself has to be tested for being the module
    // first.
    auto module = mlir::dyn_cast<mlir::ModuleOp>(op);
    if (!module)
      module = op->getParentOfType<mlir::ModuleOp>();
    return (module ? module.getOperation() : op)
        ->emitError("target specification has an unusable index width");
  }
  return target;
}

// Looks through pairs of one-to-one casts that lead from a type back to itself, A to B to A, and
// repeats on the value beneath. The casts stay in the IR; only the value to use changes.
mlir::Value Q::BROX::squashPointlessCasts(mlir::Value value) {
  auto outer = value.getDefiningOp<mlir::UnrealizedConversionCastOp>();
  if (!outer || outer->getNumOperands() != 1 || outer->getNumResults() != 1)
    return value;
  auto inner =
      outer->getOperand(0).getDefiningOp<mlir::UnrealizedConversionCastOp>();
  if (!inner || inner->getNumOperands() != 1 || inner->getNumResults() != 1)
    return value;
  mlir::Value original = inner->getOperand(0);
  if (original.getType() != value.getType())
    return value;
  return squashPointlessCasts(original);
}

// An LLVM call yields at most one value, so several results come back as one struct and are taken
// apart here. Result i is read from element i with no remapping, so that struct must not hold
// padding elements between the results.
void Q::BROX::replaceCallWithLLVMCall(mlir::RewriterBase &rewriter,
                                      mlir::Operation *op,
                                      mlir::LLVM::CallOp call) {
  if (op->getNumResults() <= 1) {
    rewriter.replaceOp(op, call->getResults());
    return;
  }
  llvm::SmallVector<mlir::Value> results;
  results.reserve(op->getNumResults());
  for (unsigned i = 0, e = op->getNumResults(); i != e; ++i)
    results.push_back(mlir::LLVM::ExtractValueOp::create(
        rewriter, op->getLoc(), call.getResult(), llvm::ArrayRef<int64_t>{i}));
  rewriter.replaceOp(op, results);
}
