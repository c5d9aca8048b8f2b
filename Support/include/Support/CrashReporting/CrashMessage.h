//===- CrashMessage.h - What a crashing process tells its handler -*- C++ -*-=//
//
// The crashing process sends one message over the handler's socket from its
// signal handler, so the message is a fixed-size record that is made without
// allocating. On the wire, all in the host's byte order:
//
//   "VCRM"  u32 version (1)  i32 signal  i32 code  i64 pid  i64 tid
//   i64 time (seconds since 1970)  u64 fault address  u32 frame count
//   u64 frames[frame count]
//
// The handler reads it as outside input: every field is checked.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_CRASHREPORTING_CRASHMESSAGE_H
#define SUPPORT_CRASHREPORTING_CRASHMESSAGE_H

#include "Support/ErrorOr.h"

#include "llvm/ADT/ArrayRef.h"

#include <cstddef>
#include <cstdint>

namespace Q::Crashpad {

inline constexpr size_t kMaxCrashFrames = 64;
inline constexpr size_t kCrashMessageHeaderSize = 4 + 4 + 4 + 4 + 8 * 4 + 4;
inline constexpr size_t kMaxCrashMessageSize =
    kCrashMessageHeaderSize + 8 * kMaxCrashFrames;

/// The handler's answers: ready once it has opened the database, done once a
/// crash has been written down.
inline constexpr char kHandlerReady = 'R';
inline constexpr char kCrashHandled = 'D';

struct CrashMessage {
  int32_t signal = 0;
  int32_t code = 0;
  int64_t pid = 0;
  int64_t tid = 0;
  int64_t time = 0;
  uint64_t faultAddress = 0;
  uint32_t frameCount = 0;
  /// Return addresses, innermost first.
  uint64_t frames[kMaxCrashFrames] = {};
};

/// Writes `message` into `buffer` and returns the size used. Safe in a
/// signal handler.
size_t encodeCrashMessage(const CrashMessage &message,
                          uint8_t (&buffer)[kMaxCrashMessageSize]);

ErrorOr<CrashMessage> decodeCrashMessage(llvm::ArrayRef<uint8_t> bytes);

} // namespace Q::Crashpad

#endif // SUPPORT_CRASHREPORTING_CRASHMESSAGE_H
