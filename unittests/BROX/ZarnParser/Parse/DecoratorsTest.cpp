//===- DecoratorsTest.cpp - Decorators of declarations --------------------===//
//
// Decorator lines are parsed from a buffer of their own, as the signature
// steps parse them, and applied to declarations built by hand. Messages are
// recorded with their line and column in that buffer, their kind and their
// fix-its as byte offsets.
//
//===----------------------------------------------------------------------===//

#include "FrontEndFixture.h"

#include "Parse/Decorators.h"

#include "BROX/ZarnParser/Closures/Captures.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Parse/ParserBase.h"
#include "BROX/ZarnParser/Parse/Signatures.h"
#include "BROX/ZarnParser/Resolve/TypeCheckedParams.h"

#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/Analysis/LITOriginTracking.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/Verifier.h"
#include "llvm/Support/MemoryBuffer.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// Fixture for decorators on declarations built by hand. Each parse gets its own source buffer, so
// an expected position such as 1:12 counts from the start of that one text, however many texts a
// test parses before it. The lexers and synthetic nodes belong to the fixture and outlive the
// calls that made them, because tests go on using the expressions after parsing.
class DecoratorsTest : public FrontEndTest {
protected:
  void SetUp() override {
    start();
    // Ranges are recorded as one-based columns and fix-its as zero-based byte offsets. For
    // "@always_inline" the name covers "[range 2-15]", while "[fix 11-11 ...]" after "@deprecated"
    // inserts just behind its eleven characters. Keep the two scales apart when adding
    // expectations.
    recordDiagnostics(sourceMgr, messages, /*withRanges=*/true);
    i64 = mlir::IntegerType::get(&context, 64);
  }

  /// The decorators of the declaration that `text` starts with, in the
  /// parser's order.
  DecoratorList parse(llvm::StringRef text) {
    // The text is copied into a buffer that the source manager owns, so locations taken from the
    // parsed expressions stay valid after the caller's string is gone.
    unsigned id = sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(text, "d.zarn"), {});
    // A lexer is made for the new buffer and stored, while the parser on the return line is only a
    // temporary.
    lexers.push_back(
        std::make_unique<Lexer>(*state, sourceMgr.getMemoryBuffer(id)));
    return ParserBase(*state, *lexers.back()).parseDecorators(0);
  }

  /// Runs the signature-time pass over the decorators of `text`.
  void applySignature(llvm::StringRef text, ASTDecl *decl, bool report = false,
                      DecoratorCallback callback = consumeNoDecorator) {
    // The text is parsed and applied in one go. With the default callback nobody outside the
    // shared pass claims a decorator, so one the pass does not handle is either reported, when
    // `report` is set, or kept on the declaration for the body-time pass.
    DecoratorList decorators = parse(text);
    Decorators(*state, *decl, report)
        .applySignatureDecorators(decorators, callback);
  }

  // Declares a compile-time alias in the file scope with its value already in place. The
  // parameter's type is taken from the value, so the two cannot disagree, and the returned
  // declaration needs no further resolving.
  ASTDecl *addAlias(llvm::StringRef aliasName, mlir::TypedAttr value) {
    mlir::OpBuilder builder = endOf(file);
    auto op = AliasDeclOp::create(
        builder, builder.getUnknownLoc(),
        ParamDeclAttr::get(name(aliasName), value.getType()), value);
    return resolver->addFullyResolvedDecl(op.getOperation(), name(aliasName),
                                          at(7), file);
  }

  /// A function symbol with a result, so that applying it is a value;
  /// `inputs` as the function type writes them.
  SymbolConstantAttr symbol(llvm::StringRef symName,
                            llvm::StringRef inputs = "") {
    // The signature is assembled as type text and parsed: inputs of "\"a\": i64" give
    // `!lit.fn<("a": i64) -> i64>`. A misspelt input makes the parse return null, which the cast
    // does not accept, so a typing mistake stops the test here rather than in the code under test.
    auto generator = llvm::cast<FuncTypeGeneratorType>(
        mlir::parseType(("!brox.generator<<>!lit.fn<(" + inputs +
                         ") -> i64> metadata #brox.pog_list<[]>>")
                            .str(),
                        &context));
    return SymbolConstantAttr::get(
        mlir::FlatSymbolRefAttr::get(&context, symName), generator, {});
  }
  /// Resolves `structDecl` with one stored field "x" of type i64, declared
  /// in its scope, so that a fieldwise initializer can be synthesized.
  void addFieldX(ASTDecl *structDecl) {
    // The self type is computed from the struct op and set before the struct is marked resolved at
    // the end, by which time the field is declared as well. Matching an initializer against the
    // fields relies on both being there.
    structDecl->setTypeDeclSelf(
        ASTDecl::computeSelfTypeForStruct(structDecl->getOpAs<StructDeclOp>()));
    mlir::OpBuilder builder = endOf(structDecl);
    // The field gets its type from `i64`, which is what the initializer tests write as the
    // argument type in their signatures.
    auto field = StructFieldOp::create(builder, builder.getUnknownLoc(),
                                       llvm::StringRef("x"), i64, {});
    resolver->addFullyResolvedDecl(field.getOperation(), name("x"), at(9),
                                   structDecl);
    structDecl->setResolvedness(DeclResolvedness::body);
  }
  // Wraps a finished value in an expression node, so the body-time pass gets a known result
  // without a name lookup. The offset shows up in messages one higher, since columns start at one:
  // a node at offset 31 is reported at 1:32. Give nodes different offsets when a test has to tell
  // their messages apart.
  ExprNode *valueNode(mlir::TypedAttr value, unsigned offset = 30) {
    return &synthetic.emplace_back(at(offset), AnyValue(PValue(value)));
  }

  mlir::Type i64;
  // Held by pointer, so a lexer keeps its address when the vector grows.
  std::vector<std::unique_ptr<Lexer>> lexers;
  // A deque, because appending to it leaves the existing elements where they are. `valueNode`
  // hands out their addresses, and a vector would leave those dangling when it grows.
  std::deque<SyntheticNode> synthetic;
};

//===----------------------------------------------------------------------===//
// Signature time: the decorators every declaration shares
//===----------------------------------------------------------------------===//

struct StabilityCase {
  // Decorator lines exactly as written in source, each ended by its newline.
  const char *text;
  // The complete list of expected messages in the order they are reported. A case that expects
  // none passes only if nothing at all was recorded.
  std::vector<std::string> messages;
  /// Deprecation message and replacement; empty when none is stored.
  const char *deprecated = "";
  const char *replacement = "";
  const char *unavailable = "";
  // Independent of the message list: a combination such as @stable with @deprecated is an error
  // and still leaves the function marked stable.
  bool stable = false;
  const char *since = "";
};

// Adds the table parameter to the fixture, so that every row runs as a test of its own with a
// fresh front end and cannot see declarations or messages of another row.
class StabilityDecoratorsTest
    : public DecoratorsTest,
      public ::testing::WithParamInterface<StabilityCase> {};

TEST_P(StabilityDecoratorsTest, OnAFunction) {
  const StabilityCase &c = GetParam();
  // The name matters: with `use=g` the stored warning is composed from both names, giving "'f' is
  // deprecated, use 'g' instead".
  ASTDecl *fn = addFn("f", file);
  // Target for the `use=g` rows. The row that names `nothing` has no such declaration and ends in
  // an unknown value error.
  addFn("g", file);
  applySignature(c.text, fn);
  EXPECT_THAT(messages, ElementsAreArray(c.messages));
  auto op = fn->getOpAs<FnOp>();
  // The attribute is null unless a valid @deprecated was applied, so it is tested before its text
  // is read. This lets refused decorators go through the same check as accepted ones.
  DeprecationInfoAttr deprecation = op.getDeprecationInfoAttr();
  EXPECT_EQ(deprecation ? deprecation.getWarning().getValue() : "",
            c.deprecated);
  // The replacement is optional inside the attribute: the reason form stores only a warning, the
  // `use` form stores both.
  EXPECT_EQ(deprecation && deprecation.getReplacement()
                ? deprecation.getReplacement().getValue()
                : "",
            c.replacement);
  UnavailableInfoAttr unavailable = op.getUnavailableInfoAttr();
  EXPECT_EQ(unavailable ? unavailable.getReason().getValue() : "",
            c.unavailable);
  EXPECT_EQ(op.getHasStableDecorator(), c.stable);
  EXPECT_EQ(op.getStableSinceVersion().value_or(""), c.since);
  // Everything here was consumed.
  EXPECT_THAT(fn->getBodyDecorators(), IsEmpty());
}

