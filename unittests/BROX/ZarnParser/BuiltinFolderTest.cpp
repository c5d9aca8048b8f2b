//===- BuiltinFolderTest.cpp - Folding builtin functions at parse time ----===//
//
// Builtin functions are written here in IR, as the body step leaves them,
// and called through the folder with constants, so that each result shows
// which operation was chosen.
//
//===----------------------------------------------------------------------===//

#include "FrontEndFixture.h"

#include "Config/Version.h"
#include "Dialect/BROX/IR/BROXAttrs.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/Parser/Parser.h"
#include "llvm/Support/raw_ostream.h"

#include <string>
#include <vector>

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;

namespace {

// Parses one function written as IR text, declares it in the file module and folds a call to it
// with constant arguments. The fixture turns text into a declaration with `define`, text into
// constants with `attr`, and both into a folded value with `call`. Diagnostics gather in
// `messages` until `takeMessages` empties it, so a test takes them after each fold to keep one
// row's messages out of the next. The test runs a table of small bodies through this path and
// compares each folded value with the expected one.
class BuiltinFolderTest : public FrontEndTest {
protected:
  // The handler is a plain function pointer and can capture nothing, so the vector to fill is
  // handed over as the context pointer and cast back inside.
  void SetUp() override {
    start();
    // Messages with their line and column in the IR they stand at.
    sourceMgr.setDiagHandler(
        [](const llvm::SMDiagnostic &diag, void *out) {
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
    // The number rises before it is used, so the first buffer is fn1.mlir, and no two functions of
    // a test share a buffer name.
    std::string bufferName = "fn" + std::to_string(++functions) + ".mlir";
    // The buffer copies the text, so it outlives the caller's string. The parser below gets the
    // same name, so its locations name a buffer the source manager holds.
    sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(text, bufferName), {});
    mlir::Block block;
    mlir::ParserConfig config(&context);
    // This expects rather than asserts, because a fatal assertion cannot be used in a function
    // that returns a value; the empty block is handled next.
    EXPECT_TRUE(mlir::succeeded(
        mlir::parseSourceString(text, &block, config, bufferName)))
        << text.str();
    if (block.empty())
      return nullptr;
    mlir::Block *body = &file->getOp()->getRegion(0).front();
    mlir::Operation *op = &block.front();
    // Moving the operations out of the local block keeps them alive after it is destroyed at
    // return. `op` is read before the move, since `block` is empty afterwards, and still points at
    // the same operation.
    body->getOperations().splice(body->end(), block.getOperations());
    auto fn = llvm::cast<FnOp>(op);
    ASTDecl *decl =
        resolver->addDecl(op, at(8), fn.getSymNameAttr(), file, {}, {}, -1);
    // The declaration counts as signature-resolved while its signature is finalized; only then
    // does it get the level the caller asked for, which may be lower than body.
    decl->setResolvedness(DeclResolvedness::signature);
    resolver->finalizeFuncSignature(fn, decl);
    decl->setResolvedness(level);
    return decl;
  }

  mlir::TypedAttr attr(llvm::StringRef text) {
    // Text that does not parse and an attribute without a type both end up as null here, which
    // fails the expectation below but still returns to the caller.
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

  SymbolConstantAttr callee(ASTDecl *decl,
                            llvm::ArrayRef<mlir::TypedAttr> params = {}) {
    return SymbolConstantAttr::get(decl->getSymbolRef(),
                                   decl->getOpAs<FnOp>().getFuncTypeGenerator(),
                                   params);
  }
  mlir::TypedAttr call(ASTDecl *decl, llvm::ArrayRef<mlir::TypedAttr> args,
                       bool reportErrors = true,
                       llvm::ArrayRef<mlir::TypedAttr> params = {}) {
    // The folder takes one list with the callee first and the arguments after it: adding 3 and 4
    // passes the function's symbol constant, 3, 4.
    llvm::SmallVector<mlir::TypedAttr> list{callee(decl, params)};
    list.append(args.begin(), args.end());
    return state->foldInlineBuiltinFunction(
        list, decl->getOpAs<FnOp>().getLoc(), reportErrors);
  }

  /// The messages of the last fold, cleared.
  std::vector<std::string> takeMessages() {
    std::vector<std::string> taken;
    // Swapping with an empty vector hands over the messages and clears the member in one step.
    taken.swap(messages);
    return taken;
  }

  // Counts the functions defined so far in this test; it numbers the source buffers and the
  // symbols of the table's functions.
  unsigned functions = 0;
};

constexpr llvm::StringLiteral kPrefix = "'@always_inline(\"builtin\")' ";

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
  const char *name;
  /// The arguments and the result type, in `lit.fn` syntax.
  const char *signature;
  /// The body before the return of %r.
  const char *body;
  // Written both in the signature and after `lit.return %r`, so it must be the type of the body's
  // %r.
  const char *resultType;
  std::vector<const char *> args;
  // The constant as attribute text, type included; null accepts any result that is not null.
  const char *expected;
};

TEST_F(BuiltinFolderTest, EachAcceptedOperationFolds) {
  const std::string simdIndex = "!brox.scalar<index>";
  // Negative operands show the rounding: -7 by 2 gives -3 when truncated or rounded up and -4 when
  // floored, and the remainder -1 keeps the dividend's sign. The bitwise rows share 12 and 10,
  // which give 8, 14 and 6 for and, or and xor.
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
    // The counter is read before `define` raises it, so the first row becomes `lit.fn @f0() ->
    // index always_inline_builtin {` in buffer fn1.mlir, and each row gets a symbol of its own in
    // the shared file module.
    std::string text =
        std::string("lit.fn @f") + std::to_string(functions) + row.signature +
        " -> " + row.resultType + " always_inline_builtin {\n  " + row.body +
        "\n  lit.return %r : " + row.resultType + "\n  lit.end_fn\n}";
    ASTDecl *decl = define(text);
    ASSERT_TRUE(decl);
    llvm::SmallVector<mlir::TypedAttr> args;
    for (const char *arg : row.args)
      args.push_back(attr(arg));
    mlir::TypedAttr result = call(decl, args);
    // A fold that gives the right value but also reports something fails here.
    EXPECT_TRUE(takeMessages().empty());
    if (!row.expected) {
      EXPECT_TRUE(result);
      continue;
    }
    // Attributes are unique within a context, so this compares value and type together: 7 of type
    // index does not equal 7 of type i64.
    EXPECT_EQ(result, attr(row.expected)) << "got " << show(result);
  }
  (void)simdIndex;
}

} // namespace
