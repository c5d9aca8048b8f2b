//===- REPLWrapper.cpp - A REPL expression as a module source -------------===//
//
// The front end parses modules only, so a REPL expression is split into its
// declaration lines and its statement lines, and the statements are put into
// a generated body function behind a fixed frame of declarations. Each copied
// user line is recorded in the expression's location mapper.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnTooling/REPLText.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/FormatVariadic.h"

#include <algorithm>
#include <optional>

using namespace Q;
using namespace Q::detail;

const char *const Q::detail::kEntryPointEndMarker =
    "## End Wrapped Zarn REPL EntryPoint ##\n";

const char *const Q::detail::kFirstExpressionImports =
    "from std.memory import Pointer as __zarn_repl_UnsafePointer\n"
    "from std.python.python import Python as __zarn_repl_Python\n"
    "from std.memory import UnsafePointer\n";

bool Q::detail::matchesAnyPrefix(llvm::StringRef text,
                                 std::initializer_list<const char *> prefixes) {
  for (const char *prefix : prefixes)
    if (text.starts_with(prefix))
      return true;
  return false;
}

bool Q::detail::isFunctionOrStructDeclaration(llvm::StringRef line) {
  // Every top-level declaration with a body: one left among the statements
  // would declare nothing the next expression could name.
  return matchesAnyPrefix(line, {"fn ", "def ", "struct ", "trait ",
                                 "__extension ", "async def ", "async fn "});
}

size_t Q::detail::skipStringLiteral(llvm::StringRef text, size_t open) {
  llvm::StringRef quote = text.substr(open, 1);
  llvm::StringRef triple = text.substr(open, 3);
  if (triple.size() < 3 || triple.find_first_not_of(quote) != triple.npos)
    triple = {};
  size_t i = open + (triple.empty() ? 1 : 3);
  while (i < text.size()) {
    char c = text[i];
    if (c == '\\') {
      // A line end that follows goes with it, "\r\n" as a whole.
      i += text.substr(i + 1).starts_with("\r\n") ? 3 : 2;
      continue;
    }
    if (c == '\n' && triple.empty())
      return i;
    if (triple.empty() ? c == quote.front()
                       : text.substr(i).starts_with(triple))
      return i + (triple.empty() ? 1 : 3);
    ++i;
  }
  return text.size();
}

std::vector<llvm::StringRef>
Q::detail::splitDedentedLines(llvm::StringRef text) {
  static constexpr llvm::StringLiteral kLineEnds = "\n\v\f\r";
  std::vector<llvm::StringRef> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == '"' || c == '\'') {
      i = skipStringLiteral(text, i);
    } else if (c == '#') {
      // What a comment holds is no string.
      i = std::min(text.find_first_of(kLineEnds, i), text.size());
    } else if (kLineEnds.contains(c)) {
      // A line ends where the lexer ends one, so that a form feed before a
      // line's indentation counts as in a file; "\r\n" is one end.
      lines.push_back(text.slice(start, i));
      i += text.substr(i).starts_with("\r\n") ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  lines.push_back(text.substr(start));

  static constexpr llvm::StringLiteral kIndentChars = " \t\n\v\f\r";
  std::optional<size_t> common;
  for (llvm::StringRef line : lines) {
    if (line.empty())
      continue;
    size_t indent = std::min(line.find_first_not_of(kIndentChars), line.size());
    common = common ? std::min(*common, indent) : indent;
  }
  if (common && *common > 0)
    for (llvm::StringRef &line : lines)
      if (!line.empty())
        line = line.drop_front(*common);
  return lines;
}

namespace {

using LineList = llvm::SmallVector<llvm::StringRef, 3>;

/// Splits the text into lines and removes the common indentation and the
/// "%#" markers. Every line stays a view into `exprText`.
std::vector<llvm::StringRef> prepareLines(llvm::StringRef exprText) {
  std::vector<llvm::StringRef> lines = splitDedentedLines(exprText);
  for (llvm::StringRef &line : lines) {
    if (line.size() >= 2 && line.starts_with("%#")) {
      line = line.drop_front(2);
      if (line.starts_with(" "))
        line = line.drop_front(1);
    }
  }
  return lines;
}

/// The word "comptime" opens a declaration; a name that merely begins with
/// it does not.
bool startsComptimeDeclaration(llvm::StringRef line) {
  if (!line.starts_with("comptime"))
    return false;
  llvm::StringRef rest = line.drop_front(8);
  return rest.empty() || rest.front() == ' ' || rest.front() == '\t';
}

/// Follows the brackets and the header's colon over the lines of a
/// declaration header. String literals and comments are skipped, so what
/// they hold does not count; no line ends inside a string
/// (`splitDedentedLines`).
class HeaderScanner {
public:
  explicit HeaderScanner(bool hasBody) : openHeader(hasBody) {}