// Rows are filled by position: messages, deprecation, replacement, unavailability, stable, since.
// Fields left out keep their defaults, so an error row also checks that nothing was stored.
// Columns count from the start of the line: "@deprecated(use=" has 16 characters, so a bad value
// is reported at 1:17, and the opening parenthesis stands at 1:12. In the three-way row all
// combination errors stand at the first decorator, and their order comes from the checks, not from
// the order in the source.
INSTANTIATE_TEST_SUITE_P(
    Decorators, StabilityDecoratorsTest,
    ::testing::Values(
        StabilityCase{"@deprecated\n",
                      {"1:2: error: @deprecated requires a reason message or a "
                       "replacement symbol (with 'use') [fix 11-11 "
                       "'(\"insert deprecated message here\")']"}},
        StabilityCase{"@deprecated(\"old\")\n", {}, "old"},
        StabilityCase{"@deprecated(reason=\"old\")\n", {}, "old"},
        StabilityCase{"@deprecated(use=g)\n",
                      {},
                      "'f' is deprecated, use 'g' instead",
                      "g"},
        StabilityCase{"@deprecated(reason=1)\n",
                      {"1:20: error: 'reason' argument must be a string "
                       "literal"}},
        StabilityCase{"@deprecated(\"a\", use=g)\n",
                      {"1:12: error: @deprecated accepts either a reason "
                       "message or a replacement symbol (with 'use')"}},
        StabilityCase{"@deprecated()\n",
                      {"1:12: error: @deprecated accepts either a reason "
                       "message or a replacement symbol (with 'use')"}},
        StabilityCase{"@deprecated(use=\"g\")\n",
                      {"1:17: error: 'use' must reference a symbol"}},
        StabilityCase{"@deprecated(use=nothing)\n",
                      {"1:17: error: cannot reference unknown value "
                       "'nothing'"}},
        StabilityCase{"@deprecated(why=\"x\")\n",
                      {"1:12: error: deprecated must specify either a message "
                       "or a symbol (with the 'use' argument)"}},
        StabilityCase{"@unavailable\n",
                      {"1:2: error: @unavailable requires a reason message or "
                       "a replacement symbol (with 'use') [fix 12-12 "
                       "'(\"insert unavailable message here\")']"}},
        StabilityCase{"@unavailable(\"gone\")\n", {}, "", "", "gone"},
        StabilityCase{"@unavailable(use=g)\n",
                      {},
                      "",
                      "",
                      "'f' is unavailable, use 'g' instead"},
        StabilityCase{"@stable\n", {}, "", "", "", true},
        StabilityCase{
            "@stable(since=\"1.2.3\")\n", {}, "", "", "", true, "1.2.3"},
        StabilityCase{
            "@stable(since=\"2.0rc1\")\n", {}, "", "", "", true, "2.0rc1"},
        StabilityCase{"@stable(since=\"v1.0\")\n",
                      {"1:15: error: 'since' argument must be a valid version "
                       "string (e.g. \"1.0\", \"1.2.3\", \"2.0rc1\")"}},
        StabilityCase{"@stable(since=\"\")\n",
                      {"1:15: error: 'since' argument must be a valid version "
                       "string (e.g. \"1.0\", \"1.2.3\", \"2.0rc1\")"}},
        StabilityCase{"@stable(since=\"1-0\")\n",
                      {"1:15: error: 'since' argument must be a valid version "
                       "string (e.g. \"1.0\", \"1.2.3\", \"2.0rc1\")"}},
        StabilityCase{"@stable(since=1)\n",
                      {"1:15: error: 'since' argument must be a string "
                       "literal"}},
        StabilityCase{"@stable(recursive=True)\n",
                      {"1:8: error: @stable(recursive=True) is only valid on "
                       "import statements"}},
        StabilityCase{"@stable(recursive=False)\n",
                      {"1:19: error: 'recursive' argument to @stable must be "
                       "True"}},
        StabilityCase{"@stable(\"1.0\")\n",
                      {"1:9: error: @stable requires a keyword argument "
                       "('since' or 'recursive'), not a positional argument"}},
        StabilityCase{"@stable(since=\"1\", recursive=True)\n",
                      {"1:8: error: @stable accepts only one argument, either "
                       "'since' or 'recursive'"}},
        StabilityCase{"@stable(version=\"1\")\n",
                      {"1:17: error: @stable only accepts keyword arguments "
                       "'since' or 'recursive'"}},
        // Both are recorded; the report stands at the first decorator.
        StabilityCase{"@stable\n@deprecated(\"x\")\n",
                      {"1:2: error: @deprecated and @stable cannot be used "
                       "together"},
                      "x",
                      "",
                      "",
                      true},
        StabilityCase{"@unavailable(\"x\")\n@deprecated(\"y\")\n",
                      {"1:13: error: @unavailable and @deprecated cannot be "
                       "used together"},
                      "y",
                      "",
                      "x"},
        StabilityCase{"@deprecated(\"y\")\n@unavailable(\"x\")\n@stable\n",
                      {"1:12: error: @deprecated and @stable cannot be used "
                       "together",
                       "1:12: error: @unavailable and @deprecated cannot be "
                       "used together",
                       "1:12: error: @unavailable and @stable cannot be used "
                       "together"},
                      "y",
                      "",
                      "x",
                      true},
        // Written later wins.
        StabilityCase{"@deprecated(\"a\")\n@deprecated(\"b\")\n", {}, "b"}));

// Builds the chain package `std`, module `lib`, struct `S`, method `m`, with no mark on `S`. The
// decorator on the method is then dropped with a warning instead of an error, and neither the flag
// nor the version reaches the function.
TEST_F(DecoratorsTest, AStableMemberOfAnUnstableStructIsNotMarked) {
  // A struct of the standard library that is not stable itself.
  mlir::OpBuilder builder = endOf(top);
  auto package =
      PackageOp::create(builder, builder.getUnknownLoc(), name("std"));
  ASTDecl *stdPackage = resolver->addDecl(package.getOperation(), at(10),
                                          name("std"), top, {}, {}, -1);
  stdPackage->setResolvedness(DeclResolvedness::body);
  // The builder moves into the package, so that the module op is nested in it just as the module's
  // declaration has the package as its parent.
  builder = endOf(stdPackage);
  auto lib =
      FileModuleOp::create(builder, builder.getUnknownLoc(), name("lib"));
  ASTDecl *libDecl = resolver->addDecl(lib.getOperation(), at(11), name("lib"),
                                       stdPackage, {}, {}, -1);
  libDecl->setResolvedness(DeclResolvedness::body);
  ASTDecl *structDecl = addStruct("S", libDecl);
  structDecl->setResolvedness(DeclResolvedness::body);
  ASTDecl *method = addFn("m", structDecl);

  applySignature("@stable(since=\"1.0\")\n", method);
  EXPECT_THAT(messages, ElementsAre("1:8: warning: @stable member cannot be "
                                    "declared in an unstable struct"));
  auto op = method->getOpAs<FnOp>();
  // Both are checked because the version is stored apart from the flag; a version left behind on
  // an unmarked member would go unnoticed by a test of the flag alone.
  EXPECT_FALSE(op.getHasStableDecorator());
  EXPECT_FALSE(op.getStableSinceVersionAttr());
}

// A struct is refused with a message of its own, which differs from the general "not supported on
// this declaration" that a plain value gets. The report stands at the argument list, column 13
// after the twelve characters of "@unavailable", and nothing is stored.
TEST_F(DecoratorsTest, UnavailableIsOnlyForFunctions) {
  ASTDecl *structDecl = addStruct("S", file);
  applySignature("@unavailable(\"gone\")\n", structDecl);
  EXPECT_THAT(messages, ElementsAre("1:13: error: @unavailable can only be "
                                    "applied to functions and methods"));
  EXPECT_FALSE(structDecl->getOpAs<StructDeclOp>().getUnavailableInfoAttr());
}

// Structs carry both marks as functions do, and the same combination check applies to them. The
// error does not undo what was stored, so both values can still be read afterwards.
TEST_F(DecoratorsTest, DeprecatedAndStableOnAStruct) {
  ASTDecl *structDecl = addStruct("S", file);
  applySignature("@deprecated(\"old\")\n@stable(since=\"1.0\")\n", structDecl);
  auto op = structDecl->getOpAs<StructDeclOp>();
  EXPECT_EQ(op.getDeprecationInfoAttr().getWarning().getValue(), "old");
  EXPECT_EQ(op.getStableSinceVersionAttr().getValue(), "1.0");
  EXPECT_THAT(messages, ElementsAre("1:12: error: @deprecated and @stable "
                                    "cannot be used together"));
}

TEST_F(DecoratorsTest, ADeclarationWithoutMarksRefusesThem) {
  ASTDecl *value = addValue("v", intValue(1), file);
  applySignature("@deprecated(\"x\")\n@unavailable(\"y\")\n@stable\n", value);
  EXPECT_THAT(messages,
              ElementsAre("1:12: error: @deprecated decorator is not supported "
                          "on this declaration",
                          "2:13: error: @unavailable decorator is not "
                          "supported on this declaration",
                          "3:2: error: @stable decorator is not supported on "
                          "this declaration"));
}

// The warning is composed for an alias in the same way as for a function, from the name of the
// decorated alias and that of its replacement. The replacement is also stored by itself, so a
// reader of the attribute need not take the warning text apart.
TEST_F(DecoratorsTest, UseNamesTheAliasByItsSourceName) {
  ASTDecl *alias = addAlias("A", intValue(1));
  addAlias("B", intValue(2));
  applySignature("@deprecated(use=B)\n", alias);
  EXPECT_THAT(messages, IsEmpty());
  DeprecationInfoAttr info =
      alias->getOpAs<AliasDeclOp>().getDeprecationInfoAttr();
  ASSERT_TRUE(info);
  EXPECT_EQ(info.getWarning().getValue(), "'A' is deprecated, use 'B' instead");
  EXPECT_EQ(info.getReplacement().getValue(), "B");
}

// The replacement is looked up from where the decorated declaration stands. `sibling` exists only
// inside `S` and is found; `outside` exists only in the file scope and is not, although an
// ordinary lookup from a method could go on outwards.
TEST_F(DecoratorsTest, AMethodNamesItsReplacementAmongItsSiblings) {
  ASTDecl *structDecl = addStruct("S", file);
  structDecl->setResolvedness(DeclResolvedness::body);
  ASTDecl *method = addFn("m", structDecl);
  addFn("sibling", structDecl);
  addFn("outside", file);
  applySignature("@deprecated(use=sibling)\n", method);
  EXPECT_THAT(messages, IsEmpty());
  EXPECT_EQ(method->getOpAs<FnOp>().getDeprecationInfoAttr().getWarning(),
            "'m' is deprecated, use 'sibling' instead");
  // Only the struct's own scope is searched for a method.
  ASTDecl *other = addFn("n", structDecl);
  applySignature("@deprecated(use=outside)\n", other);
  EXPECT_THAT(messages, ElementsAre("1:17: error: cannot reference unknown "
                                    "value 'outside'"));
  // The failed lookup leaves no deprecation at all, not one with a warning but no replacement.
  EXPECT_FALSE(other->getOpAs<FnOp>().getDeprecationInfoAttr());
}

