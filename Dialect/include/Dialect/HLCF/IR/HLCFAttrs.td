//===- HLCFAttrs.td - Attributes of hlcf --------------------*- tablegen -*-===//
//
// The unroll request of loops and the two enumerations of counted loops, in
// the order the dialect registers them.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_HLCFDIALECT_HLCFATTRS_TD
#define BROX_HLCFDIALECT_HLCFATTRS_TD

include "Dialect/HLCF/IR/HLCFBase.td"
include "Dialect/HLCF/IR/HLCFEnums.td"

def HLCF_UnrollLevelAttr : HLCF_Attr<"UnrollLevel", "unroll_level"> {
  let summary = "loop unroll level";
  let description = [{
    0 asks for no unrolling, -1 for full unrolling, and N > 0 for unrolling
    by the factor N. Written `none`, `full` or the factor.
  }];
  let parameters = (ins AttrParameter<"::Q::HLCF::UnrollLevel", "">:$value);
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = [{
    static constexpr UnrollLevel kNone = 0;
    static constexpr UnrollLevel kFull = -1;
  }];
}

def HLCF_ForLoopBoundCmpPredicateAttr
    : EnumAttr<HLCF_Dialect, HLCF_ForLoopBoundCmpPredicate,
               "for_loop_bound_cmp_predicate"> {
  let assemblyFormat = "$value";
}

def HLCF_ForLoopIndVarComputeAttr
    : EnumAttr<HLCF_Dialect, HLCF_ForLoopIndVarCompute,
               "for_loop_ind_var_compute"> {
  let assemblyFormat = "$value";
}

#endif // BROX_HLCFDIALECT_HLCFATTRS_TD
