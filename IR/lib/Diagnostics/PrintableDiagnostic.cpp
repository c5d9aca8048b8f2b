//===- PrintableDiagnostic.cpp - Diagnostics safe for a terminal ----------===//

#include "IR/Diagnostics/PrintableDiagnostic.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/ConvertUTF.h"
#include "llvm/Support/Format.h"
#include "llvm/Support/Unicode.h"
#include "llvm/Support/WithColor.h"
#include "llvm/Support/raw_ostream.h"

#include <algorithm>
#include <vector>

using namespace Q;

namespace {

/// The length of the piece of `text` at `i` that is kept as it is: a
/// printable ASCII byte, tab or line feed (a message may span lines), or a
/// valid UTF-8 sequence that is not a C1 control. Zero for a byte that must be
/// escaped.
size_t keptLength(llvm::StringRef text, size_t i) {
  auto byte = static_cast<unsigned char>(text[i]);
  if (byte < 0x80)
    return (byte >= 0x20 && byte != 0x7f) || byte == '\t' || byte == '\n' ? 1
                                                                          : 0;
  unsigned length = llvm::getNumBytesForUTF8(byte);
  if (length < 2 || i + length > text.size())
    return 0;
  auto *begin = reinterpret_cast<const llvm::UTF8 *>(text.data() + i);
  if (!llvm::isLegalUTF8Sequence(begin, begin + length))
    return 0;
  // U+0080 to U+009F: some terminals take these for escape sequences.
  if (byte == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0)
    return 0;
  return length;
}

/// Escapes `text` and records, for every byte offset of it and for its
/// end, the offset it lands at.
std::string escape(llvm::StringRef text, std::vector<unsigned> *columns) {
  std::string out;
  out.reserve(text.size());
  if (columns)
    columns->assign(text.size() + 1, 0);
  llvm::raw_string_ostream os(out);
  for (size_t i = 0; i < text.size();) {
    size_t kept = keptLength(text, i);
    if (columns)
      for (size_t j = 0; j < std::max<size_t>(kept, 1); ++j)
        (*columns)[i + j] = out.size();
    if (kept) {
      out.append(text.data() + i, kept);
      i += kept;
      continue;
    }
    os << "\\x"
       << llvm::format_hex_no_prefix(static_cast<unsigned char>(text[i]), 2);
    ++i;
  }
  if (columns)
    columns->back() = out.size();
  return out;
}

} // namespace

bool Q::hasControlBytes(llvm::StringRef text) {
  for (size_t i = 0; i < text.size();) {
    size_t kept = keptLength(text, i);
    if (!kept)
      return true;
    i += kept;
  }
  return false;
}

std::string Q::escapeControlBytes(llvm::StringRef text) {
  return escape(text, nullptr);
}

llvm::SMDiagnostic Q::makePrintable(const llvm::SMDiagnostic &diag) {
  auto fixItsClean = [&] {
    return llvm::all_of(diag.getFixIts(), [](const llvm::SMFixIt &fixIt) {
      return !hasControlBytes(fixIt.getText());
    });
  };
  if (!hasControlBytes(diag.getFilename()) &&
      !hasControlBytes(diag.getMessage()) &&
      !hasControlBytes(diag.getLineContents()) && fixItsClean())
    return diag;

  std::vector<unsigned> columns;
  std::string line = escape(diag.getLineContents(), &columns);
  auto moved = [&](long column) -> int {
    if (column < 0)
      return static_cast<int>(column);
    return static_cast<int>(
        columns[std::min<size_t>(column, columns.size() - 1)]);
  };
  int column = moved(diag.getColumnNo());

  llvm::SmallVector<std::pair<unsigned, unsigned>, 4> ranges;
  for (auto [first, last] : diag.getRanges())
    ranges.emplace_back(moved(first), moved(last));

  // LLVM places a fix-it by its distance from the excerpt's start, which it
  // takes to be the diagnostic's position less its column; the escaped
  // excerpt is longer, so the fix-its move with it.
  auto movedLoc = [&](llvm::SMLoc loc) {
    const char *at = diag.getLoc().getPointer();
    if (!at || !loc.getPointer() || diag.getColumnNo() < 0)
      return loc;
    long offset = (loc.getPointer() - at) + diag.getColumnNo();
    if (offset < 0 || static_cast<size_t>(offset) >= columns.size())
      return loc;
    return llvm::SMLoc::getFromPointer(
        at + (static_cast<long>(columns[offset]) - column));
  };
  llvm::SmallVector<llvm::SMFixIt, 2> fixIts;
  for (const llvm::SMFixIt &fixIt : diag.getFixIts())
    fixIts.emplace_back(llvm::SMRange(movedLoc(fixIt.getRange().Start),
                                      movedLoc(fixIt.getRange().End)),
                        escapeControlBytes(fixIt.getText()));

  static const llvm::SourceMgr noSources;
  const llvm::SourceMgr *sourceMgr = diag.getSourceMgr();
  return llvm::SMDiagnostic(sourceMgr ? *sourceMgr : noSources, diag.getLoc(),
                            escapeControlBytes(diag.getFilename()),
                            diag.getLineNo(), column, diag.getKind(),
                            escapeControlBytes(diag.getMessage()), line, ranges,
                            fixIts);
}

