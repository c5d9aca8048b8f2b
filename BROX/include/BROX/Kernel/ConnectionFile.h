//===- ConnectionFile.h - The notebook client's connection file -*- C++ -*-===//
//
// The file a notebook client writes for the kernel it starts: where its
// sockets are and how messages are signed. It comes from outside, so every
// field is checked here and a damaged file is one message in the user's
// terms, before the server sees it.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_KERNEL_CONNECTIONFILE_H
#define BROX_KERNEL_CONNECTIONFILE_H

#include "Support/ErrorOr.h"

#include "llvm/ADT/StringRef.h"

#include <string>

namespace kelvo::kernel {

/// What a connection file says; ports are kept as the decimal text the
/// server takes.
struct ConnectionInfo {
  std::string transport;
  std::string ip;
  std::string controlPort;
  std::string shellPort;
  std::string stdinPort;
  std::string iopubPort;
  std::string hbPort;
  std::string signatureScheme;
  std::string key;
};

/// Reads the text of a connection file: a JSON object with the transport,
/// the address and the five ports, and optionally the signature scheme and
/// the key. The error says what is wrong without the file's name.
Q::ErrorOr<ConnectionInfo> parseConnectionFile(llvm::StringRef text);

} // namespace kelvo::kernel

#endif // BROX_KERNEL_CONNECTIONFILE_H
