//===- CellCursor.h - Cursor positions in a cell's text ---------*- C++ -*-===//
//
// The notebook protocol counts a cursor in code points of the cell text;
// the session and the cell parser count bytes of its UTF-8. Both walks only
// look for bytes that start a code point (any byte but 0x80 to 0xBF), so
// text that is not valid UTF-8 still maps to a position inside it.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_CELLPARSER_CELLCURSOR_H
#define BROX_CELLPARSER_CELLCURSOR_H

#include "llvm/ADT/StringRef.h"

#include <cstddef>
#include <cstdint>

namespace kelvo {

/// The byte offset of the code point `cursor`: 0 for a cursor of zero or
/// less, the text's length for a cursor at or beyond its end.
size_t codePointToByteOffset(llvm::StringRef text, int64_t cursor);

/// The number of code points that start before byte `offset`, which is
/// clamped to the text's length.
int64_t byteOffsetToCodePoint(llvm::StringRef text, size_t offset);

} // namespace kelvo

#endif // BROX_CELLPARSER_CELLCURSOR_H
