//===- BufferTest.cpp -----------------------------------------------------===//

#include "Support/Buffer.h"

#include "Support/ProcessUtils.h"

#include "TestUtils/ScopedTempDir.h"

#include "gtest/gtest.h"

#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>

using namespace Q;
namespace fs = std::filesystem;

namespace {

// Checks reference-counted buffers over their different storage: owned bytes, a wrapped memory
// buffer, a slice of another buffer, and a mapped file, along with a writeable buffer that is
// handed on as a plain one. Expected bytes come from a repeating alphabet, so a shifted range
// reads differently unless it is off by a multiple of 26. File tests work in a temporary folder
// and also exercise the open helper. Refused files and ranges come back as error values, while
// misuse of a buffer ends the process and is tested in a child.
std::string patternText(size_t size) {
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i)
    text[i] = static_cast<char>('a' + i % 26);
  return text;
}

// The alignment must not be zero. A null pointer counts as aligned, so tests that care check for
// null separately.
bool isAligned(const char *pointer, uintptr_t alignment) {
  return reinterpret_cast<uintptr_t>(pointer) % alignment == 0;
}

class BufferFileTest : public testing::Test {
protected:
  Testing::ScopedTempDir tempDir{"buffer"};
  // Built from tempDir, so it has to stay declared after it.
  fs::path folder{tempDir.path().str()};
};

// At namespace scope because a new handler is a plain function pointer: the lambda that counts
// here cannot capture anything.
int newHandlerCalls = 0;

// A session's new handler ends it with its own message and removes its
// folder: the storage of buffers must reach that handler as operator new
// does, and fail only when the process has none.
TEST(AlignedAllocTest, FailedAllocationAsksTheNewHandlerFirst) {
#if defined(__SANITIZE_ADDRESS__) || __has_feature(address_sanitizer) ||       \
    defined(__SANITIZE_THREAD__) || __has_feature(thread_sanitizer)
  GTEST_SKIP() << "the sanitizer's allocator stops at a request this large";
#endif
  // Keeps the process's own handler to put back at the end. The checks in between are EXPECT and
  // do not return early, so the restore is reached.
  std::new_handler previous = std::set_new_handler(nullptr);
  // One alignment that ordinary allocation already meets and one beyond it, since the two may take
  // different routes to the memory.
  for (uint64_t alignment : {8u, 64u}) {
    newHandlerCalls = 0;
    // Installed anew for each alignment, because the handler removes itself on its second call.
    std::set_new_handler([] {
      // A handler with nothing to free gives up on its second call.
      if (++newHandlerCalls == 2)
        std::set_new_handler(nullptr);
    });
    // A request of 2^62 bytes cannot be met. The attempt fails and the handler runs, the retry
    // fails and the handler runs again and uninstalls itself, and the next failure finds no
    // handler and gives null: two calls in all.
    EXPECT_EQ(alignedAlloc(alignment, uint64_t(1) << 62), nullptr);
    EXPECT_EQ(newHandlerCalls, 2) << "alignment " << alignment;
  }
  // Through a buffer's storage, the failure is the allocator's exception.
  EXPECT_THROW((void)Buffer::AllocatedBuffer::String::allocator_type().allocate(
                   size_t(1) << 62),
               std::bad_alloc);
  std::set_new_handler(previous);
}

TEST(BufferTest, CopyOfTextIsOwnedAlignedAndTerminated) {
  // 15 bytes fit inline; from 16 on the bytes live in an aligned block.
  for (size_t size : {0, 1, 15, 16, 17, 1000}) {
    SCOPED_TRACE(size);
    std::string text = patternText(size);
    RCRef<Buffer> buffer = RCRef<Buffer>::create(text);
    EXPECT_EQ(buffer->getStorageKind(), Buffer::kAllocated);
    EXPECT_EQ(buffer->getBufferSize(), size);
    EXPECT_EQ(buffer->getBuffer(), text);
    ASSERT_NE(buffer->getBufferStart(), nullptr);
    // A different address shows that the text was copied, not referred to.
    EXPECT_NE(buffer->getBufferStart(), text.data());
    EXPECT_EQ(buffer->getBufferEnd(), buffer->getBufferStart() + size);
    // The terminator sits just past the counted bytes and is not part of the size, even for an
    // empty buffer.
    EXPECT_EQ(*buffer->getBufferEnd(), '\0');
    // Shorter text is stored inside the object itself, where this alignment is not promised.
    if (size >= 16)
      EXPECT_TRUE(isAligned(buffer->getBufferStart(), 16));
    EXPECT_EQ(buffer->getNumReferences(), 1u);
  }
}

