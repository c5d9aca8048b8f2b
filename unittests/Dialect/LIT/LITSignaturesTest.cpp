//===- LITSignaturesTest.cpp ----------------------------------------------===//
//
// Full signatures of functions over their enclosing declarations, the
// parameters in their scope, and the handler of a raise.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITSignatures.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/IR/BuiltinOps.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

#include <functional>
#include <memory>
#include <optional>

using namespace mlir;
using namespace Q::Testing;
namespace LIT = Q::BROX::LIT;
using Q::BROX::ConstraintAttr;
using Q::BROX::ParamDeclAttr;
using Q::BROX::ParamIndexRefAttr;
using Q::BROX::PassingKind;
using Q::BROX::PogListAttr;

namespace {

// Checks how a function relates to what encloses it: the full signature and scope list that put
// the parameters of enclosing structs before its own, and the operation that receives a raise made
// in a given block. Two module texts drive the tests. kNested is queried through functions found
// by name, while kRaises carries its expected answers as attributes on marker operations found by
// tag. Several tests edit operations or their properties in place, so each test parses its own
// module.
class LITSignaturesTest : public DialectTestFixture {
protected:
  /// The module `text` spells, not verified: the raise handlers are asked
  /// of places where a raise would not verify.
  OwningOpRef<ModuleOp> parseUnverified(llvm::StringRef text) {
    OwningOpRef<ModuleOp> module;
    // Diagnostics are collected while parsing so that a failure can show the first one; if none
    // was emitted, the source text is shown instead.
    std::vector<std::string> errors = collectErrors(context, [&] {
      module = parseSourceString<ModuleOp>(
          text, ParserConfig(&context, /*verifyAfterParse=*/false));
    });
    EXPECT_TRUE(module) << (errors.empty() ? text.str() : errors.front());
    return module;
  }

  /// The `lit.fn` named `name` anywhere in `module`.
  static LIT::FnOp findFn(ModuleOp module, llvm::StringRef name) {
    // A walk is used because methods sit inside structs, below the module's own symbol level. It
    // does not stop at a match, so with duplicate names the last one visited would win; the result
    // is null when nothing matches.
    LIT::FnOp found;
    module->walk([&](LIT::FnOp fn) {
      if (fn.getSymName() == name)
        found = fn;
    });
    return found;
  }

  /// The operation carrying `test.id = id`, or null.
  static Operation *findTagged(ModuleOp module, llvm::StringRef key,
                               llvm::StringRef id) {
    // The attribute compared is the one `key` names, so the same search serves both "test.id" and
    // "test.case". Operations without that attribute, or with one that is not a string, are passed
    // over.
    Operation *found = nullptr;
    module->walk([&](Operation *op) {
      if (auto tag = op->getAttrOfType<StringAttr>(key);
          tag && tag.getValue() == id)
        found = op;
    });
    return found;
  }

  static std::vector<std::string> names(PogListAttr list) {
    std::vector<std::string> out;
    for (Q::BROX::PogMetadataAttr entry : list.getPogs())
      out.push_back(entry.getName().str());
    return out;
  }

  static std::vector<std::string> declNames(ArrayRef<ParamDeclAttr> decls) {
    std::vector<std::string> out;
    for (ParamDeclAttr decl : decls)
      out.push_back(decl.getName().str());
    return out;
  }

  /// The positional reference (0, index) of type `type`.
  TypedAttr position(size_t index, Type type) {
    return ParamIndexRefAttr::get(0, index, type);
  }

  Type boolType() { return parseType("!brox.scalar<bool>"); }
};

// Outer<T, t> holds Inner<a, c, x: T, b = a>, whose method m<k> has two
// implicit origins; each struct has one body constraint on its bool
// parameter.
constexpr llvm::StringLiteral kNested = R"(
  lit.struct.decl @Outer<T: !brox.type, t: !brox.scalar<bool>,
      {<#brox.param.decl.ref<"t"> : !brox.scalar<bool>, loc("o.zn":1:1)>}> {
    lit.struct.decl @Inner<a: index, c: !brox.scalar<bool>,
        x: !brox.typevalue<T>,
        b: index = #brox.param.decl.ref<"a"> : index,
        {<#brox.param.decl.ref<"c"> : !brox.scalar<bool>, loc("i.zn":2:2)>}> {
      lit.fn @m<k: index>[mut o, imm p](%v: !brox.typevalue<T>) {
        lit.end_fn
      }
    }
    lit.fn @outerMethod(%v: !brox.typevalue<T>) {
      lit.end_fn
    }
  }
  lit.fn @free<k: index>(%v: index) {
    lit.end_fn
  })";