// The first two parts run with reporting on, where a decorator nobody took would give an error.
// The empty message list is therefore what proves that aliases and fields consume @doc_hidden.
TEST_F(DecoratorsTest, DocHiddenMarksAliasesAndFieldsAndGoesOnElsewhere) {
  ASTDecl *alias = addAlias("A", intValue(1));
  applySignature("@doc_hidden\n", alias, /*report=*/true);
  EXPECT_TRUE(alias->getOpAs<AliasDeclOp>().getHasDocHiddenDecorator());

  ASTDecl *structDecl = addStruct("S", file);
  structDecl->setResolvedness(DeclResolvedness::body);
  mlir::OpBuilder builder = endOf(structDecl);
  auto field = StructFieldOp::create(builder, builder.getUnknownLoc(),
                                     llvm::StringRef("x"), i64, {});
  ASTDecl *fieldDecl = resolver->addFullyResolvedDecl(
      field.getOperation(), name("x"), at(9), structDecl);
  applySignature("@doc_hidden\n", fieldDecl, /*report=*/true);
  EXPECT_TRUE(field.getIsDocHidden());
  EXPECT_THAT(messages, IsEmpty());

  // On a function it is offered to the callback, and kept for the body.
  ASTDecl *fn = addFn("f", file);
  std::vector<std::string> offered;
  // Returning failure tells the pass that the callback did not take the decorator. As reporting is
  // off, the expression then moves to the function's body decorators.
  applySignature("@doc_hidden\n", fn, /*report=*/false, [&](ExprNode *expr) {
    offered.push_back(stringifyExprKind(expr->getKind()).str());
    return mlir::failure();
  });
  EXPECT_THAT(offered, ElementsAre("DeclRef"));
  EXPECT_EQ(fn->getBodyDecorators().size(), 1u);
}