namespace {

void printIncludeStack(const llvm::SourceMgr &sourceMgr, llvm::SMLoc loc,
                       llvm::raw_ostream &os) {
  if (!loc.isValid())
    return;
  unsigned bufferId = sourceMgr.FindBufferContainingLoc(loc);
  if (!bufferId)
    return;
  printIncludeStack(sourceMgr, sourceMgr.getParentIncludeLoc(bufferId), os);
  os << "Included from "
     << escapeControlBytes(
            sourceMgr.getMemoryBuffer(bufferId)->getBufferIdentifier())
     << ":" << sourceMgr.FindLineNumber(loc, bufferId) << ":\n";
}

} // namespace

void Q::printPrintableDiagnostic(const llvm::SMDiagnostic &diag, void *) {
  llvm::raw_ostream &os = llvm::errs();
  if (const llvm::SourceMgr *sourceMgr = diag.getSourceMgr();
      sourceMgr && diag.getLoc().isValid())
    if (unsigned bufferId = sourceMgr->FindBufferContainingLoc(diag.getLoc()))
      printIncludeStack(*sourceMgr, sourceMgr->getParentIncludeLoc(bufferId),
                        os);
  printDiagnostic(diag, /*progName=*/nullptr, os, /*showColors=*/true);
}

namespace {

constexpr unsigned kTabStop = 8;

/// The terminal column each byte of `line` starts at, and after the last
/// byte the line's width. A character of several bytes takes the columns a
/// terminal gives it (two for most East Asian ones), a tab reaches the next
/// tab stop.
std::vector<unsigned> displayColumns(llvm::StringRef line) {
  std::vector<unsigned> columns(line.size() + 1, 0);
  unsigned column = 0;
  for (size_t i = 0; i < line.size();) {
    auto byte = static_cast<unsigned char>(line[i]);
    size_t length = byte < 0x80
                        ? 1
                        : std::clamp<size_t>(llvm::getNumBytesForUTF8(byte), 1,
                                             line.size() - i);
    for (size_t j = 0; j < length; ++j)
      columns[i + j] = column;
    if (byte == '\t') {
      column += kTabStop - column % kTabStop;
    } else if (byte < 0x80) {
      ++column;
    } else {
      int width = llvm::sys::unicode::columnWidthUTF8(line.substr(i, length));
      column += width < 0 ? 1 : width;
    }
    i += length;
  }
  columns.back() = column;
  return columns;
}

/// The excerpt of a diagnostic whose line holds characters of more than one
/// byte: LLVM then prints the line alone, as it places carets by byte. Here
/// the caret, the ranges and the fix-its go under the characters they
/// mark, by terminal column.
void printMultibyteExcerpt(const llvm::SMDiagnostic &diag,
                           llvm::raw_ostream &os, bool showColors) {
  llvm::StringRef line = diag.getLineContents();
  std::vector<unsigned> columns = displayColumns(line);
  auto at = [&](size_t byte) { return columns[std::min(byte, line.size())]; };

  std::string caretLine(columns.back() + 1, ' ');
  auto mark = [&](unsigned from, unsigned to) {
    if (from < to)
      std::fill(caretLine.begin() + std::min<size_t>(from, caretLine.size()),
                caretLine.begin() + std::min<size_t>(to, caretLine.size()),
                '~');
  };
  for (auto [first, last] : diag.getRanges())
    mark(at(first), at(last));

  // As LLVM lays out fix-its: each text at the start of its range, pushed
  // past the one before it with a blank where they would overlap.
  std::string fixItLine;
  const char *lineStart = diag.getLoc().getPointer();
  if (lineStart)
    lineStart -= diag.getColumnNo();
  unsigned previousEnd = 0;
  for (const llvm::SMFixIt &fixIt : diag.getFixIts()) {
    llvm::StringRef text = fixIt.getText();
    llvm::SMRange range = fixIt.getRange();
    if (!lineStart || text.find_first_of("\n\r\t") != llvm::StringRef::npos ||
        range.Start.getPointer() > lineStart + line.size() ||
        range.End.getPointer() < lineStart)
      continue;
    auto byteOf = [&](llvm::SMLoc loc) -> size_t {
      return std::clamp<long>(loc.getPointer() - lineStart, 0,
                              static_cast<long>(line.size()));
    };
    unsigned first = at(byteOf(range.Start));
    unsigned hint = first < previousEnd ? previousEnd + 1 : first;
    // Hints only move right, so the line grows at its end.
    fixItLine.append(hint - previousEnd, ' ');
    fixItLine += text;
    int width = llvm::sys::unicode::columnWidthUTF8(text);
    previousEnd = hint + (width < 0 ? text.size() : width);
    mark(first, at(byteOf(range.End)));
  }

  caretLine[at(diag.getColumnNo())] = '^';
  caretLine.erase(caretLine.find_last_not_of(' ') + 1);

  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\t')
      os.indent(columns[i + 1] - columns[i]);
    else
      os << line[i];
  }
  os << '\n';
  {
    llvm::WithColor caret(os, llvm::raw_ostream::GREEN, /*Bold=*/true,
                          /*BG=*/false,
                          showColors ? llvm::ColorMode::Auto
                                     : llvm::ColorMode::Disable);
    caret << caretLine << '\n';
  }
  if (!fixItLine.empty())
    os << fixItLine << '\n';
}

} // namespace

