//===- TypeIDTest.cpp - Process-wide type identifiers ---------------------===//

#include "Support/TypeID.h"

#include "SupportCopy.h"
#include "TestUtils/RunTogether.h"

#include "gtest/gtest.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

// The real classes are declared elsewhere; their names need no definition.
namespace Q {
class Config;
namespace Init {
struct Options;
} // namespace Init
namespace Korvo {
class CPUDevice;
} // namespace Korvo
} // namespace Q

namespace Q::TypeIDTest {

template <typename T, int N> struct Box {};
namespace Outer::Inner {
struct Thing {};
} // namespace Outer::Inner
struct Holder {
  struct Nested {};
};

struct Tracked {
  explicit Tracked(int *destroyed) : destroyed(destroyed) {}
  ~Tracked() { ++*destroyed; }
  int *destroyed;
};

template <typename T> std::string nameOf() {
  const auto &value = Detail::TypeNameHolder<T>::value;
  return std::string(value.data(), value.size());
}

// The extraction happens at compile time.
static_assert(Detail::TypeNameHolder<Q::Config>::value.size() == 9 &&
              Detail::TypeNameHolder<Q::Config>::value[0] == 'Q' &&
              Detail::TypeNameHolder<Q::Config>::value[8] == 'g');

TEST(TypeIDTest, NamesAreFullyQualified) {
  EXPECT_EQ(nameOf<Q::Config>(), "Q::Config");
  EXPECT_EQ(nameOf<Q::Init::Options>(), "Q::Init::Options");
  EXPECT_EQ(nameOf<Q::Korvo::CPUDevice>(), "Q::Korvo::CPUDevice");
  EXPECT_EQ(nameOf<Outer::Inner::Thing>(),
            "Q::TypeIDTest::Outer::Inner::Thing");
  EXPECT_EQ(nameOf<Holder::Nested>(), "Q::TypeIDTest::Holder::Nested");
  EXPECT_EQ((nameOf<Box<Q::Init::Options, 3>>()),
            "Q::TypeIDTest::Box<Q::Init::Options, 3>");
  EXPECT_EQ(nameOf<int>(), "int");
}

TEST(TypeIDTest, NamesHaveNoTerminatingNul) {
  const auto &value = Detail::TypeNameHolder<Q::Init::Options>::value;
  EXPECT_EQ(value.size(), std::strlen("Q::Init::Options"));
  EXPECT_NE(value.back(), '\0');
}

TEST(TypeIDTest, GetIsStableAndCached) {
  TypeID id = TypeID::get<Outer::Inner::Thing>();
  EXPECT_TRUE(id.isValid());
  EXPECT_EQ(TypeID::get<Outer::Inner::Thing>(), id);
  EXPECT_EQ(Detail::TypeIDCache<Outer::Inner::Thing>::cachedID.load(), id.id);
  EXPECT_EQ(id.getDenseIndex(), id.id);
  EXPECT_EQ(id.getTypeName(), "Q::TypeIDTest::Outer::Inner::Thing");
  EXPECT_NE(TypeID::get<Holder::Nested>(), id);
  // The name, not the address, is the key.
  EXPECT_EQ(TypeID::getSlow("Q::TypeIDTest::Outer::Inner::Thing", nullptr), id);
}

TEST(TypeIDTest, ValueDestructorRunsTheDestructorOnly) {
  int destroyed = 0;
  alignas(Tracked) unsigned char storage[sizeof(Tracked)];
  new (storage) Tracked(&destroyed);
  Detail::ValueDestructorFn fn = TypeID::get<Tracked>().getValueDestructor();
  ASSERT_EQ(fn, &Detail::valueDestructorFn<Tracked>);
  fn(storage);
  EXPECT_EQ(destroyed, 1);
}

TEST(TypeIDTest, IdentifiersAreDense) {
  Detail::TypeInfoTable &table = Detail::TypeInfoTable::getSingleton();
  uint64_t before = table.size();
  TypeID a = TypeID::getSlow("Q::TypeIDTest::dense-a", nullptr);
  TypeID b = TypeID::getSlow("Q::TypeIDTest::dense-b", nullptr);
  EXPECT_EQ(a.id, before);
  EXPECT_EQ(b.id, before + 1);
  EXPECT_EQ(table.size(), before + 2);
  EXPECT_EQ(table.getTypeName(a.id), "Q::TypeIDTest::dense-a");
}

TEST(TypeIDTest, RegisteredNameIsTheTablesOwnCopy) {
  std::string name = "Q::TypeIDTest::transient-name";
  TypeID id = TypeID::getSlow(name, nullptr);
  std::fill(name.begin(), name.end(), 'x');
  EXPECT_EQ(id.getTypeName(), "Q::TypeIDTest::transient-name");
}

TEST(TypeIDTest, FirstClassRegisteredInTheProcessGetsZero) {
  // A fresh process: the child of a death test runs this test alone.
  EXPECT_EXIT(
      {
        uint16_t first = TypeID::get<Holder::Nested>().id;
        uint16_t second = TypeID::get<Outer::Inner::Thing>().id;
        std::_Exit(first == 0 && second == 1 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// Many threads registering one new name at once get one identifier, and the
// table grows by exactly one entry.
TEST(TypeIDStressTest, ConcurrentRegistrationOfOneName) {
  constexpr unsigned kThreads = 16;
  Detail::TypeInfoTable &table = Detail::TypeInfoTable::getSingleton();
  // New names on every run, also under --gtest_repeat.
  static int generation = 0;
  ++generation;
  for (int round = 0; round < 50; ++round) {
    std::string name = "Q::TypeIDTest::racing-" + std::to_string(generation) +
                       "-" + std::to_string(round);
    uint64_t before = table.size();
    std::vector<uint16_t> ids(kThreads);
    Testing::runTogether(kThreads, [&](unsigned i) {
      ids[i] = TypeID::getSlow(name, nullptr).id;
    });
    for (uint16_t id : ids)
      ASSERT_EQ(id, ids[0]);
    ASSERT_EQ(table.size(), before + 1);
    ASSERT_EQ(TypeID(ids[0]).getTypeName(), name);
  }
}

TEST(TypeIDTest, SixtyFifthRegistrationGrowsTheTableTo128) {
  Detail::TypeInfoTable table(64);
  std::vector<std::string> names;
  for (int i = 0; i < 65; ++i)
    names.push_back("Q::TypeIDTest::grow-" + std::to_string(i));

  EXPECT_EQ(table.getSlow(names[0], nullptr), 0u);
  const Detail::TypeInfo &firstEntry = table.getEntries()[0];
  for (int i = 1; i < 64; ++i)
    ASSERT_EQ(table.getSlow(names[i], nullptr), i);
  EXPECT_EQ(table.getEntries().capacity(), 64u);
  EXPECT_EQ(table.getEntries().getNumBlocks(), 1u);

  EXPECT_EQ(table.getSlow(names[64], nullptr), 64u);
  EXPECT_EQ(table.getEntries().capacity(), 128u);
  EXPECT_EQ(table.getEntries().getNumBlocks(), 2u);
  for (int i = 0; i < 65; ++i)
    ASSERT_EQ(table.getTypeName(i), names[i]);
  // An entry read before the growth is still there, unchanged.
  EXPECT_EQ(firstEntry.typeName, names[0]);
  EXPECT_EQ(table.getSlow(names[10], nullptr), 10u);
  EXPECT_EQ(table.size(), 65u);
}

TEST(TypeIDTest, ProcessTableGrowsAndKeepsEveryName) {
  Detail::TypeInfoTable &table = Detail::TypeInfoTable::getSingleton();
  std::vector<std::pair<uint16_t, std::string>> registered;
  for (int i = 0; i < 300; ++i) {
    std::string name = "Q::TypeIDTest::many-" + std::to_string(i);
    registered.emplace_back(TypeID::getSlow(name, nullptr).id, name);
  }
  EXPECT_GE(table.getEntries().getNumBlocks(), 3u);
  for (auto &[id, name] : registered)
    ASSERT_EQ(TypeID(id).getTypeName(), name);
}

TEST(TypeIDDeathTest, UnknownIdentifierIsRefused) {
  EXPECT_DEATH((void)TypeID(0xFFFE).getTypeName(), "invalid index");
}

TEST(TypeIDDeathTest, AssertEqualStopsOnMismatch) {
  TypeID a = TypeID::get<Outer::Inner::Thing>();
  TypeID b = TypeID::get<Holder::Nested>();
  a.assertEqual(a, "Q::TypeIDTest::Outer::Inner::Thing");
  EXPECT_DEATH(a.assertEqual(b, "Q::TypeIDTest::Holder::Nested"),
               "mismatch between actual and expected type ids");
}

TEST(TypeIDDeathTest, TooManyTypesIsRefused) {
  EXPECT_DEATH(
      {
        Detail::TypeInfoTable table(64);
        for (unsigned i = 0; i <= 0xFFFF; ++i)
          (void)table.getSlow("Q::TypeIDTest::n" + std::to_string(i), nullptr);
      },
      "too many type ids registered");
}

// libKelvoSupportCopy carries its own copy of this code; both copies must
// give one class one identifier, whichever registers it first.
TEST(TypeIDAcrossCopiesTest, ItReallyIsASecondCopy) {
  EXPECT_NE(kelvo_support_copy_cache_address(),
            &Detail::TypeIDCache<SupportCopyTest::SharedClass>::cachedID);
  EXPECT_EQ(kelvo_support_copy_table_address(),
            &Detail::TypeInfoTable::getSingleton());
}

TEST(TypeIDAcrossCopiesTest, SameClassSameIdentifier) {
  uint16_t here = TypeID::get<SupportCopyTest::SharedClass>().id;
  uint16_t there = kelvo_support_copy_type_id(kelvo_support_copy_shared_class);
  EXPECT_EQ(here, there);
  size_t length = 0;
  const char *name = kelvo_support_copy_type_name(here, &length);
  EXPECT_EQ(std::string(name, length), "Q::SupportCopyTest::SharedClass");
}

TEST(TypeIDAcrossCopiesTest, ClassRegisteredFirstInTheCopyIsSeenHere) {
  Detail::TypeInfoTable &table = Detail::TypeInfoTable::getSingleton();
  uint64_t before = table.size();
  uint16_t there =
      kelvo_support_copy_type_id(kelvo_support_copy_copy_first_class);
  EXPECT_EQ(table.size(), before + 1);
  EXPECT_EQ(TypeID(there).getTypeName(), "Q::SupportCopyTest::CopyFirstClass");
  EXPECT_EQ(TypeID::get<SupportCopyTest::CopyFirstClass>().id, there);
  EXPECT_EQ(table.size(), before + 1);
}

} // namespace Q::TypeIDTest
