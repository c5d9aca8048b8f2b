//===- BlobCacheTest.cpp - Back ends, chains and the typed front ----------===//

#include "CacheTestSupport.h"

#include "Cache/Blob/BlobCache.h"

#include "llvm/ADT/StringMap.h"

#include "gtest/gtest.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Q;
using namespace Q::Cache;
using namespace Q::Cache::Testing;
using Korvo::AsyncValueRef;
using OptionalBuffer = BlobCacheBackend::OptionalBuffer;

namespace {

/// A back end that counts how often each of its own operations runs and can
/// be told to fail them.
class CountingBackend final : public BlobCacheBackend {
public:
  ErrorOrSuccess insertSyncImpl(llvm::StringRef key,
                                RCRef<Buffer> value) override {
    // Counted before the failure flag is looked at, so refused attempts count as well. A refused
    // insertion returns before the map is touched and leaves an older entry in place.
    ++inserts;
    if (failInserts)
      return Error("no space left on device");
    // Asynchronous operations may reach this from several threads, and the map does no locking of
    // its own.
    std::lock_guard<std::mutex> lock(mutex);
    entries.insert_or_assign(key, std::move(value));
    return SuccessType();
  }

  ErrorOr<bool> containsSyncImpl(llvm::StringRef key) override {
    ++contains;
    if (failLookups)
      return Error("permission denied");
    std::lock_guard<std::mutex> lock(mutex);
    return entries.contains(key);
  }

  ErrorOr<OptionalBuffer> findSyncImpl(llvm::StringRef key) override {
    ++finds;
    if (failLookups)
      return Error("permission denied");
    std::lock_guard<std::mutex> lock(mutex);
    auto entry = entries.find(key);
    // An absent key is a success that holds an empty optional. Callers thus tell three outcomes
    // apart: an error, a miss and a hit.
    if (entry == entries.end())
      return OptionalBuffer();
    // Copies the handle, not the bytes, so the buffer found is the very object that was inserted.
    // The tests rely on this when they compare pointers.
    return OptionalBuffer(entry->second.copy());
  }

  AsyncValueRef<Korvo::Chain>
  insertImpl(Korvo::CPUDevice &device, RCRef<Buffer> key, RCRef<Buffer> value,
             std::optional<Korvo::EncodedLocation> location) override {
    // The base class does the work, and the result is passed on unchanged. Recording its address
    // lets a test tell whether the chain returned this value itself or one of its own.
    auto result = BlobCacheBackend::insertImpl(
        device, std::move(key), std::move(value), std::move(location));
    lastAsyncResult = result.getPointer();
    return result;
  }

  AsyncValueRef<OptionalBuffer>
  findImpl(Korvo::CPUDevice &device, RCRef<Buffer> key,
           std::optional<Korvo::EncodedLocation> location) override {
    auto result =
        BlobCacheBackend::findImpl(device, std::move(key), std::move(location));
    lastAsyncResult = result.getPointer();
    return result;
  }

  /// The stored handle, compared by identity.
  const Buffer *stored(llvm::StringRef key) {
    std::lock_guard<std::mutex> lock(mutex);
    auto entry = entries.find(key);
    return entry == entries.end() ? nullptr : entry->second.getPointer();
  }

