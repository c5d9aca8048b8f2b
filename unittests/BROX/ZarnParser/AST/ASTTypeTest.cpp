//===- ASTTypeTest.cpp - Structural queries of the type view --------------===//

#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXUtils.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITFnTypes.h"

#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/BuiltinTypes.h"
#include "llvm/Support/SourceMgr.h"

#include "gtest/gtest.h"

#include <memory>

using namespace Q::BROX;
using namespace Q::BROX::LIT;

namespace {

// Builds types and attributes by hand or from parsed text in one MLIR context, then checks what
// the ASTType view answers about them: meta types, bindings, equality, origins, variadic shapes
// and result types. No test here registers a declaration with the SharedState, so queries that
// take the state are tried where a lookup finds nothing. A query that does not apply answers in
// one of three ways, which the tests keep apart: an empty or false result, a reported diagnostic,
// or a stop with a message, checked by a death test.
class ASTTypeTest : public Q::Testing::DialectTestFixture {
protected:
  // The base fixture, and with it the context, is constructed first. The state must share that
  // context: MLIR uniques types per context and compares them by pointer, so types from another
  // context would never be equal.
  ASTTypeTest() {
    ParserConfig config;
    config.context = &context;
    state = std::make_unique<SharedState>(sourceMgr, config);
  }

  mlir::Type index() { return mlir::IndexType::get(&context); }
  // Equal values give the same uniqued attribute, so a test can build the expected binding anew
  // and compare it with EXPECT_EQ.
  mlir::TypedAttr indexValue(int64_t value) {
    return mlir::IntegerAttr::get(index(), value);
  }
  // The cast asserts on a null or different type, so a mistake in the text stops here and not in a
  // later query.
  LIT::StructType structOf(llvm::StringRef text) {
    return llvm::cast<LIT::StructType>(parseType(text));
  }
  // Turns a type into the value form that a parameter list holds. ViewsOfValues checks that
  // viewing such a value leads back to the type.
  mlir::TypedAttr typeValue(mlir::Type type) {
    return ASTType(type).getPValue();
  }
  /// A value written as the alias `name` of `expanded`.
  mlir::TypedAttr aliasOf(llvm::StringRef name, mlir::TypedAttr expanded) {
    // The reference takes the type of the expanded value, so the name and what it stands for agree
    // in type.
    return SugarAttr::getAlias(ParamDeclRefAttr::get(name, expanded.getType()),
                               expanded);
  }
  // Mutability is part of the origin's type, so the same name with another flag is a different
  // value. Repeated calls with the same arguments give the same attribute, which the expectations
  // rely on.
  mlir::TypedAttr origin(llvm::StringRef name, bool isMutable = true) {
    return ParamDeclRefAttr::get(name, OriginType::get(&context, isMutable));
  }

