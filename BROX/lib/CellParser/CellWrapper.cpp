//===- CellWrapper.cpp - A cell rewritten as a module source --------------===//
//
// A cell mixes module-level declarations with statements, so its lines are
// sorted: statements go into a generated cell function inside a `try`
// block, declarations follow it at module level. The function binds the
// persistent variables of earlier cells that its statements name to their
// slots, runs the statements in a function of its own that takes those
// variables as arguments, and moves the cell's new ones into slots of their
// own; the support module "kelvo" provides the slots, the persisting, the
// display and the error report.
//
//===----------------------------------------------------------------------===//

#include "BROX/CellParser/CellText.h"
#include "BROX/ZarnTooling/REPLText.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/StringSet.h"
#include "llvm/ADT/Twine.h"

#include <algorithm>

using namespace kelvo;
using namespace kelvo::detail;

std::vector<llvm::StringRef>
kelvo::detail::splitCellLines(llvm::StringRef code) {
  return Q::detail::splitDedentedLines(code);
}

namespace {

/// How a line opens a declaration, if it does.
enum class DeclStart { None, Plain, Colon };

DeclStart getDeclStart(llvm::StringRef line) {
  // Every declaration with a body that a source file may hold at its top
  // level, so that a cell accepts what a file accepts.
  for (llvm::StringRef prefix : {"fn ", "def ", "struct ", "trait ",
                                 "__extension ", "async def ", "async fn "})
    if (line.starts_with(prefix))
      return DeclStart::Colon;
  // A compile-time loop or branch is a statement, which runs where the
  // cell's statements run.
  if (line.starts_with("comptime for ") || line.starts_with("comptime if "))
    return DeclStart::None;
  // "comptime" needs nothing after it: a longer name that begins with it
  // is taken for a declaration as well.
  for (llvm::StringRef prefix : {"@", "from ", "alias ", "comptime"})
    if (line.starts_with(prefix))
      return DeclStart::Plain;
  return DeclStart::None;
}

/// Follows the brackets of a declaration header and its completing colon.
/// Braces and what string literals hold do not count, and a "#" ends the
/// line's scan.
struct HeaderScan {
  long depth = 0;
  bool sawColon = false;

  void scanLine(llvm::StringRef line) {
    for (size_t i = 0; i < line.size(); ++i) {
      char c = line[i];
      if (c == '"' || c == '\'') {
        i = Q::detail::skipStringLiteral(line, i) - 1;
        continue;
      }
      if (c == '#')
        return;
      if (c == '(' || c == '[') {
        ++depth;
      } else if (c == ')' || c == ']') {
        --depth;
      } else if (c == ':' && depth == 0) {
        sawColon = true;
        return;
      }
    }
  }
};

bool continuesBody(llvm::StringRef line) {
  if (line.empty())
    return true;
  // A control character before the indentation stays where it is, as in a
  // file, where the lexer reports it and nothing else.
  auto first = static_cast<unsigned char>(line.front());
  return first == ' ' || first == '\t' || first == '#' || first < 0x20 ||
         first == 0x7F;
}

} // namespace

CellLines
kelvo::detail::classifyCellLines(llvm::ArrayRef<llvm::StringRef> lines) {
  CellLines result;
  size_t i = 0;
  while (i < lines.size()) {
    llvm::StringRef line = lines[i];
    DeclStart start = getDeclStart(line);
    if (start == DeclStart::None) {
      if (line.starts_with("import "))
        result.declarations.push_back(line);
      else if (!line.empty())
        result.statements.push_back(line);
      ++i;
      continue;
    }

    HeaderScan scan;
    do {
      scan.scanLine(lines[i]);
      result.declarations.push_back(lines[i]);
      ++i;
    } while (
        i < lines.size() &&
        (scan.depth != 0 || (start == DeclStart::Colon && !scan.sawColon)));
    if (start != DeclStart::Colon)
      continue;
    while (i < lines.size() && continuesBody(lines[i])) {
      result.declarations.push_back(lines[i]);
      ++i;
    }
  }
  return result;
}

