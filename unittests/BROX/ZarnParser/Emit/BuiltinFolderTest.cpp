//===- BuiltinFolderTest.cpp - Folding builtin functions at parse time ----===//
//
// Builtin functions are written here in IR, as the body step leaves them,
// and called through the folder with constants, so that each result shows
// which operation was chosen.
//
//===----------------------------------------------------------------------===//

#include "ConformanceFixture.h"

#include "BROX/ZarnParser/Modules/ModuleSearch.h"
#include "BROX/ZarnParser/Modules/ModuleState.h"

#include "Config/Version.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/POP/IR/POPAttrs.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/Parser/Parser.h"
#include "llvm/Support/raw_ostream.h"

#include <string>
#include <vector>

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;

namespace {

// A test writes a function as IR text, turns it into a declaration with define() and folds it with
// call(). Diagnostics gather in `messages` as "line:column: text", and takeMessages() hands them
// over and clears them, so a test has to take them between folds it wants to judge separately.
class BuiltinFolderTest : public ConformanceTest {
protected:
  // The handler is installed after start(), so it replaces any handler set before and is the one
  // in force while the tests run.
  void SetUp() override {
    start();
    // Messages with their line and column in the IR they stand at.
    sourceMgr.setDiagHandler(
        [](const llvm::SMDiagnostic &diag, void *out) {
          // SMDiagnostic counts columns from 0 and the expected texts from 1, hence the added one.
          // The handler is a plain function pointer that cannot capture, so the message list
          // arrives through the `out` pointer.
          static_cast<std::vector<std::string> *>(out)->push_back(
              std::to_string(diag.getLineNo()) + ":" +
              std::to_string(diag.getColumnNo() + 1) + ": " +
              diag.getMessage().str());
        },
        &messages);
  }

  /// Parses `text`, a function, into the file module as a source buffer of
  /// its own, so that its diagnostics have lines; resolved to `level`.
  ASTDecl *define(llvm::StringRef text,
                  DeclResolvedness level = DeclResolvedness::body) {
    // The counter makes each buffer name unique. The same name goes to the parser below, so the
    // locations in the parsed IR name this buffer and a diagnostic can be tied to a line of the
    // function's text.
    std::string bufferName = "fn" + std::to_string(++functions) + ".mlir";
    // The buffer owns a copy of the text, since callers pass strings that are gone once define()
    // returns.
    sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(text, bufferName), {});
    // Parsing into a loose block first leaves the new function at its front, where it is easy to
    // find. It then moves into the file module.
    mlir::Block block;
    // Symbols are looked up from the module the function is moved into.
    mlir::ParserConfig config(&context, /*verifyAfterParse=*/false);
    EXPECT_TRUE(mlir::succeeded(
        mlir::parseSourceString(text, &block, config, bufferName)))
        << text.str();
    // A failed parse has already been recorded. Null is returned, so callers that go on to use the
    // declaration check it first.
    if (block.empty())
      return nullptr;
    mlir::Block *body = &file->getOp()->getRegion(0).front();
    // The pointer is taken before the splice and stays valid after it, because splicing relinks
    // the operation without copying it.
    mlir::Operation *op = &block.front();
    body->getOperations().splice(body->end(), block.getOperations());
    auto fn = llvm::cast<FnOp>(op);
    ASTDecl *decl =
        resolver->addDecl(op, at(8), fn.getSymNameAttr(), file, {}, {}, -1);
    // The declaration counts as resolved to its signature before the signature is finalised, and
    // gets its requested level last. Passing `signature` as the level leaves the body step still
    // to run, which the recursion test depends on.
    decl->setResolvedness(DeclResolvedness::signature);
    resolver->finalizeFuncSignature(fn, decl);
    decl->setResolvedness(level);
    return decl;
  }

  // Text that fails to parse, or that gives an attribute without a type, becomes null and is
  // recorded as a failure without ending the test.
  mlir::TypedAttr attr(llvm::StringRef text) {
    auto value = llvm::dyn_cast_if_present<mlir::TypedAttr>(
        mlir::parseAttribute(text, &context));
    EXPECT_TRUE(value) << text.str();
    return value;
  }
  llvm::SmallVector<mlir::TypedAttr>
  attrs(llvm::ArrayRef<llvm::StringRef> texts) {
    llvm::SmallVector<mlir::TypedAttr> values;
    for (llvm::StringRef text : texts)
      values.push_back(attr(text));
    return values;
  }

  // The callee is a constant made of the function's symbol, its generator type and the parameter
  // values to bind. An empty parameter list suits functions that declare no parameters.
  SymbolConstantAttr callee(ASTDecl *decl,
                            llvm::ArrayRef<mlir::TypedAttr> params = {}) {
    return SymbolConstantAttr::get(decl->getSymbolRef(),
                                   decl->getOpAs<FnOp>().getFuncTypeGenerator(),
                                   params);
  }
  mlir::TypedAttr call(ASTDecl *decl, llvm::ArrayRef<mlir::TypedAttr> args,
                       bool reportErrors = true,
                       llvm::ArrayRef<mlir::TypedAttr> params = {}) {
    // The folder takes one flat list with the callee first and the arguments after it, so adding 3
    // and 4 is passed as callee, 3, 4.
    llvm::SmallVector<mlir::TypedAttr> list{callee(decl, params)};
    list.append(args.begin(), args.end());
    // The function's own location stands in for the call site. Messages about the call as a whole
    // therefore appear at 1:1, the start of the function text.
    return state->foldInlineBuiltinFunction(
        list, decl->getOpAs<FnOp>().getLoc(), reportErrors);
  }

  /// The messages of the last fold, cleared.
  std::vector<std::string> takeMessages() {
    std::vector<std::string> taken;
    // Swapping with an empty vector returns the messages and clears the shared list in one step.
    taken.swap(messages);
    return taken;
  }

  // Besides naming buffers, the count serves loops that need a new symbol name for each function.
  // They read it before define() raises it, so the first function of a test can be `f0` in the
  // buffer `fn1.mlir`.
  unsigned functions = 0;
};

constexpr llvm::StringLiteral kPrefix = "'@always_inline(\"builtin\")' ";

// Used in failure texts, where a fold that gave no value has to be printable too; it appears as
// "null".
std::string show(mlir::Attribute value) {
  if (!value)
    return "null";
  std::string text;
  llvm::raw_string_ostream os(text);
  os << value;
  return text;
}

std::string prefixed(llvm::StringRef message) {
  return (kPrefix + message).str();
}

//===----------------------------------------------------------------------===//
// Accepted operations
//===----------------------------------------------------------------------===//

struct FoldCase {
  // Names the row in the trace when a check fails.
  const char *name;
  /// The arguments and the result type, in `lit.fn` syntax.
  const char *signature;
  /// The body before the return of %r.
  const char *body;
  const char *resultType;
  std::vector<const char *> args;
  // The expected attribute as text. A null here asks only that the fold gives some value.
  const char *expected;
};

