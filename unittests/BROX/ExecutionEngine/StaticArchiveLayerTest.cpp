//===- StaticArchiveLayerTest.cpp - Objects entering the JIT --------------===//

#include "BROX/ExecutionEngine/StaticArchiveLayer.h"

#include "JITTestSupport.h"

#include "llvm/ExecutionEngine/Orc/ObjectLinkingLayer.h"
#include "llvm/ExecutionEngine/Orc/SelfExecutorProcessControl.h"
#include "llvm/ExecutionEngine/Orc/TaskDispatch.h"
#include "llvm/Object/ELF.h"
#include "llvm/Support/Endian.h"
#include "llvm/Support/Process.h"

#include "gtest/gtest.h"

#include <cstring>
#include <vector>

using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::JITTesting;

namespace {

// Drives the archive layer directly on a bare ORC session, without an engine around it. Adding an
// object either returns an error or leaves a unit waiting in the named library, and the first
// lookup of one of its symbols links it. The tests watch that path from outside: through the error
// text, the library's dump, the reference count of the buffer they handed in, and the value the
// linked code returns. The later tests feed in cut, patched or foreign bytes and expect an error,
// not a crash. The fixture builds a new session for each test, so library names may repeat between
// tests.
constexpr llvm::StringLiteral kUnitName =
    "BROX::StaticArchiveObjectMaterializationUnit";

/// A layer on a session of its own, whose callback counts the libraries it
/// is told about and can be made to refuse them.
class StaticArchiveLayerTest : public JITTest {
protected:
  void SetUp() override {
    JITTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function. Going on would
    // dereference a null `machine` below.
    if (HasFatalFailure())
      return;
    // The in-place dispatcher runs the session's tasks on the calling thread, so dumps and
    // reference counts taken right after a lookup don't race with linking.
    auto control = llvm::orc::SelfExecutorProcessControl::Create(
        nullptr, std::make_unique<llvm::orc::InPlaceTaskDispatcher>());
    ASSERT_TRUE(bool(control)) << llvm::toString(control.takeError());
    session =
        std::make_unique<llvm::orc::ExecutionSession>(std::move(*control));
    captureSessionErrors(*session);
    objects = std::make_unique<llvm::orc::ObjectLinkingLayer>(*session);
    dataLayout =
        std::make_unique<llvm::DataLayout>(machine->createDataLayout());
    layer = std::make_unique<StaticArchiveLayer>(
        *objects, *session, *dataLayout,
        [this](llvm::StringRef name, llvm::orc::JITDylib &library) {
          announced.push_back(name.str());
          // The library is already registered under its name when the callback runs.
          EXPECT_EQ(&library, session->getJITDylibByName(name));
          // Both returns name ErrorOrSuccess, because the lambda's return type is deduced and they
          // must agree.
          if (refuse)
            return ErrorOrSuccess(Error("refused"));
          return ErrorOrSuccess();
        });
  }

  // Runs even when SetUp stopped early, hence the null check. The session has to be ended before
  // it is destroyed, and the members go only after this.
  void TearDown() override {
    if (session)
      EXPECT_FALSE(bool(session->endSession()));
  }

  // Hides the base's `call`, which needs an engine. The search covers the one library only, so a
  // symbol defined in another library of the session isn't found.
  ErrorOr<long> call(llvm::StringRef dylib, llvm::StringRef symbol) {
    llvm::orc::JITDylib *library = session->getJITDylibByName(dylib);
    if (!library)
      return Error("no library");
    auto found = session->lookup({library}, session->intern(symbol));
    if (!found)
      return toVantrelError(found.takeError());
    return found->getAddress().toPtr<long (*)()>()();
  }

  /// Adds `bytes` to a library of its own and, when that succeeds, links it
  /// by looking `answer` up. True when either step failed cleanly.
  bool rejected(llvm::StringRef bytes, llvm::StringRef library) {
    // Each call needs a library name not used before: with a reused one, an `answer` accepted
    // earlier would make this add fail as a duplicate and hide what the bytes themselves do.
    if (!layer->add(library, RCRef<Buffer>::create(bytes)))
      return true;
    return !call(library, "answer");
  }

