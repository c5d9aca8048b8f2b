//===- TypedSignaturesTest.cpp - Type-checked function signatures ---------===//
//
// Heads of `def` declarations are read with the parsers of parameter and
// argument lists, then type-checked into signatures in the scope of a
// function of the file module or of a method of a struct or trait. Names in
// the heads are type and origin values of the file module.
//
//===----------------------------------------------------------------------===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Parse/ParserBase.h"
#include "BROX/ZarnParser/Parse/Signatures.h"
#include "BROX/ZarnParser/Resolve/TypeCheckedParams.h"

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
  // The parser works on this lexer. Members are destroyed in reverse order, so the parser goes
  // before it, and the signature goes before the lists it was built from.
  std::unique_ptr<Lexer> lexer;
  std::unique_ptr<ParserBase> parser;
  ParsedParamList params;
  // Not only input: building the signature fills in resolved conventions, appends slots for
  // results held in memory, and takes out an `out` argument that is returned directly. Tests must
  // therefore not assume the order or the count of the written head.
  ParsedArgumentList args;
  // Stays empty when the parameter list is rejected; the signature is then null as well.
  std::optional<TypeCheckedParamList> list;
  std::unique_ptr<TypeCheckedFnSignature> signature;
  ASTDecl *fn = nullptr;
  // Handed to the signature, which may change it: after "__del__" has been checked it holds
  // "__deinit__".
  mlir::StringAttr name;

  // Looks the operation up through the declaration, so it may be used only once check() has
  // created `fn`.
  FnOp op() const { return fn->getOpAs<FnOp>(); }
};

// An aggregate whose members are set by position in some tables: `{true}` means an async function.
struct HeadOptions {
  // The head text starts with "def" in any case; check() adds the async effect to the parsed
  // arguments directly.
  bool isAsync = false;
  bool isStatic = false;
  // Applied after the signature is built and before the name binding checks. It suppresses the
  // demand for type 'Self' on a differing `self`, but not the check of its actual type.
  bool legacySelf = false;
  /// Runs the name binding checks after the signature.
  bool bind = true;
};