// Operands are chosen so that similar operations differ. With 12 and 10, and gives 8, or gives 14
// and xor gives 6. Dividing -7 by 2 gives -3 when rounding toward zero or up, and -4 when rounding
// down, with a signed remainder of -1. Unsigned 7 by 2 gives 3, or 4 when rounded up.
TEST_F(BuiltinFolderTest, EachAcceptedOperationFolds) {
  const std::string simdIndex = "!brox.scalar<index>";
  // The select row passes a false condition, so it must yield its second choice, 2. In the last
  // row the alias declaration yields no value of its own; the 4 comes from adding 2 to itself, so
  // the declaration has merely been stepped over.
  const std::vector<FoldCase> cases = {
      {"index.constant",
       "()",
       "%r = index.constant 5",
       "index",
       {},
       "5 : index"},
      {"index.add",
       "(%a: index, %b: index)",
       "%r = index.add %a, %b",
       "index",
       {"3 : index", "4 : index"},
       "7 : index"},
      {"index.sub",
       "(%a: index, %b: index)",
       "%r = index.sub %a, %b",
       "index",
       {"10 : index", "3 : index"},
       "7 : index"},
      {"index.mul",
       "(%a: index, %b: index)",
       "%r = index.mul %a, %b",
       "index",
       {"3 : index", "4 : index"},
       "12 : index"},
      {"index.and",
       "(%a: index, %b: index)",
       "%r = index.and %a, %b",
       "index",
       {"12 : index", "10 : index"},
       "8 : index"},
      {"index.or",
       "(%a: index, %b: index)",
       "%r = index.or %a, %b",
       "index",
       {"12 : index", "10 : index"},
       "14 : index"},
      {"index.xor",
       "(%a: index, %b: index)",
       "%r = index.xor %a, %b",
       "index",
       {"12 : index", "10 : index"},
       "6 : index"},
      {"index.shl",
       "(%a: index, %b: index)",
       "%r = index.shl %a, %b",
       "index",
       {"1 : index", "4 : index"},
       "16 : index"},
      {"index.shrs",
       "(%a: index, %b: index)",
       "%r = index.shrs %a, %b",
       "index",
       {"-16 : index", "2 : index"},
       "-4 : index"},
      {"index.divs",
       "(%a: index, %b: index)",
       "%r = index.divs %a, %b",
       "index",
       {"-7 : index", "2 : index"},
       "-3 : index"},
      {"index.divu",
       "(%a: index, %b: index)",
       "%r = index.divu %a, %b",
       "index",
       {"7 : index", "2 : index"},
       "3 : index"},
      {"index.ceildivs",
       "(%a: index, %b: index)",
       "%r = index.ceildivs %a, %b",
       "index",
       {"-7 : index", "2 : index"},
       "-3 : index"},
      {"index.ceildivu",
       "(%a: index, %b: index)",
       "%r = index.ceildivu %a, %b",
       "index",
       {"7 : index", "2 : index"},
       "4 : index"},
      {"index.floordivs",
       "(%a: index, %b: index)",
       "%r = index.floordivs %a, %b",
       "index",
       {"-7 : index", "2 : index"},
       "-4 : index"},
      {"index.rems",
       "(%a: index, %b: index)",
       "%r = index.rems %a, %b",
       "index",
       {"-7 : index", "2 : index"},
       "-1 : index"},
      {"index.remu",
       "(%a: index, %b: index)",
       "%r = index.remu %a, %b",
       "index",
       {"7 : index", "4 : index"},
       "3 : index"},
      {"index.cmp eq",
       "(%a: index, %b: index)",
       "%r = index.cmp eq(%a, %b)",
       "i1",
       {"3 : index", "3 : index"},
       "true"},
      {"index.cmp ne",
       "(%a: index, %b: index)",
       "%r = index.cmp ne(%a, %b)",
       "i1",
       {"3 : index", "3 : index"},
       "false"},
      {"index.cmp slt",
       "(%a: index, %b: index)",
       "%r = index.cmp slt(%a, %b)",
       "i1",
       {"3 : index", "4 : index"},
       "true"},
      {"index.cmp sle",
       "(%a: index, %b: index)",
       "%r = index.cmp sle(%a, %b)",
       "i1",
       {"4 : index", "4 : index"},
       "true"},
      {"index.cmp sgt",
       "(%a: index, %b: index)",
       "%r = index.cmp sgt(%a, %b)",
       "i1",
       {"3 : index", "4 : index"},
       "false"},
      {"index.cmp sge",
       "(%a: index, %b: index)",
       "%r = index.cmp sge(%a, %b)",
       "i1",
       {"4 : index", "3 : index"},
       "true"},
      {"pop.select",
       "(%c: !brox.scalar<bool>, %a: index, %b: index)",
       "%r = pop.select %c, %a, %b : index",
       "index",
       {"#brox.simd<false> : !brox.scalar<bool>", "1 : index", "2 : index"},
       "2 : index"},
      {"lit.alias.decl",
       "(%a: index)",
       "lit.alias.decl Width: index = <64>\n  %r = index.add %a, %a",
       "index",
       {"2 : index"},
       "4 : index"},
  };
  for (const FoldCase &row : cases) {
    SCOPED_TRACE(row.name);
    // Each row's body has to define %r, since the return appended here names it. The counter gives
    // the functions distinct symbols in the one file module.
    std::string text =
        std::string("lit.fn @f") + std::to_string(functions) + row.signature +
        " -> " + row.resultType + " always_inline_builtin {\n  " + row.body +
        "\n  lit.return %r : " + row.resultType + "\n  lit.end_fn\n}";
    ASTDecl *decl = define(text);
    // Ends the test when the text did not parse, because call() reads through the declaration.
    ASSERT_TRUE(decl);
    llvm::SmallVector<mlir::TypedAttr> args;
    for (const char *arg : row.args)
      args.push_back(attr(arg));
    // The arguments are constants, so the whole body can reduce to a single constant attribute.
    mlir::TypedAttr result = call(decl, args);
    EXPECT_TRUE(takeMessages().empty());
    if (!row.expected) {
      EXPECT_TRUE(result);
      continue;
    }
    // Attributes are unique within a context, so parsing the expected text gives the same handle
    // as a correct fold.
    EXPECT_EQ(result, attr(row.expected)) << "got " << show(result);
  }
  (void)simdIndex;
}

} // namespace