  llvm::SourceMgr sourceMgr;
  // Declared after the source manager it is built with, so it is destroyed before it.
  std::unique_ptr<SharedState> state;
};

TEST_F(ASTTypeTest, ViewsOfValues) {
  // A null value gives an empty view, unlike the index value at the end of this test, which is a
  // value but not a type.
  EXPECT_FALSE(ASTType(mlir::TypedAttr()));
  mlir::Type i32 = mlir::IntegerType::get(&context, 32);
  EXPECT_EQ(ASTType(typeValue(i32)).getMlirType(), i32);
  auto foo = structOf("!lit.struct<@Foo>");
  EXPECT_EQ(ASTType(typeValue(foo)).getMlirType(), foo);
  // Viewing the number 1 as a type breaks the constructor's precondition and stops the process, so
  // the check runs as a death test in a child process.
  EXPECT_DEATH((void)ASTType(indexValue(1)),
               "parameter expr must be a type expression");
}

TEST_F(ASTTypeTest, MetaTypesAndBindings) {
  auto foo = structOf("!lit.struct<@Foo<:index 3>>");
  EXPECT_FALSE(ASTType().extractMetaType());
  EXPECT_EQ(ASTType(foo).extractMetaType(), MetaType::get(foo));
  mlir::Type i32 = mlir::IntegerType::get(&context, 32);
  // A type that is not a struct gets a different kind of meta type, not a MetaType around i32.
  EXPECT_TRUE(llvm::isa<NonStructTypeType>(ASTType(i32).extractMetaType()));

  // Asserted, not just expected, because the next line indexes the first binding.
  ASSERT_EQ(ASTType(foo).getParamBindings().size(), 1u);
  EXPECT_EQ(ASTType(foo).getParamBindings()[0], indexValue(3));
  // The meta type of a struct meta type reaches the same bindings.
  EXPECT_EQ(ASTType(MetaType::get(foo)).getParamBindings(),
            ASTType(foo).getParamBindings());
  EXPECT_TRUE(ASTType(i32).getParamBindings().empty());
  // The struct has a signature although its text writes none; i32 has none to give.
  EXPECT_TRUE(ASTType(foo).getSignature());
  EXPECT_FALSE(ASTType(i32).getSignature());

  // The defining type is found directly or through one meta type layer. A builtin such as i32 is
  // defined by no declaration and gives null.
  EXPECT_EQ(ASTType::getDeclDefineType(foo), foo);
  EXPECT_EQ(ASTType::getDeclDefineType(MetaType::get(foo)), foo);
  EXPECT_FALSE(ASTType::getDeclDefineType(i32));
  // A run that knows no declaration names none.
  EXPECT_EQ(ASTType(foo).getDecl(*state), nullptr);
  // Without a declaration there is nothing to tell which parameters to open, so the struct comes
  // back with its binding 3 in place.
  EXPECT_EQ(ASTType(foo).getWithoutParameters(*state), ASTType(foo));
  EXPECT_FALSE(ASTType().getWithoutParameters(*state));

  EXPECT_FALSE(ASTType(foo).hasUnboundParameters());
  // The open binding comes with a signature that lists the type of the parameter still to be
  // bound, here one index.
  EXPECT_TRUE(ASTType(structOf("!lit.struct<@Foo<#brox.unbound : index>, "
                               "!lit.type_signature<index>>"))
                  .hasUnboundParameters());
}

TEST_F(ASTTypeTest, EqualityThroughAliasesAndUnboundParameters) {
  auto foo3 = structOf("!lit.struct<@Foo<:index 3>>");
  auto foo4 = structOf("!lit.struct<@Foo<:index 4>>");
  auto fooUnbound = structOf(
      "!lit.struct<@Foo<#brox.unbound : index>, !lit.type_signature<index>>");
  mlir::Type aliased = ParamType::get(aliasOf("MyFoo", typeValue(foo3)));
  // Guards the checks that follow: if the alias folded to the struct on creation, they would pass
  // without testing canonical equality.
  ASSERT_NE(aliased, mlir::Type(foo3));
  EXPECT_TRUE(ASTType(aliased).isEqualCanon(foo3));
  EXPECT_TRUE(ASTType(foo3).isEqualCanon(aliased));
  // Canonical equality looks through names, not bindings: 3 and 4 stay different.
  EXPECT_FALSE(ASTType(foo3).isEqualCanon(foo4));

  // The wildcard is on the receiver's side only.
  EXPECT_TRUE(ASTType(fooUnbound).isEqualAllowingUnbound(foo3, *state));
  EXPECT_FALSE(ASTType(foo3).isEqualAllowingUnbound(fooUnbound, *state));
  EXPECT_FALSE(ASTType(foo3).isEqualAllowingUnbound(foo4, *state));
  // This comparison sees through aliases as well, so it accepts what isEqualCanon accepts for the
  // same pair.
  EXPECT_TRUE(ASTType(foo3).isEqualAllowingUnbound(aliased, *state));

  EXPECT_TRUE(ASTType(NoneType::get(&context)).isNoneType());
  EXPECT_FALSE(ASTType(foo3).isNoneType());
  EXPECT_TRUE(
      ASTType(TypeCheckErrorType::get(&context)).isTypeCheckErrorType());
}

TEST_F(ASTTypeTest, BuiltinStructsAreKnownByDeclarationNotByName) {
  // A struct merely named like a builtin is an ordinary struct.
  auto origin = LIT::StructType::get(
      mlir::SymbolRefAttr::get(&context, "Origin"),
      {typeValue(NoneType::get(&context)), this->origin("o")},
      TypeSignatureType::get(&context));
  // The local variable hides the helper of the same name, hence the explicit this-> above. The
  // answer is no both when the state knows no such declaration and when there is no state to ask.
  EXPECT_FALSE(ASTType(origin).isOriginStruct(state.get()));
  EXPECT_FALSE(ASTType(origin).isOriginStruct(nullptr));
  auto typeList = structOf("!lit.struct<@TypeList<:index 3>>");
  // The binding 3 is not taken for a list just because the struct is called TypeList; both parts
  // of the result stay null.
  ASTType::ParameterListInfo info =
      ASTType(typeList).getParameterListInfo(state.get());
  EXPECT_FALSE(info.elementType);
  EXPECT_FALSE(info.paramList);
}

TEST_F(ASTTypeTest, OriginsOfValues) {
  mlir::TypedAttr plain = origin("o");
  // A value whose type is already an origin type is returned as it is, with no rebind around it.
  EXPECT_EQ(ASTType::extractOriginOf(plain, state.get()), plain);
  // A value that is no origin gives null and not a failure, so callers can use this as a test.
  EXPECT_FALSE(ASTType::extractOriginOf(indexValue(1), state.get()));

  // An origin whose type is written through an alias is rebound to the
  // canonical origin type.
  mlir::Type originType = OriginType::get(&context, true);
  mlir::Type aliasedType = ParamType::get(aliasOf("O", typeValue(originType)));
  // Makes sure the alias is still there; otherwise the value would take the unchanged path checked
  // above.
  ASSERT_FALSE(llvm::isa<OriginType>(aliasedType));
  auto aliased = ParamDeclRefAttr::get("p", aliasedType);
  mlir::TypedAttr rebound = ASTType::extractOriginOf(aliased, state.get());
  // Must stop the test on null, since the next line reads the type of the result.
  ASSERT_TRUE(rebound);
  EXPECT_EQ(rebound.getType(), originType);
  // The rebind folds into the reference seen at the canonical type.
  EXPECT_TRUE(isEqualCanon(rebound, mlir::TypedAttr(aliased)));
}

TEST_F(ASTTypeTest, References) {
  mlir::Type i32 = mlir::IntegerType::get(&context, 32);
  auto ref = RefType::get(i32, origin("o"), 0u);
  // Strips the reference and gives what it refers to; a type that is no reference gives null, as
  // the next check shows.
  EXPECT_EQ(ASTType(ref).getReferenceElementType(), i32);
  EXPECT_FALSE(ASTType(i32).getReferenceElementType());

  // The reference made for an argument gets an origin named after it with a backtick added, so
  // "self" becomes "self`". The flag decides the mutability of that origin's type.
  auto self = llvm::cast<RefType>(ASTType(i32).getRefForArgument("self", true));
  EXPECT_EQ(self.getElementType(), i32);
  EXPECT_TRUE(self.isDefaultAddrSpace());
  auto selfOrigin = llvm::cast<ParamDeclRefAttr>(self.getOrigin());
  EXPECT_EQ(selfOrigin.getName().getValue(), "self`");
  EXPECT_EQ(selfOrigin.getType(), OriginType::get(&context, true));
  // With the flag false the origin's type is the immutable one.
  auto unnamed = llvm::cast<RefType>(ASTType(i32).getRefForArgument("", false));
  auto unnamedOrigin = llvm::cast<ParamDeclRefAttr>(unnamed.getOrigin());
  EXPECT_EQ(unnamedOrigin.getName().getValue(), "`");
  EXPECT_EQ(unnamedOrigin.getType(), OriginType::get(&context, false));
}

TEST_F(ASTTypeTest, VariadicListsAndPacks) {
  auto a = structOf("!lit.struct<@A>");
  auto trait = TraitType::get(mlir::SymbolRefAttr::get(&context, "T"));
  // A struct value with a single boolean field set to true; the variadic queries read their flag
  // from it.
  auto flags = LITStructAttr::get({{mlir::StringAttr::get(&context, "flag"),
                                    SIMDAttr::getScalarBool(&context, true)}},
                                  structOf("!lit.struct<@Flags>"));
  auto list = LIT::StructType::get(
      mlir::SymbolRefAttr::get(&context, "VariadicList"),
      {UnboundAttr::get(a), origin("o"), UnboundAttr::get(a),
       UnboundAttr::get(trait), flags},
      TypeSignatureType::get(&context));
  // This query takes no state, so the answer comes from the struct's own parameters by position:
  // the second is the origin, the fourth the element type and the last the flag.
  ASTType::VariadicListInfo info = ASTType(list).getVariadicListInfo();
  EXPECT_TRUE(info.trailingFlag);
  EXPECT_EQ(info.origin, origin("o"));
  EXPECT_EQ(info.elementType, ASTType(UnboundAttr::get(trait)).getMlirType());
  // Combines two of the parts: a reference to the element type that carries the list's origin.
  auto elementRef = llvm::cast<RefType>(info.getElementRefType());
  EXPECT_EQ(elementRef.getElementType(), info.elementType);
  EXPECT_EQ(elementRef.getOrigin(), origin("o"));

  auto ref = RefType::get(list, origin("o"), 0u);
  // A reference to a list is not a list. The caller has to take its element type first, and this
  // message tells that mistake from a wrong struct.
  EXPECT_DEATH((void)ASTType(ref).getVariadicListInfo(),
               "looking at a RefType not a VariadicList");
  // The expected text is a regular expression, so the question mark is escaped.
  EXPECT_DEATH((void)ASTType(a).getVariadicListInfo(),
               "Not a VariadicList struct\\?");

  // In a pack the fourth parameter is typed by the meta type of the trait, where the list above
  // uses the trait itself.
  auto anyTrait = MetaType::get(trait);
  // The list is empty, but its element type still marks it as a list of types, which the pack type
  // needs.
  mlir::TypedAttr types = ParamListAttr::get(
      &context, {}, ParamListType::get(TypeType::get(&context)));
  auto pack = LIT::StructType::get(
      mlir::SymbolRefAttr::get(&context, "VariadicPack"),
      {UnboundAttr::get(a), origin("o"), UnboundAttr::get(a),
       UnboundAttr::get(anyTrait), types, flags, UnboundAttr::get(a)},
      TypeSignatureType::get(&context));
  // Without a state the query only hands out parts: the fifth of the seven parameters is the type
  // list, and the last two are returned unread.
  ASTType::VariadicPackInfo packInfo = ASTType(pack).getVariadicPackInfo();
  EXPECT_EQ(packInfo.typeList, types);
  EXPECT_EQ(packInfo.secondLastParam, mlir::TypedAttr(flags));
  EXPECT_EQ(packInfo.lastParam, UnboundAttr::get(a));
  // The overload with a state goes further and builds the reference pack type from the type list
  // and the origin.
  auto refPack =
      llvm::cast<RefPackType>(ASTType(pack).getVariadicPackInfo(*state));
  EXPECT_EQ(refPack.getVariadic(), types);
  EXPECT_EQ(refPack.getOrigin(), origin("o"));
  EXPECT_DEATH((void)ASTType(list).getVariadicPackInfo(),
               "Not a VariadicPack struct\\?");
  // Unlike the info queries, the shape queries answer false for a wrong type, a reference or a
  // plain struct, so they can be asked first.
  EXPECT_TRUE(ASTType(list).hasVariadicListShape());
  EXPECT_FALSE(ASTType(list).hasVariadicPackShape());
  EXPECT_TRUE(ASTType(pack).hasVariadicPackShape());
  EXPECT_FALSE(ASTType(pack).hasVariadicListShape());
  EXPECT_FALSE(ASTType(ref).hasVariadicListShape());
  EXPECT_FALSE(ASTType(a).hasVariadicPackShape());
}

// A pack declared over values, not types, is reported and gives no pack
// type instead of failing an internal check.
TEST_F(ASTTypeTest, APackOfValuesIsReported) {
  auto a = structOf("!lit.struct<@A>");
  auto trait = TraitType::get(mlir::SymbolRefAttr::get(&context, "T"));
  auto flags = LITStructAttr::get({{mlir::StringAttr::get(&context, "flag"),
                                    SIMDAttr::getScalarBool(&context, true)}},
                                  structOf("!lit.struct<@Flags>"));
  // Empty as in the test before, but over index and not over types. This is the one difference
  // that makes the pack malformed.
  mlir::TypedAttr values =
      ParamListAttr::get(&context, {}, ParamListType::get(index()));
  auto pack = LIT::StructType::get(
      mlir::SymbolRefAttr::get(&context, "VariadicPack"),
      {UnboundAttr::get(a), origin("o"), UnboundAttr::get(a),
       UnboundAttr::get(MetaType::get(trait)), values, flags,
       UnboundAttr::get(a)},
      TypeSignatureType::get(&context));
  // The shape check does not look at the element type of the list, so the pack passes it and fails
  // only when the pack type is built.
  ASSERT_TRUE(ASTType(pack).hasVariadicPackShape());
  std::vector<std::string> reports;
  // Returning success marks the diagnostic as handled, so it goes to no other handler. The handler
  // is removed when it leaves scope.
  mlir::ScopedDiagnosticHandler handler(&context, [&](mlir::Diagnostic &diag) {
    reports.push_back(diag.str());
    return mlir::success();
  });
  EXPECT_FALSE(ASTType(pack).getVariadicPackInfo(*state));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports.front(), "malformed 'VariadicPack': reference pack needs "
                             "a variadic of types");
}

