//===- PublicFunctionsTest.cpp - Public functions and overload sets -------===//

#include "DocPackageFixture.h"

#include "BROX/ZarnTooling/PublicFunctions.h"
#include "BROX/ZarnTooling/ZarnASTRef.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/AsmParser/AsmParser.h"
#include "llvm/Support/FormatVariadic.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <string>

using namespace Q;
using namespace Q::BROX::LIT;
using Q::Testing::DocPackageTest;
using Q::Testing::ToolingTest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

namespace {

// Checks how functions are presented to readers by comparing whole Markdown strings, JSON text and
// declaration snippets with literals. Declarations come either from the ready-made fixture package
// through decl(), or from a small source string that FunctionsTest::load writes, parses and
// resolves. A test then wraps the declaration with makeFunction and queries the result, handing
// the same parser to the calls that render types. Tests on FunctionsTest have to call load first,
// since parser and module are null until then. Most of them also require messages to be empty
// before querying, so that a bad source string fails there and not as a puzzling text mismatch.
std::string print(llvm::json::Object object) {
  return llvm::formatv("{0:2}", llvm::json::Value(std::move(object))).str();
}

// Uses the constructor that takes the declaration alone. The callback test at the end needs the
// other form, which is also given a generator type.
PublicFunctionDecl makeFunction(ASTDecl *decl) {
  return PublicFunctionDecl(ZarnASTDeclRef(decl));
}

TEST_F(DocPackageTest, FunctionWithEverySectionRendersMarkdown) {
  PublicFunctionDecl scale = makeFunction(decl("mathx", "scale"));
  // Blocks are divided by a rule followed by an empty "###" heading, and list entries by a line
  // holding a single backslash. The second line of x keeps its two extra spaces of indentation.
  // "Note:" is no section for a function, so it moves behind the known sections as plain text,
  // wherever the doc string had it.
  EXPECT_EQ(scale.getFullMarkdownString(*parser),
            "### function `scale`\n"
            "\n---\n\n###\n"
            "Scales a value.\n"
            "\n#### Parameters:\n"
            "&nbsp;&nbsp;T: The element type.\n"
            "\\\n"
            "&nbsp;&nbsp;factor: The factor.\n"
            "\n#### Args:\n"
            "&nbsp;&nbsp;x: The first value.\n"
            "  Must be positive.\n"
            "\\\n"
            "&nbsp;&nbsp;y: Not used here.\n"
            "\n#### Returns:\n"
            "&nbsp;&nbsp;The scaled value.\n\n"
            "\n#### Constraints:\n"
            "&nbsp;&nbsp;The factor is positive.\n\n"
            "\n#### Raises:\n"
            "&nbsp;&nbsp;An error when x is negative.\n\n"
            "\nNote:\nShort notes only.\nMore text.\n"
            "\n"
            "\n---\n\n###\n```zarn\n"
            "def scale[T: AnyType, factor: Int](x: Int, y: Int) raises -> Int\n"
            "```");
}

TEST_F(DocPackageTest, FunctionWithEverySectionConvertsToJSON) {
  PublicFunctionDecl scale = makeFunction(decl("mathx", "scale"));
  // LLVM prints object keys in sorted order, so the order in which toJSON inserts them does not
  // matter here, while the order of array elements does. The signature omits "raises", which the
  // Markdown snippet includes; JSON carries it in its own key. Parameter and argument descriptions
  // end without a newline, but constraints, raisesDoc and the result's doc keep theirs, so
  // trimming them alike would break this text.
  EXPECT_EQ(print(scale.toJSON(*parser)), R"json({
  "args": [
    {
      "convention": "imm",
      "description": "The first value.\n  Must be positive.",
      "kind": "argument",
      "name": "x",
      "passingKind": "pos_or_kw",
      "path": "/std/prelude/Int",
      "type": "Int"
    },
    {
      "convention": "imm",
      "description": "Not used here.",
      "kind": "argument",
      "name": "y",
      "passingKind": "pos_or_kw",
      "path": "/std/prelude/Int",
      "type": "Int"
    }
  ],
  "async": false,
  "constraints": "The factor is positive.\n",
  "deprecated": "",
  "description": "Note:\nShort notes only.\nMore text.",
  "hasDefaultImplementation": false,
  "isImplicitConversion": false,
  "isStabilityTracked": false,
  "isStable": false,
  "isStatic": false,
  "kind": "function",
  "name": "scale",
  "parameters": [
    {
      "description": "The element type.",
      "kind": "parameter",
      "name": "T",
      "passingKind": "pos_or_kw",
      "path": "/std/prelude/AnyType",
      "type": "AnyType"
    },
    {
      "description": "The factor.",
      "kind": "parameter",
      "name": "factor",
      "passingKind": "pos_or_kw",
      "path": "/std/prelude/Int",
      "type": "Int"
    }
  ],
  "raises": true,
  "raisesDoc": "An error when x is negative.\n",
  "returns": {
    "doc": "The scaled value.\n",
    "type": "Int"
  },
  "signature": "def scale[T: AnyType, factor: Int](x: Int, y: Int) -> Int",
  "sinceVersion": "",
  "summary": "Scales a value."
})json");
}