namespace {

/// A builtin function `@name` of the given signature whose body, then a
/// return of %r, is `body`.
std::string builtin(llvm::StringRef name, llvm::StringRef signature,
                    llvm::StringRef body, llvm::StringRef resultType,
                    llvm::StringRef level = "always_inline_builtin") {
  return ("lit.fn @" + name + signature + " -> " + resultType + " " + level +
          " {\n" + body + "\n  lit.return %r : " + resultType +
          "\n  lit.end_fn\n}")
      .str();
}

TEST_F(BuiltinFolderTest, SIMDOperationsBuildTheirOwnExpressions) {
  // Symbolic operands keep each expression as built, so the kind shows.
  mlir::TypedAttr a = attr("#brox.param.decl.ref<\"a\"> : !brox.scalar<si32>");
  mlir::TypedAttr b = attr("#brox.param.decl.ref<\"b\"> : !brox.scalar<si32>");
  auto si32 = llvm::cast<SIMDType>(a.getType());
  struct Case {
    const char *op;
    mlir::TypedAttr expected;
  };
  // Arithmetic and bitwise kinds with a parameter operator map to ParamOperatorAttr. Subtraction
  // and the two shifts are expected as attributes of the POP dialect instead, so mixing up the two
  // groups fails here.
  const Case binaries[] = {
      {"pop.add", ParamOperatorAttr::get(POC::add, a, b)},
      {"pop.mul", ParamOperatorAttr::get(POC::mul, a, b)},
      {"pop.div", ParamOperatorAttr::get(POC::div, a, b)},
      {"pop.floordiv", ParamOperatorAttr::get(POC::floor_div_s, a, b)},
      {"pop.simd.and", ParamOperatorAttr::get(POC::and_, a, b)},
      {"pop.simd.or", ParamOperatorAttr::get(POC::or_, a, b)},
      {"pop.simd.xor", ParamOperatorAttr::get(POC::xor_, a, b)},
      {"pop.sub", POP::SIMDSubAttr::get(a, b)},
      {"pop.shl", POP::SIMDShlAttr::get(a, b)},
      {"pop.shr", POP::SIMDShrAttr::get(a, b)},
  };
  for (const Case &row : binaries) {
    SCOPED_TRACE(row.op);
    // A failed fold also gives null. If the expected attribute were null as well, the comparison
    // below would pass without proving anything, so that case ends the test.
    ASSERT_TRUE(row.expected);
    ASTDecl *decl = define(builtin(
        "b" + std::to_string(functions),
        "(%a: !brox.scalar<si32>, %b: !brox.scalar<si32>)",
        std::string("  %r = ") + row.op + " %a, %b : !brox.scalar<si32>",
        "!brox.scalar<si32>"));
    // With "a" and "b" left symbolic, swapped operands or a neighbouring operator would give a
    // different attribute.
    EXPECT_EQ(call(decl, {a, b}), row.expected);
    EXPECT_TRUE(takeMessages().empty());
  }
  // The unary operations each have a POP attribute that takes the operand alone.
  const Case unaries[] = {
      {"pop.neg", POP::SIMDNegAttr::get(a)},
      {"pop.abs", POP::SIMDAbsAttr::get(a)},
      {"pop.floor", POP::SIMDFloorAttr::get(a)},
      {"pop.ceil", POP::SIMDCeilAttr::get(a)},
      {"pop.trunc", POP::SIMDTruncAttr::get(a)},
      {"pop.round", POP::SIMDRoundAttr::get(a)},
  };
  for (const Case &row : unaries) {
    SCOPED_TRACE(row.op);
    ASSERT_TRUE(row.expected);
    ASTDecl *decl = define(
        builtin("u" + std::to_string(functions), "(%a: !brox.scalar<si32>)",
                std::string("  %r = ") + row.op + " %a : !brox.scalar<si32>",
                "!brox.scalar<si32>"));
    EXPECT_EQ(call(decl, {a}), row.expected);
    EXPECT_TRUE(takeMessages().empty());
  }

  auto si64 =
      llvm::cast<SIMDType>(mlir::parseType("!brox.scalar<si64>", &context));
  ASTDecl *cast = define(
      builtin("cast", "(%a: !brox.scalar<si32>)",
              "  %r = pop.cast %a : !brox.scalar<si32> to !brox.scalar<si64>",
              "!brox.scalar<si64>"));
  // The cast is built from the operand and the result type, so the expected value needs the si64
  // type and not just its element kind.
  EXPECT_EQ(call(cast, {a}), POP::CastAttr::get(a, si64));
  ASTDecl *toBuiltin = define(builtin(
      "to_builtin", "(%a: !brox.scalar<si32>)",
      "  %r = pop.cast_to_builtin %a : !brox.scalar<si32> to i32", "i32"));
  // The symbolic si32 converted to i32. It is the expected result of one function and then the
  // argument of the next, which converts it back.
  mlir::TypedAttr builtinValue =
      CastToBuiltinAttr::get(a, mlir::IntegerType::get(&context, 32));
  EXPECT_EQ(call(toBuiltin, {a}), builtinValue);
  ASTDecl *fromBuiltin = define(
      builtin("from_builtin", "(%a: i32)",
              "  %r = pop.cast_from_builtin %a : i32 to !brox.scalar<si32>",
              "!brox.scalar<si32>"));
  // The expected value comes from the same getter the fold is held to, so the test stands whether
  // or not that getter simplifies a round trip.
  EXPECT_EQ(call(fromBuiltin, {builtinValue}),
            CastFromBuiltinAttr::get(builtinValue, si32));
  ASTDecl *splat = define(builtin(
      "splat", "(%a: !brox.scalar<si32>)",
      "  %r = pop.simd.splat %a : !brox.simd<4, si32>", "!brox.simd<4, si32>"));
  auto four =
      llvm::cast<SIMDType>(mlir::parseType("!brox.simd<4, si32>", &context));
  // The result type decides how many lanes the scalar is spread over, here four.
  EXPECT_EQ(call(splat, {a}), SIMDSplatAttr::get(a, four));
  EXPECT_TRUE(takeMessages().empty());
}

TEST_F(BuiltinFolderTest, NotEqualIsAnXorWithTrueForPopAndANegationForIndex) {
  mlir::TypedAttr a = attr("#brox.param.decl.ref<\"a\"> : !brox.scalar<si32>");
  mlir::TypedAttr b = attr("#brox.param.decl.ref<\"b\"> : !brox.scalar<si32>");
  ASTDecl *pop = define(
      builtin("pop_ne", "(%a: !brox.scalar<si32>, %b: !brox.scalar<si32>)",
              "  %r = pop.cmp ne(%a, %b) : <1, si32>", "!brox.scalar<bool>"));
  auto boolType = SIMDType::getScalarBoolType(&context);
  // True spread over the scalar Boolean type, the operand that flips a comparison result under
  // xor.
  mlir::TypedAttr allTrue =
      SIMDSplatAttr::get(SIMDAttr::getScalarBool(&context, true), boolType);
  // Not equal is built as equal, then xor with true: for equal operands that is true xor true,
  // which is false.
  EXPECT_EQ(call(pop, {a, b}),
            ParamOperatorAttr::get(
                POC::xor_, ParamOperatorAttr::get(POC::eq, a, b), allTrue));

  mlir::TypedAttr i = attr("#brox.param.decl.ref<\"i\"> : index");
  mlir::TypedAttr j = attr("#brox.param.decl.ref<\"j\"> : index");
  ASTDecl *index = define(builtin("index_ne", "(%a: index, %b: index)",
                                  "  %r = index.cmp ne(%a, %b)", "i1"));
  // The index form negates the equality through getNot and converts the result, because index.cmp
  // yields the builtin i1 and not a scalar Boolean.
  EXPECT_EQ(call(index, {i, j}),
            CastToBuiltinAttr::get(ParamOperatorAttr::getNot(
                ParamOperatorAttr::get(POC::eq, i, j))));

  // The other predicates: the swapped forms compare the other way round,
  // and only the index form is converted to a builtin value.
  ASTDecl *popGt = define(
      builtin("pop_gt", "(%a: !brox.scalar<si32>, %b: !brox.scalar<si32>)",
              "  %r = pop.cmp gt(%a, %b) : <1, si32>", "!brox.scalar<bool>"));
  // No converted value is expected here, since pop.cmp already yields a scalar Boolean.
  EXPECT_EQ(call(popGt, {a, b}), ParamOperatorAttr::get(POC::lt, b, a));
  ASTDecl *indexSge = define(builtin("index_sge", "(%a: index, %b: index)",
                                     "  %r = index.cmp sge(%a, %b)", "i1"));
  // `i >= j` is built as `j <= i`; with 4 and 3 that reads 3 <= 4. The conversion to i1 wraps the
  // comparison.
  EXPECT_EQ(call(indexSge, {i, j}),
            CastToBuiltinAttr::get(ParamOperatorAttr::get(POC::le, j, i)));
  EXPECT_TRUE(takeMessages().empty());
}

TEST_F(BuiltinFolderTest, VersionOperationsFoldToTheCompilersVersion) {
  const char *ops[] = {"lit.zarn.version.major", "lit.zarn.version.minor",
                       "lit.zarn.version.patch"};
  // These literals spell out version 1.1.0, so they have to change together with the version that
  // getZarnVersion() returns.
  const char *expected[] = {"#brox.simd<1> : !brox.scalar<index>",
                            "#brox.simd<1> : !brox.scalar<index>",
                            "#brox.simd<0> : !brox.scalar<index>"};
  Q::ProjectVersion version = Q::getZarnVersion();
  const int32_t numbers[] = {version.major, version.minor, version.patch};
  // A scalar index is a SIMD type of width one, the result type that the three operations declare.
  auto scalarIndex = SIMDType::get(&context, 1, BROXDType::getIndex());
  for (unsigned i = 0; i < 3; ++i) {
    SCOPED_TRACE(ops[i]);
    // The operations are written in MLIR's generic form, with a quoted name and an explicit
    // function type. They take no operands.
    ASTDecl *decl = define(builtin("v" + std::to_string(i), "()",
                                   std::string("  %r = \"") + ops[i] +
                                       "\"() : () -> !brox.scalar<index>",
                                   "!brox.scalar<index>"));
    mlir::TypedAttr result = call(decl, {});
    EXPECT_EQ(result, attr(expected[i])) << show(result);
    // The second check ties the fold to the version function, where the first ties it to the
    // literal.
    EXPECT_EQ(result, SIMDAttr::get(uint64_t(numbers[i]), scalarIndex));
  }
}

} // namespace