// Fixture that takes the text of a function head all the way from lexing to a checked signature.
// SetUp() declares the names that heads may use, and check() does the parsing and checking for one
// head under a chosen parent. Messages are kept as text that includes columns and ranges.
class TypedSignaturesTest : public FrontEndTest {
protected:
  void SetUp() override {
    start();
    // Installed after start() so that this handler is the one in effect. It turns each diagnostic
    // into one line such as "14: error: text [14-21)", followed by any suggested replacement as
    // {fix '...'}. The untyped pointer is the `messages` vector registered below, and the cast
    // back must name that same type.
    sourceMgr.setDiagHandler(
        [](const llvm::SMDiagnostic &diag, void *out) {
          const char *kind = diag.getKind() == llvm::SourceMgr::DK_Note ? "note"
                             : diag.getKind() == llvm::SourceMgr::DK_Warning
                                 ? "warning"
                                 : "error";
          std::string line = (llvm::Twine(diag.getColumnNo() + 1) + ": " +
                              kind + ": " + diag.getMessage())
                                 .str();
          // Columns and range ends count from zero, so one is added to each to match editor
          // columns. The end is exclusive, hence the closing parenthesis.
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
    // Heads are resolved by ordinary name lookup, so each type they mention needs a value in the
    // file module. "Int" is plain i64, a type that is passed by value.
    typeName("Int", i64);
    typeName("I1", i1);
    // The flag is the mutability of the origin: references through an OriginT value are mutable,
    // those through an OriginRO value are not.
    typeName("OriginT", OriginType::get(&context, true));
    typeName("OriginRO", OriginType::get(&context, false));
    // Two different index values for use as address spaces, so that a head can name one twice over
    // and a test can tell which was taken.
    addValue("AS", mlir::IntegerAttr::get(mlir::IndexType::get(&context), 1),
             file);
    addValue("AS2", mlir::IntegerAttr::get(mlir::IndexType::get(&context), 2),
             file);

    // The Self type has to be computed before it is bound to "BoxT", so typeDecl() comes first.
    box = typeDecl(addStruct("Box", file, 7));
    typeName("BoxT", box->getTypeDeclSelf());
    other = typeDecl(addStruct("Other", file, 8));
    typeName("OtherT", other->getTypeDeclSelf());
    trait = addTrait("Tr", file);
    // The Self of a hand-made trait: a value bounded by the trait itself.
    auto traitType =
        TraitType::get(&context, {TraitSymbolAttr::get(trait->getSymbolRef())});
    trait->setTypeDeclSelf(ASTType(
        ParamDeclRefAttr::get(name("Self"), LIT::MetaType::get(traitType))));
    trait->setResolvedness(DeclResolvedness::body);
    // `raises` without a type gives an error slot of this struct's type.
    errorDecl = typeDecl(addStruct("Error", file, 9));

    // An extension of Box: its members are methods of Box.
    mlir::OpBuilder builder = endOf(file);
    auto extensionOp = ExtensionDeclOp::create(builder, builder.getUnknownLoc(),
                                               "extension:Box", "Box");
    // Ties the extension to Box by symbol. Its Self is set to that of Box below, so a `self` in a
    // member has the type of the extended struct.
    extensionOp.setTargetStructAttr(box->getSymbolRef());
    extension = resolver->addDecl(extensionOp.getOperation(), at(10),
                                  name("extension:Box"), file, {}, {}, -1);
    extension->setTypeDeclSelf(box->getTypeDeclSelf());
    extension->setResolvedness(DeclResolvedness::body);
  }

  // Completes a bare struct declaration: it gets its Self type and counts as resolved, as nothing
  // here runs the resolver over it.
  ASTDecl *typeDecl(ASTDecl *decl) {
    decl->setTypeDeclSelf(
        ASTDecl::computeSelfTypeForStruct(decl->getOpAs<StructDeclOp>()));
    decl->setResolvedness(DeclResolvedness::body);
    return decl;
  }
  // Makes `text` an expression whose value is the type, which is the form annotations are
  // evaluated in.
  void typeName(llvm::StringRef text, mlir::Type type) {
    addValue(text, ASTType(type).getPValue(), file);
  }

  /// Reads "def NAME" + `head` + ":" in `parent` and type-checks it.
  CheckedHead &check(llvm::StringRef fnName, llvm::StringRef head,
                     ASTDecl *parent, HeadOptions options = {}) {
    // For example, "f" and "(x: Int)" give "def f(x: Int):". The columns in expected messages
    // count from the start of this line.
    std::string text = ("def " + fnName + head + ":").str();
    // Each head gets a buffer of its own, so it is always on the first line. The text is copied
    // because the locations kept in the parsed records outlive the local string.
    unsigned id = sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(text, "h.zarn"), {});
    // Tests hold on to the returned reference while they check further heads. The deque leaves
    // existing elements where they are, so such a reference stays valid.
    CheckedHead &checked = heads.emplace_back();
    checked.lexer =
        std::make_unique<Lexer>(*state, sourceMgr.getMemoryBuffer(id));
    checked.parser = std::make_unique<ParserBase>(*state, *checked.lexer);
    ParserBase &parser = *checked.parser;
    // Skips "def"; the location of the name is taken between the two calls, as the second one
    // moves past it.
    parser.consumeToken();
    llvm::SMLoc nameLoc = parser.getToken().getLoc();
    parser.consumeToken();
    checked.name = name(fnName);

    mlir::OpBuilder builder = endOf(parent);
    // A placeholder type with no inputs and no results, needed only because the operation cannot
    // be created without one.
    auto generator = llvm::cast<FuncTypeGeneratorType>(mlir::parseType(
        "!brox.generator<<>!lit.fn<() -> ()> metadata #brox.pog_list<[]>>",
        &context));
    FnOp op = FnOp::create(builder, state->translateLocation(nameLoc),
                           checked.name, checked.name, generator);
    // Must be set before the signature is built, since that is where a missing `self` is reported.
    if (options.isStatic)
      op.setIsStatic(true);
    // The function itself, a child of `parent`; this is the declaration that receives errors and
    // the special kind.
    checked.fn = resolver->addDecl(op.getOperation(), nameLoc, checked.name,
                                   parent, {}, {}, -1);
    // A second, nameless declaration on the same operation. Parameters and arguments are declared
    // in it, which keeps them apart from the function's own name in `parent`.
    ASTDecl *scope = resolver->addFullyResolvedDecl(
        op.getOperation(), mlir::StringAttr(), nameLoc, parent);

    // The parts have to be read in source order: parameters, arguments with effects, result,
    // trailing constraints, and finally the colon, which shows that nothing of the head was left
    // unread.
    EXPECT_TRUE(mlir::succeeded(checked.params.parseParametersIfPresent(
        parser, ArgListKind::ParamList)))
        << text;
    // The effect has to be there before the signature looks at it, because it changes how the
    // result is passed and which heads are allowed.
    if (options.isAsync)
      checked.args.effects = FnEffect::Async;
    EXPECT_TRUE(mlir::succeeded(
        checked.args.parseArgumentListAndEffects(parser, ArgListKind::ArgList)))
        << text;
    checked.args.parseResultIfPresent(parser, std::nullopt);
    EXPECT_TRUE(mlir::succeeded(
        checked.params.parseTrailingConstraintsIfPresent(parser)))
        << text;
    EXPECT_TRUE(parser.getToken().is(Token::colon)) << text;

    std::optional<TypeCheckedParamList> list =
        TypeCheckedParamList::create(checked.params, *scope);
    // With a rejected parameter list there is nothing to build a signature on. Tests have to check
    // `signature` before using it.
    if (!list)
      return checked;
    // Moved to its final place first, because the signature is built on this object and later adds
    // implicit parameters to it.
    checked.list.emplace(std::move(*list));
    // The null argument stands where a function type would give its origin set; a declaration has
    // none. The last two arguments make this the signature of a named declaration.
    checked.signature = std::make_unique<TypeCheckedFnSignature>(
        *checked.list, checked.args, nullptr, checked.fn, checked.name);
    if (options.legacySelf)
      checked.signature->setLegacyCustomSelf(true);
    // A separate step, because it needs the finished argument and result types to check the rules
    // tied to special names.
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
  ASTDecl *extension = nullptr;
  // Owns the records of every head checked in the test; see check() for why it is a deque.
  std::deque<CheckedHead> heads;
};

//===----------------------------------------------------------------------===//
// Arguments and conventions
//===----------------------------------------------------------------------===//

TEST_F(TypedSignaturesTest, ConventionsOfPlainArguments) {
  // Each row has a single argument "x". Int and Box differ in how a read-only value travels: Int
  // goes by value, Box by reference, while `mut` and `var` use a reference even for Int.
  struct Row {
    const char *head;
    // Compared with the convention the signature writes back into the parsed argument.
    ArgConvention convention;
    /// The input is a reference with an implicit origin.
    bool implicitRef;
    // Of use only when the input is a reference; in by-value rows it is not looked at.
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
    // The cast gives null for an argument passed by value, so one flag covers both shapes.
    auto ref = llvm::dyn_cast<RefType>(h.signature->getInputTypes()[0]);
    EXPECT_EQ(static_cast<bool>(ref), row.implicitRef);
    if (ref) {
      EXPECT_EQ(ref.isMutableKnown(true), row.mutableRef);
      // An implicit reference adds one origin parameter named after the argument, and the
      // reference has to point to exactly that parameter.
      ASSERT_EQ(h.signature->getImplicitOriginParams().size(), 1u);
      ParamDeclAttr origin = h.signature->getImplicitOriginParams()[0];
      EXPECT_EQ(ref.getOrigin(), ParamDeclRefAttr::get(origin));
      EXPECT_TRUE(origin.getName().getValue().starts_with("x"));
    } else {
      EXPECT_TRUE(h.signature->getImplicitOriginParams().empty());
    }
    // The argument type is the one that was written, without the reference: for "(mut x: Int)" it
    // is i64 although the input is a reference to i64.
    EXPECT_EQ(h.signature->getArgTypes()[0].getMlirType(), row.type);
    // The argument is declared and has its block argument.
    EXPECT_EQ(h.op().getBodyRegion().front().getNumArguments(), 1u);
    // The body sees the input type, so the block argument of a `mut` argument is the reference and
    // not the bare value.
    EXPECT_EQ(h.op().getBodyRegion().front().getArgument(0).getType(),
              h.signature->getInputTypes()[0]);
  }
}

} // namespace

namespace {

//===----------------------------------------------------------------------===//
// Messages
//===----------------------------------------------------------------------===//

enum class Parent { File, Struct, Trait, Extension };

// One head with the complete list of messages it must produce. Expected columns are written as
// patterns, so that editing a head does not mean counting columns again.
struct MessageCase {
  const char *fnName;
  const char *head;
  // Selects the declaration the head is checked in, which decides whether it is a function or a
  // method.
  Parent parent;
  HeadOptions options;
  /// Expected lines; "@text@" stands for the column of the first "text" of
  /// the source line "def NAME" + head + ":", "@text#n@" for its n-th.
  std::vector<std::string> expected;
};

class TypedSignatureMessagesTest : public TypedSignaturesTest {
protected:
  // Replaces each "@text@" by the one-based column of that text. For "def f(x):" the first "x" is
  // at index 6, so "@x@: error" becomes "7: error". Text outside the markers is copied.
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
      // "Int#2" splits into the needle "Int" and the count 2; without '#' the count is 1.
      auto [needle, nth] = pattern.take_front(close).split('#');
      pattern = pattern.drop_front(close + 1);
      unsigned count = nth.empty() ? 1 : std::stoi(nth.str());
      size_t at = std::string::npos;
      // Each search starts one past the previous hit. In "def f(mut a: Int) -> ref [a] Int:" the
      // first "Int" is at column 14 and "@Int#2@" gives 30. The search is by plain text, so a
      // short needle may also match inside an earlier word.
      for (unsigned i = 0; i != count; ++i)
        at = whole.find(needle.str(), at == std::string::npos ? 0 : at + 1);
      // Catches a mistake in the table itself, a needle that does not occur in the head.
      EXPECT_NE(at, std::string::npos) << needle.str();
      out += std::to_string(at + 1);
    }
    return out;
  }

