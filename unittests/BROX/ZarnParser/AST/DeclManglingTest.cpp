//===- DeclManglingTest.cpp - Symbol names of functions -------------------===//
//
// Mangled names of hand-built signatures, one shape a row, the parameters
// of an enclosing struct, self-contained signatures and the redefinition
// test of two functions whose names collide.
//
//===----------------------------------------------------------------------===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/AST/DeclMangling.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/LIT/IR/LITSignatures.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/Parser/Parser.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <optional>
#include <string>

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;

namespace {

// Checks how a function's source name, signature and enclosing declaration become one symbol name,
// and when two functions called `f` count as a redefinition. Most signatures are parsed from text;
// the variadic, constraint and self-contained cases are built from attributes, with what the test
// is about set by hand. Two table-driven suites run one test per row, one comparing mangled names
// and one comparing the reason given for a collision. SetUp has to start the front end first,
// since the helpers use its file declaration and its resolver.
class DeclManglingTest : public FrontEndTest {
protected:
  void SetUp() override { start(); }

  // Text that does not parse gives a null type, which dyn_cast_if_present accepts where a plain
  // dyn_cast would assert. The failure is recorded with the text, but the null is still returned,
  // so a caller that goes on to use the type should assert on it.
  FnTypeGeneratorType signature(llvm::StringRef text) {
    auto type = llvm::dyn_cast_if_present<FnTypeGeneratorType>(
        mlir::parseType(text, &context));
    EXPECT_TRUE(type) << text.str();
    return type;
  }

  // Without a parent the function is mangled as a member of the file. The result is copied into a
  // string, so it can be compared with plain text.
  std::string mangle(llvm::StringRef sourceName, FnTypeGeneratorType type,
                     ASTDecl *parent = nullptr) {
    return getMangledName(name(sourceName), parent ? *parent : *file, type)
        .getValue()
        .str();
  }

  // Appends a function `f` to the file, so two calls give functions that differ in nothing but
  // their signatures. It makes no ASTDecl; a test that needs one adds it through the resolver.
  FnOp addFnWith(llvm::StringRef text) {
    mlir::OpBuilder builder = endOf(file);
    return FnOp::create(builder, builder.getUnknownLoc(), name("f"), name("f"),
                        signature(text));
  }

