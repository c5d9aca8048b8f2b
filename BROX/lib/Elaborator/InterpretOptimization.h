//===- InterpretOptimization.h - Bodies optimised to run ------*- C++ -*-===//
//
// At level 0 nothing simplifies a body before it runs at compile time, so
// every integer operation is a call of a library function and every variable
// a stack slot. The interpreter runs a private copy of such a body instead,
// with its always-inline calls replaced by their bodies and the result
// cleaned up; the function itself is never touched.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_LIB_ELABORATOR_INTERPRETOPTIMIZATION_H
#define BROX_LIB_ELABORATOR_INTERPRETOPTIMIZATION_H

#include "BROX/Elaborator/ElaborationCaches.h"

namespace Q::BROX {

/// Replaces the calls in `func` (a detached copy) whose callee `lookupCallee`
/// gives and is always-inline by copies of the callee's body, again in what
/// was inlined; returns how many calls were replaced. The ops of an inlined
/// body take the location of the call they replace, so that what they
/// report names the line of the function being run.
unsigned inlineAlwaysInlineCalls(FuncOp func,
                                 InlinableCalleeLookup lookupCallee);

/// Inlines as above, then runs the canonicalizer, SROA, mem-2-reg, the
/// canonicalizer and CSE over `func`. What the passes report is ignored: a
/// copy that a pass could not finish is still run.
void optimizeForInterpretation(FuncOp func, InlinableCalleeLookup lookupCallee);

} // namespace Q::BROX

#endif // BROX_LIB_ELABORATOR_INTERPRETOPTIMIZATION_H
