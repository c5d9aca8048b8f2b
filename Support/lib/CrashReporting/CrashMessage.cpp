//===- CrashMessage.cpp - What a crashing process tells its handler -------===//

#include "Support/CrashReporting/CrashMessage.h"

#include "llvm/ADT/Twine.h"

#include <cstring>

using namespace Q;
using namespace Q::Crashpad;

// Packs a crash message into a flat run of bytes and unpacks it again: magic, version, fixed
// fields, then the frame addresses. The bytes carry no field names or types, so encodeCrashMessage
// and decodeCrashMessage must agree on order and width, and a change to either needs a new
// kVersion. Values are copied in the machine's own byte order, so both ends must share it.
static constexpr char kMagic[4] = {'V', 'C', 'R', 'M'};
static constexpr uint32_t kVersion = 1;

namespace {

/// memcpy-based field access: the buffer has no alignment.
class Writer {
public:
  explicit Writer(uint8_t *out) : out(out) {}
  // T comes from the argument, so a field's declared type sets its width in the message. The
  // buffer's end is not checked here.
  template <typename T> void put(T value) {
    std::memcpy(out + size, &value, sizeof(T));
    size += sizeof(T);
  }
  size_t size = 0;

private:
  uint8_t *out;
};

class Reader {
public:
  explicit Reader(llvm::ArrayRef<uint8_t> bytes) : bytes(bytes) {}
  // Does not check the remaining length; the decoder compares sizes before it reads.
  template <typename T> T get() {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    offset += sizeof(T);
    return value;
  }

private:
  llvm::ArrayRef<uint8_t> bytes;
  size_t offset = 0;
};

} // namespace

size_t Crashpad::encodeCrashMessage(const CrashMessage &message,
                                    uint8_t (&buffer)[kMaxCrashMessageSize]) {
  Writer writer(buffer);
  for (char c : kMagic)
    writer.put(c);
  writer.put(kVersion);
  writer.put(message.signal);
  writer.put(message.code);
  writer.put(message.pid);
  writer.put(message.tid);
  writer.put(message.time);
  writer.put(message.faultAddress);
  // Frames beyond the limit are dropped, which keeps the loop within both the frame array and the
  // buffer.
  uint32_t count = message.frameCount < kMaxCrashFrames ? message.frameCount
                                                        : kMaxCrashFrames;
  writer.put(count);
  for (uint32_t i = 0; i < count; ++i)
    writer.put(message.frames[i]);
  return writer.size;
}

ErrorOr<CrashMessage>
Crashpad::decodeCrashMessage(llvm::ArrayRef<uint8_t> bytes) {
  // The reads up to frameCount take 52 bytes, and this one test covers them.
  if (bytes.size() < kCrashMessageHeaderSize)
    return Error("malformed crash message: " + llvm::Twine(bytes.size()) +
                 " bytes are too few for its header");
  Reader reader(bytes);
  for (char c : kMagic)
    if (reader.get<char>() != c)
      return Error("malformed crash message: it does not start with 'VCRM'");
  if (uint32_t version = reader.get<uint32_t>(); version != kVersion)
    return Error("unsupported crash message version " + llvm::Twine(version));
  CrashMessage message;
  message.signal = reader.get<int32_t>();
  message.code = reader.get<int32_t>();
  message.pid = reader.get<int64_t>();
  message.tid = reader.get<int64_t>();
  message.time = reader.get<int64_t>();
  message.faultAddress = reader.get<uint64_t>();
  message.frameCount = reader.get<uint32_t>();
  if (message.signal < 1 || message.signal > 64)
    return Error("malformed crash message: signal " +
                 llvm::Twine(message.signal) + " is not from 1 to 64");
  if (message.pid < 1 || message.tid < 1)
    return Error("malformed crash message: a process or thread id is not "
                 "positive");
  if (message.time < 0)
    return Error("malformed crash message: the time is negative");
  // Must come before the size test and the loop: 8 times 536870912 wraps to 0 in 32 bits, and the
  // loop writes into a fixed array.
  if (message.frameCount > kMaxCrashFrames)
    return Error("malformed crash message: " + llvm::Twine(message.frameCount) +
                 " frames are more than " + llvm::Twine(kMaxCrashFrames));
  // Requires an exact match, so trailing bytes are refused as well as missing ones.
  if (bytes.size() != kCrashMessageHeaderSize + 8 * message.frameCount)
    return Error("malformed crash message: " + llvm::Twine(bytes.size()) +
                 " bytes do not match its " + llvm::Twine(message.frameCount) +
                 " frames");
  for (uint32_t i = 0; i < message.frameCount; ++i)
    message.frames[i] = reader.get<uint64_t>();
  return message;
}
