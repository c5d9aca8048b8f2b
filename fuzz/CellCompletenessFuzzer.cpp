//===- CellCompletenessFuzzer.cpp - Cell completeness at every cursor -----===//
//
// The input is a cell. Every prefix of it, one per byte cursor, is checked
// for completeness: the answer is one of the three statuses, only an
// incomplete cell suggests an indent, that indent is spaces only and at
// least one step deep, and nothing reaches the source manager's handler.
// The cursor conversions between code points and bytes are checked at every
// byte of the same text: counting code points is monotonic, and converting
// back lands on the next code-point boundary unless the text starts inside
// a sequence. At a few cursors, and beyond the end, the completion range is
// the partial name before the clamped cursor.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "BROX/CellParser/CellCursor.h"
#include "BROX/CellParser/InteractiveParser.h"
#include "BROX/ToolCommon/CompilationOptions.h"

#include "mlir/IR/MLIRContext.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/SourceMgr.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

void require(bool condition, const char *message) {
  if (!condition) {
    llvm::errs() << "cell-completeness: " << message << "\n";
    std::abort();
  }
}

/// Each check adds a buffer to the parser's source manager, so the parser
/// and its context are made anew every so many inputs.
class Checker {
public:
  kelvo::InteractiveParser &get() {
    if (!parser || ++used == kInputsPerParser) {
      parser.reset();
      context = std::make_unique<mlir::MLIRContext>();
      parser.emplace(*context, options, std::vector<std::string>());
      parser->getSourceManager().setDiagHandler(
          [](const llvm::SMDiagnostic &diag, void *) {
            llvm::errs() << diag.getMessage() << "\n";
            require(false, "a completeness check reported a diagnostic");
          });
      used = 0;
    }
    return *parser;
  }

private:
  static constexpr unsigned kInputsPerParser = 8;
  const Q::BROX::CompilationOptions options{
      0,
      Q::BROX::CompilationOptions::DebugInfoLevel::None,
      std::nullopt,
      Q::Sanitizers::None,
      "x86_64-unknown-linux-gnu",
      "x86-64",
      "",
      "",
      20,
      false,
      Q::BROX::CompilationOptions::ErrorVerboseLevel::SimpleParams,
      1,
      Q::BROX::CompilationOptions::DebugInfoLanguage::Zarn,
      "",
      {}};
  std::unique_ptr<mlir::MLIRContext> context;
  std::optional<kelvo::InteractiveParser> parser;
  unsigned used = 0;
};

void checkAnswer(const kelvo::CompletenessResult &result) {
  switch (result.status) {
  case kelvo::CompletenessStatus::Complete:
  case kelvo::CompletenessStatus::Invalid:
    require(result.indent.empty(), "a cell that is not incomplete indents");
    return;
  case kelvo::CompletenessStatus::Incomplete:
    require(result.indent.size() >= 2, "an incomplete cell indents too little");
    require(result.indent.find_first_not_of(' ') == std::string::npos,
            "an indent holds more than spaces");
    return;
  }
  require(false, "an unknown completeness status");
}

void checkCursors(llvm::StringRef text) {
  int64_t previous = 0;
  for (size_t offset = 0; offset <= text.size(); ++offset) {
    int64_t cursor = kelvo::byteOffsetToCodePoint(text, offset);
    require(cursor == previous || cursor == previous + 1,
            "code points are not counted one by one");
    previous = cursor;
    size_t back = kelvo::codePointToByteOffset(text, cursor);
    if (cursor == 0) {
      require(back == 0, "cursor 0 is not the start");
      continue;
    }
    // The walk to a byte begins at byte 0 whatever it holds, while the count
    // skips continuation bytes there; a protocol text, valid UTF-8, never
    // starts with one.
    if (static_cast<unsigned char>(text.front()) >= 0x80 &&
        static_cast<unsigned char>(text.front()) <= 0xBF)
      continue;
    require(back >= offset && back <= text.size(),
            "a code point lies before its byte");
    for (size_t between = offset + 1; between < back; ++between)
      require(kelvo::byteOffsetToCodePoint(text, between) == cursor,
              "converting back skipped a code point");
  }
  require(kelvo::codePointToByteOffset(text, previous + 1) == text.size(),
          "a cursor beyond the end is not the end");
  require(kelvo::byteOffsetToCodePoint(text, text.size() + 1) == previous,
          "an offset beyond the end is not clamped");
}

bool isIdentifierChar(char c) {
  return llvm::isAlnum(c) || c == '_' || c == '$';
}

/// The range to replace is the partial name before the clamped cursor.
void checkCompletionRange(kelvo::InteractiveParser &parser,
                          llvm::StringRef text, size_t cursor) {
  kelvo::CompletionResult result = parser.complete(text, cursor);
  require(result.cursorEnd == std::min(cursor, text.size()),
          "the completion range does not end at the clamped cursor");
  require(result.cursorStart <= result.cursorEnd,
          "the completion range ends before it starts");
  for (size_t i = result.cursorStart; i < result.cursorEnd; ++i)
    require(isIdentifierChar(text[i]),
            "the completion range holds more than a name");
  require(result.cursorStart == 0 ||
              !isIdentifierChar(text[result.cursorStart - 1]),
          "the completion range starts inside a name");
  for (const kelvo::CompletionItem &item : result.items)
    require(item.kind <= 7, "a completion kind out of range");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Every cursor lexes its prefix again.
  if (size > 2048)
    return 0;
  static Checker checker;
  kelvo::InteractiveParser &parser = checker.get();
  llvm::StringRef text = Q::Fuzz::asText(data, size);
  for (size_t cursor = 0; cursor <= size; ++cursor)
    checkAnswer(parser.isComplete(text.take_front(cursor)));
  kelvo::CompletenessResult first = parser.isComplete(text);
  kelvo::CompletenessResult second = parser.isComplete(text);
  require(first.status == second.status && first.indent == second.indent,
          "the same cell got two answers");
  checkCursors(text);
  // A completion parses the whole cell, so only a few cursors are tried.
  if (size <= 256) {
    for (size_t cursor = 0; cursor <= size; cursor += 64)
      checkCompletionRange(parser, text, cursor);
    checkCompletionRange(parser, text, size);
    checkCompletionRange(parser, text, size + 1);
  }
  return 0;
}