TEST(BufferTest, MemBufferRefHasNoIdentifierForEveryKind) {
  std::string text = patternText(40);
  RCRef<Buffer> owned = RCRef<Buffer>::create(text);
  RCRef<Buffer> memory = RCRef<Buffer>::create(
      llvm::MemoryBuffer::getMemBufferCopy(text, "named"));
  // Ten bytes from offset 5, "fghijklmno", so its start differs from that of its owner.
  RCRef<Buffer> slice =
      RCRef<Buffer>::create(owned.copy(), owned->getBuffer().substr(5, 10));
  for (Buffer *buffer :
       {owned.getPointer(), memory.getPointer(), slice.getPointer()}) {
    llvm::MemoryBufferRef ref = buffer->getMemBufferRef();
    // Holds even for the memory buffer that was created with the name "named".
    EXPECT_EQ(ref.getBufferIdentifier(), "");
    EXPECT_EQ(ref.getBuffer(), buffer->getBuffer());
    EXPECT_EQ(ref.getBufferStart(), buffer->getBufferStart());
  }
  EXPECT_EQ(memory->getStorageKind(), Buffer::kMemoryBuffer);
  EXPECT_EQ(memory->getBuffer(), text);
}

TEST(BufferTest, SliceSharesBytesAndKeepsOwnerAlive) {
  std::string text = patternText(100);
  RCRef<Buffer> owner = RCRef<Buffer>::create(text);
  llvm::StringRef bytes = owner->getBuffer().substr(10, 30);
  // A raw pointer for watching the count. It stays valid after owner.reset() because the slice
  // holds a reference.
  Buffer *ownerPointer = owner.getPointer();

  RCRef<Buffer> slice = RCRef<Buffer>::create(owner.copy(), bytes);
  EXPECT_EQ(slice->getStorageKind(), Buffer::kAliased);
  EXPECT_EQ(slice->getBufferStart(), bytes.data());
  EXPECT_EQ(slice->getBufferSize(), 30u);
  // One reference is the test's and the other was moved into the slice.
  EXPECT_EQ(ownerPointer->getNumReferences(), 2u);

  // The slice alone now keeps the owner's bytes alive.
  owner.reset();
  EXPECT_EQ(ownerPointer->getNumReferences(), 1u);
  EXPECT_EQ(slice->getBuffer(), llvm::StringRef(text).substr(10, 30));
}

TEST_F(BufferFileTest, FileIsMappedNotCopied) {
  // Not a whole number of pages: with 4096-byte pages the mapping spans three, 12288 bytes, but
  // the buffer must report 10000.
  std::string text = patternText(10000);
  std::string path = tempDir.write("data", text);
  auto mapped = Buffer::getFile(path);
  ASSERT_TRUE(mapped) << mapped.getError();
  RCRef<Buffer> buffer = mapped.takeValue();
  EXPECT_EQ(buffer->getStorageKind(), Buffer::kMapped);
  EXPECT_EQ(buffer->getBuffer(), text);
  EXPECT_TRUE(isAligned(buffer->getBufferStart(), sysconf(_SC_PAGESIZE)));
  EXPECT_EQ(buffer->getNumReferences(), 1u);

  // The mapping outlives the file's name.
  fs::remove(path);
  EXPECT_EQ(buffer->getBuffer(), text);
}

TEST_F(BufferFileTest, RangesOfAFile) {
  const size_t page = sysconf(_SC_PAGESIZE);
  std::string text = patternText(3 * page);
  std::string path = tempDir.write("data", text);
  struct Case {
    std::optional<size_t> size, offset;
    size_t expectedStart, expectedSize;
  };
  // A missing offset means the start of the file and a missing size means up to its end. With
  // 4096-byte pages the file has 12288 bytes, so the third case starts at 4096 and covers 8192.
  const Case cases[] = {
      {100, std::nullopt, 0, 100},          {100, page, page, 100},
      {std::nullopt, page, page, 2 * page}, {page, 2 * page, 2 * page, page},
      {text.size(), 0, 0, text.size()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.expectedStart << "+" << c.expectedSize);
    auto buffer = Buffer::getFile(path, c.size, c.offset);
    ASSERT_TRUE(buffer) << buffer.getError();
    EXPECT_EQ((*buffer)->getBufferSize(), c.expectedSize);
    EXPECT_EQ((*buffer)->getBuffer(),
              llvm::StringRef(text).substr(c.expectedStart, c.expectedSize));
  }
}

