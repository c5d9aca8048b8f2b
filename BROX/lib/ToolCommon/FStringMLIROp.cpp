//===- FStringMLIROp.cpp - Operations written as f-string templates -------===//
//
// The template is made a function body, parsed with MLIR's own parser and
// its one operation moved out: operands are the wrapper's block arguments
// while it parses, so the template's text needs no names of the caller's.
//
//===----------------------------------------------------------------------===//

#include "BROX/ToolCommon/FStringMLIROp.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/FoldUtils.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Verifier.h"
#include "mlir/Parser/Parser.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/Twine.h"

using namespace mlir;

namespace Q::BROX {

// Turns a textual template into one operation at the builder's insertion point. The scanner passes
// each percent sign outside string literals to a callback that fills in operand names and types,
// and the result is parsed inside a throwaway module. The operation found there is checked, tied
// to the real operands, verified and only then moved out. Each failing step returns null and
// leaves its reason in `errorText`.
llvm::StringRef getFStringParamsAttrName() { return "fstring_params"; }

// Copies `text` to `out` and lets the callback handle placeholders. The callback sees the text
// after the percent sign and returns how many characters of it were used, zero to keep the percent
// sign as plain text, or a negative number to stop the scan with false.
bool scanFStringTemplate(
    llvm::StringRef text, llvm::raw_ostream &out,
    llvm::function_ref<int64_t(llvm::StringRef rest, llvm::raw_ostream &out)>
        callback) {
  bool inString = false;
  for (size_t i = 0, e = text.size(); i < e; ++i) {
    char c = text[i];
    if (inString) {
      out << c;
      // A backslash copies the next character along with it, so an escaped quote does not end the
      // string. Percent signs inside strings never reach the callback.
      if (c == '"')
        inString = false;
      else if (c == '\\' && i + 1 < e)
        out << text[++i];
      continue;
    }
    if (c == '"') {
      out << c;
      inString = true;
      continue;
    }
    if (c != '%') {
      out << c;
      continue;
    }
    int64_t consumed = callback(text.substr(i + 1), out);
    if (consumed < 0)
      return false;
    // For `%arg<0>` the callback returns 6, which moves `i` onto the `>`; the loop's own increment
    // then steps past it.
    if (consumed == 0)
      out << c;
    else
      i += size_t(consumed);
  }
  return true;
}

namespace {

/// The decimal number of `digits` characters at the start of `text`, when
/// there is at least one digit and the number fits 64 bits.
std::optional<uint64_t> readIndex(llvm::StringRef text, size_t &digits) {
  digits = 0;
  while (digits < text.size() && llvm::isDigit(text[digits]))
    ++digits;
  uint64_t value = 0;
  // `getAsInteger` returns true when the number does not fit, so an overlong index is treated like
  // a missing one.
  if (digits == 0 || text.take_front(digits).getAsInteger(10, value))
    return std::nullopt;
  return value;
}

/// The placeholders `lowerFStringMLIROp` resolves; the scanner's callback.
int64_t substitutePlaceholders(llvm::StringRef rest, llvm::raw_ostream &out,
                               ValueRange operands, std::string &errorText) {
  size_t numOperands = operands.size();
  size_t digits = 0;
  // Has to come before the bare `type` check, which would reject `type_of` because an underscore
  // is not a letter. Text that does not match the full form returns zero and is left for the MLIR
  // parser to judge.
  if (rest.size() >= 11 && rest.starts_with("type_of(arg")) {
    llvm::StringRef tail = rest.drop_front(11);
    if (!tail.consume_front("<"))
      return 0;
    std::optional<uint64_t> index = readIndex(tail, digits);
    if (!index || !tail.drop_front(digits).starts_with(">)"))
      return 0;
    // A well-formed placeholder with a bad index is an error, unlike malformed text: with two
    // operands, index 2 stops the scan.
    if (*index >= numOperands) {
      errorText =
          ("%type_of(arg<" + llvm::Twine(*index) + ">) out of range (have " +
           llvm::Twine(numOperands) + " operands)")
              .str();
      return -1;
    }
    out << operands[*index].getType();
    // The 14 counts the 11 characters of `type_of(arg` plus `<` and `>)`.
    return int64_t(14 + digits);
  }
  if (rest.size() >= 3 && rest.starts_with("arg")) {
    llvm::StringRef tail = rest.drop_front(3);
    if (!tail.consume_front("<"))
      return 0;
    std::optional<uint64_t> index = readIndex(tail, digits);
    if (!index || !tail.drop_front(digits).starts_with(">"))
      return 0;
    if (*index >= numOperands) {
      errorText = ("%arg<" + llvm::Twine(*index) + "> out of range (have " +
                   llvm::Twine(numOperands) + " operands)")
                      .str();
      return -1;
    }
    // Writes the name that `buildWrapper` gives the matching block argument, so `%arg<2>` becomes
    // `%arg2`. The two spellings must stay in step.
    out << "%arg" << *index;
    return int64_t(5 + digits);
  }
  if (rest.size() >= 4 && rest.starts_with("type")) {
    // Only `type` as a whole word is refused: `%types` stays an ordinary value name, while `%type`
    // at the end or before a digit or punctuation is an error.
    if (rest.size() == 4 || !llvm::isAlpha(rest[4])) {
      errorText = "`%type` placeholder is no longer supported; inline the "
                  "result type text directly or use `%{type_of(name)}`";
      return -1;
    }
    return 0;
  }
  return 0;
}

/// The wrapper function whose body is the substituted template.
std::string buildWrapper(ValueRange operands, llvm::StringRef body) {
  std::string text;
  llvm::raw_string_ostream os(text);
  os << "brox.func @__zarn_inline_mlir_op(";
  for (auto [index, operand] : llvm::enumerate(operands)) {
    if (index)
      os << ", ";
    os << "%arg" << index << ": " << operand.getType();
  }
  // The closing return is the second operation that `findTemplateOp` counts on.
  os << ") {\n  " << body << "\n  brox.return\n}";
  return text;
}

/// The one operation of the wrapper's entry block, or the reason there is
/// none to use.
FailureOr<Operation *> findTemplateOp(ModuleOp container, const char *&reason) {
  auto wrapper = dyn_cast_or_null<FuncOp>(
      container.getBody()->empty() ? nullptr : &container.getBody()->front());
  if (!wrapper || wrapper.getBodyRegion().empty()) {
    reason = "no op";
    return failure();
  }
  Block &entry = wrapper.getBodyRegion().front();
  size_t numOps = entry.getOperations().size();
  // The count includes the wrapper's own return, so a template with one operation gives exactly
  // two.
  if (numOps < 2) {
    reason = "no op";
    return failure();
  }
  if (numOps > 2) {
    reason = "expected exactly one op";
    return failure();
  }
  Operation *op = &entry.front();
  // A template such as `brox.return` gets this far because the parser is told not to verify.
  if (op->hasTrait<OpTrait::IsTerminator>()) {
    reason = "f-string MLIR op cannot be a terminator";
    return failure();
  }
  return op;
}

} // namespace

Operation *lowerFStringMLIROp(OpBuilder &builder, Location location,
                              llvm::StringRef templateText, ValueRange operands,
                              TypeRange, std::string &errorText,
                              llvm::StringRef displayText) {
  std::string suffix =
      (" in f-string `" + (displayText.empty() ? templateText : displayText) +
       "`")
          .str();

  std::string body;
  llvm::raw_string_ostream bodyStream(body);
  if (!scanFStringTemplate(templateText, bodyStream,
                           [&](llvm::StringRef rest, llvm::raw_ostream &out) {
                             return substitutePlaceholders(rest, out, operands,
                                                           errorText);
                           })) {
    // The callback has already stored the reason; this adds which template it belongs to.
    errorText += suffix;
    return nullptr;
  }
  std::string wrapper = buildWrapper(operands, body);

  MLIRContext *context = builder.getContext();
  OwningOpRef<ModuleOp> container = ModuleOp::create(UnknownLoc::get(context));
  std::string captured;
  {
    // Only diagnostics of this thread: another may be parsing in the same
    // context meanwhile.
    ScopedThreadDiagnosticSilencer silencer(context, captured);
    // Verification is put off until the operation has its final operands and location.
    ParserConfig config(context, /*verifyAfterParse=*/false);
    if (failed(parseSourceString(wrapper, container->getBody(), config,
                                 /*sourceName=*/""))) {
      errorText = "failed to parse f-string MLIR op" + suffix + ": " + captured;
      return nullptr;
    }
  }

  const char *reason = nullptr;
  FailureOr<Operation *> found = findTemplateOp(*container, reason);
  if (failed(found)) {
    errorText = reason + suffix;
    return nullptr;
  }
  Operation *op = *found;
  Block *entry = op->getBlock();
  // Must happen before the move: the block arguments belong to the container and die with it when
  // this function returns.
  for (unsigned i = 0, e = std::min<unsigned>(entry->getNumArguments(),
                                              operands.size());
       i < e; ++i)
    entry->getArgument(i).replaceAllUsesWith(operands[i]);
  op->setLoc(location);
  // Drops anything the parser reported without failing, so that it does not show up in a verifier
  // error.
  captured.clear();
  {
    ScopedThreadDiagnosticSilencer silencer(context, captured);
    // Checked while the container still owns the operation, so on failure it is destroyed there
    // and the caller's block is unchanged.
    if (failed(verify(op))) {
      errorText =
          "failed to verify f-string MLIR op" + suffix + ": " + captured;
      return nullptr;
    }
  }
  // `remove` unlinks without destroying, unlike `erase`, so the operation outlives the container
  // and passes to the builder's block.
  op->remove();
  builder.insert(op);
  return op;
}

} // namespace Q::BROX
