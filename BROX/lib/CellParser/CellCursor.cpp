//===- CellCursor.cpp - Cursor positions in a cell's text -----------------===//

#include "BROX/CellParser/CellCursor.h"

#include "llvm/ADT/STLExtras.h"

#include <algorithm>

using namespace kelvo;

// Converts a cursor between code points and UTF-8 byte offsets by telling lead bytes from
// continuation bytes (0x80 to 0xBF), with positions past the end clamped to it.
static bool startsCodePoint(char byte) {
  auto value = static_cast<unsigned char>(byte);
  return value < 0x80 || value > 0xBF;
}

size_t kelvo::codePointToByteOffset(llvm::StringRef text, int64_t cursor) {
  if (cursor <= 0 || text.empty())
    return 0;
  size_t offset = 0;
  for (int64_t step = 0; step < cursor && offset < text.size(); ++step) {
    ++offset;
    // Skipping the continuation bytes keeps the offset on a code point boundary: in "éa", cursor 1
    // gives offset 2.
    while (offset < text.size() && !startsCodePoint(text[offset]))
      ++offset;
  }
  return offset;
}

int64_t kelvo::byteOffsetToCodePoint(llvm::StringRef text, size_t offset) {
  llvm::StringRef before = text.take_front(std::min(offset, text.size()));
  // An offset inside a code point counts that one too, as its lead byte lies before it: offset 1
  // in "é" gives 1.
  return llvm::count_if(before, startsCodePoint);
}