  /// A struct `Box` with one type parameter `T`, from text.
  ASTDecl *addParametricStruct() {
    // Verification is off because the struct is parsed on its own, into a loose block and not
    // inside a file.
    mlir::ParserConfig config(&context, /*verifyAfterParse=*/false);
    // A temporary home for the parsed struct. The block destroys whatever it still holds at the
    // end of this method.
    mlir::Block block;
    EXPECT_TRUE(mlir::succeeded(mlir::parseSourceString(
        "lit.struct.decl @Box<T: !brox.type> {\n}\n", &block, config)));
    mlir::Operation *op = &block.front();
    mlir::Block &body = file->getOp()->getRegion(0).front();
    // Takes the struct out of the temporary block and puts it at the end of the file. Without the
    // move the declaration made next would refer to a destroyed operation.
    op->moveBefore(&body, body.end());
    return resolver->addDecl(op, at(2), name("Box"), file, {}, {}, -1);
  }
};

// One row of the table. The name becomes part of the test's name, so it has to be unique in the
// table and made of letters, digits or underscores.
struct MangledCase {
  const char *name;
  const char *sourceName;
  const char *signature;
  const char *mangled;
};

// Adds the parameter through WithParamInterface because the fixture already derives from the gtest
// base class; TestWithParam would bring in that base a second time.
class DeclManglingShapeTest
    : public DeclManglingTest,
      public ::testing::WithParamInterface<MangledCase> {};

TEST_P(DeclManglingShapeTest, Mangles) {
  FnTypeGeneratorType type = signature(GetParam().signature);
  // Ends the row when its signature did not parse, before a null type reaches the mangler.
  ASSERT_TRUE(type);
  EXPECT_EQ(mangle(GetParam().sourceName, type), GetParam().mangled);
}

// Each row gives the whole name: the source name, the types of its own parameters in square
// brackets if it has some, then the argument types in parentheses, separated by commas without
// spaces. The last row shows that the source name changes too: `a@b` becomes `a_b`.
INSTANTIATE_TEST_SUITE_P(
    Shapes, DeclManglingShapeTest,
    ::testing::Values(
        MangledCase{"NoArguments", "f", "!lit.generator<() -> ()>", "f()"},
        // Read and mut leave no mark, owned in memory and deinit "$", the
        // references "%"; the type is the one declared, without the
        // convention's reference.
        MangledCase{"Conventions", "f",
                    "!lit.generator<(i32, !lit.ref<i64, imm #lit.any.origin> "
                    "read_mem, !lit.ref<i64, mut #lit.any.origin> mut, "
                    "!lit.ref<i64, mut #lit.any.origin> owned_in_mem, "
                    "!lit.ref<i64, mut #lit.any.origin> deinit_mem, "
                    "!lit.ref<i64, imm #lit.any.origin> ref, !lit.ref<i64, "
                    "mut #lit.any.origin> mutref) -> ()>",
                    "f(i32,i64,i64,i64$,i64$,i64%,i64%)"},
        // Only keyword-only arguments are named.
        MangledCase{"KeywordOnly", "f",
                    "!lit.generator<(\"a\": i32, *, \"c\": i64) -> ()>",
                    "f(i32,c:i64)"},
        MangledCase{"PositionalOnly", "f",
                    "!lit.generator<(i32, i64, |) -> ()>", "f(i32,i64)"},
        // A variadic list takes its element convention's mark, then a star.
        MangledCase{"PositionalVariadic", "f",
                    "!lit.generator<(!lit.ref<i64, imm #lit.any.origin> "
                    "owned_in_mem|pos_vararg) -> ()>",
                    "f(i64$*)"},
        MangledCase{"Pack", "f",
                    "!lit.generator<(i32, !lit.ref<i64, imm #lit.any.origin> "
                    "read|pack_vararg) -> ()>",
                    "f(i32,*i64)"},
        MangledCase{"KeywordVariadic", "f",
                    "!lit.generator<(i32 kw_vararg) -> ()>", "f(i32**)"},
        // The result and error slots are skipped.
        MangledCase{"ResultAndErrorSlots", "f",
                    "!lit.generator<(i32, !lit.ref<i64, mut #lit.any.origin> "
                    "byref_error, !lit.ref<i64, mut #lit.any.origin> "
                    "byref_result) throws -> ()>",
                    "f(i32)"},
        // Parameters contribute their types, never their names.
        MangledCase{"OwnParameters", "f",
                    "!lit.generator<<\"n\": index, \"m\": i1> (\"x\": i32) -> "
                    "()>",
                    "f[index,i1](i32)"},
        MangledCase{"AtSigns", "a@b", "!lit.generator<() -> ()>", "a_b()"}),
    [](const ::testing::TestParamInfo<MangledCase> &info) {
      // Names each test after its row, for example Shapes/DeclManglingShapeTest.Mangles/Pack, so a
      // failure points at the row and not at an index.
      return info.param.name;
    });

TEST_F(DeclManglingTest, AVariadicParameterIsStarredWithItsElementType) {
  mlir::Type index = mlir::IndexType::get(&context);
  auto list =
      PogListAttr::get(&context, {name("Ts")}, {PassingKind::pos},
                       {VariadicKind::pos_vararg}, {}, ArgConvention::read, {});
  // Lends its empty body, so the parameter list is all that can show up in the name.
  FnTypeGeneratorType own = signature("!lit.generator<() -> ()>");
  // The parameter's own type is a list over index, and the variadic kind in `list` makes the
  // mangler write the element type. The star stands before a parameter type, `*index`, but after
  // the element of a variadic argument, as in `i64$*`.
  auto type = FnTypeGeneratorType(FuncTypeGeneratorType::get(
      {ParamListType::get(index)}, own.getBody(), list));
  EXPECT_EQ(mangle("f", type), "f[*index]()");
}

/// A signature of one argument of type `type` passed `convention`, with the
/// variadic kind `variadic` whose elements, if it has any, are passed
/// `elements`.
static FnTypeGeneratorType
variadicSignature(mlir::MLIRContext *context, mlir::Type type,
                  ArgConvention convention, VariadicKind variadic,
                  std::optional<ArgConvention> elements) {
  // Holds how the elements are passed, which is separate from how the argument that carries them
  // is passed.
  auto argList =
      PogListAttr::get(context, {mlir::StringAttr::get(context, "xs")},
                       {PassingKind::pos_or_kw}, {variadic}, {}, elements, {});
  auto values = mlir::FunctionType::get(context, {type}, {});
  // Here `convention` applies to the argument as a whole. The two can differ: a list passed
  // read_mem may hold elements passed owned_in_mem, and the tests below use this to see which one
  // leaves a mark.
  return FnTypeGeneratorType(FuncTypeGeneratorType::get(
      {}, values, {convention}, FnEffects(), mlir::Attribute(),
      PogListAttr::get(context), argList));
}

TEST_F(DeclManglingTest, VariadicShapesNameTheirElements) {
  auto origin = ParamDeclRefAttr::get("o", OriginType::get(&context, false));
  auto a =
      llvm::cast<LIT::StructType>(mlir::parseType("!lit.struct<@A>", &context));
  auto trait = TraitType::get(mlir::SymbolRefAttr::get(&context, "T"));
  auto flags = LITStructAttr::get(
      {{name("flag"), SIMDAttr::getScalarBool(&context, true)}},
      llvm::cast<LIT::StructType>(
          mlir::parseType("!lit.struct<@Flags>", &context)));
  // The expected names are put together with this printer and not written out, so the test fixes
  // which part of a type is named and leaves its spelling to the printer.
  const ASTTypePrinterContext printer;

  // A variadic list is named by its element type, not the list's.
  auto list =
      LIT::StructType::get(mlir::SymbolRefAttr::get(&context, "VariadicList"),
                           {UnboundAttr::get(a), origin, UnboundAttr::get(a),
                            UnboundAttr::get(trait), flags},
                           TypeSignatureType::get(&context));
  // The list is queried directly here, while the signature below passes a reference to it. The
  // mangler has to look through that reference to reach the same element type.
  std::string element = ASTType(ASTType(list).getVariadicListInfo().elementType)
                            .getAsString(printer);
  // If the list and its element printed alike, the next check could not tell which of them was
  // used.
  ASSERT_NE(element, ASTType(list).getAsString(printer));
  // The `$` comes from the elements' owned_in_mem; the read_mem of the argument itself leaves no
  // mark.
  EXPECT_EQ(mangle("f", variadicSignature(
                            &context, RefType::get(list, origin, 0u),
                            ArgConvention::read_mem, VariadicKind::pos_vararg,
                            ArgConvention::owned_in_mem)),
            "f(" + element + "$*)");

  // A pack is named by its last parameter, with no convention mark.
  mlir::TypedAttr types = ParamListAttr::get(
      &context, {}, ParamListType::get(TypeType::get(&context)));
  auto pack =
      LIT::StructType::get(mlir::SymbolRefAttr::get(&context, "VariadicPack"),
                           {UnboundAttr::get(a), origin, UnboundAttr::get(a),
                            UnboundAttr::get(MetaType::get(trait)), types,
                            flags, UnboundAttr::get(a)},
                           TypeSignatureType::get(&context));
  std::string last;
  llvm::raw_string_ostream os(last);
  // The last parameter is a value and not a type, so it is printed as a parameter.
  ASTType::printParam(os, UnboundAttr::get(a), printer);
  // The elements are owned_in_mem again, which gave a `$` for the list. For a pack only the star
  // is written, and it goes in front.
  EXPECT_EQ(mangle("f", variadicSignature(
                            &context, RefType::get(pack, origin, 0u),
                            ArgConvention::read_mem, VariadicKind::pack_vararg,
                            ArgConvention::owned_in_mem)),
            "f(*" + last + ")");

  // A keyword dictionary is named by its value type, read.
  mlir::Type i64 = mlir::IntegerType::get(&context, 64);
  // The dictionary's single parameter is the value type, i64, in its value form.
  auto dict = LIT::StructType::get(mlir::SymbolRefAttr::get(&context, "Dict"),
                                   {ASTType(i64).getPValue()},
                                   TypeSignatureType::get(&context));
  // No element convention is given, so nothing but the two stars follows the type.
  EXPECT_EQ(
      mangle("f", variadicSignature(&context, RefType::get(dict, origin, 0u),
                                    ArgConvention::read_mem,
                                    VariadicKind::kw_vararg, std::nullopt)),
      "f(i64**)");
}

TEST_F(DeclManglingTest, BodyConstraintsFollowInBraces) {
  auto truth =
      llvm::cast<mlir::TypedAttr>(SIMDAttr::getScalarBool(&context, true));
  auto constraint =
      ConstraintAttr::get(truth, mlir::UnknownLoc::get(&context), {});
  // The same constraint is listed twice on purpose: repeats are kept and joined by a comma, so the
  // name ends in `{True,True}`.
  auto list = PogListAttr::get(&context, {name("n")}, {PassingKind::pos_or_kw},
                               {}, {}, std::nullopt, {constraint, constraint});
  FnTypeGeneratorType own = signature("!lit.generator<() -> ()>");
  // The parameter `n` has the type index, so the whole name is `f[index](){True,True}`: the braces
  // come after the arguments.
  auto type = FnTypeGeneratorType(FuncTypeGeneratorType::get(
      {mlir::IndexType::get(&context)}, own.getBody(), list));
  std::string printed;
  llvm::raw_string_ostream os(printed);
  ASTType::printParam(os, truth, {});
  EXPECT_EQ(mangle("f", type), "f[index](){" + printed + "," + printed + "}");
  // Pins the printed text itself. The check above is built from the same printer and would not
  // notice a change in it.
  EXPECT_EQ(printed, "True");
}

TEST_F(DeclManglingTest, AStructsParametersAreNotTheMethodsOwn) {
  ASTDecl *box = addParametricStruct();
  // The method has no parameters of its own, so the one counted here is the struct's `T`. This
  // shows that the struct does contribute a parameter which the names below must leave out.
  ASSERT_TRUE(
      getFullSignature(box->getOp(), signature("!lit.generator<() -> ()>"))
          .getInputParamTypes()
          .size() == 1);
  // `T` belongs to the struct, so no brackets are written.
  EXPECT_EQ(mangle("f", signature("!lit.generator<(i32) -> ()>"), box),
            "f(i32)");
  // With a parameter of the method's own, the brackets hold that one and still not `T`.
  EXPECT_EQ(
      mangle("f", signature("!lit.generator<<\"n\": index> (i32) -> ()>"), box),
      "f[index](i32)");
}

TEST_F(DeclManglingTest, ASelfContainedSignatureDeclaresWhatItRefersTo) {
  auto typeType = TypeType::get(&context);
  // These two refer to parameters that the signature below does not declare: its own parameter
  // list is empty.
  auto ref = ParamDeclRefAttr::get(name("T`1"), typeType);
  auto other = ParamDeclRefAttr::get(name("U`1"), typeType);
  mlir::Type t = ParamType::get(ref);
  mlir::Type u = ParamType::get(other);
  // `T` is used twice and `U` once, in the order T, U, T, to test both the removal of repeats and
  // the order.
  auto values = mlir::FunctionType::get(&context, {t, u, t}, {});
  auto type = FnTypeGeneratorType(
      FuncTypeGeneratorType::get({}, values, {}, FnEffects(), mlir::Attribute(),
                                 mlir::Attribute(), mlir::Attribute()));
  // Gives back the references that were found and a signature that declares a parameter for each
  // of them.
  auto [refs, selfContained] = createSelfContainedSignature(type);
  // Each reference is listed once, in the order of first use, so T, U, T gives T, U.
  EXPECT_THAT(refs, ElementsAre(ref, other));
  ASSERT_TRUE(selfContained);
  // One input parameter for each reference, with the reference's type and in the same order, so
  // the list can serve as the bindings for the new signature.
  EXPECT_THAT(selfContained.getInputParamTypes(),
              ElementsAre(typeType, typeType));
  // Only parameters are added; the three arguments stay, including the second use of `T`.
  EXPECT_EQ(selfContained.getBody().getArguments().size(), 3u);

  // A signature that refers to nothing stays as it is.
  FnTypeGeneratorType plain = signature("!lit.generator<(i32) -> ()>");
  auto [none, same] = createSelfContainedSignature(plain);
  EXPECT_TRUE(none.empty());
  // Types are uniqued, so this equality means that the very same signature came back.
  EXPECT_EQ(same, plain);
}

// One pair of signatures. The reason starts with a space or a comma because it is appended
// directly to the text "redefinition of function 'f'", as the last test of this file shows.
struct RedefinitionCase {
  const char *name;
  const char *first;
  const char *second;
  /// Null when the two are distinct functions.
  const char *reason;
};

class DeclRedefinitionTest
    : public DeclManglingTest,
      public ::testing::WithParamInterface<RedefinitionCase> {};

TEST_P(DeclRedefinitionTest, ComparesTheSignatures) {
  FnOp first = addFnWith(GetParam().first);
  FnOp second = addFnWith(GetParam().second);
  // The later function comes first in the call and the earlier one second, the same order as in
  // diagnoseFunctionRedefinition.
  std::optional<llvm::StringRef> reason = getRedefinitionReason(second, first);
  if (!GetParam().reason) {
    // The message is built only when the check fails, which is when there is a reason, so an empty
    // optional is not dereferenced.
    EXPECT_FALSE(reason) << reason->str();
    return;
  }
  // Stops before the next line dereferences a missing reason.
  ASSERT_TRUE(reason);
  EXPECT_EQ(*reason, GetParam().reason);
}

// The KeywordNames pair mangles to `f(i32)` on both sides, so equal names alone do not make a
// redefinition. The last two pairs differ in the mangled name as well, for example `f(i32)`
// against `f(i32,i32)`, and also give no reason.
INSTANTIATE_TEST_SUITE_P(
    Pairs, DeclRedefinitionTest,
    ::testing::Values(
        RedefinitionCase{"Identical", "!lit.generator<(\"x\": i32) -> ()>",
                         "!lit.generator<(\"x\": i32) -> ()>",
                         " with identical signature"},
        RedefinitionCase{"OnlyTheResult", "!lit.generator<(\"x\": i32) -> ()>",
                         "!lit.generator<(\"x\": i32) -> i64>",
                         ", cannot overload on return type"},
        // The mangled names agree; the signatures do not.
        RedefinitionCase{"Conventions",
                         "!lit.generator<(!lit.ref<i64, mut #lit.any.origin> "
                         "mut) -> ()>",
                         "!lit.generator<(!lit.ref<i64, mut #lit.any.origin> "
                         "read_mem) -> ()>",
                         nullptr},
        RedefinitionCase{"KeywordNames", "!lit.generator<(\"x\": i32) -> ()>",
                         "!lit.generator<(\"y\": i32) -> ()>", nullptr},
        RedefinitionCase{"PositionalOnlyAgainstKeyword",
                         "!lit.generator<(i32, |) -> ()>",
                         "!lit.generator<(i32) -> ()>", nullptr},
        RedefinitionCase{"ParameterTypes",
                         "!lit.generator<<\"n\": index> () -> ()>",
                         "!lit.generator<<\"n\": i32> () -> ()>", nullptr},
        RedefinitionCase{"ArgumentCount", "!lit.generator<(i32) -> ()>",
                         "!lit.generator<(i32, i32) -> ()>", nullptr}),
    [](const ::testing::TestParamInfo<RedefinitionCase> &info) {
      return info.param.name;
    });

TEST_F(DeclManglingTest, ARedefinitionIsReportedWithThePreviousDefinition) {
  FnOp first = addFnWith("!lit.generator<(i32) -> ()>");
  FnOp second = addFnWith("!lit.generator<(i32) -> ()>");
  // Only the second function gets a declaration, since that is the one to be marked as erroneous;
  // the earlier one is passed as an operation.
  ASTDecl *decl = resolver->addDecl(second.getOperation(), at(9), name("f"),
                                    file, {}, {}, -1);
  // True means that the redefinition was reported. The error comes first and the note at the
  // earlier function second, and the check on the messages depends on that order.
  EXPECT_TRUE(diagnoseFunctionRedefinition(second, *decl, first));
  EXPECT_THAT(messages,
              ElementsAre("redefinition of function 'f' with identical "
                          "signature",
                          "previous definition here"));
  // The mark stays on the declaration, so later steps can see that it already had an error.
  EXPECT_TRUE(decl->isErroneous());

  // A distinct overload is silent.
  messages.clear();
  // Mangles to `f(i32)` like the first function, but its argument has the name `y`, which makes it
  // a separate overload.
  FnOp third = addFnWith("!lit.generator<(\"y\": i32) -> ()>");
  ASTDecl *thirdDecl = resolver->addDecl(third.getOperation(), at(12),
                                         name("f"), file, {}, {}, -1);
  // For an overload the three effects are absent together: the call returns false, no message is
  // written and the declaration is not marked.
  EXPECT_FALSE(diagnoseFunctionRedefinition(third, *thirdDecl, first));
  EXPECT_TRUE(messages.empty());
  EXPECT_FALSE(thirdDecl->isErroneous());
}

} // namespace
