//===- QListAttrs.td - Q dialect list attributes -----------*- tablegen -*-===//
//
// Attributes holding an ordered list of one kind of value. They are part of
// QAttrs.td, which includes the dialect's base definitions first.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_QDIALECT_QLISTATTRS_TD
#define SUPPORT_QDIALECT_QLISTATTRS_TD

// The message the parser reports for a malformed list names this definition,
// so it keeps its unprefixed name.
def StringArrayAttr
    : ArrayOfAttr<Q_Dialect, "StringArray", "strings", "StringAttr"> {
  let summary = "a list of string attributes";
}

def Q_SymbolRefArrayAttr
    : ArrayOfAttr<Q_Dialect, "SymbolRefArray", "symbols", "SymbolRefAttr"> {
  let summary = "a list of symbol references";
}

def Q_TypeArrayAttr
    : ArrayOfAttr<Q_Dialect, "TypeArray", "type.array", "Type"> {
  let summary = "a list of types";
}

// Registration follows definition order, and the multi-line text comes after
// the packed arrays.
include "Support/QDialect/QArrayAttrs.td"

def Q_MultiLineStringAttr
    : ArrayOfAttr<Q_Dialect, "MultiLineString", "multiline", "StringAttr"> {
  let summary = "the lines of a multi-line text";
}

#endif // SUPPORT_QDIALECT_QLISTATTRS_TD
