//===- ZarnParseTest.cpp - Tokens and expression trees of a file ----------===//
//
//   zarn-parse-test --tokens FILE   one line per token up to `eof`: kind,
//                                   indentation, spelling in double quotes
//   zarn-parse-test --exprs FILE    the file as simple statements, one
//                                   S-expression per statement
//   zarn-parse-test --suites FILE   the file as a file module's body: each
//                                   expression statement of a function body
//                                   as "NAME: S-expression", then each
//                                   declaration recorded with its place
//
// With --suites every recorded function, struct and trait is resolved, oldest
// first, by skipping its header to the ":" and reading its body, so that the
// bodies below the file's are read too. A declaration prints as "KIND NAME
// LINE:COL text LINE:COL-LINE:COL indent N" with its name's position, the
// span of text kept for it and its indentation, then " defaulted" for a
// trait method with a body and " in NAME" for one nested in a function. A
// `from` import prints as "import BOUND = PATH -> NAME LINE:COL", a wildcard
// import as "wildcard PATH LINE:COL on NAME" after the declaration holding
// it.
//
// An S-expression is "(Kind child ...)" with the node kinds' names and the
// children in source order; names and literal spellings are leaves, a
// chain's comparison kinds stand in brackets after "ChainedCmp", keyword
// arguments print as name=value and "**" arguments with a "**" in front,
// and absent parts of a slice as "null". Signature entries print as
// "(Arg convention name type = default)" with the parts that were written.
//
// Diagnostics go to the standard error stream as the engine prints them;
// the exit code is 1 after an error.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Lex/Lexer.h"
#include "BROX/ZarnParser/Parse/ParserBase.h"
#include "BROX/ZarnParser/State/SharedState.h"
#include "ZarnParser/BodyReader.h"
#include "ZarnParser/SimpleStatements.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/IR/MLIRContext.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/raw_ostream.h"

using namespace Q::BROX::LIT;

namespace {

/// `text` in double quotes with C escapes.
void printQuoted(llvm::StringRef text, llvm::raw_ostream &os) {
  os << '"';
  // Taking each byte as unsigned keeps the shift below in the range 0 to 15; a signed char holding
  // 0xC3 would give hexdigit a negative nibble.
  for (unsigned char c : text) {
    switch (c) {
    case '\n':
      os << "\\n";
      break;
    case '\t':
      os << "\\t";
      break;
    case '\r':
      os << "\\r";
      break;
    case '\\':
      os << "\\\\";
      break;
    case '"':
      os << "\\\"";
      break;
    default:
      // Control bytes, DEL and everything above ASCII are written as two lowercase hex digits,
      // byte by byte: the two UTF-8 bytes 0xC3 0xA9 come out as \xc3\xa9. The output is therefore
      // plain ASCII, one line per token, whatever the input holds.
      if (c < 0x20 || c >= 0x7F)
        os << "\\x" << llvm::hexdigit(c >> 4, /*LowerCase=*/true)
           << llvm::hexdigit(c & 15, /*LowerCase=*/true);
      else
        os << c;
    }
  }
  os << '"';
}

int printTokens(SharedState &state, const llvm::MemoryBuffer *buffer) {
  // The lexer has its first token ready once it is built, so the loop reads the current token
  // before it advances.
  Lexer lexer(state, buffer);
  while (true) {
    const Token &token = lexer.getToken();
    llvm::outs() << Token::getKindName(token.getKind()) << ' '
                 << token.getIndentation() << ' ';
    // The end-of-file token's one byte is the terminator, not text.
    printQuoted(token.is(Token::eof) ? "" : token.getSpelling(), llvm::outs());
    llvm::outs() << '\n';
    // Flushed before the next token is lexed, so that when both streams go to one place, a
    // diagnostic raised by lexing follows the lines of the tokens before it.
    llvm::outs().flush();
    // Tested after printing, so that the end of the file gets a line of its own, and before
    // lexToken, so that nothing is lexed past it.
    if (token.is(Token::eof))
      break;
    lexer.lexToken();
  }
  // Lexing errors don't show here; main asks the shared state for them.
  return 0;
}

/// Prints expression trees as S-expressions.
class TreePrinter {
public:
  // Only a reference to the stream is kept, so the stream must outlive the printer.
  explicit TreePrinter(llvm::raw_ostream &os) : os(os) {}