TEST_F(DocPackageTest, UndocumentedFunctionWithoutResult) {
  PublicFunctionDecl plain = makeFunction(decl("mathx", "plain"));
  EXPECT_EQ(plain.getMarkdownDocString(), "");
  EXPECT_FALSE(plain.getResultText().has_value());
  llvm::json::Object json = plain.toJSON(*parser);
  // The two kinds of absence differ. A null from get means that there is no "returns" key at all,
  // whereas getString has to find a "deprecated" key holding an empty string, because a missing
  // key would compare unequal to "".
  EXPECT_EQ(json.get("returns"), nullptr);
  EXPECT_EQ(json.getString("deprecated"), "");
  EXPECT_EQ(json.getString("signature"), "def plain(x: Int)");
  EXPECT_EQ(plain.getFullMarkdownString(*parser),
            "### function `plain`\n"
            "\n---\n\n###\n```zarn\ndef plain(x: Int)\n```");
}

/// Functions of a module written for one test, resolved.
class FunctionsTest : public ToolingTest {
protected:
  // Returns null when parsing fails, after recording a failure, so callers wrap the call in
  // ASSERT_TRUE to stop before using the module. EXPECT is used inside because gtest's ASSERT
  // macros only work in functions returning void. With resolve set to false the declarations stay
  // as parsing left them, which the test of the unresolved struct depends on.
  ASTDecl *load(llvm::StringRef source, bool resolve = true) {
    parser = makeContext();
    std::string file = tree.write("fns.zarn", source);
    module = parser->parseFileOrPackageNonRecursive(file);
    EXPECT_NE(module, nullptr);
    if (module && resolve)
      parser->getSharedState().getDeclResolver().resolveAllWithin(module);
    return module;
  }

  /// The one declaration of `name` in `scope` that the source wrote; the
  /// members a struct is given beside it are left aside.
  ASTDecl *written(ASTDecl *scope, llvm::StringRef name) {
    ASTDecl *found = nullptr;
    for (ASTDecl *decl : scope->lookupInCurrentScope(name)) {
      auto fn = decl->getOpAs<FnOp>();
      // A declaration that is not a function yields a null op and is kept as written; only
      // functions marked synthetic are skipped.
      if (fn && fn.isSynthetic())
        continue;
      // A second match records a failure but does not end the loop, so the last match is returned.
      // With no match the result is null and the check after the loop fails.
      EXPECT_EQ(found, nullptr) << name.str();
      found = decl;
    }
    EXPECT_NE(found, nullptr) << name.str();
    return found;
  }

  // The context that parsed module. Each load replaces both, so declarations obtained from an
  // earlier load should not be mixed with the new parser.
  std::unique_ptr<ZarnParserContext> parser;
  ASTDecl *module = nullptr;
};

