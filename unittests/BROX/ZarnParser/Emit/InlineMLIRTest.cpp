//===- InlineMLIRTest.cpp - MLIR attributes and types written as text -----===//

#include "BROX/ZarnParser/Emit/InlineMLIR.h"

#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Emit/ExprDest.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Parse/ParserBase.h"
#include "BROX/ZarnParser/State/SharedState.h"
#include "FrontEndFixture.h"
#include "ZarnParser/MLIRTextForms.h"
#include "ZarnParser/SimpleStatements.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/BuiltinTypes.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

/// The first simple statement of `text`, added as a buffer of its own; null
/// when none parses.
const ExprNode *parseFirstStatement(llvm::SourceMgr &sourceMgr,
                                    SharedState &state, llvm::StringRef text) {
  // Source buffer ids start at 1 and grow with each call, so the newest buffer has the id
  // getNumBuffers(); some tests rely on this to take locations in the text just parsed. The text
  // is copied into the buffer, so node locations stay valid for as long as the source manager
  // lives, even when the caller passed a temporary string.
  unsigned id = sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBufferCopy(text, "e.zarn"), {});
  Lexer lexer(state, sourceMgr.getMemoryBuffer(id));
  ParserBase parser(state, lexer);
  const ExprNode *result = nullptr;
  // The callback keeps the first node but does not stop the walk, so diagnostics from later
  // statements in the text still reach the handler.
  ZarnTest::forEachSimpleStatement(parser, [&](const ExprNode *node) {
    if (!result)
      result = node;
  });
  return result;
}

// Drives the inline MLIR functions without an emitter. Operands get their values from a table of
// names, and each diagnostic becomes one line of text, so a test can compare value, wording and
// position together. Diagnostics pile up in `messages` until a test clears them.
class InlineMLIRTest : public Q::Testing::DialectTestFixture {
protected:
  InlineMLIRTest() {
    // Each diagnostic is stored as "column: kind: message [begin-end)". SourceMgr counts columns
    // from 0, so one is added throughout, and the range end stays exclusive. In "x[`i`, k=N]" the
    // operand k=N fills columns 8 to 10 and is written "[8-11)". The lambda captures nothing
    // because the handler is a plain function pointer; the vector travels through the void
    // pointer.
    sourceMgr.setDiagHandler(
        [](const llvm::SMDiagnostic &diag, void *out) {
          const char *kind = "error: ";
          if (diag.getKind() == llvm::SourceMgr::DK_Note)
            kind = "note: ";
          else if (diag.getKind() == llvm::SourceMgr::DK_Warning)
            kind = "warning: ";
          std::string ranges;
          for (const std::pair<unsigned, unsigned> &range : diag.getRanges())
            ranges += " [" + std::to_string(range.first + 1) + "-" +
                      std::to_string(range.second + 1) + ")";
          static_cast<std::vector<std::string> *>(out)->push_back(
              (llvm::Twine(diag.getColumnNo() + 1) + ": " + kind +
               diag.getMessage() + ranges)
                  .str());
        },
        &messages);
    ParserConfig config;
    config.context = &context;
    // The state is built on the source manager after the handler is installed, so a diagnostic
    // raised while it is being built is collected too.
    state = std::make_unique<SharedState>(sourceMgr, config);
    // The three names cover the kinds of value the tests render: N prints as "4 : i64" or "4" by
    // its elide flag, T is a type used as a value, and S is a string that prints with its quotes.
    values["N"] =
        mlir::IntegerAttr::get(mlir::IntegerType::get(&context, 64), 4);
    values["T"] = ASTType(mlir::IntegerType::get(&context, 32)).getPValue();
    values["S"] = mlir::StringAttr::get(&context, "abc");
  }

  /// The one expression `text` holds; null when it does not parse.
  const ExprNode *parse(llvm::StringRef text) {
    return parseFirstStatement(sourceMgr, *state, text);
  }
  // A text that is not a subscript marks the test as failed but does not end it. The static node
  // then stands in, so callers can bind the result to a reference without a null check.
  const SubscriptNode &subscript(llvm::StringRef text) {
    const auto *node = llvm::dyn_cast_if_present<SubscriptNode>(parse(text));
    EXPECT_TRUE(node) << text.str();
    static SubscriptNode empty(nullptr, {}, {}, {});
    return node ? *node : empty;
  }

  /// Values of names from `values`, counted.
  mlir::TypedAttr evaluate(const ExprNode &node) {
    // Counting here lets a test prove that a refused form asked for no operand value at all.
    ++evaluations;
    return ZarnTest::evaluateNamedValue(node, *state, values);
  }
  // The callable is a fixture member, so it outlives whatever evaluator a test makes from it,
  // whether that evaluator copies it or merely refers to it.
  MLIRMagicEvaluator evaluator() { return evaluateFn; }

