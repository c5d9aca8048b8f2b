//===- InteractiveSessionTest.cpp - Set-up, JIT symbols and teardown ------===//

#include "InteractiveTestSupport.h"

#include "BROX/ExecutionEngine/ExecutionEngine.h"
#include "BROX/Session/RuntimeHooks.h"

#include "TestUtils/ScopedTempDir.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/Regex.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <string>
#include <utility>
#include <vector>

using namespace kelvo;
using namespace kelvo::Testing;

namespace {

using InteractiveSessionTest = SessionTest;
using Impl = InteractiveSession::Impl;

TEST_F(InteractiveSessionTest,
       SetUpGivesAUsableSessionAndTeardownRemovesItsFolder) {
  std::string folder;
  {
    std::unique_ptr<InteractiveSession> made = session();
    ASSERT_TRUE(made);
    Impl &impl = made->getImpl();
    EXPECT_TRUE(impl.usable);
    EXPECT_EQ(impl.nextCellNumber, 1u);
    EXPECT_FALSE(impl.runtimeSymbolsDefined);
    EXPECT_TRUE(impl.parser && impl.gpuCompiler && impl.objectCompiler &&
                impl.engine);
    EXPECT_TRUE(impl.environment);
    EXPECT_TRUE(impl.target);
    EXPECT_EQ(impl.compilationOptions.optimizationLevel, 3u);
    EXPECT_TRUE(impl.compilationOptions.targetAccelerator.empty());

    ASSERT_TRUE(impl.tempDir);
    folder = impl.tempDir->getPath().string();
    llvm::SmallString<128> systemTemp;
    llvm::sys::path::system_temp_directory(/*ErasedOnReboot=*/true, systemTemp);
    EXPECT_EQ(llvm::sys::path::parent_path(folder), systemTemp.str());
    EXPECT_TRUE(llvm::Regex("^kelvo-session\\.[0-9a-f]{6}$")
                    .match(llvm::sys::path::filename(folder)))
        << folder;
    EXPECT_TRUE(llvm::sys::fs::is_directory(folder));
  }
  EXPECT_FALSE(llvm::sys::fs::exists(folder));
}

TEST_F(InteractiveSessionTest, CPUSessionIgnoresTheGPURuntimeLibrary) {
  SessionOptions options;
  options.gpuRuntimeLibrary = "/nowhere/libgpu.so";
  EXPECT_TRUE(session(std::move(options)));
}

TEST_F(InteractiveSessionTest, AcceleratorSessionsNeedALoadableRuntime) {
  struct Case {
    const char *library;
    const char *error;
  } cases[] = {
      {"", "GPU sessions require SessionOptions.gpuRuntimeLibrary"},
      {"/nowhere/libgpu.so", "could not resolve the GPU runtime library "
                             "'/nowhere/libgpu.so': No such file or directory"},
  };
  for (const Case &c : cases) {
    SessionOptions options;
    options.targetAccelerator = "sm_90";
    options.gpuRuntimeLibrary = c.library;
    Q::ErrorOr<std::unique_ptr<InteractiveSession>> made =
        InteractiveSession::create(std::move(options));
    ASSERT_FALSE(made) << c.library;
    EXPECT_STREQ(made.getError(), c.error);
  }

  // A file that is no library: the loader's own text, and nothing stored.
  Q::Testing::ScopedTempDir dir("gpu-runtime");
  std::string notALibrary = dir.path().str() + "/libnot.so";
  {
    std::error_code error;
    llvm::raw_fd_ostream(notALibrary, error) << "not an ELF file\n";
    ASSERT_FALSE(error);
  }
  Q::ErrorOrSuccess bad = Impl::loadGPURuntime(notALibrary);
  ASSERT_FALSE(bad);
  EXPECT_THAT(bad.getError(), ::testing::StartsWith(
                                  "could not load the GPU runtime library: "));

  // One library through two links is loaded once; another one is refused.
  llvm::SmallString<128> real;
  ASSERT_FALSE(llvm::sys::fs::real_path(KELVO_GPU_RUNTIME_STANDIN, real));
  std::string first = dir.path().str() + "/first.so";
  std::string second = dir.path().str() + "/second.so";
  ASSERT_FALSE(llvm::sys::fs::create_link(real, first));
  ASSERT_FALSE(llvm::sys::fs::create_link(real, second));
  Q::ErrorOrSuccess loaded = Impl::loadGPURuntime(first);
  ASSERT_TRUE(loaded) << loaded.getError();
  Q::ErrorOrSuccess again = Impl::loadGPURuntime(second);
  EXPECT_TRUE(again) << again.getError();

  llvm::SmallString<128> other;
  ASSERT_FALSE(
      llvm::sys::fs::real_path(KELVO_OTHER_GPU_RUNTIME_STANDIN, other));
  Q::ErrorOrSuccess refused = Impl::loadGPURuntime(other);
  ASSERT_FALSE(refused);
  EXPECT_EQ(std::string(refused.getError()),
            "this process already loaded the GPU runtime '" + real.str().str() +
                "' and cannot also load '" + other.str().str() + "'");
}

TEST_F(InteractiveSessionTest, TheTenHooksAndTheHostAreDefinedInTheLibrary) {
  std::unique_ptr<InteractiveSession> made = session();
  ASSERT_TRUE(made);
  Impl &impl = made->getImpl();

  Q::ErrorOrSuccess missing = impl.defineRuntimeSymbols(kSessionLibraryName);
  ASSERT_FALSE(missing);
  EXPECT_STREQ(missing.getError(),
               "could not find interactive session JITDylib");

  impl.engine->getExecutionSession().createBareJITDylib(
      kSessionLibraryName.str());
  Q::ErrorOrSuccess defined = impl.defineRuntimeSymbols(kSessionLibraryName);
  ASSERT_TRUE(defined) << defined.getError();

  std::pair<const char *, const void *> hooks[] = {
      {"kelvo_emit_print", (const void *)&kelvo_emit_print},
      {"kelvo_emit_error", (const void *)&kelvo_emit_error},
      {"kelvo_register_persistent", (const void *)&kelvo_register_persistent},
      {"kelvo_display_begin", (const void *)&kelvo_display_begin},
      {"kelvo_display_add", (const void *)&kelvo_display_add},
      {"kelvo_display_end", (const void *)&kelvo_display_end},
      {"kelvo_compile_gpu", (const void *)&kelvo_compile_gpu},
      {"kelvo_gpu_object_data", (const void *)&kelvo_gpu_object_data},
      {"kelvo_gpu_function_name", (const void *)&kelvo_gpu_function_name},
      {"kelvo_gpu_error", (const void *)&kelvo_gpu_error},
  };
  for (auto [name, address] : hooks) {
    Q::ErrorOr<Q::BROX::CompiledFunc> found =
        impl.engine->lookup(kSessionLibraryName, name);
    ASSERT_TRUE(found) << name << ": " << found.getError();
    EXPECT_EQ(found->toPtr<const void>(), address) << name;
  }

  // The host process's global scope comes through the same library.
  Q::ErrorOr<Q::BROX::CompiledFunc> host =
      impl.engine->lookup(kSessionLibraryName, "getpid");
  ASSERT_TRUE(host) << host.getError();
  EXPECT_EQ(host->toPtr<int()>()(), ::getpid());

  // Defined once: a second definition of the same names is refused.
  EXPECT_FALSE(impl.defineRuntimeSymbols(kSessionLibraryName));
}

/// What the teardown test's destructors and callback leave behind.
std::vector<std::string> &events() {
  static std::vector<std::string> log;
  return log;
}

void destroyPrinting(void *storage) {
  std::string text = "destroy " + *static_cast<std::string *>(storage);
  kelvo_emit_print(text.data(), text.size(), 1);
}

void destroyCrashing(void *) {
  kelvo_emit_print("crash", 5, 2);
  volatile int *nowhere = nullptr;
  *nowhere = 1;
}

/// Records its own end, so the test sees that nothing reached the callback
/// after it was gone.
struct ChannelGuard {
  ~ChannelGuard() { events().push_back("channel closed"); }
};

TEST_F(InteractiveSessionTest,
       TeardownDestroysVariablesLastFirstThroughTheCallbacks) {
  events().clear();
  std::string a = "a", b = "b", c = "c";
  {
    SessionOptions options;
    auto guard = std::make_shared<ChannelGuard>();
    options.outputCallback = [guard](OutputStream stream,
                                     llvm::StringRef text) {
      events().push_back(
          (stream == OutputStream::Stdout ? "stdout: " : "stderr: ") +
          text.str());
    };
    guard.reset();
    std::unique_ptr<InteractiveSession> made = session(std::move(options));
    ASSERT_TRUE(made);
    Impl &impl = made->getImpl();
    impl.variables.push_back({"a", {}, &a, &destroyPrinting});
    impl.variables.push_back({"b", {}, &b, &destroyCrashing});
    impl.variables.push_back({"c", {}, &c, &destroyPrinting});
  }
  EXPECT_THAT(events(),
              ::testing::ElementsAre("stdout: destroy c", "stderr: crash",
                                     "stdout: destroy a", "channel closed"));
}

TEST_F(InteractiveSessionTest, TeardownRestoresTheThreadsHooks) {
  // Outside a session the hooks fall back to the descriptors; a session
  // ending on this thread must leave that state as it found it.
  kelvo_emit_error("before", 6, "", 0);
  {
    std::unique_ptr<InteractiveSession> made = session();
    ASSERT_TRUE(made);
  }
  std::optional<RuntimeError> pending = takePendingRuntimeError();
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->message, "before");
}

} // namespace