TEST_F(ASTTypeTest, MaterializableOriginsAndSingletons) {
  mlir::Type i32 = mlir::IntegerType::get(&context, 32);
  EXPECT_FALSE(ASTType(RefType::get(i32, origin("o"), 0u))
                   .containsUnmaterializableOrigins(*state));
  // A field of a named origin still leads back to a name, so it counts as materializable like the
  // plain reference before it.
  auto field = llvm::cast<mlir::TypedAttr>(
      parseAttr("#lit.origin.field<#brox.param.decl.ref<\"a\"> : "
                "!lit.origin<true>, \"x\"> : !lit.origin<true>"));
  EXPECT_FALSE(ASTType(RefType::get(i32, field, 0u))
                   .containsUnmaterializableOrigins(*state));
  // An unknown origin names nothing to start from, and one such origin inside the reference is
  // enough for a yes.
  auto unknown = UnknownAttr::get(OriginType::get(&context, true));
  EXPECT_TRUE(ASTType(RefType::get(i32, unknown, 0u))
                  .containsUnmaterializableOrigins(*state));

  // Origin types and origin sets are singletons by their kind, so no declaration is consulted.
  EXPECT_TRUE(ASTType(OriginType::get(&context, true)).isSingleton(*state));
  EXPECT_TRUE(ASTType(OriginSetType::get(&context)).isSingleton(*state));
  EXPECT_FALSE(ASTType(i32).isSingleton(*state));
  // For a struct the answer depends on its declaration. With none registered the query stops the
  // process and does not guess.
  EXPECT_DEATH((void)ASTType(structOf("!lit.struct<@Foo>")).isSingleton(*state),
               "struct decl not found");
}