  // Leaves are written bare and return from inside the switch; any other kind falls out of it and
  // gets parentheses, its kind name and whatever printChildren writes. A null node is legal and
  // prints as "null", which is how missing slice parts keep their place.
  void print(const ExprNode *node) {
    using llvm::cast;
    if (!node) {
      os << "null";
      return;
    }
    ExprNode::Kind kind = node->getKind();
    switch (kind) {
    case ExprNode::kDeclRef:
      printIdentifier(cast<DeclRefNode>(node)->name);
      return;
    case ExprNode::kIntLiteral:
      os << cast<IntLiteralNode>(node)->spelling;
      return;
    case ExprNode::kFloatLiteral:
      os << cast<FloatLiteralNode>(node)->spelling;
      return;
    case ExprNode::kBoolLiteral:
      os << (cast<BoolLiteralNode>(node)->value ? "True" : "False");
      return;
    case ExprNode::kSelfLiteral:
      os << "Self";
      return;
    case ExprNode::kNoneLiteral:
      os << "None";
      return;
    case ExprNode::kDiscardLiteral:
      os << "_";
      return;
    case ExprNode::kEllipsisLiteral:
      os << "...";
      return;
    case ExprNode::kStringLiteral: {
      auto spellings = cast<StringLiteralNode>(node)->spellings;
      // A literal written as one piece is a leaf. Adjacent pieces, as in "a" "b", are kept apart
      // under a node of their own, so the tree shows that they were joined by the parser and not
      // in the source.
      if (spellings.size() == 1) {
        os << spellings.front();
        return;
      }
      open(kind);
      for (llvm::StringRef spelling : spellings)
        os << ' ' << spelling;
      os << ')';
      return;
    }
    default:
      break;
    }
    open(kind);
    printChildren(node);
    os << ')';
  }

private:
  // Leaves the parenthesis open. Each child then brings its own leading space, so "(Kind", " a", "
  // b" and ")" join to "(Kind a b)" and a node without children is just "(Kind)".
  void open(ExprNode::Kind kind) { os << '(' << stringifyExprKind(kind); }
  void child(const ExprNode *node) {
    os << ' ';
    print(node);
  }
  void printIdentifier(const Identifier &name) {
    // An empty name still prints something, so that the leaf does not vanish and shift the meaning
    // of those after it.
    if (name.name.empty())
      os << "\"\"";
    else if (name.isBacktick)
      os << '`' << name.name << '`';
    else
      os << name.name;
  }
  // For f(a, x=1, **k) this writes " a x=1 **k". The prefix goes straight to the stream and the
  // expression through print, not child, because child would put a space between them.
  void printOperands(llvm::ArrayRef<Operand> operands) {
    for (const Operand &operand : operands) {
      os << ' ';
      if (operand.unpackStyle == ArgUnpackStyle::kKeyword)
        os << operand.name.getValue() << '=';
      else if (operand.unpackStyle == ArgUnpackStyle::kKeywordUnpack)
        os << "**";
      print(operand.expr);
    }
  }
  void printArgument(const ParsedArgument &arg) {
    // Indexed by the numeric value of arg.convention, so the entries must stay in the order of the
    // enumerators; a convention added there needs its word here at the same place. Unspec is never
    // looked up.
    static const char *const conventions[] = {
        "", "mut", "var", "imm", "ref", "out", "deinit", "ref_result"};
    os << "(Arg";
    if (arg.convention != ParsedArgument::Unspec)
      os << ' ' << conventions[arg.convention];
    // Both kinds of positional variadic print alike; the tree does not tell them apart.
    if (arg.vararg == ParsedArgument::PosVararg ||
        arg.vararg == ParsedArgument::PackVararg)
      os << " *";
    else if (arg.vararg == ParsedArgument::KwVararg)
      os << " **";
    // The parts follow in a fixed order and absent ones leave no trace: "mut x: Int = 1" gives
    // "(Arg mut x Int = 1)", while a bare "x" gives "(Arg x)". An origin, where there is one,
    // stands before the type.
    if (arg.hasName())
      os << ' ' << arg.name.getValue();
    if (arg.refOriginExpr)
      child(arg.refOriginExpr);
    if (arg.typeExpr)
      child(arg.typeExpr);
    if (arg.initExpr) {
      os << " =";
      child(arg.initExpr);
    }
    os << ')';
  }
  void printSignature(llvm::ArrayRef<ParsedArgument> params,
                      llvm::ArrayRef<ParsedArgument> args, uint16_t effects) {
    // An empty parameter list is left out, but the argument list is printed even when empty, so
    // "(args)" is the mark of a signature that takes nothing.
    if (!params.empty()) {
      os << " (params";
      for (const ParsedArgument &param : params) {
        os << ' ';
        printArgument(param);
      }
      os << ')';
    }
    os << " (args";
    for (const ParsedArgument &arg : args) {
      os << ' ';
      printArgument(arg);
    }
    os << ')';
    // The effects are bits of one mask and are tested one by one, so several can appear, in this
    // order and not in that of the source.
    if (effects & FnEffect::Async)
      os << " async";
    if (effects & FnEffect::Throws)
      os << " raises";
    if (effects & FnEffect::Capturing)
      os << " capturing";
  }
  void printResult(const ParsedArgument *result) {
    // A result without a written type prints nothing, even if a result record exists.
    if (!result || !result->typeExpr)
      return;
    os << " (result";
    if (result->convention == ParsedArgument::Ref) {
      os << " ref";
      // Unlike in printArgument, the origin is not tested first: a ref result without one prints
      // "ref null" before its type.
      child(result->refOriginExpr);
    }
    child(result->typeExpr);
    os << ')';
  }

