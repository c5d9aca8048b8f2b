//===- BlobCacheBackend.cpp - Chain walks of the blob cache ---------------===//

#include "Cache/Blob/BlobCache.h"

#include "Korvo/Runtime/WorkQueue.h"

using namespace Q;
using namespace Q::Cache;
using Korvo::AsyncValueRef;
using Korvo::CPUDevice;
using Korvo::EncodedDiagnostic;
using Korvo::EncodedLocation;
using OptionalBuffer = BlobCacheBackend::OptionalBuffer;

// Stores and looks up blobs along a chain of back ends linked front to back through `delegate`.
// Writes run from the front and stop at the first error. Lookups stop at the first hit, and a
// value found behind the front is inserted again from the front, so that a later lookup can end
// sooner. The synchronous walks run on the calling thread; the asynchronous operations queue them
// as tasks on the device and hand back a result that is set later. Tasks and continuations own
// handles to what they use, because they can outlive the call that made them.
BlobCacheBackend::~BlobCacheBackend() = default;

//===----------------------------------------------------------------------===//
// Synchronous walks
//===----------------------------------------------------------------------===//

ErrorOrSuccess BlobCacheBackend::insertSync(llvm::StringRef key,
                                            RCRef<Buffer> value) {
  // The walk starts at this back end, not at the head of the chain, so a call on a delegate leaves
  // those in front of it untouched.
  for (BlobCacheBackend *backend = this; backend;
       backend = backend->delegate.getPointer()) {
    // The loop needs the handle again for the next back end, so it passes on a copy.
    ErrorOrSuccess inserted = backend->insertSyncImpl(key, value.copy());
    // Nothing is rolled back: if the second of two back ends fails, the first keeps the value and
    // the caller gets the error.
    if (!inserted)
      return inserted;
  }
  return SuccessType();
}

// The default suits a back end whose insertion overwrites, as the one in memory does. One whose
// insertion keeps an existing entry must override this, as the filesystem back end does, or a
// replacement would leave the old value in place.
ErrorOrSuccess BlobCacheBackend::replaceSyncImpl(llvm::StringRef key,
                                                 RCRef<Buffer> value) {
  return insertSyncImpl(key, std::move(value));
}

ErrorOrSuccess BlobCacheBackend::replaceSync(llvm::StringRef key,
                                             RCRef<Buffer> value) {
  for (BlobCacheBackend *backend = this; backend;
       backend = backend->delegate.getPointer()) {
    ErrorOrSuccess replaced = backend->replaceSyncImpl(key, value.copy());
    if (!replaced)
      return replaced;
  }
  return SuccessType();
}

// A miss in the whole chain is the value false, not an error. Unlike findSync, this moves no value
// towards the front.
ErrorOr<bool> BlobCacheBackend::containsSync(llvm::StringRef key) {
  for (BlobCacheBackend *backend = this; backend;
       backend = backend->delegate.getPointer()) {
    ErrorOr<bool> contained = backend->containsSyncImpl(key);
    // The first test is for an error, the second for the answer: an error or true ends the walk,
    // and only a successful false goes on to the next back end.
    if (!contained || *contained)
      return contained;
  }
  return false;
}

// Recursive, so that the part of the chain behind this back end has done its own refilling before
// this one refills.
ErrorOr<OptionalBuffer> BlobCacheBackend::findSync(llvm::StringRef key) {
  ErrorOr<OptionalBuffer> found = findSyncImpl(key);
  // An error, a hit and the end of the chain all end the lookup here. An error in front is
  // therefore returned without asking the delegates.
  if (!found || found->has_value() || !delegate)
    return found;
  ErrorOr<OptionalBuffer> later = delegate->findSync(key);
  if (!later || !later->has_value())
    return later;
  // With memory in front of a folder, a hit on disk puts the value in memory here. insertSync
  // walks on to the folder too, where the intact entry is found and the write skipped.
  ErrorOrSuccess filled = insertSync(key, (*later)->copy());
  // The lookup succeeds only if the refill does; otherwise its error is returned in place of the
  // value.
  if (!filled)
    return filled.takeError();
  return later;
}

