//===- BROXStructDeclOps.td ---------------------------------*- tablegen -*-===//
//
// brox.struct.generator, brox.struct.instance, brox.conformance, brox.witness.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXSTRUCTDECLOPS_TD
#define BROX_BROXDIALECT_BROXSTRUCTDECLOPS_TD

include "Dialect/BROX/IR/BROXOpBase.td"

// The attribute kinds of a conformance, described as its messages name them.
class BROX_DescribedAttr<Attr base, string description>
    : Attr<base.predicate, description> {
  let storageType = base.storageType;
  let returnType = base.returnType;
  let convertFromStorage = base.convertFromStorage;
}

def BROX_ConformanceConstraintAttr
    : BROX_DescribedAttr<BROX_ConstraintAttr,
                         "A constraint with proposition, location and optional "
                         "message">;
def BROX_ConformanceTraitAttr
    : BROX_DescribedAttr<BROX_TraitSymbolAttr,
                         "A reference to a trait declaration.">;
def BROX_ConformanceParentsAttr
    : BROX_DescribedAttr<BROX_TraitSymbolArrayAttr, "List of trait symbols."> {
  // The default is written as the whole expression that builds it.
  let constBuilderCall = "$0";
}

// Input parameters read as the list the declaration interfaces answer.
def BROX_InputParamsAttr : BROX_DescribedAttr<BROX_ParamDeclArrayAttr, ""> {
  let returnType = "::llvm::ArrayRef<::Q::BROX::ParamDeclAttr>";
  let convertFromStorage = "$_self.getValue()";
}

def BROX_StructGeneratorOp : BROX_Op<"struct.generator", [
    SingleBlock, NoTerminator, Symbol, SymbolTable,
    DeclareOpInterfaceMethods<BROX_DeclInterface,
        ["isIsolatedFromAbove", "notifyKnownIsolatedFromAbove",
         "getAllParams"]>,
    DeclareOpInterfaceMethods<BROX_GeneratorOpInterface, ["getBodyRegion"]>,
    DeclareOpInterfaceMethods<BROX_ExportInterface,
        ["getExportKind", "setExportKind"]>,
    DeclareOpInterfaceMethods<BROX_StructDeclInterface,
        ["findFieldIndex", "getFieldType", "getFieldNames", "getFieldTypes",
         "lookupConformance"]>]> {
  let summary = "A parametric struct declaration";
  let description = [{
    Declares a struct with compile-time input parameters: the struct
    instance type of its values, the type of the struct used as a type
    value, and a body holding the struct's conformances to traits.
  }];
  let arguments = (ins SymbolNameAttr:$sym_name,
                       BROX_InputParamsAttr:$inputParams,
                       TypeAttr:$valueDomainType,
                       TypeAttr:$metaType);
  let regions = (region SizedRegion<1>:$body);
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "::llvm::StringRef":$name,
                   "::llvm::ArrayRef<::Q::BROX::ParamDeclAttr>":$inputParams,
                   "::mlir::Type":$valueDomainType,
                   "::mlir::Type":$metaType)>
  ];
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let hasRegionVerifier = 1;
  let extraClassDeclaration = [{
    /// The struct instance type of the values, null when the declaration
    /// holds another type there (which its verifier reports).
    ::Q::BROX::StructInstanceType getValueDomainStruct();
  }];
}

def BROX_StructInstanceOp : BROX_Op<"struct.instance", [
    HasParent<"::mlir::ModuleOp">, SingleBlock, NoTerminator, Symbol,
    SymbolTable,
    DeclareOpInterfaceMethods<BROX_InstantiatedOpInterface,
                              ["getBodyRegion"]>]> {
  let summary = "A concrete struct declaration";
  let description = [{
    One struct instantiated from a struct generator for one set of
    parameter values: the value-domain type, the meta type and the
    elaborated body with the struct's conformances.
  }];
  let arguments = (ins SymbolNameAttr:$sym_name,
                       TypeAttr:$valueDomainType,
                       TypeAttr:$metaType);
  let regions = (region SizedRegion<1>:$body);
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "::llvm::StringRef":$name, "::mlir::Type":$valueDomainType,
                   "::mlir::Type":$metaType)>
  ];
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let hasRegionVerifier = 1;
  let extraClassDeclaration = [{
    /// The struct instance type of the values, null when the declaration
    /// holds another type there (which its verifier reports).
    ::Q::BROX::StructInstanceType getValueDomainStruct();
    ::llvm::ArrayRef<::Q::BROX::ParamDeclAttr> getInputParams() { return {}; }
  }];
}

def BROX_ConformanceOp : BROX_Op<"conformance", [
    SingleBlock, NoTerminator, SymbolTable]> {
  let summary = "The conformance of the enclosing struct to a trait";
  let description = [{
    States that the enclosing struct declaration conforms to the trait,
    under the constraint on the struct's parameters; the body is the
    witness table of the trait's members.
  }];
  let arguments = (ins BROX_ConformanceTraitAttr:$traitSymbol,
      DefaultValuedAttr<BROX_ConformanceParentsAttr,
          "::Q::BROX::TraitSymbolArrayAttr::get($_builder.getContext(), {})">
          :$immediateParents,
      BROX_ConformanceConstraintAttr:$constraint);
  let regions = (region SizedRegion<1>:$body);
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "::Q::BROX::TraitSymbolAttr":$traitSymbol,
                   "::Q::BROX::TraitSymbolArrayAttr":$immediateParents,
                   CArg<"::Q::BROX::ConstraintAttr", "{}">:$constraint)>
  ];
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = [{
    /// The constraint that holds unless one is given: always true.
    static ::Q::BROX::ConstraintAttr getDefaultConstraint(
        ::mlir::MLIRContext *context);
  }];
}

def BROX_WitnessOp : BROX_Op<"witness", [
    HasParent<"::Q::BROX::ConformanceOp">, Symbol]> {
  let summary = "One entry of a witness table";
  let description = [{
    Binds the trait member named by the symbol to the parameter value that
    implements it; the value's type is the entry's type.
  }];
  let arguments = (ins SymbolNameAttr:$sym_name, TypedAttrInterface:$value);
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "::mlir::StringAttr":$sym_name,
                   "::mlir::TypedAttr":$value), [{
      $_state.getOrAddProperties<Properties>().sym_name = sym_name;
      $_state.getOrAddProperties<Properties>().value = value;
    }]>
  ];
  let hasCustomAssemblyFormat = 1;
}

#endif // BROX_BROXDIALECT_BROXSTRUCTDECLOPS_TD