  std::string render(mlir::TypedAttr value, bool elide) {
    std::string text;
    llvm::raw_string_ostream os(text);
    printMLIRMagicValue(os, value, elide);
    return text;
  }

  llvm::SourceMgr sourceMgr;
  // Declared after `sourceMgr`, so it is destroyed first, while the source manager it was built on
  // still exists.
  std::unique_ptr<SharedState> state;
  std::vector<std::string> messages;
  // Filled by the constructor; a test may add further names before it evaluates, as the parametric
  // test does with P.
  ZarnTest::NamedValues values;
  unsigned evaluations = 0;
  std::function<mlir::TypedAttr(const ExprNode &)> evaluateFn =
      [this](const ExprNode &node) { return evaluate(node); };
};

// Each magic type maps to its own escape kind. An ordinary type and a null type both map to None,
// so callers can ask without testing for null first.
TEST_F(InlineMLIRTest, EscapeKindsFollowTheMagicTypes) {
  struct Case {
    mlir::Type type;
    MLIREscapeKind kind;
  } cases[] = {
      {MagicMLIRAttrType::get(&context), MLIREscapeKind::Attr},
      {MagicMLIRDeferredAttrType::get(&context), MLIREscapeKind::DeferredAttr},
      {MagicMLIRTypeType::get(&context), MLIREscapeKind::Type},
      {MagicMLIRDeferredTypeType::get(&context), MLIREscapeKind::DeferredType},
      {MagicMLIROpType::get(&context), MLIREscapeKind::Op},
      {mlir::IntegerType::get(&context, 32), MLIREscapeKind::None},
      {mlir::Type(), MLIREscapeKind::None},
  };
  for (const Case &c : cases)
    EXPECT_EQ(getMLIREscapeKind(c.type), c.kind);

  // The construction stands for the pieces "i" and "8". A type wrapping such a construction counts
  // as deferred, while the magic type that introduces an escape does not.
  auto construction =
      AttrCtorDeferredAttr::get({mlir::StringAttr::get(&context, "i"),
                                 mlir::StringAttr::get(&context, "8")});
  EXPECT_TRUE(
      isMLIRDeferredType(MLIRDeferredType::get(&context, construction)));
  EXPECT_FALSE(isMLIRDeferredType(MagicMLIRTypeType::get(&context)));
  EXPECT_FALSE(isMLIRDeferredType(mlir::Type()));
}

