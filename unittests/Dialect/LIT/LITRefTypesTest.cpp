//===- LITRefTypesTest.cpp ------------------------------------------------===//
//
// References and reference packs: their queries and derived types, the
// pack invariant with its messages, and the other value attributes.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITDialect.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/Interp/IR/InterpreterAttrs.h"

#include "mlir/IR/Builders.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

using namespace mlir;
using namespace Q::Testing;
namespace LIT = Q::BROX::LIT;
using Q::BROX::ArgConvention;

namespace {

// Builds reference and reference-pack types over 32- and 64-bit integers and checks what they
// answer when queried, converted or built from wrong operands. The helpers supply the operands: a
// named origin parameter, a constant list of types, and a pack joining the two at address space 0.
// Expected failures go through diagnose(), which turns a getChecked call into its message text, so
// a valid construction compares equal to the empty string. Types and attributes are uniqued per
// context, so EXPECT_EQ on two of them compares identity and both sides must come from the
// fixture's context.
class LITRefTypesTest : public DialectTestFixture {
protected:
  // MLIR cannot create a type or attribute of a dialect that is not loaded, so this has to happen
  // before a test body calls a helper.
  LITRefTypesTest() { context.getOrLoadDialect<LIT::LITDialect>(); }

  // The result is a symbolic parameter reference, not a concrete origin. Mutability lives in its
  // type, so origin("a", true) and origin("a", false) are two different attributes in spite of the
  // shared name.
  TypedAttr origin(llvm::StringRef name, bool isMutable) {
    return Q::BROX::ParamDeclRefAttr::get(
        StringAttr::get(&context, name),
        LIT::OriginType::get(&context, isMutable));
  }
  Type i32() { return IntegerType::get(&context, 32); }
  Type i64() { return IntegerType::get(&context, 64); }
  // A parameter list holds values, so each type is first wrapped as an attribute of type TypeType.
  // The list type is passed explicitly, which lets an empty `types` still produce a well-typed
  // list.
  TypedAttr typeList(llvm::ArrayRef<Type> types) {
    auto typeType = Q::BROX::TypeType::get(&context);
    llvm::SmallVector<TypedAttr> values;
    for (Type type : types)
      values.push_back(Q::BROX::TypeParamAttr::get(type, typeType));
    return Q::BROX::ParamListAttr::get(&context, values,
                                       Q::BROX::ParamListType::get(typeType));
  }
  // `variadic` may be a constant from typeList() or a symbolic parameter of list type; the tests
  // use both to reach resolved and unresolved packs.
  LIT::RefPackType pack(TypedAttr variadic, TypedAttr origin) {
    return LIT::RefPackType::get(
        variadic, origin,
        TypedAttr(IntegerAttr::get(IndexType::get(&context), 0)));
  }
};

TEST_F(LITRefTypesTest, ReferenceQueries) {
  auto ref = LIT::RefType::get(i32(), origin("a", true), 0u);
  EXPECT_TRUE(ref.isDefaultAddrSpace());
  EXPECT_TRUE(ref.isMutableKnown(true));
  EXPECT_EQ(ref.getMutabilityClass(), LIT::MutabilityClass::Mutable);
  EXPECT_EQ(ref.getOriginType(), LIT::OriginType::get(&context, true));
  EXPECT_FALSE(
      LIT::RefType::get(i32(), origin("a", true), 1u).isDefaultAddrSpace());
  // A reference already writable stays the same instance.
  EXPECT_EQ(ref.getWithMutability(true), ref);
  // Going from writable to read-only keeps the same origin and wraps it in a mutability cast; the
  // result does not become origin("a", false).
  auto readOnly = ref.getWithMutability(false);
  EXPECT_TRUE(readOnly.isMutableKnown(false));
  EXPECT_EQ(readOnly.getOrigin(),
            LIT::OriginMutCastAttr::get(origin("a", true), false));
  EXPECT_EQ(ref.getWithElement(i64()).getElementType(), i64());
  auto pointer = ref.getAsPointerType();
  EXPECT_EQ(pointer.getElementType(), i32());
  auto any = LIT::RefType::getAnyOrigin(i32(), false);
  EXPECT_EQ(any.getOrigin(), LIT::AnyOriginAttr::get(&context, false));
  // Read and owned arguments are their own type; the others are seen
  // through the reference.
  EXPECT_EQ(LIT::RefType::stripRefConvention(ref, ArgConvention::read), ref);
  EXPECT_EQ(LIT::RefType::stripRefConvention(ref, ArgConvention::owned), ref);
  EXPECT_EQ(LIT::RefType::stripRefConvention(ref, ArgConvention::mut), i32());
  EXPECT_EQ(LIT::RefType::stripRefConvention(ref, ArgConvention::ref), i32());
  EXPECT_EQ(LIT::RefType::stripRefConvention(ref, ArgConvention::byref_result),
            i32());
  // The address space here is a valid index 0, so the i32 constant passed as origin is the only
  // operand that can be rejected.
  EXPECT_EQ(diagnose([&](auto emitError) {
              return LIT::RefType::getChecked(
                  emitError, &context, i32(),
                  TypedAttr(IntegerAttr::get(i32(), 1)),
                  TypedAttr(IntegerAttr::get(IndexType::get(&context), 0)));
            }),
            "reference origin must be an origin value");
  // The reverse case: the origin is valid and the address space is an integer, but of type i32
  // instead of index.
  EXPECT_EQ(diagnose([&](auto emitError) {
              return LIT::RefType::getChecked(
                  emitError, &context, i32(), origin("a", true),
                  TypedAttr(IntegerAttr::get(i32(), 1)));
            }),
            "reference address space must be an index value");
}

TEST_F(LITRefTypesTest, PackQueries) {
  auto resolved = pack(typeList({i32(), i64()}), origin("a", false));
  ASSERT_TRUE(resolved.getVariadicIfResolved());
  // The pack supplies origin and address space, and the caller only the element type, so the
  // elements of one pack share both.
  EXPECT_EQ(resolved.getElementRefTypeFor(i32()),
            LIT::RefType::get(i32(), resolved.getOrigin(),
                              resolved.getAddressSpace()));
  EXPECT_EQ(resolved.getParamListElementType(),
            Q::BROX::TypeType::get(&context));
  // "Ts" has the right list type but stands for a parameter whose elements are unknown, so there
  // is no constant to resolve to.
  auto symbolic =
      pack(Q::BROX::ParamDeclRefAttr::get(
               StringAttr::get(&context, "Ts"),
               Q::BROX::ParamListType::get(Q::BROX::TypeType::get(&context))),
           origin("a", false));
  EXPECT_FALSE(symbolic.getVariadicIfResolved());
}

TEST_F(LITRefTypesTest, PackInvariant) {
  auto type = pack(typeList({i32(), i64()}), origin("a", false));
  // Takes the reference type from the pack itself, so origin and address space match and a test
  // can only go wrong in the element type or the count.
  auto stored = [&](Type element, int64_t value) {
    return TypedAttr(Q::StoreToMemAttr::get(
        IntegerAttr::get(element, value), type.getElementRefTypeFor(element)));
  };
  // The parameter `type` hides the outer one on purpose of use: the same lambda also checks the
  // symbolic pack below.
  auto check = [&](llvm::ArrayRef<TypedAttr> values, LIT::RefPackType type) {
    return diagnose([&](auto emitError) {
      return LIT::RefPackAttr::getChecked(emitError, values, type);
    });
  };
  EXPECT_EQ(check({stored(i32(), 1), stored(i64(), 2)}, type), "");
  EXPECT_EQ(check({stored(i32(), 1), stored(i64(), 2), stored(i64(), 3)}, type),
            "pack attribute type requires 2 elements, but got 3");
  // Elements are numbered from zero: the second value refers to an i32 where the list has i64, so
  // the message names element #1.
  EXPECT_EQ(check({stored(i32(), 1), stored(i32(), 2)}, type),
            "pack attribute element #1 has type '!lit.ref<i32, imm a>' but "
            "expected #brox.type<i64> : !brox.type");
  auto symbolic =
      pack(Q::BROX::ParamDeclRefAttr::get(
               StringAttr::get(&context, "Ts"),
               Q::BROX::ParamListType::get(Q::BROX::TypeType::get(&context))),
           origin("a", false));
  // rfind with position 0 can match only at the start, so a result of 0 means the message has this
  // prefix. The printed attribute after it is left uncompared.
  EXPECT_EQ(
      check({}, symbolic)
          .rfind("pack attribute expected a variadic constant, but got ", 0),
      0u);
  // Zero values against a zero-element list satisfy the count rule, and the result counts as a
  // simple constant.
  auto empty = LIT::RefPackAttr::get({}, pack(typeList({}), origin("a", true)));
  EXPECT_TRUE(Q::BROX::ParameterAttr::isSimpleConstant(empty));
  // A pack rebuilt after substitution never asserts.
  auto full = LIT::RefPackAttr::get({stored(i32(), 1), stored(i64(), 2)}, type);
  EXPECT_EQ(rebuiltFromWalk(full), full);
}

TEST_F(LITRefTypesTest, OtherValues) {
  auto ellipsis = LIT::EllipsisAttr::get(&context);
  EXPECT_EQ(ellipsis, LIT::EllipsisAttr::get(&context));
  EXPECT_EQ(ellipsis.getType(), LIT::EllipsisType::get(&context));
  // The trailing `: i32` leaves no trace: parsing yields the same uniqued attribute, whose type is
  // still EllipsisType.
  EXPECT_EQ(parseAttr("#lit<ellipsis> : i32"), ellipsis);
  auto unpacked =
      llvm::cast<LIT::UnpackedAttr>(parseAttr("#lit.unpacked<:i32 5, kw>"));
  EXPECT_TRUE(unpacked.getKwOnly());
  EXPECT_TRUE(llvm::isa<NoneType>(unpacked.getType()));
  EXPECT_FALSE(
      llvm::cast<LIT::UnpackedAttr>(parseAttr("#lit.unpacked<:i32 5, pos>"))
          .getKwOnly());
  auto alias = llvm::cast<LIT::UnresolvedAliasValueAttr>(
      parseAttr("#lit<unresolved.alias>"));
  EXPECT_TRUE(llvm::isa<NoneType>(alias.getType()));
  auto symbol = LIT::SymbolAttr::get(FlatSymbolRefAttr::get(&context, "f"));
  // The wrapped symbol reference has to be visible to attribute walks; it is the one thing visited
  // here and prints as "@f".
  EXPECT_EQ(walked(symbol), std::vector<std::string>{"@f"});
}

} // namespace
