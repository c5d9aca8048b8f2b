//===- TargetInfoAttrStorage.h - Target attribute storage ------*- C++ -*-===//
//
// What the generated definitions of `TargetInfoAttr` need besides the
// generated code itself: the uniqued storage and the parsers of the
// parameters that have no parser of their own in MLIR.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_LIB_QDIALECT_TARGETINFOATTRSTORAGE_H
#define SUPPORT_LIB_QDIALECT_TARGETINFOATTRSTORAGE_H

#include "Dialect/Q/IR/QAttrs.h"
#include "Support/ErrorOr.h"

#include "mlir/IR/AttributeSupport.h"
#include "mlir/IR/OpImplementation.h"
#include "mlir/Support/LLVM.h"

#include <cstdint>
#include <optional>
#include <tuple>

namespace Q::detail {

/// The key of a target. Triples that normalize to the same text are one key;
/// the triple kept is the one the first attribute was created with.
struct TargetInfoAttrStorage : public mlir::AttributeStorage {
  using KeyTy = std::tuple<llvm::Triple, llvm::StringRef, llvm::StringRef,
                           llvm::StringRef, DataLayout, llvm::Reloc::Model,
                           int64_t, std::optional<int64_t>, llvm::StringRef,
                           llvm::StringRef, llvm::StringRef>;

  explicit TargetInfoAttrStorage(KeyTy &&key)
      : triple(std::move(std::get<0>(key))), arch(std::get<1>(key)),
        stdlib_plugin(std::get<2>(key)), features(std::get<3>(key)),
        data_layout(std::move(std::get<4>(key))),
        relocation_model(std::get<5>(key)), simd_bit_width(std::get<6>(key)),
        index_bit_width(std::get<7>(key)), tune_cpu(std::get<8>(key)),
        accelerator_arch(std::get<9>(key)), abi(std::get<10>(key)) {}

  KeyTy getAsKey() const {
    return KeyTy(triple, arch, stdlib_plugin, features, data_layout,
                 relocation_model, simd_bit_width, index_bit_width, tune_cpu,
                 accelerator_arch, abi);
  }

  bool operator==(const KeyTy &key) const {
    // Compared last: normalizing parses the triple again.
    return arch == std::get<1>(key) && stdlib_plugin == std::get<2>(key) &&
           features == std::get<3>(key) && data_layout == std::get<4>(key) &&
           relocation_model == std::get<5>(key) &&
           simd_bit_width == std::get<6>(key) &&
           index_bit_width == std::get<7>(key) &&
           tune_cpu == std::get<8>(key) &&
           accelerator_arch == std::get<9>(key) && abi == std::get<10>(key) &&
           triple.normalize() == std::get<0>(key).normalize();
  }

  static llvm::hash_code hashKey(const KeyTy &key) {
    return llvm::hash_combine(
        std::get<0>(key).normalize(), std::get<1>(key), std::get<2>(key),
        std::get<3>(key), std::get<4>(key), std::get<5>(key), std::get<6>(key),
        std::get<7>(key), std::get<8>(key), std::get<9>(key),
        std::get<10>(key));
  }

  static TargetInfoAttrStorage *
  construct(mlir::AttributeStorageAllocator &allocator, KeyTy &&key) {
    for (llvm::StringRef *text :
         {&std::get<1>(key), &std::get<2>(key), &std::get<3>(key),
          &std::get<8>(key), &std::get<9>(key), &std::get<10>(key)})
      *text = allocator.copyInto(*text);
    return new (allocator.allocate<TargetInfoAttrStorage>())
        TargetInfoAttrStorage(std::move(key));
  }

  // Named as the attribute's parameters: the generated accessors read them.
  llvm::Triple triple;
  llvm::StringRef arch;
  llvm::StringRef stdlib_plugin;
  llvm::StringRef features;
  DataLayout data_layout;
  llvm::Reloc::Model relocation_model;
  int64_t simd_bit_width;
  std::optional<int64_t> index_bit_width;
  llvm::StringRef tune_cpu;
  llvm::StringRef accelerator_arch;
  llvm::StringRef abi;
};

/// Why a target's widths are impossible, naming the parameter and its value,
/// or success: an index width, when given, is 1 to 64 bits, and a SIMD width
/// is 0 ("not stated") or whole bytes up to 65536 bits.
ErrorOrSuccess checkTargetWidths(int64_t simdBitWidth,
                                 std::optional<int64_t> indexBitWidth);

/// A string literal holding a target triple.
mlir::FailureOr<llvm::Triple> parseTriple(mlir::AsmParser &parser);

/// A string literal holding a data layout string; a bad layout is reported
/// where the literal begins.
mlir::FailureOr<DataLayout> parseDataLayout(mlir::AsmParser &parser);

/// A string literal holding a relocation model name. An unknown name adds no
/// message of its own: the parameter's message says what was expected.
mlir::FailureOr<llvm::Reloc::Model>
parseRelocationModel(mlir::AsmParser &parser);

} // namespace Q::detail

#endif // SUPPORT_LIB_QDIALECT_TARGETINFOATTRSTORAGE_H
