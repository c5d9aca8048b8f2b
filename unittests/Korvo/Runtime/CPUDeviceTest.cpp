//===- CPUDeviceTest.cpp - Devices, the device table, compact pointers ----===//

#include "AsyncValueTestSupport.h"

#include "Korvo/Globals/KorvoGlobals.h"
#include "Korvo/Runtime/CPUDevice.h"
#include "Korvo/Runtime/CPUDeviceTable.h"
#include "Korvo/Runtime/CompactCPUDevicePtr.h"

#include "Support/TypeID.h"

#include "TestUtils/ScopedTempDir.h"

#include "llvm/Support/FileSystem.h"

#include "gtest/gtest.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Q;
using namespace Q::Korvo;
using namespace Q::Korvo::RuntimeTesting;
using Q::Korvo::Detail::CPUDeviceTable;

namespace {

// Covers CPU devices, the table that maps a small index to a device, and the compact pointers that
// name a device by that index. Table tests store made-up addresses in private tables; later tests
// build real devices around recording work queues and go through the singleton. A device holds its
// index until destruction, after which the next reservation gets the same index. Generation
// numbers tell successive owners apart, which the closing tests rely on for values that outlive
// their device. Tests that change the global device pointer do so under its mutex and restore it
// through a guard.
CPUDevice *fakeDevice(uintptr_t n) {
  return reinterpret_cast<CPUDevice *>(n * 64);
}

//===----------------------------------------------------------------------===//
// The table
//===----------------------------------------------------------------------===//

TEST(CPUDeviceTableTest, HandsOutIndicesInOrderAndReusesTheLastFreed) {
  // A private table instead of the singleton, so numbering starts at 0 whatever devices the
  // process has already registered.
  auto table = std::make_unique<CPUDeviceTable>();
  for (uint8_t expected = 0; expected < 4; ++expected) {
    uint8_t index = table->reserveIndex();
    EXPECT_EQ(index, expected);
    // The offset of one keeps index 0 from storing fakeDevice(0), which would be a null pointer
    // and look like an empty slot.
    table->setCPUDevice(index, fakeDevice(index + 1));
  }
  EXPECT_EQ(table->getCPUDevice(2), fakeDevice(3));

  EXPECT_EQ(table->getGeneration(1), 0);
  // Clearing empties the slot, advances its generation from 0 to 1 and makes the index the next to
  // be handed out. Index 1 therefore comes back first, and only then does numbering continue at 4.
  table->clearCPUDevice(1);
  EXPECT_EQ(table->getGeneration(1), 1);
  EXPECT_EQ(table->reserveIndex(), 1);
  EXPECT_EQ(table->reserveIndex(), 4);
}

TEST(CPUDeviceTableTest, GenerationsWrapWithinTheirBits) {
  auto table = std::make_unique<CPUDeviceTable>();
  uint8_t index = table->reserveIndex();
  // The `<=` gives one clear more than the mask's value, which is one full cycle. With a mask of
  // 3, for example, four clears would take the generation through 1, 2 and 3 back to 0.
  for (unsigned i = 0; i <= CPUDeviceTable::kGenerationMask; ++i) {
    table->setCPUDevice(index, fakeDevice(1));
    table->clearCPUDevice(index);
    // Reserving again is part of the cycle: without it no index would be in use, and the next
    // clear would stop the process because all indices are already free.
    EXPECT_EQ(table->reserveIndex(), index);
  }
  EXPECT_EQ(table->getGeneration(index), 0);
}

TEST(CPUDeviceTableTest, LookupsOfOtherSlotsRunAlongsideUpdates) {
  auto table = std::make_unique<CPUDeviceTable>();
  uint8_t stable = table->reserveIndex();
  table->setCPUDevice(stable, fakeDevice(7));
  // Atomic because the reader polls it while this thread sets it after the updates.
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop.load())
      ASSERT_EQ(table->getCPUDevice(stable), fakeDevice(7));
  });
  // Each round reuses the index freed by the round before, so one slot is rewritten constantly
  // next to the stable one. The addresses start at fakeDevice(8), so none equals the fakeDevice(7)
  // that the reader expects.
  for (int round = 0; round < 2000; ++round) {
    uint8_t index = table->reserveIndex();
    table->setCPUDevice(index, fakeDevice(round + 8));
    table->clearCPUDevice(index);
  }
  // Has to come before the join, or the reader would loop forever.
  stop = true;
  reader.join();
}