namespace {

/// Appends to the wrapper text and records every run of cell text.
class WrapperWriter {
public:
  explicit WrapperWriter(CellWrapper &out) : out(out) {}

  void generated(const llvm::Twine &text) { text.toVector(buffer); }

  void copied(llvm::StringRef cellText) {
    flush();
    if (!cellText.empty())
      out.sourceMap.add(cellText, out.text.size());
    out.text += cellText;
  }

  /// Where the next text written lands in the wrapper.
  size_t offset() const { return out.text.size() + buffer.size(); }

  void flush() {
    out.text.append(buffer.begin(), buffer.end());
    buffer.clear();
  }

private:
  CellWrapper &out;
  llvm::SmallString<128> buffer;
};

/// Whether a line contains position `p`: from its first character up to
/// just past its last one.
bool contains(llvm::StringRef line, const char *p) {
  return p >= line.begin() && p <= line.end();
}

/// The lines that hold the start and the end of `range`, when both are
/// statement lines in that order.
std::optional<std::pair<size_t, size_t>>
findDisplayLines(llvm::ArrayRef<llvm::StringRef> statements,
                 llvm::SMRange range) {
  const char *start = range.Start.getPointer();
  const char *end = range.End.getPointer();
  if (!start || !end || end < start)
    return std::nullopt;
  for (size_t first = 0; first < statements.size(); ++first) {
    if (!contains(statements[first], start))
      continue;
    for (size_t last = first; last < statements.size(); ++last)
      if (contains(statements[last], end) && (last != first || end >= start))
        return std::make_pair(first, last);
    return std::nullopt;
  }
  return std::nullopt;
}

bool isNameByte(char c) {
  return llvm::isAlnum(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

} // namespace

llvm::StringSet<>
kelvo::detail::collectMentionedNames(llvm::ArrayRef<llvm::StringRef> lines) {
  llvm::StringSet<> names;
  for (llvm::StringRef line : lines) {
    for (size_t i = 0; i < line.size();) {
      if (line[i] == '`') {
        size_t close = line.find('`', i + 1);
        if (close == llvm::StringRef::npos)
          break;
        names.insert(line.slice(i + 1, close));
        i = close + 1;
        continue;
      }
      if (!isNameByte(line[i])) {
        ++i;
        continue;
      }
      size_t end = i;
      while (end < line.size() && isNameByte(line[end]))
        ++end;
      names.insert(line.slice(i, end));
      i = end;
    }
  }
  return names;
}

CellWrapper kelvo::detail::writeCellWrapper(llvm::StringRef code,
                                            const CellWrapperInput &input) {
  CellLines lines = classifyCellLines(splitCellLines(code));
  std::optional<std::pair<size_t, size_t>> displayLines;
  if (input.displayRange)
    displayLines = findDisplayLines(lines.statements, *input.displayRange);

  CellWrapper out;
  out.displays = displayLines.has_value();
  WrapperWriter writer(out);
  // The support module's names come first so that the cell's own text ends
  // the module: a bracket it leaves open meets the end of input there, as
  // it would in a file.
  if (out.displays)
    writer.generated(
        "from kelvo import __kelvo_display as __kelvo_cell_display\n");
  if (!input.newNames.empty())
    writer.generated(
        "from kelvo import __kelvo_persist as __kelvo_cell_persist\n");
  writer.generated(
      "from kelvo import __kelvo_slot_array as __kelvo_cell_slots\n"
      "from kelvo import __kelvo_error as __kelvo_cell_error\n\n");
  writer.generated("def " + input.functionName +
                   "(__kelvo_slots: __kelvo_cell_slots):\n");
  // Only the variables the statements name are bound: binding every earlier
  // one would make each cell cost more than the one before it.
  // The names are looked up, not the variables gone through, for the same
  // reason.
  llvm::StringSet<> mentioned = collectMentionedNames(lines.statements);
  size_t activeCount = input.activeSlots ? input.activeSlots->size() : 0;
  std::vector<std::pair<size_t, llvm::StringRef>> bound;
  if (input.activeSlots)
    for (const auto &name : mentioned)
      if (auto found = input.activeSlots->find(name.getKey());
          found != input.activeSlots->end())
        bound.emplace_back(found->second, found->getKey());
  llvm::sort(bound);
  for (auto [slot, name] : bound) {
    out.boundSlots.push_back(slot);
    writer.generated("  ref `" + name + "` = __kelvo_slots[unsafe_offset=" +
                     llvm::Twine(slot) + "].unsafe_bitcast[__kelvo_var_type_" +
                     llvm::Twine(slot) + "]()[]\n");
  }
  // The statements run in a function that takes the bound variables as
  // arguments: each is then a place of its own to the lifetime check, so
  // a reference into one ends when that variable changes, as it would in
  // a program's function. The slots' references reach anything.
  if (!bound.empty()) {
    out.bodyName = (input.functionName + "_body").str();
    writer.generated("  " + out.bodyName + "(__kelvo_slots");
    for (auto [slot, name] : bound)
      writer.generated(", `" + name + "`");
    writer.generated(")\n\ndef " + out.bodyName +
                     "(__kelvo_slots: __kelvo_cell_slots");
    for (auto [slot, name] : bound)
      writer.generated(", mut `" + name + "`: __kelvo_var_type_" +
                       llvm::Twine(slot));
    writer.generated("):\n");
  }
  writer.generated("  try:\n");
  // The function's body and the `try` block hold the statements one level
  // deeper than a function's body in a file; the display call is one more
  // around the expression it shows.
  size_t statementsStart = writer.offset();
  size_t displayStart = 0;
  for (size_t i = 0; i < lines.statements.size(); ++i) {
    llvm::StringRef line = lines.statements[i];
    writer.generated("    ");
    if (displayLines && displayLines->first == i) {
      size_t at = input.displayRange->Start.getPointer() - line.begin();
      writer.copied(line.take_front(at));
      writer.generated("__kelvo_cell_display(");
      displayStart = writer.offset();
      line = line.drop_front(at);
    }
    if (displayLines && displayLines->second == i) {
      size_t at = input.displayRange->End.getPointer() - line.begin();
      writer.copied(line.take_front(at));
      out.deeperRuns.push_back({displayStart, writer.offset(), 2});
      writer.generated(")");
      line = line.drop_front(at);
    }
    writer.copied(line);
    writer.generated("\n");
  }
  out.deeperRuns.push_back({statementsStart, writer.offset(), 1});
  // A block of nothing but comments, blanks or NULs, which the lexer
  // reports on their own, is no block to the front end.
  if (llvm::all_of(lines.statements, [](llvm::StringRef line) {
        line = line.ltrim(llvm::StringRef(" \t\0", 3));
        return line.empty() || line.starts_with("#");
      }))
    writer.generated("    pass\n");
  size_t firstNewSlot = activeCount;
  for (size_t k = 0; k < input.newNames.size(); ++k) {
    writer.generated("    ");
    size_t start = writer.offset();
    writer.generated("__kelvo_cell_persist(__kelvo_slots, " +
                     llvm::Twine(firstNewSlot + k) + ", `" + input.newNames[k] +
                     "`^)");
    out.persistRanges.emplace_back(start, writer.offset());
    writer.generated("\n");
  }
  writer.generated("  except error:\n    __kelvo_cell_error(error)\n\n");
  writer.flush();
  out.declarationsStart = out.text.size();
  for (llvm::StringRef line : lines.declarations) {
    writer.copied(line);
    writer.generated("\n");
    out.declarations += line;
    out.declarations += '\n';
  }
  writer.flush();
  return out;
}