TEST_F(InlineMLIRTest, ValuesRenderWithTheirTypeUnlessElided) {
  mlir::Type trait = TraitType::get(&context, {});
  // A parameter reference whose own type is a trait, so it goes through the trait branch of the
  // printer rather than the one for plain type values.
  auto traitValue = ParamDeclRefAttr::get(llvm::StringRef("U"), trait);
  struct Case {
    mlir::TypedAttr value;
    const char *plain;
    const char *elided;
  } cases[] = {
      {values["N"], "4 : i64", "4"},
      {values["S"], "\"abc\"", "\"abc\""},
      // A type value is the type it denotes, elided or not.
      {values["T"], "i32", "i32"},
      {ASTType(mlir::IndexType::get(&context)).getPValue(), "index", "index"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(render(c.value, false), c.plain);
    EXPECT_EQ(render(c.value, true), c.elided);
  }
  // A value of trait type leads with ":", its type and a blank.
  std::string traitText;
  // The expected text is assembled from what the trait and the denoted type print themselves, so a
  // change in either printed form does not break this test.
  llvm::raw_string_ostream(traitText) << trait;
  std::string denoted;
  llvm::raw_string_ostream(denoted) << ASTType(traitValue).getMlirType();
  EXPECT_EQ(render(traitValue, true), denoted);
  EXPECT_EQ(render(traitValue, false), ":" + traitText + " " + denoted);
}

// Chunks and values are joined with nothing in between, so two +N operands give "44". A plus drops
// the type, a bare name keeps it ("4 : i64"), and a tilde puts it in front (":i64 4"). The result
// is mere text at this stage: "vector<4 : i64xi32>" is a correct expansion although it is no MLIR
// type.
TEST_F(InlineMLIRTest, MagicExpandsChunksAndValues) {
  struct Case {
    const char *source;
    const char *text;
  } cases[] = {
      {"x[`vector<`, +N, `xi32>`]\n", "vector<4xi32>"},
      {"x[`vector<`, N, `xi32>`]\n", "vector<4 : i64xi32>"},
      {"x[`vector<`, ~N, `xi32>`]\n", "vector<:i64 4xi32>"},
      {"x[`memref<2x`, T, `>`]\n", "memref<2xi32>"},
      {"x[`memref<2x`, +T, `>`]\n", "memref<2xi32>"},
      {"x[`i32`]\n", "i32"},
      {"x[S]\n", "\"abc\""},
      {"x[+N, +N]\n", "44"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(substituteMLIRMagic(subscript(c.source), *state, evaluator()),
              c.text)
        << c.source;
  }
  // The base name x has no entry in `values`, and evaluating it would report an error. An empty
  // list therefore also shows that the base is left alone.
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(InlineMLIRTest, OnlyPositionalOperandsAreMagic) {
  const char *sources[] = {"x[`i`, k=N]\n", "x[`i`, *N]\n", "x[`i`, **N]\n"};
  for (const char *source : sources) {
    messages.clear();
    evaluations = 0;
    EXPECT_EQ(substituteMLIRMagic(subscript(source), *state, evaluator()), "");
    EXPECT_FALSE(buildAttrCtorDeferredAttrFromMLIRAttr(subscript(source),
                                                       *state, evaluator()));
    // The count is zero although a chunk comes before the bad operand: neither function asks the
    // evaluator for anything in a form it refuses.
    EXPECT_EQ(evaluations, 0u) << source;
    // One message from each of the two calls above. The range is cut off before comparing because
    // its end depends on the operand: *N ends one column earlier than k=N.
    ASSERT_EQ(messages.size(), 2u) << source;
    EXPECT_EQ(messages[0].substr(0, messages[0].find(" [")),
              "2: error: only positional operands allowed in mlir magic")
        << source;
  }
  // The range covers the whole operand, keyword or stars included.
  messages.clear();
  (void)substituteMLIRMagic(subscript("x[`i`, k=N]\n"), *state, evaluator());
  EXPECT_THAT(messages, ElementsAre("2: error: only positional operands "
                                    "allowed in mlir magic [8-11)"));
}

// The evaluator has already reported the operand it could not evaluate, at columns 8 to 14 where
// "nothing" stands. The callers must return an empty result without a second message, and the two
// calls here account for the two identical lines.
TEST_F(InlineMLIRTest, AFailedValueStopsWithoutAFurtherDiagnostic) {
  const SubscriptNode &node = subscript("x[`i`, nothing, N]\n");
  EXPECT_EQ(substituteMLIRMagic(node, *state, evaluator()), "");
  EXPECT_FALSE(
      buildAttrCtorDeferredAttrFromMLIRAttr(node, *state, evaluator()));
  EXPECT_THAT(
      messages,
      ElementsAre(
          "8: error: the test has no value for this expression [8-15)",
          "8: error: the test has no value for this expression [8-15)"));
  messages.clear();
  // The deferred form has two ways to a result, parsing the text now or keeping the construction.
  // A single message shows that a failed operand is not reported again by trying the other way.
  EXPECT_FALSE(emitMLIREscapeSubscript(MLIREscapeKind::DeferredType, node,
                                       *state, evaluator()));
  EXPECT_THAT(
      messages,
      ElementsAre(
          "8: error: the test has no value for this expression [8-15)"));
}

TEST_F(InlineMLIRTest, AnEmptyExpansionIsAnError) {
  // The parser gives no subscript without operands; the node is made here.
  parse("x[]\n");
  // Points into the buffer the parse call just added, which has the highest id. The hand-made node
  // needs real locations, since its diagnostics are placed at the opening bracket, column 2.
  const char *start =
      sourceMgr.getMemoryBuffer(sourceMgr.getNumBuffers())->getBufferStart();
  llvm::SMLoc open = llvm::SMLoc::getFromPointer(start + 1);
  SubscriptNode empty(nullptr, open, {},
                      llvm::SMLoc::getFromPointer(start + 2));
  // Drops whatever the parser said about the text "x[]", so the count below covers the six calls
  // alone: one substitution, one construction and four escape kinds.
  messages.clear();
  EXPECT_EQ(substituteMLIRMagic(empty, *state, evaluator()), "");
  EXPECT_FALSE(
      buildAttrCtorDeferredAttrFromMLIRAttr(empty, *state, evaluator()));
  for (MLIREscapeKind kind :
       {MLIREscapeKind::Attr, MLIREscapeKind::DeferredAttr,
        MLIREscapeKind::Type, MLIREscapeKind::DeferredType})
    EXPECT_FALSE(emitMLIREscapeSubscript(kind, empty, *state, evaluator()));
  EXPECT_EQ(messages.size(), 6u);
  for (const std::string &message : messages)
    EXPECT_EQ(message, "2: error: mlir magic expanded to an empty string");
}

// The deferred construction must print exactly as the immediate expansion, since its text is
// parsed later in place of that expansion. No source here has a tilde operand, for which the two
// differ: the expansion writes ":i64 4" for ~N, while the construction holds the inverted value.
TEST_F(InlineMLIRTest, DeferredConstructionRendersAsTheExpansion) {
  const char *sources[] = {
      "x[`vector<`, +N, `xi32>`]\n",
      "x[`vector<`, N, `xi32>`]\n",
      "x[`memref<2x`, T, `>`]\n",
      "x[`memref<2x`, +T, `>`]\n",
      "x[S, `-`, +S]\n",
      "x[`i32`]\n",
  };
  for (const char *source : sources) {
    const SubscriptNode &node = subscript(source);
    AttrCtorDeferredAttr construction =
        buildAttrCtorDeferredAttrFromMLIRAttr(node, *state, evaluator());
    ASSERT_TRUE(construction) << source;
    EXPECT_EQ(getStringRepresentation(construction),
              substituteMLIRMagic(node, *state, evaluator()))
        << source;
    EXPECT_TRUE(llvm::isa<DeferredType>(construction.getType()));
  }
  // Chunks are strings; values keep their elide flag.
  AttrCtorDeferredAttr construction = buildAttrCtorDeferredAttrFromMLIRAttr(
      subscript("x[`a`, +N, N]\n"), *state, evaluator());
  ASSERT_TRUE(construction);
  ASSERT_EQ(construction.getStrings().size(), 3u);
  EXPECT_EQ(construction.getStrings()[0], mlir::StringAttr::get(&context, "a"));
  // The flag is true for +N and false for the bare N, so the choice of printing the type survives
  // until the construction is rendered.
  EXPECT_EQ(construction.getStrings()[1],
            ToStringDeferredAttr::get(values["N"], true));
  EXPECT_EQ(construction.getStrings()[2],
            ToStringDeferredAttr::get(values["N"], false));
  // A tilde operand is kept as the value of the inversion.
  construction = buildAttrCtorDeferredAttrFromMLIRAttr(subscript("x[~N]\n"),
                                                       *state, evaluator());
  ASSERT_TRUE(construction);
  // Inverting the bits of 4 in two's complement gives -5, and the i64 type is kept.
  EXPECT_EQ(
      construction.getStrings()[0],
      ToStringDeferredAttr::get(
          mlir::IntegerAttr::get(mlir::IntegerType::get(&context, 64), -5),
          false));
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(InlineMLIRTest, AttributeTextParsesWhole) {
  // Parsed merely to get a location; the attribute texts below are separate strings. Messages
  // about them therefore appear at column 1, whatever the position of the mistake inside the
  // string.
  parse("here\n");
  llvm::SMLoc loc = llvm::SMLoc::getFromPointer(
      sourceMgr.getMemoryBuffer(sourceMgr.getNumBuffers())->getBufferStart());
  // This function hands its error back in the result and reports nothing, which the empty message
  // list confirms for good and bad text alike.
  Q::ErrorOr<mlir::Attribute> parsed =
      parseMLIRAttrFromString("42 : i32", loc, *state);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, parseAttr("42 : i32"));
  EXPECT_THAT(messages, IsEmpty());

  // Text after a complete attribute is refused, as it is after a type.
  struct Case {
    const char *text;
    const char *message;
  } cases[] = {
      {"42 : i32 garbage", "found trailing characters: 'garbage'"},
      {"[1, 2", "expected ',' or ']'"},
      {"#nonexistent.attr", ""},
  };
  for (const Case &c : cases) {
    messages.clear();
    Q::ErrorOr<mlir::Attribute> failed =
        parseMLIRAttrFromString(c.text, loc, *state);
    ASSERT_FALSE(failed) << c.text;
    // An empty expected message means that the parse must fail but its wording is not compared.
    if (*c.message)
      EXPECT_EQ(llvm::StringRef(failed.getError()), c.message) << c.text;
    EXPECT_THAT(messages, IsEmpty());
    // The reporting variant emits two diagnostics for one failure: an error carrying the same text
    // the silent variant returned, then a note quoting the whole input.
    EXPECT_FALSE(parseMLIRAttrFromStringWithError(c.text, loc, *state));
    EXPECT_THAT(messages, ElementsAre("1: error: invalid MLIR attribute: " +
                                          std::string(failed.getError()),
                                      "1: note: attempting to parse: '" +
                                          std::string(c.text) + "'"));
  }
}

TEST_F(InlineMLIRTest, UntypedAttributesBecomeDeferredValues) {
  parse("here\n");
  llvm::SMLoc loc = llvm::SMLoc::getFromPointer(
      sourceMgr.getMemoryBuffer(sourceMgr.getNumBuffers())->getBufferStart());
  // An attribute that already has a type comes back as it is, without a wrapper.
  mlir::TypedAttr typed =
      synthesizeMLIRAttrFromString("7 : i8", loc, *state, true);
  EXPECT_EQ(typed, parseAttr("7 : i8"));
  // Unit and array attributes are not typed attributes, so they cannot be values by themselves.
  // They come back inside a DeferredAttr, which supplies a DeferredType and still gives access to
  // the original.
  for (const char *text : {"unit", "[1, 2]"}) {
    mlir::TypedAttr wrapped =
        synthesizeMLIRAttrFromString(text, loc, *state, true);
    ASSERT_TRUE(wrapped) << text;
    auto deferred = llvm::dyn_cast<DeferredAttr>(wrapped);
    ASSERT_TRUE(deferred) << text;
    EXPECT_EQ(deferred.getAttr(), parseAttr(text));
    EXPECT_TRUE(llvm::isa<DeferredType>(deferred.getType()));
  }
  // The last argument decides whether a failure is reported: false gives a silent null, true gives
  // the error and its note.
  EXPECT_FALSE(synthesizeMLIRAttrFromString("[", loc, *state, false));
  EXPECT_THAT(messages, IsEmpty());
  EXPECT_FALSE(synthesizeMLIRAttrFromString("[", loc, *state, true));
  EXPECT_EQ(messages.size(), 2u);
}

TEST_F(InlineMLIRTest, TypeTextParsesWholeOrNotesEachMLIRMessage) {
  // The node supplies the position; the text to parse is passed separately. Messages sit at the
  // dot, column 12, and the range [1-16) covers the whole of "__mlir_type.i32", whichever text
  // failed.
  const ExprNode *node = parse("__mlir_type.i32\n");
  ASSERT_TRUE(node);
  EXPECT_EQ(parseMLIRType("i32", *node, *state),
            mlir::IntegerType::get(&context, 32));
  EXPECT_EQ(parseMLIRType("vector<4xi32>", *node, *state),
            parseType("vector<4xi32>"));
  EXPECT_THAT(messages, IsEmpty());

  EXPECT_FALSE(parseMLIRType("i32 x", *node, *state));
  EXPECT_THAT(messages,
              ElementsAre("12: error: invalid MLIR type: i32 x [1-16)",
                          "12: note: MLIR error: found trailing "
                          "characters: 'x'"));
  messages.clear();
  EXPECT_FALSE(parseMLIRType("vector<4x", *node, *state));
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "12: error: invalid MLIR type: vector<4x [1-16)");
  // The prefix is 22 characters long, up to and including the blank after the second colon. What
  // follows is MLIR's own wording and is left open.
  EXPECT_EQ(messages[1].substr(0, 22), "12: note: MLIR error: ");
}

TEST_F(InlineMLIRTest, MemberFormsYieldValues) {
  // The member name x is not what gets parsed: each call passes its own text, and the node gives
  // the location alone.
  const ExprNode *node = parse("__mlir_attr.x\n");
  ASSERT_TRUE(node);
  EXPECT_EQ(emitMLIREscapeMember(MLIREscapeKind::Attr, "unit", *node, *state),
            DeferredAttr::get(mlir::UnitAttr::get(&context)));
  EXPECT_THAT(messages, IsEmpty());
  // The deferred attribute member always warns, then parses as the plain
  // one, errors reported.
  EXPECT_EQ(
      emitMLIREscapeMember(MLIREscapeKind::DeferredAttr, "true", *node, *state),
      mlir::BoolAttr::get(&context, true));
  EXPECT_FALSE(
      emitMLIREscapeMember(MLIREscapeKind::DeferredAttr, "[", *node, *state));
  // The two deferred calls leave four messages in order: the warning for "true", then the warning,
  // error and note for "[". The warning comes before the text is parsed, so it appears even when
  // parsing fails.
  ASSERT_EQ(messages.size(), 4u);
  const char *warning = "12: warning: trivially constructable attribute. Use "
                        "`__mlir_attr` instead.";
  EXPECT_EQ(messages[0], warning);
  EXPECT_EQ(messages[1], warning);
  EXPECT_EQ(messages[2].substr(0, 35), "12: error: invalid MLIR attribute: ");
  EXPECT_EQ(messages[3], "12: note: attempting to parse: '['");
  messages.clear();

  mlir::TypedAttr type =
      emitMLIREscapeMember(MLIREscapeKind::Type, "i16", *node, *state);
  // A type member yields a type used as a value: the type itself, paired with the type given to
  // types that are not structs.
  EXPECT_EQ(type, TypeParamAttr::get(mlir::IntegerType::get(&context, 16),
                                     NonStructTypeType::get(&context)));
  EXPECT_FALSE(
      emitMLIREscapeMember(MLIREscapeKind::Type, "i16 i16", *node, *state));
  EXPECT_EQ(messages.size(), 2u);
}

TEST_F(InlineMLIRTest, SubscriptFormsYieldValuesOrDeferredConstructions) {
  const SubscriptNode &vector = subscript("x[`vector<`, +N, `xi32>`]\n");
  mlir::Type vectorType = parseType("vector<4xi32>");
  EXPECT_EQ(emitMLIREscapeSubscript(MLIREscapeKind::Type, vector, *state,
                                    evaluator()),
            ASTType(vectorType).getPValue());
  EXPECT_THAT(messages, IsEmpty());
  // A deferred form whose text already parses gives the same value as the plain form, plus a
  // warning that deferring was not needed.
  EXPECT_EQ(emitMLIREscapeSubscript(MLIREscapeKind::DeferredType, vector,
                                    *state, evaluator()),
            ASTType(vectorType).getPValue());
  EXPECT_THAT(messages, ElementsAre("2: warning: trivially constructable "
                                    "type. Use `__mlir_type` instead."));
  messages.clear();

  // The pieces join to "4: i8". The elided 4 takes its type from the following chunk, so the
  // result is an i8 although N is an i64.
  const SubscriptNode &integer = subscript("x[+N, `: i8`]\n");
  EXPECT_EQ(emitMLIREscapeSubscript(MLIREscapeKind::Attr, integer, *state,
                                    evaluator()),
            parseAttr("4 : i8"));
  EXPECT_THAT(messages, IsEmpty());
  EXPECT_EQ(emitMLIREscapeSubscript(MLIREscapeKind::DeferredAttr, integer,
                                    *state, evaluator()),
            parseAttr("4 : i8"));
  EXPECT_THAT(messages, ElementsAre("2: warning: trivially constructable "
                                    "attribute. Use `__mlir_attr` instead."));
  messages.clear();

  // Text that does not parse yet is kept, silently, for later.
  const SubscriptNode &later = subscript("x[`!later<`, N, `>`]\n");
  mlir::TypedAttr attr = emitMLIREscapeSubscript(MLIREscapeKind::DeferredAttr,
                                                 later, *state, evaluator());
  auto construction = llvm::dyn_cast_if_present<AttrCtorDeferredAttr>(attr);
  ASSERT_TRUE(construction);
  EXPECT_EQ(getStringRepresentation(construction), "!later<4 : i64>");
  // The deferred type wraps a construction equal to the one the attribute form returned. MLIR
  // attributes are uniqued in their context, so comparing the two types compares their contents.
  mlir::TypedAttr typeValue = emitMLIREscapeSubscript(
      MLIREscapeKind::DeferredType, later, *state, evaluator());
  ASSERT_TRUE(typeValue);
  EXPECT_EQ(ASTType(typeValue).getMlirType(),
            MLIRDeferredType::get(&context, construction));
  EXPECT_THAT(messages, IsEmpty());

  // The plain forms report.
  EXPECT_FALSE(emitMLIREscapeSubscript(MLIREscapeKind::Attr, later, *state,
                                       evaluator()));
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1], "2: note: attempting to parse: '!later<4 : i64>'");
  messages.clear();
  EXPECT_FALSE(emitMLIREscapeSubscript(MLIREscapeKind::Type, later, *state,
                                       evaluator()));
  // One error followed by a note for each MLIR message, so the exact number is left open. The
  // range [1-21) spans the whole subscript expression, from x to the closing bracket.
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[0], "2: error: invalid MLIR type: !later<4 : i64> [1-21)");
}

