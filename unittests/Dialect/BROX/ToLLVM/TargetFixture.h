//===- TargetFixture.h - Targets for the lowering's tests -------*- C++ -*-===//

#ifndef UNITTESTS_DIALECT_BROX_TOLLVM_TARGETFIXTURE_H
#define UNITTESTS_DIALECT_BROX_TOLLVM_TARGETFIXTURE_H

#include "Dialect/Q/IR/DataLayout.h"
#include "Dialect/Q/IR/QAttrs.h"

#include "mlir/Dialect/LLVMIR/LLVMTypes.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinTypes.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

namespace Q::Testing {

/// The data layouts clang uses for these triples.
inline constexpr const char *kX86_64Layout =
    "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:"
    "64-S128";
// `i8:8:32` and `i16:16:32` raise only the preferred alignment; the ABI alignment that places
// struct fields stays at 1 and 2 bytes.
inline constexpr const char *kAArch64Layout =
    "e-m:e-p270:32:32-p271:32:32-p272:64:64-i8:8:32-i16:16:32-i64:64-i128:128-"
    "n32:64-S128-Fn32";

// Adds target descriptions and short type builders to the dialect fixture. The types they build
// belong to the fixture's context, so they must not be mixed with those of another context.
class TargetFixture : public DialectTestFixture {
protected:
  TargetFixture() : builder(&context) {}

  TargetInfoAttr getTarget(llvm::StringRef triple, llvm::StringRef layout,
                           llvm::StringRef arch = "",
                           llvm::StringRef features = "",
                           llvm::StringRef tuneCpu = "") {
    // A layout that does not parse is recorded as a failure, but the function still returns a
    // target, with a default layout, because a non-void function cannot use ASSERT.
    ErrorOr<DataLayout> dl = DataLayout::parse(layout);
    EXPECT_TRUE(dl) << dl.getError();
    return TargetInfoAttr::get(&context, llvm::Triple(triple), arch, "default",
                               features, dl ? dl.takeValue() : DataLayout(),
                               llvm::Reloc::Static, 0, std::nullopt, tuneCpu,
                               "", "");
  }
  TargetInfoAttr getX86_64() {
    return getTarget("x86_64-unknown-linux-gnu", kX86_64Layout);
  }
  TargetInfoAttr getAArch64() {
    return getTarget("aarch64-unknown-linux-gnu", kAArch64Layout);
  }

  mlir::Type i(unsigned width) { return builder.getIntegerType(width); }
  mlir::Type f32() { return builder.getF32Type(); }
  mlir::Type f64() { return builder.getF64Type(); }
  // LLVM pointers are opaque, so the address space is all that tells two of them apart.
  mlir::Type ptr(unsigned addrSpace = 0) {
    return mlir::LLVM::LLVMPointerType::get(&context, addrSpace);
  }
  mlir::Type vec(int64_t count, mlir::Type element) {
    return mlir::VectorType::get({count}, element);
  }
  mlir::Type arr(mlir::Type element, unsigned count) {
    return mlir::LLVM::LLVMArrayType::get(element, count);
  }
  // A literal struct is identified by its fields, not by a name. It is not packed, so LLVM adds
  // padding by itself, unlike the packed structs the converter produces.
  mlir::LLVM::LLVMStructType st(llvm::ArrayRef<mlir::Type> fields) {
    return mlir::LLVM::LLVMStructType::getLiteral(&context, fields);
  }

  // Refers to the context of the base class, which is constructed before this member.
  mlir::Builder builder;
};

} // namespace Q::Testing

#endif // UNITTESTS_DIALECT_BROX_TOLLVM_TARGETFIXTURE_H
