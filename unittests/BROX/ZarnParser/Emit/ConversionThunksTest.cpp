//===- ConversionThunksTest.cpp - Generator value conversion --------------===//

#include "CallsFixture.h"

#include "BROX/ZarnParser/Emit/ExprConversions.h"
#include "BROX/ZarnParser/Emit/ParserEvaluationContext.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/LIT/IR/LITBoundRefs.h"

#include "llvm/ADT/BitVector.h"
#include "llvm/Support/Format.h"
#include "llvm/Support/xxhash.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class ConversionThunksTest : public CallsTest {
protected:
  ASTDecl *declareF() {
    return declare("lit.fn @\"f(i1)\"(%x: i1) -> i1 attributes {sourceName = "
                   "\"f\"} {\n  lit.end_fn\n}",
                   file, "f", 40);
  }
  PValue functionValue(ASTDecl *decl) {
    return PValue(getFuncLiteralGenerator(
        decl->getOpAs<FnOp>(), state->getEvaluationContext(),
        ParameterExprArrayAttr(), llvm::BitVector()));
  }
  GeneratorType generator(llvm::StringRef text) {
    return llvm::cast<GeneratorType>(parseType(text));
  }
  /// The thunks the top-level declaration holds.
  llvm::SmallVector<FnOp> thunks() {
    llvm::SmallVector<FnOp> result;
    module->walk([&](FnOp fn) {
      if (fn.getThunkKeyAttr())
        result.push_back(fn);
    });
    return result;
  }
};

/// The destination of most tests: the argument read from memory.
constexpr const char *kByMemory =
    "!brox.generator<<>!lit.fn<(\"y\": !lit.ref<i1, imm #lit.any.origin> "
    "read_mem) -> i1> metadata #brox.pog_list<[]>>";

TEST_F(ConversionThunksTest, AThunkIsMadeOnceAndNamedByItsTypes) {
  ASTDecl *f = declareF();
  IREmitter emitter = bodyEmitter();
  GeneratorType target = generator(kByMemory);
  ExprDest first(EC_VarInitializer);
  CValue once = emitter.emitImplicitConversionToType(
      {functionValue(f), node(12)}, ASTType(mlir::Type(target)), first);
  ExprDest second(EC_VarInitializer);
  CValue twice = emitter.emitImplicitConversionToType(
      {functionValue(f), node(14)}, ASTType(mlir::Type(target)), second);
  EXPECT_THAT(messages, IsEmpty());
  ASSERT_TRUE(once.getIfPValue());
  EXPECT_EQ(once, twice);
  EXPECT_EQ(once.getRValueType().getMlirType(), mlir::Type(target));

  llvm::SmallVector<FnOp> made = thunks();
  ASSERT_EQ(made.size(), 1u);
  FnOp thunk = made.front();
  auto key = llvm::cast<mlir::ArrayAttr>(thunk.getThunkKeyAttr());
  ASSERT_EQ(key.size(), 2u);
  mlir::Type source = llvm::cast<mlir::TypeAttr>(key[0]).getValue();
  EXPECT_EQ(llvm::cast<mlir::TypeAttr>(key[1]).getValue(), mlir::Type(target));

  // Both types as the language prints them, then the hash of their IR.
  std::string ir;
  llvm::raw_string_ostream irOs(ir);
  irOs << mlir::Type(target) << source;
  std::string hash;
  llvm::raw_string_ostream hashOs(hash);
  hashOs << llvm::format_hex_no_prefix(llvm::xxh3_64bits(llvm::StringRef(ir)),
                                       16);
  EXPECT_EQ(thunk.getSourceName(), "def(y: i1) thin -> i1|def(x: i1) thin -> "
                                   "i1|" +
                                       hash);
  EXPECT_EQ(getConversionThunkName(FnTypeGeneratorType(target), source),
            thunk.getSourceName());
  EXPECT_TRUE(thunk.getSynthetic());
  EXPECT_EQ(thunk.getInlineLevel(), InlineLevel::AlwaysInlineNoDebug);
  EXPECT_TRUE(thunk->getAttr("brox.transparent_thunk_callee_expr"));
  // The thunk reads the argument and calls the callee with it.
  unsigned calls = 0;
  thunk.walk([&](LIT::CallOp) { ++calls; });
  EXPECT_EQ(calls, 1u);
  EXPECT_TRUE(mlir::succeeded(mlir::verify(thunk)));
  // Thunks are reached through their key, never by name.
  EXPECT_TRUE(top->lookupInCurrentScope(*thunk.getSourceName()).empty());
}