TEST_F(InlineMLIRTest, AParametricOperandDefersTheType) {
  // A reference to a parameter has no known number yet, so "vector<...xi32>" cannot be completed
  // and the form must keep its pieces.
  auto param = ParamDeclRefAttr::get(llvm::StringRef("P"),
                                     mlir::IntegerType::get(&context, 64));
  values["P"] = param;
  mlir::TypedAttr typeValue = emitMLIREscapeSubscript(
      MLIREscapeKind::DeferredType, subscript("x[`vector<`, +P, `xi32>`]\n"),
      *state, evaluator());
  ASSERT_TRUE(typeValue);
  auto deferred =
      llvm::dyn_cast<MLIRDeferredType>(ASTType(typeValue).getMlirType());
  ASSERT_TRUE(deferred);
  auto construction = llvm::dyn_cast<AttrCtorDeferredAttr>(deferred.getAttr());
  ASSERT_TRUE(construction);
  ASSERT_EQ(construction.getStrings().size(), 3u);
  // The operand is stored in canonical form, with the elide flag its plus sign asked for. No
  // warning follows, because this type really does need deferring.
  EXPECT_EQ(construction.getStrings()[1],
            ToStringDeferredAttr::get(getCanonicalAttr(param), true));
  EXPECT_THAT(messages, IsEmpty());
}

