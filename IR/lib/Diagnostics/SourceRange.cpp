//===- SourceRange.cpp - Source ranges and fix-its ------------------------===//

#include "IR/Diagnostics/SourceRange.h"
#include "IR/Diagnostics/Diags.h"

using namespace Q;

// Makes an insertion fix-it from an empty range at `loc`, first handing a valid location to the
// token-end adjuster if set.
FixIt FixIt::insertAfterToken(llvm::SMLoc loc, const llvm::Twine &text,
                              const Diags &diags) {
  if (loc.isValid() && diags.getTokenEndAdjuster())
    diags.getTokenEndAdjuster()(loc);
  return FixIt(SourceRange::getByteLevel(loc, loc), text);
}
