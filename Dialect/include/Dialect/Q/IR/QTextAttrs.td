//===- QTextAttrs.td - Q dialect text attributes -----------*- tablegen -*-===//

#ifndef SUPPORT_QDIALECT_QTEXTATTRS_TD
#define SUPPORT_QDIALECT_QTEXTATTRS_TD

include "Dialect/Q/IR/QBase.td"

def Q_MultiLineStringAttr
    : ArrayOfAttr<Q_Dialect, "MultiLineString", "multiline", "StringAttr"> {
  let summary = "the lines of a multi-line text";
  let description = [{
    A text kept as its lines, in order. It holds the same kind of list as
    `#Q<strings[...]>` but is another attribute: the same strings give one
    of each, and they never compare equal.

    Example:

    ```mlir
    #Q<multiline["first line", "", "last line"]>
    ```
  }];
}

#endif // SUPPORT_QDIALECT_QTEXTATTRS_TD