/// Every truncation and a table of damaged characters of each text: a value
/// or a report, never a crash and never silence.
TEST_F(InlineMLIRTest, DamagedTextIsReported) {
  const char *texts[] = {
      "vector<4xi32>",           "memref<2x?xf32, 1>",
      "!pop.scalar<si32>",       "dense<[1, 2]> : tensor<2xi8>",
      "{a = 1 : i8, b = \"s\"}", "#brox.none"};
  // These characters hit nesting, string and escape handling, and include a NUL and a byte that is
  // not valid UTF-8. The texts are passed with their length, so a NUL does not cut them short.
  const char damage[] = {'\0', '<', '>', '"', '{', '\\', '\xff', ' '};
  const ExprNode *node = parse("__mlir_type.x\n");
  ASSERT_TRUE(node);
  llvm::SMLoc loc = node->getLoc();
  auto check = [&](const std::string &text) {
    messages.clear();
    bool attr =
        static_cast<bool>(parseMLIRAttrFromStringWithError(text, loc, *state));
    // A failed attribute gives exactly an error and a note. The type parser adds one note per MLIR
    // message, so for types the check below asks merely whether there were messages at all.
    EXPECT_EQ(messages.size(), attr ? 0u : 2u) << text;
    messages.clear();
    bool type = static_cast<bool>(parseMLIRType(text, *node, *state));
    EXPECT_EQ(messages.empty(), type) << text;
  };
  for (llvm::StringRef text : texts) {
    // Starts with the empty text and stops one character short of the full one.
    for (size_t length = 0; length < text.size(); ++length)
      check(text.substr(0, length).str());
    for (size_t at = 0; at < text.size(); ++at)
      for (char bad : damage) {
        // A fresh copy for each replacement, so one character is damaged at a time. The
        // replacement may equal the original, which leaves the text intact; `check` accepts
        // success as well as failure.
        std::string damaged = text.str();
        damaged[at] = bad;
        check(damaged);
      }
  }
}