namespace {

//===----------------------------------------------------------------------===//
// Rejected operations and calls
//===----------------------------------------------------------------------===//

struct RejectCase {
  const char *name;
  // The whole function text. Positions in the expected messages count from its first character as
  // 1:1.
  std::string function;
  std::vector<const char *> args;
  /// Each message with its line and column in the function's text.
  std::vector<std::string> messages;
};

TEST_F(BuiltinFolderTest, EachRejectedCaseFailsWithItsMessage) {
  // Three rows need care. A function without a return fails with no message. The extract row
  // passes no argument, so the missing operand is reported first and the operation second. The
  // dead-branch row has a true condition, yet the operation in its else branch is still reported,
  // because both branches are evaluated.
  const std::vector<RejectCase> cases = {
      {"mut argument",
       builtin("mut_arg", "(%a: !lit.ref<index, mut #lit.any.origin> mut)",
               "  %r = index.constant 1", "index"),
       {"#brox.unknown : !lit.ref<index, mut #lit.any.origin>"},
       {"1:17: " + prefixed("does not support this argument convention")}},
      {"owned argument",
       builtin("owned_arg", "(%a: index owned)", "  %r = index.constant 1",
               "index"),
       {"1 : index"},
       {"1:19: " + prefixed("does not support this argument convention")}},
      {"argument type mismatch",
       builtin("mismatch", "(%a: index)", "  %r = index.add %a, %a", "index"),
       {"1 : i64"},
       {"1:18: " + prefixed("argument type mismatch")}},
      {"unsigned index.cmp",
       builtin("ult", "(%a: index, %b: index)", "  %r = index.cmp ult(%a, %b)",
               "i1"),
       {"1 : index", "2 : index"},
       {"2:8: " + prefixed("does not support MLIR operation index.cmp")}},
      {"return without a value",
       "lit.fn @no_value() always_inline_builtin {\n"
       "  lit.return\n"
       "  lit.end_fn\n}",
       {},
       {"2:3: " + prefixed("does not support MLIR operation lit.return")}},
      {"no return",
       "lit.fn @no_return() always_inline_builtin {\n"
       "  lit.end_fn\n}",
       {},
       {}},
      {"operation outside the table",
       builtin("maxs", "(%a: index)", "  %r = index.maxs %a, %a", "index"),
       {"1 : index"},
       {"2:8: " + prefixed("does not support MLIR operation index.maxs")}},
      {"unresolved operand of an unsupported-on-failure operation",
       builtin("extract", "(%a: !lit.struct<@main::@S>)",
               "  %r = lit.struct.extract %a[x] : index from "
               "!lit.struct<@main::@S>",
               "index"),
       {},
       {"1:17: " + prefixed("could not resolve operand value"),
        "2:8: " +
            prefixed("does not support MLIR operation lit.struct.extract")}},
      {"unsupported operation in the branch not taken",
       builtin("dead_branch", "(%c: !brox.scalar<bool>, %a: index)",
               "  %r = hlcf.if %c -> index {\n"
               "    hlcf.yield %a : index\n"
               "  } else {\n"
               "    %m = index.maxs %a, %a\n"
               "    hlcf.yield %m : index\n"
               "  }",
               "index"),
       {"#brox.simd<true> : !brox.scalar<bool>", "1 : index"},
       {"5:10: " + prefixed("does not support MLIR operation index.maxs")}},
      {"two-result if",
       builtin("two", "(%c: !brox.scalar<bool>, %a: index)",
               "  %r, %s = hlcf.if %c -> index, index {\n"
               "    hlcf.yield %a, %a : index, index\n"
               "  } else {\n"
               "    hlcf.yield %a, %a : index, index\n"
               "  }",
               "index"),
       {"#brox.simd<true> : !brox.scalar<bool>", "1 : index"},
       {"3:5: " + prefixed("can only handle single-result if")}},
      {"load of a variable never written",
       builtin("uninit", "()",
               "  %x = lit.var.decl \"x\" var : !lit.ref<index, mut x_o>\n"
               "  %r = lit.ref.load %x : !lit.ref<index, mut x_o>",
               "index"),
       {},
       {"2:8: " + prefixed("could not resolve operand value")}},
      {"variable of a struct that is not trivial",
       builtin("struct_var", "()",
               "  %x = lit.var.decl \"x\" var : "
               "!lit.ref<!lit.struct<@main::@S>, mut x_o>\n"
               "  %r = index.constant 1",
               "index"),
       {},
       {"2:8: " + prefixed("does not support MLIR operation lit.var.decl")}},
  };
  // Declares the struct that two rows name. It conforms to no trait, so a variable of its type is
  // not accepted.
  addStruct("S", file);
  for (const RejectCase &row : cases) {
    SCOPED_TRACE(row.name);
    ASTDecl *decl = define(row.function);
    ASSERT_TRUE(decl);
    llvm::SmallVector<mlir::TypedAttr> args;
    for (const char *arg : row.args)
      args.push_back(attr(arg));
    EXPECT_FALSE(call(decl, args));
    // The whole list is compared, so order and number of messages count, and an empty expectation
    // means that the fold failed silently.
    EXPECT_EQ(takeMessages(), row.messages);
    // The same fold asked not to report says nothing.
    EXPECT_FALSE(call(decl, args, /*reportErrors=*/false));
    EXPECT_TRUE(takeMessages().empty());
  }
}

} // namespace

