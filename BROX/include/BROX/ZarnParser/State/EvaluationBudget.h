//===- EvaluationBudget.h - How large compile-time values may grow -*- C++ -*-//
//
// Compile-time evaluation while parsing builds attribute trees, and a few
// steps can make one that doubles with every step: printing, comparing or
// simplifying it further would never end. Values are therefore measured as
// they are written out, shared parts once per use, and a value past the
// run's limit stops its evaluation with a diagnostic.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_STATE_EVALUATIONBUDGET_H
#define BROX_ZARNPARSER_STATE_EVALUATIONBUDGET_H

#include "IR/Diagnostics/SourceRange.h"
#include "mlir/IR/Attributes.h"
#include "llvm/Support/SMLoc.h"

#include <cstdint>

namespace Q::BROX::LIT {

class SharedState;

/// The elements (attributes and types) a compile-time value evaluated while
/// parsing may hold, beside the folder's nesting and step limits.
constexpr uint64_t kMaxComptimeValueSize = uint64_t(1) << 16;

/// The elements of `value` as written out, each shared part counted at
/// every use; counting stops at `limit + 1`. Null counts as 0.
uint64_t measureComptimeValueSize(mlir::Attribute value, uint64_t limit);

/// The limit in force for `state`'s run.
uint64_t getComptimeValueSizeLimit(SharedState &state);

/// Whether `value` holds more elements than the run allows.
bool exceedsComptimeValueSize(SharedState &state, mlir::Attribute value);

/// False after reporting at `loc` (highlighting `range`) that `value` holds
/// more elements than the run allows; true when it fits.
bool checkComptimeValueSize(SharedState &state, mlir::Attribute value,
                            llvm::SMLoc loc, Q::SourceRange range);

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_STATE_EVALUATIONBUDGET_H