  // The counters are atomic because operations can run on other threads. The failure flags are
  // plain, so they may be changed only while no operation is under way.
  std::atomic<int> inserts{0}, contains{0}, finds{0};
  bool failInserts = false;
  bool failLookups = false;
  // Kept only to compare addresses. It does not keep the value alive, and each further
  // asynchronous operation overwrites it, so it has to be checked before the next one.
  const Korvo::AsyncValue *lastAsyncResult = nullptr;

private:
  std::mutex mutex;
  llvm::StringMap<RCRef<Buffer>> entries;
};

/// Three counting back ends chained a -> b -> c.
struct Chain3 {
  // The members are created before this body runs, although they are declared below it. Both calls
  // go to `a`: the second finds `b` already behind it and puts `c` at the end.
  Chain3() {
    a->appendDelegate(RCRef<BlobCacheBackend>(b.copy()));
    a->appendDelegate(RCRef<BlobCacheBackend>(c.copy()));
  }
  // The chain's own handles are copies, so these stay usable for looking into each back end by
  // itself.
  RCRef<CountingBackend> a = RCRef<CountingBackend>::create();
  RCRef<CountingBackend> b = RCRef<CountingBackend>::create();
  RCRef<CountingBackend> c = RCRef<CountingBackend>::create();
};

//===----------------------------------------------------------------------===//
// In-memory back end
//===----------------------------------------------------------------------===//

TEST(InMemoryBackendTest, KeepsLastValueAndHandsOutTheStoredHandle) {
  RCRef<BlobCacheBackend> memory = createInMemoryBackend();
  // The second key is given its length, as a string built from the bare literal would end at the
  // NUL byte and hold just "a".
  const std::string keys[] = {"", std::string("a\0b", 3), "key"};
  for (const std::string &key : keys) {
    SCOPED_TRACE("key of " + std::to_string(key.size()) + " bytes");
    ErrorOr<bool> before = memory->containsSync(key);
    ASSERT_TRUE(before);
    EXPECT_FALSE(*before);
    ErrorOr<OptionalBuffer> missing = memory->findSync(key);
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->has_value());

    RCRef<Buffer> first = makeBuffer("first");
    RCRef<Buffer> second = makeBuffer("second");
    // A copy of the handle is passed in and the test keeps its own, so there are two references to
    // `first` until the next insertion replaces the entry and drops one.
    ASSERT_TRUE(memory->insertSync(key, first.copy()));
    ASSERT_TRUE(memory->insertSync(key, second.copy()));
    ErrorOr<OptionalBuffer> found = memory->findSync(key);
    ASSERT_TRUE(found);
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ((*found)->getPointer(), second.getPointer());
    // Unique means that the test holds the last reference, so the back end has kept nothing of the
    // value it replaced.
    EXPECT_TRUE(first->isUnique()) << "the replaced handle is released";
    ErrorOr<bool> after = memory->containsSync(key);
    ASSERT_TRUE(after);
    EXPECT_TRUE(*after);
  }
  // Keys that differ only after a NUL byte are different keys.
  ErrorOr<OptionalBuffer> prefix = memory->findSync(llvm::StringRef("a", 1));
  ASSERT_TRUE(prefix);
  EXPECT_FALSE(prefix->has_value());
}

// In front of a folder, memory keeps only the latest entries, so that a
// long session does not keep a value of every cell it compiled; what it
// forgot is still found behind it.
TEST(InMemoryBackendTest, BoundedMemoryForgetsTheOldestEntriesFirst) {
  RCRef<BlobCacheBackend> kept = createInMemoryBackend();
  RCRef<BlobCacheBackend> memory = createInMemoryBackend(/*byteLimit=*/24);
  // An insertion into `memory` also reaches `kept`, which has no limit, so entries dropped from
  // the front are still there behind it.
  memory->appendDelegate(kept.copy());
  // Whether the chain, or the memory alone, holds `key`.
  auto has = [&](llvm::StringRef key) {
    ErrorOr<bool> contains = memory->containsSync(key);
    return contains && *contains;
  };
  auto holds = [&](llvm::StringRef key) {
    // The `Impl` operation asks this back end alone, whereas `containsSync` above goes on to the
    // delegates. In both helpers an error counts as not held.
    ErrorOr<bool> contains = memory->containsSyncImpl(key);
    return contains && *contains;
  };
  // Each entry holds 11 bytes: two fit, a third pushes out the first.
  ASSERT_TRUE(memory->insertSync("a", makeBuffer("0123456789")));
  ASSERT_TRUE(memory->insertSync("b", makeBuffer("0123456789")));
  EXPECT_TRUE(holds("a") && holds("b"));
  // A key of one byte and a value of ten make 11. With "a" and "b" the memory holds 22 of its 24
  // bytes; "c" would make 33, so "a", the oldest, goes and 22 remain.
  ASSERT_TRUE(memory->insertSync("c", makeBuffer("0123456789")));
  EXPECT_FALSE(holds("a"));
  // This asks with `containsSync`, since `findSync` would copy "a" forward into the memory again
  // and change which entry is dropped next.
  EXPECT_TRUE(has("a")) << "found behind the memory";
  // A replaced entry counts as taken last; one larger than the limit stays
  // alone.
  ASSERT_TRUE(memory->insertSync("b", makeBuffer("9876543210")));
  ASSERT_TRUE(memory->insertSync("d", makeBuffer("0123456789")));
  EXPECT_FALSE(holds("c"));
  EXPECT_TRUE(holds("b"));
  // This entry takes 41 bytes, more than the whole limit of 24. Everything older is dropped, but
  // the newest entry itself is kept and can still be found.
  ASSERT_TRUE(memory->insertSync("e", makeBuffer(std::string(40, 'x'))));
  EXPECT_FALSE(holds("b"));
  EXPECT_FALSE(holds("d"));
  ErrorOr<OptionalBuffer> large = memory->findSync("e");
  ASSERT_TRUE(large && large->has_value());
  EXPECT_EQ((**large)->getBuffer(), std::string(40, 'x'));
}