void Q::printDiagnostic(const llvm::SMDiagnostic &diag, const char *progName,
                        llvm::raw_ostream &os, bool showColors) {
  llvm::SMDiagnostic printable = makePrintable(diag);
  // A line longer than this is not quoted: every diagnostic on it would
  // repeat it whole, so many of them on one long generated line would grow
  // the output as the square of its length.
  constexpr size_t kLongestQuotedLine = 4096;
  bool quoted = diag.getLineContents().size() <= kLongestQuotedLine;
  bool multibyte = printable.getLineNo() != -1 &&
                   printable.getColumnNo() != -1 &&
                   !llvm::isASCII(printable.getLineContents());
  if (quoted && printable.getColumnNo() == diag.getColumnNo() && !multibyte) {
    printable.print(progName, os, showColors, /*ShowKindLabel=*/true,
                    /*ShowLocation=*/true);
    return;
  }
  // The location as LLVM writes it, with the column in the source.
  {
    llvm::WithColor location(os, llvm::raw_ostream::SAVEDCOLOR, /*Bold=*/true,
                             /*BG=*/false,
                             showColors ? llvm::ColorMode::Auto
                                        : llvm::ColorMode::Disable);
    if (progName && progName[0])
      location << progName << ": ";
    if (!printable.getFilename().empty()) {
      location << (printable.getFilename() == "-" ? llvm::StringRef("<stdin>")
                                                  : printable.getFilename());
      if (printable.getLineNo() != -1) {
        location << ':' << printable.getLineNo();
        if (diag.getColumnNo() != -1)
          location << ':' << (diag.getColumnNo() + 1);
      }
      location << ": ";
    }
  }
  if (quoted && !multibyte) {
    printable.print(/*ProgName=*/nullptr, os, showColors,
                    /*ShowKindLabel=*/true, /*ShowLocation=*/false);
    return;
  }
  // The kind and the message as LLVM prints them, the excerpt our own.
  llvm::SMDiagnostic(printable.getFilename(), printable.getKind(),
                     printable.getMessage())
      .print(/*ProgName=*/nullptr, os, showColors, /*ShowKindLabel=*/true,
             /*ShowLocation=*/false);
  if (quoted)
    printMultibyteExcerpt(printable, os, showColors);
}
