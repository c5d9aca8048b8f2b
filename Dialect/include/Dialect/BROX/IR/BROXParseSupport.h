//===- BROXParseSupport.h - Custom forms' attribute checks ------*- C++ -*-===//
//
// What the hand-written parsers of the core dialect and of the dialects
// built on it share.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXPARSESUPPORT_H
#define BROX_BROXDIALECT_BROXPARSESUPPORT_H

#include "mlir/IR/OpImplementation.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/StringRef.h"

namespace Q::BROX::detail {

/// Rejects an inherent attribute that the custom form writes outside the
/// attribute dictionary and that the dictionary gives again: the dictionary
/// entry would silently replace the written one. Reported at `dictLoc`.
mlir::ParseResult
rejectAttrsGivenTwice(mlir::OpAsmParser &parser, llvm::SMLoc dictLoc,
                      const mlir::NamedAttrList &attributes,
                      llvm::ArrayRef<llvm::StringRef> written);

} // namespace Q::BROX::detail

#endif // BROX_BROXDIALECT_BROXPARSESUPPORT_H