TEST_F(ASTTypeTest, ScalarBooleans) {
  EXPECT_TRUE(
      isSIMDOf<(unsigned char)1>(SIMDType::getScalarBoolType(&context)));
  EXPECT_TRUE(
      isScalarOf<(unsigned char)1>(SIMDType::getScalarBoolType(&context)));
  // Four lanes of Bool: isSIMDOf ignores the width, while isScalarOf also wants a single lane.
  auto wide = SIMDType::get(&context, 4, BROXDType(Q::DType::Bool));
  EXPECT_TRUE(isSIMDOf<(unsigned char)1>(wide));
  EXPECT_FALSE(isScalarOf<(unsigned char)1>(wide));
  // Here the width is one and only the element type, F64, makes the answer no.
  EXPECT_FALSE(isSIMDOf<(unsigned char)1>(
      SIMDType::get(&context, 1, BROXDType(Q::DType::F64))));
}

TEST_F(ASTTypeTest, UserResultTypes) {
  // The simple case: the function returns its i64 directly.
  auto generator = llvm::cast<GeneratorType>(parseType(
      "!brox.generator<<>!lit.fn<(i32) -> i64> metadata #brox.pog_list<[]>>"));
  EXPECT_EQ(ASTType(generator).getSignatureUserResultType().getMlirType(),
            mlir::IntegerType::get(&context, 64));
  // The function returns nothing and writes its result through the byref_result argument. The
  // user's result is the i64 behind that reference, not the empty result list.
  auto memory = llvm::cast<GeneratorType>(
      parseType("!brox.generator<<>!lit.fn<(!lit.ref<i64, mut #lit.any.origin> "
                "byref_result) -> ()> metadata #brox.pog_list<[]>>"));
  EXPECT_EQ(ASTType(memory).getSignatureUserResultType().getMlirType(),
            mlir::IntegerType::get(&context, 64));
}

