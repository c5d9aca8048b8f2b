//===- ParserListenerTest.cpp - What a listener is told -------------------===//

#include "FrontEndFixture.h"
#include "MockParserListener.h"

#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Modules/ModuleSearch.h"
#include "BROX/ZarnParser/Parse/ParserListener.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <functional>
#include <string>
#include <tuple>
#include <vector>

using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::_;
using ::testing::ElementsAre;
using ::testing::InSequence;
using ::testing::Invoke;
using ::testing::IsEmpty;
using ::testing::Return;

namespace {

// Checks which parser events SharedState passes on to a registered ParserListener, and with which
// declarations, names and locations. A test hands a strict mock to `state->setListener`, decides
// through `isInterestedInLoc` where the listener looks, then calls the notify functions directly
// and compares what arrives. One loaded line of source text lets ranges be written as character
// offsets: `textAt` turns an offset into a location and `offsetOf` turns it back. Some tests also
// read the resolvedness of declarations, to show how much work a notification caused.
class ParserListenerTest : public FrontEndTest {
protected:
  void SetUp() override {
    start();
    // The tests below write out offsets into this text, counted from 0: `member` is 4 to 9, its
    // parentheses are 10 and 12, the brackets 13 and 15, the backticks 21 and 30, and `f(y)`
    // starts at 32. Editing the string shifts them.
    auto buffer = llvm::MemoryBuffer::getMemBufferCopy(
        "obj.member(x)[0] obj.`odd name` f(y)", "refs.zarn");
    // Has to be read before the move, which leaves `buffer` null. The pointer stays good
    // afterwards, since the source manager takes over the buffer without copying its characters.
    text = buffer->getBufferStart();
    sourceMgr.AddNewSourceBuffer(std::move(buffer), {});
  }

  /// Interested in `loc` alone.
  void interestedOnlyAt(llvm::SMLoc loc) {
    // The strict mock rejects a call that has no expectation, and ON_CALL sets none. So ON_CALL
    // supplies the answer, while the expectation below permits any number of questions and, having
    // no action of its own, falls back on that answer.
    ON_CALL(listener, isInterestedInLoc(_)).WillByDefault([loc](llvm::SMLoc l) {
      return l == loc;
    });
    EXPECT_CALL(listener, isInterestedInLoc(_)).Times(::testing::AnyNumber());
  }
  llvm::SMLoc textAt(unsigned offset) const {
    return llvm::SMLoc::getFromPointer(text + offset);
  }
  unsigned offsetOf(llvm::SMLoc loc) const {
    return unsigned(loc.getPointer() - text);
  }