TEST_F(LITSignaturesTest, AFreeFunctionKeepsItsOwnSignature) {
  OwningOpRef<ModuleOp> module = parseModule(kNested);
  ASSERT_TRUE(module);
  LIT::FnOp fn = findFn(*module, "free");
  // The parent of @free is the module, which contributes no parameters, so the full signature is
  // the very same uniqued type as its own.
  EXPECT_EQ(fn.getFullSignature(), fn.getFuncTypeGenerator());
  // A null enclosing declaration is accepted and means that nothing is put in front.
  EXPECT_EQ(LIT::getFullSignature(nullptr, fn.getFuncTypeGenerator()),
            fn.getFuncTypeGenerator());
  EXPECT_EQ(declNames(fn.collectAllParams(false)),
            (std::vector<std::string>{"k"}));
}

TEST_F(LITSignaturesTest, AMethodOfANestedStructLeadsWithTheOuterParameters) {
  OwningOpRef<ModuleOp> module = parseModule(kNested);
  ASSERT_TRUE(module);
  LIT::FnOp fn = findFn(*module, "m");
  LIT::FnTypeGeneratorType full = fn.getFullSignature();
  ASSERT_TRUE(full);

  Type index = IndexType::get(&context);
  Type typeType = parseType("!brox.type");
  ArrayRef<Type> inputs = full.getInputParamTypes();
  // Two parameters come from Outer, four from Inner and one from the method. The implicit origins
  // o and p are not counted as inputs.
  ASSERT_EQ(inputs.size(), 7u);
  // Outermost first: x, typed by Outer's T, refers back to position 0.
  Type expected[] = {typeType,
                     boolType(),
                     index,
                     boolType(),
                     Q::BROX::TypeValueType::get(position(0, typeType)),
                     index,
                     index};
  // The entry for x is the interesting one: its type mentions T, which has to become position 0 of
  // the combined list, even though T belongs to a different struct than x.
  for (auto [i, input] : llvm::enumerate(inputs))
    EXPECT_EQ(input, expected[i]) << "input " << i << ": " << printed(input);

  PogListAttr list = full.getParamListAttrs();
  ASSERT_TRUE(list);
  EXPECT_EQ(names(list),
            (std::vector<std::string>{"T", "t", "a", "c", "x", "b", "k"}));
  // The six parameters the structs contribute are marked inferred; only k, the method's own, is
  // still pos_or_kw.
  for (size_t i = 0; i < 6; ++i)
    EXPECT_EQ(list.getPogs()[i].getPassingKind(), PassingKind::inferred) << i;
  EXPECT_EQ(list.getPogs()[6].getPassingKind(), PassingKind::pos_or_kw);
  // Inner's default "b = a" follows a to its place behind Outer's two.
  for (size_t i = 0; i < 5; ++i)
    EXPECT_FALSE(list.getPogs()[i].getDefaultValue()) << i;
  // Within Inner, a is position 0. The two parameters of Outer in front of it shift that to 0 + 2
  // = 2, and the reference inside the default has to shift with it.
  EXPECT_EQ(list.getPogs()[5].getDefaultValue(), position(2, index));

  // Outer's constraint first, then Inner's, each on its own parameter.
  ArrayRef<ConstraintAttr> constraints = list.getBodyConstraints();
  ASSERT_EQ(constraints.size(), 2u);
  // t is Outer's second parameter and stays at position 1. c is Inner's second, so its constraint
  // moves from 1 to 2 + 1 = 3.
  EXPECT_EQ(constraints[0].getProposition(), position(1, boolType()));
  EXPECT_EQ(constraints[1].getProposition(), position(3, boolType()));

  // The argument typed by Outer's T names position 0 in the body too.
  FunctionType values = full.getBody().getValues();
  ASSERT_EQ(values.getNumInputs(), 1u);
  EXPECT_EQ(values.getInput(0),
            Q::BROX::TypeValueType::get(position(0, typeType)));
}

TEST_F(LITSignaturesTest, AMethodOfTheOuterStructGetsOnlyItsParameters) {
  OwningOpRef<ModuleOp> module = parseModule(kNested);
  ASSERT_TRUE(module);
  // Inner is a sibling of this method, not an ancestor, so its four parameters must not appear.
  // The method declares none itself, which leaves Outer's two.
  LIT::FnTypeGeneratorType full =
      findFn(*module, "outerMethod").getFullSignature();
  ASSERT_TRUE(full);
  EXPECT_EQ(full.getInputParamTypes().size(), 2u);
  EXPECT_EQ(names(full.getParamListAttrs()),
            (std::vector<std::string>{"T", "t"}));
}