// The parsed list runs third, second, stable, first, yet the callback sees the source order, so
// the pass walks the list from its back. @stable is taken by the shared handling and never
// offered. The callback takes `second`, which leaves `first` and `third` in source order.
TEST_F(DecoratorsTest, UnconsumedDecoratorsAreKeptInSourceOrder) {
  ASTDecl *fn = addFn("f", file);
  DecoratorList decorators = parse("@first\n@stable\n@second(1)\n@third\n");
  // The parser lists the nearest decorator first.
  ASSERT_EQ(decorators.size(), 4u);
  std::vector<std::string> offered;
  Decorators(*state, *fn, /*reportUnconsumed=*/false)
      .applySignatureDecorators(decorators, [&](ExprNode *expr) {
        const ExprNode *named = expr;
        // `@second(1)` arrives as a call whose callee holds the name, while the others are plain
        // references. Without this step the cast below would fail on the call.
        if (auto *call = llvm::dyn_cast<CallNode>(expr))
          named = call->callee;
        llvm::StringRef text = llvm::cast<DeclRefNode>(named)->name.name;
        offered.push_back(text.str());
        return mlir::success(text == "second");
      });
  EXPECT_THAT(offered, ElementsAre("first", "second", "third"));
  llvm::ArrayRef<ExprNode *> kept = fn->getBodyDecorators();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(llvm::cast<DeclRefNode>(kept[0])->name.name, "first");
  EXPECT_EQ(llvm::cast<DeclRefNode>(kept[1])->name.name, "third");
  EXPECT_TRUE(fn->getOpAs<FnOp>().getHasStableDecorator());
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(DecoratorsTest, AnAliasReportsWhatNobodyConsumedAndStopsThere) {
  ASTDecl *alias = addAlias("A", intValue(1));
  applySignature("@stable\n@always_inline\n@deprecated(\"x\")\n@no_inline\n",
                 alias,
                 /*report=*/true);
  // One report over every unconsumed decorator; no combination checks.
  EXPECT_THAT(messages,
              ElementsAre("2:2: error: decorator on this statement is "
                          "unsupported; remove, replace, or correct the "
                          "decorator [range 2-15]"));
  EXPECT_THAT(alias->getBodyDecorators(), IsEmpty());
  // What was handled before the report stays.
  auto op = alias->getOpAs<AliasDeclOp>();
  EXPECT_TRUE(op.getHasStableDecorator());
  EXPECT_TRUE(op.getDeprecationInfoAttr());
}

// Runs the fieldwise step on a struct with one i64 field, first beside an initializer that does
// not match the fields and then beside one that does. A match is an error at the decorator with a
// note at the initializer: offsets 10 and 24 appear as 1:11 and 1:25.
TEST_F(DecoratorsTest, AnExplicitFieldwiseInitializerIsReported) {
  auto makeStruct = [&](llvm::StringRef symName) {
    ASTDecl *structDecl = addStruct(symName, file);
    addFieldX(structDecl);
    return structDecl;
  };
  ASTDecl *structDecl = makeStruct("S");
  // Captures `structDecl` by reference, so after the variable is pointed at `T` below, the same
  // helper adds its initializer there instead of to `S`.
  auto addInit = [&](llvm::StringRef inputs, unsigned offset) {
    auto generator = llvm::cast<FuncTypeGeneratorType>(
        mlir::parseType(("!brox.generator<<>!lit.fn<(" + inputs +
                         ") -> !brox.none> metadata #brox.pog_list<[]>>")
                            .str(),
                        &context));
    mlir::OpBuilder atEnd = endOf(structDecl);
    // The op's location is translated from the same offset as the declaration's, which gives the
    // note a real place to point at.
    auto fn = FnOp::create(atEnd, state->translateLocation(at(offset)),
                           name("__init__"), name("__init__"), generator);
    return resolver->addDecl(fn.getOperation(), at(offset), name("__init__"),
                             structDecl, {}, {}, -1);
  };
  // Two arguments for one field: not fieldwise, so one is synthesized.
  addInit("\"x\": i64, \"y\": i64", 20);
  StructDecorators(*state, *structDecl)
      .processFieldwiseInitDecorator(at(10), /*implicit=*/false);
  EXPECT_THAT(messages, IsEmpty());
  // Two entries: the initializer written by hand and the synthesized one, which joins it as an
  // overload instead of replacing it.
  EXPECT_EQ(structDecl->lookupInCurrentScope("__init__").size(), 2u);

  structDecl = makeStruct("T");
  addInit("\"x\": i64", 24);
  StructDecorators(*state, *structDecl)
      .processFieldwiseInitDecorator(at(10), /*implicit=*/true);
  EXPECT_THAT(messages,
              ElementsAre("1:11: error: 'T' has an explicitly declared "
                          "fieldwise initializer",
                          "1:25: note: initializer declared here"));
}

// Decides which argument conventions still count as taking the field `x` of type i64. Each row
// gets a struct with one initializer, and the outcome is read from whether the conflict is
// reported.
TEST_F(DecoratorsTest, AFieldwiseInitializerMayTakeItsFieldsByReference) {
  struct Row {
    const char *inputs;
    bool fieldwise;
  };
  // A read or owned reference to the field's type matches the field, a mutable one does not, and
  // neither does a variadic one although its element type fits. The `byref_result` argument is not
  // counted among the fields, so that row still has one argument for one field. With i32 the count
  // fits but the type does not.
  const Row rows[] = {
      {"\"x\": !lit.ref<i64, imm #lit.any.origin> read_mem", true},
      {"\"x\": !lit.ref<i64, imm #lit.any.origin> read_mem|pos_vararg", false},
      {"\"x\": !lit.ref<i64, mut #lit.any.origin> owned_in_mem", true},
      {"\"x\": !lit.ref<i64, mut #lit.any.origin> mut", false},
      {"\"x\": i64, \"r\": !lit.ref<i64, mut #lit.any.origin> byref_result",
       true},
      {"\"x\": i32", false},
  };
  unsigned count = 0;
  for (const Row &row : rows) {
    // The structs all live in the same file scope, so each row needs a name of its own: S0, S1 and
    // so on.
    std::string structName = "S" + std::to_string(count++);
    ASTDecl *structDecl = addStruct(structName, file);
    addFieldX(structDecl);
    mlir::OpBuilder builder = endOf(structDecl);
    auto generator = llvm::cast<FuncTypeGeneratorType>(mlir::parseType(
        (llvm::Twine("!brox.generator<<>!lit.fn<(") + row.inputs +
         ") -> !brox.none> metadata #brox.pog_list<[]>>")
            .str(),
        &context));
    auto fn = FnOp::create(builder, state->translateLocation(at(24)),
                           name("__init__"), name("__init__"), generator);
    resolver->addDecl(fn.getOperation(), at(24), name("__init__"), structDecl,
                      {}, {}, -1);
    // Clears what earlier rows reported, so that the count below belongs to this row alone.
    messages.clear();
    StructDecorators(*state, *structDecl)
        .processFieldwiseInitDecorator(at(10), /*implicit=*/false);
    // Two messages are the error and its note; none means that the initializer was not taken for a
    // fieldwise one.
    EXPECT_EQ(messages.size(), row.fieldwise ? 2u : 0u) << row.inputs;
  }
}

TEST_F(DecoratorsTest, WithoutDecoratorsNothingIsKept) {
  ASTDecl *fn = addFn("f", file);
  // Reporting is on, so this also shows that an empty list is not mistaken for unconsumed
  // decorators.
  Decorators(*state, *fn, /*reportUnconsumed=*/true)
      .applySignatureDecorators({});
  EXPECT_THAT(fn->getBodyDecorators(), IsEmpty());
  EXPECT_THAT(messages, IsEmpty());
}

//===----------------------------------------------------------------------===//
// Body time: compiler decorators
//===----------------------------------------------------------------------===//

TEST_F(DecoratorsTest, CompilerDecoratorsAreEvaluatedAndStored) {
  ASTDecl *fn = addFn("f", file);
  fn->setResolvedness(DeclResolvedness::body);
  auto stringType = StringType::get(&context);
  // The evaluated form of a decorator with an argument: an apply whose first operand is the
  // function and whose other operands are the arguments. This one has two operands and is
  // accepted.
  mlir::TypedAttr registerCall =
      ParamOperatorAttr::get(POC::apply,
                             {symbol("register", "\"name\": !brox.string"),
                              mlir::StringAttr::get("x", stringType)},
                             i64);
  // One function and six integers make seven operands. The name `register` is an allowed one, so
  // the error this value gets comes from its shape and not from its name.
  llvm::SmallVector<mlir::TypedAttr, 8> manyOperands = {
      symbol("register", "\"a\": i64, \"b\": i64, \"c\": i64, \"d\": i64, "
                         "\"e\": i64, \"f\": i64")};
  for (int i = 0; i < 6; ++i)
    manyOperands.push_back(intValue(i));
  mlir::TypedAttr tooManyOperands =
      ParamOperatorAttr::get(POC::apply, manyOperands, i64);
  ExprNode *consumed = valueNode(symbol("elementwise"), 40);
  // The list is set directly in source order, without a signature pass before it. The offsets 31
  // and 33 belong to the two values expected to fail, `print` for its name and the long apply for
  // its operands, and appear as 1:32 and 1:34.
  fn->setBodyDecorators(
      {valueNode(symbol("register"), 30), valueNode(symbol("print"), 31),
       consumed, valueNode(registerCall, 32), valueNode(tooManyOperands, 33)});
  std::vector<ExprNode *> offered;
  // The callback gets each expression first. Success ends the handling of that one, which is why
  // `elementwise` is missing from the stored values although its name is allowed.
  Decorators(*state, *fn, false).applyBodyDecorators([&](ExprNode *expr) {
    offered.push_back(expr);
    return mlir::success(expr == consumed);
  });
  // All five were offered, including the two that end in an error, so the checks come after the
  // callback and do not stop the loop.
  EXPECT_EQ(offered.size(), 5u);
  EXPECT_THAT(messages,
              ElementsAre("1:32: error: unsupported compiler decorator "
                          "[range 32-32]",
                          "1:34: error: unsupported compiler decorator "
                          "[range 34-34]"));
  // Accepted or not, every evaluated value is stored, in order.
  EXPECT_THAT(fn->getOpAs<FnOp>().getDecorators(),
              ElementsAre(symbol("register"), symbol("print"), registerCall,
                          tooManyOperands));
}

// Pins the set of accepted names. A name dropped from the pass gives a message here, and the final
// count shows that each value was stored as well. The nodes can share one offset since no message
// is expected.
TEST_F(DecoratorsTest, EveryAllowedNameIsAccepted) {
  ASTDecl *fn = addFn("f", file);
  fn->setResolvedness(DeclResolvedness::body);
  llvm::SmallVector<ExprNode *, 9> nodes;
  for (const char *allowed :
       {"doc_hidden", "lldb_formatter_wrapping_type", "register_internal",
        "register_shape_function", "enforce_io_param", "register",
        "elementwise", "view_kernel", "mutable"})
    nodes.push_back(valueNode(symbol(allowed)));
  fn->setBodyDecorators(nodes);
  Decorators(*state, *fn, false).applyBodyDecorators();
  EXPECT_THAT(messages, IsEmpty());
  EXPECT_EQ(fn->getOpAs<FnOp>().getDecorators().size(), 9u);
}

// Covers two ways to end without stored values: an expression that cannot be evaluated, and a
// declaration already marked erroneous, for which the pass does nothing.
TEST_F(DecoratorsTest, AFailedEvaluationIsSkippedAndAnErroneousOneIsLeft) {
  ASTDecl *fn = addFn("f", file);
  fn->setResolvedness(DeclResolvedness::body);
  DecoratorList unknown = parse("@nowhere\n");
  // The entries of a parsed list are pairs with the expression first; only that part is handed to
  // the body-time pass.
  fn->setBodyDecorators({unknown.front().first});
  Decorators(*state, *fn, false).applyBodyDecorators();
  ASSERT_EQ(messages.size(), 1u);
  // Only the name is matched, since the wording of the message belongs to the lookup and not to
  // the decorators.
  EXPECT_THAT(messages.front(), ::testing::HasSubstr("nowhere"));
  // The list is stored even when empty.
  EXPECT_TRUE(fn->getOpAs<FnOp>().getDecoratorsAttr());
  EXPECT_THAT(fn->getOpAs<FnOp>().getDecorators(), IsEmpty());

  messages.clear();
  ASTDecl *broken = addFn("g", file);
  // `print` is not an allowed name, so if the pass did look at this declaration it would report an
  // error. The empty message list below thus shows that it returned early, before even offering
  // the expression.
  broken->setBodyDecorators({valueNode(symbol("print"))});
  broken->setErroneous();
  bool offered = false;
  Decorators(*state, *broken, false).applyBodyDecorators([&](ExprNode *) {
    offered = true;
    return mlir::failure();
  });
  EXPECT_FALSE(offered);
  EXPECT_THAT(messages, IsEmpty());
  EXPECT_THAT(broken->getOpAs<FnOp>().getDecorators(), IsEmpty());
}

TEST_F(DecoratorsTest, DecoratorNamesOfEvaluatedValues) {
  auto apply = [&](llvm::ArrayRef<mlir::TypedAttr> operands) {
    return ParamOperatorAttr::get(POC::apply, operands, i64);
  };
  auto name = [](mlir::TypedAttr value) {
    return extractDecoratorName(value).value_or("<none>").str();
  };
  EXPECT_EQ(name(symbol("register")), "register");
  EXPECT_EQ(name(symbol("register(x)")), "register");
  EXPECT_EQ(name(symbol("view_kernel[T](a)")), "view_kernel");
  EXPECT_EQ(name(SymbolConstantAttr::get(
                mlir::SymbolRefAttr::get(
                    &context, "m",
                    {mlir::FlatSymbolRefAttr::get(&context, "mutable()")}),
                symbol("x").getType(), {})),
            "mutable");
  EXPECT_EQ(name(apply({symbol("elementwise", "\"a\": i64"), intValue(1)})),
            "elementwise");
  EXPECT_EQ(name(intValue(1)), "<none>");
  EXPECT_EQ(name({}), "<none>");
}

TEST_F(DecoratorsTest, SilencedErrorsReportNothing) {
  std::vector<std::string> seen;
  // Returning success marks a diagnostic as handled, so one that got through would be collected
  // here and not printed by another handler.
  mlir::ScopedDiagnosticHandler handler(&context, [&](mlir::Diagnostic &diag) {
    seen.push_back(diag.str());
    return mlir::success();
  });
  std::function<mlir::InFlightDiagnostic()> emit = silenceErrors(&context);
  {
    // An in-flight diagnostic is reported when it is destroyed, which for this temporary is at the
    // end of the statement. Anything not silenced would therefore already be in `seen` when it is
    // checked.
    emit() << "hidden";
  }
  EXPECT_THAT(seen, IsEmpty());
}

//===----------------------------------------------------------------------===//
// Function decorators
//===----------------------------------------------------------------------===//

/// The linkage name's text, with " mangled" when it is to be mangled.
std::string linkage(FnOp op) {
  LinkageNameAttr attr = op.getLinkageNameAttr();
  if (!attr)
    return "";
  // The name may be an attribute other than a plain string. Printing it as "?" keeps that case
  // apart from an op that has no linkage name.
  auto text = llvm::dyn_cast<mlir::StringAttr>(attr.getName());
  return (text ? text.getValue().str() : std::string("?")) +
         (attr.getMangle().getValue() ? " mangled" : "");
}

// Gives the attribute's assembly text, so a nested metadata list can be compared as one string,
// for example "[\"a\", unit]".
std::string print(mlir::Attribute attr) {
  std::string text;
  llvm::raw_string_ostream os(text);
  attr.print(os);
  return text;
}

/// How the decorated function is declared.
struct FnShape {
  // Used for the declaration and also handed to the decorators as the function's name, which the
  // rules about exporting `main` go by.
  const char *name = "f";
  /// A method of a struct `S` rather than a free function.
  bool method = false;
  /// Nested in the body of a function `outer`.
  bool nested = false;
  /// One compile-time parameter `T` of a type with many values.
  bool parametric = false;
  /// `abi("C")` written among the effects.
  bool explicitAbi = false;
  // Adds the throwing effect to the arguments before the decorators run, as if `raises` had been
  // written in the signature.
  bool raises = false;
};

/// One signature step's decorator work over hand-made pieces.
struct FnRun {
  ASTDecl *fn = nullptr;
  // A second declaration over the same op, standing for the function's own scope. Names in
  // decorators are looked up from here, and captured values are declared here.
  ASTDecl *scope = nullptr;
  ParsedParamList parsedParams;
  // Optional because checking the parameters can fail and gives no list then.
  std::optional<TypeCheckedParamList> params;
  ParsedArgumentList args;
  // Built from `params` and `args` of this same object. Declared last, it is destroyed first, so
  // it does not outlive the parts it was made from.
  std::unique_ptr<TypeCheckedFnSignature> signature;

  FnOp op() const { return fn->getOpAs<FnOp>(); }
};

// Adds the function decorators to the fixture. `run` builds a function with the pieces a signature
// step would have, sends the decorators through the shared pass with `FnSigDecorators` as the
// callback, finalizes, and returns the pieces for checking. Only messages of the decorator work
// are left after a run.
class FnDecoratorsTest : public DecoratorsTest {
protected:
  ExprNode *typeNode(mlir::Type type) {
    return &synthetic.emplace_back(at(40), AnyValue(PValue(type)));
  }
  // Serves for parameters and arguments alike; the type is i64 in both, given as an already
  // evaluated node.
  ParsedArgument entry(llvm::StringRef entryName, unsigned offset) {
    ParsedArgument arg;
    arg.loc = at(offset);
    arg.name = name(entryName);
    arg.typeExpr = typeNode(i64);
    return arg;
  }

  /// The declaration `shape` describes, with arguments `a` and `b`, run
  /// through the signature-time pass with the function decorators and
  /// finalized.
  std::unique_ptr<FnRun> run(llvm::StringRef text, const FnShape &shape = {}) {
    // The order below follows the dependencies: the parent, the function, its scope, the
    // parameters checked in that scope, and then the signature over parameters and arguments. The
    // pieces live on the heap, so they keep their addresses when the result is returned.
    auto result = std::make_unique<FnRun>();
    ASTDecl *parent = file;
    if (shape.method) {
      parent = addStruct("S", file);
      parent->setResolvedness(DeclResolvedness::body);
    }
    if (shape.nested) {
      ASTDecl *outer = addFn("outer", file);
      outer->setResolvedness(DeclResolvedness::body);
      parent = outer;
    }
    result->fn = addFn(shape.name, parent);
    // Relies on `addFn` having given the body a block; the op that ends the function is put there
    // before anything else looks at it.
    mlir::OpBuilder body =
        mlir::OpBuilder::atBlockEnd(&result->op().getBodyRegion().front());
    EndFnOp::create(body, body.getUnknownLoc(), /*unresolved=*/true);
    // Declared without a name, since the function itself is already registered under its own.
    // Offset 4 shows up again in messages about metadata keys, which are reported at 1:5.
    result->scope = resolver->addFullyResolvedDecl(
        result->fn->getOp(), mlir::StringAttr(), at(4), parent);
    if (shape.parametric)
      result->parsedParams.params.push_back(entry("T", 12));
    std::optional<TypeCheckedParamList> params =
        TypeCheckedParamList::create(result->parsedParams, *result->scope);
    EXPECT_TRUE(params);
    if (params)
      result->params.emplace(std::move(*params));
    // `a` is argument 0 and `b` argument 1; the argument metadata test depends on this order.
    result->args.args.push_back(entry("a", 14));
    result->args.args.push_back(entry("b", 16));
    result->args.abi = shape.explicitAbi;
    if (shape.raises)
      result->args.effects |= FnEffect::Throws;
    // The signature works on the caller's `args` and not on a copy of them: the decorators are
    // given only the signature, and yet the tests read the effects they add from `run.args`.
    result->signature = std::make_unique<TypeCheckedFnSignature>(
        *result->params, result->args, nullptr, result->fn, name(shape.name));
    // Drops what building the pieces reported, and also the messages of an earlier `run` in the
    // same test. A test that calls `run` twice sees only the second set.
    messages.clear();
    FnSigDecorators decorators(*result->fn, *result->scope, *state, shape.name,
                               *result->signature);
    DecoratorList list = parse(text);
    Decorators(*state, *result->fn, /*reportUnconsumed=*/false)
        .applySignatureDecorators(list, decorators);
    // Has to follow the whole pass, because it settles what depends on several decorators at once:
    // the default linkage name of an export, the clash between external and inlined, and the
    // collected metadata.
    decorators.finalize();
    return result;
  }
};

struct FnCase {
  const char *text;
  std::vector<std::string> messages;
  // Left null in rows where the messages say all there is to check; the test body tests it before
  // calling.
  std::function<void(const FnRun &)> check = nullptr;
  FnShape shape = {};
};

// Shared by the three tables below, which differ only in the group of decorators they cover.
class FnDecoratorCaseTest : public FnDecoratorsTest,
                            public ::testing::WithParamInterface<FnCase> {};

TEST_P(FnDecoratorCaseTest, Applies) {
  const FnCase &c = GetParam();
  std::unique_ptr<FnRun> fnRun = run(c.text, c.shape);
  EXPECT_THAT(messages, ElementsAreArray(c.messages));
  if (c.check)
    c.check(*fnRun);
}

// True when each decorator was consumed. A refused decorator can be consumed too: it is reported
// once and not offered again at body time.
static bool keptNothing(const FnRun &run) {
  return run.fn->getBodyDecorators().empty();
}

// An error does not always mean that the decorator had no effect. @staticmethod sets its flag even
// where it is reported, while @no_inline with parentheses and @always_inline with an unknown
// operand leave the level at its default. The rows check both the message and the resulting state,
// so a change to either shows up.
INSTANTIATE_TEST_SUITE_P(
    Inlining, FnDecoratorCaseTest,
    ::testing::Values(
        FnCase{"@staticmethod\n",
               {"1:2: error: only methods on structs may be declared static"},
               [](const FnRun &run) {
                 // The flag is set although the function is not a method; the error does not hold
                 // it back.
                 EXPECT_TRUE(run.op().getIsStatic());
                 EXPECT_TRUE(keptNothing(run));
               }},
        FnCase{"@staticmethod()\n",
               {"1:14: error: '@staticmethod' cannot have arguments [fix 1-15 "
                "'']"},
               [](const FnRun &run) { EXPECT_TRUE(run.op().getIsStatic()); }},
        FnCase{"@staticmethod\n",
               {},
               [](const FnRun &run) { EXPECT_TRUE(run.op().getIsStatic()); },
               FnShape{.method = true}},
        FnCase{"@no_inline\n",
               {},
               [](const FnRun &run) {
                 EXPECT_EQ(run.op().getInlineLevel(), InlineLevel::NoInline);
               }},
        FnCase{"@no_inline()\n",
               {"1:11: error: '@no_inline' cannot have arguments [fix 1-12 "
                "'']"},
               [](const FnRun &run) {
                 // Unlike @staticmethod above, empty parentheses keep this decorator from taking
                 // effect, though it still counts as consumed.
                 EXPECT_EQ(run.op().getInlineLevel(), InlineLevel::Default);
                 EXPECT_TRUE(keptNothing(run));
               }},
        FnCase{"@always_inline\n",
               {},
               [](const FnRun &run) {
                 EXPECT_EQ(run.op().getInlineLevel(),
                           InlineLevel::AlwaysInline);
               }},
        FnCase{"@always_inline(\"nodebug\")\n",
               {},
               [](const FnRun &run) {
                 EXPECT_EQ(run.op().getInlineLevel(),
                           InlineLevel::AlwaysInlineNoDebug);
               }},
        FnCase{"@always_inline(\"builtin\")\n",
               {},
               [](const FnRun &run) {
                 EXPECT_EQ(run.op().getInlineLevel(),
                           InlineLevel::AlwaysInlineBuiltin);
               }},
        FnCase{"@always_inline(\"fast\")\n",
               {"1:15: error: '@always_inline' operand must be \"nodebug\" or "
                "\"builtin\""},
               [](const FnRun &run) {
                 EXPECT_EQ(run.op().getInlineLevel(), InlineLevel::Default);
               }},
        FnCase{"@always_inline(\"nodebug\", \"builtin\")\n",
               {"1:15: error: '@always_inline' decorator takes 0 or 1 "
                "arguments, found 2"}},
        // Written later wins.
        FnCase{"@always_inline\n@no_inline\n", {}, [](const FnRun &run) {
                 // The level is a single value, so the later decorator overwrites the earlier one
                 // without a message.
                 EXPECT_EQ(run.op().getInlineLevel(), InlineLevel::NoInline);
               }}));

// The replacement for "@parameter" covers bytes 1 to 10, the name without its "@", and so gives
// "@__parameter". The other rows cover flags kept on the signature, an attribute kept on the op,
// and the checks of @implicit that come before its signature is looked at.
INSTANTIATE_TEST_SUITE_P(
    ParametersAndFlags, FnDecoratorCaseTest,
    ::testing::Values(
        FnCase{"@parameter\n",
               {"1:2: warning: '@parameter' is deprecated; use '@__parameter' "
                "[fix 1-10 '__parameter']"},
               [](const FnRun &run) {
                 // The old spelling is only warned about and still has its effect, the same one as
                 // the new spelling in the next row.
                 EXPECT_TRUE(run.args.effects & FnEffect::Capturing);
               }},
        FnCase{"@__parameter\n",
               {},
               [](const FnRun &run) {
                 EXPECT_TRUE(run.args.effects & FnEffect::Capturing);
               }},
        FnCase{"@__parameter()\n",
               {"1:13: error: '@__parameter' cannot have arguments [fix 1-14 "
                "'']"},
               [](const FnRun &run) {
                 EXPECT_FALSE(run.args.effects & FnEffect::Capturing);
               }},
        FnCase{"@__allow_legacy_custom_self_type\n",
               {},
               [](const FnRun &run) {
                 EXPECT_TRUE(run.signature->hasLegacyCustomSelf());
                 // The two flags are separate; setting one must not turn on the other.
                 EXPECT_FALSE(run.signature->hasNestedOriginsReadOnly());
               }},
        FnCase{"@__unsafe_nested_origins_read_only\n",
               {},
               [](const FnRun &run) {
                 EXPECT_TRUE(run.signature->hasNestedOriginsReadOnly());
               }},
        FnCase{"@__unsafe_nested_origins_read_only(True)\n",
               {"1:35: error: '@__unsafe_nested_origins_read_only' cannot "
                "have arguments [fix 1-40 '']"},
               [](const FnRun &run) {
                 EXPECT_FALSE(run.signature->hasNestedOriginsReadOnly());
               }},
        FnCase{"@__unsafe_changes_interior(\"elements\")\n",
               {},
               [](const FnRun &run) {
                 // Stored under a named attribute on the op and not in a field of the signature,
                 // so it is looked up by that name and type.
                 auto name = run.op()->getAttrOfType<mlir::StringAttr>(
                     kChangesInteriorAttrName);
                 ASSERT_TRUE(name);
                 EXPECT_EQ(name.getValue(), "elements");
               }},
        FnCase{"@__unsafe_changes_interior\n",
               {"1:2: error: '@__unsafe_changes_interior' requires the name "
                "of an interior as its one string literal argument"}},
        FnCase{"@__unsafe_changes_interior(elements)\n",
               {"1:27: error: '@__unsafe_changes_interior' requires the name "
                "of an interior as its one string literal argument"},
               [](const FnRun &run) {
                 EXPECT_FALSE(run.op()->hasAttr(kChangesInteriorAttrName));
               }},
        FnCase{"@implicit(deprecated=True, x=False)\n",
               {"1:10: error: '@implicit' decorator takes 0 or 1 arguments, "
                "found 2"}},
        FnCase{"@implicit(deprecated=1)\n",
               {"1:10: error: '@implicit' may only have a keyword argument "
                "'deprecated' with literal boolean value"}},
        FnCase{"@implicit(True)\n",
               {"1:10: error: '@implicit' may only have a keyword argument "
                "'deprecated' with literal boolean value"}},
        FnCase{"@implicit\n",
               {"1:2: error: '@implicit' may only be applied to '__init__' "
                "methods"},
               [](const FnRun &run) {
                 EXPECT_EQ(run.op().getImplicitConversion(),
                           ImplicitConversionKind::none);
               }},
        // Decorators that are not the function's own stay for the body.
        FnCase{"@register\n@lib.marker()\n",
               {},
               [](const FnRun &run) {
                 // A plain name and a call are both forms that can wait for the body pass, even
                 // when the callee is a member such as `lib.marker`.
                 EXPECT_EQ(run.fn->getBodyDecorators().size(), 2u);
                 EXPECT_FALSE(run.fn->isErroneous());
               }},
        FnCase{"@lib.marker\n",
               {"1:5: error: invalid expression in decorator"},
               [](const FnRun &run) {
                 // The same member without a call is not an accepted form. The expression is still
                 // kept, but the function is marked erroneous, and the body-time pass skips such a
                 // declaration.
                 EXPECT_EQ(run.fn->getBodyDecorators().size(), 1u);
                 EXPECT_TRUE(run.fn->isErroneous());
               }},
        FnCase{"@[1]\n",
               {"1:2: error: invalid expression in decorator"},
               [](const FnRun &run) { EXPECT_TRUE(run.fn->isErroneous()); }}));

// The rows pin the order of the checks as much as their wording. They cover what @extern needs of
// the function, how @export takes a name and an ABI, and how a linkage name set by one decorator
// limits those after it. Without `explicitAbi` an otherwise correct @extern or @export gives a
// message about the missing effect, so most rows for a correct use set it.
INSTANTIATE_TEST_SUITE_P(
    ExternAndExport, FnDecoratorCaseTest,
    ::testing::Values(
        FnCase{"@extern\n", {"1:2: error: '@extern' requires 1 argument"}},
        FnCase{"@extern(\"a\", \"b\")\n",
               {"1:8: error: '@extern' requires 1 argument"}},
        FnCase{"@extern(c_f)\n",
               {"1:9: error: '@extern' requires a string literal argument"}},
        FnCase{"@extern(\"c_f\")\n",
               {"1:8: error: '@extern' requires an explicit 'abi()' effect "
                "on the function"},
               [](const FnRun &run) {
                 // The missing effect is reported, but the function becomes external all the same,
                 // with its linkage name and with inlining turned off.
                 EXPECT_TRUE(run.op().getExternal());
                 EXPECT_EQ(linkage(run.op()), "c_f");
                 EXPECT_EQ(run.op().getInlineLevel(), InlineLevel::NoInline);
               }},
        FnCase{"@extern(\"c_f\")\n",
               {},
               [](const FnRun &run) { EXPECT_TRUE(run.op().getExternal()); },
               FnShape{.explicitAbi = true}},
        FnCase{"@extern(\"c_f\")\n",
               {"1:8: error: '@extern' cannot be applied to a method"},
               [](const FnRun &run) {
                 EXPECT_FALSE(run.op().getExternal());
                 // For a method the name is already recorded when the refusal comes. With
                 // parameters, in the row after the next comma, the refusal comes before the name
                 // is set.
                 EXPECT_EQ(linkage(run.op()), "c_f");
               },
               FnShape{.method = true, .explicitAbi = true}},
        FnCase{"@extern(\"c_f\")\n",
               {"1:8: error: '@extern' cannot be applied to a function with "
                "parameters"},
               [](const FnRun &run) {
                 EXPECT_FALSE(run.op().getExternal());
                 EXPECT_EQ(linkage(run.op()), "");
               },
               FnShape{.parametric = true, .explicitAbi = true}},
        // Inlining an external function stops finalize: no default linkage
        // name for the export and no metadata.
        FnCase{"@extern(\"c_f\")\n@always_inline\n@__llvm_metadata(k)\n",
               {"-1:0: error: extern functions cannot be inlined"},
               [](const FnRun &run) {
                 // @extern had set the level to NoInline and the later @always_inline replaced it,
                 // which is the clash that finalize finds. The message is reported without a place
                 // in the buffer, hence -1:0.
                 EXPECT_EQ(run.op().getInlineLevel(),
                           InlineLevel::AlwaysInline);
                 // Metadata is written to the op only at the end of finalize, so the early stop
                 // leaves the list empty although the decorator itself was accepted.
                 EXPECT_TRUE(run.op().getLLVMMetadataArray().empty());
               },
               FnShape{.explicitAbi = true}},
        FnCase{"@export\n",
               {"1:2: warning: @export requires an explicit 'abi()' effect on "
                "the function"},
               [](const FnRun &run) {
                 EXPECT_EQ(run.op().getExportKind(), ExportKind::exported);
                 // Finalize names the symbol after the function.
                 EXPECT_EQ(linkage(run.op()), "f");
               }},
        FnCase{"@export\n",
               {},
               [](const FnRun &run) {
                 EXPECT_EQ(run.op().getExportKind(), ExportKind::exported);
               },
               FnShape{.explicitAbi = true}},
        FnCase{"@export(\"g_name\", ABI=\"C\")\n",
               {"1:23: warning: ABI=\"C\" is deprecated; use abi(\"C\") "
                "instead"},
               [](const FnRun &run) {
                 // The deprecated keyword does what `abi("C")` would do: it adds the C ABI effect,
                 // so no second message about a missing effect follows.
                 EXPECT_TRUE(run.args.effects & FnEffect::CABI);
                 EXPECT_EQ(linkage(run.op()), "g_name");
                 EXPECT_EQ(run.op().getExportKind(), ExportKind::exported);
               }},
        FnCase{"@export(\"bad-name\", ABI=\"C\")\n",
               {"1:25: warning: ABI=\"C\" is deprecated; use abi(\"C\") "
                "instead",
                "1:8: error: bad-name is not a valid C identifier"}},
        FnCase{"@export(ABI=\"C\")\n",
               {"1:13: warning: ABI=\"C\" is deprecated; use abi(\"C\") "
                "instead",
                "1:8: error: 'abi(\"C\")' function may not be marked "
                "'raises'; remove 'raises' or use 'abi(\"Zarn\")'"},
               nullptr,
               FnShape{.raises = true}},
        FnCase{"@export(ABI=\"Zarn\")\n",
               {"1:13: error: only \"C\" ABI is supported at the moment"},
               [](const FnRun &run) {
                 EXPECT_EQ(run.op().getExportKind(), ExportKind::not_exported);
               }},
        FnCase{"@export(g_name)\n",
               {"1:8: error: @export requires a string specifying the name of "
                "the exported symbol"}},
        FnCase{"@export(name=\"g\")\n",
               {"1:8: error: @export requires a string specifying the name of "
                "the exported symbol"}},
        FnCase{"@export(\"a\", \"b\")\n",
               {"1:8: error: @export must have at most 1 name argument"}},
        FnCase{"@export(\"a\", \"b\", \"c\")\n",
               {"1:8: error: @export requires at most 2 arguments"}},
        FnCase{"@export\n",
               {"1:2: error: @export can not be applied on parametric "
                "functions"},
               [](const FnRun &run) {
                 // Here the decorator is refused in a way that leaves it unconsumed: it stays in
                 // the list for the body, and the function is marked erroneous and not exported.
                 EXPECT_TRUE(run.fn->isErroneous());
                 EXPECT_EQ(run.fn->getBodyDecorators().size(), 1u);
                 EXPECT_EQ(run.op().getExportKind(), ExportKind::not_exported);
               },
               FnShape{.parametric = true}},
        FnCase{"@__name\n",
               {"1:2: error: @__name must have at least 1 argument"}},
        FnCase{"@__name()\n",
               {"1:8: error: @__name must have at least 1 argument"}},
        FnCase{"@__name(\"x\")\n",
               {},
               [](const FnRun &run) {
                 // A name from @__name is still to be mangled, while the one from
                 // @export("g_name") above is used as written. Only @export changes the export
                 // kind.
                 EXPECT_EQ(linkage(run.op()), "x mangled");
                 EXPECT_EQ(run.op().getExportKind(), ExportKind::not_exported);
               }},
        FnCase{"@__name(\"x\")\n@export(\"y\")\n",
               {"2:8: error: function has conflicting linkage name from a "
                "previous @__name or @export decorator"},
               [](const FnRun &run) {
                 // The first name stays, and the conflicting @export is dropped as a whole, so the
                 // function is not exported under the old name either.
                 EXPECT_EQ(linkage(run.op()), "x mangled");
                 EXPECT_EQ(run.op().getExportKind(), ExportKind::not_exported);
               },
               FnShape{.explicitAbi = true}},
        FnCase{"@__name(\"x\")\n@__name(\"x\")\n",
               {},
               [](const FnRun &run) {
                 // Repeating the same name is no conflict.
                 EXPECT_EQ(linkage(run.op()), "x mangled");
               }},
        FnCase{"@__name(\"x\")\n@export\n",
               {},
               [](const FnRun &run) {
                 // An @export without a name accepts the one already set, mangling included.
                 // Finalize would supply the function's own name only if there were none.
                 EXPECT_EQ(linkage(run.op()), "x mangled");
                 EXPECT_EQ(run.op().getExportKind(), ExportKind::exported);
               },
               FnShape{.explicitAbi = true}},
        FnCase{"@export\n",
               {},
               [](const FnRun &run) {
                 // A bare @export on `main` is accepted without a message but changes nothing: no
                 // export kind and no linkage name.
                 EXPECT_EQ(run.op().getExportKind(), ExportKind::not_exported);
                 EXPECT_EQ(linkage(run.op()), "");
               },
               FnShape{.name = "main", .explicitAbi = true}},
        FnCase{"@export(\"main\")\n",
               {"1:8: error: only 'main' can be exported as 'main'"},
               [](const FnRun &run) {
                 EXPECT_EQ(run.op().getExportKind(), ExportKind::not_exported);
               },
               FnShape{.explicitAbi = true}},
        FnCase{"@export(\"entry\")\n",
               {"1:8: error: 'main' can only be exported as 'main'"},
               nullptr,
               FnShape{.name = "main", .explicitAbi = true}}));

// Two functions ask for the same exported name. The registry belongs to the shared state and lasts
// from one run to the next, so the second is refused, with a note at the first. Both places read
// 1:8 because each run parses a buffer of its own.
TEST_F(FnDecoratorsTest, AnExportIsRegistered) {
  run("@export(\"shared_name\")\n", FnShape{.explicitAbi = true});
  run("@export(\"shared_name\")\n", FnShape{.name = "g", .explicitAbi = true});
  EXPECT_THAT(messages, ElementsAre("1:8: error: invalid re-export of "
                                    "shared_name",
                                    "1:8: note: previous export here"));
  EXPECT_TRUE(
      state->getDeclResolver().getExportRegistry().contains("shared_name"));
}

// A computed name is the string data of the library's `StringSpan` made
// from the value; a run whose scope has no `StringSpan` cannot make one, and
// an expression that does not emit is reported as such.
TEST_F(FnDecoratorsTest, ComputedLinkageNamesNeedTheLibrarysSpan) {
  // A compile-time string value, so the expression itself evaluates and the first run gets as far
  // as making the span.
  addValue("text", mlir::StringAttr::get("computed", StringType::get(&context)),
           file);
  std::unique_ptr<FnRun> fnRun = run("@__name(text)\n");
  EXPECT_THAT(messages,
              ElementsAre("1:8: error: could not find an 'StringSpan' type",
                          "1:8: error: failure to create linkage name"));
  EXPECT_EQ(linkage(fnRun->op()), "");
  fnRun = run("@__name(nowhere)\n");
  // Two messages: the first comes from the failed name lookup, and only the second, which belongs
  // to the decorator, is matched in full.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages.back(), "1:8: error: @__name requires a string "
                             "specifying the linkage name of the symbol");
  EXPECT_EQ(linkage(fnRun->op()), "");
}