  void printChildren(const ExprNode *node) {
    using llvm::cast;
    using llvm::dyn_cast;
    // Kinds with a layout of their own return from their case. The rest break out to the class
    // tests below the switch, which cover whole families of operators at once.
    switch (node->getKind()) {
    case ExprNode::kTStringLiteral:
      for (const TStringExprNode::Part &part :
           cast<TStringExprNode>(node)->parts) {
        // Literal text is quoted and an interpolated expression is not, so the text x and the
        // interpolated name x stay distinct.
        if (const auto *text =
                std::get_if<TStringExprNode::LiteralPart>(&part)) {
          os << ' ';
          printQuoted(text->text, os);
        } else {
          child(std::get<TStringExprNode::InterpolationPart>(part).expr);
        }
      }
      return;
    case ExprNode::kAttributeRef: {
      const auto *ref = cast<AttributeRefNode>(node);
      child(ref->base);
      os << ' ';
      printIdentifier(ref->attr);
      return;
    }
    case ExprNode::kParen:
      child(cast<ParenNode>(node)->subExpr);
      return;
    case ExprNode::kTuple:
      for (const ExprNode *element : cast<TupleNode>(node)->exprs)
        child(element);
      return;
    case ExprNode::kSliceLiteral: {
      const auto *slice = cast<SliceLiteralNode>(node);
      // All three parts are printed, null or not, since only their position tells them apart: 1:
      // gives "1 null null" and :1 gives "null 1 null".
      child(slice->lower);
      child(slice->upper);
      child(slice->stride);
      return;
    }
    case ExprNode::kListLiteral:
      for (const ExprNode *element : cast<ListLiteralNode>(node)->exprs)
        child(element);
      return;
    case ExprNode::kDictLiteral:
    case ExprNode::kSetInitLiteral:
      for (const auto &[key, value] : cast<BraceLiteralNode>(node)->entries) {
        // Dictionaries and sets share one node class, and an entry without a key is printed as its
        // value alone. {a: 1} gives "(Entry a 1)", {a} just "a".
        if (!key) {
          child(value);
          continue;
        }
        os << " (Entry";
        child(key);
        child(value);
        os << ')';
      }
      return;
    case ExprNode::kListComprehension:
    case ExprNode::kSetComprehension:
    case ExprNode::kDictComprehension: {
      const auto *comprehension = cast<ComprehensionNode>(node);
      child(comprehension->expr);
      // Tested so that a comprehension with a single expression does not print a "null" in the
      // place of a value.
      if (comprehension->value)
        child(comprehension->value);
      // The clauses keep their order, which is also their nesting: "x for x in xs if x" gives "x
      // (for x xs) (if x)".
      for (const ComprehensionClause &clause : comprehension->clauses) {
        os << (clause.isIf ? " (if" : " (for");
        if (!clause.isIf)
          child(clause.target);
        child(clause.expr);
        os << ')';
      }
      return;
    }
    case ExprNode::kCall: {
      const auto *call = cast<CallNode>(node);
      child(call->callee);
      printOperands(call->operands);
      return;
    }
    case ExprNode::kSubscript: {
      const auto *subscript = cast<SubscriptNode>(node);
      child(subscript->base);
      printOperands(subscript->operands);
      return;
    }
    case ExprNode::kChainedCmp: {
      const auto *chain = cast<ChainedCmpOpNode>(node);
      // The operators are gathered in brackets ahead of the operands, so a < b < c shows two kinds
      // in the brackets and then a, b and c.
      os << " [";
      llvm::interleave(
          chain->ops, os,
          [&](ExprNode::Kind op) { os << stringifyExprKind(op); }, " ");
      os << ']';
      for (const ExprNode *operand : chain->exprs)
        child(operand);
      return;
    }
    case ExprNode::kFunctionType: {
      const auto *type = cast<FunctionTypeNode>(node);
      printSignature(type->params, type->args, type->effects);
      if (type->thin)
        os << " thin";
      if (type->originExpr) {
        os << " (origins";
        child(type->originExpr);
        os << ')';
      }
      printResult(type->result);
      for (const ParsedConstraint &constraint : type->constraints) {
        os << " (where";
        child(constraint.propExpr);
        if (constraint.message)
          os << " \"" << constraint.message.getValue() << '"';
        os << ')';
      }
      return;
    }
    case ExprNode::kGeneratorType: {
      const auto *type = cast<GeneratorTypeNode>(node);
      // Written even when empty, where printSignature would leave the parameter group out.
      os << " (params";
      for (const ParsedArgument &param : type->params) {
        os << ' ';
        printArgument(param);
      }
      os << ')';
      child(type->body);
      return;
    }
    case ExprNode::kLambda: {
      const auto *lambda = cast<LambdaNode>(node);
      printSignature(lambda->params, lambda->args, lambda->effects);
      // An explicit but empty capture list prints as "(captures)", which keeps it distinct from a
      // lambda that has no list.
      if (lambda->hasExplicitCaptures) {
        os << " (captures";
        for (const auto &capture : lambda->captures)
          os << ' ' << capture.name.getValue();
        os << ')';
      }
      printResult(lambda->result);
      child(lambda->body);
      return;
    }
    case ExprNode::kIfElse: {
      const auto *ifElse = cast<IfElseOpNode>(node);
      // The order of the source, not of evaluation: "a if c else b" gives "a c b".
      child(ifElse->trueExpr);
      child(ifElse->condExpr);
      child(ifElse->falseExpr);
      return;
    }
    default:
      break;
    }
    // A kind that neither the switch nor one of these classes covers prints as its name alone,
    // without its children. A new node class with operands needs a branch here or a case above.
    if (const auto *magic = dyn_cast<MagicFunctionNode>(node)) {
      for (const ExprNode *argument : magic->subExprs)
        child(argument);
    } else if (const auto *unary = dyn_cast<UnaryOpNode>(node)) {
      child(unary->subExpr);
    } else if (const auto *binary = dyn_cast<BinOpNode>(node)) {
      child(binary->lhs);
      child(binary->rhs);
    }
  }