// Hands the new back end down to the last one, which takes ownership. The appended chain must not
// lead back to this one, since the walks end only at a null `delegate`. The walks read `delegate`
// without a lock, so build the chain before sharing it.
void BlobCacheBackend::appendDelegate(RCRef<BlobCacheBackend> backend) {
  if (delegate)
    delegate->appendDelegate(std::move(backend));
  else
    delegate = std::move(backend);
}

//===----------------------------------------------------------------------===//
// Default asynchronous operations of one back end
//===----------------------------------------------------------------------===//

namespace {

EncodedLocation getUnknownLocation() {
  return EncodedLocation(0, RCRef<Korvo::LocationDecoder>::take(
                                new Korvo::UnknownLocationDecoder));
}

/// Runs `operation` as one task on `device`; its outcome becomes the result.
template <typename T, typename OperationT>
AsyncValueRef<T> runAsTask(CPUDevice &device,
                           std::optional<EncodedLocation> location,
                           OperationT operation) {
  // Two handles share one pending value: the task fills it through its copy, and the caller gets
  // the other.
  auto result = AsyncValueRef<T>::allocate(device.getCompactPtr());
  device.getWorkQueue().addTask(
      [result = result.copy(), location = std::move(location),
       operation = std::move(operation)]() mutable {
        ErrorOr<T> outcome = operation();
        // This tests for success, not for the value: a containsSync that answers false still
        // arrives here as an available result.
        if (outcome) {
          Cache::Detail::setAvailable(std::move(result), outcome.takeValue());
          return;
        }
        std::move(result).setToError(
            location
                ? EncodedDiagnostic(outcome.takeError(), std::move(*location))
                : Korvo::UnknownLocationDecoder::getDiagnostic(
                      outcome.takeError()));
      },
      Korvo::kDefaultTaskId);
  return result;
}

} // namespace

// A Chain carries no data; it only tells that the insertion finished or failed.
AsyncValueRef<Korvo::Chain>
BlobCacheBackend::insertImpl(CPUDevice &device, RCRef<Buffer> key,
                             RCRef<Buffer> value,
                             std::optional<EncodedLocation> location) {
  return runAsTask<Korvo::Chain>(
      device, std::move(location),
      [self = RCRef<BlobCacheBackend>::copy(this), key = std::move(key),
       value = std::move(value)]() mutable -> ErrorOr<Korvo::Chain> {
        ErrorOrSuccess inserted =
            self->insertSync(key->getBuffer(), std::move(value));
        if (!inserted)
          return inserted.takeError();
        return Korvo::Chain();
      });
}

AsyncValueRef<bool>
BlobCacheBackend::containsImpl(CPUDevice &device, RCRef<Buffer> key,
                               std::optional<EncodedLocation> location) {
  return runAsTask<bool>(device, std::move(location),
                         [self = RCRef<BlobCacheBackend>::copy(this),
                          key = std::move(key)]() mutable {
                           return self->containsSync(key->getBuffer());
                         });
}

AsyncValueRef<OptionalBuffer>
BlobCacheBackend::findImpl(CPUDevice &device, RCRef<Buffer> key,
                           std::optional<EncodedLocation> location) {
  // `self` keeps the back end alive until the task has run, even if the caller drops its last
  // handle first.
  return runAsTask<OptionalBuffer>(device, std::move(location),
                                   [self = RCRef<BlobCacheBackend>::copy(this),
                                    key = std::move(key)]() mutable {
                                     return self->findSync(key->getBuffer());
                                   });
}

//===----------------------------------------------------------------------===//
// Asynchronous walks through the delegates
//===----------------------------------------------------------------------===//

AsyncValueRef<Korvo::Chain>
BlobCacheBackend::replace(CPUDevice &device, RCRef<Buffer> key,
                          RCRef<Buffer> value,
                          std::optional<EncodedLocation> location) {
  // Replacing is rare, after a stored value proved unusable: one task for
  // the whole walk is enough.
  return runAsTask<Korvo::Chain>(
      device, std::move(location),
      [self = RCRef<BlobCacheBackend>::copy(this), key = std::move(key),
       value = std::move(value)]() mutable -> ErrorOr<Korvo::Chain> {
        ErrorOrSuccess replaced =
            self->replaceSync(key->getBuffer(), std::move(value));
        if (!replaced)
          return replaced.takeError();
        return Korvo::Chain();
      });
}