// The list alternates keys and values, with `unit` for a key given alone. The unknown name `a`
// stands for its own text, the alias `Key` is replaced by its value "k", and `b=one` pairs the
// text "b" with the value 1. That makes six entries for three operands.
TEST_F(FnDecoratorsTest, LLVMMetadata) {
  addValue("one", intValue(1), file);
  addAlias("Key", mlir::StringAttr::get("k", StringType::get(&context)));
  addFn("g", file);

  std::unique_ptr<FnRun> fnRun = run("@__llvm_metadata(a, Key, b=one)\n");
  EXPECT_THAT(messages, IsEmpty());
  EXPECT_EQ(print(fnRun->op().getLLVMMetadataArray()),
            "[\"a\", unit, \"k\" : !brox.string, unit, \"b\", 1]");

  fnRun = run("@__llvm_metadata\n");
  EXPECT_THAT(messages,
              ElementsAre("1:2: error: '@__llvm_metadata' requires operands"));
  // Each bad operand is reported without stopping the rest. The number and the unpacked `rest` add
  // nothing, while `g`, which names a function, is reported and still kept as a key by its text.
  fnRun = run("@__llvm_metadata(1, g, **rest)\n");
  EXPECT_THAT(messages,
              ElementsAre("1:18: error: Expected LLVM metadata name",
                          "1:5: error: name 'g' cannot be used in "
                          "'@__llvm_metadata'",
                          "1:24: error: LLVM metadata requires a name"));
  // The offending key stays as text.
  EXPECT_EQ(print(fnRun->op().getLLVMMetadataArray()), "[\"g\", unit]");

  // Decorators add to one list.
  fnRun = run("@__llvm_metadata(a)\n@__llvm_metadata(b)\n");
  EXPECT_EQ(print(fnRun->op().getLLVMMetadataArray()),
            "[\"a\", unit, \"b\", unit]");
}

