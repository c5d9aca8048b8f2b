//===- Logger.cpp - Event logger and duration timer -----------------------===//

#include "Support/Telemetry/Logger.h"

using namespace Q;
using namespace Q::Telemetry;
using namespace Q::Telemetry::Logs;

// Sends named events at Info severity to an event logger, dropping those above the logger's level,
// and instantiates the millisecond timer.
void Logger::emitL0Event(llvm::StringRef name,
                         const EventAttributes &attributes) {
  emitEvent(name, Severity::Info, Level::L0, attributes);
}

void Logger::emitL1Event(llvm::StringRef name,
                         const EventAttributes &attributes) {
  emitEvent(name, Severity::Info, Level::L1, attributes);
}

void Logger::emitL2Event(llvm::StringRef name,
                         const EventAttributes &attributes) {
  emitEvent(name, Severity::Info, Level::L2, attributes);
}

void Logger::emitEvent(llvm::StringRef name, Severity severity,
                       Level eventLevel, const EventAttributes &attributes) {
  // At level L1, events of L0 and L1 pass and those of L2 are dropped before any copying.
  if (eventLevel > level)
    return;
  // The event logger takes a standard map, so the keys are copied out of the LLVM one.
  std::unordered_map<std::string, AttributeValue> copied;
  copied.reserve(attributes.size());
  for (const auto &entry : attributes)
    copied.emplace(entry.getKey().str(), entry.getValue());
  eventLogger->emitEvent(name, severity, "", copied);
}

template class Q::Telemetry::Timer<uint64_t, std::chrono::milliseconds>;