TEST_F(FunctionsTest, AsyncRaisingSnippetShiftsItsRanges) {
  ASSERT_TRUE(load(R"zarn(
async def fetch[n: Int](a: Int, b: Int) raises -> Int:
    return a

def sync[n: Int](a: Int, b: Int) raises -> Int:
    return a
)zarn"));
  ASSERT_THAT(messages, IsEmpty());
  // The same declaration is checked with and without "async", so sync acts as the control case
  // with a shift of zero.
  for (llvm::StringRef name : {"fetch", "sync"}) {
    SCOPED_TRACE(name.str());
    PublicFunctionDecl fn = makeFunction(only(module, name));
    llvm::SmallVector<std::pair<uint32_t, uint32_t>> signatureParams,
        signatureArgs, snippetParams, snippetArgs;
    // Receives the offset just behind the closing parenthesis of the argument list. For fetch the
    // signature is "def fetch[n: Int](a: Int, b: Int) -> Int", which makes it 33.
    uint32_t argumentsEnd = 0;
    std::string signature = fn.getSignature(*parser, &signatureParams,
                                            &signatureArgs, &argumentsEnd);
    std::string snippet =
        fn.getDeclarationSnippet(*parser, &snippetParams, &snippetArgs);
    // "async " is six characters long and stands before everything else in the snippet, while the
    // signature starts at "def". The range of "n: Int" in fetch is therefore 10 to 16 in the
    // signature and 16 to 22 in the snippet. "raises" needs no shift, because it is inserted
    // behind the arguments.
    uint32_t shift = fn.getIsAsync() ? 6 : 0;
    EXPECT_EQ(snippet, (fn.getIsAsync() ? "async def " : "def ") + name.str() +
                           "[n: Int](a: Int, b: Int) raises -> Int");
    EXPECT_EQ(llvm::StringRef(signature).substr(argumentsEnd), " -> Int");
    // The sizes are asserted, not merely expected, because the lines below index into the vectors.
    ASSERT_EQ(signatureParams.size(), 1u);
    ASSERT_EQ(signatureArgs.size(), 2u);
    ASSERT_EQ(snippetParams.size(), 1u);
    ASSERT_EQ(snippetArgs.size(), 2u);
    EXPECT_EQ(snippetParams[0].first, signatureParams[0].first + shift);
    EXPECT_EQ(snippetParams[0].second, signatureParams[0].second + shift);
    for (unsigned i = 0; i < 2; ++i) {
      EXPECT_EQ(snippetArgs[i].first, signatureArgs[i].first + shift);
      EXPECT_EQ(snippetArgs[i].second, signatureArgs[i].second + shift);
    }
    // Ranges are half open: the second number is the offset behind the last character. Cutting the
    // text out of the snippet proves that the offsets are right in themselves, not just
    // consistently shifted.
    auto text = [&](std::pair<uint32_t, uint32_t> range) {
      return llvm::StringRef(snippet).slice(range.first, range.second).str();
    };
    EXPECT_EQ(text(snippetParams[0]), "n: Int");
    EXPECT_EQ(text(snippetArgs[0]), "a: Int");
    EXPECT_EQ(text(snippetArgs[1]), "b: Int");
  }
}

TEST_F(FunctionsTest, OverloadSetsGroupOnlyNeighbours) {
  ASSERT_TRUE(load(R"zarn(
def a(x: Int):
    pass

def a(x: Bool):
    pass

def b():
    pass
)zarn"));
  ASSERT_THAT(messages, IsEmpty());
  llvm::ArrayRef<ASTDecl *> as = module->lookupInCurrentScope("a");
  // Both overloads are found under one name; the assertion guards the uses of as[0] and as[1]
  // below.
  ASSERT_EQ(as.size(), 2u);
  ASTDecl *b = only(module, "b");

  auto names = [](llvm::ArrayRef<FunctionDeclOverloadSet> sets) {
    std::vector<std::pair<std::string, size_t>> result;
    for (const FunctionDeclOverloadSet &set : sets)
      result.emplace_back(set.getName().str(), set.getOverloads().size());
    return result;
  };
  // Neighbours with equal names are merged, so a, a, b becomes one set of two and one set of one.
  auto grouped = FunctionDeclOverloadSet::fromSortedFunctions(
      {makeFunction(as[0]), makeFunction(as[1]), makeFunction(b)});
  EXPECT_THAT(names(grouped), ElementsAre(Pair("a", 2u), Pair("b", 1u)));
  // With b in between, the two functions named a end up in separate sets. Grouping compares
  // neighbours only, so a caller has to bring equal names together beforehand.
  auto apart = FunctionDeclOverloadSet::fromSortedFunctions(
      {makeFunction(as[0]), makeFunction(b), makeFunction(as[1])});
  EXPECT_THAT(names(apart),
              ElementsAre(Pair("a", 1u), Pair("b", 1u), Pair("a", 1u)));
  EXPECT_THAT(FunctionDeclOverloadSet::fromSortedFunctions({}), IsEmpty());

  // A set of one still wraps its function in an "overloads" array, so readers of the JSON meet the
  // same shape whatever the count. As b has no result, its object has no "returns" key.
  EXPECT_EQ(print(grouped[1].toJSON(*parser)), R"json({
  "kind": "function",
  "name": "b",
  "overloads": [
    {
      "args": [],
      "async": false,
      "constraints": "",
      "deprecated": "",
      "description": "",
      "hasDefaultImplementation": false,
      "isImplicitConversion": false,
      "isStabilityTracked": false,
      "isStable": false,
      "isStatic": false,
      "kind": "function",
      "name": "b",
      "parameters": [],
      "raises": false,
      "raisesDoc": "",
      "signature": "def b()",
      "sinceVersion": "",
      "summary": ""
    }
  ]
})json");
}

TEST_F(FunctionsTest, HeadersThatDoNotApplyBecomeDescription) {
  ASSERT_TRUE(load(R"zarn(
def quiet(x: Int):
    """Does nothing.

    Returns:
        Nothing at all.
    Raises:
        Never.
    """
    pass

def empty() -> Int:
    """Answers.

    Returns:
    Right away.
    """
    return 1
)zarn"));
  ASSERT_THAT(messages, IsEmpty());
  PublicFunctionDecl quiet = makeFunction(only(module, "quiet"));
  // The function has no result and does not raise, so neither section applies. The header lines
  // vanish, but their bodies are kept in the description, still with the four spaces they had
  // below the header.
  EXPECT_EQ(quiet.getReturnsDoc(), "");
  EXPECT_EQ(quiet.getRaisesDoc(), "");
  EXPECT_EQ(quiet.getDescription(), "    Nothing at all.\n    Never.");

  // A header without an indented body gives an empty section, and the next
  // line is an ordinary line again.
  PublicFunctionDecl empty = makeFunction(only(module, "empty"));
  EXPECT_EQ(empty.getReturnsDoc(), "");
  EXPECT_EQ(empty.getDescription(), "Right away.");
  // The empty section leaves no "Returns" heading behind. What remains is the summary, a blank
  // line and the description.
  EXPECT_EQ(empty.getMarkdownDocString(), "Answers.\n\nRight away.\n");
}

TEST_F(FunctionsTest, MethodsAndStabilityMarkers) {
  ASSERT_TRUE(load(R"zarn(
struct Counter:
    var count: Int

    def __init__(out self):
        self.count = 0

    def get(self) -> Int:
        return self.count

    @staticmethod
    def zero() -> Int:
        return 0

@stable(since="2.0")
def kept() -> Int:
    return 1

@deprecated("use 'kept'")
def old():
    pass
)zarn"));
  ASSERT_THAT(messages, IsEmpty());
  ASTDecl *counter = only(module, "Counter");
  // Looked up with written and not only, because a struct can hold synthetic functions beside the
  // ones in the source.
  PublicFunctionDecl init = makeFunction(written(counter, "__init__"));
  EXPECT_TRUE(init.getIsInitializer());
  // Although it names self, an initializer counts as static and not as a method: its self is an
  // "out" argument. Code that wants to single out initializers has to ask getIsInitializer. The
  // snippet shows no result either.
  EXPECT_TRUE(init.getIsStatic());
  EXPECT_FALSE(init.getIsMethod());
  EXPECT_EQ(init.getDeclarationSnippet(*parser), "def __init__(out self)");

  PublicFunctionDecl get = makeFunction(only(counter, "get"));
  EXPECT_TRUE(get.getIsMethod());
  EXPECT_FALSE(get.getIsStatic());
  EXPECT_EQ(get.getDeclarationSnippet(*parser), "def get(self) -> Int");

  PublicFunctionDecl zero = makeFunction(only(counter, "zero"));
  // Here the decorator makes the function static, and no self is involved.
  EXPECT_TRUE(zero.getIsStatic());
  EXPECT_FALSE(zero.getIsMethod());

  // Stable outside an opted-in package: stable, not tracked.
  PublicFunctionDecl kept = makeFunction(only(module, "kept"));
  EXPECT_TRUE(kept.getStableInfo().isStable);
  EXPECT_FALSE(kept.getStableInfo().isStabilityTracked);
  EXPECT_EQ(kept.getStableInfo().sinceVersion, "2.0");

  PublicFunctionDecl old = makeFunction(only(module, "old"));
  // The message is the decorator's string argument alone, with the inner single quotes kept, and
  // the JSON passes it on unchanged.
  EXPECT_EQ(old.getDeprecation(), "use 'kept'");
  EXPECT_EQ(old.toJSON(*parser).getString("deprecated"), "use 'kept'");
}

TEST_F(FunctionsTest, MethodOfAnUnresolvedStructResolvesItFirst) {
  ASSERT_TRUE(load(R"zarn(
struct Later[T: AnyType]:
    def peek(self, other: Self) -> Int:
        return 0
)zarn",
                   /*resolve=*/false));
  ASTDecl *later = only(module, "Later");
  // Guards the premise of the test: had load already resolved the struct, the checks below would
  // pass without showing anything.
  ASSERT_EQ(later->getResolvedness(), DeclResolvedness::unparsed);
  // Its members exist once the struct's body is read; the struct's own
  // signature stays unread until the public form needs its self type.
  parser->getSharedState().getDeclResolver().resolve(
      later, DeclResolvedness::body, later->getLoc());
  // This lookup has to follow the resolve call above, since peek is not in the struct's scope
  // before the body has been read.
  ASTDecl *peek = only(later, "peek");
  ASSERT_NE(peek, nullptr);
  PublicFunctionDecl fn = makeFunction(peek);
  EXPECT_TRUE(fn.getIsMethod());
  // self counts as an argument, so "other" is at index 1. Its type prints as "Self", the way the
  // source wrote it, and not as "Later[T]".
  ASSERT_EQ(fn.getArguments().size(), 2u);
  EXPECT_EQ(fn.getArguments()[1].getDeclarationSnippet(*parser), "other: Self");
  EXPECT_THAT(messages, IsEmpty());
}

/// A function value without a `lit.fn`: its public form comes from the
/// generator alone.
TEST_F(FunctionsTest, SignatureWithoutResultHasNoResultText) {
  // The source only provides a parser and a module to hang the declaration on; nothing in it is
  // queried.
  ASSERT_TRUE(load("comptime Unused = Int\n"));
  // The type is parsed from MLIR text, and the cast asserts if that text gives another kind of
  // type. It has one argument named x and an empty result list.
  auto generator = llvm::cast<Q::BROX::FuncTypeGeneratorType>(
      mlir::parseType("!brox.generator<<>!lit.fn<(\"x\": i1) -> ()> metadata "
                      "#brox.pog_list<[]>>",
                      &context));
  // An empty DeclValue gives a declaration without an operation behind it, so the public form
  // cannot fall back on one.
  ASTDecl *value =
      parser->getSharedState().getDeclResolver().addFullyResolvedDecl(
          DeclValue(), "callback", llvm::SMLoc(), module);
  PublicFunctionDecl fn{ZarnASTDeclRef(value), FnTypeGeneratorType(generator)};
  // The name is empty even though the declaration was added as "callback": it is not taken from
  // the declaration. The snippet accordingly goes from "def " straight to the parenthesis, and x
  // comes from the type.
  EXPECT_EQ(fn.getName(), "");
  EXPECT_FALSE(fn.getResultText().has_value());
  EXPECT_EQ(fn.getDeclarationSnippet(*parser), "def (x: __mlir_type.i1)");
  EXPECT_EQ(fn.toJSON(*parser).get("returns"), nullptr);
}

} // namespace