// One way to break the table's rules, run against a new table inside the death test's child
// process.
struct TableMisuse {
  const char *name;
  std::function<void(CPUDeviceTable &)> misuse;
  // Matched as a regular expression against what the dying process prints to stderr.
  const char *message;
};

TEST(CPUDeviceTableDeathTest, BrokenInvariantsStopTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const TableMisuse cases[] = {
      {"no index left",
       [](CPUDeviceTable &table) {
         // The `<=` makes one reservation more than there are slots, and that last one must fail.
         for (unsigned i = 0; i <= CPUDeviceTable::kNumSlots; ++i)
           table.reserveIndex();
       },
       "too many CPUDevices are currently active"},
      {"slot of a free index filled",
       [](CPUDeviceTable &table) {
         // Filling a slot does not require that its index was reserved. The mistake surfaces when
         // the reservation hands out index 0 and finds its slot taken.
         table.setCPUDevice(0, fakeDevice(1));
         table.reserveIndex();
       },
       "index is still occupied by a CPUDevice"},
      {"lookup of an empty slot",
       [](CPUDeviceTable &table) { table.getCPUDevice(3); },
       "no CPUDevice has been registered for index"},
      {"lookup of index 255",
       [](CPUDeviceTable &table) { table.getCPUDevice(255); },
       "invalid CPUDevice index"},
      {"clearing an empty slot",
       [](CPUDeviceTable &table) {
         // Reserving alone does not fill a slot, so there is nothing to clear yet.
         table.clearCPUDevice(table.reserveIndex());
       },
       "no CPUDevice has been registered for index"},
      {"clearing with every index free",
       [](CPUDeviceTable &table) {
         // Slot 9 is occupied, so the empty-slot check passes. The clear still fails, because no
         // index was ever reserved and there is none to give back.
         table.setCPUDevice(9, fakeDevice(1));
         table.clearCPUDevice(9);
       },
       "all indices are already free"},
      {"lookup after the index was reused",
       [](CPUDeviceTable &table) {
         uint8_t index = table.reserveIndex();
         table.setCPUDevice(index, fakeDevice(1));
         // Remembers generation 0. The clear moves the slot to generation 1, and the next
         // reservation returns the same index for the second device.
         uint8_t oldGeneration = table.getGeneration(index);
         table.clearCPUDevice(index);
         table.setCPUDevice(table.reserveIndex(), fakeDevice(2));
         // The slot is occupied, so a lookup by index alone would return the second device. Only
         // the stale generation, 0 against 1, reveals that the caller meant the first.
         table.getCPUDevice(index, oldGeneration);
       },
       "AsyncValue outlived its CPUDevice"},
  };
  for (const TableMisuse &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(
        {
          CPUDeviceTable table;
          c.misuse(table);
        },
        c.message);
  }
}

//===----------------------------------------------------------------------===//
// Compact pointers and the thread's device
//===----------------------------------------------------------------------===//

TEST(CompactCPUDevicePtrTest, NamesADeviceByItsIndex) {
  RecordingDevice device;
  CompactCPUDevicePtr ptr(device.device.getPointer());
  EXPECT_TRUE(ptr.isValid());
  // A compact pointer built from the device's address equals the one the device carries, since
  // both name the same index.
  EXPECT_EQ(ptr, device.device->getCompactPtr());
  EXPECT_EQ(ptr.get(), device.device.getPointer());
  EXPECT_EQ(&static_cast<CPUDevice &>(ptr), device.device.getPointer());
  EXPECT_EQ(&ptr->getWorkQueue(), device.workQueue);

  // A null device yields the invalid index and compares equal to a default-constructed pointer, so
  // "no device" has a single representation.
  CompactCPUDevicePtr none(static_cast<CPUDevice *>(nullptr));
  EXPECT_FALSE(none.isValid());
  EXPECT_EQ(none.getIndex(), CompactCPUDevicePtr::kInvalidIndex);
  EXPECT_EQ(CompactCPUDevicePtr(), none);
}

