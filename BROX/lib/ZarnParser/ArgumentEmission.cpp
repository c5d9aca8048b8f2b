//===- ArgumentEmission.cpp - The argument values of a call ---------------===//
//
// The written operands of a call assigned to the callee's arguments and
// converted for each convention, then turned into the IR values the call
// operation takes: registers, references, temporaries, result and error
// slots, variadic storage and write-backs.
//
//===----------------------------------------------------------------------===//

#include "UncheckedCallEmission.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

bool Q::BROX::LIT::isMemoryConvention(ArgConvention convention) {
  return (0x33Au >> static_cast<unsigned>(convention)) & 1u;
}

bool Q::BROX::LIT::isAddressConvention(ArgConvention convention) {
  return convention != ArgConvention::read &&
         convention != ArgConvention::owned;
}

bool Q::BROX::LIT::isResultSlotConvention(ArgConvention convention) {
  return convention == ArgConvention::byref_result ||
         convention == ArgConvention::byref_error;
}
