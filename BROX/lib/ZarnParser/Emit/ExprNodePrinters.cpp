//===- ExprNodePrinters.cpp - Debug dumps of expression trees -------------===//
//
// Every node prints itself as an indented tree. A compact node is one line;
// a block node is a header, one field per line and a closing brace, and
// leaves the indentation as it found it.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Emit/ExprNodes.h"

#include "Dialect/BROX/IR/BROXEnums.h"

#include "mlir/IR/Attributes.h"
#include "mlir/Support/IndentedOstream.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/raw_ostream.h"

using namespace Q::BROX::LIT;
using mlir::raw_indented_ostream;

namespace {

/// A block: the header and " {" (the brace alone for an empty header),
/// then the body indented and a closing brace.
template <typename Fn>
void printBlock(raw_indented_ostream &os, llvm::StringRef header, Fn body) {
  if (header.empty())
    os << "{\n";
  else
    os << header << " {\n";
  // raw_indented_ostream adds the indentation when a new line starts, so a header written after a
  // label stays on the label's line while the body moves one level in. The unindent must follow
  // the body, before the brace, or the brace would line up with the fields and later siblings
  // would drift to the right.
  os.indent();
  body();
  os.unindent();
  os << "}\n";
}

// The one-line form for leaves, such as "IntLiteral { 42 }". It ends the line itself, as
// printBlock does, so a caller adds no newline after it.
void printCompact(raw_indented_ostream &os, llvm::StringRef header,
                  llvm::StringRef content) {
  os << header << " { " << content << " }\n";
}

/// A node after its label, or `absent` and a newline.
void printNode(raw_indented_ostream &os, const ExprNode *node,
               llvm::StringRef absent = "<NULL>") {
  if (node)
    node->print(os);
  else
    os << absent << "\n";
}

// Only the label and a space are written here; the node or the marker finishes the line. A literal
// field reads "lhs: IntLiteral { 1 }", while a block node opens its brace on the label's line and
// puts its own fields below.
void printField(raw_indented_ostream &os, llvm::StringRef label,
                const ExprNode *node, llvm::StringRef absent = "<NULL>") {
  os << label << ": ";
  printNode(os, node, absent);
}

/// "label: " and `attr` as MLIR's printer gives it, or a marker when null.
void printAttrField(raw_indented_ostream &os, llvm::StringRef label,
                    mlir::Attribute attr) {
  os << label << ": ";
  if (attr)
    os << attr;
  else
    os << "<<NULL ATTRIBUTE>>";
  os << "\n";
}

// Prints a bracketed list whose elements end their own lines. With the newline after the bracket,
// an empty list takes two lines, "exprs: [" and "]"; without it, an empty list is "operands: []"
// and the first element starts right after the bracket.
template <typename Range, typename Fn>
void printList(raw_indented_ostream &os, llvm::StringRef label,
               const Range &elements, Fn printElement,
               bool newlineAfterBracket = true) {
  os << label << ": [";
  if (newlineAfterBracket)
    os << "\n";
  os.indent();
  for (const auto &element : elements)
    printElement(element);
  os.unindent();
  os << "]\n";
}

// A null element doesn't end the list: printNode writes "<NULL>" in its place, so the positions in
// the dump still match the indices in the array.
void printNodeList(raw_indented_ostream &os, llvm::StringRef label,
                   llvm::ArrayRef<ExprNode *> nodes) {
  printList(os, label, nodes,
            [&](const ExprNode *node) { printNode(os, node); });
}

// An operand prints as a block with an empty header, so leaving out the newline gives "operands:
// [{" for the first one.
void printOperandList(raw_indented_ostream &os,
                      llvm::ArrayRef<Operand> operands) {
  printList(
      os, "operands", operands,
      [&](const Operand &operand) { operand.print(os); },
      /*newlineAfterBracket=*/false);
}

// The backticks are not part of the stored name, so they are put back here to tell a quoted
// identifier from a plain one. No newline is written, because callers still have text to add on
// the line.
void printIdentifier(raw_indented_ostream &os, const Identifier &name) {
  if (name.isBacktick)
    os << '`' << name.name << '`';
  else
    os << name.name;
}

// The table is indexed by the enumerator's value, so its order must follow the enum: value 1 gives
// "Mut". A value of 8 or more is past the table and gives "unknown" instead of an out-of-bounds
// read.
llvm::StringRef conventionName(ParsedArgument::PAArgConvention convention) {
  static const char *const names[] = {"Unspec", "Mut", "Var",    "Imm",
                                      "Ref",    "Out", "Deinit", "RefResult"};
  return convention < std::size(names) ? names[convention] : "unknown";
}

// Indexed by value like conventionName, with four entries: 3 gives "KeywordOnly" and 4 gives
// "unknown". A new enumerator needs its name at the matching position.
llvm::StringRef kwArgHandlingName(ParsedArgument::KWArgHandling handling) {
  static const char *const names[] = {"Inferred", "PositionalOnly",
                                      "PositionalOrKeyword", "KeywordOnly"};
  return handling < std::size(names) ? names[handling] : "unknown";
}

// The source manager used to turn locations into lines and columns, or null outside an
// ExprDumpSourceScope. It is thread-local, so a scope opened on one thread doesn't affect dumps on
// another. The pointer doesn't own the manager, which must outlive the scope that set it.
thread_local const llvm::SourceMgr *dumpSourceMgr = nullptr;

void printArgumentList(raw_indented_ostream &os, llvm::StringRef label,
                       llvm::ArrayRef<ParsedArgument> args) {
  printList(os, label, args, [&](const ParsedArgument &arg) { arg.print(os); });
}

// The single optional result is shown as a list of zero or one elements, so it has the same layout
// as params and args. The ArrayRef views the caller's object without copying it, and a null result
// leaves the list empty.
void printResult(raw_indented_ostream &os, const ParsedArgument *result) {
  llvm::ArrayRef<ParsedArgument> held;
  if (result)
    held = llvm::ArrayRef(*result);
  printArgumentList(os, "result", held);
}

// The effects are held as a plain 16-bit integer, so they are cast back to the enum type that the
// stringifier takes.
void printEffects(raw_indented_ostream &os, uint16_t effects) {
  os << "effects: "
     << Q::BROX::impl::stringifyFnEffects(
            static_cast<Q::BROX::impl::FnEffects>(effects))
     << "\n";
}

/// A source position as "line:column" through the dump's source manager.
/// Only the position is printed, never the source text from it onwards.
void printSourcePosition(raw_indented_ostream &os, llvm::SMLoc loc) {
  const llvm::SourceMgr *sourceMgr = dumpSourceMgr;
  // Buffer ids in SourceMgr start at 1, so 0 can stand for all three failures: no source manager,
  // an invalid location, and a location that lies in none of the manager's buffers. The checks
  // come first because the lookup needs both a manager and a valid location.
  unsigned buffer =
      sourceMgr && loc.isValid() ? sourceMgr->FindBufferContainingLoc(loc) : 0;
  if (!buffer) {
    os << "<unknown>";
    return;
  }
  auto [line, column] = sourceMgr->getLineAndColumn(loc, buffer);
  os << line << ':' << column;
}

} // namespace