TEST(InMemoryBackendTest, ConcurrentReadersAndWritersAgree) {
  RCRef<BlobCacheBackend> memory = createInMemoryBackend();
  constexpr int kThreads = 8, kKeys = 200;
  std::atomic<int> wrongValues{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kKeys; ++i) {
        // 7 and 200 share no factor, so the 200 steps take each thread through every key index
        // once. Adding `t` makes the threads start at different keys.
        std::string key = "k" + std::to_string((i * 7 + t) % kKeys);
        if ((i + t) % 2 == 0) {
          (void)memory->insertSync(key, makeBuffer("v" + key));
          continue;
        }
        ErrorOr<OptionalBuffer> found = memory->findSync(key);
        // A miss is not counted, since a key may not have been written. An error counts as wrong,
        // and so does a value other than the one derived from the key.
        if (!found ||
            (found->has_value() && (**found)->getBuffer() != "v" + key))
          ++wrongValues;
      }
    });
  // The threads use locals of this test by reference, so they must all have ended before the
  // counter is read and the locals go out of scope.
  for (std::thread &thread : threads)
    thread.join();
  EXPECT_EQ(wrongValues.load(), 0);
}

//===----------------------------------------------------------------------===//
// Synchronous chain walks
//===----------------------------------------------------------------------===//

TEST(BlobCacheChainTest, FindFallsThroughAndFillsEveryEarlierBackend) {
  Chain3 chain;
  RCRef<Buffer> value = makeBuffer("payload");
  // The `Impl` call stores in `c` alone, which leaves `a` and `b` empty, so the lookup has to go
  // the whole way down.
  ASSERT_TRUE(chain.c->insertSyncImpl("key", value.copy()));

  ErrorOr<OptionalBuffer> found = chain.a->findSync("key");
  ASSERT_TRUE(found);
  ASSERT_TRUE(found->has_value());
  // The same pointer in the result, in `a` and in `b` means that the fill passed handles along and
  // did not duplicate the payload.
  EXPECT_EQ((*found)->getPointer(), value.getPointer()) << "never copied";
  EXPECT_EQ(chain.a->stored("key"), value.getPointer());
  EXPECT_EQ(chain.b->stored("key"), value.getPointer());
  ErrorOr<bool> inA = chain.a->containsSyncImpl("key");
  ASSERT_TRUE(inA);
  EXPECT_TRUE(*inA);

  ErrorOr<OptionalBuffer> missing = chain.a->findSync("absent");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->has_value());
  // One lookup for "key" and one for "absent": each got past `a` and `b` and asked `c` once.
  EXPECT_EQ(chain.c->finds.load(), 2);
}