namespace {

//===----------------------------------------------------------------------===//
// Callees, parameters and nested calls
//===----------------------------------------------------------------------===//

TEST_F(BuiltinFolderTest, OnlyDirectCallsOfBuiltinFunctionsFold) {
  mlir::Location loc = mlir::FileLineColLoc::get(name("t.zarn"), 1, 5);
  // An integer constant in the callee's place cannot name a function. The message uses the
  // location passed in, 1:5, and not one taken from the callee.
  EXPECT_FALSE(state->foldInlineBuiltinFunction({intValue(1)}, loc, true));
  EXPECT_EQ(takeMessages(),
            std::vector<std::string>{"1:5: " +
                                     prefixed("only supports direct calls")});
  EXPECT_FALSE(state->foldInlineBuiltinFunction({intValue(1)}, loc, false));
  EXPECT_TRUE(takeMessages().empty());
  // A symbol that names no function is no direct call either.
  auto generator = llvm::cast<FuncTypeGeneratorType>(
      mlir::parseType("!brox.generator<() -> ()>", &context));
  // This constant has the right kind but its symbol is defined nowhere, so the lookup of the
  // function has to fail before anything is evaluated.
  auto nowhere = SymbolConstantAttr::get(
      mlir::FlatSymbolRefAttr::get(name("nowhere")), generator, {});
  EXPECT_FALSE(state->foldInlineBuiltinFunction({nowhere}, loc, true));
  EXPECT_EQ(takeMessages(),
            std::vector<std::string>{"1:5: " +
                                     prefixed("only supports direct calls")});

  // The body is one that folds elsewhere in these tests. Only the inline level differs, so the
  // level alone must cause the refusal.
  ASTDecl *plain =
      define(builtin("plain", "(%a: index)", "  %r = index.add %a, %a", "index",
                     "always_inline"));
  EXPECT_FALSE(call(plain, {attr("1 : index")}));
  EXPECT_EQ(takeMessages(),
            std::vector<std::string>{
                "1:1: " + prefixed("only supports calls to other "
                                   "'@always_inline(\"builtin\")' functions")});
  EXPECT_FALSE(call(plain, {attr("1 : index")}, /*reportErrors=*/false));
  EXPECT_TRUE(takeMessages().empty());
}

TEST_F(BuiltinFolderTest, ParametersAreBoundAndTheirTypesChecked) {
  // The function reads its parameter through a constant operation, so the bound value has to be
  // substituted into the body before the multiplication folds.
  ASTDecl *decl = define(builtin(
      "param", "<n: index>(%a: index)",
      "  %n = brox.param.constant = <#brox.param.decl.ref<\"n\"> : index>\n"
      "  %r = index.mul %a, %n",
      "index"));
  // The parameter n is bound to 5 and %a to 3, giving 15.
  EXPECT_EQ(call(decl, {attr("3 : index")}, true, {attr("5 : index")}),
            attr("15 : index"));
  EXPECT_TRUE(takeMessages().empty());
  // The value is still 5 but its type is i64 where n is declared as index. The mismatch is
  // reported for the call as a whole, at the function's start, and no operation is evaluated.
  EXPECT_FALSE(call(decl, {attr("3 : index")}, true, {attr("5 : i64")}));
  EXPECT_EQ(takeMessages(), std::vector<std::string>{
                                "1:1: " + prefixed("parameter type mismatch")});
}

TEST_F(BuiltinFolderTest, NestedCallsFoldAndAlwaysReport) {
  ASTDecl *inner = define(
      builtin("inner", "(%a: index)", "  %r = index.add %a, %a", "index"));
  // The inner function is reached by its symbol path from the file module, so it has to be defined
  // there; the declaration returned for it is not needed.
  ASTDecl *outer = define(
      builtin("outer", "(%a: index)",
              "  %r = lit.call @main::@inner(%a) : "
              "!brox.generator<<>!lit.fn<(\"a\": index) -> index> metadata "
              "#brox.pog_list<[]>>",
              "index"));
  (void)inner;
  // The call folds the inner body with %a as 4, and 4 + 4 becomes the outer result.
  EXPECT_EQ(call(outer, {attr("4 : index")}), attr("8 : index"));
  EXPECT_TRUE(takeMessages().empty());

  ASTDecl *failing = define(
      builtin("failing", "(%a: index)", "  %r = index.maxs %a, %a", "index"));
  (void)failing;
  ASTDecl *caller = define(
      builtin("caller", "(%a: index)",
              "  %r = lit.call @main::@failing(%a) : "
              "!brox.generator<<>!lit.fn<(\"a\": index) -> index> metadata "
              "#brox.pog_list<[]>>",
              "index"));
  // Turning reports off covers the outermost function only. A failure inside a nested call is
  // still reported, and the message names the operation in the inner function's body, not the call
  // that led to it.
  EXPECT_FALSE(call(caller, {attr("4 : index")}, /*reportErrors=*/false));
  EXPECT_EQ(
      takeMessages(),
      std::vector<std::string>{
          "2:8: " + prefixed("does not support MLIR operation index.maxs")});
}

TEST_F(BuiltinFolderTest, RecursionFailsTheDefinitionCheck) {
  // Defined with only its signature resolved, so that resolve() below still has a body step to run
  // and the check takes place while that step is under way.
  ASTDecl *self = define(
      builtin("self", "(%a: index)",
              "  %r = lit.call @main::@self(%a) : "
              "!brox.generator<<>!lit.fn<(\"a\": index) -> index> metadata "
              "#brox.pog_list<[]>>",
              "index"),
      DeclResolvedness::signature);
  // As the body step does: the check runs while the body is resolved.
  resolver->onResolve = [&](ASTDecl *decl) {
    // The hook receives whatever declaration is being resolved, so those that are not functions
    // are passed over.
    if (decl->getOpAs<FnOp>())
      state->checkInlineBuiltinDefinition(*decl);
  };
  // Resolving succeeds even though the check fails: recursion in the body costs the function its
  // builtin level, not its resolution.
  ASSERT_TRUE(resolver->resolve(self, DeclResolvedness::body, at(8)));
  EXPECT_EQ(takeMessages(),
            std::vector<std::string>{"2:8: " +
                                     prefixed("does not support recursion")});
  // The failed check lowers the level, so the function is inlined in the ordinary way from here
  // on.
  EXPECT_EQ(self->getOpAs<FnOp>().getInlineLevel(),
            InlineLevel::AlwaysInlineNoDebug);
  // Lowered, it is no builtin any more.
  EXPECT_FALSE(call(self, {attr("1 : index")}, /*reportErrors=*/false));
  EXPECT_TRUE(takeMessages().empty());
}

TEST_F(BuiltinFolderTest, DefinitionChecksKeepOrLowerTheInlineLevel) {
  // Placeholders fold symbolically; an assertion over them is not decided.
  ASTDecl *good = define(builtin(
      "good", "<n: index>(%a: index)",
      "  brox.param.assert <#brox.param.expr<lt, "
      "#brox.param.decl.ref<\"n\"> : index, 3 : index> : "
      "!brox.scalar<bool>>, \"n is small\"\n"
      "  %n = brox.param.constant = <#brox.param.decl.ref<\"n\"> : index>\n"
      "  %r = index.add %a, %n",
      "index"));
  // The check folds the body with no call site at hand. `n < 3` cannot be decided for an unknown
  // n, and that must not count as a failure.
  EXPECT_TRUE(state->checkInlineBuiltinDefinition(*good));
  EXPECT_EQ(good->getOpAs<FnOp>().getInlineLevel(),
            InlineLevel::AlwaysInlineBuiltin);
  // Even a false assertion is left to the call sites.
  ASTDecl *never = define(builtin(
      "never", "(%a: index)",
      "  brox.param.assert <#brox.simd<false> : !brox.scalar<bool>>, \"no\"\n"
      "  %r = index.add %a, %a",
      "index"));
  // The condition is constant false, yet the definition passes and nothing is reported. The
  // message "no" would concern a caller, and there is none here.
  EXPECT_TRUE(state->checkInlineBuiltinDefinition(*never));
  EXPECT_TRUE(takeMessages().empty());

  ASTDecl *bad = define(
      builtin("bad", "(%a: index)", "  %r = index.maxs %a, %a", "index"));
  // An operation that cannot fold fails for any argument, so it is reported once at the
  // definition, and the level is lowered with it.
  EXPECT_FALSE(state->checkInlineBuiltinDefinition(*bad));
  EXPECT_EQ(bad->getOpAs<FnOp>().getInlineLevel(),
            InlineLevel::AlwaysInlineNoDebug);
  EXPECT_EQ(
      takeMessages(),
      std::vector<std::string>{
          "2:8: " + prefixed("does not support MLIR operation index.maxs")});
}

TEST_F(BuiltinFolderTest, AssertionsAreDecidedAtCallSites) {
  // The condition `n < 3` depends on the parameter alone, so the value bound at the call decides
  // it and %a plays no part.
  ASTDecl *decl =
      define(builtin("checked", "<n: index>(%a: index)",
                     "  brox.param.assert <#brox.param.expr<lt, "
                     "#brox.param.decl.ref<\"n\"> : index, 3 : index> : "
                     "!brox.scalar<bool>>, \"n is small\"\n"
                     "  %r = index.add %a, %a",
                     "index"));
  // With n bound to 1 the assertion holds and the body goes on to 2 + 2.
  EXPECT_EQ(call(decl, {attr("2 : index")}, true, {attr("1 : index")}),
            attr("4 : index"));
  EXPECT_TRUE(takeMessages().empty());

  // With n bound to 7 the assertion is false, so the fold fails although the addition after it
  // would work. The report carries the assertion's own message and position, 2:3.
  EXPECT_FALSE(call(decl, {attr("2 : index")}, true, {attr("7 : index")}));
  EXPECT_EQ(takeMessages(),
            std::vector<std::string>{"2:3: " +
                                     prefixed("assertion failed: n is small")});
  EXPECT_FALSE(call(decl, {attr("2 : index")}, false, {attr("7 : index")}));
  EXPECT_TRUE(takeMessages().empty());

  // Not decided: the call stays an application, silently.
  EXPECT_FALSE(call(decl, {attr("2 : index")}, true,
                    {attr("#brox.param.decl.ref<\"m\"> : index")}));
  // A null result without a message is how an undecided assertion differs from a false one, which
  // is reported.
  EXPECT_TRUE(takeMessages().empty());
}

//===----------------------------------------------------------------------===//
// Conditionals and variables
//===----------------------------------------------------------------------===//

TEST_F(BuiltinFolderTest, BothBranchesFoldIntoAChoice) {
  // Both branches are folded whatever the condition is: the sum 5 + 2 = 7 and the difference 5 - 2
  // = 3 are both computed, and the condition then picks one.
  ASTDecl *decl =
      define(builtin("choose", "(%c: !brox.scalar<bool>, %a: index, %b: index)",
                     "  %r = hlcf.if %c -> index {\n"
                     "    %s = index.add %a, %b\n"
                     "    hlcf.yield %s : index\n"
                     "  } else {\n"
                     "    %d = index.sub %a, %b\n"
                     "    hlcf.yield %d : index\n"
                     "  }",
                     "index"));
  EXPECT_EQ(call(decl, attrs({"#brox.simd<true> : !brox.scalar<bool>",
                              "5 : index", "2 : index"})),
            attr("7 : index"));
  EXPECT_EQ(call(decl, attrs({"#brox.simd<false> : !brox.scalar<bool>",
                              "5 : index", "2 : index"})),
            attr("3 : index"));
  // A symbolic condition cannot pick, so both results have to survive in the value.
  mlir::TypedAttr c = attr("#brox.param.decl.ref<\"c\"> : !brox.scalar<bool>");
  // The expected expression holds the condition, then the value for true, 7, then the value for
  // false, 3, with the common type index.
  EXPECT_EQ(call(decl, {c, attr("5 : index"), attr("2 : index")}),
            ParamOperatorAttr::get(POC::cond,
                                   {c, attr("7 : index"), attr("3 : index")},
                                   mlir::IndexType::get(&context)));
  EXPECT_TRUE(takeMessages().empty());

  // Here the condition is a parameter expression and not an operand, so it is known once the
  // parameter is bound. False takes the else branch and gives the constant 0; true passes the
  // argument 9 through.
  ASTDecl *param =
      define(builtin("param_if", "<c: !brox.scalar<bool>>(%a: index)",
                     "  %r = brox.param.if <#brox.param.decl.ref<\"c\"> : "
                     "!brox.scalar<bool>> -> index {\n"
                     "    brox.param.yield %a : index\n"
                     "  } else {\n"
                     "    %z = index.constant 0\n"
                     "    brox.param.yield %z : index\n"
                     "  }",
                     "index"));
  EXPECT_EQ(call(param, {attr("9 : index")}, true,
                 {attr("#brox.simd<false> : !brox.scalar<bool>")}),
            attr("0 : index"));
  EXPECT_EQ(call(param, {attr("9 : index")}, true,
                 {attr("#brox.simd<true> : !brox.scalar<bool>")}),
            attr("9 : index"));
  EXPECT_TRUE(takeMessages().empty());
}

TEST_F(BuiltinFolderTest, VariablesHoldWhatWasStoredOnEachPath) {
  // The variable is tracked by the reference that %x names: the store records the argument's
  // attribute and the load returns that same attribute.
  ASTDecl *straight = define(
      builtin("straight", "(%a: index)",
              "  %x = lit.var.decl \"x\" var : !lit.ref<index, mut x_o>\n"
              "  lit.ref.store %a, %x : <index, mut x_o>\n"
              "  %r = lit.ref.load %x : !lit.ref<index, mut x_o>",
              "index"));
  EXPECT_EQ(call(straight, {attr("6 : index")}), attr("6 : index"));

  // A store in one branch does not leak into the other.
  ASTDecl *branches = define(
      builtin("branches", "(%c: !brox.scalar<bool>, %a: index, %b: index)",
              "  %x = lit.var.decl \"x\" var : !lit.ref<index, mut x_o>\n"
              "  lit.ref.store %b, %x : <index, mut x_o>\n"
              "  %u = hlcf.if %c -> index {\n"
              "    lit.ref.store %a, %x : <index, mut x_o>\n"
              "    hlcf.yield %a : index\n"
              "  } else {\n"
              "    %old = lit.ref.load %x : !lit.ref<index, mut x_o>\n"
              "    hlcf.yield %old : index\n"
              "  }\n"
              "  %v = lit.ref.load %x : !lit.ref<index, mut x_o>\n"
              "  %r = index.add %u, %v",
              "index"));
  // Taken: a + a; not taken: b + b.
  EXPECT_EQ(call(branches, attrs({"#brox.simd<true> : !brox.scalar<bool>",
                                  "5 : index", "2 : index"})),
            attr("10 : index"));
  // Not taken, the load in the else branch still finds the 2 stored before the conditional, and so
  // does the load after it: 2 + 2.
  EXPECT_EQ(call(branches, attrs({"#brox.simd<false> : !brox.scalar<bool>",
                                  "5 : index", "2 : index"})),
            attr("4 : index"));
  EXPECT_TRUE(takeMessages().empty());
}

//===----------------------------------------------------------------------===//
// Budgets
//===----------------------------------------------------------------------===//

TEST_F(BuiltinFolderTest, DeepNestingIsReportedNotOverflowed) {
  // f0 adds one; each fN calls f(N-1). 300 calls nest deeper than allowed.
  constexpr unsigned kChain = 300;
  // All calls in the chain share one type, and it has to match the signature that each function is
  // defined with.
  const char *signature =
      "!brox.generator<<>!lit.fn<(\"a\": index) -> index> metadata "
      "#brox.pog_list<[]>>";
  ASTDecl *last = define(builtin("f0", "(%a: index)",
                                 "  %one = index.constant 1\n"
                                 "  %r = index.add %a, %one",
                                 "index"));
  ASTDecl *shallow = nullptr;
  for (unsigned i = 1; i <= kChain; ++i) {
    // Each function only passes its argument on and returns the callee's result. The values stay
    // small and the nesting depth is the one thing that grows.
    last = define(builtin("f" + std::to_string(i), "(%a: index)",
                          "  %r = lit.call @main::@f" + std::to_string(i - 1) +
                              "(%a) : " + signature,
                          "index"));
    // Function f10 is kept as the control: it is built just like the others but nests only ten
    // calls below itself.
    if (i == 10)
      shallow = last;
  }
  // Only f0 adds anything, so any function of the chain turns 0 into 1.
  EXPECT_EQ(call(shallow, {attr("0 : index")}), attr("1 : index"));
  EXPECT_TRUE(takeMessages().empty());

  EXPECT_FALSE(call(last, {attr("0 : index")}));
  std::vector<std::string> reported = takeMessages();
  // Hundreds of calls are open when the limit is met, and the failure passes back through all of
  // them, yet exactly one message may result. A wrong count ends the test before front() is read.
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported.front(),
            "2:8: " + prefixed("calls are nested more than 256 deep"));
}

} // namespace