TEST_F(FnDecoratorsTest, LLVMMetadataKeysThroughImports) {
  ASTDecl *broken = addImport("broken", "nowhere", file);
  // Makes the resolver fail on this import, so the key is found by name but has no value to give.
  // As with the function above, its text is kept.
  resolver->failing.insert(broken);
  // The nearest scope that declares the key decides: the outer function's
  // own alias hides nothing here, as the file module holds the import.
  std::unique_ptr<FnRun> fnRun = run("@__llvm_metadata(broken)\n");
  EXPECT_THAT(messages,
              ElementsAre("1:5: error: cannot resolve comptime value 'broken' "
                          "used in '@__llvm_metadata'"));
  EXPECT_EQ(print(fnRun->op().getLLVMMetadataArray()), "[\"broken\", unit]");

  // An import that binds an alias gives the alias's value.
  ASTDecl *bound = addImport("bound", "elsewhere", file);
  // Runs when an import is resolved and stands in for the real import work. Other imports succeed
  // without a change; `bound` gets an alias with the value 5.
  resolver->importStep = [&](ASTDecl *decl) {
    if (decl != bound)
      return mlir::success();
    mlir::OpBuilder builder = endOf(file);
    auto alias = AliasDeclOp::create(builder, builder.getUnknownLoc(),
                                     ParamDeclAttr::get(name("bound"), i64),
                                     intValue(5));
    // The alias is declared without a name and then put into the file's name table in place of the
    // import. Declared under its name, it would stand next to the import instead of replacing it.
    ASTDecl *aliasDecl = resolver->addFullyResolvedDecl(
        alias.getOperation(), mlir::StringAttr(), at(8), file);
    (*file->getNameTable())[name("bound")] = {aliasDecl};
    return mlir::success();
  };
  fnRun = run("@__llvm_metadata(bound)\n");
  EXPECT_THAT(messages, IsEmpty());
  // The key is the value the import leads to and not the text "bound", so the import was resolved
  // before the key was chosen.
  EXPECT_EQ(print(fnRun->op().getLLVMMetadataArray()), "[5, unit]");
}