TEST(BlobCacheChainTest, InsertWritesFrontToBackAndStopsAtTheFirstError) {
  struct Case {
    const char *failing; // which back end fails, or none
    bool inA, inB, inC;
  } cases[] = {{"", true, true, true},
               {"b", true, false, false},
               {"a", false, false, false},
               {"c", true, true, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string("failing: '") + c.failing + "'");
    Chain3 chain;
    chain.a->failInserts = llvm::StringRef(c.failing) == "a";
    chain.b->failInserts = llvm::StringRef(c.failing) == "b";
    chain.c->failInserts = llvm::StringRef(c.failing) == "c";
    ErrorOrSuccess inserted = chain.a->insertSync("key", makeBuffer("v"));
    if (*c.failing) {
      ASSERT_FALSE(inserted);
      EXPECT_STREQ(inserted.getError(), "no space left on device");
    } else {
      EXPECT_TRUE(inserted);
    }
    EXPECT_EQ(chain.a->stored("key") != nullptr, c.inA);
    EXPECT_EQ(chain.b->stored("key") != nullptr, c.inB);
    EXPECT_EQ(chain.c->stored("key") != nullptr, c.inC);
  }
}

TEST(BlobCacheChainTest, LookupErrorsAndFailedFillBackAreReturned) {
  {
    Chain3 chain;
    // `a` misses without an error, and the walk then fails at `b`. An error is not treated as a
    // miss, so `c` is never asked, as the sum of its counters shows.
    chain.b->failLookups = true;
    ErrorOr<OptionalBuffer> found = chain.a->findSync("key");
    ASSERT_FALSE(found);
    EXPECT_STREQ(found.getError(), "permission denied");
    ErrorOr<bool> contained = chain.a->containsSync("key");
    ASSERT_FALSE(contained);
    EXPECT_STREQ(contained.getError(), "permission denied");
    EXPECT_EQ(chain.c->finds.load() + chain.c->contains.load(), 0);
  }
  {
    // The value is found, but copying it forward fails: the lookup fails.
    Chain3 chain;
    ASSERT_TRUE(chain.c->insertSyncImpl("key", makeBuffer("v")));
    // `b` still accepts insertions, so a single failing back end on the way is enough to turn a
    // hit into an error.
    chain.a->failInserts = true;
    ErrorOr<OptionalBuffer> found = chain.a->findSync("key");
    ASSERT_FALSE(found);
    EXPECT_STREQ(found.getError(), "no space left on device");
  }
  {
    Chain3 chain;
    ASSERT_TRUE(chain.c->insertSyncImpl("key", makeBuffer("v")));
    ErrorOr<bool> contained = chain.a->containsSync("key");
    ASSERT_TRUE(contained);
    EXPECT_TRUE(*contained);
    EXPECT_EQ(chain.c->contains.load(), 1);
  }
}

TEST(BlobCacheChainTest, AppendDelegateExtendsTheEnd) {
  Chain3 chain;
  // Both delegates were appended through `a`, yet `c` hangs behind `b`. The last back end has an
  // empty delegate, which marks the end of the chain.
  EXPECT_EQ(chain.a->getDelegate().getPointer(), chain.b.getPointer());
  EXPECT_EQ(chain.b->getDelegate().getPointer(), chain.c.getPointer());
  EXPECT_FALSE(chain.c->getDelegate());
}

//===----------------------------------------------------------------------===//
// Asynchronous chain walks
//===----------------------------------------------------------------------===//

using BlobCacheAsyncTest = DeviceTest;

TEST_F(BlobCacheAsyncTest, ChainOfOneReturnsTheBackendsOwnResult) {
  auto single = RCRef<CountingBackend>::create();
  AsyncValueRef<Korvo::Chain> inserted =
      single->insert(*device, makeBuffer("key"), makeBuffer("v"));
  // With no delegate there is nothing to combine, so the value handed back must be the same object
  // that `insertImpl` returned, not a wrapper around it.
  EXPECT_EQ(inserted.getPointer(), single->lastAsyncResult);
  awaitValue(inserted);
  AsyncValueRef<OptionalBuffer> found =
      single->find(*device, makeBuffer("key"));
  EXPECT_EQ(found.getPointer(), single->lastAsyncResult);
  // `value` refers to storage inside the asynchronous result, so `found` has to stay alive as long
  // as it is used.
  OptionalBuffer &value = awaitValue(found);
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ((*value)->getBuffer(), "v");
}