TEST_F(ASTTypeTest, PositionalBindingsBeforeShowing) {
  mlir::Type i32 = mlir::IntegerType::get(&context, 32);
  // Not a struct: the view itself, as nothing names a declaration.
  EXPECT_EQ(ASTType(i32).getWithUnknownParametersReplaced(*state),
            ASTType(i32));
  // A struct whose declaration is not registered stays as it is, whether
  // its bindings refer to parameters by position or not.
  auto positional = LIT::StructType::get(
      mlir::SymbolRefAttr::get(&context, "Foo"),
      {ParamIndexRefAttr::get(0, mlir::IndexType::get(&context))},
      TypeSignatureType::get(&context));
  EXPECT_EQ(ASTType(positional).getWithUnknownParametersReplaced(*state),
            ASTType(positional));
  // One binding is positional and the other is the value 2. The struct comes back whole, so
  // without a declaration not even the positional binding is replaced.
  auto mixed = LIT::StructType::get(
      mlir::SymbolRefAttr::get(&context, "Foo"),
      {ParamIndexRefAttr::get(0, mlir::IndexType::get(&context)),
       indexValue(2)},
      TypeSignatureType::get(&context));
  EXPECT_EQ(ASTType(mixed).getWithUnknownParametersReplaced(*state),
            ASTType(mixed));
}

TEST_F(ASTTypeTest, MetaTypeUpcastsWithoutDeclarations) {
  mlir::Location loc = mlir::UnknownLoc::get(&context);
  auto trait = TraitType::get(mlir::SymbolRefAttr::get(&context, "T"));
  mlir::Type meta = MetaType::get(trait);
  // Starts as true so that the check below proves the call writes false and does not just leave
  // the flag alone.
  bool usedAssumptions = true;
  EXPECT_EQ(IREmitter::canMetaTypeUpCastTo(*state, loc, meta, meta, nullptr,
                                           &usedAssumptions),
            Q::BROX::TriState::Yes);
  EXPECT_FALSE(usedAssumptions);
  auto other = TraitType::get(mlir::SymbolRefAttr::get(&context, "U"));
  // T and U are unrelated, so there is no upcast. The flag pointer is optional and is left out
  // here.
  EXPECT_FALSE(
      IREmitter::canMetaTypeUpCastTo(*state, loc, meta, other, nullptr));
}

} // namespace
