//===- LITLoopOps.td - Loops of lit ------------------------*- tablegen -*-===//
//
// The front end's `while` and `for` loop with its `else` clause, and the
// three terminators the semantic control-flow lowering reads it by. The
// source's `break` and `continue` are the statement markers of
// LITControlOps.td, not these. The hand-written parts live in
// Dialect/lib/LIT/IR/LITLoopOps.cpp.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_IR_LITLOOPOPS_TD
#define DIALECT_LIT_IR_LITLOOPOPS_TD

include "Dialect/LIT/IR/LITOpBase.td"

def LIT_LoopOp : LIT_Op<"loop"> {
  let summary = "A `while` or `for` loop with its `else` clause";
  let description = [{
    The body block tests for the next iteration (the failed test ends in
    `lit.loop.break.else`), runs the loop body and ends in
    `lit.loop.continue`. The else block holds the `else` clause and ends in
    `lit.loop.yield`; the lowering moves it to the place of the loop's one
    `lit.loop.break.else`.
  }];
  let regions = (region SizedRegion<1>:$bodyRegion,
                        SizedRegion<1>:$elseRegion);
  let assemblyFormat = "$bodyRegion `else` $elseRegion attr-dict";
  let hasRegionVerifier = 1;
}

def LIT_LoopYieldOp : LIT_Op<"loop.yield", [
    HasParent<"::Q::BROX::LIT::LoopOp">, Terminator]> {
  let summary = "Ends a region of a `lit.loop`";
  let assemblyFormat = "attr-dict";
}

def LIT_LoopContinueOp : LIT_Op<"loop.continue", [
    HasParent<"::Q::BROX::LIT::LoopOp">, Terminator]> {
  let summary = "Goes on with the next iteration of a `lit.loop`";
  let assemblyFormat = "attr-dict";
}

def LIT_LoopBreakElseOp : LIT_Op<"loop.break.else", [Terminator]> {
  let summary = "The loop has run out: its `else` clause runs";
  let description = [{
    May end a block at any depth inside the body of a `lit.loop`, which
    holds no other one.
  }];
  let assemblyFormat = "attr-dict";
  let hasVerifier = 1;
}

#endif // DIALECT_LIT_IR_LITLOOPOPS_TD
