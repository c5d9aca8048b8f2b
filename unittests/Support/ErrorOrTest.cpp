//===- ErrorOrTest.cpp ----------------------------------------------------===//

#include "Support/ErrorOr.h"

#include "llvm/Support/Errc.h"

#include "gtest/gtest.h"

#include <malloc.h>
#include <memory>
#include <string>

using namespace Q;

namespace {

/// Bytes the heap holds at the moment. A block freed twice makes glibc abort,
/// so a balanced count and no abort mean "freed exactly once".
size_t heapInUse() { return mallinfo2().uordblks; }

TEST(ErrorTest, TwineIsCopiedOnceAndOwned) {
  std::string first = "cannot open '", second = "x.zarn'";
  std::string text;
  text.reserve(64);
  size_t before = heapInUse();
  {
    Error error(llvm::Twine(first) + second);
    text = error.get();
  }
  size_t after = heapInUse();
  EXPECT_EQ(text, "cannot open 'x.zarn'");
  EXPECT_EQ(after, before);
}

TEST(ErrorTest, LiteralIsBorrowedAndCopySharesIt) {
  static const char text[] = "a static failure";
  Error error(text);
  EXPECT_EQ(error.get(), text);
  Error duplicate = error.copy();
  EXPECT_EQ(duplicate.get(), text);
  Error fromStatic = Error::getStaticString(text);
  EXPECT_EQ(fromStatic.get(), text);
}

TEST(ErrorTest, CopyOfOwnedErrorIsIndependent) {
  Error error(llvm::Twine("owned ") + "text");
  Error duplicate = error.copy();
  EXPECT_NE(duplicate.get(), error.get());
  EXPECT_STREQ(duplicate.get(), error.get());
}

TEST(ErrorTest, MovesTransferTheTextWithoutCopying) {
  const char *address, *afterMove, *afterAssign;
  size_t before = heapInUse();
  {
    Error error(llvm::Twine("moved ") + "text");
    address = error.get();
    Error moved(std::move(error));
    afterMove = moved.get();
    Error assigned(llvm::Twine("to be ") + "replaced");
    assigned = std::move(moved);
    afterAssign = assigned.get();
  }
  size_t after = heapInUse();
  EXPECT_EQ(afterMove, address);
  EXPECT_EQ(afterAssign, address);
  EXPECT_EQ(after, before);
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
  const char *address, *inFirst, *inSecond, *inThird;
  size_t before = heapInUse();
  {
    Error error(llvm::Twine("owned ") + "failure");
    address = error.get();
    ErrorOr<int> first(std::move(error));
    inFirst = first.getError();
    ErrorOr<int> second(std::move(first));
    inSecond = second.getError();
    ErrorOr<int> third(3);
    third = std::move(second);
    inThird = third.getError();
  }
  size_t after = heapInUse();
  EXPECT_EQ(inFirst, address);
  EXPECT_EQ(inSecond, address);
  EXPECT_EQ(inThird, address);
  EXPECT_EQ(after, before);
}

TEST(ErrorOrTest, TakenErrorLeavesTheSourceOwningNothing) {
  const char *address, *takenAddress;
  bool sameText;
  size_t before = heapInUse();
  {
    ErrorOr<int> source(Error(llvm::Twine("taken ") + "failure"));
    address = source.getError();
    Error taken = source.takeError();
    takenAddress = taken.get();
    sameText = std::strcmp(taken.get(), "taken failure") == 0;
  }
  size_t after = heapInUse();
  EXPECT_EQ(takenAddress, address);
  EXPECT_TRUE(sameText);
  EXPECT_EQ(after, before);
}

TEST(ErrorOrTest, HeldValueIsDestroyedOnce) {
  auto shared = std::make_shared<int>(7);
  {
    ErrorOr<std::shared_ptr<int>> holder(shared);
    EXPECT_EQ(shared.use_count(), 2);
    ErrorOr<std::shared_ptr<int>> moved(std::move(holder));
    EXPECT_EQ(shared.use_count(), 2);
    moved = ErrorOr<std::shared_ptr<int>>(Error("replaced"));
    EXPECT_EQ(shared.use_count(), 1);
  }
  EXPECT_EQ(shared.use_count(), 1);
}

TEST(ErrorOrTest, TakeValueMovesOut) {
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
  ErrorOr<std::string> borrowed(Error{text});
  EXPECT_EQ(borrowed.copy().getError(), text);
}

TEST(ErrorOrTest, ReferenceIsRebindable) {
  int a = 1, b = 2;
  ErrorOr<int &> ref(a);
  EXPECT_EQ(&ref.get(), &a);
  ref.get() = 10;
  EXPECT_EQ(a, 10);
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
  EXPECT_STREQ(toVantrelError(std::move(joined)).get(), "first\nsecond");

  ErrorOr<int> value = toVantrelErrorOr(llvm::Expected<int>(4));
  EXPECT_EQ(*value, 4);
  ErrorOr<int> failure = toVantrelErrorOr(llvm::Expected<int>(
      llvm::createStringError(llvm::errc::io_error, "no int")));
  EXPECT_STREQ(failure.getError(), "no int");
}

using ErrorOrDeathTest = testing::Test;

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