TEST_F(LITSignaturesTest, ParametersInScopeComeOutermostFirst) {
  OwningOpRef<ModuleOp> module = parseModule(kNested);
  ASSERT_TRUE(module);
  LIT::FnOp fn = findFn(*module, "m");
  EXPECT_EQ(declNames(fn.collectAllParams(false)),
            (std::vector<std::string>{"T", "t", "a", "c", "x", "b", "k"}));
  // Passing true adds the method's implicit origins, and they come after the explicit parameters
  // of every level.
  EXPECT_EQ(
      declNames(fn.collectAllParams(true)),
      (std::vector<std::string>{"T", "t", "a", "c", "x", "b", "k", "o", "p"}));
}

TEST_F(LITSignaturesTest, ADeclarationWithoutParameterListEndsTheWalk) {
  OwningOpRef<ModuleOp> module = parseModule(kNested);
  ASSERT_TRUE(module);
  LIT::FnOp fn = findFn(*module, "m");
  // The direct parent of m is Inner; cast asserts if the nesting in kNested is ever changed.
  auto inner = cast<LIT::StructDeclOp>(fn->getParentOp());
  // Writing to the properties directly skips verification, which makes this state reachable. The
  // outward walk ends at the first declaration lacking a list, so Outer is not consulted although
  // it is intact.
  inner.getProperties().signature = nullptr;
  // Outer, outside Inner, contributes nothing either.
  EXPECT_EQ(fn.getFullSignature(), fn.getFuncTypeGenerator());
  EXPECT_EQ(declNames(fn.collectAllParams(true)),
            (std::vector<std::string>{"k", "o", "p"}));
}

TEST_F(LITSignaturesTest, ParametersOutOfStepWithTheirListGiveNoSignature) {
  OwningOpRef<ModuleOp> module = parseModule(kNested);
  ASSERT_TRUE(module);
  LIT::FnOp fn = findFn(*module, "m");
  auto inner = cast<LIT::StructDeclOp>(fn->getParentOp());
  ArrayRef<ParamDeclAttr> params = inner.getParams();
  // Removing b leaves three declarations (a, c, x) against four entries in Inner's list. The
  // mismatch yields a null type, where a missing list would have yielded the function's own
  // signature.
  inner.getProperties().params =
      Q::BROX::ParamDeclArrayAttr::get(&context, params.drop_back());
  EXPECT_FALSE(fn.getFullSignature());
  // The free function can also be called with a null function type here; it returns null instead
  // of asserting.
  EXPECT_FALSE(LIT::getFullSignature(inner, LIT::FnTypeGeneratorType()));
}

TEST_F(LITSignaturesTest, ADetachedFunctionKeepsItsOwnSignature) {
  OwningOpRef<ModuleOp> module = parseModule(kNested);
  ASSERT_TRUE(module);
  LIT::FnOp fn = findFn(*module, "m");
  // remove() only unlinks the function and does not destroy it. The module no longer deletes it,
  // so the owner on the next line has to.
  fn->remove();
  OwningOpRef<Operation *> owner(fn);
  // Without a parent there is nothing to walk, so the function is treated like one at module
  // level.
  EXPECT_EQ(fn.getFullSignature(), fn.getFuncTypeGenerator());
  EXPECT_EQ(declNames(fn.collectAllParams(false)),
            (std::vector<std::string>{"k"}));
}

