//===- ErrorOrTest.cpp ----------------------------------------------------===//

#include "Support/ErrorOr.h"

#include "llvm/Support/Compiler.h"
#include "llvm/Support/Errc.h"

#include "gtest/gtest.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

using namespace Q;

// Counts how often one watched block is freed, so the tests can tell "freed
// exactly once" from a leak or a double free. Sanitizers own free() already.
#if LLVM_ADDRESS_SANITIZER_BUILD || LLVM_THREAD_SANITIZER_BUILD ||             \
    LLVM_MEMORY_SANITIZER_BUILD
#define KELVO_TEST_NO_FREE_COUNTER
#endif

namespace {
// Only the address is kept and compared, never dereferenced, so it may go on naming a block that
// has already been freed. It is a global because free() receives nothing but the pointer, and
// atomic because any thread may call free().
std::atomic<const void *> watchedBlock{nullptr};
std::atomic<int> watchedFrees{0};
} // namespace

#ifndef KELVO_TEST_NO_FREE_COUNTER
// glibc's own entry point for freeing. The replacement below has to call it, since calling free()
// there would recurse without end.
extern "C" void __libc_free(void *);
extern "C" void free(void *block) {
  // The null check matters: while nothing is watched, watchedBlock is null too, and each
  // free(nullptr) would otherwise count as a match.
  if (block && block == watchedBlock.load(std::memory_order_relaxed))
    watchedFrees.fetch_add(1, std::memory_order_relaxed);
  __libc_free(block);
}
#endif

