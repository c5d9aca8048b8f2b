//===- PendingTraitConversion.cpp - Temporary stand-in for the tools' link ===//
//
// TEMPORARY: the conversion of a type value to a trait is declared but not
// yet defined in the front end, and the wrappers of trait defaults call it.
// This weak stand-in up-casts without checking the conformance so that the
// tools link meanwhile; the front end's definition replaces it. This file
// goes when that definition lands.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/IREmitter.h"

#include "Dialect/BROX/IR/BROXAttrs.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

__attribute__((weak)) PValue IREmitter::emitMetaTypeToTraitConversion(
    ASTExprAnd<CValue> value, TraitType trait) {
  PValue type = value.ir.getIfPValue();
  return type ? PValue(UpcastAttr::get(trait, type.get())) : PValue();
}