// The context keeps each full signature it computed; asked again, a
// function's full signature still follows its declarations as they are
// now: each step changes them and the answer must be what a fresh context
// computes for the same module.
TEST_F(LITSignaturesTest,
       ASignatureAskedAgainFollowsTheDeclarationsAsTheyAreNow) {
  OwningOpRef<ModuleOp> module = parseModule(kNested);
  ASSERT_TRUE(module);
  LIT::FnOp fn = findFn(*module, "m");
  auto inner = cast<LIT::StructDeclOp>(fn->getParentOp());
  // Both attributes are handles to storage owned by the context, so they stay valid while the
  // properties are overwritten and restoring them brings back the identical values.
  Q::BROX::ParamDeclArrayAttr innerParams = inner.getProperties().params;
  mlir::TypeAttr innerSignature = inner.getProperties().signature;

  // An empty expectedNames means that no signature at all is expected, not a signature without
  // parameters.
  struct Step {
    const char *name;
    std::function<void()> change;
    std::vector<std::string> expectedNames;
  };
  // The steps are cumulative: each one starts from what the previous left, so the restoring steps
  // must stay right after the change they undo. The last one moves m out of Inner to just before
  // it, leaving Outer as the only enclosing struct.
  const std::vector<Step> steps = {
      {"as parsed", [] {}, {"T", "t", "a", "c", "x", "b", "k"}},
      {"parameters out of step",
       [&] {
         inner.getProperties().params = Q::BROX::ParamDeclArrayAttr::get(
             &context, innerParams.getValue().drop_back());
       },
       {}},
      {"parameters restored",
       [&] { inner.getProperties().params = innerParams; },
       {"T", "t", "a", "c", "x", "b", "k"}},
      {"inner without a parameter list",
       [&] { inner.getProperties().signature = nullptr; },
       {"k"}},
      {"inner's list restored",
       [&] { inner.getProperties().signature = innerSignature; },
       {"T", "t", "a", "c", "x", "b", "k"}},
      {"moved into the outer struct",
       [&] { fn->moveBefore(inner); },
       {"T", "t", "k"}},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    LIT::FnTypeGeneratorType full = fn.getFullSignature();
    // A second request with nothing changed in between has to give the same uniqued type, or null
    // again.
    EXPECT_EQ(fn.getFullSignature(), full);

    // A new context has computed no signature yet, so its answer cannot come from an earlier step.
    // It is declared before the module parsed into it, and so is destroyed after it.
    std::unique_ptr<MLIRContext> fresh = makeSystemContext();
    // The module is carried over as text. Verification is off, since some steps leave a
    // declaration disagreeing with its parameter list.
    OwningOpRef<ModuleOp> copy = parseSourceString<ModuleOp>(
        printed(*module), ParserConfig(fresh.get(), false));
    ASSERT_TRUE(copy);
    LIT::FnTypeGeneratorType expected = findFn(*copy, "m").getFullSignature();
    if (step.expectedNames.empty()) {
      EXPECT_FALSE(full);
      EXPECT_FALSE(expected);
      continue;
    }
    ASSERT_TRUE(full);
    ASSERT_TRUE(expected);
    // Types of different contexts are never the same instance, so the two signatures are compared
    // in printed form.
    EXPECT_EQ(printed(full), printed(expected));
    EXPECT_EQ(names(full.getParamListAttrs()), step.expectedNames);
  }
}

// Each `lit.break` marks a block a raise could be made in: `test.case`
// names it and `test.handler` the `test.id` of the operation expected to
// receive the raise ("" for none).
constexpr llvm::StringLiteral kRaises = R"(
  lit.fn @throwing() throws attributes {test.id = "throwing"} {
    lit.break {test.case = "throwing body", test.handler = "throwing"}
    lit.try {
      lit.break {test.case = "try body", test.handler = "t1"}
      lit.try.yield
    } except {
      lit.break {test.case = "except", test.handler = "throwing"}
      lit.try.yield
    } else {
      lit.break {test.case = "else", test.handler = "throwing"}
      lit.try.yield
    } finally {
      lit.break {test.case = "finally", test.handler = "throwing"}
      lit.try.yield
    } {test.id = "t1"}
    lit.try {
      lit.break {test.case = "uncatching try", test.handler = "throwing"}
      lit.try.yield
    } except {
      brox.unreachable
    } else {
      lit.try.yield
    }
    lit.fn nested() {
      lit.break {test.case = "quiet nested fn", test.handler = ""}
      lit.end_fn
    }
    lit.end_fn
  }
  lit.fn @quiet() {
    lit.break {test.case = "quiet body", test.handler = ""}
    lit.try {
      lit.try {
        lit.break {test.case = "past uncatching try", test.handler = "t2"}
        lit.try.yield
      } except {
        brox.unreachable
      } else {
        lit.try.yield
      }
      lit.try {
        lit.try.yield
      } except {
        lit.break {test.case = "inner except", test.handler = "t2"}
        lit.try.yield
      } else {
        lit.try.yield
      }
      lit.fn raising() throws attributes {test.id = "raising"} {
        lit.break {test.case = "raising nested fn", test.handler = "raising"}
        lit.end_fn
      }
      lit.try.yield
    } except {
      lit.try.yield
    } else {
      lit.try.yield
    } {test.id = "t2"}
    lit.end_fn
  }
  lit.break {test.case = "module body", test.handler = ""}
)";

