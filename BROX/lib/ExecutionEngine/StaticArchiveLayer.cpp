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

/// An object's bytes as the linker takes them: it holds them while it links,
/// and they go with it, for the linked code lives in memory of its own.
class LinkedObjectBuffer final : public llvm::MemoryBuffer {
public:
  explicit LinkedObjectBuffer(RCRef<Buffer> bytes) : bytes(std::move(bytes)) {
    llvm::StringRef text = this->bytes->getBuffer();
    init(text.begin(), text.end(), /*RequiresNullTerminator=*/false);
  }

  llvm::StringRef getBufferIdentifier() const override { return ""; }
  BufferKind getBufferKind() const override { return MemoryBuffer_Malloc; }

private:
  RCRef<Buffer> bytes;
};

/// The symbols of one object, emitted into the object layer when a lookup
/// first needs one. The unit holds the bytes until then.
class StaticArchiveObjectMaterializationUnit
    : public llvm::orc::MaterializationUnit {
public:
  StaticArchiveObjectMaterializationUnit(Interface interface,
                                         RCRef<Buffer> objectBuffer,
                                         llvm::orc::ObjectLayer &objectLayer)
      : MaterializationUnit(std::move(interface)),
        objectBuffer(std::move(objectBuffer)), objectLayer(&objectLayer) {}

  ~StaticArchiveObjectMaterializationUnit() override = default;

  llvm::StringRef getName() const override {
    return "BROX::StaticArchiveObjectMaterializationUnit";
  }

  void materialize(std::unique_ptr<llvm::orc::MaterializationResponsibility>
                       responsibility) override {
    objectLayer->emit(
        std::move(responsibility),
        std::make_unique<LinkedObjectBuffer>(std::move(objectBuffer)));
  }

private:
  /// The object is linked whole, with whatever symbols it still defines.
  void discard(const llvm::orc::JITDylib &,
               const llvm::orc::SymbolStringPtr &) override {}

  RCRef<Buffer> objectBuffer;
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
                                       RCRef<Buffer> buffer,
                                       llvm::orc::ResourceTrackerSP tracker) {
  ErrorOr<llvm::orc::JITDylib *> library = getOrCreateDylib(dylibName);
  if (!library)
    return library.takeError();
  if (!buffer)
    llvm::report_fatal_error("a null buffer was added to the JIT");

  // The linker reads the object in place: its unit holds the bytes until
  // the object is linked, and a session that keeps every cell's code keeps
  // no cell's object.
  llvm::MemoryBufferRef objectBuffer = buffer->getMemBufferRef();

  // The linker trusts parts of an object that LLVM's reader does not check.
  if (ErrorOrSuccess sound = checkObjectStructure(objectBuffer); !sound)
    return sound;

  if (!tracker)
    tracker = (*library)->getDefaultResourceTracker();
  else if (&tracker->getJITDylib() != *library)
    llvm::report_fatal_error("an object was added to the JIT with a tracker "
                             "of another library");
  llvm::Expected<llvm::orc::MaterializationUnit::Interface> interface =
      llvm::orc::getObjectFileInterface(session, objectBuffer);
  if (!interface)
    return toVantrelError(interface.takeError());
  return toVantrelErrorOr((*library)->define(
      std::make_unique<StaticArchiveObjectMaterializationUnit>(
          std::move(*interface), std::move(buffer), objectLayer),
      std::move(tracker)));
}
