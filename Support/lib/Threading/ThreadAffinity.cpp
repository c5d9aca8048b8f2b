//===- ThreadAffinity.cpp - Pinning threads to CPUs -----------------------===//

#include "Support/Threading/ThreadAffinity.h"

#include "Support/Threading/NUMATopology.h"

#include "llvm/Support/Debug.h"

#include <linux/mempolicy.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#define DEBUG_TYPE "thread-affinity"

using namespace Q;
using llvm::dbgs;

/// Memory nodes that fit the node mask.
static constexpr int kMaxNumaNodes = 64;
/// The kernel reads one bit fewer than the mask length it is given, so a
/// 64-bit mask is passed as 65.
static constexpr unsigned long kNodeMaskLength = kMaxNumaNodes + 1;

static long setMemoryPolicy(int mode, const unsigned long *nodeMask,
                            unsigned long maskLength) {
  return syscall(SYS_set_mempolicy, mode, nodeMask, maskLength);
}

// The null address and zero flags ask for the calling thread's own policy rather than the one
// governing a particular address.
static long getMemoryPolicy(int *mode, unsigned long *nodeMask) {
  return syscall(SYS_get_mempolicy, mode, nodeMask, kNodeMaskLength, nullptr,
                 0UL);
}

// Asks the kernel to take the calling thread's new pages from this node first and fall back to
// others when it is full. Node 3 becomes the mask 1 << 3, or 8; the assertion keeps the shift
// within the mask's 64 bits.
static long preferNode(int numaNode) {
  assert(numaNode >= 0 && numaNode < kMaxNumaNodes &&
         "NUMA node outside the node mask");
  unsigned long nodeMask = 1UL << numaNode;
  return setMemoryPolicy(MPOL_PREFERRED, &nodeMask, kNodeMaskLength);
}

// The mask holds one CPU, and pid 0 means the calling thread, not the whole process. Callers check
// `cpuID` against CPU_SETSIZE, the number of bits in the mask.
static int pinCallingThread(size_t cpuID) {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  CPU_SET(cpuID, &mask);
  return sched_setaffinity(0, sizeof(mask), &mask);
}

/// The memory node of `cpuID`, or -1 when there is none to prefer. A node
/// beyond the mask is left alone rather than stopping a large machine.
static int lookUpNumaNode(size_t cpuID) {
  const ErrorOr<NUMATopology> &topology = NUMATopology::get();
  // A machine whose topology cannot be read can still pin threads; it just goes without a memory
  // preference.
  if (!topology)
    return -1;
  int node = topology->getNumaNodeForCpuId(cpuID);
  return node >= 0 && node < kMaxNumaNodes ? node : -1;
}

bool Q::haveThreadAffinity() { return true; }

// Changes the calling thread for good: first its CPU, then its memory policy. If the second step
// fails, the thread stays pinned.
ErrorOrSuccess Detail::setThreadAffinity(size_t cpuID, int numaNode) {
  if (cpuID == kNoAffinity)
    return Error("unable to set thread affinity, invalid CPU id");
  assert(cpuID < CPU_SETSIZE);
  if (int result = pinCallingThread(cpuID))
    return Error("unable to set thread execution affinity: " +
                 llvm::Twine(result));
  // -1 leaves the thread's memory policy untouched.
  if (numaNode == -1)
    return SuccessType();
  if (long result = preferNode(numaNode))
    return Error("unable to set thread memory policy: " + llvm::Twine(result));
  return SuccessType();
}

// Runs the work on the calling thread between a save and a restore of its CPU mask and, if a node
// is given, its memory policy. An error returned from here means the work did not run.
ErrorOrSuccess
Detail::runWithThreadAffinity(size_t cpuID, int numaNode,
                              llvm::function_ref<void()> workFn) {
  if (cpuID == kNoAffinity)
    return Error("unable to set thread affinity, invalid CPU id");
  assert(cpuID < CPU_SETSIZE);

  // Has to be read before pinning, which replaces the mask.
  cpu_set_t savedMask;
  if (int result = sched_getaffinity(0, sizeof(savedMask), &savedMask))
    return Error("unable to get thread execution affinity: " +
                 llvm::Twine(result));
  if (int result = pinCallingThread(cpuID))
    return Error("unable to set thread execution affinity: " +
                 llvm::Twine(result));
  // Used on the error paths as well as after the work, so a failure here is only logged and does
  // not hide the original error or report finished work as failed.
  auto restoreAffinity = [&] {
    if (int result = sched_setaffinity(0, sizeof(savedMask), &savedMask))
      LLVM_DEBUG(dbgs() << "runWithThreadAffinityLinux: unable to restore "
                           "thread execution affinity: "
                        << result << "\n");
  };

  int savedPolicy = MPOL_DEFAULT;
  unsigned long savedNodeMask = 0;
  // The policy is saved and later restored under the same condition, so a call without a node
  // never touches it.
  if (numaNode != -1) {
    // The caller gets its thread back as it was, even when the work never
    // ran.
    if (long result = getMemoryPolicy(&savedPolicy, &savedNodeMask)) {
      restoreAffinity();
      return Error("unable to get thread memory policy: " +
                   llvm::Twine(result));
    }
    if (long result = preferNode(numaNode)) {
      restoreAffinity();
      return Error("unable to set thread memory policy: " +
                   llvm::Twine(result));
    }
  }

  workFn();

  restoreAffinity();
  if (numaNode != -1) {
    // MPOL_DEFAULT takes no nodes, so it goes back with a null mask and zero length; other
    // policies need the mask that was saved with them.
    long result =
        savedPolicy == MPOL_DEFAULT
            ? setMemoryPolicy(MPOL_DEFAULT, nullptr, 0)
            : setMemoryPolicy(savedPolicy, &savedNodeMask, kNodeMaskLength);
    if (result)
      LLVM_DEBUG(dbgs() << "runWithThreadAffinityLinux: unable to restore "
                           "thread memory policy: "
                        << result << "\n");
  }
  // Reports that the work ran, even if restoring the thread's state was refused.
  return SuccessType();
}

ErrorOrSuccess Q::setThreadAffinity(size_t cpuID) {
  // Tested here as well as in Detail so that an invalid id is refused before the lookup, which may
  // have to read the topology.
  if (cpuID == kNoAffinity)
    return Error("unable to set thread affinity, invalid CPU id");
  return Detail::setThreadAffinity(cpuID, lookUpNumaNode(cpuID));
}

// As with setThreadAffinity, the memory node follows from the CPU; when none is known, only the
// CPU mask changes during the work.
ErrorOrSuccess Q::runWithThreadAffinity(size_t cpuID,
                                        llvm::function_ref<void()> workFn) {
  if (cpuID == kNoAffinity)
    return Error("unable to set thread affinity, invalid CPU id");
  return Detail::runWithThreadAffinity(cpuID, lookUpNumaNode(cpuID), workFn);
}