TEST_F(ConversionThunksTest, FunctionsOfOneTypeShareTheThunk) {
  ASTDecl *f = declareF();
  ASTDecl *g =
      declare("lit.fn @\"g(i1)\"(%x: i1) -> i1 attributes {sourceName = "
              "\"g\"} {\n  lit.end_fn\n}",
              file, "g", 60);
  IREmitter emitter = bodyEmitter();
  ASTType target(mlir::Type(generator(kByMemory)));
  ExprDest fDest(EC_VarInitializer), gDest(EC_VarInitializer);
  CValue fThunk = emitter.emitImplicitConversionToType(
      {functionValue(f), node(12)}, target, fDest);
  CValue gThunk = emitter.emitImplicitConversionToType(
      {functionValue(g), node(14)}, target, gDest);
  EXPECT_THAT(messages, IsEmpty());
  ASSERT_TRUE(fThunk && gThunk);
  // One thunk, bound to each callee in turn.
  EXPECT_NE(fThunk, gThunk);
  EXPECT_EQ(thunks().size(), 1u);
}

TEST_F(ConversionThunksTest, ReducedTypesDropWhatCallersCannotSee) {
  GeneratorType named = generator(
      "!brox.generator<<index>!lit.fn<(\"x\": !lit.ref<i64, mut "
      "#lit.any.origin> mut = 4) -> i1> metadata #brox.pog_list<[<\"n\", "
      "pos_or_kw, not_vararg, default 3>]>>");
  GeneratorType renamed = generator(
      "!brox.generator<<index>!lit.fn<(\"x\": !lit.ref<i64, mut "
      "#lit.any.origin> mut) -> i1> metadata #brox.pog_list<[<\"m\", kw, "
      "not_vararg>]>>");
  GeneratorType reduced = getReducedGeneratorType(named);
  EXPECT_EQ(reduced, getReducedGeneratorType(renamed));
  EXPECT_NE(named, renamed);
  // The parameter count and the argument names stay.
  EXPECT_EQ(reduced.getParamListAttrs().getPogs().size(), 1u);
  EXPECT_EQ(reduced.getParamListAttrs().getPogs().front().getName(), "");
  auto body = llvm::cast<FuncType>(reduced.getBody());
  EXPECT_EQ(body.getArgListAttrs().getPogs().front().getName(), "x");
  EXPECT_FALSE(body.getArgListAttrs().getPogs().front().getDefaultValue());
}

TEST_F(ConversionThunksTest, RunTimeValuesAreNotConvertedYet) {
  IREmitter emitter = bodyEmitter();
  GeneratorType fnType =
      generator("!brox.generator<<>!lit.fn<(\"x\": i1) -> i1> metadata "
                "#brox.pog_list<[]>>");
  GeneratorType general =
      generator("!brox.generator<<index>i1 metadata #brox.pog_list<[]>>");
  struct Row {
    GeneratorType target;
    const char *message;
  };
  const Row rows[] = {
      {llvm::cast<GeneratorType>(parseType(kByMemory)),
       "1:13: error: TODO: function type conversions between closures not "
       "supported yet [range 13-13]"},
      {general, "1:13: error: TODO: dynamic generator conversions not "
                "supported yet [range 13-13]"},
  };
  for (const Row &row : rows) {
    messages.clear();
    mlir::Value closure = variable(fnType);
    ExprDest dest(EC_VarInitializer);
    EXPECT_FALSE(convertGeneratorValue(MLValue(closure), node(12), row.target,
                                       emitter, dest, {}));
    EXPECT_THAT(messages, ElementsAre(row.message));
    EXPECT_FALSE(dest.isSpecified());
  }
  EXPECT_TRUE(thunks().empty());
}

TEST_F(ConversionThunksTest, AFailedThunkIsErasedAndTriedAgain) {
  // Without a standard library the index of a pack element has no `Int`:
  // the body of a thunk that passes the pack's elements fails after its
  // signature was made.
  mlir::Type source = parseType("!brox.generator<<>!lit.fn<(\"x\": i1) -> "
                                "i1> metadata #brox.pog_list<[]>>");
  mlir::Type target = parseType(
      "!brox.generator<<>!lit.fn<(\"y\": !lit.ref<i1, imm #lit.any.origin> "
      "owned|pack_vararg) -> i1> metadata #brox.pog_list<[]>>");
  auto key = mlir::ArrayAttr::get(
      &context, {mlir::TypeAttr::get(source), mlir::TypeAttr::get(target)});
  size_t before = module->getBody()->getOperations().size();
  for (int attempt = 0; attempt != 2; ++attempt) {
    messages.clear();
    EXPECT_FALSE(
        state->getOrCreateFunctionThunk(key, generateConversionThunk, at(12)));
    // Each request reports again and leaves nothing behind.
    EXPECT_THAT(messages,
                ElementsAre("1:13: error: could not find an 'Int' type"));
    EXPECT_TRUE(thunks().empty());
    EXPECT_EQ(module->getBody()->getOperations().size(), before);
  }
}

} // namespace