  void scanLine(llvm::StringRef line) {
    for (size_t i = 0; i < line.size(); ++i) {
      switch (line[i]) {
      case '"':
      case '\'':
        i = skipStringLiteral(line, i) - 1;
        break;
      case '#':
        return;
      case '(':
      case '[':
        ++depth;
        break;
      case ')':
      case ']':
        --depth;
        break;
      case ':':
        if (depth == 0) {
          openHeader = false;
          return;
        }
        break;
      default:
        break;
      }
    }
  }

  bool isComplete() const { return depth == 0 && !openHeader; }

private:
  long depth = 0;
  bool openHeader;
};

/// Sorts the prepared lines into statements and declarations.
void classifyLines(llvm::ArrayRef<llvm::StringRef> lines, LineList &bodyLines,
                   LineList &declLines) {
  size_t i = 0;
  while (i < lines.size()) {
    llvm::StringRef line = lines[i];
    if (line.empty()) {
      ++i;
      continue;
    }
    if (line.front() == '@' || line.starts_with("import ")) {
      declLines.push_back(line);
      ++i;
      continue;
    }
    bool hasBody = isFunctionOrStructDeclaration(line);
    if (!hasBody && !matchesAnyPrefix(line, {"from ", "alias "}) &&
        !startsComptimeDeclaration(line)) {
      bodyLines.push_back(line);
      ++i;
      continue;
    }

    HeaderScanner scanner(hasBody);
    do {
      scanner.scanLine(lines[i]);
      declLines.push_back(lines[i]);
      ++i;
    } while (!scanner.isComplete() && i < lines.size());
    if (!scanner.isComplete() || !hasBody)
      continue;
    while (i < lines.size() &&
           (lines[i].empty() || lines[i].front() == ' ' ||
            lines[i].front() == '\t' || lines[i].front() == '#')) {
      declLines.push_back(lines[i]);
      ++i;
    }
  }
}

} // namespace

std::string Q::detail::wrapExpressionText(
    REPLLocMapper::ExprLocMapper &mapper, llvm::StringRef entryName,
    llvm::StringRef exprText,
    llvm::ArrayRef<std::pair<llvm::StringRef, mlir::Type>> persistentVars,
    bool isFirstExpression) {
  std::vector<llvm::StringRef> lines = prepareLines(exprText);
  LineList bodyLines, declLines;
  classifyLines(lines, bodyLines, declLines);

  std::string text;
  auto copyLine = [&](llvm::StringRef line) {
    if (!line.empty())
      mapper.addLine(line.data() - exprText.data(), text.size(), line.size());
    text += line;
    text += '\n';
  };
  auto typeAlias = [](llvm::StringRef name) {
    return llvm::formatv("__zarn_repl_persistent_var_type_{0}", name).str();
  };

  if (isFirstExpression)
    text += kFirstExpressionImports;
  text += "struct __zarn_repl_context__(Movable where False):\n";
  for (const auto &var : persistentVars)
    text +=
        llvm::formatv("  @__allow_legacy_any_origin_fields\n"
                      "  var `{0}`: __zarn_repl_UnsafePointer[mut=True, "
                      "__zarn_repl_UnsafePointer[mut=True, {1}, MutAnyOrigin], "
                      "MutAnyOrigin]\n",
                      var.first, typeAlias(var.first));
  if (persistentVars.empty())
    text += "  pass\n";
  text += "\n";

  text += "def ";
  text += entryName;
  text += "(mut __zarn_repl_arg: __zarn_repl_context__):\n  try:\n"
          "    __zarn_repl_expr_impl__(__zarn_repl_arg";
  for (const auto &var : persistentVars)
    text += llvm::formatv(", __zarn_repl_arg.`{0}`[][]", var.first);
  text += ")\n  except error:\n    print(\"Error:\", error)\n\n";

  text += "def __zarn_repl_expr_impl__(mut __zarn_repl_arg: "
          "__zarn_repl_context__";
  for (const auto &var : persistentVars)
    text += llvm::formatv(", mut `{0}`: {1}", var.first, typeAlias(var.first));
  text += ") raises -> None:\n";
  text += "  var __zarn_repl_expr_failed = True\n  @__parameter\n"
          "  def __zarn_repl_expr_body__() raises -> None:\n";
  for (llvm::StringRef line : bodyLines) {
    text += "    ";
    copyLine(line);
  }
  text += "    pass\n";
  text += "  __zarn_repl_expr_body__()\n  __zarn_repl_expr_failed = False\n";
  text += kEntryPointEndMarker;
  for (llvm::StringRef line : declLines)
    copyLine(line);
  return text;
}