  ::testing::StrictMock<MockListener> listener;
  const char *text = nullptr;
};

TEST_F(ParserListenerTest, WithoutAListenerNothingHappens) {
  ASTDecl *fn = addFn("f", file);
  bool called = false;
  auto getter = [&]() -> ASTDecl & {
    called = true;
    return *fn;
  };
  state->notifyListenerOnFunctionDecl(*fn, at(4));
  state->notifyListenerOnImport(at(4));
  state->notifyListenerOnImport(at(4), getter);
  state->notifyListenerOnMemberLookup(at(4), getter, true);
  state->notifyListenerOnRef({fn}, "f", at(4));
  state->notifyListenerOnModuleImport(*fn, SharedState::ImportPath{{"f"}, 0},
                                      at(4));
  EXPECT_FALSE(called);
  EXPECT_EQ(fn->getResolvedness(), DeclResolvedness::unparsed);
}

TEST_F(ParserListenerTest, DeclarationsAreReportedWhereTheListenerLooks) {
  state->setListener(&listener);
  interestedOnlyAt(at(4));
  ASTDecl *decl = addFn("f", file);
  using Notify = std::function<void(llvm::SMLoc)>;
  const std::pair<const char *, Notify> notifications[] = {
      {"alias",
       [&](llvm::SMLoc loc) { state->notifyListenerOnAliasDecl(*decl, loc); }},
      {"argument",
       [&](llvm::SMLoc loc) {
         state->notifyListenerOnArgumentDecl(*decl, "arg", loc);
       }},
      {"function",
       [&](llvm::SMLoc loc) {
         state->notifyListenerOnFunctionDecl(*decl, loc);
       }},
      {"parameter",
       [&](llvm::SMLoc loc) {
         state->notifyListenerOnParameterDecl(*decl, loc);
       }},
      {"struct",
       [&](llvm::SMLoc loc) { state->notifyListenerOnStructDecl(*decl, loc); }},
      {"field",
       [&](llvm::SMLoc loc) {
         state->notifyListenerOnStructFieldDecl(*decl, loc);
       }},
      {"trait",
       [&](llvm::SMLoc loc) { state->notifyListenerOnTraitDecl(*decl, loc); }},
      {"variable",
       [&](llvm::SMLoc loc) {
         state->notifyListenerOnVariableDecl(*decl, loc);
       }},
      {"import", [&](llvm::SMLoc loc) { state->notifyListenerOnImport(loc); }},
  };
  // Each notification reaches its own operation, and only at at(4); the
  // strict mock fails on any other call.
  EXPECT_CALL(listener, onAliasDecl(decl, at(4)));
  EXPECT_CALL(listener, onArgumentDecl(decl, llvm::StringRef("arg"), at(4)));
  EXPECT_CALL(listener, onFunctionDecl(decl, at(4)));
  EXPECT_CALL(listener, onParameterDecl(decl, at(4)));
  EXPECT_CALL(listener, onStructDecl(decl, at(4)));
  EXPECT_CALL(listener, onStructFieldDecl(decl, at(4)));
  EXPECT_CALL(listener, onTraitDecl(decl, at(4)));
  EXPECT_CALL(listener, onVariableDecl(decl, at(4)));
  EXPECT_CALL(listener, onImport(at(4)));
  for (auto &[what, notify] : notifications) {
    SCOPED_TRACE(what);
    notify(at(5));
    notify(at(4));
  }
}

TEST_F(ParserListenerTest, ImportedDeclarationsAreResolvedOnlyWhenAskedFor) {
  state->setListener(&listener);
  interestedOnlyAt(at(4));
  ASTDecl *structDecl = addStruct("S", file);
  ASTDecl *member = addFn("method", structDecl);
  // Gives body resolution two visible effects: `method` has to be resolved along with the struct,
  // and this pending import has to be carried out.
  structDecl->addUnresolvedWildcardImport({path("m"), at(6), false});
  unsigned fetched = 0;
  auto getter = [&]() -> ASTDecl & {
    ++fetched;
    return *structDecl;
  };

  // A listener that does not call the getter costs nothing.
  EXPECT_CALL(listener,
              onImport(::testing::An<ParserListener::DeclGetter>(), at(4)))
      .WillOnce(Return())
      .WillOnce([&](ParserListener::DeclGetter get, llvm::SMLoc) {
        EXPECT_EQ(get(), structDecl);
      });
  // Answered by the first WillOnce, which returns without touching the getter, so interest in the
  // location alone neither fetches nor resolves.
  state->notifyListenerOnImport(at(4), getter);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(structDecl->getResolvedness(), DeclResolvedness::unparsed);

  // Answered by the second WillOnce. Calling `get` there fetches the struct once and takes it and
  // its member from unparsed to body. Both actions are then used up, so a further report would
  // fail the test.
  state->notifyListenerOnImport(at(4), getter);
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(structDecl->getResolvedness(), DeclResolvedness::body);
  EXPECT_EQ(member->getResolvedness(), DeclResolvedness::body);
  EXPECT_THAT(resolver->wildcardImportsDone, ElementsAre(path("m")));
  EXPECT_THAT(structDecl->getUnresolvedWildcardImports(), IsEmpty());

  // Not interested: the getter is not even called.
  state->notifyListenerOnImport(at(5), getter);
  EXPECT_EQ(fetched, 1u);
}

// Three lookups of the same struct: interest is withdrawn midway, then the enclosing scopes are
// left alone, then they are resolved too. The steps build on each other, as resolvedness carries
// over from one to the next.
TEST_F(ParserListenerTest, MemberLookupsPrepareTheEnclosingScopesOnRequest) {
  state->setListener(&listener);
  ASTDecl *outer = addStruct("Outer", file);
  ASTDecl *inner = addStruct("Inner", outer);
  ASTDecl *method = addFn("method", inner);
  file->setResolvedness(DeclResolvedness::signature);

  // The getter form fetches the declaration once interest is shown, then
  // asks again before telling the listener.
  {
    // gMock tries newer expectations first, so without the sequence the first question would be
    // answered `false` and the getter would not run. In sequence the answers are true, then false.
    InSequence order;
    EXPECT_CALL(listener, isInterestedInLoc(at(4))).WillOnce(Return(true));
    EXPECT_CALL(listener, isInterestedInLoc(at(4))).WillOnce(Return(false));
  }
  unsigned fetched = 0;
  state->notifyListenerOnMemberLookup(
      at(4),
      [&]() -> ASTDecl & {
        ++fetched;
        return *inner;
      },
      true);
  EXPECT_EQ(fetched, 1u);
  // The getter ran after the first answer, but the second stopped the notification before `inner`
  // was resolved. `onMemberLookup` has no expectation yet, so reaching the listener would fail
  // too.
  EXPECT_EQ(inner->getResolvedness(), DeclResolvedness::unparsed);

  EXPECT_CALL(listener, isInterestedInLoc(at(4))).WillRepeatedly(Return(true));
  EXPECT_CALL(listener, onMemberLookup(_, at(4), false))
      .WillOnce([&](ParserListener::DeclGetter get, llvm::SMLoc, bool) {
        EXPECT_EQ(get(), inner);
      });
  state->notifyListenerOnMemberLookup(*inner, at(4), false);
  EXPECT_EQ(inner->getResolvedness(), DeclResolvedness::body);
  EXPECT_EQ(method->getResolvedness(), DeclResolvedness::body);
  EXPECT_EQ(outer->getResolvedness(), DeclResolvedness::unparsed);

  EXPECT_CALL(listener, onMemberLookup(_, at(4), true))
      .WillOnce([&](ParserListener::DeclGetter get, llvm::SMLoc, bool) {
        EXPECT_EQ(get(), inner);
      });
  // The flag is now true. `inner` is at `body` already, yet the scopes around it, `outer` and the
  // file, are brought to `body` as well; with false, `outer` stayed unparsed.
  state->notifyListenerOnMemberLookup(
      at(4), [&]() -> ASTDecl & { return *inner; }, true);
  EXPECT_EQ(outer->getResolvedness(), DeclResolvedness::body);
  EXPECT_EQ(file->getResolvedness(), DeclResolvedness::body);
}

// The caller passes the declaration of the last component, and those of the earlier ones are found
// by walking up its parents. A component starts at the previous start plus the previous length
// plus one for the dot.
TEST_F(ParserListenerTest, ModuleImportsReportEachComponentAtItsColumn) {
  state->setListener(&listener);
  EXPECT_CALL(listener, isInterestedInLoc(_)).WillRepeatedly(Return(true));
  ASTDecl *a = addStruct("a", file);
  ASTDecl *b = addStruct("b", a);
  ASTDecl *c = addStruct("c", b);
  std::vector<std::tuple<ASTDecl *, std::string, unsigned>> reports;
  EXPECT_CALL(listener, onModuleImport(_, _, _))
      .WillRepeatedly(
          [&](ASTDecl *decl, llvm::StringRef component, llvm::SMLoc loc) {
            reports.emplace_back(decl, component.str(), offsetOf(loc));
          });

  // "a.b.c" written from column 8.
  state->notifyListenerOnModuleImport(
      *c, SharedState::ImportPath{{"a", "b", "c"}, 0}, textAt(7));
  // The starts are 7, 7 + 1 + 1 = 9 and 9 + 1 + 1 = 11. The loaded text has no `a.b.c`, so they
  // are computed from the path alone.
  EXPECT_THAT(reports, ElementsAre(std::make_tuple(a, "a", 7u),
                                   std::make_tuple(b, "b", 9u),
                                   std::make_tuple(c, "c", 11u)));

  // Two leading dots move the first component by two characters.
  reports.clear();
  state->notifyListenerOnModuleImport(*c, SharedState::ImportPath{{"c"}, 2},
                                      textAt(7));
  EXPECT_THAT(reports, ElementsAre(std::make_tuple(c, "c", 9u)));

  // Components for which the chain of parents has no declaration are not
  // reported: the top-level declaration has no parent.
  reports.clear();
  state->notifyListenerOnModuleImport(
      *top, SharedState::ImportPath{{"x", "y", "z"}, 1}, textAt(0));
  // One leading dot puts `x` at 1, `y` at 3 and `z` at 5. `top` belongs to `z`, and the walk
  // upwards ends there.
  EXPECT_THAT(reports, ElementsAre(std::make_tuple(top, "z", 5u)));
  reports.clear();

  // Without a location there are no columns to count from.
  state->notifyListenerOnModuleImport(
      *c, SharedState::ImportPath{{"a", "b", "c"}, 0}, llvm::SMLoc());
  // The mock claims interest in every location, even an invalid one, so the silence comes from the
  // notification itself.
  EXPECT_THAT(reports, IsEmpty());

  // A value declaration is no module.
  reports.clear();
  ASTDecl *value = addValue("v", intValue(1), file);
  state->notifyListenerOnModuleImport(*value, SharedState::ImportPath{{"v"}, 0},
                                      textAt(0));
  EXPECT_THAT(reports, IsEmpty());
}

// A path prints as one dot per relative level, then the components joined with dots. Without
// components just the leading dots remain.
TEST_F(ParserListenerTest, ImportPathsPrintAsWritten) {
  auto attr = ImportPathAttr::get(&context, 2, {"a", "b"});
  SharedState::ImportPath importPath = SharedState::ImportPath::fromAttr(attr);
  EXPECT_EQ(importPath.relativeLevel, 2u);
  EXPECT_THAT(importPath.components, ElementsAre("a", "b"));
  EXPECT_EQ(importPath.toDottedString(), "..a.b");
  EXPECT_EQ((SharedState::ImportPath{{"x"}, 0}).toDottedString(), "x");
  EXPECT_EQ((SharedState::ImportPath{{}, 1}).toDottedString(), ".");
}

TEST_F(ParserListenerTest, ReferencesAreReportedWhereTheirNameStarts) {
  state->setListener(&listener);
  interestedOnlyAt(textAt(4));
  ASTDecl *decl = addFn("f", file);
  std::vector<std::pair<unsigned, unsigned>> ranges;
  EXPECT_CALL(listener, onRef(_, _, _))
      .WillRepeatedly([&](llvm::ArrayRef<ASTDecl *> decls, llvm::StringRef,
                          llvm::SMRange range) {
        EXPECT_THAT(decls, ElementsAre(decl));
        ranges.emplace_back(offsetOf(range.Start), offsetOf(range.End));
      });
  // `member` has six characters, so the range is 4 to 10 with an exclusive end. The next call
  // covers 1 to 4 and touches the interesting location with its end alone.
  state->notifyListenerOnRef({decl}, "member", textAt(4));
  // Ending at the location is not starting there.
  state->notifyListenerOnRef({decl}, "obj", textAt(1));
  state->notifyListenerOnRef({decl}, "member", llvm::SMLoc());
  EXPECT_THAT(ranges, ElementsAre(std::make_pair(4u, 10u)));
}

// The nodes are built by hand to match the loaded text. They point at one another and live on the
// stack, so an inner node has to be declared before the one that uses it.
TEST_F(ParserListenerTest, ReferencesThroughExpressionsNameTheMemberOrCallee) {
  state->setListener(&listener);
  EXPECT_CALL(listener, isInterestedInLoc(_)).WillRepeatedly(Return(true));
  std::vector<std::pair<unsigned, unsigned>> ranges;
  EXPECT_CALL(listener, onRef(_, _, _))
      .WillRepeatedly(
          [&](llvm::ArrayRef<ASTDecl *>, llvm::StringRef, llvm::SMRange range) {
            ranges.emplace_back(offsetOf(range.Start), offsetOf(range.End));
          });
  auto ident = [&](unsigned offset, unsigned length, bool backtick = false) {
    return Identifier{llvm::StringRef(text + offset, length), backtick};
  };
  // obj.member(x)[0]
  DeclRefNode obj(ident(0, 3));
  AttributeRefNode member(ident(4, 6), &obj, textAt(3));
  DeclRefNode x(ident(11, 1));
  Operand xOperand(&x, textAt(11), ArgUnpackStyle::kPositional);
  CallNode call(&member, textAt(10), xOperand, textAt(12));
  IntLiteralNode zero(llvm::StringRef(text + 14, 1));
  Operand zeroOperand(&zero, textAt(14), ArgUnpackStyle::kPositional);
  SubscriptNode subscript(&call, textAt(13), zeroOperand, textAt(15));
  // obj.`odd name`
  DeclRefNode obj2(ident(17, 3));
  AttributeRefNode odd(ident(22, 8, /*backtick=*/true), &obj2, textAt(20));
  // f(y)
  DeclRefNode f(ident(32, 1));
  DeclRefNode y(ident(34, 1));
  Operand yOperand(&y, textAt(34), ArgUnpackStyle::kPositional);
  CallNode fCall(&f, textAt(33), yOperand, textAt(35));

  // The subscript is the outermost node of `obj.member(x)[0]`. The search goes through it and the
  // call down to the attribute, and so yields the same range as passing `member` itself.
  state->notifyListenerOnRef({}, "member", &subscript);
  state->notifyListenerOnRef({}, "member", &member);
  // The name alone covers 22 to 30; one backtick on both sides widens that to 21 to 31.
  state->notifyListenerOnRef({}, "odd name", &odd);
  state->notifyListenerOnRef({}, "f", &fCall);
  EXPECT_THAT(ranges,
              ElementsAre(std::make_pair(4u, 10u), std::make_pair(4u, 10u),
                          // The backticks around the name count.
                          std::make_pair(21u, 31u), std::make_pair(32u, 33u)));
}

// The notification takes call operands but hands on their expressions alone: the keyword `k` and
// the passing styles are not among the arguments the listener receives.
TEST_F(ParserListenerTest, ParameterBindingsPassTheirExpressionsInOrder) {
  state->setListener(&listener);
  interestedOnlyAt(textAt(0));
  DeclRefNode first(Identifier{llvm::StringRef(text, 3), false});
  DeclRefNode second(Identifier{llvm::StringRef(text + 32, 1), false});
  Operand operands[] = {
      {&first, textAt(0), ArgUnpackStyle::kPositional},
      {&second, textAt(32), ArgUnpackStyle::kKeyword, name("k")}};
  ASTDecl *decl = addFn("f", file);
  EXPECT_CALL(listener, onParameterBinding(_, textAt(0), _))
      .WillOnce([&](llvm::ArrayRef<ASTDecl *> decls, llvm::SMLoc,
                    llvm::ArrayRef<ExprNode *> exprs) {
        EXPECT_THAT(decls, ElementsAre(decl));
        EXPECT_THAT(exprs, ElementsAre(&first, &second));
      });
  state->notifyListenerOnParameterBinding({decl}, textAt(0), operands);
  state->notifyListenerOnParameterBinding({decl}, textAt(1), operands);
}

} // namespace
