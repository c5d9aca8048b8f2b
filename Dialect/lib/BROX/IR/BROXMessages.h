//===- BROXMessages.h - Pieces of diagnostic text of the core dialect -----===//
//
// Text that several files of the dialect put into their messages. Private
// to this library.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_LIB_BROXDIALECT_BROXMESSAGES_H
#define BROX_LIB_BROXDIALECT_BROXMESSAGES_H

#include "Dialect/BROX/IR/BROXSymbolSlots.h"
#include "Support/ErrorOr.h"

#include "mlir/IR/Attributes.h"
#include "mlir/IR/Types.h"
#include "llvm/Support/raw_ostream.h"

#include <string>

namespace Q::BROX {

/// What `node` (a type or an attribute) prints, for messages that show it
/// without the quotes MLIR's diagnostics would put around it.
template <typename T> std::string printedText(T node) {
  std::string text;
  llvm::raw_string_ostream os(text);
  os << node;
  return text;
}

} // namespace Q::BROX

#endif // BROX_LIB_BROXDIALECT_BROXMESSAGES_H