  // Members are destroyed in reverse order, so the layer goes before the data layout, linking
  // layer and session it was built on.
  std::unique_ptr<llvm::orc::ExecutionSession> session;
  std::unique_ptr<llvm::orc::ObjectLinkingLayer> objects;
  std::unique_ptr<llvm::DataLayout> dataLayout;
  std::unique_ptr<StaticArchiveLayer> layer;
  std::vector<std::string> announced;
  bool refuse = false;
};

TEST_F(StaticArchiveLayerTest, KindAndFilter) {
  EXPECT_EQ(layer->getKind(), MaterializationLayer::LayerKind::StaticArchive);
  // Pins the enumerator's number as well as its name.
  EXPECT_EQ(static_cast<uint32_t>(layer->getKind()), 0u);
  EXPECT_FALSE(bool(layer->getTargetProcessSymbolFilter()));
}

TEST_F(StaticArchiveLayerTest, FirstAddCreatesTheLibraryOnce) {
  ASSERT_TRUE(layer->add("cells", fixture("answer.o")));
  EXPECT_EQ(announced, std::vector<std::string>{"cells"});
  llvm::orc::JITDylib *library = session->getJITDylibByName("cells");
  ASSERT_TRUE(library);
  ASSERT_TRUE(layer->add("cells", fixture("caller.o")));
  EXPECT_EQ(announced, std::vector<std::string>{"cells"});
  EXPECT_EQ(session->getJITDylibByName("cells"), library);
  // `call_answer` comes from the second object and calls `answer` from the first: 42 + 1 = 43.
  ErrorOr<long> result = call("cells", "call_answer");
  ASSERT_TRUE(result) << result.getError();
  EXPECT_EQ(*result, 43);
}

TEST_F(StaticArchiveLayerTest, RefusedLibraryStaysAndIsNotAnnouncedAgain) {
  refuse = true;
  ErrorOrSuccess first = layer->add("cells", fixture("answer.o"));
  ASSERT_FALSE(first);
  EXPECT_STREQ(first.getError(), "refused");
  EXPECT_TRUE(session->getJITDylibByName("cells"));
  ErrorOr<llvm::orc::JITDylib *> again = layer->getOrCreateDylib("cells");
  ASSERT_TRUE(again) << again.getError();
  EXPECT_EQ(*again, session->getJITDylibByName("cells"));
  // `refuse` is still true, so success here shows the callback wasn't asked again. It also shows
  // that the refused add left no `answer` behind, which would now be a duplicate.
  ASSERT_TRUE(layer->add("cells", fixture("answer.o")));
  EXPECT_EQ(announced, std::vector<std::string>{"cells"});
}

/// The bytes are held until the object is linked, and no longer: the
/// linked code lives in memory of its own.
TEST_F(StaticArchiveLayerTest, NothingIsLinkedBeforeTheFirstLookup) {
  RCRef<Buffer> object = fixture("answer.o");
  ASSERT_TRUE(layer->add("cells", object.copy()));
  llvm::orc::JITDylib &library = *session->getJITDylibByName("cells");
  std::string before = dump(library);
  EXPECT_TRUE(llvm::StringRef(before).contains(kUnitName)) << before;
  EXPECT_TRUE(llvm::StringRef(before).contains("answer")) << before;
  // Ours and the unit's.
  EXPECT_EQ(object->getNumReferences(), 2u);
  ErrorOr<long> result = call("cells", "answer");
  ASSERT_TRUE(result) << result.getError();
  EXPECT_EQ(*result, 42);
  std::string after = dump(library);
  EXPECT_FALSE(llvm::StringRef(after).contains(kUnitName)) << after;
  EXPECT_EQ(object->getNumReferences(), 1u);
  // A second lookup finds the symbol already linked and needs no object bytes.
  result = call("cells", "answer");
  ASSERT_TRUE(result) << result.getError();
  EXPECT_EQ(*result, 42);
}

TEST_F(StaticArchiveLayerTest, DuplicateStrongSymbol) {
  ASSERT_TRUE(layer->add("cells", fixture("answer.o")));
  RCRef<Buffer> other = fixture("other-answer.o");
  ErrorOrSuccess added = layer->add("cells", other.copy());
  ASSERT_FALSE(added);
  EXPECT_EQ(llvm::StringRef(added.getError()),
            "In " + kUnitName.str() +
                ", duplicate definition of symbol 'answer'");
  // Only ours: the layer keeps nothing of an object it refused.
  EXPECT_EQ(other->getNumReferences(), 1u);
  // The refused object, whose `answer` returns 7, leaves the first definition in place.
  ErrorOr<long> result = call("cells", "answer");
  ASSERT_TRUE(result) << result.getError();
  EXPECT_EQ(*result, 42);
}

TEST_F(StaticArchiveLayerTest, ObjectWithoutSymbols) {
  RCRef<Buffer> empty = fixture("empty.o");
  ASSERT_TRUE(layer->add("cells", empty.copy()));
  // Nothing can ever link it.
  EXPECT_EQ(empty->getNumReferences(), 1u);
  std::string text = dump(*session->getJITDylibByName("cells"));
  EXPECT_FALSE(llvm::StringRef(text).contains(kUnitName)) << text;
}

TEST_F(StaticArchiveLayerTest, BytesThatAreNoObject) {
  const struct {
    const char *name;
    llvm::StringRef bytes;
  } cases[] = {
      {"arbitrary", "these bytes are no object file"},
      {"archive", llvm::StringRef("!<arch>\n")},
      {"empty", ""},
      {"truncated ELF magic", "\x7f"
                              "ELF"},
  };
  for (const auto &c : cases) {
    auto buffer = RCRef<Buffer>::create(c.bytes);
    std::string library = std::string("lib-") + c.name;
    ErrorOrSuccess added = layer->add(library, buffer.copy());
    ASSERT_FALSE(added) << c.name;
    EXPECT_NE(llvm::StringRef(added.getError()), "") << c.name;
    // The library is created before the bytes are judged, so it exists even though the add failed.
    EXPECT_TRUE(session->getJITDylibByName(library)) << c.name;
    EXPECT_EQ(buffer->getNumReferences(), 1u) << c.name;
  }
}

TEST_F(StaticArchiveLayerTest, EveryTruncationIsRejected) {
  RCRef<Buffer> whole = fixture("answer.o");
  llvm::StringRef bytes = whole->getBuffer();
  for (size_t size = 0; size < bytes.size(); ++size)
    EXPECT_TRUE(rejected(bytes.take_front(size), "cut-" + std::to_string(size)))
        << "truncated to " << size << " bytes";
  // The control: the same helper accepts the uncut object, so the rejections above come from the
  // cuts.
  EXPECT_FALSE(rejected(bytes, "whole"));
}

TEST_F(StaticArchiveLayerTest, CorruptedHeaderFields) {
  RCRef<Buffer> whole = fixture("answer.o");
  const std::string original = whole->getBuffer().str();
  // The patches reach up to byte 0x3e + 2 = 64, the size of the header, so this keeps every write
  // inside the string.
  ASSERT_GE(original.size(), 64u);
  // ELF64 header offsets.
  const struct {
    const char *field;
    size_t offset;
    size_t width;
    uint64_t value;
  } cases[] = {
      {"class", 4, 1, 7},
      {"data encoding", 5, 1, 9},
      {"machine", 0x12, 2, 0x1234},
      {"section header offset", 0x28, 8, 0xffffffffff00},
      {"section header size", 0x3a, 2, 3},
      {"section count", 0x3c, 2, 0xffff},
      {"section name table", 0x3e, 2, 0xfff0},
  };
  for (const auto &c : cases) {
    std::string bytes = original;
    // Writes the value low byte first, as the header stores it: 0x1234 for the machine puts 0x34
    // at 0x12 and 0x12 at 0x13.
    for (size_t i = 0; i < c.width; ++i)
      bytes[c.offset + i] = static_cast<char>((c.value >> (8 * i)) & 0xff);
    EXPECT_TRUE(rejected(bytes, std::string("bad-") + c.field)) << c.field;
  }
}

/// The file offset of the section `name` of the ELF object `bytes`, or of
/// its symbol `index` in the symbol table when `name` is ".symtab".
size_t offsetIn(llvm::StringRef bytes, llvm::StringRef name, size_t entry = 0) {
  auto file = llvm::object::ELF64LEFile::create(bytes);
  if (!file) {
    // A failure here doesn't stop the caller, which carries on with offset 0.
    ADD_FAILURE() << llvm::toString(file.takeError());
    return 0;
  }
  for (const auto &section : cantFail(file->sections()))
    if (cantFail(file->getSectionName(section)) == name)
      return section.sh_offset + entry * section.sh_entsize;
  ADD_FAILURE() << "no section " << name.str();
  return 0;
}

// The linker takes unwind encodings, relocations and symbols on trust;
// damaged ones are refused when the object is added, before anything links.
TEST_F(StaticArchiveLayerTest, DamagedStructureIsRefused) {
  const std::string original = fixture("probe-mlir.o")->getBuffer().str();
  size_t ehFrame = offsetIn(original, ".eh_frame");
  size_t relocation = offsetIn(original, ".rela.text");
  // An ELF64 symbol takes 24 bytes, so entry 3 starts 72 bytes into the table. Within it the
  // section index is at 6 and the value at 8; in a relocation the symbol index is at 12.
  size_t probe = offsetIn(original, ".symtab", 3);
  // Offsets in a CIE with augmentation "zR": length, id, version, "zR",
  // code and data alignment, return register, data length, encoding.
  const struct {
    const char *what;
    size_t offset;
    // Patches with zero bytes give their length explicitly. Built from the bare literal,
    // "\x00\x10\x00\x00" would end at its first zero and patch nothing.
    std::string bytes;
  } cases[] = {
      // What a fuzzer found: the alignment factor swallows the fields
      // after it, and the encoding read in their place stopped the process.
      {"CIE alignment", ehFrame + 12, "\xff\x89"},
      {"CIE pointer encoding", ehFrame + 16, "\x07"},
      {"CIE version", ehFrame + 8, "\x09"},
      {"record length", ehFrame, std::string("\xf0\x00\x00\x00", 4)},
      {"relocation offset", relocation, std::string("\x00\x10\x00\x00", 4)},
      {"relocation symbol", relocation + 12, "\x63"},
      {"symbol value", probe + 8, std::string("\x00\x10\x00\x00", 4)},
      {"symbol section", probe + 6, "\x32"},
  };
  for (const auto &c : cases) {
    std::string bytes = original;
    // Replaces as many bytes as it writes, so the file keeps its size and only the named field
    // changes. The two alignment bytes both have the high bit set, which makes the LEB128 number
    // run on into the byte at 14.
    bytes.replace(c.offset, c.bytes.size(), c.bytes);
    std::string library = std::string("bad-") + c.what;
    ErrorOrSuccess added = layer->add(library, RCRef<Buffer>::create(bytes));
    ASSERT_FALSE(added) << c.what;
    EXPECT_TRUE(llvm::StringRef(added.getError())
                    .starts_with("the object is damaged: "))
        << c.what << ": " << added.getError();
  }
  // The undamaged object still enters.
  EXPECT_TRUE(layer->add("good", RCRef<Buffer>::create(original)));
}

TEST_F(StaticArchiveLayerTest, NullBufferStopsTheProcess) {
  // The statement runs in a child process, so the abort doesn't end the test run, and the text is
  // matched against what the child writes to stderr.
  EXPECT_DEATH((void)layer->add("cells", RCRef<Buffer>()),
               "a null buffer was added to the JIT");
}

} // namespace
