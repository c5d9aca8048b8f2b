//===- TypedSignaturesTest.cpp - Type-checked function signatures ---------===//
//
// Heads of `def` declarations are read with the parsers of parameter and
// argument lists, then type-checked into signatures in the scope of a
// function of the file module or of a method of a struct or trait. Names in
// the heads are type and origin values of the file module.
//
//===----------------------------------------------------------------------===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/ExprNodes.h"
#include "BROX/ZarnParser/ParserBase.h"
#include "BROX/ZarnParser/Signatures.h"
#include "BROX/ZarnParser/TypeCheckedParams.h"

#include "Dialect/BROX/IR/BROXDialect.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/BuiltinTypes.h"
#include "llvm/Support/MemoryBuffer.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

/// One head read and checked: the records and the signature built from
/// them live as long as the test.
struct CheckedHead {
  // Members are destroyed from the last to the first, so the signature goes before the list and
  // the arguments it was built from, and the parser before its lexer.
  std::unique_ptr<Lexer> lexer;
  std::unique_ptr<ParserBase> parser;
  ParsedParamList params;
  ParsedArgumentList args;
  // Stays empty when the parameters fail their check; `signature` is then null as well, while `fn`
  // is set in either case.
  std::optional<TypeCheckedParamList> list;
  std::unique_ptr<TypeCheckedFnSignature> signature;
  ASTDecl *fn = nullptr;
  mlir::StringAttr name;

  FnOp op() const { return fn->getOpAs<FnOp>(); }
};

// The defaults describe an ordinary instance method or global function. `check` applies the flags
// at different steps: `isStatic` on the new operation, `isAsync` before the arguments are parsed,
// `legacySelf` between the signature and the name binding.
struct HeadOptions {
  bool isAsync = false;
  bool isStatic = false;
  bool legacySelf = false;
  /// Runs the name binding checks after the signature.
  bool bind = true;
};

// SetUp fills the file module with names that heads may use, and `check` takes one head through
// the steps: lex, parse, check the parameters, build the signature, bind the name. Errors in a
// head are not returned; they end up as lines in `messages`, which the tests compare.
class TypedSignaturesTest : public FrontEndTest {
protected:
  void SetUp() override {
    start();
    // Installed after `start()` so that this handler is the one in force. It also writes out
    // warnings, highlighted ranges and fix-its.
    sourceMgr.setDiagHandler(
        [](const llvm::SMDiagnostic &diag, void *out) {
          const char *kind = diag.getKind() == llvm::SourceMgr::DK_Note ? "note"
                             : diag.getKind() == llvm::SourceMgr::DK_Warning
                                 ? "warning"
                                 : "error";
          std::string line = (llvm::Twine(diag.getColumnNo() + 1) + ": " +
                              kind + ": " + diag.getMessage())
                                 .str();
          // Ranges count columns from zero and exclude their end, hence the unequal brackets. In
          // "def f(*xs: *Int):" the type Int covers 12 to 15 and is written "[13-16)".
          for (const std::pair<unsigned, unsigned> &range : diag.getRanges())
            line += " [" + std::to_string(range.first + 1) + "-" +
                    std::to_string(range.second + 1) + ")";
          for (const llvm::SMFixIt &fix : diag.getFixIts())
            line += (" {fix '" + fix.getText() + "'}").str();
          static_cast<std::vector<std::string> *>(out)->push_back(line);
        },
        &messages);

    i64 = mlir::IntegerType::get(&context, 64);
    i1 = mlir::IntegerType::get(&context, 1);
    dialect = context.getLoadedDialect<BROXDialect>();
    typeName("Int", i64);
    typeName("I1", i1);
    // The flag makes this the mutable origin type, so `ref [o]` with `[o: OriginT]` is a mutable
    // reference. The row that refuses such a `copy` argument depends on it.
    typeName("OriginT", OriginType::get(&context, true));
    addValue("AS", mlir::IntegerAttr::get(mlir::IndexType::get(&context), 1),
             file);
    addValue("AS2", mlir::IntegerAttr::get(mlir::IndexType::get(&context), 2),
             file);

    box = typeDecl(addStruct("Box", file, 7));
    // `BoxT` is bound to the Self type that typeDecl has just computed, so the struct has to be
    // set up before its type gets a name. Messages print the struct's own name, 'Box'.
    typeName("BoxT", box->getTypeDeclSelf());
    other = typeDecl(addStruct("Other", file, 8));
    typeName("OtherT", other->getTypeDeclSelf());
    trait = addTrait("Tr", file);
    // The Self of a hand-made trait: a value bounded by the trait itself.
    auto traitType = TraitType::get(
        &context, {TraitSymbolAttr::get(trait->getSymbolRef())});
    trait->setTypeDeclSelf(ASTType(ParamDeclRefAttr::get(
        name("Self"), LIT::MetaType::get(traitType))));
    trait->setResolvedness(DeclResolvedness::body);
    errorDecl = typeDecl(addStruct("Error", file, 9));
  }