namespace {

TEST_F(BuiltinFolderTest, WorkBeyondTheStepBudgetIsReportedOnce) {
  // g0 adds one; each gN calls g(N-1) twice and adds the results, so the
  // work doubles with each level while the nesting grows by one.
  const char *signature =
      "!brox.generator<<>!lit.fn<(\"a\": index) -> index> metadata "
      "#brox.pog_list<[]>>";
  // The base of the doubling: g0(0) is 1, g1(0) is 1 + 1 = 2, g2(0) is 4, and so on up to g8.
  ASTDecl *top = define(builtin("g0", "(%a: index)",
                                "  %one = index.constant 1\n"
                                "  %r = index.add %a, %one",
                                "index"));
  for (unsigned i = 1; i <= 8; ++i) {
    std::string callee = "@main::@g" + std::to_string(i - 1);
    // The two calls are the same in name and argument. Both are written out, so each level asks
    // for twice the work of the level below it.
    top = define(builtin("g" + std::to_string(i), "(%a: index)",
                         "  %x = lit.call " + callee + "(%a) : " + signature +
                             "\n  %y = lit.call " + callee + "(%a) : " +
                             signature + "\n  %r = index.add %x, %y",
                         "index"));
  }
  // 2^8 ones.
  EXPECT_EQ(call(top, {attr("0 : index")}), attr("256 : index"));
  EXPECT_TRUE(takeMessages().empty());

  // The second number caps the steps, here at 100, while g8 comes down to g0 256 times. The depth
  // of the calls is small, so the nesting limit stays out of the picture.
  state->setBuiltinFoldLimits(0, 100);
  // The function that folded a moment ago now fails, with nothing else changed.
  EXPECT_FALSE(call(top, {attr("0 : index")}));
  std::vector<std::string> reported = takeMessages();
  // One message for the whole fold, although every level above the point of failure fails with it.
  ASSERT_EQ(reported.size(), 1u);
  // The text is searched for within the message and its position is left open, because the place
  // where the budget runs out depends on how steps are counted.
  EXPECT_NE(
      reported.front().find(prefixed("evaluation takes more than 100 steps")),
      std::string::npos)
      << reported.front();

  // Each outermost fold has the whole budget again.
  state->setBuiltinFoldLimits(0, 0);
  EXPECT_EQ(call(top, {attr("0 : index")}), attr("256 : index"));
  EXPECT_TRUE(takeMessages().empty());
}

} // namespace

