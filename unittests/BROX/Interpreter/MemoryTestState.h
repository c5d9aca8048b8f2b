//===- MemoryTestState.h - A state for memory tests -------------*- C++ -*-===//
//
// A state without an interpreter behind it, for tests and fuzz targets that
// use only its memory.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_BROX_INTERPRETER_MEMORYTESTSTATE_H
#define UNITTESTS_BROX_INTERPRETER_MEMORYTESTSTATE_H

#include "BROX/Interpreter/InertInterpreterState.h"

namespace Q::Testing {

/// A state whose hooks do nothing: these tests use only its memory.
class MemoryTestState : public InertInterpreterState {
public:
  using InertInterpreterState::InertInterpreterState;
};

} // namespace Q::Testing

#endif // UNITTESTS_BROX_INTERPRETER_MEMORYTESTSTATE_H