  llvm::raw_ostream &os;
};

int printExprs(SharedState &state, const llvm::MemoryBuffer *buffer) {
  Lexer lexer(state, buffer);
  ParserBase parser(state, lexer);
  TreePrinter printer(llvm::outs());
  ZarnTest::forEachSimpleStatement(parser, [&](const ExprNode *node) {
    printer.print(node);
    llvm::outs() << '\n';
    // Flushed per statement, so that diagnostics from parsing the next one come after this tree
    // when the streams are merged.
    llvm::outs().flush();
  });
  return 0;
}

// The pointer must lie inside a buffer that sourceMgr holds, as the line is found by locating that
// buffer. Lines and columns count from 1.
void printPosition(llvm::SourceMgr &sourceMgr, const char *at) {
  auto [line, column] =
      sourceMgr.getLineAndColumn(llvm::SMLoc::getFromPointer(at));
  llvm::outs() << line << ':' << column;
}

void printImportPath(ImportPathAttr path) {
  // One dot per relative level, then the components joined by dots: level 2 with a and b gives
  // "..a.b", level 0 gives "a.b".
  llvm::outs() << std::string(path.getRelativeLevel(), '.');
  llvm::interleave(
      path.getComponents(), llvm::outs(),
      [](mlir::StringAttr name) { llvm::outs() << name.getValue(); }, ".");
}

void printDecl(llvm::SourceMgr &sourceMgr, ASTDecl *decl) {
  // May be null for a declaration that has no operation, hence the null-tolerant casts up to the
  // check of kind.
  mlir::Operation *op = decl->getOp();
  if (auto import = llvm::dyn_cast_if_present<UnresolvedImportOp>(op)) {
    llvm::outs() << "import " << import.getImportName() << " = ";
    printImportPath(import.getModulePath());
    llvm::outs() << " -> " << import.getDeclName().value_or("") << ' ';
    printPosition(sourceMgr, decl->getLoc().getPointer());
    llvm::outs() << '\n';
    return;
  }
  // Done before the kind check, so a declaration that gets no line of its own still has its
  // wildcard imports listed.
  for (const UnresolvedWildcardImport &wildcard :
       decl->getUnresolvedWildcardImports()) {
    llvm::outs() << "wildcard ";
    printImportPath(wildcard.path);
    llvm::outs() << ' ';
    printPosition(sourceMgr, wildcard.loc.getPointer());
    llvm::outs() << " on " << decl->getUserNameIfOperation().value_or("")
                 << '\n';
  }
  llvm::StringRef kind;
  if (llvm::isa_and_present<FnOp>(op))
    kind = "fn";
  else if (llvm::isa_and_present<StructDeclOp>(op))
    kind = "struct";
  else if (llvm::isa_and_present<TraitDeclOp>(op))
    kind = "trait";
  else if (llvm::isa_and_present<ExtensionDeclOp>(op))
    kind = "extension";
  else if (llvm::isa_and_present<StructFieldOp>(op))
    kind = "field";
  // Past this point op is not null, since a kind is set only for an operation that is present; the
  // plain cast further down relies on it.
  if (kind.empty() || !decl->hasSourceText())
    return;
  llvm::outs() << kind << ' ' << decl->getUserNameIfOperation().value_or("")
               << ' ';
  printPosition(sourceMgr, decl->getLoc().getPointer());
  llvm::outs() << " text ";
  printPosition(sourceMgr, decl->getCursor().token.getStart());
  llvm::outs() << '-';
  printPosition(sourceMgr, decl->getEndPosition());
  llvm::outs() << " indent " << decl->getIndentation();
  if (auto fn = llvm::dyn_cast<FnOp>(op); fn && fn.getDefaultedTraitFn())
    llvm::outs() << " defaulted";
  // Climbs through every enclosing declaration and stops at the nearest function, so a method of a
  // struct declared inside a function names that function.
  for (ASTDecl *parent = decl->getParent(); parent;
       parent = parent->getParent())
    if (auto fn = parent->getOpAs<FnOp>()) {
      llvm::outs() << " in " << fn.getSourceName().value_or("");
      break;
    }
  llvm::outs() << '\n';
}

int printSuites(llvm::SourceMgr &sourceMgr, unsigned bufferId,
                mlir::MLIRContext &context) {
  ParserConfig config;
  config.context = &context;
  // Suites are read on their own: the modules they import get no `std`.
  config.enableBuiltins = false;
  // The callback below holds this printer by reference and runs during readFile, so the printer is
  // declared before the state.
  TreePrinter printer(llvm::outs());
  ZarnTest::BodyReaderState state(
      sourceMgr, config, [&](ASTDecl *fn, const ExprNode *node) {
        llvm::outs() << fn->getUserNameIfOperation().value_or("") << ": ";
        printer.print(node);
        llvm::outs() << '\n';
      });
  // Expression statements are printed while this runs; the declarations can only be listed
  // afterwards, when reading has recorded them.
  bool ok = state.readFile(bufferId);
  for (ASTDecl *decl : state.getDeclResolver().getAllDecls())
    printDecl(sourceMgr, decl);
  return state.hadError() || !ok ? 1 : 0;
}

} // namespace

