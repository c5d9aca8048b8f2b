//===- RewriteFacts.cpp - What patterns learn while nothing changes -------===//

#include "IR/Support/RewriteFacts.h"

using namespace Q;

namespace {
thread_local RewriteFacts *currentFacts = nullptr;
} // namespace

RewriteFacts *RewriteFacts::current() { return currentFacts; }

RewriteFacts::Scope::Scope(RewriteFacts &facts) : previous(currentFacts) {
  currentFacts = &facts;
}

RewriteFacts::Scope::~Scope() { currentFacts = previous; }
