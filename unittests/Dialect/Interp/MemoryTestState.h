//===- MemoryTestState.h - A state for memory tests -------------*- C++ -*-===//
//
// A state without an interpreter behind it, for tests and fuzz targets that
// use only its memory.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_BROX_INTERPRETER_MEMORYTESTSTATE_H
#define UNITTESTS_BROX_INTERPRETER_MEMORYTESTSTATE_H

#include "Dialect/Interp/InertInterpreterState.h"
#include "Dialect/Q/IR/DataLayout.h"
#include "Dialect/Q/IR/QAttrs.h"

#include "llvm/ADT/StringRef.h"
#include "llvm/TargetParser/Triple.h"

#include <optional>

namespace Q::Testing {

/// A state whose hooks do nothing: these tests use only its memory.
class MemoryTestState : public InertInterpreterState {
public:
  using InertInterpreterState::InertInterpreterState;
};

/// An x86-64 Linux target with the data layout `layoutText`, or null when
/// the text is no data layout.
inline TargetInfoAttr makeLayoutTarget(mlir::MLIRContext &context,
                                       llvm::StringRef layoutText) {
  ErrorOr<Q::DataLayout> layout = Q::DataLayout::parse(layoutText);
  if (!layout)
    return {};
  return TargetInfoAttr::get(&context, llvm::Triple("x86_64-unknown-linux-gnu"),
                             "", "default", "", layout.takeValue(),
                             llvm::Reloc::Static, 0, std::nullopt, "", "", "");
}

} // namespace Q::Testing

#endif // UNITTESTS_BROX_INTERPRETER_MEMORYTESTSTATE_H
