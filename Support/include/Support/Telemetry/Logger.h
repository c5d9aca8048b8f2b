//===- Logger.h - Event logger and duration timer ---------------*- C++ -*-===//
//
// The two instruments the rest of the system reports telemetry through: an
// event logger, which emits named events up to its context's level, and a
// duration timer, which records how long a scope took into a histogram.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_TELEMETRY_LOGGER_H
#define SUPPORT_TELEMETRY_LOGGER_H

#include "Support/Telemetry/TelemetryContext.h"
#include "Support/TelemetrySDK/Logs.h"
#include "Support/TelemetrySDK/Metrics.h"

#include "llvm/ADT/StringMap.h"
#include "llvm/ADT/StringRef.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace Q::Telemetry {

namespace Logs {

/// Attributes of one event; views must stay valid until the emit returns.
using EventAttributes = llvm::StringMap<AttributeValue>;

class Logger : public std::enable_shared_from_this<Logger> {
public:
  Logger(std::shared_ptr<EventLogger> eventLogger, Level level)
      : eventLogger(std::move(eventLogger)), level(level) {}
  virtual ~Logger() = default;

  virtual void emitL0Event(llvm::StringRef name,
                           const EventAttributes &attributes);
  virtual void emitL1Event(llvm::StringRef name,
                           const EventAttributes &attributes);
  virtual void emitL2Event(llvm::StringRef name,
                           const EventAttributes &attributes);

  /// Emits the event when this logger's level admits `eventLevel`.
  void emitEvent(llvm::StringRef name, Severity severity, Level eventLevel,
                 const EventAttributes &attributes);

  Level getLevel() const { return level; }

private:
  std::shared_ptr<EventLogger> eventLogger;
  Level level;
};

} // namespace Logs

/// An owned attribute value of a timer.
using TimerAttributeValue = std::variant<bool, int32_t, uint32_t, int64_t,
                                         double, std::string, uint64_t>;
using TimerAttributes = llvm::StringMap<TimerAttributeValue>;

/// Records the lifetime of the scope that holds it, in `Unit`s truncated
/// toward zero, into its histogram when it ends. Without a histogram it
/// records nothing.
template <typename T, typename Unit> class Timer {
public:
  Timer(std::unique_ptr<Histogram<T>> histogram,
        const TimerAttributes &attributes)
      : histogram(std::move(histogram)) {
    for (const auto &entry : attributes)
      this->attributes.emplace(entry.getKey().str(), entry.getValue());
    start = std::chrono::system_clock::now();
  }
  Timer(const Timer &) = delete;
  Timer &operator=(const Timer &) = delete;

  ~Timer() {
    if (!histogram)
      return;
    record(toRecordedValue(std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now() - start)));
  }

  /// Whole `Unit`s in `elapsed`, truncated toward zero.
  static T toRecordedValue(std::chrono::nanoseconds elapsed) {
    return static_cast<T>(elapsed.count() /
                          std::chrono::nanoseconds(Unit(1)).count());
  }

private:
  void record(T value) {
    std::vector<std::pair<std::string_view, AttributeValue>> views;
    views.reserve(attributes.size());
    for (const auto &[name, value] : attributes)
      views.emplace_back(
          name, std::visit(
                    [](const auto &v) -> AttributeValue {
                      if constexpr (std::is_same_v<std::decay_t<decltype(v)>,
                                                   std::string>)
                        return std::string_view(v);
                      else
                        return v;
                    },
                    value));
    histogram->record(value, views, context);
  }

  std::unique_ptr<Histogram<T>> histogram;
  RecordContext context;
  std::unordered_map<std::string, TimerAttributeValue> attributes;
  std::chrono::system_clock::time_point start;
};

extern template class Timer<uint64_t, std::chrono::milliseconds>;
using MillisecondTimer = Timer<uint64_t, std::chrono::milliseconds>;

} // namespace Q::Telemetry

#endif // SUPPORT_TELEMETRY_LOGGER_H