TEST_F(BufferFileTest, EmptyRangeIsAnEmptyOwnedBuffer) {
  std::string empty = tempDir.write("empty", "");
  std::string full = tempDir.write("full", "some bytes");
  struct Case {
    std::string path;
    std::optional<size_t> size, offset;
  };
  // An empty file and an explicit size of 0 on a file with content. mmap rejects a length of zero,
  // so neither can be a mapping.
  const Case cases[] = {{empty, {}, {}}, {full, 0, {}}};
  for (const Case &c : cases) {
    auto buffer = Buffer::getFile(c.path, c.size, c.offset);
    ASSERT_TRUE(buffer) << buffer.getError();
    EXPECT_EQ((*buffer)->getStorageKind(), Buffer::kAllocated);
    EXPECT_EQ((*buffer)->getBufferSize(), 0u);
    EXPECT_TRUE((*buffer)->getBuffer().empty());
    // Callers get a usable start pointer even when there is nothing to read.
    EXPECT_NE((*buffer)->getBufferStart(), nullptr);
  }
}

TEST_F(BufferFileTest, UnmappablePathsAreRefused) {
  std::string fifo = (folder / "fifo").string();
  // A blocking read-only open of a FIFO waits for a writer. None exists here, so a refusal that
  // came only after such an open would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  std::string socketPath = (folder / "socket").string();
  int socketFD = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(socketFD, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // sun_path is a small fixed array. The strict comparison leaves room for the terminator that
  // strcpy writes.
  ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
  strcpy(address.sun_path, socketPath.c_str());
  // Binding is what creates the socket's entry in the folder; socket() alone leaves no path to
  // open.
  ASSERT_EQ(
      bind(socketFD, reinterpret_cast<sockaddr *>(&address), sizeof(address)),
      0);

  const char *notAFile =
      "cannot map file that is not an actual file or block device";
  std::string missing =
      std::make_error_code(std::errc::no_such_file_or_directory).message();
  const std::pair<std::string, std::string> cases[] = {
      {folder.string(), notAFile},
      {"/dev/null", notAFile},
      {fifo, notAFile},
      {socketPath, notAFile},
      {(folder / "absent").string(), missing},
  };
  for (const auto &[path, message] : cases) {
    SCOPED_TRACE(path);
    auto buffer = Buffer::getFile(path);
    ASSERT_FALSE(buffer);
    EXPECT_EQ(buffer.getError(), message);
    // The writeable open refuses the same kinds without creating anything.
    if (message == notAFile) {
      // The absent path is left out, because a writeable open would create that file instead of
      // failing.
      auto opened = openFile(path, /*readOnly=*/false);
      ASSERT_FALSE(opened);
      EXPECT_EQ(opened.getError(), message);
    }
  }
  close(socketFD);
}

TEST_F(BufferFileTest, RangesTheFileDoesNotCoverAreRefused) {
  const size_t page = sysconf(_SC_PAGESIZE);
  std::string path = tempDir.write("data", patternText(2 * page));
  struct Case {
    std::optional<size_t> size, offset;
    std::string message;
  };
  std::string invalid =
      std::make_error_code(std::errc::invalid_argument).message();
  // With 4096-byte pages the file has 8192 bytes. The first case asks for 8193, one too many, and
  // the second starts at 12288, past the end; its message gives no length because none was
  // requested.
  const Case cases[] = {
      {2 * page + 1,
       {},
       "cannot map '" + path + "' from offset 0 for " +
           std::to_string(2 * page + 1) + " bytes: the file has " +
           std::to_string(2 * page) + " bytes"},
      {{},
       3 * page,
       "cannot map '" + path + "' from offset " + std::to_string(3 * page) +
           ": the file has " + std::to_string(2 * page) + " bytes"},
      // The mapping facility wants a page-aligned offset.
      {10, 1, invalid},
  };
  for (const Case &c : cases) {
    auto buffer = Buffer::getFile(path, c.size, c.offset);
    ASSERT_FALSE(buffer);
    EXPECT_EQ(buffer.getError(), c.message);
  }
}

TEST_F(BufferFileTest, WriteableOpenCreatesAndKeeps) {
  std::string created = (folder / "new").string();
  auto opened = openFile(created, /*readOnly=*/false);
  ASSERT_TRUE(opened) << opened.getError();
  // The result pairs a descriptor, which the caller has to close, with the file's status.
  EXPECT_EQ(opened->second.type(), llvm::sys::fs::file_type::regular_file);
  EXPECT_EQ(opened->second.getSize(), 0u);
  EXPECT_EQ(write(opened->first, "abc", 3), 3);
  close(opened->first);

  // Opening again does not truncate.
  auto reopened = openFile(created, /*readOnly=*/false);
  ASSERT_TRUE(reopened) << reopened.getError();
  // The three bytes written through the first descriptor are still there.
  EXPECT_EQ(reopened->second.getSize(), 3u);
  close(reopened->first);

  auto readOnly = openFile((folder / "absent").string(), /*readOnly=*/true);
  EXPECT_FALSE(readOnly);
  // A failed read-only open must not leave a new file behind.
  EXPECT_FALSE(fs::exists(folder / "absent"));
}

TEST(WriteableBufferTest, WritesAppendAndPositionedWritesOverwrite) {
  RCRef<WriteableBuffer> writer = RCRef<WriteableBuffer>::create();
  EXPECT_EQ(writer->getStorageKind(), Buffer::kAllocated);
  // Unbuffered: the bytes are complete without a flush.
  *writer << "abc";
  EXPECT_EQ(writer->getBuffer(), "abc");
  *writer << "defgh";
  EXPECT_EQ(writer->getBufferSize(), 8u);
  EXPECT_EQ(writer->tell(), 8u);

  // Two bytes at offset 1 turn "abcdefgh" into "aXYdefgh". Size and position both stay 8, so a
  // later append would still go to the end.
  writer->pwrite("XY", 2, 1);
  EXPECT_EQ(writer->getBuffer(), "aXYdefgh");
  EXPECT_EQ(writer->getBufferSize(), 8u);
  EXPECT_EQ(writer->tell(), 8u);
  EXPECT_EQ(*writer->getBufferEnd(), '\0');

  // Handed on as a plain buffer without a copy.
  const char *bytes = writer->getBufferStart();
  // Moving hands over the single reference, so the count is still 1 and the bytes keep their
  // address.
  RCRef<Buffer> published = std::move(writer);
  EXPECT_EQ(published->getBufferStart(), bytes);
  EXPECT_EQ(published->getBuffer(), "aXYdefgh");
  EXPECT_EQ(published->getNumReferences(), 1u);
}

TEST(WriteableBufferTest, ReservedCapacityIsAlignedAndStable) {
  // Reserves 1048576 bytes. The writes below add up to 1 + 200 * 4096 = 819201, so the storage
  // never has to grow and the start pointer taken after the first write stays valid.
  RCRef<WriteableBuffer> writer = RCRef<WriteableBuffer>::create(1 << 20);
  *writer << "x";
  const char *start = writer->getBufferStart();
  EXPECT_TRUE(isAligned(start, 16));
  std::string chunk = patternText(4096);
  for (int i = 0; i < 200; ++i)
    *writer << chunk;
  EXPECT_EQ(writer->getBufferStart(), start);
  EXPECT_EQ(writer->getBufferSize(), 1u + 200 * 4096);
}

TEST(WriteableBufferDeathTest, PositionedWritePastTheEndStops) {
  // The new buffer is empty, so two bytes at offset 0 already lie past its end. A positioned write
  // replaces existing bytes and does not extend the buffer.
  EXPECT_DEATH(
      {
        RCRef<WriteableBuffer> writer = RCRef<WriteableBuffer>::create();
        writer->pwrite("ab", 2, 0);
      },
      "positioned write beyond the end of a buffer");
}

TEST(BufferDeathTest, DestroyingAReferencedBufferStops) {
  // The delete goes around the reference held by the local variable. The count is still 1 when the
  // destructor runs, which stops the process.
  EXPECT_DEATH(
      {
        RCRef<Buffer> buffer = RCRef<Buffer>::create("text");
        delete buffer.getPointer();
      },
      "Shouldn't destroy a reference counted object with references!");
}

} // namespace