// The result holds one list per argument in signature order. Metadata for `b` alone therefore
// gives an empty list for `a` in front of it. Naming an argument without any metadata is accepted
// and stores nothing.
TEST_F(FnDecoratorsTest, LLVMArgumentMetadata) {
  addValue("one", intValue(1), file);
  std::unique_ptr<FnRun> fnRun = run("@__llvm_arg_metadata(b, k=one)\n");
  EXPECT_THAT(messages, IsEmpty());
  EXPECT_EQ(print(fnRun->op().getLLVMArgMetadataArray()), "[[], [\"k\", 1]]");

  fnRun = run("@__llvm_arg_metadata(a)\n");
  EXPECT_THAT(messages, IsEmpty());
  EXPECT_TRUE(fnRun->op().getLLVMArgMetadataArray().empty());

  // Each line fails for a different reason: no operands, an argument given as a string instead of
  // a name, and a name that is no argument. The whole array stays empty, without placeholder lists
  // for `a` and `b`.
  fnRun = run("@__llvm_arg_metadata\n@__llvm_arg_metadata(\"a\", k)\n"
              "@__llvm_arg_metadata(c, k)\n");
  EXPECT_THAT(
      messages,
      ElementsAre("1:2: error: '@__llvm_arg_metadata' requires operands",
                  "2:22: error: First argument of '@__llvm_arg_metadata' must "
                  "be an argument name",
                  "3:22: error: Function decorated by '@__llvm_arg_metadata' "
                  "has no argument named 'c'"));
  EXPECT_TRUE(fnRun->op().getLLVMArgMetadataArray().empty());
}

TEST_F(FnDecoratorsTest, CaptureDecoratorsCheckTheirNames) {
  // Declared twice to make the name overloaded, which a capture cannot choose between.
  addFn("h", file);
  addFn("h", file);
  addValue("v", intValue(1), file);
  // Every operand on the third line is checked and reported by itself, at columns 17, 20 and 29.
  // On the last line `v` is a proper value, so what remains is that the function is not nested,
  // and the message stands at the operand.
  run("@__copy_capture\n@__move_capture()\n@__move_capture(1, nothing, h)\n"
      "@__copy_capture(v)\n");
  EXPECT_THAT(
      messages,
      ElementsAre("1:2: error: '@__copy_capture' must have arguments",
                  "2:16: error: '@__move_capture' must have arguments",
                  "3:17: error: '@__move_capture' expected a declaration",
                  "3:20: error: cannot capture unknown value 'nothing'",
                  "3:29: error: cannot capture overloaded value 'h'",
                  "4:17: error: '@__copy_capture' decorator only applies to "
                  "nested functions"));
}

