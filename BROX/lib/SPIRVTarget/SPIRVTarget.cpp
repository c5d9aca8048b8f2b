//===- SPIRVTarget.cpp - The SPIR-V traits, lowering and back end ---------===//
//
// The three are registered together by one static initialiser; programs
// call `forceLinkSPIRVTarget` so that the linker keeps this file, and with
// it the initialiser, out of the static library.
//
//===----------------------------------------------------------------------===//

#include "BROX/SPIRVTarget/SPIRVTarget.h"

#include "llvm/IR/Function.h"
#include "llvm/IR/Module.h"
#include "llvm/TargetParser/Triple.h"

#include <memory>
#include <mutex>

using namespace Q;
using namespace Q::BROX;

// Plugs SPIR-V into the compiler as a set of traits, a lowering and a back end, with the lowering
// and back end both answering from one shared traits object. In the back end, kernel ABIs are
// recorded on the MLIR module and entry points are built later on the LLVM module. Both output
// forms then go through one emit routine, which turns an ABI error left on a function into a
// returned error.
const SPIRVTraits &SPIRVTraits::get() {
  static const SPIRVTraits traits;
  return traits;
}

// Only the architecture decides; vendor, system and environment are ignored, so
// spirv64-unknown-unknown matches and nvptx64-nvidia-cuda does not.
bool SPIRVTraits::matches(const llvm::Triple &triple) const {
  switch (triple.getArch()) {
  case llvm::Triple::spirv:
  case llvm::Triple::spirv32:
  case llvm::Triple::spirv64:
    return true;
  default:
    return false;
  }
}

const TargetTraits *SPIRVLowering::traits() const {
  return &SPIRVTraits::get();
}

const TargetTraits *SPIRVBackend::traits() const { return &SPIRVTraits::get(); }

// Splitting per exported symbol goes with createArchive, which accepts exactly one object.
SplitStrategy SPIRVBackend::splitStrategy(const CompilationOptions &) const {
  return kSplitPerExportedSymbol;
}

void SPIRVBackend::prepareModuleForLowering(mlir::Operation *module,
                                            const CompilationOptions &) const {
  recordKernelABIs(module);
}

void SPIRVBackend::finalizeModuleForTarget(llvm::Module &module,
                                           llvm::TargetMachine &,
                                           llvm::StringRef) const {
  buildKernelEntryPoints(module);
}

ErrorOr<RCRef<Buffer>> SPIRVBackend::emit(llvm::Module &module,
                                          EmitContext &context,
                                          bool object) const {
  // The first function in module order that carries the string attribute ends emission with its
  // text, before the lock is taken or code is generated. A function without the attribute yields
  // an empty Attribute, which is not a string attribute.
  for (const llvm::Function &function : module) {
    llvm::Attribute error = function.getFnAttribute("kelvo.abi.error");
    if (error.isStringAttribute())
      return Error(error.getValueAsString());
  }
  RCRef<WriteableBuffer> buffer = RCRef<WriteableBuffer>::create();
  // LLVM's SPIR-V code generator keeps its module analysis in static
  // storage, so two modules cannot be generated at once in one process.
  static std::mutex codegenMutex;
  // Held until return, so assembly and object emission also exclude each other.
  std::lock_guard<std::mutex> lock(codegenMutex);
  if (ErrorOrSuccess done = context.codegen(module, *buffer, object); !done)
    return done.takeError();
  return RCRef<Buffer>(std::move(buffer));
}

ErrorOr<RCRef<Buffer>> SPIRVBackend::emitAssembly(llvm::Module &module,
                                                  EmitContext &context) const {
  return emit(module, context, /*object=*/false);
}

ErrorOr<RCRef<Buffer>> SPIRVBackend::emitObject(llvm::Module &module,
                                                EmitContext &context) const {
  return emit(module, context, /*object=*/true);
}

ErrorOr<RCRef<Buffer>>
SPIRVBackend::createArchive(llvm::MutableArrayRef<RCRef<Buffer>> objects,
                            llvm::StringRef, EmitContext &) const {
  // An empty list is refused as well as two or more objects; a single one is returned without an
  // archive around it.
  if (objects.size() != 1)
    return Error("kelvo SPIR-V compilation expects one kernel per artifact");
  return objects.front().copy();
}

namespace {
struct RegisterSPIRVTarget {
  RegisterSPIRVTarget() {
    // The registry owns its own SPIRVTraits, a different object from the one SPIRVTraits::get()
    // returns, so their addresses differ.
    TargetTraitsRegistry::get().add(std::make_unique<SPIRVTraits>());
    TargetLoweringRegistry::get().add(std::make_unique<SPIRVLowering>());
    TargetBackendRegistry::get().add(std::make_unique<SPIRVBackend>());
  }
} registerSPIRVTarget;
} // namespace

void Q::BROX::forceLinkSPIRVTarget() {}
