//===- SPIRVTarget.h - SPIR-V compute kernels in the Vulkan style -*- C++
//-*-===//
//
// Every exported function of a module compiled for a SPIR-V triple becomes
// one compute entry point: its pointer parameters are storage buffers bound
// in descriptor set 0, its scalar parameters members of one push-constant
// block. The kernel's argument layout is checked and recorded as text while
// the module is still in the core dialect ("llvm.kelvo.abi" metadata, which
// the lowering turns into the LLVM attribute "kelvo.abi"), and read back
// once the module is LLVM IR to build the entry point around the body. A
// problem found on the way is written into the function as an error text
// ("llvm.kelvo.abi.error", then "kelvo.abi.error") and becomes the error of
// the emission of the module that holds it.
//
// The traits, lowering and back end are stateless and registered at load
// time; `forceLinkSPIRVTarget` keeps that registration in a program.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_SPIRVTARGET_SPIRVTARGET_H
#define BROX_SPIRVTARGET_SPIRVTARGET_H

#include "BROX/Compiler/TargetBackend.h"
#include "Dialect/BROX/ToLLVM/TargetLowering.h"
#include "Support/ErrorOr.h"
#include "Support/MArchTarget/TargetTraits.h"

#include "llvm/ADT/StringRef.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Q::BROX {

/// One parameter of a kernel as the entry point passes it.
struct ABIArgument {
  enum class Kind : uint8_t {
    /// A pointer parameter: a storage buffer.
    Buffer = 0,
    /// A push-constant member.
    Scalar = 1,
  };

  Kind kind = Kind::Scalar;
  /// "f32", "si32" or "ui32".
  std::string elementType;
  /// Buffers only; always false for scalars.
  bool readOnly = false;

  bool operator==(const ABIArgument &other) const = default;
};

/// The arguments of one kernel, in parameter order.
struct KernelABI {
  std::vector<ABIArgument> arguments;

  /// "v1", then ";" and "s:<type>", "b:ro:<type>" or "b:rw:<type>" for each
  /// argument.
  std::string str() const;

  /// The layout `text` describes, or "unsupported kelvo kernel ABI" (another
  /// version than "v1") or "malformed kelvo kernel ABI".
  static ErrorOr<KernelABI> parse(llvm::StringRef text);

  bool operator==(const KernelABI &other) const = default;
};

/// Whether `name` is one of the element types a kernel argument may have.
bool isKernelElementType(llvm::StringRef name);

class SPIRVTraits final : public TargetTraits {
public:
  /// The process-wide instance the lowering and the back end answer with.
  static const SPIRVTraits &get();

  llvm::StringRef name() const override { return "kelvo-spirv"; }
  /// The architectures spirv, spirv32 and spirv64, whatever the rest.
  bool matches(const llvm::Triple &triple) const override;
  bool isGPU() const override { return true; }
  llvm::StringRef getAsmExtension() const override { return ".spvasm"; }
  llvm::StringRef getLLVMExtension() const override { return ".spirv.ll"; }
  llvm::StringRef getObjectExtension() const override { return ".spv"; }
  bool isBaseTarget() const override { return true; }
};

/// The shared lowering serves SPIR-V unchanged.
class SPIRVLowering final : public TargetLowering {
public:
  const TargetTraits *traits() const override;
  bool isBaseTarget() const override { return true; }
};

class SPIRVBackend final : public TargetBackend {
public:
  const TargetTraits *traits() const override;
  /// One module per exported symbol, whatever the options.
  SplitStrategy splitStrategy(const CompilationOptions &options) const override;
  bool isOffload() const override { return true; }
  bool isBaseTarget() const override { return true; }

  /// Records the argument layout of every exported `brox.func` in `module`
  /// as "llvm.kelvo.abi", or why it has none as "llvm.kelvo.abi.error".
  void
  prepareModuleForLowering(mlir::Operation *module,
                           const CompilationOptions &options) const override;

  /// Turns every defined function carrying "kelvo.abi" into the body of a
  /// new compute entry point of its name; a function whose layout cannot be
  /// used gets "kelvo.abi.error" instead and stays as it is.
  void finalizeModuleForTarget(llvm::Module &module,
                               llvm::TargetMachine &machine,
                               llvm::StringRef triple) const override;

  ErrorOr<RCRef<Buffer>> emitAssembly(llvm::Module &module,
                                      EmitContext &context) const override;
  ErrorOr<RCRef<Buffer>> emitObject(llvm::Module &module,
                                    EmitContext &context) const override;
  /// The one kernel's buffer itself; any other count is an error.
  ErrorOr<RCRef<Buffer>> createArchive(llvm::MutableArrayRef<RCRef<Buffer>>,
                                       llvm::StringRef,
                                       EmitContext &) const override;

  /// The first "kelvo.abi.error" of the module, in function order, or the
  /// context's code generation into a new buffer.
  ErrorOr<RCRef<Buffer>> emit(llvm::Module &module, EmitContext &context,
                              bool object) const;
};

/// The kernel layout of every exported `brox.func` nested in `module`,
/// recorded as `SPIRVBackend::prepareModuleForLowering` does.
void recordKernelABIs(mlir::Operation *module);

/// The entry points of `module`, built as
/// `SPIRVBackend::finalizeModuleForTarget` does.
void buildKernelEntryPoints(llvm::Module &module);

/// Does nothing; a program that calls it links the registration of the
/// SPIR-V traits, lowering and back end.
void forceLinkSPIRVTarget();

} // namespace Q::BROX

#endif // BROX_SPIRVTARGET_SPIRVTARGET_H
