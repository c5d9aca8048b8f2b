//===- CacheTestSupport.h - Devices, buffers and files for tests -*- C++
//-*-===//

#ifndef UNITTESTS_CACHE_CACHETESTSUPPORT_H
#define UNITTESTS_CACHE_CACHETESTSUPPORT_H

#include "Cache/Blob/BlobCache.h"

#include "Korvo/Runtime/CPUDeviceCreation.h"
#include "Korvo/Runtime/CPUDeviceOptions.h"

#include "Support/Buffer.h"
#include "Support/RCRef.h"

#include "llvm/ADT/StringRef.h"
#include "llvm/Support/MemoryBuffer.h"

#include "gtest/gtest.h"

#include <optional>
#include <string>

namespace Q::Cache::Testing {

inline RCRef<Buffer> makeBuffer(llvm::StringRef text) {
  return RCRef<Buffer>::create(text);
}

/// The whole file, or nothing when it cannot be read.
inline std::optional<std::string> readWholeFile(const std::string &path) {
  auto buffer = llvm::MemoryBuffer::getFile(path, /*IsText=*/false,
                                            /*RequiresNullTerminator=*/false);
  if (!buffer)
    return std::nullopt;
  return (*buffer)->getBuffer().str();
}

/// The process's CPU device with a few workers, so that the asynchronous
/// operations run on real worker threads.
inline Korvo::CPUDeviceRef makeTestDevice() {
  Korvo::CPUDeviceOptions options;
  options.numThreads = 4;
  options.threadBusyWaitTime = 0;
  options.mainWillDonate = false;
  return Korvo::getOrCreateCPUDevice(Korvo::CPUDeviceSource::Test, options,
                                     /*allowUsingExistingOptions=*/true);
}

class DeviceTest : public ::testing::Test {
protected:
  void SetUp() override { device = makeTestDevice(); }

  void await(const Korvo::AnyAsyncValueRef &value) {
    device->getWorkQueue().await(
        llvm::ArrayRef<Korvo::AnyAsyncValueRef>(value));
  }

  /// The payload of an available value, after waiting for it.
  template <typename T> T &awaitValue(const Korvo::AsyncValueRef<T> &value) {
    await(value);
    EXPECT_TRUE(value.isValueAvailable())
        << (value.isError() ? value.getDiagnostic().getMessage().get() : "");
    return value.get();
  }

  /// The error message of a value that must fail, after waiting for it.
  std::string awaitError(const Korvo::AnyAsyncValueRef &value) {
    await(value);
    if (!value.isError()) {
      ADD_FAILURE() << "expected an error";
      return "";
    }
    return value.getDiagnostic().getMessage().get();
  }

  Korvo::CPUDeviceRef device;
};

} // namespace Q::Cache::Testing

#endif // UNITTESTS_CACHE_CACHETESTSUPPORT_H
