//===- ConfigFileFuzzer.cpp - The vantrel.cfg reader ----------------------===//
//
// The first byte chooses whether errors are located through a source
// manager; the rest is the file's text. What parses is then looked up.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "Support/Config.h"

#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"

using namespace Q;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  (void)Fuzz::privateRoot();
  if (size == 0)
    return 0;
  llvm::StringRef text = Fuzz::asText(data + 1, size - 1);
  Config config;
  ErrorOrSuccess parsed;
  if (data[0] & 1) {
    llvm::SourceMgr sourceMgr;
    unsigned id = sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(text, "/fuzz/vantrel.cfg"),
        llvm::SMLoc());
    parsed = config.parseFrom(sourceMgr.getMemoryBuffer(id)->getBuffer(),
                              &sourceMgr);
  } else {
    parsed = config.parseFrom(text);
  }
  if (!parsed)
    return 0;
  for (const auto &entry : config.getAllValues()) {
    llvm::SmallVector<std::string> items;
    config.getValueAsList(entry.getKey(), items);
    (void)config.getValueAsBool(entry.getKey(), false);
  }
  return 0;
}
