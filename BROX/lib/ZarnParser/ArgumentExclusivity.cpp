//===- ArgumentExclusivity.cpp - Aliasing between the arguments of a call -===//
//
// The origins each argument of a call reaches, read-only or not, whole or
// in part: overlapping accesses where one may write are reported, and a
// callee that cannot reach the caller's frame is marked for a tail call.
//
//===----------------------------------------------------------------------===//

#include "UncheckedCallEmission.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;
