//===- QDeviceAttrs.td - Q dialect device attributes -------*- tablegen -*-===//
//
// The devices of a system, their targets, and per-operand in/out signatures.
// They are part of QAttrs.td, which includes the dialect's base definitions
// and the target information attribute first.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_QDIALECT_QDEVICEATTRS_TD
#define SUPPORT_QDIALECT_QDEVICEATTRS_TD

def Q_DeviceRefAttr : Q_Attr<"DeviceRef", "device_ref"> {
  let summary = "a device named by its kind and number";
  let parameters = (ins StringRefParameter<"kind of device">:$label,
                        AttrParameter<"DeviceId", "number of the device">:$id);
  let assemblyFormat = "`<` $label `,` $id `>`";
  let extraClassDeclaration = [{
    /// The reference as text, for example gpu:0.
    std::string toString() const;
  }];
}

def Q_DeviceInfoAttr : Q_Attr<"DeviceInfo", "device_info"> {
  let summary = "what is known about a device";
  let parameters = (ins StringRefParameter<>:$label,
                        StringRefParameter<>:$api,
                        StringRefParameter<>:$arch,
                        StringRefParameter<>:$model,
                        DefaultValuedParameter<"bool", "false">
                            :$tile_based_fusion);
  let assemblyFormat = [{
    `<` $label `,` $api `,` $arch `,` $model
        (`,` `tile_based_fusion` `=` $tile_based_fusion^)? `>`
  }];
}

def Q_DeviceSpecAttr : Q_Attr<"DeviceSpec", "device_spec"> {
  let summary = "a device and the target it compiles for";
  let parameters = (ins "::Q::DeviceRefAttr":$ref,
                        "::Q::TargetInfoAttr":$target);
  let assemblyFormat = "`<` struct(params) `>`";
}

def Q_DeviceSpecCollectionAttr : Q_Attr<"DeviceSpecCollection",
                                        "device_spec_collection"> {
  let summary = "the devices of a system, the host among them";
  let parameters = (ins "::Q::DeviceRefAttr":$host,
                        ArrayRefParameter<"::Q::DeviceSpecAttr">:$devices);
  let assemblyFormat = [{
    `<` `host` `=` $host `,` `devices` `=` custom<DeviceSpecs>($devices) `>`
  }];
  let genVerifyDecl = 1;
  let extraClassDeclaration = [{
  private:
    // The bracketed device list, possibly empty; its elements are written
    // in their short form.
    static ::mlir::ParseResult
    parseDeviceSpecs(::mlir::AsmParser &parser,
                     ::llvm::SmallVector<::Q::DeviceSpecAttr> &devices);
    static void printDeviceSpecs(::mlir::AsmPrinter &printer,
                                 ::llvm::ArrayRef<::Q::DeviceSpecAttr> devices);

  public:
  }];
}

def Q_InOutSignatureAttr : Q_Attr<"InOutSignature", "inout_sig"> {
  let summary = "how each operand is used: in, out or modified";
  let description = [{
    One character per operand: 'i', 'o', 'm' or '.'.
  }];
  let parameters = (ins StringRefParameter<>:$signature);
  let assemblyFormat = "`<` $signature `>`";
  let genVerifyDecl = 1;
}

#endif // SUPPORT_QDIALECT_QDEVICEATTRS_TD