namespace {

// Operands are mostly symbolic, so each operation leaves its own attribute in the result and does
// not collapse into a plain constant.
TEST_F(BuiltinFolderTest, ValueAndConversionOperationsBuildTheirAttributes) {
  mlir::TypedAttr x = attr("#brox.param.decl.ref<\"x\"> : i1");
  mlir::TypedAttr y = attr("#brox.param.decl.ref<\"y\"> : i1");
  auto scalarBool = SIMDType::getScalarBoolType(&context);
  struct Case {
    const char *name;
    std::string function;
    llvm::SmallVector<mlir::TypedAttr> args;
    mlir::TypedAttr expected;
  };
  mlir::TypedAttr vector =
      attr("#brox.param.decl.ref<\"v\"> : !brox.simd<4, bool>");
  mlir::TypedAttr text = attr("#brox.param.decl.ref<\"s\"> : !brox.string");
  mlir::TypedAttr dtype = attr("#brox.param.decl.ref<\"d\"> : !brox.dtype");
  mlir::TypedAttr wide = attr("7 : i64");
  // Alternative 1 of this variant is i64, which is the type of the constant 7 that the row stores
  // there.
  auto variant = llvm::cast<VariantType>(
      mlir::parseType("!brox.variant<i32, i64, f32>", &context));
  mlir::TypedAttr record =
      attr("#brox.param.decl.ref<\"p\"> : !lit.struct<@main::@P>");
  // The operations pop.and, pop.or and pop.xor work on i1 and are expected as the same parameter
  // operators that the pop.simd forms give on scalars. The two reductions go from four lanes to
  // one, so their attributes are built with the scalar Boolean as result type.
  const std::vector<Case> cases = {
      {"pop.and",
       builtin("and", "(%a: i1, %b: i1)", "  %r = pop.and %a, %b", "i1"),
       {x, y},
       ParamOperatorAttr::get(POC::and_, x, y)},
      {"pop.or",
       builtin("or", "(%a: i1, %b: i1)", "  %r = pop.or %a, %b", "i1"),
       {x, y},
       ParamOperatorAttr::get(POC::or_, x, y)},
      {"pop.xor",
       builtin("xor", "(%a: i1, %b: i1)", "  %r = pop.xor %a, %b", "i1"),
       {x, y},
       ParamOperatorAttr::get(POC::xor_, x, y)},
      {"pop.simd.reduce_or",
       builtin("reduce_or", "(%v: !brox.simd<4, bool>)",
               "  %r = pop.simd.reduce_or %v : !brox.simd<4, bool>",
               "!brox.scalar<bool>"),
       {vector},
       POP::SIMDReduceOrAttr::get(vector, scalarBool)},
      {"pop.simd.reduce_and",
       builtin("reduce_and", "(%v: !brox.simd<4, bool>)",
               "  %r = pop.simd.reduce_and %v : !brox.simd<4, bool>",
               "!brox.scalar<bool>"),
       {vector},
       POP::SIMDReduceAndAttr::get(vector, scalarBool)},
      {"pop.string.size",
       builtin("size", "(%s: !brox.string)", "  %r = pop.string.size %s",
               "index"),
       {text},
       POP::StringSizeAttr::get(&context, text)},
      {"pop.dtype.to_ui8",
       builtin("to_ui8", "(%d: !brox.dtype)", "  %r = pop.dtype.to_ui8 %d",
               "ui8"),
       {dtype},
       POP::DTypeToUI8Attr::get(dtype)},
      {"brox.variant.create",
       builtin("variant", "(%a: i64)",
               "  %r = brox.variant.create %a, 1 : <i32, i64, f32>",
               "!brox.variant<i32, i64, f32>"),
       {wide},
       VariantAttr::get(wide, 1, variant)},
      {"lit.struct.extract",
       builtin("extract", "(%p: !lit.struct<@main::@P>)",
               "  %r = lit.struct.extract %p[x] : index from "
               "!lit.struct<@main::@P>",
               "index"),
       {record},
       LIT::StructExtractAttr::get(record, name("x"),
                                   mlir::IndexType::get(&context))},
  };
  addStruct("P", file);
  for (const Case &row : cases) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(row.expected);
    ASTDecl *decl = define(row.function);
    ASSERT_TRUE(decl);
    mlir::TypedAttr result = call(decl, row.args);
    // The result is also printed on failure, as the attributes here differ by kind and a handle
    // would say little.
    EXPECT_EQ(result, row.expected) << show(result);
    EXPECT_TRUE(takeMessages().empty());
  }
}

} // namespace

namespace {

//===----------------------------------------------------------------------===//
// Struct variables
//===----------------------------------------------------------------------===//

/// A run whose prelude declares the trait that makes structs trivial, so
/// that struct variables fold.
class BuiltinFolderStructTest : public BuiltinFolderTest {
protected:
  // The flag has to be set before the base SetUp runs, since that is where start() is called. The
  // package and its module come after it, because they are created through the started state.
  void SetUp() override {
    enableBuiltins = true;
    BuiltinFolderTest::SetUp();
    // The package is created in memory by name. The prelude is then made as a module inside it, so
    // that the trait below is declared in `std` and not in the file under test.
    ASTDecl *stdDecl = state->createPackage("/nowhere/std", "std");
    ASTDecl *prelude =
        state
            ->createFileModuleState(
                name("prelude"), *state->getModuleState(stdDecl),
                mlir::UnknownLoc::get(&context), at(10), {}, {}, std::nullopt)
            .decl;
    trivial = trait("TrivialRegisterPassable", prelude);
  }

  /// A trivial struct of the file module with index fields `fields`.
  ASTDecl *trivialStruct(llvm::StringRef structName,
                         llvm::ArrayRef<llvm::StringRef> fields) {
    // The conformance is recorded on the struct before its fields are added. The fields keep the
    // order in which they are given, and all have type index.
    ASTDecl *decl = addStruct(structName, file);
    conform(decl, trivial);
    auto op = decl->getOpAs<StructDeclOp>();
    mlir::OpBuilder builder = mlir::OpBuilder::atBlockEnd(op.getBody());
    for (llvm::StringRef field : fields)
      StructFieldOp::create(builder, builder.getUnknownLoc(), name(field),
                            mlir::TypeAttr::get(mlir::IndexType::get(&context)),
                            DocStringAttr(), mlir::UnitAttr(),
                            mlir::UnitAttr());
    return decl;
  }

  // Set in SetUp and shared by the tests of this class, which pass it to conform() for structs
  // they build by hand.
  ASTDecl *trivial = nullptr;
};

TEST_F(BuiltinFolderStructTest, AFieldStoreRebuildsTheWholeValue) {
  // Two fields are the smallest case in which writing one can be told apart from writing the whole
  // value.
  ASTDecl *pairDecl = trivialStruct("Pair", {"a", "b"});
  auto pairType = llvm::cast<LIT::StructType>(typeOf(pairDecl).getMlirType());
  const char *ref = "!lit.ref<!lit.struct<@main::@Pair>, mut p_o>";
  // The IR is put together from shared pieces. Those that come before others end in a newline; the
  // final load does not, because builtin() adds one before the return.
  std::string declare =
      std::string("  %p = lit.var.decl \"p\" var : ") + ref + "\n";
  // Gives a reference to field `a` inside the variable, not a copy of it, so a store through %fa
  // has to change what a later load of %p sees. The stores write its origin as `p_o->a`.
  std::string fieldA =
      "  %fa = lit.ref.struct.ger %p[a] : <!lit.struct<@main::@Pair>, mut "
      "p_o> -> index\n";
  std::string fieldB =
      "  %fb = lit.ref.struct.ger %p[b] : <!lit.struct<@main::@Pair>, mut "
      "p_o> -> index\n";
  std::string load = std::string("  %r = lit.ref.load %p : ") + ref;

  // The whole value first, then one field: the other field is read out of
  // the first value.
  ASTDecl *overwrite = define(builtin(
      "overwrite", "(%s: !lit.struct<@main::@Pair>, %x: index)",
      declare +
          "  lit.ref.store %s, %p : <!lit.struct<@main::@Pair>, mut p_o>\n" +
          fieldA + "  lit.ref.store %x, %fa : <index, mut p_o->a>\n" + load,
      "!lit.struct<@main::@Pair>"));
  // Left symbolic, so that the field taken from it stays visible as an extraction in the result.
  mlir::TypedAttr s =
      attr("#brox.param.decl.ref<\"s\"> : !lit.struct<@main::@Pair>");
  mlir::TypedAttr x = attr("3 : index");
  // Field `a` is the stored 3 and field `b` is an extraction from the first value. Returning %s
  // unchanged, or losing `b`, would both fail this comparison.
  mlir::TypedAttr expected = LITStructAttr::get(
      {{name("a"), x},
       {name("b"), LIT::StructExtractAttr::get(
                       s, name("b"), mlir::IndexType::get(&context))}},
      pairType);
  mlir::TypedAttr result = call(overwrite, {s, x});
  EXPECT_EQ(result, expected) << show(result);
  EXPECT_TRUE(takeMessages().empty());

  // Both fields written: a value of its own.
  ASTDecl *both = define(
      builtin("both", "(%x: index, %y: index)",
              declare + fieldA + fieldB +
                  "  lit.ref.store %x, %fa : <index, mut p_o->a>\n" +
                  "  lit.ref.store %y, %fb : <index, mut p_o->b>\n" + load,
              "!lit.struct<@main::@Pair>"));
  mlir::TypedAttr y = attr("4 : index");
  // No store of the whole value comes first. Two field stores suffice to make the variable
  // complete, and the result contains no extraction.
  result = call(both, {x, y});
  EXPECT_EQ(result,
            LITStructAttr::get({{name("a"), x}, {name("b"), y}}, pairType))
      << show(result);
  EXPECT_TRUE(takeMessages().empty());

  // One field never written: the value holds memory never written.
  ASTDecl *half = define(
      builtin("half", "(%x: index)",
              declare + fieldA +
                  "  lit.ref.store %x, %fa : <index, mut p_o->a>\n" + load,
              "!lit.struct<@main::@Pair>"));
  // Field `b` has no value to put into the struct, so the load cannot be answered. The message
  // stands at 2:8, the declaration of the variable, and not at the load.
  EXPECT_FALSE(call(half, {x}));
  EXPECT_EQ(takeMessages(),
            std::vector<std::string>{
                "2:8: " + prefixed("could not resolve operand value")});
}

TEST_F(BuiltinFolderStructTest, AStructWithoutFieldsHasItsOnlyValue) {
  // With no fields there is nothing left to write, so a load without any store succeeds here,
  // unlike the load of an index variable that was not stored to.
  ASTDecl *unitDecl = trivialStruct("Unit", {});
  const char *ref = "!lit.ref<!lit.struct<@main::@Unit>, mut u_o>";
  ASTDecl *decl =
      define(builtin("unit", "()",
                     std::string("  %u = lit.var.decl \"u\" var : ") + ref +
                         "\n  %r = lit.ref.load %u : " + ref,
                     "!lit.struct<@main::@Unit>"));
  // The expected value depends on the type alone, which is all that a struct without fields has to
  // tell.
  EXPECT_EQ(call(decl, {}), SingletonAttr::get(typeOf(unitDecl).getMlirType()));
  EXPECT_TRUE(takeMessages().empty());
}

} // namespace

