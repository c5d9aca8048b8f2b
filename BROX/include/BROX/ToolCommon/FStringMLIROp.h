//===- FStringMLIROp.h - Operations written as f-string templates -*- C++
//-*-===//
//
// A Zarn program writes an MLIR operation inline as a template whose
// placeholders stand for the operation's operands and compile-time
// parameters. The front end and the elaborator both turn such a template
// into a real operation through these functions.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_TOOLCOMMON_FSTRINGMLIROP_H
#define BROX_TOOLCOMMON_FSTRINGMLIROP_H

#include "Dialect/BROX/IR/BROXOps.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/Location.h"
#include "mlir/IR/TypeRange.h"
#include "mlir/IR/ValueRange.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdint>
#include <string>

namespace Q::BROX {

// `isFStringTemplate` comes with the deferred operation that carries
// templates (`Dialect/BROX/IR/BROXOps.h`).

/// The entry of a deferred operation's attributes that holds the parameter
/// values its template refers to.
llvm::StringRef getFStringParamsAttrName();

/// Hands the text after each '%' outside double quotes to `callback`, which
/// writes the replacement to `out` and returns the number of characters it
/// consumed, 0 when the text is no placeholder, or a negative number for an
/// error. Everything else is copied to `out`. False when the callback
/// reported an error.
bool scanFStringTemplate(
    llvm::StringRef text, llvm::raw_ostream &out,
    llvm::function_ref<int64_t(llvm::StringRef rest, llvm::raw_ostream &out)>
        callback);

/// Parses the operation that `templateText` writes, with its `%arg<N>` and
/// `%type_of(arg<N>)` placeholders standing for `operands`, verifies it and
/// inserts it at the builder's insertion point with `location`. On failure
/// returns null, leaves the block unchanged and appends the reason to
/// `errorText`; messages show `displayText`, or the template when it is
/// empty. `resultTypes` is not used: callers check the results themselves.
mlir::Operation *
lowerFStringMLIROp(mlir::OpBuilder &builder, mlir::Location location,
                   llvm::StringRef templateText, mlir::ValueRange operands,
                   mlir::TypeRange resultTypes, std::string &errorText,
                   llvm::StringRef displayText = {});

} // namespace Q::BROX

#endif // BROX_TOOLCOMMON_FSTRINGMLIROP_H
