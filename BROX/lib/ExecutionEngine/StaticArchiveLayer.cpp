//===- StaticArchiveLayer.cpp - Relocatable objects, linked lazily --------===//

#include "BROX/ExecutionEngine/StaticArchiveLayer.h"
#include "BROX/ExecutionEngine/ObjectStructure.h"

#include "llvm/ExecutionEngine/Orc/Core.h"
#include "llvm/ExecutionEngine/Orc/Layer.h"
#include "llvm/ExecutionEngine/Orc/ObjectFileInterface.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/MemoryBuffer.h"

using namespace Q;
using namespace Q::BROX;

namespace {

/// The symbols of one object, emitted into the object layer when a lookup
/// first needs one. The bytes belong to the layer's buffers.
class StaticArchiveObjectMaterializationUnit
    : public llvm::orc::MaterializationUnit {
public:
  StaticArchiveObjectMaterializationUnit(Interface interface,
                                         llvm::MemoryBufferRef objectBuffer,
                                         llvm::orc::ObjectLayer &objectLayer)
      : MaterializationUnit(std::move(interface)), objectBuffer(objectBuffer),
        objectLayer(&objectLayer) {}

  ~StaticArchiveObjectMaterializationUnit() override = default;

  llvm::StringRef getName() const override {
    return "BROX::StaticArchiveObjectMaterializationUnit";
  }

  void materialize(std::unique_ptr<llvm::orc::MaterializationResponsibility>
                       responsibility) override {
    objectLayer->emit(std::move(responsibility),
                      llvm::MemoryBuffer::getMemBuffer(
                          objectBuffer, /*RequiresNullTerminator=*/false));
  }

private:
  /// The bytes stay with the layer; nothing is given back.
  void discard(const llvm::orc::JITDylib &,
               const llvm::orc::SymbolStringPtr &) override {}

  llvm::MemoryBufferRef objectBuffer;
  llvm::orc::ObjectLayer *objectLayer;
};

} // namespace

StaticArchiveLayer::StaticArchiveLayer(llvm::orc::ObjectLayer &objectLayer,
                                       llvm::orc::ExecutionSession &session,
                                       const llvm::DataLayout &dataLayout,
                                       DylibCreatedFn onDylibCreated)
    : MaterializationLayer(kLayerKind, session, dataLayout,
                           std::move(onDylibCreated)),
      objectLayer(objectLayer) {}

StaticArchiveLayer::~StaticArchiveLayer() = default;

ErrorOrSuccess StaticArchiveLayer::add(llvm::StringRef dylibName,
                                       RCRef<Buffer> buffer) {
  ErrorOr<llvm::orc::JITDylib *> library = getOrCreateDylib(dylibName);
  if (!library)
    return library.takeError();
  if (!buffer)
    llvm::report_fatal_error("a null buffer was added to the JIT");

  // The linker reads the object in place, so the layer keeps the bytes alive
  // whether or not the definition below succeeds.
  llvm::MemoryBufferRef objectBuffer = buffer->getMemBufferRef();
  buffers.push_back(std::move(buffer));

  // The linker trusts parts of an object that LLVM's reader does not check.
  if (ErrorOrSuccess sound = checkObjectStructure(objectBuffer); !sound)
    return sound;

  llvm::orc::ResourceTrackerSP tracker =
      (*library)->getDefaultResourceTracker();
  llvm::Expected<llvm::orc::MaterializationUnit::Interface> interface =
      llvm::orc::getObjectFileInterface(session, objectBuffer);
  if (!interface)
    return toVantrelError(interface.takeError());
  return toVantrelErrorOr((*library)->define(
      std::make_unique<StaticArchiveObjectMaterializationUnit>(
          std::move(*interface), objectBuffer, objectLayer),
      std::move(tracker)));
}