/// Every truncation of subscript forms' source and a table of damaged
/// characters in it: each form either yields a value or reports.
TEST_F(InlineMLIRTest, DamagedMagicIsReported) {
  const char *sources[] = {"x[`vector<`, +N, `xi32>`]\n",
                           "x[`memref<2x`, T, `>`, ~N, S]\n",
                           "x[`!later<`, N, `>`]\n"};
  const char damage[] = {'`', '+', '~', ',', '=', '*', ' ', 'N', ']'};
  // Texts that do not parse as a subscript are skipped, so the checks could all pass without
  // running. These counters guard against that.
  unsigned forms = 0, yielded = 0;
  auto check = [&](llvm::StringRef text) {
    const auto *node =
        llvm::dyn_cast_if_present<SubscriptNode>(parse(text.str() + "\n"));
    if (!node)
      return;
    for (MLIREscapeKind kind :
         {MLIREscapeKind::Attr, MLIREscapeKind::DeferredAttr,
          MLIREscapeKind::Type, MLIREscapeKind::DeferredType}) {
      // Clears what the parser or the previous form reported, so a silent failure cannot hide
      // behind an older message.
      messages.clear();
      ++forms;
      bool value = static_cast<bool>(
          emitMLIREscapeSubscript(kind, *node, *state, evaluator()));
      yielded += value;
      // Both sides may hold at once, since a deferred form can yield a value together with its
      // warning. What is ruled out is a null result with no message.
      EXPECT_TRUE(value || !messages.empty()) << text.str();
    }
  };
  for (llvm::StringRef source : sources) {
    // Removes the line end so that the damage falls on the expression itself; `check` puts it back
    // before parsing.
    source = source.rtrim();
    // Runs up to and including the full length, so the undamaged form is tried as well.
    for (size_t length = 0; length <= source.size(); ++length)
      check(source.substr(0, length));
    for (size_t at = 0; at < source.size(); ++at)
      for (char bad : damage) {
        std::string damaged = source.str();
        damaged[at] = bad;
        check(damaged);
      }
  }
  // The sweep reaches the forms, and some of them succeed.
  EXPECT_GT(forms, 100u);
  EXPECT_GT(yielded, 10u);
}