namespace {

/// Watches one heap block for the lifetime of the object.
class FreeCounter {
public:
  explicit FreeCounter(const void *block) {
    // The count is reset before the address is published; in the other order, a free arriving
    // between the two stores would be wiped out.
    watchedFrees = 0;
    watchedBlock = block;
  }
  // Stops the watch, because the allocator may hand the same address to an unrelated block whose
  // release must not be counted.
  ~FreeCounter() { watchedBlock = nullptr; }
  int frees() const { return watchedFrees; }
};

#ifdef KELVO_TEST_NO_FREE_COUNTER
// GTEST_SKIP returns from the function it stands in, so the macro belongs at the top of the test
// body itself.
#define SKIP_WITHOUT_FREE_COUNTER() GTEST_SKIP() << "sanitizer owns free()"
#else
#define SKIP_WITHOUT_FREE_COUNTER() (void)0
#endif

TEST(ErrorTest, TwineIsCopiedOnceAndOwned) {
  SKIP_WITHOUT_FREE_COUNTER();
  std::string first = "cannot open '", second = "x.zarn'";
  // Declared outside the inner block so that it outlives the Error, whose destructor does the
  // counted free. It starts empty because the address to watch is known only once the Error
  // exists.
  std::optional<FreeCounter> counter;
  {
    Error error(llvm::Twine(first) + second);
    EXPECT_STREQ(error.get(), "cannot open 'x.zarn'");
    EXPECT_NE(error.get(), first.c_str());
    counter.emplace(error.get());
  }
  EXPECT_EQ(counter->frees(), 1);
}

TEST(ErrorTest, LiteralIsBorrowedAndCopySharesIt) {
  static const char text[] = "a static failure";
  Error error(text);
  // EXPECT_EQ on two char pointers compares addresses, which proves that nothing was copied;
  // EXPECT_STREQ would compare only the characters.
  EXPECT_EQ(error.get(), text);
  Error duplicate = error.copy();
  EXPECT_EQ(duplicate.get(), text);
  Error fromStatic = Error::getStaticString(text);
  EXPECT_EQ(fromStatic.get(), text);
}

TEST(ErrorTest, CopyOfOwnedErrorIsIndependent) {
  // Joining through a Twine takes the owning path, unlike the plain array in the previous test.
  Error error(llvm::Twine("owned ") + "text");
  Error duplicate = error.copy();
  EXPECT_NE(duplicate.get(), error.get());
  EXPECT_STREQ(duplicate.get(), error.get());
}

TEST(ErrorTest, MovesTransferTheTextWithoutCopying) {
  SKIP_WITHOUT_FREE_COUNTER();
  std::optional<FreeCounter> counter;
  {
    Error error(llvm::Twine("moved ") + "text");
    const char *address = error.get();
    counter.emplace(address);
    Error moved(std::move(error));
    EXPECT_EQ(moved.get(), address);
    // The target already owns a text of its own. That is a different block from the watched one,
    // so replacing it leaves the count at 0.
    Error assigned(llvm::Twine("to be ") + "replaced");
    assigned = std::move(moved);
    EXPECT_EQ(assigned.get(), address);
    EXPECT_EQ(counter->frees(), 0);
  }
  EXPECT_EQ(counter->frees(), 1);
}

TEST(ErrorTest, IsAFailure) {
  EXPECT_TRUE(mlir::failed(mlir::LogicalResult(Error("boom"))));
}

TEST(ErrorOrTest, ValueAndError) {
  ErrorOr<std::string> value(std::string("payload"));
  ASSERT_TRUE(bool(value));
  EXPECT_FALSE(value.isError());
  EXPECT_EQ(*value, "payload");
  EXPECT_EQ(value->size(), 7u);
  EXPECT_EQ(value.getError(), nullptr);
  EXPECT_TRUE(mlir::succeeded(mlir::LogicalResult(value)));

  ErrorOr<std::string> failure(Error("no payload"));
  EXPECT_FALSE(bool(failure));
  EXPECT_TRUE(failure.isError());
  EXPECT_STREQ(failure.getError(), "no payload");
  EXPECT_TRUE(mlir::failed(mlir::LogicalResult(failure)));
}

TEST(ErrorOrTest, MovedErrorFreesItsTextOnce) {
  SKIP_WITHOUT_FREE_COUNTER();
  std::optional<FreeCounter> counter;
  {
    Error error(llvm::Twine("owned ") + "failure");
    const char *address = error.get();
    counter.emplace(address);
    ErrorOr<int> first(std::move(error));
    EXPECT_EQ(first.getError(), address);
    ErrorOr<int> second(std::move(first));
    EXPECT_EQ(second.getError(), address);
    // Starting from a value makes the next assignment switch the object from holding an int to
    // holding an error.
    ErrorOr<int> third(3);
    third = std::move(second);
    EXPECT_EQ(third.getError(), address);
    EXPECT_EQ(counter->frees(), 0);
  }
  EXPECT_EQ(counter->frees(), 1);
}

TEST(ErrorOrTest, TakenErrorLeavesTheSourceOwningNothing) {
  SKIP_WITHOUT_FREE_COUNTER();
  std::optional<FreeCounter> counter;
  {
    ErrorOr<int> source(Error(llvm::Twine("taken ") + "failure"));
    const char *address = source.getError();
    counter.emplace(address);
    {
      // The taken error dies at the end of this inner block, giving the first count of 1. The
      // source dies one block later, and the count must still be 1.
      Error taken = source.takeError();
      EXPECT_EQ(taken.get(), address);
      EXPECT_STREQ(taken.get(), "taken failure");
    }
    EXPECT_EQ(counter->frees(), 1);
  }
  EXPECT_EQ(counter->frees(), 1);
}

TEST(ErrorOrTest, HeldValueIsDestroyedOnce) {
  // The reference count serves as the destruction counter here, so this test also runs under
  // sanitizers.
  auto shared = std::make_shared<int>(7);
  {
    ErrorOr<std::shared_ptr<int>> holder(shared);
    EXPECT_EQ(shared.use_count(), 2);
    // The count stays at 2 although both holders are alive, because the move leaves the first
    // one's pointer empty.
    ErrorOr<std::shared_ptr<int>> moved(std::move(holder));
    EXPECT_EQ(shared.use_count(), 2);
    // Assigning an error must destroy the held value, which drops the count from 2 to 1.
    moved = ErrorOr<std::shared_ptr<int>>(Error("replaced"));
    EXPECT_EQ(shared.use_count(), 1);
  }
  EXPECT_EQ(shared.use_count(), 1);
}

TEST(ErrorOrTest, TakeValueMovesOut) {
  // A unique_ptr cannot be copied, so this compiles only if the value is moved both in and out.
  ErrorOr<std::unique_ptr<int>> holder(std::make_unique<int>(5));
  std::unique_ptr<int> value = holder.takeValue();
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, 5);
}

