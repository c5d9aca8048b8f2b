//===- CoroutineFrameHeader.h - What a coroutine frame starts with -*- C++
//-*-===//
//
// The fields at the start of every frame the compiler lays out for an
// asynchronous function that the runtime reads to end a failed task alone:
// the resume function and the end record, the function the coroutine calls
// when it ends and its argument. A test holds this to the lowering's layout.
//
//===----------------------------------------------------------------------===//

#ifndef RUNTIME_COMPILERRT_COROUTINEFRAMEHEADER_H
#define RUNTIME_COMPILERRT_COROUTINEFRAMEHEADER_H

#include "Runtime/CompilerRT/CompilerRT.h"

#include <cstdint>

namespace Q::BROX {

struct CoroutineFrameHeader {
  int32_t resumeIndex;
  BROX_ResumeFn resume;
  /// An awaiting coroutine's resume function with its frame as the
  /// argument, or the runtime's completion of a chain slot.
  void (*callback)(void *);
  void *callbackArgument;
};

} // namespace Q::BROX

#endif // RUNTIME_COMPILERRT_COROUTINEFRAMEHEADER_H