// The search goes outwards from the block. A nested function without `throws` ends it with no
// handler, even inside a throwing one. A try whose except region only holds brox.unreachable is
// passed over, so the mark "past uncatching try" reaches t2. Raises in the except, else or finally
// region of a try are not caught by that same try.
TEST_F(LITSignaturesTest, ARaiseGoesToTheInnermostCatchingTryOrRaisingFn) {
  OwningOpRef<ModuleOp> module = parseUnverified(kRaises);
  ASSERT_TRUE(module);
  // Marks are gathered first and processed afterwards, because processing inserts and erases
  // operations, which should not happen during the walk.
  std::vector<std::pair<Operation *, Operation *>> cases;
  module->walk([&](LIT::BreakOp mark) {
    auto handler = mark->getAttrOfType<StringAttr>("test.handler");
    // A failing ASSERT inside the lambda leaves only the lambda, and the walk goes on. The mark is
    // then not recorded, which the count of 12 after the walk also brings to light.
    ASSERT_TRUE(handler);
    Operation *expected =
        handler.getValue().empty()
            ? nullptr
            : findTagged(*module, "test.id", handler.getValue());
    // Guards against a misspelled handler name: without this, an id that matches no operation
    // would silently turn into the expectation of no handler.
    ASSERT_EQ(handler.getValue().empty(), expected == nullptr);
    cases.emplace_back(mark, expected);
  });
  ASSERT_EQ(cases.size(), 12u);
  for (auto [mark, expected] : cases) {
    std::string name =
        mark->getAttrOfType<StringAttr>("test.case").getValue().str();
    EXPECT_EQ(LIT::findOpProcessingRaise(mark->getBlock()), expected) << name;
    // A raise made there verifies exactly when it has a handler.
    OpBuilder builder(mark);
    // The builder points just before the mark, so the raise lands in the same block that was asked
    // about.
    auto raise = LIT::RaiseOp::create(builder, mark->getLoc());
    std::vector<std::string> errors =
        collectErrors(context, [&] { (void)verify(raise); });
    EXPECT_EQ(errors.empty(), expected != nullptr) << name;
    // The raise is erased again so that the following cases see the module as it was parsed.
    raise->erase();
  }
}

TEST_F(LITSignaturesTest, AnEmptyExceptRegionCatches) {
  OwningOpRef<ModuleOp> module = parseUnverified(kRaises);
  ASSERT_TRUE(module);
  // This try holds a lone brox.unreachable in its except region, and as parsed a raise in its body
  // goes to the enclosing function. Taking that operation away makes the try catching.
  Operation *mark = findTagged(*module, "test.case", "uncatching try");
  auto tryOp = cast<LIT::TryOp>(mark->getParentOp());
  Block &except = tryOp.getExceptRegion().front();
  // An empty entry block, then no block at all.
  except.front().erase();
  EXPECT_EQ(LIT::findOpProcessingRaise(mark->getBlock()), tryOp);
  // After this the reference `except` is dangling, so the region is reached through tryOp again.
  except.erase();
  ASSERT_TRUE(tryOp.getExceptRegion().empty());
  EXPECT_EQ(LIT::findOpProcessingRaise(mark->getBlock()), tryOp);
}

TEST_F(LITSignaturesTest, OnlyTheEntryBlockOfATryBodyIsCaught) {
  OwningOpRef<ModuleOp> module = parseUnverified(kRaises);
  ASSERT_TRUE(module);
  auto tryOp = cast<LIT::TryOp>(findTagged(*module, "test.id", "t1"));
  // The region takes ownership of the block in push_back, so it is freed together with the module.
  Block *second = new Block();
  tryOp.getTryRegion().push_back(second);
  EXPECT_EQ(LIT::findOpProcessingRaise(&tryOp.getTryRegion().front()), tryOp);
  // The second block lies in the same try region, yet t1 is skipped and the raise goes to the
  // function around it.
  EXPECT_EQ(LIT::findOpProcessingRaise(second),
            findTagged(*module, "test.id", "throwing"));
}

TEST_F(LITSignaturesTest, NoBlockOrADetachedBlockHasNoHandler) {
  EXPECT_EQ(LIT::findOpProcessingRaise(nullptr), nullptr);
  // A block that was never inserted into a region has no parent operation to start the search
  // from.
  Block detached;
  EXPECT_EQ(LIT::findOpProcessingRaise(&detached), nullptr);
}

} // namespace
