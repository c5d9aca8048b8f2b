//===- EmissionThread.cpp - Nested emissions under their own options ------===//
//
// A worker that waits runs other tasks meanwhile, and one of them may ask
// for another nested emission. LLVM's options are process-wide, so the
// emission that holds them must not wait on a thread that can run such a
// task: it runs on a thread of its own, which is no worker and therefore
// only blocks when it waits. The caller waits for it as any worker waits,
// running tasks meanwhile, the emission's own parts among them.
//
//===----------------------------------------------------------------------===//

#include "BROX/Compiler/NestedCompilation.h"

#include "BROX/ToolCommon/EmissionOptions.h"
#include "Korvo/Runtime/AsyncValueRef.h"
#include "Korvo/Runtime/CPUDevice.h"
#include "Korvo/Runtime/Chain.h"
#include "Korvo/Runtime/ThreadPoolWorkQueue.h"
#include "Korvo/Runtime/WorkQueue.h"

#include "llvm/Support/thread.h"

#include <optional>

using namespace Q;
using namespace Q::BROX;

ErrorOrSuccess
Q::BROX::runEmissionWithOptions(Korvo::CPUDevice *device,
                                llvm::ArrayRef<llvm::StringRef> items,
                                llvm::function_ref<ErrorOrSuccess()> emission) {
  std::optional<ErrorOrSuccess> outcome;
  auto run = [&] {
    ErrorOr<std::unique_ptr<ScopedEmissionOptions>> scope =
        ScopedEmissionOptions::apply(items);
    if (!scope) {
      outcome.emplace(scope.takeError());
      return;
    }
    outcome.emplace(emission());
    // Reset on the thread that set them, before the caller goes on.
    scope->reset();
  };
  if (!device) {
    std::thread(run).join();
    return std::move(*outcome);
  }
  auto done =
      Korvo::AsyncValueRef<Korvo::Chain>::allocate(device->getCompactPtr());
  std::thread thread([&, done = done.copy()]() mutable {
    run();
    done.releasePointer()->emplaceAndDecRef<Korvo::Chain>();
  });
  device->getWorkQueue().await(llvm::ArrayRef<Korvo::AnyAsyncValueRef>(done));
  thread.join();
  return std::move(*outcome);
}
