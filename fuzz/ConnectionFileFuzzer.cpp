//===- ConnectionFileFuzzer.cpp - The connection file from any bytes ------===//
//
// Any bytes are read as a connection file: the reader answers with what it
// says or with one message, never throws, and what it accepts has the five
// ports as decimal numbers from 0 to 65535.
//
//===----------------------------------------------------------------------===//

#include "BROX/Kernel/ConnectionFile.h"

#include "llvm/ADT/StringRef.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdint>
#include <cstdlib>

using namespace kelvo::kernel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  llvm::StringRef text(reinterpret_cast<const char *>(data), size);
  Q::ErrorOr<ConnectionInfo> info = parseConnectionFile(text);
  if (!info) {
    if (llvm::StringRef(info.getError()).empty()) {
      llvm::errs() << "connection-file: an empty message\n";
      std::abort();
    }
    return 0;
  }
  for (const std::string *port :
       {&info->controlPort, &info->shellPort, &info->stdinPort,
        &info->iopubPort, &info->hbPort}) {
    unsigned value;
    if (llvm::StringRef(*port).getAsInteger(10, value) || value > 65535) {
      llvm::errs() << "connection-file: port '" << *port << "' accepted\n";
      std::abort();
    }
  }
  return 0;
}