AsyncValueRef<Korvo::Chain>
BlobCacheBackend::insert(CPUDevice &device, RCRef<Buffer> key,
                         RCRef<Buffer> value,
                         std::optional<EncodedLocation> location) {
  // Settled once here, because the location is handed to more than one step below.
  EncodedLocation where =
      location ? std::move(*location) : getUnknownLocation();
  // The last back end needs no second step, so the arguments can be moved and the task's own
  // result returned.
  if (!delegate)
    return insertImpl(device, std::move(key), std::move(value),
                      std::move(where));

  // Copies, because the continuation below still needs the key, value and location for the
  // delegate.
  AsyncValueRef<Korvo::Chain> first =
      insertImpl(device, key.copy(), value.copy(), where.copy());
  auto result = AsyncValueRef<Korvo::Chain>::allocate(device.getCompactPtr());
  std::move(first).andThenSync(
      [next = delegate.copy(), key = std::move(key), value = std::move(value),
       where = std::move(where),
       result = result.copy()](AsyncValueRef<Korvo::Chain> first) mutable {
        // On an error the result is already set, and the delegate's insert is never started.
        if (Cache::Detail::forwardError(result, first))
          return;
        // Taken from the result, since the `device` parameter is a reference that the continuation
        // does not capture.
        CPUDevice &resultDevice = result.getCPUDevice();
        AsyncValueRef<Korvo::Chain> second = next->insert(
            resultDevice, std::move(key), std::move(value), std::move(where));
        std::move(second).andThenSync(
            [result = std::move(result)](
                AsyncValueRef<Korvo::Chain> second) mutable {
              if (!Cache::Detail::forwardError(result, second))
                Cache::Detail::setAvailable(std::move(result));
            });
      });
  return result;
}

AsyncValueRef<OptionalBuffer>
BlobCacheBackend::find(CPUDevice &device, RCRef<Buffer> key,
                       std::optional<EncodedLocation> location) {
  EncodedLocation where =
      location ? std::move(*location) : getUnknownLocation();
  if (!delegate)
    return findImpl(device, std::move(key), std::move(where));

  AsyncValueRef<OptionalBuffer> first =
      findImpl(device, key.copy(), where.copy());
  auto result = AsyncValueRef<OptionalBuffer>::allocate(device.getCompactPtr());
  std::move(first).andThenSync(
      [self = RCRef<BlobCacheBackend>::copy(this), key = std::move(key),
       where = std::move(where),
       result = result.copy()](AsyncValueRef<OptionalBuffer> first) mutable {
        if (Cache::Detail::forwardError(result, first))
          return;
        if (first->has_value()) {
          Cache::Detail::setAvailable(std::move(result), (*first)->copy());
          return;
        }
        CPUDevice &resultDevice = result.getCPUDevice();
        // The key and location are copied because the refill after a hit uses them once more.
        AsyncValueRef<OptionalBuffer> second =
            self->delegate->find(resultDevice, key.copy(), where.copy());
        std::move(second).andThenSync(
            [self = std::move(self), key = std::move(key),
             where = std::move(where), result = std::move(result)](
                AsyncValueRef<OptionalBuffer> second) mutable {
              if (Cache::Detail::forwardError(result, second))
                return;
              if (!second->has_value()) {
                // A miss is a successful result without a value, so there is nothing to refill.
                Cache::Detail::setAvailable(std::move(result), std::nullopt);
                return;
              }
              // One handle goes into the refill and this one waits to become the result.
              RCRef<Buffer> found = (*second)->copy();
              CPUDevice &resultDevice = result.getCPUDevice();
              // Starts at `self`, so that the front gets the value its delegate found. The result
              // is set only after this insertion ends, and an error in it becomes the result, as
              // in findSync.
              AsyncValueRef<Korvo::Chain> filled = self->insert(
                  resultDevice, std::move(key), found.copy(), std::move(where));
              std::move(filled).andThenSync(
                  [result = std::move(result), found = std::move(found)](
                      AsyncValueRef<Korvo::Chain> filled) mutable {
                    if (!Cache::Detail::forwardError(result, filled))
                      Cache::Detail::setAvailable(std::move(result),
                                                  std::move(found));
                  });
            });
      });
  return result;
}
