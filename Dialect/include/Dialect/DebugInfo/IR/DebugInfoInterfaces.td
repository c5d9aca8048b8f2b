//===- DebugInfoInterfaces.td - Subprogram-scoped operations -*- tablegen -*-===//
//
// The interfaces through which function-like operations of other dialects
// take part in debug scoping: their location carries their subprogram, and
// an operation that receives an inlined body may also carry the call site.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOINTERFACES_TD
#define SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOINTERFACES_TD

include "mlir/IR/OpBase.td"

def DebugInfo_ScopedLocation : OpInterface<"ScopedLocation"> {
  let cppNamespace = "::Q::DebugInfo";
  let description = [{
    An operation whose own location carries a debug scope as the metadata
    of a fused location.
  }];
  let methods = [
    InterfaceMethod<[{
        The scope the operation's own location carries, or null.
      }],
      "::Q::DebugInfo::DIScopeAttr", "getLocScope", (ins), [{}], [{
        return ::Q::DebugInfo::Impl::getOwnLocScope($_op);
      }]>
  ];
}

def DebugInfo_SubprogramScoped
    : OpInterface<"SubprogramScoped", [DebugInfo_ScopedLocation]> {
  let cppNamespace = "::Q::DebugInfo";
  let description = [{
    A function-like operation: its location carries its subprogram, and
    every operation of its body is scoped in that subprogram.
  }];
  let methods = [
    InterfaceMethod<"The body region, the operation's first region.",
      "::mlir::Region &", "getBodyRegion", (ins), [{}], [{
        return $_op->getRegion(0);
      }]>,
    InterfaceMethod<[{
        The subprogram the operation's location carries, or null.
      }],
      "::Q::DebugInfo::DISubprogramAttr", "getSubprogramScope", (ins), [{}],
      [{
        return ::llvm::dyn_cast_or_null<::Q::DebugInfo::DISubprogramAttr>(
            ::Q::DebugInfo::Impl::getOwnLocScope($_op));
      }]>
  ];
  let verify = [{
    return ::Q::DebugInfo::Impl::verifySubprogramScoped($_op);
  }];
}

def DebugInfo_InlinedSubprogramScoped
    : OpInterface<"InlinedSubprogramScoped",
                  [DebugInfo_ScopedLocation, DebugInfo_SubprogramScoped]> {
  let cppNamespace = "::Q::DebugInfo";
  let description = [{
    A subprogram-scoped operation into which a body was inlined: its
    location may also carry the call site, inside its scope.
  }];
}

#endif // SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOINTERFACES_TD
