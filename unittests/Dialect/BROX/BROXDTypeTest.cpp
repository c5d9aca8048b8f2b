//===- BROXDTypeTest.cpp --------------------------------------------------===//

#include "Dialect/BROX/IR/BROXDType.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/MLIRContext.h"

#include "gtest/gtest.h"

#include <string>

using namespace Q;
using namespace Q::BROX;

namespace {

// Ties each dtype to its IR name and its language name, and shows that only the IR name is parsed.
// Where the two are equal, as for `bool`, `si1` or `complex<f32>`, there is no separate language
// spelling to refuse.
TEST(BROXDTypeTest, Names) {
  struct Case {
    BROXDType dtype;
    llvm::StringRef irName;
    llvm::StringRef languageName;
  };
  // The small integers are uneven: `ui1`, `ui2` and `ui4` have language names with a leading
  // underscore, while `si1`, `si2` and `si4` keep the IR name. `invalid` is a dtype with a
  // readable name, which is not the same as the empty result for text that names none.
  Case cases[] = {
      {BROXDType::getAddress(), "address", "address"},
      {BROXDType::getIndex(), "index", "int"},
      {BROXDType::getUIndex(), "uindex", "uint"},
      {DType::Bool, "bool", "bool"},
      {DType::Invalid, "invalid", "invalid"},
      {DType::UI1, "ui1", "_uint1"},
      {DType::SI1, "si1", "si1"},
      {DType::UI2, "ui2", "_uint2"},
      {DType::SI2, "si2", "si2"},
      {DType::UI4, "ui4", "_uint4"},
      {DType::SI4, "si4", "si4"},
      {DType::UI8, "ui8", "uint8"},
      {DType::SI8, "si8", "int8"},
      {DType::UI16, "ui16", "uint16"},
      {DType::SI16, "si16", "int16"},
      {DType::UI32, "ui32", "uint32"},
      {DType::SI32, "si32", "int32"},
      {DType::UI64, "ui64", "uint64"},
      {DType::SI64, "si64", "int64"},
      {DType::UI128, "ui128", "uint128"},
      {DType::SI128, "si128", "int128"},
      {DType::UI256, "ui256", "uint256"},
      {DType::SI256, "si256", "int256"},
      {DType::F4E2M1FN, "f4e2m1fn", "float4_e2m1fn"},
      {DType::F6E2M3FN, "f6e2m3fn", "float6_e2m3fn"},
      {DType::F6E3M2FN, "f6e3m2fn", "float6_e3m2fn"},
      {DType::F8E8M0FNU, "f8e8m0fnu", "float8_e8m0fnu"},
      {DType::F8E3M4, "f8e3m4", "float8_e3m4"},
      {DType::F8E4M3FN, "f8e4m3fn", "float8_e4m3fn"},
      {DType::F8E4M3FNUZ, "f8e4m3fnuz", "float8_e4m3fnuz"},
      {DType::F8E5M2, "f8e5m2", "float8_e5m2"},
      {DType::F8E5M2FNUZ, "f8e5m2fnuz", "float8_e5m2fnuz"},
      {DType::F16, "f16", "float16"},
      {DType::BF16, "bf16", "bfloat16"},
      {DType::F32, "f32", "float32"},
      {DType::F64, "f64", "float64"},
      {DType::getComplex(DType::F32), "complex<f32>", "complex<f32>"},
      {DType::getComplex(DType::SI8), "complex<si8>", "complex<si8>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.irName.str());
    EXPECT_EQ(c.dtype.getAsString(), c.irName);
    EXPECT_EQ(c.dtype.getAsString(/*languageForm=*/true), c.languageName);
    // Every IR name reads back; no language name that differs from it does.
    EXPECT_EQ(BROXDType::getFromString(c.irName), std::optional(c.dtype));
    // Equal names must be skipped, because they do read back, as the check above requires.
    if (c.languageName != c.irName)
      EXPECT_EQ(BROXDType::getFromString(c.languageName), std::nullopt);
  }
  EXPECT_EQ(BROXDType::getFromString("int"), std::nullopt);
  // Parsing is case-sensitive, and the empty string below names no dtype.
  EXPECT_EQ(BROXDType::getFromString("Index"), std::nullopt);
  EXPECT_EQ(BROXDType::getFromString(""), std::nullopt);
  // Fixes the numeric code of `index` at 3, so renumbering the codes breaks this test.
  EXPECT_EQ(BROXDType::getFromString("index"), BROXDType(3));
}

// The predicates overlap. `isIntLike` covers bool, the index-like dtypes and the sized integers,
// while `isInt` covers only the last. `address` and `uindex` count as unsigned, `index` and `bool`
// do not. A complex dtype is in none of these classes, whatever its element is.
TEST(BROXDTypeTest, Classes) {
  struct Case {
    BROXDType dtype;
    bool intLike, isInt, isFloat, isUnsigned, indexLike;
  };
  Case cases[] = {
      {DType::Invalid, false, false, false, false, false},
      {DType::Bool, true, false, false, false, false},
      {BROXDType::getAddress(), true, false, false, true, true},
      {BROXDType::getIndex(), true, false, false, false, true},
      {BROXDType::getUIndex(), true, false, false, true, true},
      {DType::UI8, true, true, false, true, false},
      {DType::SI256, true, true, false, false, false},
      {DType::F16, false, false, true, false, false},
      {DType::F8E8M0FNU, false, false, true, false, false},
      {DType::getComplex(DType::SI8), false, false, false, false, false},
      {DType::getComplex(DType::UI8), false, false, false, false, false},
      {DType::getComplex(DType::F32), false, false, false, false, false},
      {BROXDType(uint8_t(70)), false, false, false, false, false},
      {BROXDType(uint8_t(5)), false, false, false, false, false},
  };
  // The dtype's own name is the trace, so a failing row can be told from its neighbours.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.dtype.getAsString());
    EXPECT_EQ(c.dtype.isIntLike(), c.intLike);
    EXPECT_EQ(c.dtype.isInt(), c.isInt);
    EXPECT_EQ(c.dtype.isFloat(), c.isFloat);
    EXPECT_EQ(c.dtype.isUnsigned(), c.isUnsigned);
    EXPECT_EQ(c.dtype.isIndexLike(), c.indexLike);
  }
}

TEST(BROXDTypeTest, EquivalentBuiltinTypes) {
  // Only builtin types are made here, so a bare context is enough and no dialect has to be loaded.
  mlir::MLIRContext context;
  mlir::Builder b(&context);
  auto si = [&](unsigned w) {
    return mlir::IntegerType::get(&context, w, mlir::IntegerType::Signed);
  };
  auto ui = [&](unsigned w) {
    return mlir::IntegerType::get(&context, w, mlir::IntegerType::Unsigned);
  };
  struct Case {
    BROXDType dtype;
    mlir::Type type;
  };
  // A null type means that there is no counterpart. `index` and `uindex` share the builtin
  // `index`, so this mapping loses the sign and cannot be undone for `uindex`.
  Case cases[] = {
      {BROXDType::getIndex(), b.getIndexType()},
      {BROXDType::getUIndex(), b.getIndexType()},
      {BROXDType::getAddress(), {}},
      {DType::Invalid, {}},
      {DType::Bool, b.getI1Type()},
      {DType::SI1, si(1)},
      {DType::UI1, ui(1)},
      {DType::SI8, si(8)},
      {DType::UI64, ui(64)},
      {DType::SI256, si(256)},
      {DType::F4E2M1FN, b.getType<mlir::Float4E2M1FNType>()},
      {DType::F8E8M0FNU, b.getType<mlir::Float8E8M0FNUType>()},
      {DType::F16, b.getF16Type()},
      {DType::BF16, b.getBF16Type()},
      {DType::F32, b.getF32Type()},
      {DType::F64, b.getF64Type()},
      // Complex codes share the integer and float ranges' high bits.
      {DType::getComplex(DType::SI8), {}},
      {DType::getComplex(DType::UI64), {}},
      {DType::getComplex(DType::F32), {}},
      {DType::getComplex(DType::BF16), {}},
      // Codes of neither table.
      {BROXDType(uint8_t(5)), {}},
      {BROXDType(uint8_t(67)), {}},
      {BROXDType(uint8_t(0x80 | 0x12)), {}},
      {BROXDType(uint8_t(0xFF)), {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.dtype.getAsString());
    EXPECT_EQ(c.dtype.getEquivalentBuiltinType(&context), c.type);
  }
  // Every code: a builtin type exists exactly for bool, index, uindex and the
  // integer and float dtypes, and it maps back.
  for (unsigned code = 0; code < 256; ++code) {
    BROXDType dtype(static_cast<uint8_t>(code));
    mlir::Type type = dtype.getEquivalentBuiltinType(&context);
    bool expected = dtype.isBool() || dtype.isIndex() || dtype.isUIndex() ||
                    dtype.isInt() || dtype.isFloat();
    EXPECT_EQ(static_cast<bool>(type), expected) << code;
    // `uindex` maps to `index`, which reads back as the signed `index`, so the way back is checked
    // for the others only.
    if (type && !dtype.isUIndex())
      EXPECT_EQ(BROXDType::getEquivalentDType(type).first, dtype) << code;
  }
}

// The result is a pair of dtype and lane count. A scalar has no count at all, which differs from a
// count of one.
TEST(BROXDTypeTest, EquivalentDTypes) {
  mlir::MLIRContext context;
  mlir::Builder b(&context);
  struct Case {
    mlir::Type type;
    BROXDType dtype;
    std::optional<int64_t> count;
  };
  // The two halves are independent: `vector<4xindex>` reports four lanes although its element
  // gives an invalid dtype. Signless `i32` is invalid because it has no sign to choose a dtype by,
  // while `i1` is taken as `bool`.
  Case cases[] = {
      {b.getIndexType(), BROXDType::getIndex(), std::nullopt},
      {mlir::VectorType::get({4}, b.getIndexType()), DType::Invalid, 4},
      {b.getI1Type(), DType::Bool, std::nullopt},
      {b.getI32Type(), DType::Invalid, std::nullopt},
      {mlir::IntegerType::get(&context, 16, mlir::IntegerType::Signed),
       DType::SI16, std::nullopt},
      {mlir::VectorType::get({8}, b.getF32Type()), DType::F32, 8},
      {b.getNoneType(), DType::Invalid, std::nullopt},
  };
  for (const Case &c : cases) {
    auto [dtype, count] = BROXDType::getEquivalentDType(c.type);
    EXPECT_EQ(dtype, c.dtype);
    EXPECT_EQ(count, c.count);
  }
}

// The debug name is the prefix `brox.dtype.` followed by the IR name, so `index` appears as
// `index` and not as its language name `int`.
TEST(BROXDTypeTest, DebugInfoEncodingNames) {
  EXPECT_EQ(DebugInfoEncoding::getBROXDTypeAsString(BROXDType::getIndex()),
            "brox.dtype.index");
  EXPECT_EQ(DebugInfoEncoding::getBROXDTypeAsString(DType::SI32),
            "brox.dtype.si32");
  EXPECT_EQ(DebugInfoEncoding::getBROXDTypeAsString(DType::F32),
            "brox.dtype.f32");
}

} // namespace