  // Checks each row on its own and compares whole lists, so extra, missing or reordered messages
  // all fail. A row with no expected lines demands silence.
  void run(llvm::ArrayRef<MessageCase> rows) {
    for (const MessageCase &row : rows) {
      SCOPED_TRACE(std::string(row.fnName) + row.head);
      messages.clear();
      // The members are read here and not when the fixture is set up, so a test may point `box` to
      // another struct before it calls run().
      ASTDecl *parent = row.parent == Parent::File     ? file
                        : row.parent == Parent::Struct ? box
                        : row.parent == Parent::Trait  ? trait
                                                       : extension;
      check(row.fnName, row.head, parent, row.options);
      std::vector<std::string> expected;
      for (const std::string &line : row.expected)
        expected.push_back(expand(row, line));
      EXPECT_EQ(messages, expected);
    }
  }
};

// Covers arguments that are wrong by themselves. The static and the instance row show that leaving
// out the type is allowed for `self` only: in "(self, y)" just "y" is reported. `deinit` needs a
// method and an argument of Self type, and on an initializer it draws a warning unless the
// argument has the form of a move.
TEST_F(TypedSignatureMessagesTest, ArgumentMessages) {
  HeadOptions isStatic;
  isStatic.isStatic = true;
  // Some ranges cover the written expression and others are empty. A missing type gives an empty
  // range at the name: for "def f(x):" it is [7-7).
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

// Covers `ref` results that cannot be honoured: nothing to infer an origin from, an async
// function, and the origin of an argument whose type lives in registers.
TEST_F(TypedSignatureMessagesTest, ResultMessages) {
  HeadOptions isAsync;
  isAsync.isAsync = true;
  // In the last row the message points to the result type, while a second range marks the argument
  // "a" whose origin was named.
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
        "functions yet; return the value, or declare the function with "
        "'def'"}},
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

