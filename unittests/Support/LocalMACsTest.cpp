//===- LocalMACsTest.cpp - MAC texts from a fixture list of interfaces ----===//

#include "Support/LocalMACs.h"

#include "llvm/ADT/ArrayRef.h"

#include "gtest/gtest.h"

#include <array>
#include <cctype>
#include <cstring>
#include <deque>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <string>
#include <vector>

using namespace Q;

namespace {

/// A chain of interface entries laid out as getifaddrs gives them.
class InterfaceFixture {
public:
  /// A link-layer entry with `length` bytes of hardware address.
  void addLink(const char *name, llvm::ArrayRef<uint8_t> address) {
    sockaddr_ll &link = links.emplace_back();
    link.sll_family = AF_PACKET;
    link.sll_hatype = ARPHRD_ETHER;
    link.sll_halen = address.size();
    std::memcpy(link.sll_addr, address.data(), address.size());
    append(name, reinterpret_cast<sockaddr *>(&link));
  }
  void addInet(const char *name, uint32_t address) {
    sockaddr_in &inet = inets.emplace_back();
    inet.sin_family = AF_INET;
    inet.sin_addr.s_addr = address;
    append(name, reinterpret_cast<sockaddr *>(&inet));
  }
  /// An interface that has no address at all (it is down and unconfigured).
  void addBare(const char *name) { append(name, nullptr); }

  const ifaddrs *list() const {
    return entries.empty() ? nullptr : &entries[0];
  }

private:
  void append(const char *name, sockaddr *address) {
    ifaddrs &entry = entries.emplace_back();
    entry.ifa_name = const_cast<char *>(name);
    entry.ifa_addr = address;
    if (entries.size() > 1)
      entries[entries.size() - 2].ifa_next = &entry;
  }

  // Deques keep the addresses of earlier elements as they grow.
  std::deque<ifaddrs> entries;
  std::deque<sockaddr_ll> links;
  std::deque<sockaddr_in> inets;
};

TEST(LocalMACsTest, LinkLayerEntriesInListOrder) {
  InterfaceFixture fixture;
  fixture.addLink("lo", {0, 0, 0, 0, 0, 0});
  fixture.addBare("dummy0");
  fixture.addLink("eth0", {0x02, 0x42, 0xac, 0x11, 0x00, 0x02});
  fixture.addInet("eth0", htonl(0x7f000001));
  // A down interface and a second entry of one interface are both listed.
  fixture.addLink("wlan0", {0xff, 0x0a, 0xb0, 0x01, 0x9c, 0xe5});
  fixture.addLink("eth0", {0x02, 0x42, 0xac, 0x11, 0x00, 0x02});
  // Only the first six bytes of a longer hardware address are written.
  fixture.addLink("ib0", {0x80, 0x00, 0x02, 0x08, 0xfe, 0x80, 0x11, 0x22});

  std::vector<std::string> expected = {
      "00:00:00:00:00:00", "02:42:AC:11:00:02", "FF:0A:B0:01:9C:E5",
      "02:42:AC:11:00:02", "80:00:02:08:FE:80",
  };
  EXPECT_EQ(Detail::localMACsFrom(fixture.list()), expected);
}

TEST(LocalMACsTest, NoLinkLayerEntriesGiveAnEmptyList) {
  InterfaceFixture fixture;
  fixture.addInet("eth0", htonl(0x0a000001));
  fixture.addBare("tun0");
  EXPECT_TRUE(Detail::localMACsFrom(fixture.list()).empty());
  EXPECT_TRUE(Detail::localMACsFrom(nullptr).empty());
}

TEST(LocalMACsTest, ThisMachineListsWellFormedTexts) {
  for (const std::string &mac : localMACs()) {
    ASSERT_EQ(mac.size(), 17u) << mac;
    for (size_t i = 0; i < mac.size(); ++i) {
      if (i % 3 == 2)
        EXPECT_EQ(mac[i], ':') << mac;
      else
        EXPECT_TRUE(std::isdigit(mac[i]) || (mac[i] >= 'A' && mac[i] <= 'F'))
            << mac;
    }
  }
}

} // namespace
