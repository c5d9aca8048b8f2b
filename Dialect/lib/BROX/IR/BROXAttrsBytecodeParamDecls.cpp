//===- BROXAttrsBytecodeParamDecls.cpp - Entries of declarations ----------===//
//
// The bytecode entries of the parameter declarations (BROXAttrsParamDecls.td):
// the comparison predicate, expression lists, parameter declarations and the
// declarations of function-type generator builders.
//
//===----------------------------------------------------------------------===//

#include "BROXAttrsBytecode.h"

#include "Dialect/BROX/IR/BROXAttrs.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::bytecode;

namespace {

// Pairs a reader with a writer for each parameter-declaration attribute that has an entry, and
// publishes the pairs as one constant table through a getter. Most pairs are instances of shared
// templates picked by shape: a list of elements, or a name followed by a type. The comparison
// predicate goes through a small reader here, which hands the shared enum reader its symbolizer.
// Fields are stored by position, so a reader must take them in the order its writer emits them.
Attribute readCmpPredicate(Reader &reader) {
  return readEnumEntry<CmpPredicateAttr>(reader, "CmpPredicate",
                                         symbolizeCmpPredicate);
}

// The second argument of `readListEntry` is the element class: a declaration list is read as
// `ParamDeclAttr` elements, while an expression list takes any `TypedAttr`.
constexpr AttributeKind kinds[] = {
    entryKind<CmpPredicateAttr, readCmpPredicate,
              writeEnumEntry<CmpPredicateAttr>>(kCmpPredicateAttr),
    entryKind<ParameterExprArrayAttr,
              readListEntry<ParameterExprArrayAttr, TypedAttr>,
              writeListEntry<ParameterExprArrayAttr>>(kParameterExprArrayAttr),
    entryKind<ParamDeclAttr, readNameAndType<ParamDeclAttr>,
              writeNameAndType<ParamDeclAttr>>(kParamDeclAttr),
    entryKind<ParamDeclArrayAttr,
              readListEntry<ParamDeclArrayAttr, ParamDeclAttr>,
              writeListEntry<ParamDeclArrayAttr>>(kParamDeclArrayAttr),
    entryKind<FnGenBuilderParamDeclAttr,
              readNameAndType<FnGenBuilderParamDeclAttr>,
              writeNameAndType<FnGenBuilderParamDeclAttr>>(
        kFnGenBuilderParamDeclAttr),
    entryKind<FnGenBuilderParamDeclRefAttr,
              readNameAndType<FnGenBuilderParamDeclRefAttr>,
              writeNameAndType<FnGenBuilderParamDeclRefAttr>>(
        kFnGenBuilderParamDeclRefAttr),
    entryKind<FnGenBuilderParamDeclArrayAttr,
              readListEntry<FnGenBuilderParamDeclArrayAttr,
                            FnGenBuilderParamDeclAttr>,
              writeListEntry<FnGenBuilderParamDeclArrayAttr>>(
        kFnGenBuilderParamDeclArrayAttr),
};

} // namespace

// The view refers to a constant with static storage, so it stays valid after the call.
ArrayRef<AttributeKind> Q::BROX::bytecode::getParamDeclKinds() { return kinds; }