// Heads of special methods that are wrong before their operands matter: placed outside a struct,
// or an initializer that does not return Self through `out`.
TEST_F(TypedSignatureMessagesTest, SpecialMethodHeads) {
  HeadOptions isAsync;
  isAsync.isAsync = true;
  // The first row expects a single message, and so does "-> None" on an initializer, which is no
  // substitute for an `out` argument.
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
        "supported; declare '__init__' with 'def' and do the awaiting in an "
        "'async def' method",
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

// Rules that hang on the method's name. Operand counts include `self`: "__add__(self)" has 1 of
// the 2 it needs, and with "a" and "b" it has 3. "__pow__" takes 2 or 3.
TEST_F(TypedSignatureMessagesTest, NameBindingMessages) {
  HeadOptions isStatic;
  isStatic.isStatic = true;
  HeadOptions legacy;
  legacy.legacySelf = true;
  // The later rows turn on the keyword-only names "copy" and "move". A copied value may be passed
  // read-only, by a `ref` without an origin, or by a `ref` with an immutable one, but not by `mut`
  // or a mutable origin. A moved value may be `deinit` or `var`, but not `mut`. In-place operators
  // accept no result or None.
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
      {"__init__",
       "[o: OriginRO](out self, *, ref [o] copy: BoxT)",
       Parent::Struct,
       {},
       {}},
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

// Members of an extension are methods of the struct it extends: operator
// and comparison methods are accepted and keep their kind, and the method
// rules (self, operand counts, no static operators) apply to them.
TEST_F(TypedSignatureMessagesTest, ExtensionMembersAreMethods) {
  HeadOptions isStatic;
  isStatic.isStatic = true;
  struct Row {
    const char *fnName;
    const char *head;
    SpecialFunctionKind kind;
  } accepted[] = {
      {"__add__", "(self, o: BoxT) -> BoxT", SpecialFunctionKind::kAdd},
      {"__radd__", "(self, o: Int) -> BoxT", SpecialFunctionKind::kRAdd},
      {"__iadd__", "(mut self, o: BoxT)", SpecialFunctionKind::kIAdd},
      {"__lt__", "(self, o: BoxT) -> I1", SpecialFunctionKind::kLt},
      {"__eq__", "(self, o: BoxT) -> I1", SpecialFunctionKind::kEq},
      {"__neg__", "(self) -> BoxT", SpecialFunctionKind::kNeg},
      {"__bool__", "(self) -> I1", SpecialFunctionKind::kBool},
      {"__pow__", "(self, e: Int, m: Int) -> BoxT", SpecialFunctionKind::kPow},
  };
  // Checks accepted heads for their recorded kind, since silence alone would not show that the
  // name was recognised as special.
  for (const Row &row : accepted) {
    SCOPED_TRACE(std::string(row.fnName) + row.head);
    messages.clear();
    CheckedHead &h = check(row.fnName, row.head, extension);
    EXPECT_THAT(messages, IsEmpty());
    EXPECT_FALSE(h.fn->isErroneous());
    // This getter returns the raw stored number, so the enumerator is cast to the same width for
    // the comparison.
    EXPECT_EQ(h.op().getSpecialFnKind(), static_cast<uint8_t>(row.kind));
  }

  // The rejected heads expect the texts used for struct methods. The last one names 'Box', and not
  // the extension, as the required type of `self`.
  run({
      {"__add__",
       "(self)",
       Parent::Extension,
       {},
       {"@__add__@: error: '__add__' requires 2 operands"}},
      {"__neg__",
       "()",
       Parent::Extension,
       {},
       {"@__neg__@: error: self argument must be present in instance "
        "method"}},
      {"__add__",
       "(a: BoxT, b: Int)",
       Parent::Extension,
       isStatic,
       {"@__add__@: error: special method must not be a static method; "
        "remove the static method decorator"}},
      {"__lt__",
       "(self: OtherT, o: BoxT) -> I1",
       Parent::Extension,
       {},
       {"@self@: error: 'self' argument must have type 'Self'; use a "
        "'where' clause to constrain the 'Self' type instead",
        "@self@: error: 'self' argument must have type 'Box', but actually "
        "has type 'Other' [@OtherT@-@,@)"}},
  });
}

// Checks explicit types on `self`. Writing the Self type out is fine. Another type draws two
// errors normally and only the second with the legacy setting, and a trait has a wording of its
// own because its Self is no concrete type.
TEST_F(TypedSignatureMessagesTest, SelfArguments) {
  HeadOptions legacy;
  legacy.legacySelf = true;
  // In the last row the lookup error replaces the type mismatch: once the type of `self` has
  // failed, comparing it with Self would only repeat the problem.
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

namespace {

//===----------------------------------------------------------------------===//
// Results, slots and the function type generator
//===----------------------------------------------------------------------===//

/// The names, conventions and passing kinds of the generator's arguments.
struct ArgRow {
  std::string name;
  ArgConvention convention;
  PassingKind kind;
  // ElementsAre compares whole rows, so the type needs equality; the default compares member by
  // member.
  bool operator==(const ArgRow &) const = default;
};
// The test library finds this function through the type's namespace and uses it when a comparison
// fails. Enumerators are printed as numbers, for example a name followed by "/0/1".
void PrintTo(const ArgRow &row, std::ostream *os) {
  *os << row.name << "/" << static_cast<int>(row.convention) << "/"
      << static_cast<int>(row.kind);
}

// Reads the finished generator instead of the parsed arguments. Conventions come from the body and
// names and kinds from its attribute list; both have one entry per argument in the same order, so
// one index serves all three.
std::vector<ArgRow> argRows(FnTypeGeneratorType generator) {
  FuncType body = generator.getBody();
  PogListAttr list = body.getArgListAttrs();
  std::vector<ArgRow> rows;
  for (auto [index, convention] : llvm::enumerate(body.getArgConventions()))
    rows.push_back({list.getName(index).getValue().str(), convention,
                    list.getPassingKind(index)});
  return rows;
}

// Shows when a result is returned directly and when it goes through a slot in memory. Int is
// direct unless the function is async, while Box always needs the slot in these rows. An `out`
// argument follows the same rule and only supplies the slot's name.
TEST_F(TypedSignaturesTest, DirectAndIndirectResults) {
  struct Row {
    const char *head;
    HeadOptions options;
    bool inMemory;
    /// The name of the result slot when in memory.
    const char *slot;
  } rows[] = {
      {"(x: Int) -> Int", {}, false, ""},
      {"(x: Int)", {}, false, ""},
      // A memory-only result.
      {"(x: Int) -> BoxT", {}, true, "__result__"},
      // Any async function.
      {"(x: Int) -> Int", {true}, true, "__result__"},
      // A named `out` argument is the result.
      {"(x: Int, out r: BoxT)", {}, true, "r"},
      {"(x: Int, out r: Int)", {}, false, ""},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.head);
    messages.clear();
    CheckedHead &h = check("f", row.head, file, row.options);
    ASSERT_TRUE(h.signature);
    EXPECT_THAT(messages, IsEmpty());
    const TypeCheckedFnSignature &sig = *h.signature;
    EXPECT_EQ(sig.isResultInMemory(), row.inMemory);
    // "x" alone gives 1 and a slot makes it 2. For "(x: Int, out r: Int)" two arguments are
    // written but one remains, as "r" turns into the direct result.
    size_t expectedArgs = row.inMemory ? 2 : 1;
    ASSERT_EQ(h.args.args.size(), expectedArgs);
    EXPECT_EQ(sig.getArgTypes().size(), expectedArgs);
    EXPECT_EQ(sig.getDefaultValues().size(), expectedArgs);
    EXPECT_EQ(sig.getInputTypes().size(), expectedArgs);
    EXPECT_EQ(h.op().getBodyRegion().front().getNumArguments(), expectedArgs);
    if (row.inMemory) {
      // The slot is the last entry, whether it was added for the result type or written as `out`.
      const ParsedArgument &slot = h.args.args.back();
      EXPECT_EQ(slot.name.getValue(), row.slot);
      EXPECT_EQ(slot.convention, ParsedArgument::RefResult);
      EXPECT_EQ(slot.resolvedConvention, ArgConvention::byref_result);
      // Keyword-only keeps the slot out of the positional arguments.
      EXPECT_EQ(slot.kwArgHandling, ParsedArgument::KeywordOnly);
      auto ref = llvm::dyn_cast<RefType>(sig.getInputTypes().back());
      ASSERT_TRUE(ref);
      // The slot refers to storage of the declared result type and has to be mutable, since the
      // function writes its result there. The function itself then returns None.
      EXPECT_EQ(ref.getElementType(), sig.getResultType().getMlirType());
      EXPECT_TRUE(ref.isMutableKnown(true));
      EXPECT_TRUE(llvm::isa<NoneType>(sig.getMLIRResultType()));
      // The slot's name is declared in the signature scope.
      EXPECT_EQ(h.list->getDecl().lookupInCurrentScope(row.slot).size(), 1u);
    } else {
      // Without a slot the declared result type is the type the function returns.
      EXPECT_EQ(sig.getMLIRResultType(), sig.getResultType().getMlirType());
    }
    FnTypeGeneratorType generator = sig.getFnTypeGeneratorType();
    ASSERT_TRUE(generator);
    // The generator wraps the same function type the signature reports, so the two views cannot
    // drift apart.
    EXPECT_EQ(generator.getBody().getValues(), sig.getFunctionType());
  }
}

// With `raises` even an Int result goes through memory, and an error slot is placed between the
// written arguments and the result slot.
TEST_F(TypedSignaturesTest, ARaisingFunctionHasErrorAndResultSlots) {
  CheckedHead &h = check("f", "(x: Int) raises -> Int", file);
  ASSERT_TRUE(h.signature);
  EXPECT_THAT(messages, IsEmpty());
  const TypeCheckedFnSignature &sig = *h.signature;
  EXPECT_TRUE(sig.isResultInMemory());
  // Both the result and the error travel through slots, which leaves the returned value free to be
  // a boolean.
  EXPECT_EQ(sig.getMLIRResultType(), SIMDType::getScalarBoolType(&context));
  // Index 0 is "x", 1 the error and 2 the result. No error type was written, so the slot has the
  // type of the "Error" struct.
  EXPECT_EQ(sig.getArgTypes()[1].getMlirType(), errorDecl->getTypeDeclSelf());
  EXPECT_EQ(sig.getArgTypes()[2].getMlirType(), i64);
  FnTypeGeneratorType generator = sig.getFnTypeGeneratorType();
  ASSERT_TRUE(generator);
  // In the generator both slots have the kind implicit, which keeps them apart from arguments a
  // caller writes.
  EXPECT_THAT(
      argRows(generator),
      ElementsAre(ArgRow{"x", ArgConvention::read, PassingKind::pos_or_kw},
                  ArgRow{"__error__", ArgConvention::byref_error,
                         PassingKind::implicit},
                  ArgRow{"__result__", ArgConvention::byref_result,
                         PassingKind::implicit}));
  EXPECT_TRUE(bitEnumContainsAny(generator.getBody().getFnEffects(),
                                 FnEffects::throws));
  // One implicit origin per slot.
  EXPECT_EQ(sig.getImplicitOriginParams().size(), 2u);
}

// A type written after `raises` takes the place of the default error struct. The head has no
// arguments, so both entries are slots and the error comes first.
TEST_F(TypedSignaturesTest, ARaisedTypeIsTheErrorSlotsType) {
  CheckedHead &h = check("f", "() raises BoxT", file);
  ASSERT_TRUE(h.signature);
  EXPECT_THAT(messages, IsEmpty());
  ASSERT_EQ(h.args.args.size(), 2u);
  EXPECT_EQ(h.args.args[0].name.getValue(), "__error__");
  EXPECT_EQ(h.signature->getArgTypes()[0].getMlirType(),
            box->getTypeDeclSelf());
}

// "self" is written first but is a result, so it ends up behind "x" at index 1. It becomes the
// named result and its type the result type.
TEST_F(TypedSignaturesTest, InitializersReturnSelfThroughTheirOutArgument) {
  CheckedHead &h = check("__init__", "(out self, x: Int)", box);
  ASSERT_TRUE(h.signature);
  EXPECT_THAT(messages, IsEmpty());
  EXPECT_EQ(h.signature->getResultType().getMlirType(), box->getTypeDeclSelf());
  EXPECT_EQ(h.signature->getNamedResult().getValue(), "self");
  // An initializer receives no existing instance, so the function is recorded as static although
  // the head mentions `self`.
  EXPECT_TRUE(h.op().getIsStatic());
  EXPECT_EQ(h.op().getSpecialFunctionKind(), SpecialFunctionKind::kInit);
  ASSERT_EQ(h.args.args.size(), 2u);
  EXPECT_EQ(h.args.args[1].name.getValue(), "self");
}

// The kind depends on the whole head and not just on the name. "copy" makes a copy constructor
// only when it is keyword-only; as a plain positional argument it leaves an ordinary initializer.
TEST_F(TypedSignaturesTest, SpecialKindsAreRecordedOnTheFunction) {
  struct Row {
    const char *fnName;
    const char *head;
    SpecialFunctionKind kind;
  } rows[] = {
      {"__init__", "(out self, *, copy: BoxT)", SpecialFunctionKind::kCopyInit},
      {"__init__", "(out self, *, deinit move: BoxT)",
       SpecialFunctionKind::kMoveInit},
      {"__init__", "(out self, *, other: BoxT)", SpecialFunctionKind::kInit},
      {"__init__", "(out self, copy: BoxT)", SpecialFunctionKind::kInit},
      {"__deinit__", "(deinit self)", SpecialFunctionKind::kDeinit},
      {"__add__", "(self, other: Int) -> Int", SpecialFunctionKind::kAdd},
      // A special-method error leaves the function without a kind.
      {"__add__", "(self)", SpecialFunctionKind::kNormal},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(std::string(row.fnName) + row.head);
    CheckedHead &h = check(row.fnName, row.head, box);
    ASSERT_TRUE(h.signature);
    EXPECT_EQ(h.op().getSpecialFunctionKind(), row.kind);
    // Only the last row expects the normal kind, so that kind doubles as the mark of the row that
    // must fail.
    EXPECT_EQ(h.fn->isErroneous(), row.kind == SpecialFunctionKind::kNormal);
  }

  // The old destructor spelling is renamed.
  CheckedHead &h = check("__del__", "(deinit self)", box);
  // The record's name was rewritten during checking, so the deprecated spelling is treated as the
  // new one from here on.
  EXPECT_EQ(h.name.getValue(), "__deinit__");
  EXPECT_EQ(h.op().getSpecialFunctionKind(), SpecialFunctionKind::kDeinit);
  // A move constructor written `var` takes its argument as `deinit`.
  CheckedHead &move = check("__init__", "(out self, *, var move: BoxT)", box);
  // `self` has moved behind it, so the moved argument is at index 0.
  EXPECT_EQ(move.args.args[0].convention, ParsedArgument::Deinit);
}

//===----------------------------------------------------------------------===//
// Reference origins
//===----------------------------------------------------------------------===//

TEST_F(TypedSignaturesTest, RefArgumentsWithoutOriginGetImplicitParameters) {
  // A `ref` without brackets works for mutable and immutable callers alike, so the function
  // becomes parametric in both the origin and its mutability.
  CheckedHead &h = check("f", "(ref x: Int)", file);
  ASSERT_TRUE(h.signature);
  EXPECT_THAT(messages, IsEmpty());
  EXPECT_EQ(h.args.args[0].resolvedConvention, ArgConvention::ref);
  // The mutability comes first because the type of the origin refers to it.
  ASSERT_EQ(h.list->getParams().size(), 2u);
  ParamDeclAttr isMut = h.list->getParams()[0];
  ParamDeclAttr isOrigin = h.list->getParams()[1];
  EXPECT_TRUE(isMut.getName().getValue().starts_with("x_is_mut"));
  EXPECT_EQ(isMut.getType(), SIMDType::getScalarBoolType(&context));
  EXPECT_TRUE(isOrigin.getName().getValue().starts_with("x_is_origin"));
  // The origin's type is built on the boolean parameter and not on a fixed true or false.
  EXPECT_EQ(isOrigin.getType(),
            OriginType::get(mlir::TypedAttr(ParamDeclRefAttr::get(isMut))));
  // Both are implicit, so they are not among the parameters a user can pass.
  EXPECT_THAT(h.list->getPassingKinds(),
              ElementsAre(PassingKind::implicit, PassingKind::implicit));
  auto ref = llvm::cast<RefType>(h.signature->getInputTypes()[0]);
  // The reference is tied to the second added parameter, which completes the chain from mutability
  // to origin to reference.
  EXPECT_EQ(ref.getOrigin(), ParamDeclRefAttr::get(isOrigin));
  EXPECT_EQ(ref.getElementType(), i64);
  // Its mutability is symbolic, and an explicit reference has no implicit
  // origin of the signature.
  EXPECT_FALSE(ref.isMutableKnown(true));
  EXPECT_FALSE(ref.isMutableKnown(false));
  // These parameters belong to the parameter list. The signature's own implicit origins are for
  // conventions such as `mut`, where no `ref` was written.
  EXPECT_TRUE(h.signature->getImplicitOriginParams().empty());
}

TEST_F(TypedSignaturesTest, OriginSpecifiers) {
  // A single named origin is used as it is, and no parameter is added for it.
  CheckedHead &one = check("f", "[o: OriginT](ref [o] x: Int)", file);
  ASSERT_TRUE(one.signature);
  auto ref = llvm::cast<RefType>(one.signature->getInputTypes()[0]);
  mlir::TypedAttr o = ParamDeclRefAttr::get(one.list->getParams()[0]);
  EXPECT_EQ(ref.getOrigin(), o);
  // A known-mutable origin makes a mutable reference.
  EXPECT_EQ(one.args.args[0].resolvedConvention, ArgConvention::mutref);

  CheckedHead &two =
      check("f", "[o: OriginT, p: OriginT](ref [o, _, p, AS] x: Int)", file);
  ASSERT_TRUE(two.signature);
  // Of the four items, "o" and "p" form the union, "_" adds no operand next to them, and AS is
  // recognised by its value as the address space, here 1.
  ref = llvm::cast<RefType>(two.signature->getInputTypes()[0]);
  auto origins = llvm::dyn_cast<OriginUnionAttr>(ref.getOrigin());
  ASSERT_TRUE(origins);
  EXPECT_EQ(origins.getOperands().size(), 2u);
  EXPECT_EQ(ref.getAddressSpace(),
            mlir::IntegerAttr::get(mlir::IndexType::get(&context), 1));

  // An argument passed by implicit reference lends its origin.
  CheckedHead &arg = check("f", "(mut a: BoxT, ref [a] b: Int)", file);
  ASSERT_TRUE(arg.signature);
  // "ref [a]" borrows from an argument, so both inputs must have the very same origin, the
  // implicit one made for "a".
  EXPECT_EQ(llvm::cast<RefType>(arg.signature->getInputTypes()[1]).getOrigin(),
            llvm::cast<RefType>(arg.signature->getInputTypes()[0]).getOrigin());
  // Nothing cleared the messages in between, so this covers all three heads.
  EXPECT_THAT(messages, IsEmpty());
}

// A plain `out r: Int` is returned directly (see DirectAndIndirectResults). Brackets after `out`
// force a slot in memory, even for a type that fits in a register.
TEST_F(TypedSignaturesTest, OutResultsWithOriginSpecifiers) {
  CheckedHead &given = check("f", "[o: OriginT](out [o] r: Int)", file);
  ASSERT_TRUE(given.signature);
  EXPECT_TRUE(given.signature->isResultInMemory());
  // The slot is the only input here, and back() keeps the check valid if arguments are put in
  // front.
  auto slot = llvm::cast<RefType>(given.signature->getInputTypes().back());
  EXPECT_EQ(slot.getOrigin(),
            ParamDeclRefAttr::get(given.list->getParams()[0]));

  CheckedHead &inferred = check("f", "(out [_] r: Int)", file);
  ASSERT_TRUE(inferred.signature);
  ASSERT_EQ(inferred.list->getParams().size(), 1u);
  ParamDeclAttr origin = inferred.list->getParams()[0];
  // "_" asks for an inferred origin, so one parameter named after the result is added. Unlike a
  // plain `ref` argument it needs no mutability parameter, as a result slot is always written to.
  EXPECT_TRUE(origin.getName().getValue().starts_with("r_is_origin"));
  EXPECT_EQ(origin.getType(), OriginType::get(&context, true));
  slot = llvm::cast<RefType>(inferred.signature->getInputTypes().back());
  EXPECT_EQ(slot.getOrigin(), ParamDeclRefAttr::get(origin));
  EXPECT_THAT(messages, IsEmpty());
}

// Both "a" and "b" have register types, yet one message is expected, not one per origin.
TEST_F(TypedSignaturesTest, ReturningTwoRegisterOriginsReportsTheFirst) {
  check("f", "(mut a: Int, mut b: Int) -> ref [a, b] Int", file);
  ASSERT_EQ(messages.size(), 1u);
  // The text is cut before the argument's name, so the check does not depend on which of the two
  // is reported.
  EXPECT_THAT(messages[0], ::testing::HasSubstr("cannot return '"));
  // A memory-only argument's origin may be returned.
  messages.clear();
  check("f", "(mut a: BoxT) -> ref [a] Int", file);
  EXPECT_THAT(messages, IsEmpty());
}

// Calls the helper directly, with an entry that has an empty name and the index 2, since no parsed
// head is needed to reach this naming rule.
TEST_F(TypedSignaturesTest, UnnamedArgumentsNameTheirOriginByIndex) {
  CheckedHead &h = check("f", "()", file);
  ASSERT_TRUE(h.signature);
  ParsedArgument unnamed;
  unnamed.name = name("");
  RefType ref = h.signature->makeImplicitRefTypeForArg(unnamed, 2, i64,
                                                       /*isMutable=*/false);
  // The newest origin is the last one, so back() picks the one just made.
  ParamDeclAttr origin = h.signature->getImplicitOriginParams().back();
  EXPECT_TRUE(origin.getName().getValue().starts_with("2_unnamed"));
  // The false passed for mutability must show in the type of the origin parameter.
  EXPECT_EQ(origin.getType(), OriginType::get(&context, false));
  EXPECT_EQ(ref.getOrigin(), ParamDeclRefAttr::get(origin));
}

// Guards the pairing of arguments and defaults. If the default of the parameter "p" were counted,
// the required "x" would be reported as following an optional entry.
TEST_F(TypedSignaturesTest, ArgumentDefaultsPairWithTheirOwnEntries) {
  addValue("N", intValue(3), file);
  // The parameters' defaults do not count for the arguments.
  CheckedHead &params = check("f", "[p: Int = N](x: Int, y: Int)", file);
  ASSERT_TRUE(params.signature);
  EXPECT_THAT(messages, IsEmpty());
  EXPECT_THAT(params.signature->getDefaultValues(),
              ElementsAre(mlir::TypedAttr(), mlir::TypedAttr()));

  // Implicit parameters a `ref` argument adds do not shift them either.
  CheckedHead &h = check("f", "(ref r: Int, x: Int = N, y: Int)", file);
  ASSERT_TRUE(h.signature);
  // The `ref` adds two implicit parameters to the list, yet "x" keeps its default at index 1 and
  // the error falls on "y" at index 2, which gets an unknown i64.
  EXPECT_EQ(h.signature->getDefaultValues()[1], intValue(3));
  EXPECT_EQ(h.signature->getDefaultValues()[2], UnknownAttr::get(i64));
  std::string head = "def f(ref r: Int, x: Int = N, y: Int)";
  // "y:" is found at index 30, so the column is 31. Its type starts three characters later and is
  // three long, which gives the range [34-37).
  size_t y = head.find("y:") + 1;
  EXPECT_THAT(messages,
              ElementsAre(std::to_string(y) +
                          ": error: required positional argument follows "
                          "optional positional argument; change the ordering "
                          "[" +
                          std::to_string(y + 3) + "-" + std::to_string(y + 6) +
                          ")"));
}

} // namespace

namespace {

//===----------------------------------------------------------------------===//
// Trivial Self types, variadic and keyword arguments, parametric types
//===----------------------------------------------------------------------===//

class TrivialSelfTest : public TypedSignatureMessagesTest {
protected:
  // Swaps the struct that heads are checked in for one whose Self is trivial, so the inherited
  // table runner can be used without change.
  void SetUp() override {
    // Has to run first: it creates `file` and the type names, and it would overwrite `box` if it
    // ran later.
    TypedSignatureMessagesTest::SetUp();
    // Without the builtin traits a type that names no declaration is
    // trivial: a struct declared as such a type has a trivial Self.
    ASTDecl *trivial = addStruct("Triv", file, 10);
    // Self is i64, the same type that "Int" names, so "copy: Int" in a head counts as an argument
    // of Self type.
    trivial->setTypeDeclSelf(i64);
    trivial->setResolvedness(DeclResolvedness::body);
    box = trivial;
  }
};

// Explicit copy, move and destruction are each rejected for a trivial Self, and the destructor
// error brings a note of its own. An ordinary method with `self` shows that the struct is
// otherwise usable.
TEST_F(TrivialSelfTest, TrivialTypesDeclareNoLifecycleMethods) {
  run({
      {"__init__",
       "(out self, *, copy: Int)",
       Parent::Struct,
       {},
       {"@__init__@: error: trivial types must not declare explicit copy "
        "constructors; they are trivially copyable"}},
      {"__init__",
       "(out self, *, deinit move: Int)",
       Parent::Struct,
       {},
       {"@__init__@: error: 'RegisterPassable' types must not declare "
        "explicit move constructors; values of these types have no "
        "identity, and the compiler can freely move them between registers"}},
      {"__deinit__",
       "(deinit self)",
       Parent::Struct,
       {},
       {"@__deinit__@: error: trivial types must not declare '__deinit__' "
        "methods; they are trivially destroyable",
        "@__deinit__@: note: trivial types have no identity; the compiler "
        "destroys them automatically with no observable effect"}},
      // A trivial Self is passed by value, so there is nothing to deinit.
      {"g", "(self)", Parent::Struct, {}, {}},
  });
}

// The order matters: the first run needs the collection type to be absent, and the structs are
// added only afterwards. The same head then gets past the lookup and fails on the shape of what
// was found.
TEST_F(TypedSignatureMessagesTest, VariadicArguments) {
  run({
      // Without the builtin collection the type is missing, reported by the
      // lookup.
      {"f",
       "(*xs: Int)",
       Parent::File,
       {},
       {"@xs@: error: could not find an 'VariadicList' type"}},
  });
  messages.clear();
  // A collection of the wrong shape.
  typeDecl(addStruct("VariadicList", file, 11));
  // Declared along with the list type, so that neither of the two names is missing in the second
  // run.
  typeDecl(addStruct("VariadicPack", file, 12));
  run({
      {"f",
       "(*xs: Int)",
       Parent::File,
       {},
       {"@xs@: error: malformed VariadicList"}},
  });
}

// The dictionary type for `**kw` cannot be loaded in this setting. The point is that the failure
// leaves complete lists behind instead of a missing entry.
TEST_F(TypedSignatureMessagesTest, KeywordArgumentsNeedTheirDictionary) {
  // In "def f(x: Int, var **kw: Int):" the name "kw" starts at column 21, the column of both
  // messages; the stars are not part of it.
  CheckedHead &h = check("f", "(x: Int, var **kw: Int)", file);
  ASSERT_TRUE(h.signature);
  // Without the library the dictionary is not found, and its type has no
  // parameter.
  EXPECT_THAT(messages,
              ElementsAre("21: error: unable to locate module 'std'",
                          "21: error: internal compiler error: StringDict "
                          "type has unexpected parameter signature; please "
                          "file a bug"));
  // The argument stays parallel to the others: an erroneous reference to
  // the error type.
  EXPECT_TRUE(h.args.args[1].erroneous);
  // "x" and "kw" both count in all three lists. A dropped entry would pair later arguments with
  // the wrong types or defaults.
  ASSERT_EQ(h.signature->getInputTypes().size(), 2u);
  ASSERT_EQ(h.signature->getArgTypes().size(), 2u);
  ASSERT_EQ(h.signature->getDefaultValues().size(), 2u);
  auto ref = llvm::dyn_cast<RefType>(h.signature->getInputTypes()[1]);
  ASSERT_TRUE(ref);
  EXPECT_TRUE(llvm::isa<TypeCheckErrorType>(ref.getElementType()));
  // The reference still needs an origin, so it has the one that stands for any, and no implicit
  // parameter has to be made for a broken argument.
  EXPECT_TRUE(llvm::isa<AnyOriginAttr>(ref.getOrigin()));
  EXPECT_TRUE(h.signature->getArgTypes()[1].isTypeCheckErrorType());
  // The generator is still made from parallel lists.
  EXPECT_TRUE(h.signature->getFnTypeGeneratorType());
}

// The two types differ only in having an input parameter, which is what decides whether a function
// type may be the type of an argument.
TEST_F(TypedSignatureMessagesTest, ParametricFunctionTypesAreNoArguments) {
  auto empty = llvm::cast<FuncTypeGeneratorType>(mlir::parseType(
      "!brox.generator<<>!lit.fn<() -> ()> metadata #brox.pog_list<[]>>",
      &context));
  // Takes the body of the empty generator and adds one i64 parameter "n", which makes the function
  // type parametric.
  auto parametric = FuncTypeGeneratorType::get(
      {i64}, empty.getBody(),
      PogListAttr::get(&context, {name("n")}, {PassingKind::pos_or_kw}));
  typeName("PF", parametric);
  typeName("Empty", empty);
  run({
      // The type is taken open, so the signature's own check reports it.
      {"f",
       "(g: PF)",
       Parent::File,
       {},
       {"@PF@: error: parametric functions must not be used as arguments; "
        "pass as a parameter instead",
        "@PF@: note: alternatively, bind its type parameters to create a "
        "concrete function"}},
      // A generator without inputs is a plain function type.
      {"f", "(g: Empty)", Parent::File, {}, {}},
  });
}

} // namespace

namespace {

TEST_F(TypedSignaturesTest, FunctionTypeSignaturesHaveNoDeclaration) {
  // A function-type expression: no declaration, no name, its arguments in
  // the shared block, and an origin set to infer.
  std::string text = "(x: Int, mut y: Int) -> Int _";
  // The text has no "def" and no name, so it is lexed here directly instead of through check().
  unsigned id = sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBufferCopy(text, "t.zarn"), {});
  Lexer lexer(*state, sourceMgr.getMemoryBuffer(id));
  ParserBase parser(*state, lexer);
  ParsedParamList params;
  ParsedArgumentList args;
  // This list kind reads the arguments of a function type. The result comes next, and the "_" left
  // at the end is read as an expression for the origin set.
  ASSERT_TRUE(mlir::succeeded(
      args.parseArgumentListAndEffects(parser, ArgListKind::FnTypeArgList)));
  args.parseResultIfPresent(parser, std::nullopt);
  ExprNode *origin = nullptr;
  ASSERT_TRUE(mlir::succeeded(parser.parseExpression(origin, std::nullopt)));
  ASSERT_EQ(origin->getKind(), ExprNode::kDiscardLiteral);

  // There is no function to act as the scope, so a nameless value declaration is made and marked
  // as one that may hold parameters.
  ASTDecl *scope = addValue("", mlir::TypedAttr(), file, 30);
  scope->setParamScope();
  std::optional<TypeCheckedParamList> list =
      TypeCheckedParamList::create(params, *scope);
  ASSERT_TRUE(list);
  // Without a body of their own the arguments go into a block shared by the whole front end. It
  // may already hold some, so the count is taken before and compared as a difference.
  mlir::Block *shared = state->getArgumentOwningBlock();
  unsigned before = shared->getNumArguments();
  // The null declaration and the empty name mark a function type, so no special method rule can
  // apply.
  TypeCheckedFnSignature signature(*list, args, origin, nullptr, {});
  EXPECT_THAT(messages, IsEmpty());
  EXPECT_EQ(shared->getNumArguments(), before + 2);
  // "_" becomes an unbound origin set, which leaves it to be inferred, and the generator must
  // carry the same value as its capture origins.
  EXPECT_EQ(signature.getOriginSetValue(),
            UnboundAttr::get(OriginSetType::get(&context)));
  EXPECT_EQ(signature.getSpecialFunctionKind(), SpecialFunctionKind::kNormal);
  FnTypeGeneratorType generator = signature.getFnTypeGeneratorType();
  ASSERT_TRUE(generator);
  EXPECT_EQ(generator.getBody().getCaptureOrigins(),
            signature.getOriginSetValue());
  EXPECT_EQ(generator.getBody().getValues().getResults().front(), i64);
}

// Constraints reach the list in two ways, from a trailing `where` clause and by a later call. The
// second comes after the signature is built but before the generator is asked for.
TEST_F(TypedSignaturesTest, TrailingAndAddedConstraintsReachTheGenerator) {
  addValue("Yes", dialect->getScalarBool(true), file);
  CheckedHead &h = check("f", "[n: Int](x: Int) where Yes", file);
  ASSERT_TRUE(h.signature);
  EXPECT_THAT(messages, IsEmpty());
  ASSERT_EQ(h.list->getConstraints().size(), 1u);
  auto added = ConstraintAttr::get(
      dialect->getScalarBool(true),
      mlir::LocationAttr(state->translateLocation(at(3))), name("added"));
  h.list->addBodyConstraints({added});
  FnTypeGeneratorType generator = h.signature->getFnTypeGeneratorType();
  ASSERT_TRUE(generator);
  // "n" is the only parameter, and constraints must not appear among the inputs.
  EXPECT_EQ(generator.getInputParamTypes().size(), 1u);
  // One constraint from the clause plus the added one makes 2, though both have the same
  // proposition.
  EXPECT_EQ(h.list->getParamListAttr().getBodyConstraints().size(), 2u);
}

} // namespace

namespace {

// `deinit` on a type other than Self is reported once and then treated as `var`, so the argument
// still has a usable convention: owned and in memory.
TEST_F(TypedSignaturesTest, RejectedDeinitArgumentsAreOwned) {
  CheckedHead &h = check("g", "(self, deinit x: OtherT)", box);
  ASSERT_TRUE(h.signature);
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_EQ(h.args.args[1].convention, ParsedArgument::Var);
  EXPECT_EQ(h.args.args[1].resolvedConvention, ArgConvention::owned_in_mem);
  // A valid one is passed for destruction.
  CheckedHead &valid = check("g", "(deinit self)", box);
  // On `self` the convention is kept, and it has a resolved form of its own that differs from an
  // owned argument.
  EXPECT_EQ(valid.args.args[0].resolvedConvention, ArgConvention::deinit_mem);
  // Still the one message from the rejected head, so the valid head added none.
  EXPECT_EQ(messages.size(), 1u);
}

} // namespace

namespace {

TEST_F(TypedSignatureMessagesTest,
       ConstructorsMayNotUseTheSelfParameterTheyDefine) {
  // A struct over one compile-time value N whose Self is bound to N.
  ASTDecl *vec = addStruct("Vec", file, 13);
  vec->setResolvedness(DeclResolvedness::body);
  // A reference to "N" by name and type is enough here; no parameter of that name is declared on
  // the struct.
  auto n = ParamDeclRefAttr::get(name("N"), i64);
  auto emptySignature = TypeSignatureType::get(&context);
  // Builds the struct type for one value of its parameter: vecOf(n) is the open Self, and
  // vecOf(intValue(3)) is an instance of it with N fixed to 3.
  auto vecOf = [&](mlir::TypedAttr value) {
    return LIT::StructType::get(vec->getSymbolRef(), {value}, emptySignature);
  };
  vec->setTypeDeclSelf(vecOf(n));
  // run() reads `box` for each row, so heads under Parent::Struct are now checked as methods of
  // "Vec".
  box = vec;
  typeName("VecN", vecOf(n));
  typeName("Vec3", vecOf(intValue(3)));
  // In the first row the result sets N to 3 while the type of "other" still mentions N, which
  // would then have two meanings. Either change alone, a result left at N or an argument without
  // N, removes the conflict.
  run({
      {"__init__",
       "(out self: Vec3, other: VecN)",
       Parent::Struct,
       {},
       {"@other@: error: cannot use Self parameter 'N' in constructor whose "
        "result defines it to '3' [@VecN@-@)@)"}},
      // A result of the same bindings as Self, or arguments that do not
      // mention N, are fine.
      {"__init__", "(out self: VecN, other: VecN)", Parent::Struct, {}, {}},
      {"__init__", "(out self: Vec3, other: Int)", Parent::Struct, {}, {}},
  });
}

// A `ref` result is a reference type that is returned directly. It needs no slot, even though what
// it refers to is in memory.
TEST_F(TypedSignaturesTest, RefResultsSetTheirEffect) {
  CheckedHead &h = check("f", "[o: OriginT]() -> ref [o] Int", file);
  ASSERT_TRUE(h.signature);
  EXPECT_THAT(messages, IsEmpty());
  auto ref =
      llvm::dyn_cast<RefType>(h.signature->getResultType().getMlirType());
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref.getOrigin(), ParamDeclRefAttr::get(h.list->getParams()[0]));
  // The effect is added to the parsed arguments while the signature is built, since the head
  // expresses it only through the result.
  EXPECT_TRUE(h.args.effects & FnEffect::RefResult);
  EXPECT_FALSE(h.signature->isResultInMemory());
}

} // namespace