TEST(CompactCPUDevicePtrTest, CurrentDeviceIsPerThread) {
  RecordingDevice first;
  RecordingDevice second;
  // Runs on a fresh thread, which starts without a device; the test's own thread keeps whatever
  // association it has.
  std::thread([&] {
    EXPECT_FALSE(CompactCPUDevicePtr::getCurrentCPUDevice().isValid());
    CompactCPUDevicePtr::setCurrentCPUDevice(first.ptr());
    // Setting the same device again, or clearing, is allowed.
    CompactCPUDevicePtr::setCurrentCPUDevice(first.ptr());
    EXPECT_EQ(CompactCPUDevicePtr::getCurrentCPUDevice(), first.ptr());
    // A thread started by one that has a device does not inherit it.
    std::thread([&] {
      EXPECT_FALSE(CompactCPUDevicePtr::getCurrentCPUDevice().isValid());
    }).join();
    // Clearing in between is required. Going straight from the first device to the second stops
    // the process, as the death test below checks.
    CompactCPUDevicePtr::setCurrentCPUDevice(CompactCPUDevicePtr());
    CompactCPUDevicePtr::setCurrentCPUDevice(second.ptr());
    EXPECT_EQ(CompactCPUDevicePtr::getCurrentCPUDevice(), second.ptr());
  }).join();
}

TEST(CompactCPUDevicePtrDeathTest, BrokenInvariantsStopTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // 255 cannot name a device, so the constructor rejects it just as the table rejects a lookup of
  // it.
  EXPECT_DEATH(CompactCPUDevicePtr(uint8_t(255)),
               "Too many Runtime instances created");
  EXPECT_DEATH(
      {
        RecordingDevice first;
        RecordingDevice second;
        CompactCPUDevicePtr::setCurrentCPUDevice(first.ptr());
        CompactCPUDevicePtr::setCurrentCPUDevice(second.ptr());
      },
      "thread-local CPUDevice must not be overwritten by another CPUDevice");
}

/// Puts the global device pointer back, whatever a test did with it.
class GlobalDevicePointerGuard {
public:
  GlobalDevicePointerGuard() : saved(getGlobalCPUDevicePointer()) {}
  // Tests declare the guard before their devices, so this runs after those devices are gone and
  // overrides any clearing their destruction did. It takes the mutex itself, so a test must have
  // released it by then; hence the small locking blocks.
  ~GlobalDevicePointerGuard() {
    std::lock_guard<std::mutex> lock(getGlobalCPUDeviceMutex());
    setGlobalCPUDevicePointer(saved);
  }

private:
  // A plain pointer that holds no reference and so does not keep the device alive.
  CPUDevice *saved;
};

TEST(CPUDeviceTest, ThreadWithoutDeviceAdoptsTheGlobalDevice) {
  GlobalDevicePointerGuard guard;
  RecordingDevice global;
  {
    // Removes any global device first, so that the new thread has nothing to adopt at its first
    // lookup.
    std::lock_guard<std::mutex> lock(getGlobalCPUDeviceMutex());
    setGlobalCPUDevicePointer(nullptr);
  }
  std::thread([&] {
    // A lookup that finds no global device returns null and leaves the thread unassociated, so a
    // later lookup can still adopt one.
    EXPECT_EQ(CPUDevice::getCurrentCPUDeviceOrNull(), nullptr);
    EXPECT_FALSE(CompactCPUDevicePtr::getCurrentCPUDevice().isValid());
    {
      std::lock_guard<std::mutex> lock(getGlobalCPUDeviceMutex());
      setGlobalCPUDevicePointer(global.device.getPointer());
    }
    // This lookup has a side effect: it makes the global device the thread's current one, which
    // the next check sees through the compact pointer.
    EXPECT_EQ(CPUDevice::getCurrentCPUDeviceOrNull(),
              global.device.getPointer());
    EXPECT_EQ(CompactCPUDevicePtr::getCurrentCPUDevice(), global.ptr());
    // The thread keeps its device even when the global one changes.
    {
      std::lock_guard<std::mutex> lock(getGlobalCPUDeviceMutex());
      setGlobalCPUDevicePointer(nullptr);
    }
    EXPECT_EQ(CPUDevice::getCurrentCPUDeviceOrNull(),
              global.device.getPointer());
  }).join();
}

