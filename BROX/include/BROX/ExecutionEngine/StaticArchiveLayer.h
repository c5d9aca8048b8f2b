//===- StaticArchiveLayer.h - Relocatable objects, linked lazily -*- C++
//-*-===//
//
// The layer through which every cell's object enters the JIT. `add` only
// records the object's symbols in a library; the object is linked when a
// lookup first needs one of them. The bytes are kept until the object is
// linked, and the linker reads them in place.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_EXECUTIONENGINE_STATICARCHIVELAYER_H
#define BROX_EXECUTIONENGINE_STATICARCHIVELAYER_H

#include "BROX/ExecutionEngine/MaterializationLayer.h"
#include "Support/Buffer.h"
#include "Support/ErrorOr.h"
#include "Support/RCRef.h"

#include "llvm/ADT/StringRef.h"
#include "llvm/ExecutionEngine/Orc/Core.h"

namespace llvm::orc {
class ObjectLayer;
} // namespace llvm::orc

namespace Q::BROX {

class StaticArchiveLayer : public MaterializationLayer {
public:
  static constexpr LayerKind kLayerKind = LayerKind::StaticArchive;

  StaticArchiveLayer(llvm::orc::ObjectLayer &objectLayer,
                     llvm::orc::ExecutionSession &session,
                     const llvm::DataLayout &dataLayout,
                     DylibCreatedFn onDylibCreated);
  ~StaticArchiveLayer() override;

  /// Defines the symbols of the relocatable object in `buffer` in the
  /// library `dylibName`, made when missing. The buffer is referenced until
  /// the object is linked, or refused; a null buffer stops the process.
  /// The object's code belongs to `tracker`, which removing frees it, when
  /// one of the library is given, else to the library's default tracker.
  ErrorOrSuccess add(llvm::StringRef dylibName, RCRef<Buffer> buffer,
                     llvm::orc::ResourceTrackerSP tracker = nullptr);

  static bool classof(const MaterializationLayer *layer) {
    return layer->getKind() == kLayerKind;
  }

private:
  llvm::orc::ObjectLayer &objectLayer;
};

} // namespace Q::BROX

#endif // BROX_EXECUTIONENGINE_STATICARCHIVELAYER_H