  // For structs: Self is computed from the struct operation, then the declaration is marked as
  // resolved up to its body, since it is built by hand and has no source text to resolve. SetUp
  // does the same for the trait with a Self of its own making.
  ASTDecl *typeDecl(ASTDecl *decl) {
    decl->setTypeDeclSelf(
        ASTDecl::computeSelfTypeForStruct(decl->getOpAs<StructDeclOp>()));
    decl->setResolvedness(DeclResolvedness::body);
    return decl;
  }
  void typeName(llvm::StringRef text, mlir::Type type) {
    addValue(text, ASTType(type).getPValue(), file);
  }

  /// Reads "def NAME" + `head` + ":" in `parent` and type-checks it.
  CheckedHead &check(llvm::StringRef fnName, llvm::StringRef head,
                     ASTDecl *parent, HeadOptions options = {}) {
    // Each head gets a buffer of its own that starts at `def`, so columns in messages are offsets
    // in this text plus one. The buffer holds a copy, and the lexer does not depend on the local
    // string.
    std::string text = ("def " + fnName + head + ":").str();
    unsigned id = sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(text, "h.zarn"), {});
    // A deque keeps its elements in place when it grows at the end, so the returned reference and
    // the links inside earlier records stay valid after further calls.
    CheckedHead &checked = heads.emplace_back();
    checked.lexer =
        std::make_unique<Lexer>(*state, sourceMgr.getMemoryBuffer(id));
    checked.parser = std::make_unique<ParserBase>(*state, *checked.lexer);
    ParserBase &parser = *checked.parser;
    // Steps over `def`, notes where the name is, then steps over the name. The parser now stands
    // at "[" or "(".
    parser.consumeToken();
    llvm::SMLoc nameLoc = parser.getToken().getLoc();
    parser.consumeToken();
    checked.name = name(fnName);

    mlir::OpBuilder builder = endOf(parent);
    // A placeholder type without arguments: the operation is needed before the head has been
    // checked.
    auto generator = llvm::cast<FuncTypeGeneratorType>(mlir::parseType(
        "!brox.generator<<>!lit.fn<() -> ()> metadata #brox.pog_list<[]>>",
        &context));
    FnOp op = FnOp::create(builder, state->translateLocation(nameLoc),
                           checked.name, checked.name, generator);
    // Needed before the checks run: `g()` in a struct is accepted for a static method and reported
    // for an instance one.
    if (options.isStatic)
      op.setIsStatic(true);
    checked.fn = resolver->addDecl(op.getOperation(), nameLoc, checked.name,
                                   parent, {}, {}, -1);
    // A second declaration for the same operation, without a name and already resolved. The
    // parameter list is checked in this scope, while the signature and the name binding work with
    // `fn`.
    ASTDecl *scope = resolver->addFullyResolvedDecl(
        op.getOperation(), mlir::StringAttr(), nameLoc, parent);

    EXPECT_TRUE(mlir::succeeded(
        checked.params.parseParametersIfPresent(parser, ArgListKind::ParamList)))
        << text;
    // The text begins at `def`, so there is no `async` for the parser to read and the effect is
    // set by hand.
    if (options.isAsync)
      checked.args.effects = FnEffect::Async;
    EXPECT_TRUE(mlir::succeeded(
        checked.args.parseArgumentListAndEffects(parser, ArgListKind::ArgList)))
        << text;
    // The order is that of the grammar: parameters, arguments with effects, result, trailing
    // constraints, colon. Each call starts at the token where the last one stopped.
    checked.args.parseResultIfPresent(parser, std::nullopt);
    EXPECT_TRUE(mlir::succeeded(
        checked.params.parseTrailingConstraintsIfPresent(parser)))
        << text;
    EXPECT_TRUE(parser.getToken().is(Token::colon)) << text;