int main(int argc, char **argv) {
  // A wrong number of arguments leaves the mode empty, which fails the test below like an unknown
  // mode does.
  llvm::StringRef mode = argc == 3 ? argv[1] : "";
  if (mode != "--tokens" && mode != "--exprs" && mode != "--suites") {
    llvm::errs() << "usage: zarn-parse-test --tokens|--exprs|--suites FILE\n";
    return 2;
  }
  // The name "-" reads standard input. The terminating null byte is required because the lexer's
  // end-of-file token sits on it.
  auto file =
      llvm::MemoryBuffer::getFileOrSTDIN(argv[2], /*IsText=*/false,
                                         /*RequiresNullTerminator=*/true);
  if (!file) {
    llvm::errs() << "zarn-parse-test: cannot read '" << argv[2]
                 << "': " << file.getError().message() << "\n";
    return 2;
  }
  // Owns the text. Tokens, spellings and locations point into it, so it is declared before
  // everything that reads them.
  llvm::SourceMgr sourceMgr;
  unsigned bufferID = sourceMgr.AddNewSourceBuffer(std::move(*file), {});
  mlir::MLIRContext context;
  // This mode sets up its own configuration and state, so it leaves before the shared ones are
  // built.
  if (mode == "--suites")
    return printSuites(sourceMgr, bufferID, context);
  ParserConfig config;
  config.context = &context;
  SharedState state(sourceMgr, config);
  const llvm::MemoryBuffer *buffer = sourceMgr.getMemoryBuffer(bufferID);
  int result = mode == "--tokens" ? printTokens(state, buffer)
                                  : printExprs(state, buffer);
  // A diagnostic turns the exit status to 1 even though both printing functions return 0.
  return state.hadError() ? 1 : result;
}
