//===- LocalMACs.cpp - Link-layer addresses of this machine ---------------===//

#include "Support/LocalMACs.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <sys/socket.h>

using namespace Q;

/// Only the first six bytes are written, whatever the hardware-address
/// length says: that is the form the machine identifier has always hashed.
static constexpr unsigned kMACBytes = 6;

std::vector<std::string> Detail::localMACsFrom(const ifaddrs *list) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::vector<std::string> macs;
  for (const ifaddrs *entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET)
      continue;
    const auto *link = reinterpret_cast<const sockaddr_ll *>(entry->ifa_addr);
    std::string text;
    text.reserve(3 * kMACBytes - 1);
    for (unsigned i = 0; i < kMACBytes; ++i) {
      if (i)
        text.push_back(':');
      text.push_back(kHexDigits[link->sll_addr[i] >> 4]);
      text.push_back(kHexDigits[link->sll_addr[i] & 0xF]);
    }
    macs.push_back(std::move(text));
  }
  return macs;
}

std::vector<std::string> Q::localMACs() {
  ifaddrs *list = nullptr;
  if (getifaddrs(&list) != 0)
    return {};
  std::vector<std::string> macs = Detail::localMACsFrom(list);
  freeifaddrs(list);
  return macs;
}
