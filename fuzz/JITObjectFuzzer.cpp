//===- JITObjectFuzzer.cpp - Objects entering the JIT ---------------------===//
//
// The input is a relocatable object handed to the static archive layer, as
// zarn-lli and the interactive session hand theirs. When the layer takes
// it, every symbol it defines is looked up, which links it; nothing it
// defines is ever called.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "BROX/ExecutionEngine/StaticArchiveLayer.h"
#include "Support/Buffer.h"

#include "llvm/ExecutionEngine/Orc/Core.h"
#include "llvm/ExecutionEngine/Orc/ObjectFileInterface.h"
#include "llvm/ExecutionEngine/Orc/ObjectLinkingLayer.h"
#include "llvm/ExecutionEngine/Orc/SelfExecutorProcessControl.h"
#include "llvm/ExecutionEngine/Orc/TaskDispatch.h"
#include "llvm/IR/DataLayout.h"

#include <cstdlib>
#include <memory>
#include <string>

using namespace Q;
using namespace Q::BROX;

namespace {

/// A session with its object layer and archive layer, made anew every so
/// many inputs: each input leaves a library behind.
struct JIT {
  JIT() {
    auto control = llvm::orc::SelfExecutorProcessControl::Create(
        nullptr, std::make_unique<llvm::orc::InPlaceTaskDispatcher>());
    if (!control)
      std::abort();
    session =
        std::make_unique<llvm::orc::ExecutionSession>(std::move(*control));
    // Damaged objects are expected to fail to link.
    session->setErrorReporter(
        [](llvm::Error error) { llvm::consumeError(std::move(error)); });
    objects = std::make_unique<llvm::orc::ObjectLinkingLayer>(*session);
    layer = std::make_unique<StaticArchiveLayer>(
        *objects, *session, dataLayout,
        [](llvm::StringRef, llvm::orc::JITDylib &) {
          return ErrorOrSuccess();
        });
  }
  ~JIT() {
    if (llvm::Error error = session->endSession())
      llvm::consumeError(std::move(error));
  }

  llvm::DataLayout dataLayout{"e-m:e-i64:64-f80:128-n8:16:32:64-S128"};
  std::unique_ptr<llvm::orc::ExecutionSession> session;
  std::unique_ptr<llvm::orc::ObjectLinkingLayer> objects;
  std::unique_ptr<StaticArchiveLayer> layer;
  unsigned used = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  (void)Fuzz::privateRoot();
  static std::unique_ptr<JIT> jit;
  if (!jit || jit->used == 256)
    jit = std::make_unique<JIT>();
  std::string name = "input-" + std::to_string(jit->used++);
  auto buffer = RCRef<Buffer>::create(Fuzz::asText(data, size));
  llvm::MemoryBufferRef bytes = buffer->getMemBufferRef();
  if (!jit->layer->add(name, std::move(buffer)))
    return 0;
  auto interface = llvm::orc::getObjectFileInterface(*jit->session, bytes);
  if (!interface) {
    llvm::consumeError(interface.takeError());
    return 0;
  }
  llvm::orc::SymbolLookupSet symbols;
  for (const auto &symbol : interface->SymbolFlags)
    symbols.add(symbol.first,
                llvm::orc::SymbolLookupFlags::WeaklyReferencedSymbol);
  llvm::orc::JITDylib *library = jit->session->getJITDylibByName(name);
  auto found = jit->session->lookup(
      {{library, llvm::orc::JITDylibLookupFlags::MatchAllSymbols}},
      std::move(symbols));
  if (!found)
    llvm::consumeError(found.takeError());
  return 0;
}
