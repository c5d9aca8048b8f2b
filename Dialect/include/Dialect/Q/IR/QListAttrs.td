//===- QListAttrs.td - Q dialect list attributes -----------*- tablegen -*-===//
//
// Attributes holding an ordered list of one kind of value. A list body is
// not a pretty dialect body, so lists print in the namespace's brackets.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_QDIALECT_QLISTATTRS_TD
#define SUPPORT_QDIALECT_QLISTATTRS_TD

include "Dialect/Q/IR/QBase.td"

// The message the parser reports for a malformed list names this definition,
// so it keeps its unprefixed name.
def StringArrayAttr
    : ArrayOfAttr<Q_Dialect, "StringArray", "strings", "StringAttr"> {
  let summary = "a list of string attributes";
  let description = [{
    An ordered list of builtin strings, uniqued on the whole list. A
    function keeps the names it captures across devices in one.

    Example:

    ```mlir
    #Q<strings["a", "b\0A", "x" : i32]>
    ```
  }];
}

def Q_SymbolRefArrayAttr
    : ArrayOfAttr<Q_Dialect, "SymbolRefArray", "symbols", "SymbolRefAttr"> {
  let summary = "a list of symbol references";
  // `[@a, @b]`; an empty name is refused at the name (QListAttrs.cpp).
  let assemblyFormat = ?;
  let hasCustomAssemblyFormat = 1;
  let description = [{
    An ordered list of symbol references, nested ones included.

    Example:

    ```mlir
    #Q<symbols[@outer::@inner, @f]>
    ```
  }];
}

def Q_TypeArrayAttr
    : ArrayOfAttr<Q_Dialect, "TypeArray", "type.array", "Type"> {
  let summary = "a list of types";
  let description = [{
    An ordered list of types of any dialect. The mnemonic `type.array` is
    one keyword, dot included; it does not collide with the type `!Q.array`.

    Example:

    ```mlir
    #Q<type.array[i32, !Q.array<2xf32>, tensor<?xi8>]>
    ```
  }];
}

#endif // SUPPORT_QDIALECT_QLISTATTRS_TD
