//===- HLCFBase.td - The hlcf dialect record ---------------*- tablegen -*-===//
//
// The dialect record and the base classes of its attributes and operations.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_HLCFDIALECT_HLCFBASE_TD
#define BROX_HLCFDIALECT_HLCFBASE_TD

include "mlir/IR/AttrTypeBase.td"
include "mlir/IR/OpBase.td"

def HLCF_Dialect : Dialect {
  let name = "hlcf";
  let cppNamespace = "::Q::HLCF";
  let summary = "Structured control flow of the front end's output";
  let description = [{
    Two-way and multi-way branches, open loops left by `break` and restarted
    by `continue`, counted loops, and the terminators that end their
    regions. Where control goes is described through the control-flow node
    and terminator interfaces, not through successor blocks.
  }];
  // Constants materialize as core parameter constants.
  let hasConstantMaterializer = 1;
  // The attribute hooks are hand-written: the unroll level has its own text
  // and an unknown mnemonic gets the dialect's own message.
  let useDefaultAttributePrinterParser = 0;
  let extraClassDeclaration = [{
    ::mlir::Attribute parseAttribute(::mlir::DialectAsmParser &parser,
                                     ::mlir::Type type) const override;
    void printAttribute(::mlir::Attribute attr,
                        ::mlir::DialectAsmPrinter &printer) const override;

    /// The truth value of a constant condition, as `getConstantCondition`
    /// gives it. The interface that answered last answers again without a
    /// lookup: a compile-time run tests conditions at every step.
    std::optional<bool> getConstantCondition(::mlir::Attribute value) const;

  private:
    mutable std::atomic<const ScalarDialectInterface *> lastScalars{nullptr};

  public:
  }];
}

class HLCF_Attr<string name, string attrMnemonic, list<Trait> traits = []>
    : AttrDef<HLCF_Dialect, name, traits> {
  let mnemonic = attrMnemonic;
}

class HLCF_Op<string mnemonic, list<Trait> traits = []>
    : Op<HLCF_Dialect, mnemonic, traits>;

// Every operand and result of the dialect's operations: anything but a token.
def HLCF_NonTokenType
    : Type<CPred<"!::llvm::isa<::mlir::LLVM::LLVMTokenType>($_self)">,
           "any non-token type">;

#endif // BROX_HLCFDIALECT_HLCFBASE_TD
