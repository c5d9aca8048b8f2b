//===- ClosureExtensionsTest.cpp - Closure values seen as other traits ----===//
//
// Which closure signatures may stand for each other by a mere retyping: the
// same inputs and body, and parameter lists that differ at most in the names
// of inferred parameters, one pair a row; and the extension structs made
// between closure traits, with the reports of requests that cannot be met.
//
//===----------------------------------------------------------------------===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/Closures/ClosureEmitter.h"

#include "BROX/ZarnParser/State/SharedState.h"

#include "mlir/AsmParser/AsmParser.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class ClosureExtensionsTest : public FrontEndTest {
protected:
  void SetUp() override { start(); }

  FuncTypeGeneratorType signature(const std::string &text) {
    auto type = llvm::dyn_cast_if_present<FuncTypeGeneratorType>(
        mlir::parseType(text, &context));
    EXPECT_TRUE(type) << text;
    return type;
  }
};

/// A one-parameter signature whose argument is `arg` of type `argType`.
std::string
oneParam(llvm::StringRef pog, llvm::StringRef arg = "x",
         llvm::StringRef input = "!brox.type",
         llvm::StringRef argType =
             "!brox.param<#brox.param.index.ref<0, 0> : !brox.type>") {
  return ("!brox.generator<<" + input + ">!lit.fn<(\"" + arg + "\": " +
          argType + ") -> !brox.none> metadata #brox.pog_list<[" + pog + "]>>")
      .str();
}

TEST_F(ClosureExtensionsTest, RebindsAcrossInferredNamesOnly) {
  struct Row {
    std::string from;
    std::string to;
    bool rebindable;
  } rows[] = {
      {oneParam("<\"T\", inferred, not_vararg>"),
       oneParam("<\"T\", inferred, not_vararg>"), true},
      // An inferred parameter is never named by a caller.
      {oneParam("<\"T\", inferred, not_vararg>"),
       oneParam("<\"U\", inferred, not_vararg>"), true},
      // A caller may name any other parameter.
      {oneParam("<\"T\", pos_or_kw, not_vararg>"),
       oneParam("<\"U\", pos_or_kw, not_vararg>"), false},
      {oneParam("<\"T\", inferred, not_vararg>"),
       oneParam("<\"T\", pos_or_kw, not_vararg>"), false},
      {oneParam("<\"T\", pos_or_kw, not_vararg>"),
       oneParam("<\"T\", kw, not_vararg>"), false},
      // The body and the inputs must be the same.
      {oneParam("<\"T\", inferred, not_vararg>", "x"),
       oneParam("<\"T\", inferred, not_vararg>", "y"), false},
      {oneParam("<\"T\", inferred, not_vararg>", "x", "!brox.type", "i8"),
       oneParam("<\"T\", inferred, not_vararg>", "x", "i1", "i8"), false},
  };
  for (const Row &row : rows) {
    FuncTypeGeneratorType from = signature(row.from);
    FuncTypeGeneratorType to = signature(row.to);
    ASSERT_TRUE(from && to);
    EXPECT_EQ(ClosureEmitter::isTypeRebindableTo(from, to), row.rebindable)
        << row.from << " -> " << row.to;
  }
}

/// A run over the test library, for the traits closure traits refine.
class StdClosureExtensionsTest : public LibraryRunTest {
protected:
  void SetUp() override {
    startLibraryRun("", std::string(64, ' '));
    main->setResolvedness(DeclResolvedness::body);
  }

  TraitDeclOp closureTrait(llvm::StringRef text) {
    auto signature = llvm::dyn_cast_if_present<FnTypeGeneratorType>(
        mlir::parseType(text, &context));
    EXPECT_TRUE(signature) << text.str();
    if (!signature)
      return {};
    ASTDecl *decl =
        state->getClosureEmitter().getClosureTraitFor(signature, at(0), *main);
    EXPECT_TRUE(decl) << text.str();
    return decl ? decl->getOpAs<TraitDeclOp>() : TraitDeclOp();
  }
  ASTType anchorOf(TraitDeclOp trait) {
    return ASTType(mlir::Type(trait.getCanonicalTrait()));
  }
};

constexpr const char *kPlain =
    "!brox.generator<<>!lit.fn<(\"x\": i8) -> i8> metadata "
    "#brox.pog_list<[]>>";
constexpr const char *kRaising =
    "!brox.generator<<>!lit.fn<(\"x\": i8) throws -> i8> metadata "
    "#brox.pog_list<[]>>";

TEST_F(StdClosureExtensionsTest, ReportsTraitsThatCannotBeExtended) {
  TraitDeclOp plain = closureTrait(kPlain);
  TraitDeclOp raising = closureTrait(kRaising);
  ASSERT_TRUE(plain && raising);
  ASSERT_NE(plain, raising);
  ClosureEmitter &emitter = state->getClosureEmitter();
  mlir::Location loc = state->translateLocation(at(4));

  // Calls of other effects never stand for each other.
  EXPECT_FALSE(emitter.isTraitCompatibleWith(anchorOf(plain), raising, main));
  EXPECT_FALSE(emitter.createExtensionStruct(*main, plain, raising,
                                             anchorOf(plain), loc));
  // A failed attempt is not remembered: asked again, the pair is tried and
  // reported again.
  EXPECT_FALSE(emitter.getOrCreateExtension(loc, plain, raising,
                                            anchorOf(plain), *main));
  EXPECT_THAT(messages,
              ElementsAre("internal error: incompatible closure traits "
                          "extended",
                          "internal error: incompatible closure traits "
                          "extended"));

  // A trait without a call cannot be the target of an extension.
  messages.clear();
  ASTDecl *movable = state->lookupBuiltinTrait("Movable", at(0));
  ASSERT_TRUE(movable && movable->getOpAs<TraitDeclOp>());
  EXPECT_FALSE(emitter.createExtensionStruct(
      *main, plain, movable->getOpAs<TraitDeclOp>(), anchorOf(plain), loc));
  EXPECT_THAT(messages,
              ElementsAre("internal error: closure trait missing __call__"));
}

TEST_F(StdClosureExtensionsTest, ReusesOneExtensionStructPerPairAndScope) {
  TraitDeclOp plain = closureTrait(kPlain);
  TraitDeclOp renamed =
      closureTrait("!brox.generator<<>!lit.fn<(\"y\": i8) -> i8> metadata "
                   "#brox.pog_list<[]>>");
  ASSERT_TRUE(plain && renamed);
  ClosureEmitter &emitter = state->getClosureEmitter();
  mlir::Location loc = state->translateLocation(at(4));
  ASTDecl *first = emitter.getOrCreateExtension(loc, renamed, plain,
                                                anchorOf(renamed), *main);
  ASSERT_TRUE(first);
  auto structOp = first->getOpAs<StructDeclOp>();
  ASSERT_TRUE(structOp);
  EXPECT_EQ(structOp.getSymName(),
            "def(x: __mlir_type.i8) -> __mlir_type.i8$extension$"
            "def(y: __mlir_type.i8) -> __mlir_type.i8");
  EXPECT_EQ(structOp.getConvention(), TypeConvention::register_passable);
  EXPECT_EQ(emitter.getOrCreateExtension(loc, renamed, plain, anchorOf(renamed),
                                         *main),
            first);
  EXPECT_THAT(messages, IsEmpty());
}

} // namespace
