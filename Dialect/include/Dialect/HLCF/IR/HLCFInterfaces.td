//===- HLCFInterfaces.td - Control-flow interfaces ----------*- tablegen -*-===//
//
// Structured control flow is described by where control goes, not by
// successor blocks: a node says which of its regions control enters (or
// that it skips them), a terminator says which region of the node it serves
// control enters next (or that it leaves the node). Operations of any
// dialect implement them, so the verifier, the interpreter, the analyses
// and the lowerings treat them alike.
//
// Queries take one constant entry per operand, null where the value is not
// known; with every entry null they report every possible target. They
// append to the caller's vector and never clear it.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_HLCFDIALECT_HLCFINTERFACES_TD
#define BROX_HLCFDIALECT_HLCFINTERFACES_TD

include "mlir/IR/OpBase.td"

def HLCF_ControlFlowNode : OpInterface<"ControlFlowNode"> {
  let cppNamespace = "::Q::HLCF";
  let description = [{
    An operation with regions that control enters.
  }];
  let methods = [
    InterfaceMethod<[{
        Appends where control goes when execution reaches the node: one or
        more of its regions, or the exit when the node can be skipped, each
        with the values forwarded.
      }],
      "void", "getEntryTargets",
      (ins "::llvm::ArrayRef<::mlir::Attribute>":$operands,
           "::llvm::SmallVectorImpl<::Q::HLCF::ControlFlowTarget> &":$targets)>,
    InterfaceMethod<[{
        The values that receive the forwarded values along an edge to
        `target`: the arguments of that region's entry block (none when the
        region has no block), or the node's results for the exit.
      }],
      "::mlir::ValueRange", "getEntryArguments",
      (ins "::std::optional<unsigned>":$target)>,
    InterfaceMethod<[{
        Makes `values` additional loop-carried inputs of the node.
      }],
      "void", "insertVariants", (ins "::mlir::ValueRange":$values), [{}], [{
        $_op->insertOperands($_op->getNumOperands(), values);
      }]>,
    InterfaceMethod<[{
        Adds the entry-block argument through which `region` sees the
        variant at position `index` of the batch being added, and returns it.
      }],
      "::mlir::Value", "insertArgumentToRegion",
      (ins "::mlir::Location":$loc, "::mlir::Type":$type,
           "unsigned long":$index, "::mlir::Region &":$region), [{}], [{
        (void)index;
        return region.front().addArgument(type, loc);
      }]>,
  ];
  let verify = [{
    return ::Q::HLCF::verifyControlFlowNode(
        ::llvm::cast<::Q::HLCF::ControlFlowNode>($_op));
  }];
}

def HLCF_ControlFlowTerminator : OpInterface<"ControlFlowTerminator"> {
  let cppNamespace = "::Q::HLCF";
  let description = [{
    An operation that ends a block of a node's region (or of a function
    body) and sends control to a region of the node it serves or out of it.
  }];
  let methods = [
    InterfaceMethod<[{
        Whether `op` is the node this terminator transfers control for; it
        need not be the immediate parent. The answer depends on the
        terminator's name and attributes alone, never on its operands or
        its place.
      }],
      "bool", "isParentNode", (ins "::mlir::Operation *":$op)>,
    InterfaceMethod<[{
        Appends where control goes from the terminator, as targets of the
        node it serves.
      }],
      "void", "getBranchTargets",
      (ins "::llvm::ArrayRef<::mlir::Attribute>":$operands,
           "::llvm::SmallVectorImpl<::Q::HLCF::ControlFlowTarget> &":$targets)>,
    InterfaceMethod<[{
        Adds the forwarded values of new variants of the node it serves.
      }],
      "void", "insertVariants", (ins "::mlir::ValueRange":$values), [{}], [{
        $_op->insertOperands($_op->getNumOperands(), values);
      }]>,
  ];
  let verify = [{
    return ::Q::HLCF::verifyControlFlowTerminator(
        ::llvm::cast<::Q::HLCF::ControlFlowTerminator>($_op));
  }];
}

// Functions are declared by the dialects above; their bodies are where the
// structured control flow is checked.
def HLCF_FunctionBody : OpInterface<"FunctionBody"> {
  let cppNamespace = "::Q::HLCF";
  let description = [{
    An operation whose first region is a function body: returns and
    unreachable terminators may end its blocks, and the structured control
    flow inside it is checked with it. Nested function bodies check their
    own.
  }];
  let verify = [{
    return ::Q::HLCF::verifyControlFlowOfBody($_op);
  }];
}

def HLCF_UnreachableTerminator : NativeOpTrait<"UnreachableTerminator"> {
  let cppNamespace = "::Q::HLCF";
}

#endif // BROX_HLCFDIALECT_HLCFINTERFACES_TD