    std::optional<TypeCheckedParamList> list =
        TypeCheckedParamList::create(checked.params, *scope);
    // The caller gets a record with a null signature here and has to test it before use.
    if (!list)
      return checked;
    // The list moves to its final place first, so the signature is built on the object that
    // outlives this call and not on the local.
    checked.list.emplace(std::move(*list));
    checked.signature = std::make_unique<TypeCheckedFnSignature>(
        *checked.list, checked.args, nullptr, checked.fn, checked.name);
    // The constructor has finished by now, so the flag acts on the name binding below and has to
    // be set before that call.
    if (options.legacySelf)
      checked.signature->setLegacyCustomSelf(true);
    if (options.bind)
      checked.signature->verifyFunctionNameBinding(*checked.fn, checked.name);
    return checked;
  }

  /// The column of the first occurrence of `text` in "def NAME" + head.
  static std::string col(llvm::StringRef fnName, llvm::StringRef head,
                         llvm::StringRef text, size_t from = 0) {
    std::string whole = ("def " + fnName + head).str();
    return std::to_string(whole.find(text.str(), from) + 1);
  }

  mlir::Type i64, i1;
  BROXDialect *dialect = nullptr;
  ASTDecl *box = nullptr;
  ASTDecl *other = nullptr;
  ASTDecl *trait = nullptr;
  ASTDecl *errorDecl = nullptr;
  std::deque<CheckedHead> heads;
};

//===----------------------------------------------------------------------===//
// Arguments and conventions
//===----------------------------------------------------------------------===//

TEST_F(TypedSignaturesTest, ConventionsOfPlainArguments) {
  // Each row tells how one declared argument is passed. `type` is the declared type; the input
  // type of the signature is either that type or a reference to it.
  struct Row {
    const char *head;
    ArgConvention convention;
    /// The input is a reference with an implicit origin.
    bool implicitRef;
    bool mutableRef;
    mlir::Type type;
  } rows[] = {
      // A trivial type read-only is passed by value.
      {"(x: Int)", ArgConvention::read, false, false, i64},
      {"(imm x: Int)", ArgConvention::read, false, false, i64},
      // A memory-only type read-only is passed by immutable reference.
      {"(x: BoxT)", ArgConvention::read_mem, true, false,
       box->getTypeDeclSelf()},
      {"(mut x: Int)", ArgConvention::mut, true, true, i64},
      {"(var x: Int)", ArgConvention::owned_in_mem, true, true, i64},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.head);
    messages.clear();
    CheckedHead &h = check("f", row.head, file);
    ASSERT_TRUE(h.signature);
    EXPECT_THAT(messages, IsEmpty());
    ASSERT_EQ(h.args.args.size(), 1u);
    EXPECT_EQ(h.args.args[0].resolvedConvention, row.convention);
    ASSERT_EQ(h.signature->getInputTypes().size(), 1u);
    auto ref = llvm::dyn_cast<RefType>(h.signature->getInputTypes()[0]);
    EXPECT_EQ(static_cast<bool>(ref), row.implicitRef);
    if (ref) {
      EXPECT_EQ(ref.isMutableKnown(true), row.mutableRef);
      ASSERT_EQ(h.signature->getImplicitOriginParams().size(), 1u);
      // One origin parameter is made for the one reference, and the reference has to name that
      // very parameter. Its name is compared by prefix, so a suffix after "x" is allowed.
      ParamDeclAttr origin = h.signature->getImplicitOriginParams()[0];
      EXPECT_EQ(ref.getOrigin(), ParamDeclRefAttr::get(origin));
      EXPECT_TRUE(origin.getName().getValue().starts_with("x"));
    } else {
      EXPECT_TRUE(h.signature->getImplicitOriginParams().empty());
    }
    // The declared type and the passed type differ for references: `mut x: Int` has i64 here and a
    // mutable reference in getInputTypes().
    EXPECT_EQ(h.signature->getArgTypes()[0].getMlirType(), row.type);
    // The argument is declared and has its block argument.
    EXPECT_EQ(h.op().getBodyRegion().front().getNumArguments(), 1u);
    EXPECT_EQ(h.op().getBodyRegion().front().getArgument(0).getType(),
              h.signature->getInputTypes()[0]);
  }
}

} // namespace

