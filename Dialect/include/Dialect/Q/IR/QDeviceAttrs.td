//===- QDeviceAttrs.td - Q dialect device attributes -------*- tablegen -*-===//
//
// The devices of a system, their targets, and per-operand in/out signatures.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_QDIALECT_QDEVICEATTRS_TD
#define SUPPORT_QDIALECT_QDEVICEATTRS_TD

include "Dialect/Q/IR/QBase.td"

def Q_DeviceRefAttr : Q_Attr<"DeviceRef", "device_ref"> {
  let summary = "a device named by its kind and number";
  let description = [{
    One device of a system: its kind and its number among the devices of
    that kind. As text, for example in messages, it reads `gpu:0`.

    Example:

    ```mlir
    #Q.device_ref<"gpu", 0>
    ```
  }];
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
  let description = [{
    Descriptive facts about a device; nothing in the compiler interprets
    them. The fusion flag prints only when it is set.

    Example:

    ```mlir
    #Q.device_info<"gpu", "cuda", "sm_90", "h100", tile_based_fusion = true>
    ```
  }];
  let parameters = (ins StringRefParameter<"kind of device">:$label,
                        StringRefParameter<"programming interface">:$api,
                        StringRefParameter<"architecture">:$arch,
                        StringRefParameter<"model name">:$model,
                        DefaultValuedParameter<"bool", "false",
                                               "whether tiles are fused">
                            :$tile_based_fusion);
  let assemblyFormat = [{
    `<` $label `,` $api `,` $arch `,` $model
        (`,` `tile_based_fusion` `=` $tile_based_fusion^)? `>`
  }];
}

def Q_DeviceSpecAttr : Q_Attr<"DeviceSpec", "device_spec"> {
  let summary = "a device and the target it compiles for";
  let description = [{
    Pairs a device with its `#Q.target`. The two may be written in either
    order and print `ref` first; each is written in its short form, or in
    full after a `#`.

    Example:

    ```mlir
    #Q.device_spec<ref = <"gpu", 1>,
                   target = <triple = "nvptx64-nvidia-cuda", arch = "sm_90">>
    ```
  }];
  let parameters = (ins AttrParameter<"::Q::DeviceRefAttr", "the device">:$ref,
                        AttrParameter<"::Q::TargetInfoAttr",
                                      "what it compiles for">:$target);
  let assemblyFormat = "`<` struct(params) `>`";
}

def Q_DeviceSpecCollectionAttr : Q_Attr<"DeviceSpecCollection",
                                        "device_spec_collection"> {
  let summary = "the devices of a system, the host among them";
  let description = [{
    Every device of a system with its target, and which of them is the host.
    No two specifications name the same device, and one of them names the
    host.

    Example:

    ```mlir
    #Q.device_spec_collection<host = <"cpu", 0>, devices = [
      <ref = <"cpu", 0>, target = <triple = "x86_64-unknown-linux-gnu",
                                   arch = "skylake">>,
      <ref = <"gpu", 0>, target = <triple = "nvptx64-nvidia-cuda",
                                   arch = "sm_90">>]>
    ```
  }];
  let parameters = (ins AttrParameter<"::Q::DeviceRefAttr", "the host">:$host,
                        ArrayRefParameter<"::Q::DeviceSpecAttr",
                                          "every device, in order">:$devices);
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
    One character per operand: 'i' (read), 'o' (written), 'm' (modified) or
    '.' (not used). An empty signature is valid.

    Example:

    ```mlir
    #Q.inout_sig<"io.m">
    ```
  }];
  let parameters = (ins StringRefParameter<"one letter per operand">
                        :$signature);
  let assemblyFormat = "`<` $signature `>`";
  let genVerifyDecl = 1;
}

#endif // SUPPORT_QDIALECT_QDEVICEATTRS_TD