TEST_F(BlobCacheAsyncTest, InsertReachesTheLaterBackendTwice) {
  auto a = RCRef<CountingBackend>::create();
  auto b = RCRef<CountingBackend>::create();
  a->appendDelegate(RCRef<BlobCacheBackend>(b.copy()));
  AsyncValueRef<Korvo::Chain> inserted =
      a->insert(*device, makeBuffer("key"), makeBuffer("v"));
  // With a delegate behind it, `a` no longer returns its own result, in contrast to the chain of
  // one.
  EXPECT_NE(inserted.getPointer(), a->lastAsyncResult);
  awaitValue(inserted);
  // A single call gives one insertion into `a` and two into `b`. The exact counts are checked, so
  // a change in how the asynchronous walk visits the back ends shows up here. They are read after
  // the wait, when the operation is complete.
  EXPECT_EQ(a->inserts.load(), 1);
  EXPECT_EQ(b->inserts.load(), 2);
  EXPECT_NE(a->stored("key"), nullptr);
  EXPECT_NE(b->stored("key"), nullptr);
}

TEST_F(BlobCacheAsyncTest, FindOfAnAbsentKeyAsksTheLaterBackendTwice) {
  auto a = RCRef<CountingBackend>::create();
  auto b = RCRef<CountingBackend>::create();
  a->appendDelegate(RCRef<BlobCacheBackend>(b.copy()));
  auto lookup = a->find(*device, makeBuffer("key"));
  EXPECT_FALSE(awaitValue(lookup).has_value());
  EXPECT_EQ(a->finds.load(), 1);
  // The synchronous walk asks the last back end once for each missing key, while the asynchronous
  // one asks it twice. The result is still a plain miss.
  EXPECT_EQ(b->finds.load(), 2);
}

TEST_F(BlobCacheAsyncTest, FindHitInALaterBackendFillsTheEarlierOne) {
  auto a = RCRef<CountingBackend>::create();
  auto b = RCRef<CountingBackend>::create();
  a->appendDelegate(RCRef<BlobCacheBackend>(b.copy()));
  RCRef<Buffer> value = makeBuffer("payload");
  ASSERT_TRUE(b->insertSyncImpl("key", value.copy()));
  auto found = a->find(*device, makeBuffer("key"));
  OptionalBuffer &result = awaitValue(found);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->getPointer(), value.getPointer());
  // Read straight after the wait, so the copy into `a` has to be done by the time the result
  // becomes available.
  EXPECT_EQ(a->stored("key"), value.getPointer());
}

TEST_F(BlobCacheAsyncTest, ErrorsAreReportedAtTheGivenLocation) {
  auto a = RCRef<CountingBackend>::create();
  auto b = RCRef<CountingBackend>::create();
  a->appendDelegate(RCRef<BlobCacheBackend>(b.copy()));
  b->failInserts = true;
  b->failLookups = true;
  // Each call builds a location with a new decoder, because an operation takes over the one it is
  // given. The number 42 is a mark that must come back unchanged in the diagnostic.
  auto location = [] {
    return Korvo::EncodedLocation(42, RCRef<Korvo::LocationDecoder>::take(
                                          new Korvo::UnknownLocationDecoder));
  };

  auto inserted =
      a->insert(*device, makeBuffer("key"), makeBuffer("v"), location());
  EXPECT_EQ(awaitError(inserted), "no space left on device");
  EXPECT_EQ(inserted.getDiagnostic().getLocation().getData(), 42);

  // The failed insertion left the key in `a`; another key reaches `b`.
  auto found = a->find(*device, makeBuffer("other"), location());
  EXPECT_EQ(awaitError(found), "permission denied");
  EXPECT_EQ(found.getDiagnostic().getLocation().getData(), 42);

  // Without a location the error still carries a diagnostic, and decoding it gives the placeholder
  // file name.
  auto anywhere = a->find(*device, makeBuffer("other"));
  EXPECT_EQ(awaitError(anywhere), "permission denied");
  EXPECT_EQ(anywhere.getDiagnostic().decodeLocation().filename, "<unknown>");

  // A value found further down that cannot be copied forward fails the
  // lookup.
  auto c = RCRef<CountingBackend>::create();
  auto d = RCRef<CountingBackend>::create();
  c->appendDelegate(RCRef<BlobCacheBackend>(d.copy()));
  ASSERT_TRUE(d->insertSyncImpl("key", makeBuffer("v")));
  c->failInserts = true;
  EXPECT_EQ(awaitError(c->find(*device, makeBuffer("key"))),
            "no space left on device");
}