/// The forms through an emitter of a declaration, without builder.
class InlineMLIREmitterTest : public Testing::FrontEndTest {
protected:
  void SetUp() override { start(); }

  const ExprNode *parse(llvm::StringRef text) {
    return parseFirstStatement(sourceMgr, *state, text);
  }
  /// `node` with its operand `index` replaced by a node holding `value`,
  /// under a unary plus when `elide`.
  SubscriptNode *withValue(const SubscriptNode &node, unsigned index,
                           mlir::TypedAttr value, bool elide) {
    // Works on a copy of the operand list, so `node` keeps its own operands and can serve for
    // several variants, as the first test does for the plain and the elided form.
    llvm::SmallVector<Operand, 4> operands(node.operands);
    llvm::SMLoc loc = operands[index].loc;
    // The replacement nodes are allocated from the state, not on the stack, because the returned
    // subscript points to them after this function returns.
    ExprNode *held =
        state->allocPersistent<SyntheticNode>(loc, AnyValue(PValue(value)));
    if (elide)
      held = state->allocPersistent<UnaryOpNode>(ExprNode::kPos, loc, held);
    operands[index] = Operand(held, loc, ArgUnpackStyle::kPositional);
    // The local vector dies on return, so its contents are copied into storage held by the state.
    // Base and brackets are taken over from `node`, which keeps diagnostics at the original
    // positions.
    return state->allocPersistent<SubscriptNode>(
        node.base, node.lSquareLoc, state->copyArray<Operand>(operands),
        node.rSquareLoc);
  }
};