// Makes a source manager current for dumps on this thread. The initializer saves the old pointer
// before the body replaces it, so scopes can nest: an inner scope hides the outer manager until it
// ends.
ExprDumpSourceScope::ExprDumpSourceScope(const llvm::SourceMgr &sourceMgr)
    : previous(dumpSourceMgr) {
  dumpSourceMgr = &sourceMgr;
}

// Puts back what was current when this scope began, which may be null. Scopes must therefore end
// in the reverse order of their construction, on the same thread, as they do when used as local
// variables.
ExprDumpSourceScope::~ExprDumpSourceScope() { dumpSourceMgr = previous; }

const llvm::SourceMgr *ExprDumpSourceScope::getCurrent() {
  return dumpSourceMgr;
}

// The header is empty because an argument is printed as a list element, whose label already names
// its role. Missing expressions still get a line with "<NULL>", so the set of fields is the same
// for any argument.
void ParsedArgument::print(raw_indented_ostream &os) const {
  printBlock(os, "", [&] {
    os << "convention: " << conventionName(convention) << "\n";
    os << "vararg: "
       << Q::BROX::stringifyVariadicKind(
              static_cast<Q::BROX::VariadicKind>(vararg))
       << "\n";
    printAttrField(os, "name", name);
    printField(os, "typeExpr", typeExpr);
    printField(os, "initExpr", initExpr);
    printField(os, "refOriginExpr", refOriginExpr);
    os << "kwArgHandling: " << kwArgHandlingName(kwArgHandling) << "\n";
  });
}

// A new indented stream begins at level zero, so the dump starts at the left margin whatever other
// streams are doing.
void ParsedArgument::dump() const {
  raw_indented_ostream os(llvm::errs());
  print(os);
}