TEST_F(BlobCacheAsyncTest, ConcurrentOperationsOnOneChainStress) {
  RCRef<BlobCacheBackend> chain = createInMemoryBackend();
  chain->appendDelegate(createInMemoryBackend());
  constexpr int kKeys = 300;
  // The results are collected without waiting, so many insertions and lookups can be under way on
  // the chain at once.
  std::vector<AsyncValueRef<Korvo::Chain>> inserts;
  std::vector<AsyncValueRef<OptionalBuffer>> early;
  for (int i = 0; i < kKeys; ++i) {
    std::string key = "key" + std::to_string(i);
    inserts.push_back(
        chain->insert(*device, makeBuffer(key), makeBuffer("value" + key)));
    // Lookups that race with the insertions see nothing or the whole value.
    early.push_back(chain->find(*device, makeBuffer(key)));
  }
  for (int i = 0; i < kKeys; ++i) {
    std::string key = "key" + std::to_string(i);
    // Once the insertion has completed, a new lookup must find the value. The early lookup was
    // started with no such wait, so it may also be empty.
    awaitValue(inserts[i]);
    OptionalBuffer &racing = awaitValue(early[i]);
    if (racing.has_value())
      EXPECT_EQ((*racing)->getBuffer(), "value" + key);
    // The result is kept in a named variable because `found` refers into it until the end of the
    // loop body.
    auto lookup = chain->find(*device, makeBuffer(key));
    OptionalBuffer &found = awaitValue(lookup);
    ASSERT_TRUE(found.has_value()) << key;
    EXPECT_EQ((*found)->getBuffer(), "value" + key);
  }
}

//===----------------------------------------------------------------------===//
// Typed front
//===----------------------------------------------------------------------===//

/// Key texts that show which key they came from.
struct ReversedKey {
  // Supplies the key text for the typed front: "abc" becomes "cba". As the two differ, a test can
  // see whether the front stored under the text or under the raw key.
  static std::string hashKey(RCRef<Buffer> key) {
    std::string text = key->getBuffer().str();
    return std::string(text.rbegin(), text.rend());
  }
};

TEST_F(BlobCacheAsyncTest, TypedFrontStoresUnderTheKeyText) {
  auto backend = RCRef<CountingBackend>::create();
  // The front gets a copy of the handle, so the test can still look into the back end and switch
  // its failures on later.
  auto cache = RCRef<BlobCache<ReversedKey>>::create(
      RCRef<BlobCacheBackend>(backend.copy()));

  auto inserted =
      cache->insert(*device, makeBuffer("abc"), makeBuffer("v"), std::nullopt);
  // The insertion yields the key text as its value, so a caller learns under which key the data
  // can be found.
  EXPECT_EQ(awaitValue(inserted), "cba");
  EXPECT_NE(backend->stored("cba"), nullptr);

  std::string lookedUp;
  auto lookup =
      cache->find(*device, makeBuffer("abc"), std::nullopt, &lookedUp);
  // Checked before the lookup is awaited: the text must be filled in by the time `find` returns,
  // not when its result arrives.
  EXPECT_EQ(lookedUp, "cba");
  OptionalBuffer &found = awaitValue(lookup);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ((*found)->getBuffer(), "v");

  // The key text is there even when the lookup then fails.
  backend->failLookups = true;
  backend->failInserts = true;
  std::string failedText;
  EXPECT_EQ(awaitError(cache->find(*device, makeBuffer("xyz"), std::nullopt,
                                   &failedText)),
            "permission denied");
  EXPECT_EQ(failedText, "zyx");
  // A failed insertion gives the back end's error in place of the key text, and here no separate
  // output for the text is passed.
  EXPECT_EQ(awaitError(cache->insert(*device, makeBuffer("xyz"),
                                     makeBuffer("v"), std::nullopt)),
            "no space left on device");
}

} // namespace