namespace {

//===----------------------------------------------------------------------===//
// Messages
//===----------------------------------------------------------------------===//

enum class Parent { File, Struct, Trait };

// One head and the full list of lines it must produce; an empty list means that it has to pass
// silently.
struct MessageCase {
  const char *fnName;
  const char *head;
  Parent parent;
  HeadOptions options;
  /// Expected lines; "@text@" stands for the column of the first "text" of
  /// the source line "def NAME" + head + ":", "@text#n@" for its n-th.
  std::vector<std::string> expected;
};

class TypedSignatureMessagesTest : public TypedSignaturesTest {
protected:
  // Turns the column markers of an expected line into numbers. For `f` with the head "(x)" the
  // source is "def f(x):", "x" is at offset 6, and "@x@: error" becomes "7: error". Markers come
  // in pairs, so "@" cannot stand for itself in an expected line.
  static std::string expand(const MessageCase &row, llvm::StringRef pattern) {
    std::string whole = std::string("def ") + row.fnName + row.head + ":";
    std::string out;
    while (!pattern.empty()) {
      size_t open = pattern.find('@');
      if (open == llvm::StringRef::npos) {
        out += pattern.str();
        break;
      }
      out += pattern.take_front(open).str();
      pattern = pattern.drop_front(open + 1);
      size_t close = pattern.find('@');
      // Without "#" the second half is empty and the first occurrence is meant; `n` counts from
      // one.
      auto [needle, nth] = pattern.take_front(close).split('#');
      pattern = pattern.drop_front(close + 1);
      unsigned count = nth.empty() ? 1 : std::stoi(nth.str());
      size_t at = std::string::npos;
      // Each round searches from one past the last hit. In "def f(mut a: Int) -> ref [a] Int:" the
      // marker "@Int#2@" finds offset 13, then 29, and gives column 30.
      for (unsigned i = 0; i != count; ++i)
        at = whole.find(needle.str(), at == std::string::npos ? 0 : at + 1);
      EXPECT_NE(at, std::string::npos) << needle.str();
      out += std::to_string(at + 1);
    }
    return out;
  }

  // The record returned by `check` is not looked at; a row passes on its messages. They are
  // cleared for each row and compared as a whole, so an extra line or another order fails.
  void run(llvm::ArrayRef<MessageCase> rows) {
    for (const MessageCase &row : rows) {
      SCOPED_TRACE(std::string(row.fnName) + row.head);
      messages.clear();
      ASTDecl *parent = row.parent == Parent::File     ? file
                        : row.parent == Parent::Struct ? box
                                                       : trait;
      check(row.fnName, row.head, parent, row.options);
      std::vector<std::string> expected;
      for (const std::string &line : row.expected)
        expected.push_back(expand(row, line));
      EXPECT_EQ(messages, expected);
    }
  }
};

TEST_F(TypedSignatureMessagesTest, ArgumentMessages) {
  HeadOptions isStatic;
  isStatic.isStatic = true;
  // `self` may go without a type in an instance method, so "(self, y)" is reported at y alone.
  // `deinit` needs a struct method and an argument of Self type; `other` in `__init__` meets both
  // and still gets a warning, because it is not the keyword-only `move` form.
  run({
      {"f",
       "(x)",
       Parent::File,
       {},
       {"@x@: error: argument type must be specified [@x@-@x@)"}},
      {"g",
       "(x)",
       Parent::Struct,
       isStatic,
       {"@x@: error: argument type must be specified [@x@-@x@)"}},
      {"g",
       "(self, y)",
       Parent::Struct,
       {},
       {"@y@: error: argument type must be specified [@y@-@y@)"}},
      {"g",
       "(*self)",
       Parent::Struct,
       {},
       {"@self@: error: 'self' argument must not be variadic; remove '*' "
        "before 'self'"}},
      {"f",
       "(deinit x: Int)",
       Parent::File,
       {},
       {"@x@: error: 'deinit' convention is only valid on struct method "
        "arguments"}},
      {"g",
       "(self, deinit x: Int)",
       Parent::Struct,
       {},
       {"@x@: error: 'deinit' must only be applied to arguments of Self "
        "type"}},
      {"__init__",
       "(out self, deinit other: BoxT)",
       Parent::Struct,
       {},
       {"@other@: warning: 'deinit' argument 'other' does not define a move "
        "constructor; declare it as '__init__(*, deinit move)'"}},
      {"f",
       "[o: OriginT](ref [o, AS, AS2] x: Int)",
       Parent::File,
       {},
       {"@AS2@: error: address space must be specified once; remove "
        "duplicate address space specifications [@AS2@-@] x@)"}},
      {"f",
       "(*xs: *Int)",
       Parent::File,
       {},
       {"@Int@: error: pack argument type list must reference a variadic "
        "list [@Int@-@)@)"}},
  });
}

TEST_F(TypedSignatureMessagesTest, ResultMessages) {
  HeadOptions isAsync;
  isAsync.isAsync = true;
  // An origin written as `_` asks for inference, which a result cannot satisfy. The last row names
  // the origin of an argument whose type is register passable and highlights two places, the
  // result type and the argument.
  run({
      {"f",
       "() -> ref [_] Int",
       Parent::File,
       {},
       {"@_@: error: cannot infer origin for a function result [@_@-@]@)"}},
      {"f",
       "[o: OriginT]() -> ref [o] Int",
       Parent::File,
       isAsync,
       {"@Int@: error: TODO: ref results aren't supported in async "
        "functions yet"}},
      {"f",
       "(mut a: Int) -> ref [a] Int",
       Parent::File,
       {},
       {"@Int#2@: error: cannot return 'a's origin, because it has "
        "RegisterPassable type '__mlir_type.i64' [@Int#2@-@:#2@) [@a@-@:@)"}},
  });
}

} // namespace