// Follows a capture through all its effects: a value declared in the function's scope, an op that
// makes the copy, and an entry in the capture map of the function.
TEST_F(FnDecoratorsTest, ACopyCaptureDeclaresTheCapturedValue) {
  addValue("v", intValue(7), file);
  std::unique_ptr<FnRun> fnRun =
      run("@__copy_capture(v)\n", FnShape{.nested = true});
  EXPECT_THAT(messages, IsEmpty());
  // The signature sees the copy under the captured name.
  llvm::ArrayRef<ASTDecl *> declared = fnRun->scope->lookupInCurrentScope("v");
  ASSERT_EQ(declared.size(), 1u);
  // The copy takes the location of the scope and not that of the `v` it was made from.
  EXPECT_EQ(declared.front()->getLoc(), fnRun->scope->getLoc());
  const auto *copy = std::get_if<CValue>(&declared.front()->getValue());
  ASSERT_TRUE(copy);
  // Materialised in the outer body, before the nested function.
  mlir::Operation *definition = copy->getMlirValue().getDefiningOp();
  ASSERT_TRUE(definition);
  EXPECT_TRUE(definition->isBeforeInBlock(fnRun->op()));
  // The captures are looked up by the function's declaration, not by the scope that holds the
  // copied value.
  SharedState::CaptureMap &captures = state->getCaptureRangeInScope(*fnRun->fn);
  ASSERT_EQ(captures.size(), 1u);
  EXPECT_EQ(captures.front().second.convention, CaptureConvention::Var);
  EXPECT_EQ(captures.front().second.name, "v");
  EXPECT_TRUE(captures.front().second.value);
}

/// Initializers read from source, so that the signature knows them as
/// special methods.
class ImplicitDecoratorTest : public FnDecoratorsTest {
protected:
  // The base fixture comes first, as the declarations need its state. The signatures below are
  // read from source, so the names they use have to exist: `Int` for i64, `one` as a default
  // value, and `BoxT` for the struct's own type, which can only be added after the self type is
  // set.
  void SetUp() override {
    FnDecoratorsTest::SetUp();
    addValue("Int", ASTType(i64).getPValue(), file);
    addValue("one", intValue(1), file);
    box = addStruct("Box", file, 7);
    box->setTypeDeclSelf(
        ASTDecl::computeSelfTypeForStruct(box->getOpAs<StructDeclOp>()));
    box->setResolvedness(DeclResolvedness::body);
    addValue("BoxT", ASTType(box->getTypeDeclSelf()).getPValue(), file);
  }

  /// `decorators` before "def __init__" + `head` + ":" in `Box`, through the
  /// signature step's decorator work.
  FnOp check(llvm::StringRef decorators, llvm::StringRef head) {
    std::string text = (decorators + "def __init__" + head + ":").str();
    unsigned id = sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(text, "i.zarn"), {});
    lexers.push_back(
        std::make_unique<Lexer>(*state, sourceMgr.getMemoryBuffer(id)));
    ParserBase parser(*state, *lexers.back());
    DecoratorList list = parser.parseDecorators(0);
    // Skips `def`, takes the location of the name and skips that too, which leaves the parser at
    // the opening parenthesis that the argument list starts with.
    parser.consumeToken();
    llvm::SMLoc nameLoc = parser.getToken().getLoc();
    parser.consumeToken();

    // The runs are kept until the test ends, so the pieces behind an op returned from here stay
    // alive while further initializers are checked.
    FnRun &fnRun = *runs.emplace_back(std::make_unique<FnRun>());
    mlir::OpBuilder builder = endOf(box);
    // A type without arguments is enough for the op, because the decorators judge the initializer
    // by the checked signature made from the parsed text.
    auto generator = llvm::cast<FuncTypeGeneratorType>(mlir::parseType(
        "!brox.generator<<>!lit.fn<() -> ()> metadata #brox.pog_list<[]>>",
        &context));
    FnOp op = FnOp::create(builder, state->translateLocation(nameLoc),
                           name("__init__"), name("__init__"), generator);
    fnRun.fn = resolver->addDecl(op.getOperation(), nameLoc, name("__init__"),
                                 box, {}, {}, -1);
    fnRun.scope = resolver->addFullyResolvedDecl(
        op.getOperation(), mlir::StringAttr(), nameLoc, box);
    EXPECT_TRUE(mlir::succeeded(
        fnRun.args.parseArgumentListAndEffects(parser, ArgListKind::ArgList)));
    fnRun.args.parseResultIfPresent(parser, std::nullopt);
    std::optional<TypeCheckedParamList> params =
        TypeCheckedParamList::create(fnRun.parsedParams, *fnRun.scope);
    EXPECT_TRUE(params);
    fnRun.params.emplace(std::move(*params));
    fnRun.signature = std::make_unique<TypeCheckedFnSignature>(
        *fnRun.params, fnRun.args, nullptr, fnRun.fn, name("__init__"));
    // Parsing the head must not report anything. This also obliges callers to clear `messages`
    // between calls, or the next call fails here.
    EXPECT_THAT(messages, IsEmpty()) << head.str();
    messages.clear();
    FnSigDecorators applier(*fnRun.fn, *fnRun.scope, *state, "__init__",
                            *fnRun.signature);
    Decorators(*state, *fnRun.fn, false)
        .applySignatureDecorators(list, applier);
    applier.finalize();
    return op;
  }

  ASTDecl *box = nullptr;
  std::vector<std::unique_ptr<FnRun>> runs;
};

// Only the number of required positional arguments after `self` counts. `deprecated=False` is the
// same as leaving the keyword out, and a positional-only argument is as good as an ordinary one.
TEST_F(ImplicitDecoratorTest, OneRequiredPositionalArgumentConverts) {
  EXPECT_EQ(check("@implicit\n", "(out self, x: Int)").getImplicitConversion(),
            ImplicitConversionKind::implicit);
  EXPECT_EQ(check("@implicit(deprecated=True)\n", "(out self, x: Int)")
                .getImplicitConversion(),
            ImplicitConversionKind::deprecated);
  EXPECT_EQ(check("@implicit(deprecated=False)\n", "(out self, x: Int, /)")
                .getImplicitConversion(),
            ImplicitConversionKind::implicit);
  // Further arguments with defaults do not count.
  EXPECT_EQ(check("@implicit\n", "(out self, x: Int, y: Int = one)")
                .getImplicitConversion(),
            ImplicitConversionKind::implicit);
  EXPECT_THAT(messages, IsEmpty());
}

// The first three heads have two, none and only a keyword argument, and are reported at the
// initializer's name. The last one is an initializer with a keyword `copy` of the struct's own
// type, which is told apart by its signature although it is spelled `__init__`; it is refused at
// the decorator, 1:2.
TEST_F(ImplicitDecoratorTest, OtherInitializersAreRefused) {
  struct Row {
    const char *head;
    const char *message;
  };
  const Row rows[] = {
      {"(out self, x: Int, y: Int)",
       "2:5: error: '@implicit' initializers must accept a single positional "
       "argument value"},
      {"(out self)", "2:5: error: '@implicit' initializers must accept a "
                     "single positional argument value"},
      {"(out self, *, x: Int)",
       "2:5: error: '@implicit' initializers must accept a single positional "
       "argument value"},
      {"(out self, *, copy: BoxT)",
       "1:2: error: '@implicit' may only be applied to '__init__' methods"},
  };
  for (const Row &row : rows) {
    FnOp op = check("@implicit\n", row.head);
    EXPECT_THAT(messages, ElementsAre(row.message)) << row.head;
    EXPECT_EQ(op.getImplicitConversion(), ImplicitConversionKind::none)
        << row.head;
    // `check` expects an empty list while it reads the next head.
    messages.clear();
  }
}

// Cuts a text with many kinds of decorator after every byte, the empty and the full text included.
// Messages are not looked at, since most cuts leave something malformed; what counts is that the
// decorators, complete or not, leave an op the verifier accepts.
TEST_F(FnDecoratorsTest,
       EveryTruncationOfDecoratorLinesLeavesAVerifiedFunction) {
  // Each cut ends the decorator lines somewhere, and the declaration follows.
  const std::string text =
      "@deprecated(use=g)\n@stable(since=\"1.0\")\n@always_inline(\"nodebug\")"
      "\n"
      "@export(\"name\", ABI=\"C\")\n@__name(\"x\")\n@extern(\"c\")\n"
      "@__llvm_metadata(k, v=one)\n@__llvm_arg_metadata(a, k)\n"
      "@__copy_capture(v)\n@implicit(deprecated=True)\n@register(1)\n";
  addFn("g", file);
  addValue("one", intValue(1), file);
  addValue("v", intValue(2), file);
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    // The newline ends the cut line, even inside a string or an argument list, and the `def` gives
    // the parser something after the decorators to stop at.
    std::string head = text.substr(0, cut) + "\ndef f():\n    pass\n";
    std::unique_ptr<FnRun> fnRun = run(head);
    FnOp op = fnRun->op();
    // Completed with its signature as the signature step does, whatever was
    // applied leaves a function its verifier accepts.
    FnTypeGeneratorType generator = fnRun->signature->getFnTypeGeneratorType();
    ASSERT_TRUE(generator) << cut;
    // Both forms of the type are set, the generator and the plain function type taken from its
    // body, so that they agree when the op is verified.
    op.setFuncTypeGenerator(generator);
    op.setFunctionType(generator.getBody().getValues());
    std::vector<std::string> verifierMessages;
    // Collects what the verifier says, so that a failure prints its reasons next to the cut that
    // caused it.
    mlir::ScopedDiagnosticHandler handler(&context, [&](mlir::Diagnostic &d) {
      verifierMessages.push_back(d.str());
      return mlir::success();
    });
    // Only the function op itself is verified, not the ops nested in its body.
    EXPECT_TRUE(mlir::succeeded(mlir::verify(op, /*verifyRecursively=*/false)))
        << cut << ": " << ::testing::PrintToString(verifierMessages);
  }
}

} // namespace