TEST_F(InlineMLIREmitterTest, OperandsAreTheEmittersCompileTimeValues) {
  IREmitter emitter(*file, EC_TypeSpecification);
  const auto *parsed = llvm::dyn_cast_if_present<SubscriptNode>(
      parse("__mlir_type[`vector<`, N, `xi32>`]\n"));
  ASSERT_TRUE(parsed);
  // Operand 1 is the name N between the two chunks. It is replaced by a node that already holds
  // the value 4, so N itself needs no declaration.
  SubscriptNode *plain = withValue(*parsed, 1, intValue(4), false);
  EXPECT_EQ(substituteMLIRMagic(*plain, emitter), "vector<4 : i64xi32>");
  AttrCtorDeferredAttr construction =
      buildAttrCtorDeferredAttrFromMLIRAttr(*plain, emitter);
  ASSERT_TRUE(construction);
  EXPECT_EQ(getStringRepresentation(construction), "vector<4 : i64xi32>");

  SubscriptNode *elided = withValue(*parsed, 1, intValue(4), true);
  ExprDest dest(EC_TypeSpecification);
  AnyValue value =
      emitMLIREscapeSubscript(*elided, MLIREscapeKind::Type, dest, emitter);
  // With the type elided the text becomes "vector<4xi32>", which parses; the plain variant above
  // expands to text that does not.
  mlir::MLIRContext *ctx = &context;
  EXPECT_EQ(value.getIfPValue().get(),
            ASTType(mlir::VectorType::get({4}, mlir::IntegerType::get(ctx, 32)))
                .getPValue());
  EXPECT_THAT(messages, IsEmpty());
  // The emitter keeps the context it had.
  EXPECT_EQ(emitter.getParamContext(), EC_TypeSpecification);
}

TEST_F(InlineMLIREmitterTest, AnOperandTheEmitterCannotEvaluateStopsTheForm) {
  IREmitter emitter(*file, EC_TypeSpecification);
  const auto *node =
      llvm::dyn_cast_if_present<SubscriptNode>(parse("__mlir_type[`i`, M]\n"));
  ASSERT_TRUE(node);
  ExprDest dest(EC_TypeSpecification);
  AnyValue value =
      emitMLIREscapeSubscript(*node, MLIREscapeKind::Type, dest, emitter);
  // A null value tells the caller that the form failed; the destination is then reset here by the
  // test.
  EXPECT_FALSE(value);
  dest.resetForError(emitter);
  // The operand's own report, and nothing after it.
  EXPECT_EQ(messages.size(), 1u);
}

TEST_F(InlineMLIREmitterTest, MemberFormsDeliverTheirValue) {
  IREmitter emitter(*file, EC_TypeSpecification);
  const auto *type =
      llvm::dyn_cast_if_present<AttributeRefNode>(parse("__mlir_type.i1\n"));
  ASSERT_TRUE(type);
  ExprDest dest(EC_TypeSpecification);
  AnyValue value =
      emitMLIREscapeMember(*type, MLIREscapeKind::Type, dest, emitter);
  EXPECT_EQ(value.getIfPValue().get(),
            ASTType(mlir::IntegerType::get(&context, 1)).getPValue());

  // The backticks let the member name contain blanks and a colon, so the whole of "7 : i8" reaches
  // the attribute parser as one name.
  const auto *attr = llvm::dyn_cast_if_present<AttributeRefNode>(
      parse("__mlir_deferred_attr.`7 : i8`\n"));
  ASSERT_TRUE(attr);
  ExprDest attrDest(EC_TypeSpecification);
  value = emitMLIREscapeMember(*attr, MLIREscapeKind::DeferredAttr, attrDest,
                               emitter);
  EXPECT_EQ(value.getIfPValue().get(),
            mlir::IntegerAttr::get(mlir::IntegerType::get(&context, 8), 7));
  // This fixture's messages are the bare text, without column or kind. The single entry belongs to
  // the deferred attribute; the type member before it reported nothing.
  EXPECT_THAT(messages, ElementsAre("trivially constructable attribute. Use "
                                    "`__mlir_attr` instead."));
}

} // namespace
