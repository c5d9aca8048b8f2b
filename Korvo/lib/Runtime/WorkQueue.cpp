//===- WorkQueue.cpp - Defaults of the work queue interface ---------------===//

#include "Korvo/Runtime/WorkQueue.h"

using namespace Q::Korvo;

constinit thread_local size_t Q::Korvo::Detail::globalWorkerIDInTLS =
    ~size_t(0);

WorkQueue::~WorkQueue() = default;

llvm::ArrayRef<size_t> WorkQueue::getCpuIds() const { return {}; }

int WorkQueue::getNumaNode() const { return kAnyNumaNode; }

bool WorkQueue::shouldRunInlineForTask(int taskId) const { return true; }

void WorkQueue::vtableAnchor() {}