void ParsedConstraint::print(raw_indented_ostream &os) const {
  printBlock(os, "ParsedConstraint", [&] {
    os << "loc: ";
    printSourcePosition(os, loc);
    os << "\n";
    printField(os, "propExpr", propExpr);
    // The message is optional, and its line is left out when the attribute is null, unlike the
    // fields above it.
    if (message)
      os << "message: \"" << message.getValue() << "\"\n";
  });
}

void ParsedConstraint::dump() const {
  raw_indented_ostream os(llvm::errs());
  print(os);
}

void Operand::print(raw_indented_ostream &os) const {
  printBlock(os, "", [&] {
    printField(os, "expr", expr);
    os << "passKind: " << stringifyArgUnpackStyle(unpackStyle) << "\n";
    // The constructor demands a name only for keyword operands; one without a name shows the
    // null-attribute marker here.
    printAttrField(os, "name", name);
  });
}

// A synthetic node wraps a value that already exists and has no source spelling, so the value
// itself is printed.
void SyntheticNode::print(raw_indented_ostream &os) const {
  os << "Synthetic { " << value << " }\n";
}

// The spelling is the source text, not a computed number, so a literal written as 0x10 is dumped
// as 0x10 and not as 16.
void IntLiteralNode::print(raw_indented_ostream &os) const {
  printCompact(os, "IntLiteral", spelling);
}

void FloatLiteralNode::print(raw_indented_ostream &os) const {
  printCompact(os, "FloatLiteral", spelling);
}

void BoolLiteralNode::print(raw_indented_ostream &os) const {
  printCompact(os, "BoolLiteral", value ? "True" : "False");
}

// These literals differ only in their kind, so the kind's name is all the content there is.
void SimpleLiteralNode::print(raw_indented_ostream &os) const {
  printCompact(os, "SimpleLiteral", stringifyExprKind(getKind()));
}

void StringLiteralNode::print(raw_indented_ostream &os) const {
  os << "StringLiteral {";
  // The spellings are the pieces as written in the source, not their decoded value. A literal with
  // one piece is completed on this line and returns early; the loop below deals with several.
  if (spellings.size() == 1) {
    os << " \"" << spellings.front() << "\" }\n";
    return;
  }
  for (llvm::StringRef spelling : spellings)
    os << "  \"" << spelling << "\"\n";
  os << "}\n";
}

void TStringExprNode::print(raw_indented_ostream &os) const {
  printBlock(os, "TStringLiteral", [&] {
    for (const Part &part : parts) {
      // A part is either literal text or an interpolated expression. Once the literal case has
      // continued, std::get below can only meet the other alternative, so a third kind of part
      // would need its own branch before it.
      if (const auto *literal = std::get_if<LiteralPart>(&part)) {
        os << "Literal" << (literal->raw ? " (raw)" : "") << ": \""
           << literal->text << "\"\n";
        continue;
      }
      os << "Interpolation:\n";
      // The expression goes on its own line under the heading, so the indentation is raised by
      // hand and must be lowered again before the next part.
      os.indent();
      printNode(os, std::get<InterpolationPart>(part).expr);
      os.unindent();
    }
  });
}

void DeclRefNode::print(raw_indented_ostream &os) const {
  os << "DeclRef { ";
  printIdentifier(os, name);
  os << " }\n";
}

void AttributeRefNode::print(raw_indented_ostream &os) const {
  printBlock(os, "AttributeRef", [&] {
    printField(os, "base", base);
    os << "attr: ";
    printIdentifier(os, attr);
    os << "\n";
  });
}

void CallNode::print(raw_indented_ostream &os) const {
  printBlock(os, "Call", [&] {
    printField(os, "callee", callee);
    printOperandList(os, operands);
  });
}

void SubscriptNode::print(raw_indented_ostream &os) const {
  printBlock(os, "Subscript", [&] {
    printField(os, "base", base);
    printOperandList(os, operands);
  });
}

void SliceLiteralNode::print(raw_indented_ostream &os) const {
  printBlock(os, "SliceLiteral", [&] {
    printField(os, "lower", lower);
    printField(os, "upper", upper);
    printField(os, "stride", stride);
  });
}

void ParenNode::print(raw_indented_ostream &os) const {
  printBlock(os, "Paren", [&] { printField(os, "subExpr", subExpr); });
}

void TupleNode::print(raw_indented_ostream &os) const {
  printBlock(os, "Tuple", [&] { printNodeList(os, "exprs", exprs); });
}