namespace {

// "a" has no usable type, so "ref [a]" cannot be judged either. Only the cause is reported:
// "Missing" starts at column 14 and is seven long, hence [14-21).
TEST_F(TypedSignaturesTest, AFailedArgumentTypeIsReportedOnce) {
  check("f", "(mut a: Missing) -> ref [a] Int", file);
  EXPECT_THAT(messages,
              ElementsAre("14: error: use of unknown declaration 'Missing' "
                          "[14-21)"));
}

TEST_F(TypedSignaturesTest, MalformedHeadsAreReportedWithoutCrashing) {
  // Each head is wrong in a different place: origins, argument and result types, raised types, a
  // repeated name, or a value used as a type. They are checked as methods of Box, so further
  // messages about `self` may join in.
  const char *heads[] = {
      "(ref [Int] x: Int)",
      "(ref [BoxT, AS] x: Int)",
      "(x: AS)",
      "() -> AS",
      "(out [Int] r: Int)",
      "(mut a: Missing) -> ref [a] Int",
      "() raises Missing -> Int",
      "(ref [Missing] x: Missing)",
      "(self, self: Int)",
      "[n: Int](x: n)",
  };
  for (const char *head : heads) {
    SCOPED_TRACE(head);
    messages.clear();
    CheckedHead &h = check("g", head, box);
    // Only the presence of a message is required. The exact texts belong to the tables above, and
    // this test is about surviving bad input.
    EXPECT_FALSE(messages.empty());
    // A head whose parameter list failed has no signature, and there is nothing more to compare.
    if (!h.signature)
      continue;
    // The per-argument lists stay parallel whatever failed.
    size_t count = h.args.args.size();
    // The count is taken after checking, so it includes any slots that were appended. Code that
    // walks these lists with one index relies on their equal length, even after errors.
    EXPECT_EQ(h.signature->getArgTypes().size(), count);
    EXPECT_EQ(h.signature->getDefaultValues().size(), count);
    EXPECT_EQ(h.signature->getInputTypes().size(), count);
    (void)h.signature->getFnTypeGeneratorType();
  }
}

} // namespace
