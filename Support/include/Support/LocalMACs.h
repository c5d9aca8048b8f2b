//===- LocalMACs.h - Link-layer addresses of this machine -------*- C++ -*-===//
//
// The hardware addresses of the network interfaces, as "AA:BB:CC:DD:EE:FF"
// texts. They feed the anonymous machine identifier, which hashes the sorted
// list, so nothing is filtered: the list is the same on every run of one
// machine.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_LOCALMACS_H
#define SUPPORT_LOCALMACS_H

#include <string>
#include <vector>

struct ifaddrs;

namespace Q {

/// The MAC address of every link-layer entry of the interface list, in the
/// C library's order; empty when the list cannot be had.
std::vector<std::string> localMACs();

namespace Detail {
/// The MAC texts of the link-layer entries of `list` (may be null). Exposed
/// so that tests can run it on a fixture list of interfaces.
std::vector<std::string> localMACsFrom(const ifaddrs *list);
} // namespace Detail

} // namespace Q

#endif // SUPPORT_LOCALMACS_H