void ListLiteralNode::print(raw_indented_ostream &os) const {
  printBlock(os, "List", [&] { printNodeList(os, "exprs", exprs); });
}

// The name of a set-initializer entry prints as a node, like a dictionary
// key, so that the dump is the same from run to run.
void BraceLiteralNode::print(raw_indented_ostream &os) const {
  // One class serves both brace forms, and the kind tells them apart. The flag also decides below
  // whether a missing name is worth a line.
  bool isDict = getKind() == kDictLiteral;
  printBlock(os, isDict ? "Dictionary" : "SetInit", [&] {
    printList(os, "values", entries, [&](const Entry &entry) {
      printBlock(os, "", [&] {
        // A dictionary entry shows its name even when null, as "<NULL>", while a set entry shows
        // one only if it has it. A plain element thus prints just its value.
        if (isDict || entry.first)
          printField(os, "name", entry.first);
        printField(os, "value", entry.second);
      });
    });
  });
}

void ComprehensionNode::print(raw_indented_ostream &os) const {
  llvm::StringRef header;
  switch (getKind()) {
  case kListComprehension:
    header = "ListComprehension";
    break;
  case kSetComprehension:
    header = "SetComprehension";
    break;
  case kDictComprehension:
    header = "DictComprehension";
    break;
  // Only the three comprehension kinds have a header. The fatal error also fires in builds without
  // assertions, so a new kind must be added to the switch before it is dumped.
  default:
    llvm::report_fatal_error("not a comprehension");
  }
  printBlock(os, header, [&] {
    printField(os, "expr", expr);
    os << "clauses: [\nTODO\n]\n";
  });
}

void ChainedCmpOpNode::print(raw_indented_ostream &os) const {
  printBlock(os, "ChainedCmpOp", [&] {
    printNodeList(os, "exprs", exprs);
    // The operators are bare kinds rather than nodes, so the callback has to end the line itself.
    printList(os, "ops", ops,
              [&](Kind op) { os << stringifyExprKind(op) << "\n"; });
  });
}

void FunctionTypeNode::print(raw_indented_ostream &os) const {
  printBlock(os, "FunctionType", [&] {
    printArgumentList(os, "params", params);
    printArgumentList(os, "args", args);
    printResult(os, result);
    printEffects(os, effects);
    printField(os, "originExpr", originExpr, "<none>");
    printList(os, "constraints", constraints,
              [&](const ParsedConstraint &c) { c.print(os); });
  });
}

void GeneratorTypeNode::print(raw_indented_ostream &os) const {
  printBlock(os, "GeneratorType", [&] {
    printArgumentList(os, "params", params);
    printField(os, "body", body, "<none>");
  });
}

void LambdaNode::print(raw_indented_ostream &os) const {
  printBlock(os, "Lambda", [&] {
    printArgumentList(os, "params", params);
    printArgumentList(os, "args", args);
    printResult(os, result);
    printEffects(os, effects);
    // Captures appear only as a count, with a note when the list was explicit, so two lambdas that
    // capture different names can give the same line.
    os << "captures: " << captures.size()
       << (hasExplicitCaptures ? " (explicit)" : "") << "\n";
    printField(os, "body", body, "<none>");
  });
}

void MagicFunctionNode::print(raw_indented_ostream &os) const {
  printBlock(os, "MagicFunction", [&] {
    // Several kinds share this class, so the header alone wouldn't say which function it is.
    os << "kind: " << stringifyExprKind(getKind()) << "\n";
    printNodeList(os, "subExprs", subExprs);
  });
}

void UnaryOpNode::print(raw_indented_ostream &os) const {
  printBlock(os, "UnaryOp", [&] {
    os << "kind: " << stringifyExprKind(getKind()) << "\n";
    printField(os, "subExpr", subExpr);
  });
}

void BinOpNode::print(raw_indented_ostream &os) const {
  printBlock(os, "BinOp", [&] {
    os << "kind: " << stringifyExprKind(getKind()) << "\n";
    printField(os, "lhs", lhs);
    printField(os, "rhs", rhs);
  });
}

void IfElseOpNode::print(raw_indented_ostream &os) const {
  // The fields follow the source order of "a if c else b": the true value, the condition, then the
  // false value.
  printBlock(os, "IfElseOp", [&] {
    printField(os, "trueExpr", trueExpr);
    printField(os, "condExpr", condExpr);
    printField(os, "falseExpr", falseExpr);
  });
}