namespace {

TEST_F(BuiltinFolderStructTest, TheLibraryBoolMethodsFold) {
  // `Bool` as the test library declares it: one scalar field and three
  // builtin methods, here in the operations their bodies become.
  ASTDecl *boolDecl = addStruct("Bool", file);
  conform(boolDecl, trivial);
  auto op = boolDecl->getOpAs<StructDeclOp>();
  mlir::OpBuilder builder = mlir::OpBuilder::atBlockEnd(op.getBody());
  auto scalarBool = SIMDType::getScalarBoolType(&context);
  StructFieldOp::create(builder, builder.getUnknownLoc(), name("_mlir_value"),
                        mlir::TypeAttr::get(scalarBool), DocStringAttr(),
                        mlir::UnitAttr(), mlir::UnitAttr());
  auto boolType = llvm::cast<LIT::StructType>(typeOf(boolDecl).getMlirType());
  // Builds the struct constant for a truth value. It serves as argument and as expected result, so
  // a fold must end in exactly this form.
  auto value = [&](bool flag) {
    return LITStructAttr::get(
        {{name("_mlir_value"), SIMDAttr::getScalarBool(&context, flag)}},
        boolType);
  };

  const char *self = "(%self: !lit.struct<@main::@Bool>)";
  const char *type = "!lit.struct<@main::@Bool>";
  // A rebind to the same type has to hand its operand through unchanged.
  ASTDecl *truth = define(builtin("__bool__", self,
                                  "  %r = brox.rebind %self : "
                                  "!lit.struct<@main::@Bool> to "
                                  "!lit.struct<@main::@Bool>",
                                  type));
  // Takes the scalar out of the struct, then converts it to i1, so two operations in a row have to
  // reduce to one builtin constant.
  ASTDecl *mlirBool = define(builtin(
      "__mlir_bool__", self,
      "  %v = lit.struct.extract %self[_mlir_value] : !brox.scalar<bool> "
      "from !lit.struct<@main::@Bool>\n"
      "  %r = pop.cast_to_builtin %v : !brox.scalar<bool> to i1",
      "i1"));
  const char *ref = "!lit.ref<!lit.struct<@main::@Bool>, mut r_o>";
  // The result is built in place: the flipped scalar is stored into the only field of a variable,
  // and loading the variable then has to give a whole struct. For true the field receives true xor
  // true, which is false.
  ASTDecl *invert = define(builtin(
      "__invert__", self,
      std::string("  %result = lit.var.decl \"result\" var : ") + ref +
          "\n"
          "  %f = lit.ref.struct.ger %result[_mlir_value] : "
          "<!lit.struct<@main::@Bool>, mut r_o> -> !brox.scalar<bool>\n"
          "  %v = lit.struct.extract %self[_mlir_value] : !brox.scalar<bool> "
          "from !lit.struct<@main::@Bool>\n"
          "  %t = brox.param.constant: !brox.scalar<bool> = <true>\n"
          "  %x = pop.simd.xor %v, %t : !brox.scalar<bool>\n"
          "  lit.ref.store %x, %f : <!brox.scalar<bool>, mut "
          "r_o->_mlir_value>\n"
          "  %r = lit.ref.load %result : " +
          ref,
      type));

  // Both truth values are tried, since a method that returned a constant would pass with just one
  // of them.
  for (bool flag : {false, true}) {
    SCOPED_TRACE(flag);
    EXPECT_EQ(call(truth, {value(flag)}), value(flag));
    mlir::TypedAttr builtinFlag = call(mlirBool, {value(flag)});
    // The extraction and the cast must collapse to the plain MLIR Boolean, not stay as a cast
    // around a scalar.
    EXPECT_EQ(builtinFlag, mlir::BoolAttr::get(&context, flag))
        << show(builtinFlag);
    mlir::TypedAttr inverted = call(invert, {value(flag)});
    EXPECT_EQ(inverted, value(!flag)) << show(inverted);
  }
  EXPECT_TRUE(takeMessages().empty());
  for (ASTDecl *method : {truth, mlirBool, invert}) {
    // The same bodies must also pass the definition check, where no argument values are known, and
    // keep their builtin level afterwards.
    EXPECT_TRUE(state->checkInlineBuiltinDefinition(*method));
    EXPECT_EQ(method->getOpAs<FnOp>().getInlineLevel(),
              InlineLevel::AlwaysInlineBuiltin);
  }
  EXPECT_TRUE(takeMessages().empty());
}

} // namespace

namespace {

// The function is written without the @ of a symbol, as `value(...)`. The steps are therefore
// spelled out here and define() is not used, since that helper takes the declaration's name from
// the function's symbol.
TEST_F(BuiltinFolderTest, AParameterDeclaredBuiltinIsInlinedLikeAnyOther) {
  mlir::Block block;
  mlir::ParserConfig config(&context);
  ASSERT_TRUE(mlir::succeeded(mlir::parseSourceString(
      "lit.fn value(%v: index) -> index always_inline_builtin {\n"
      "  lit.return %v : index\n  lit.end_fn\n}",
      &block, config)));
  mlir::Block *body = &file->getOp()->getRegion(0).front();
  body->getOperations().splice(body->end(), block.getOperations());
  // After the splice the parsed function is the last operation of the module body, which is why
  // back() finds it.
  auto fn = llvm::cast<FnOp>(body->back());
  ASTDecl *decl = resolver->addDecl(fn.getOperation(), at(8), name("value"),
                                    file, {}, {}, -1);
  // The check answers false and lowers the level although the body is one that could fold, so the
  // refusal comes from what the function is and not from its operations.
  EXPECT_FALSE(state->checkInlineBuiltinDefinition(*decl));
  EXPECT_EQ(fn.getInlineLevel(), InlineLevel::AlwaysInlineNoDebug);
  // Unlike a body with an unsupported operation, this case lowers the level without a message.
  EXPECT_TRUE(takeMessages().empty());
}

} // namespace