namespace {

TEST_F(TypedSignatureMessagesTest, SpecialMethodHeads) {
  HeadOptions isAsync;
  isAsync.isAsync = true;
  // An explicit "-> None" does not replace the `out self` argument, so the second and third rows
  // expect the same message.
  run({
      // Outside a struct only the missing method is reported.
      {"__init__",
       "(out self)",
       Parent::File,
       {},
       {"@__init__@: error: '__init__' must be a method"}},
      {"__init__",
       "(self)",
       Parent::Struct,
       {},
       {"@__init__@: error: __init__ method must return Self type with "
        "'out' argument"}},
      {"__init__",
       "(self) -> None",
       Parent::Struct,
       {},
       {"@__init__@: error: __init__ method must return Self type with "
        "'out' argument"}},
      {"__init__",
       "(out self)",
       Parent::Struct,
       isAsync,
       // The reset constructor is checked as an instance method.
       {"@__init__@: error: TODO: async constructors are not yet "
        "supported",
        "@__init__@: error: self argument must be present in instance "
        "method"}},
      {"__neg__",
       "(x: Int)",
       Parent::File,
       {},
       {"@__neg__@: error: '__neg__' must be a method, not a global "
        "function"}},
  });
}

// `__init__` is treated as a copy or move constructor by the name of its keyword-only argument,
// `copy` or `move`. A copy source may be read-only or a bare `ref`, but neither `mut` nor a `ref`
// to the mutable origin `o`. A move source may be `var` or `deinit`, but not `mut`.
TEST_F(TypedSignatureMessagesTest, NameBindingMessages) {
  HeadOptions isStatic;
  isStatic.isStatic = true;
  HeadOptions legacy;
  legacy.legacySelf = true;
  // Operand counts include `self`: `__add__` with "(self)" has one of two and with "(self, a: Int,
  // b: Int)" three, so both fail, while `__pow__` takes two or three. A static `g` needs no
  // `self`, but a static `__add__` is refused even with two operands.
  run({
      {"__del__",
       "(deinit self)",
       Parent::Struct,
       {},
       {"@__del__@: warning: '__del__' is deprecated; use '__deinit__' "
        "{fix '__deinit__'}"}},
      {"__add__",
       "(self)",
       Parent::Struct,
       {},
       {"@__add__@: error: '__add__' requires 2 operands"}},
      {"__add__",
       "(self, a: Int, b: Int)",
       Parent::Struct,
       {},
       {"@__add__@: error: '__add__' requires 2 operands"}},
      {"__pow__",
       "(self)",
       Parent::Struct,
       {},
       {"@__pow__@: error: '__pow__' requires at least 2 operands"}},
      {"__pow__",
       "(self, a: Int, b: Int, c: Int)",
       Parent::Struct,
       {},
       {"@__pow__@: error: '__pow__' requires at most 3 operands"}},
      {"__bool__",
       "(self, a: Int)",
       Parent::Struct,
       {},
       {"@__bool__@: error: '__bool__' requires 1 operand"}},
      // The missing self resets the special checks: no operand count.
      {"__neg__",
       "()",
       Parent::Struct,
       {},
       {"@__neg__@: error: self argument must be present in instance "
        "method"}},
      {"g",
       "()",
       Parent::Struct,
       {},
       {"@g@: error: self argument must be present in instance method"}},
      {"g", "()", Parent::Struct, isStatic, {}},
      {"__add__",
       "(a: BoxT, b: Int)",
       Parent::Struct,
       isStatic,
       {"@__add__@: error: special method must not be a static method; "
        "remove the static method decorator"}},
      {"__iadd__",
       "(mut self, other: Int) -> Int",
       Parent::Struct,
       {},
       {"@__iadd__@: error: '__iadd__' result type must be elided (or "
        "None)"}},
      {"__iadd__", "(mut self, other: Int) -> None", Parent::Struct, {}, {}},
      {"__deinit__",
       "(deinit self) raises",
       Parent::Struct,
       {},
       {"@__deinit__@: error: destructor must not declare 'raises'; remove "
        "the 'raises' keyword"}},
      {"__init__",
       "(out self, *, copy: BoxT) raises",
       Parent::Struct,
       {},
       {"@__init__@: error: copy constructor must not declare 'raises'; "
        "remove the 'raises' keyword"}},
      {"__init__",
       "(out self, *, deinit move: BoxT) raises",
       Parent::Struct,
       {},
       {"@__init__@: error: move constructor must not declare 'raises'; "
        "remove the 'raises' keyword"}},
      {"__new__",
       "() -> BoxT",
       Parent::Struct,
       {},
       {"@__new__@: error: '__new__' is not supported on structs; use "
        "'__init__' instead"}},
      {"__init__",
       "(out self, *, mut copy: BoxT)",
       Parent::Struct,
       {},
       {"@copy@: error: existing value argument must be passed as 'imm'"}},
      {"__init__",
       "[o: OriginT](out self, *, ref [o] copy: BoxT)",
       Parent::Struct,
       {},
       {"@copy@: error: existing value argument must be passed as an "
        "immutable 'ref'"}},
      {"__init__", "(out self, *, ref copy: BoxT)", Parent::Struct, {}, {}},
      {"__init__", "(out self, *, copy: BoxT)", Parent::Struct, {}, {}},
      {"__init__",
       "(out self, *, mut move: BoxT)",
       Parent::Struct,
       {},
       {"@move@: error: 'move' argument must be passed as 'deinit'"}},
      {"__init__", "(out self, *, var move: BoxT)", Parent::Struct, {}, {}},
      {"__init__", "(out self, *, deinit move: BoxT)", Parent::Struct, {}, {}},
      {"__deinit__",
       "(self)",
       Parent::Struct,
       {},
       {"@self@: error: 'self' argument must be passed as 'deinit'"}},
      {"__mlir_i1__",
       "(self) -> Int",
       Parent::Struct,
       {},
       {"@__mlir_i1__@: error: '__mlir_i1__' result type must be "
        "__mlir_type.i1"}},
      {"__mlir_i1__", "(self) -> I1", Parent::Struct, {}, {}},
      // Any other keyword-only name keeps the plain initializer.
      {"__init__", "(out self, *, other: BoxT)", Parent::Struct, {}, {}},
  });
}

TEST_F(TypedSignatureMessagesTest, SelfArguments) {
  HeadOptions legacy;
  legacy.legacySelf = true;
  // With the default options a wrong `self` type in a struct gives two errors, the advice to use a
  // `where` clause and the mismatch itself; `legacySelf` drops the first and keeps the second. In
  // a trait the mismatch is worded against 'Self' instead of a struct name.
  run({
      {"g", "(self: BoxT)", Parent::Struct, {}, {}},
      {"g",
       "(self: OtherT)",
       Parent::Struct,
       {},
       {"@self@: error: 'self' argument must have type 'Self'; use a "
        "'where' clause to constrain the 'Self' type instead",
        "@self@: error: 'self' argument must have type 'Box', but actually "
        "has type 'Other' [@OtherT@-@)@)"}},
      {"g",
       "(self: OtherT)",
       Parent::Struct,
       legacy,
       {"@self@: error: 'self' argument must have type 'Box', but actually "
        "has type 'Other' [@OtherT@-@)@)"}},
      {"g",
       "(self: OtherT)",
       Parent::Trait,
       legacy,
       {"@self@: error: 'self' argument must have type 'Self' in trait "
        "method declaration, but actually has type 'Other' [@OtherT@-@)@)"}},
      // A failed type is reported once, by the type.
      {"g",
       "(self: Missing)",
       Parent::Struct,
       {},
       {"@Missing@: error: use of unknown declaration 'Missing' "
        "[@Missing@-@)@)"}},
  });
}

} // namespace