//===----------------------------------------------------------------------===//
// Devices
//===----------------------------------------------------------------------===//

TEST(CPUDeviceTest, NewDeviceRegistersItselfAndOffersAReadyChain) {
  RecordingDevice device;
  CPUDevice &cpu = *device.device;
  EXPECT_EQ(CPUDeviceTable::getSingleton().getCPUDevice(
                cpu.getCompactPtr().getIndex()),
            &cpu);
  EXPECT_EQ(cpu.getSource(), CPUDeviceSource::Test);
  EXPECT_EQ(cpu.getType(), CPUDeviceType::kGlobal);
  EXPECT_EQ(cpu.getNumaNode(), kAnyNumaNode);
  EXPECT_EQ(cpu.getNumNumaDevices(), 0u);
  EXPECT_EQ(cpu.getProfiler(), nullptr);
  EXPECT_EQ(cpu.getProfilerDebuginfo(), CPUDeviceOptions::kNoProfiler);
  // The signature is the exclusive-or of the two singleton tables' addresses, so code that sees a
  // different copy of just one table computes a different value.
  EXPECT_EQ(
      cpu.getSignature(),
      reinterpret_cast<intptr_t>(&Q::Detail::TypeInfoTable::getSingleton()) ^
          reinterpret_cast<intptr_t>(&CPUDeviceTable::getSingleton()));
  // The process context keeps its device under this name.
  EXPECT_EQ(TypeID::get<CPUDevice>().getTypeName(), "Q::Korvo::CPUDevice");
  EXPECT_EQ(TypeID::get<CPUDevice>().getValueDestructor(),
            &Q::Detail::valueDestructorFn<CPUDevice>);
  void *block = cpu.getAllocator().allocateBytes(32, 16);
  EXPECT_NE(block, nullptr);
  // The size has to be given again on release and matches the 32 bytes requested above.
  cpu.getAllocator().deallocateBytes(block, 32);

  AsyncValueRef<Chain> chain = cpu.getReadyChain().copy();
  EXPECT_TRUE(chain.isValueAvailable());
  EXPECT_EQ(chain.getCPUDevice(), cpu.getCompactPtr());
  bool ran = false;
  // The chain is already available, so the callback runs before andThenSync returns. That is why a
  // plain local flag can be checked right after.
  chain.andThenSync([&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST(CPUDeviceTest, DestructionShutsTheQueueDownAndLeavesTheTable) {
  GlobalDevicePointerGuard guard;
  bool queueShutDown = false;
  auto queue =
      std::make_unique<RecordingWorkQueue>([&] { queueShutDown = true; });
  CPUDeviceRef device = makeTestDevice(std::move(queue));
  uint8_t index = device->getCompactPtr().getIndex();
  // Created while the first device still holds its index, so it gets a different one and leaves
  // the first index free for the successor.
  RecordingDevice other;
  {
    std::lock_guard<std::mutex> lock(getGlobalCPUDeviceMutex());
    setGlobalCPUDevicePointer(other.device.getPointer());
  }
  device.reset();
  EXPECT_TRUE(queueShutDown);
  // Another device is global: its pointer stays.
  EXPECT_EQ(getGlobalCPUDevicePointer(), other.device.getPointer());
  // The freed index is the next one handed out.
  CPUDeviceRef successor =
      makeTestDevice(std::make_unique<RecordingWorkQueue>());
  EXPECT_EQ(successor->getCompactPtr().getIndex(), index);

  {
    std::lock_guard<std::mutex> lock(getGlobalCPUDeviceMutex());
    setGlobalCPUDevicePointer(successor.getPointer());
  }
  // The opposite case: the dying device is itself the global one, so its destruction resets the
  // pointer to null.
  successor.reset();
  EXPECT_EQ(getGlobalCPUDevicePointer(), nullptr);
}

TEST(CPUDeviceTest, PartitionedDeviceReleasesItsChildrenInNodeOrder) {
  // Records the order of queue shutdowns by node number, with -1 for the parent. Declared before
  // the devices because their queues' callbacks refer to it.
  std::vector<int> shutDown;
  auto makeChild = [&](int node) {
    auto queue = std::make_unique<RecordingWorkQueue>(
        [&shutDown, node] { shutDown.push_back(node); });
    return CPUDeviceRef::create(
        CompactCPUDevicePtr::reserve(), createMallocAllocator(),
        std::move(queue), CPUDeviceSource::Test, CPUDeviceType::kNUMAPartition,
        node, "", ~uint64_t(0), CPUDeviceOptions::kNoProfiler,
        CPUDevice::NUMADeviceMap());
  };
  CPUDevice::NUMADeviceMap children;
  // Node 3 goes in before node 1, so the expected order 1, 3 cannot come from insertion order.
  children.emplace(3, makeChild(3));
  children.emplace(1, makeChild(1));
  auto parentQueue =
      std::make_unique<RecordingWorkQueue>([&] { shutDown.push_back(-1); });
  CPUDeviceRef parent = CPUDeviceRef::create(
      CompactCPUDevicePtr::reserve(), createMallocAllocator(),
      std::move(parentQueue), CPUDeviceSource::Test,
      CPUDeviceType::kGlobalPartitioned, kAnyNumaNode, "", ~uint64_t(0),
      CPUDeviceOptions::kNoProfiler, std::move(children));
  EXPECT_EQ(parent->getNumNumaDevices(), 2u);
  parent.reset();
  // The parent's queue goes first. A delegating queue holds plain pointers to its children's
  // queues, so those must still exist while it shuts down.
  EXPECT_EQ(shutDown, (std::vector<int>{-1, 1, 3}));
}

TEST(CPUDeviceTest, ProfileIsWrittenWhenTheDeviceDies) {
  Q::Testing::ScopedTempDir dir("korvo-profile");
  std::string base = (dir.path() + "/trace").str();
  CPUDeviceRef device = CPUDeviceRef::create(
      CompactCPUDevicePtr::reserve(), createMallocAllocator(),
      std::make_unique<RecordingWorkQueue>(), CPUDeviceSource::Test,
      CPUDeviceType::kGlobal, kAnyNumaNode, base, ~uint64_t(0),
      CPUDeviceOptions::kPerfProfiler, CPUDevice::NUMADeviceMap());
  ASSERT_NE(device->getProfiler(), nullptr);
  EXPECT_EQ(device->getProfilerDebuginfo(), CPUDeviceOptions::kPerfProfiler);
  // Drops the only reference, which is what writes the profile. The directory is searched after
  // this.
  device.reset();

  std::error_code ec;
  bool found = false;
  // Accepts any file whose full path begins with the base name, leaving the suffix open. A listing
  // error ends the loop with nothing found, so it fails the test instead of passing unnoticed.
  for (llvm::sys::fs::directory_iterator it(dir.path(), ec), end;
       it != end && !ec; it.increment(ec))
    found |= llvm::StringRef(it->path()).starts_with(base);
  EXPECT_TRUE(found) << "no profile next to " << base;
}

struct ShapeCase {
  CPUDeviceType type;
  int32_t numaNode;
  // Whether the device is given one valid partition, on node 0, as its child.
  bool withChild;
  const char *message;
};

TEST(CPUDeviceDeathTest, WrongShapesStopTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Each row breaks a single rule and is otherwise a valid shape, so the expected message cannot
  // be masked by another check. The first row, for instance, has no child and is wrong only in
  // naming node 0.
  const ShapeCase cases[] = {
      {CPUDeviceType::kGlobal, 0, false,
       "kGlobal CPUDevice must not have NUMA affinity"},
      {CPUDeviceType::kGlobal, kAnyNumaNode, true,
       "kGlobal CPUDevice must not own NUMA sub-devices"},
      {CPUDeviceType::kGlobalPartitioned, 1, true,
       "kGlobalPartitioned CPUDevice must not have NUMA affinity"},
      {CPUDeviceType::kGlobalPartitioned, kAnyNumaNode, false,
       "kGlobalPartitioned CPUDevice must own at least one NUMA device"},
      {CPUDeviceType::kNUMAPartition, kAnyNumaNode, false,
       "kNUMAPartition CPUDevice must have a valid NUMA node"},
      {CPUDeviceType::kNUMAPartition, 0, true,
       "kNUMAPartition CPUDevice must not own sub-partitions"},
  };
  for (const ShapeCase &c : cases) {
    SCOPED_TRACE(c.message);
    // The child is built inside the death statement and is a valid partition itself, so the
    // process gets past it and dies on the outer device.
    EXPECT_DEATH(
        {
          CPUDevice::NUMADeviceMap children;
          if (c.withChild)
            children.emplace(
                0, CPUDeviceRef::create(
                       CompactCPUDevicePtr::reserve(), createMallocAllocator(),
                       std::make_unique<RecordingWorkQueue>(),
                       CPUDeviceSource::Test, CPUDeviceType::kNUMAPartition, 0,
                       "", ~uint64_t(0), CPUDeviceOptions::kNoProfiler,
                       CPUDevice::NUMADeviceMap()));
          CPUDeviceRef::create(
              CompactCPUDevicePtr::reserve(), createMallocAllocator(),
              std::make_unique<RecordingWorkQueue>(), CPUDeviceSource::Test,
              c.type, c.numaNode, "", ~uint64_t(0),
              CPUDeviceOptions::kNoProfiler, std::move(children));
        },
        c.message);
  }
}

//===----------------------------------------------------------------------===//
// Values that outlive their device
//===----------------------------------------------------------------------===//

TEST(CPUDeviceReuseTest, ValueWithoutWaitersOutlivesItsDeviceQuietly) {
  // Held by pointer so that the device can be destroyed while the value lives on.
  auto device = std::make_unique<RecordingDevice>();
  auto value = AsyncValueRef<int>::allocate(device->ptr());
  device.reset();
  RecordingDevice successor;
  // The copy supplies the reference that emplaceAndDecRef gives up, so `value` keeps its own and
  // can still be read below.
  value.copy().releasePointer()->emplaceAndDecRef<int>(5);
  EXPECT_EQ(value.get(), 5);
  // With no waiters there is nothing to schedule, so the device's index is not used and the
  // successor receives no task.
  EXPECT_EQ(successor.workQueue->getNumQueued(), 0u);
}

TEST(CPUDeviceReuseDeathTest, WaitersNeverReachADeviceThatReusedTheIndex) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char *name;
    // Runs while the value's own device is still alive.
    std::function<void(AsyncValueRef<int> &)> beforeDeviceDies;
    // Runs once another device occupies the same index, and is the step that must stop the
    // process.
    std::function<void(AsyncValueRef<int> &)> afterReuse;
  };
  // The two ways a waiter can need the device too late: it was stored early and is released by a
  // late value, or the value was ready early and the waiter arrives late.
  const Case cases[] = {
      {"stored waiter, value made ready after reuse",
       [](AsyncValueRef<int> &value) { value.andThenSync([] {}); },
       [](AsyncValueRef<int> &value) {
         value.copy().releasePointer()->emplaceAndDecRef<int>(1);
       }},
      {"asynchronous waiter on a value made ready before",
       [](AsyncValueRef<int> &value) {
         value.copy().releasePointer()->emplaceAndDecRef<int>(1);
       },
       [](AsyncValueRef<int> &value) { value.andThenAsync([] {}); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The late step runs only if the successor really got the old index. Otherwise the statement
    // finishes normally and the death check fails, so a missing reuse cannot pass as success.
    EXPECT_DEATH(
        {
          auto device = std::make_unique<RecordingDevice>();
          uint8_t index = device->ptr().getIndex();
          auto value = AsyncValueRef<int>::allocate(device->ptr());
          c.beforeDeviceDies(value);
          device.reset();
          RecordingDevice successor;
          if (successor.ptr().getIndex() == index)
            c.afterReuse(value);
        },
        "AsyncValue outlived its CPUDevice: index [0-9]+ now names another "
        "CPUDevice");
  }
}

TEST(CPUDeviceReuseDeathTest, WaitersOfAValueWhoseDeviceIsGoneStopTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // No successor is created here, so the slot is empty and the lookup fails for lack of a
  // registered device, not because of a generation mismatch.
  EXPECT_DEATH(
      {
        auto device = std::make_unique<RecordingDevice>();
        auto value = AsyncValueRef<int>::allocate(device->ptr());
        value.andThenSync([] {});
        device.reset();
        value.copy().releasePointer()->emplaceAndDecRef<int>(1);
      },
      "no CPUDevice has been registered for index");
}

} // namespace