TEST(ErrorOrTest, CopyDuplicatesValueOrError) {
  ErrorOr<std::string> value(std::string("v"));
  ErrorOr<std::string> valueCopy = value.copy();
  EXPECT_EQ(*valueCopy, "v");

  ErrorOr<std::string> owned(Error(llvm::Twine("e") + "rr"));
  ErrorOr<std::string> ownedCopy = owned.copy();
  EXPECT_NE(ownedCopy.getError(), owned.getError());
  EXPECT_STREQ(ownedCopy.getError(), "err");

  static const char text[] = "static";
  // The braces are needed: with parentheses, this line would declare a function taking an Error
  // parameter named text.
  ErrorOr<std::string> borrowed(Error{text});
  EXPECT_EQ(borrowed.copy().getError(), text);
}

TEST(ErrorOrTest, ReferenceIsRebindable) {
  int a = 1, b = 2;
  ErrorOr<int &> ref(a);
  EXPECT_EQ(&ref.get(), &a);
  ref.get() = 10;
  EXPECT_EQ(a, 10);
  // Assignment changes which int is referred to instead of storing through the reference, so a
  // keeps 10 rather than becoming 2.
  ref = ErrorOr<int &>(b);
  EXPECT_EQ(&ref.get(), &b);
  EXPECT_EQ(a, 10);
}

TEST(ErrorOrSuccessTest, SuccessAndFailure) {
  ErrorOrSuccess ok;
  EXPECT_TRUE(bool(ok));
  ErrorOrSuccess done = SuccessType();
  EXPECT_TRUE(bool(done));
  ErrorOrSuccess failed = Error("did not work");
  EXPECT_FALSE(bool(failed));
  EXPECT_STREQ(failed.getError(), "did not work");
  EXPECT_TRUE(mlir::succeeded(mlir::LogicalResult(SuccessType())));
  EXPECT_TRUE(mlir::succeeded(mlir::ParseResult(SuccessType())));
}

TEST(LLVMConversionTest, SuccessAndFailures) {
  ErrorOrSuccess ok = toVantrelErrorOr(llvm::Error::success());
  EXPECT_TRUE(bool(ok));
  EXPECT_EQ(ok.getError(), nullptr);

  Error single = toVantrelError(
      llvm::createStringError(llvm::errc::invalid_argument, "bad input"));
  EXPECT_STREQ(single.get(), "bad input");

  llvm::Error joined = llvm::joinErrors(
      llvm::createStringError(llvm::errc::invalid_argument, "first"),
      llvm::createStringError(llvm::errc::invalid_argument, "second"));
  // The messages are joined in order with a newline between them. The temporary Error lives until
  // the end of the full expression, so its text is still valid during the comparison.
  EXPECT_STREQ(toVantrelError(std::move(joined)).get(), "first\nsecond");

  ErrorOr<int> value = toVantrelErrorOr(llvm::Expected<int>(4));
  EXPECT_EQ(*value, 4);
  ErrorOr<int> failure = toVantrelErrorOr(llvm::Expected<int>(
      llvm::createStringError(llvm::errc::io_error, "no int")));
  EXPECT_STREQ(failure.getError(), "no int");
}

using ErrorOrDeathTest = testing::Test;

// EXPECT_DEATH runs its statement in a child process and matches the pattern against the child's
// standard error, so the test itself continues after each abort.
TEST(ErrorOrDeathTest, BrokenInvariantsStopTheProcess) {
  EXPECT_DEATH(
      {
        ErrorOr<int> failure(Error("x"));
        (void)failure.get();
      },
      "don't have a value!");
  EXPECT_DEATH(
      {
        ErrorOr<int> value(1);
        (void)value.takeError();
      },
      "must hold an error");
  EXPECT_DEATH({ Error error{llvm::Twine("")}; }, "empty error strings");
  EXPECT_DEATH((void)toVantrelError(llvm::Error::success()), "success");
}

} // namespace
