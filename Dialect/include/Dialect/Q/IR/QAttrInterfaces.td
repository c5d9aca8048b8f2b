//===- QAttrInterfaces.td - Q dialect attribute interfaces -*- tablegen -*-===//
//
// Interfaces through which generic code asks Q and builtin attributes about
// the constant bytes they hold.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_QDIALECT_QATTRINTERFACES_TD
#define SUPPORT_QDIALECT_QATTRINTERFACES_TD

include "mlir/IR/Interfaces.td"

def Q_HasAlignedBytesInterface : AttrInterface<"HasAlignedBytesInterface"> {
  let cppNamespace = "::Q";
  let description = [{
    An attribute that holds constant bytes and can say how many there are and
    at which alignment they are kept, so that code emitting or mapping them
    need not know the attribute's class.
  }];
  let methods = [
    InterfaceMethod<[{
      Returns the size and alignment of the attribute's bytes.
    }], "::Q::AlignedBytesType", "getAlignedBytesType">,
  ];
}

#endif // SUPPORT_QDIALECT_QATTRINTERFACES_TD
