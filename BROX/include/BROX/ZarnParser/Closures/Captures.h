//===- Captures.h - Variables a closure captures ----------------*- C++ -*-===//
//
// While a body is parsed, a nested function or lambda that names a variable
// of an enclosing function captures it. The capture keeps the value the
// variable had where it was captured and how it is passed; the closure
// emitter builds the capture struct from them once the closure is done.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_CLOSURES_CAPTURES_H
#define BROX_ZARNPARSER_CLOSURES_CAPTURES_H

#include "BROX/ZarnParser/Emit/IRValues.h"
#include "BROX/ZarnParser/Parse/Signatures.h"

#include "llvm/ADT/MapVector.h"
#include "llvm/ADT/StringRef.h"

namespace Q::BROX::LIT {

struct Capture {
  /// The variable's value where it was captured.
  AnyValue value;
  CaptureConvention convention = CaptureConvention::Unwritten;
  /// Not owned: it points into the source or the context.
  llvm::StringRef name;
};

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_CLOSURES_CAPTURES_H
