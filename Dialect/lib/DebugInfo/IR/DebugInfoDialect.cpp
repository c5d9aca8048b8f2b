//===- DebugInfoDialect.cpp - The debuginfo dialect -----------------------===//
//
// The dialect object and its alias names. Every alias is overridable and many
// values share one alias text: the printer's numeric suffixes tell them
// apart.
//
//===----------------------------------------------------------------------===//

#include "Dialect/DebugInfo/IR/DebugInfoDialect.h"

#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"
#include "Dialect/DebugInfo/IR/DebugInfoOps.h"
#include "Dialect/DebugInfo/IR/DebugInfoTypes.h"

#include "DebugInfoDialectDetail.h"

#include "mlir/IR/DialectImplementation.h"
#include "mlir/IR/OpImplementation.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/TypeSwitch.h"

using namespace mlir;
using namespace Q::DebugInfo;

#include "Dialect/DebugInfo/IR/DebugInfoDialect.cpp.inc"

namespace {

/// Whether a source name deserves an alias: only names with more than a
/// plain text, whose text can be part of an alias name.
bool hasSourceNameAlias(SourceNameAttr name) {
  if (name.getParamTypes().empty() && name.getArgTypes().empty() &&
      name.getParamValues().empty() && !name.getParent())
    return false;
  return llvm::all_of(name.getName().getValue(), [](char c) {
    return llvm::isAlnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

class DebugInfoOpAsmDialectInterface : public OpAsmDialectInterface {
public:
  using OpAsmDialectInterface::OpAsmDialectInterface;

  AliasResult getAlias(Attribute attr, raw_ostream &os) const override {
    if (auto name = llvm::dyn_cast<SourceNameAttr>(attr)) {
      if (!hasSourceNameAlias(name))
        return AliasResult::NoAlias;
      os << name.getName().getValue() << "_name";
      return AliasResult::OverridableAlias;
    }
    StringRef alias =
        TypeSwitch<Attribute, StringRef>(attr)
            .Case([](DICompileUnitAttr) { return "compile_unit"; })
            .Case([](DIFileAttr) { return "file"; })
            .Case([](DILexicalBlockAttr) { return "lexical_block"; })
            .Case([](DILocalVariableAttr) { return "local_variable"; })
            .Case([](DICallLocAttr) { return "call_loc"; })
            .Case([](DISubprogramAttr) { return "subprogram"; })
            .Case([](DIAggregatesIntoExprAttr) { return "expr.agg"; })
            .Case([](DIDerefExprAttr) { return "expr.deref"; })
            .Case([](DIIRValueExprAttr) { return "expr.irvalue"; })
            .Case([](DIRefOfExprAttr) { return "expr.refof"; })
            .Default([](Attribute) { return StringRef(); });
    if (alias.empty())
      return AliasResult::NoAlias;
    os << alias;
    return AliasResult::OverridableAlias;
  }

  AliasResult getAlias(Type type, raw_ostream &os) const override {
    StringRef alias =
        TypeSwitch<Type, StringRef>(type)
            .Case([](DIArrayType) { return "array"; })
            .Case([](DIBasicType) { return "basic"; })
            .Case([](DIMemberType) { return "member"; })
            .Case([](DIPointerType) { return "ptr"; })
            .Case([](DIStructType) { return "struct"; })
            .Case([](DISubroutineType) { return "subroutine"; })
            .Case([](DITargetIndependentPointerType) { return "ti.ptr"; })
            .Case([](DIUnresolvedMLIRType) { return "unresolved"; })
            .Case([](DIUnspecifiedType) { return "unspecified"; })
            .Case([](DIVariantType) { return "variant"; })
            .Case([](DIVectorType) { return "vector"; })
            .Default([](Type) { return StringRef(); });
    if (alias.empty())
      return AliasResult::NoAlias;
    os << alias;
    return AliasResult::OverridableAlias;
  }
};

} // namespace

void DebugInfoDialect::initialize() {
  registerAttributes();
  registerOperations();
  registerTypes();
  addInterfaces<DebugInfoOpAsmDialectInterface>();
  detail::addBytecodeInterface(*this);
}

void DebugInfoDialect::registerOperations() {
  addOperations<
#define GET_OP_LIST
#include "Dialect/DebugInfo/IR/DebugInfoOps.cpp.inc"
      >();
}
