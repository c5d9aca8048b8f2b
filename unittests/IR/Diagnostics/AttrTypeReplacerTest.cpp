//===- AttrTypeReplacerTest.cpp - Domain-aware replacement ----------------===//

#include "IR/Diagnostics/AttrTypeReplacer.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/Location.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/IR/Operation.h"
#include "mlir/IR/OwningOpRef.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallVector.h"

#include "gtest/gtest.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace Q;
using mlir::Attribute;
using mlir::Type;
using mlir::WalkResult;

namespace {

using TypeAnswer = std::optional<std::pair<Type, WalkResult>>;
using AttrAnswer = std::optional<std::pair<Attribute, WalkResult>>;

// Exercises a replacer that rewrites types and attributes through callbacks registered under a
// numeric domain. Tests register callbacks, request replacements and compare the results directly,
// which works because MLIR uniques types and attributes within a context. Call counters tell a
// cached answer from a computed one. Since answers are cached per domain in the fixture's
// replacer, the order of registrations and requests within a test matters. Derived fixtures add
// structs that refer to each other, and an operation to rewrite in place.
class DomainAwareReplacerTest : public ::testing::Test {
protected:
  DomainAwareReplacerTest()
      : context(mlir::MLIRContext::Threading::DISABLED), builder(&context) {
    // The opaque "src" and "ref" types and the "test" operations below belong to dialects that are
    // never loaded, which MLIR rejects unless this is set.
    context.allowUnregisteredDialects();
  }

  Type i8() { return builder.getIntegerType(8); }
  Type i16() { return builder.getIntegerType(16); }
  Type i32() { return builder.getI32Type(); }
  Type i64() { return builder.getI64Type(); }
  Type f32() { return builder.getF32Type(); }
  Type tuple(llvm::ArrayRef<Type> types) {
    return mlir::TupleType::get(&context, types);
  }

  /// A callback that answers (to, advance) for `from` and counts its calls.
  DomainAwareReplacer::TypeReplacementFn rename(Type from, Type to,
                                                int *calls = nullptr) {
    // Copies the types and the pointer, so the callback may outlive this call, but the counter it
    // points to must live as long as requests are made.
    return [=](Type type) -> TypeAnswer {
      // Counts before comparing, so types that the callback declines are counted too.
      if (calls)
        ++*calls;
      if (type != from)
        return std::nullopt;
      return std::make_pair(to, WalkResult::advance());
    };
  }

  // Declared before the builder, which is constructed with its address.
  mlir::MLIRContext context;
  mlir::Builder builder;
  DomainAwareReplacer replacer;
};

TEST_F(DomainAwareReplacerTest, NothingRegisteredGivesTheElementAndCachesIt) {
  Type type = tuple({i32(), tuple({f32()})});
  EXPECT_EQ(replacer.cachedReplaceImpl<Type>(type, 7), type);

  // Answers already cached, for the tuple and for its parts, stay as they
  // were; an element not requested before sees the new callback.
  int calls = 0;
  replacer.addReplacement(rename(i32(), i64(), &calls), 7);
  EXPECT_EQ(replacer.cachedReplaceImpl<Type>(type, 7), type);
  EXPECT_EQ(replacer.cachedReplaceImpl<Type>(i32(), 7), i32());
  EXPECT_EQ(calls, 0);
  // The callback is asked once, for the new tuple, and declines it. The i32 inside is then served
  // from the cache as i32, so the tuple does not become tuple<i64>.
  EXPECT_EQ(replacer.cachedReplaceImpl<Type>(tuple({i32()}), 7),
            tuple({i32()}));
  EXPECT_EQ(calls, 1);

  Attribute attr = builder.getArrayAttr({builder.getStringAttr("s")});
  EXPECT_EQ(replacer.cachedReplaceImpl<Attribute>(attr, 7), attr);
}

TEST_F(DomainAwareReplacerTest, NewestCallbackOfTheDomainDecides) {
  int domain0Calls = 0;
  replacer.addReplacement(rename(i32(), i64(), &domain0Calls), 0);
  // Registered after the i64 callback for the same type, so i16 is the expected answer.
  replacer.addReplacement(rename(i32(), i16(), &domain0Calls), 0);
  // Not its business: the older callbacks are asked.
  replacer.addReplacement(
      [&](Type) -> TypeAnswer {
        ++domain0Calls;
        return std::nullopt;
      },
      0);
  replacer.addReplacement(rename(i32(), i8()), 1);

  EXPECT_EQ(replacer.cachedReplaceImpl<Type>(i32(), 0), i16());
  // How many callbacks a request asks is not fixed here; what counts is that a request in domain 1
  // adds nothing to it.
  int callsInDomain0 = domain0Calls;
  EXPECT_EQ(replacer.cachedReplaceImpl<Type>(i32(), 1), i8());
  EXPECT_EQ(domain0Calls, callsInDomain0);

  // The sub-elements are replaced in the domain of the request.
  Type type = tuple({i32(), tuple({i32(), f32()})});
  // No callback answers for a tuple, so its parts are requested one by one, down to the i32 of the
  // inner tuple.
  EXPECT_EQ(replacer.cachedReplaceImpl<Type>(type, 0),
            tuple({i16(), tuple({i16(), f32()})}));
  EXPECT_EQ(replacer.cachedReplaceImpl<Type>(type, 1),
            tuple({i8(), tuple({i8(), f32()})}));
}

TEST_F(DomainAwareReplacerTest, AttributesAndTypesAreReplacedTogether) {
  replacer.addReplacement(rename(i32(), i64()), 0);
  replacer.addReplacement(
      [&](Attribute attr) -> AttrAnswer {
        auto text = llvm::dyn_cast<mlir::StringAttr>(attr);
        // The array and the type attribute fail the cast, and "kept" fails the comparison; both
        // ways the callback declines and leaves the attribute to the others.
        if (!text || text.getValue() != "old")
          return std::nullopt;
        return std::make_pair(builder.getStringAttr("new"),
                              WalkResult::advance());
      },
      0);
  // The i32 sits in a tuple in a type attribute in an array, so the request has to cross from
  // attributes into types to reach the type callback.
  Attribute attr = builder.getArrayAttr({builder.getStringAttr("old"),
                                         mlir::TypeAttr::get(tuple({i32()})),
                                         builder.getStringAttr("kept")});
  Attribute expected = builder.getArrayAttr(
      {builder.getStringAttr("new"), mlir::TypeAttr::get(tuple({i64()})),
       builder.getStringAttr("kept")});
  EXPECT_EQ(replacer.cachedReplaceImpl<Attribute>(attr, 0), expected);
}

TEST_F(DomainAwareReplacerTest, SkipIsFinalAndAdvanceReplacesTheParts) {
  // Both answers contain i32, which the callback below would turn into i64. An i32 left in the
  // result therefore shows that the parts were not visited.
  Type skipped = tuple({i32(), i32()});
  Type advanced = tuple({i32()});
  replacer.addReplacement(rename(i32(), i64()), 0);
  replacer.addReplacement(
      [&](Type type) -> TypeAnswer {
        if (type == tuple({f32()}))
          return std::make_pair(skipped, WalkResult::skip());
        if (type == tuple({f32(), f32()}))
          return std::make_pair(advanced, WalkResult::advance());
        return std::nullopt;
      },
      0);
  EXPECT_EQ(replacer.cachedReplaceImpl<Type>(tuple({f32()}), 0), skipped);
  EXPECT_EQ(replacer.cachedReplaceImpl<Type>(tuple({f32(), f32()}), 0),
            tuple({i64()}));
}

TEST_F(DomainAwareReplacerTest, FailuresAreCachedAndReachTheOuterRequest) {
  int interruptCalls = 0, nullCalls = 0, f32Calls = 0;
  // Never answers, it just counts. The two callbacks added later decline f32, so a request for f32
  // would get as far as this one.
  replacer.addReplacement(
      [&](Type type) -> TypeAnswer {
        if (type == f32())
          ++f32Calls;
        return std::nullopt;
      },
      0);
  replacer.addReplacement(
      [&](Type type) -> TypeAnswer {
        if (type != i32())
          return std::nullopt;
        ++interruptCalls;
        // Whatever comes with an interrupt is ignored.
        return std::make_pair(i64(), WalkResult::interrupt());
      },
      0);
  replacer.addReplacement(
      [&](Type type) -> TypeAnswer {
        if (type != i16())
          return std::nullopt;
        ++nullCalls;
        // A null replacement is a failure even when it comes with advance.
        return std::make_pair(Type(), WalkResult::advance());
      },
      0);

  EXPECT_FALSE(replacer.cachedReplaceImpl<Type>(i32(), 0));
  // The same request again: the count of 1 shows that the failure itself was remembered.
  EXPECT_FALSE(replacer.cachedReplaceImpl<Type>(i32(), 0));
  EXPECT_EQ(interruptCalls, 1);
  EXPECT_FALSE(replacer.cachedReplaceImpl<Type>(i16(), 0));
  EXPECT_EQ(nullCalls, 1);

  // Once a part has failed, the parts after it are not requested.
  EXPECT_FALSE(replacer.cachedReplaceImpl<Type>(tuple({i32(), f32()}), 0));
  // The failure of i16 passes up through two tuples, and the f32 after the inner one is still not
  // requested.
  EXPECT_FALSE(
      replacer.cachedReplaceImpl<Type>(tuple({tuple({i16()}), f32()}), 0));
  EXPECT_EQ(f32Calls, 0);
  // The other domain has no such callbacks.
  EXPECT_EQ(replacer.cachedReplaceImpl<Type>(i32(), 1), i32());
}

TEST_F(DomainAwareReplacerTest, AbsentOptionalPartStaysAbsent) {
  replacer.addReplacement(rename(i32(), i64()), 0);
  // No memory space is given, so one part of this type is a null attribute. It must not be taken
  // for a failed replacement, which is reported as null as well.
  auto memref = mlir::MemRefType::get({4}, i32());
  ASSERT_FALSE(memref.getMemorySpace());
  // A failed replacement would be null here; the assertion below then reports it.
  auto replaced = llvm::dyn_cast_or_null<mlir::MemRefType>(
      replacer.cachedReplaceImpl<Type>(memref, 0));
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced.getElementType(), i64());
  EXPECT_FALSE(replaced.getMemorySpace());
}

TEST_F(DomainAwareReplacerTest, CallbacksMayRequestPartsInAnotherDomain) {
  // Domain 1 lowers the elements of a tuple as domain 0 does, then wraps
  // them once more.
  replacer.addReplacement(rename(i32(), i64()), 0);
  // The callback requests from the same replacer while its own request is still running, so the
  // replacer has to be re-entrant.
  replacer.addReplacement(
      [&](Type type) -> TypeAnswer {
        auto tupleType = llvm::dyn_cast<mlir::TupleType>(type);
        if (!tupleType)
          return std::nullopt;
        llvm::SmallVector<Type> parts;
        for (Type part : tupleType.getTypes()) {
          Type lowered = replacer.cachedReplaceImpl<Type>(part, 0);
          if (!lowered)
            return std::make_pair(Type(), WalkResult::interrupt());
          parts.push_back(lowered);
        }
        // Skip is needed: with advance, the inner tuple would be requested in domain 1 and wrapped
        // again by this callback. For tuple<i32, f32> the result is tuple<tuple<i64, f32>>.
        return std::make_pair(tuple({tuple(parts)}), WalkResult::skip());
      },
      1);
  Type type = tuple({i32(), f32()});
  EXPECT_EQ(replacer.cachedReplaceImpl<Type>(type, 1),
            tuple({tuple({i64(), f32()})}));
  // Domain 0 still answers without the extra wrapping, as its cache is separate from that of
  // domain 1.
  EXPECT_EQ(replacer.cachedReplaceImpl<Type>(type, 0), tuple({i64(), f32()}));
}

//===----------------------------------------------------------------------===//
// Cycles
//===----------------------------------------------------------------------===//

/// Structs that may refer to each other: "!src.<name>" stands for a struct
/// whose fields are listed in `fields`. A struct is lowered to the tuple of
/// its lowered fields; a reference back into a struct that is being lowered
/// becomes "!ref.<name>", when the breaker of the domain answers for it.
class CycleTest : public DomainAwareReplacerTest {
protected:
  Type source(llvm::StringRef name) { return opaque("src", name); }
  Type ref(llvm::StringRef name) { return opaque("ref", name); }

  // The callback requests the fields itself, so a struct that contains itself leads back into a
  // request that is still running. That is where the cycle breakers come in.
  void registerStructLowering(uint64_t domain) {
    replacer.addReplacement(rename(i32(), i64()), domain);
    replacer.addReplacement(
        [this, domain](Type type) -> TypeAnswer {
          std::optional<llvm::StringRef> name = sourceName(type);
          if (!name)
            return std::nullopt;
          // Counts runs of the lowering, not requests: an answer from the cache leaves it
          // unchanged.
          ++lowerings[name->str()];
          llvm::SmallVector<Type> parts;
          // A nested request may run this callback for another struct and add to the map; std::map
          // keeps existing lists in place meanwhile. A name without an entry gets an empty list
          // and lowers to the empty tuple.
          for (Type field : fields[name->str()]) {
            Type lowered = replacer.cachedReplaceImpl<Type>(field, domain);
            // Passes the failure on, so a field that fails also fails the structs around it.
            if (!lowered)
              return std::make_pair(Type(), WalkResult::interrupt());
            parts.push_back(lowered);
          }
          // The fields have been replaced already; advance would request their answers once more.
          return std::make_pair(tuple(parts), WalkResult::skip());
        },
        domain);
  }

  /// Answers with a reference for the structs in `names`, or with `answer`
  /// when it is given.
  DomainAwareReplacer::TypeCycleBreakerFn
  breaker(std::vector<std::string> names,
          std::optional<Type> answer = std::nullopt) {
    return [=, this](Type type) -> std::optional<Type> {
      std::optional<llvm::StringRef> name = sourceName(type);
      // Counts each question, including those that are declined below.
      ++breaks;
      if (!name || !llvm::is_contained(names, *name))
        return std::nullopt;
      // A null type given as `answer` is an answer, and makes the replacement fail. That differs
      // from std::nullopt above, which declines and leaves the question open.
      return answer ? *answer : ref(*name);
    };
  }

  // Gives nothing for "!ref.<name>", so a reference is not lowered as a struct. The name points
  // into storage owned by the context.
  std::optional<llvm::StringRef> sourceName(Type type) {
    auto opaqueType = llvm::dyn_cast<mlir::OpaqueType>(type);
    if (!opaqueType || opaqueType.getDialectNamespace() != "src")
      return std::nullopt;
    return opaqueType.getTypeData();
  }

  Type opaque(llvm::StringRef dialect, llvm::StringRef name) {
    return mlir::OpaqueType::get(builder.getStringAttr(dialect), name);
  }

  // Read when a struct is lowered, not when the lowering is registered, so it has to be filled
  // before the first request.
  std::map<std::string, std::vector<Type>> fields;
  std::map<std::string, int> lowerings;
  int breaks = 0;
};

TEST_F(CycleTest, SelfReferenceGetsTheBreakersAnswer) {
  // Lowering A turns i32 into i64 and then requests A again. A is still being lowered, so the
  // breaker is asked and gives "!ref.A".
  fields["A"] = {i32(), source("A")};
  registerStructLowering(0);
  replacer.addCycleBreaker(breaker({"A"}), 0);

  Type expected = tuple({i64(), ref("A")});
  EXPECT_EQ(replacer.cachedReplaceImpl<Type>(source("A"), 0), expected);
  EXPECT_EQ(replacer.cachedReplaceImpl<Type>(source("A"), 0), expected);
  // The cycle closes at A itself, so its answer is final and the second request is served from the
  // cache.
  EXPECT_EQ(lowerings["A"], 1);
  EXPECT_EQ(breaks, 1);
}

TEST_F(CycleTest, AnswersThatDependOnABrokenCycleAreDropped) {
  fields["A"] = {source("B")};
  fields["B"] = {source("A"), i32()};
  registerStructLowering(0);
  replacer.addCycleBreaker(breaker({"A"}), 0);

  // B as seen from inside A: its first field leads back to A and becomes the reference.
  Type insideA = tuple({ref("A"), i64()});
  Type loweredA = tuple({insideA});
  EXPECT_EQ(replacer.cachedReplaceImpl<Type>(source("A"), 0), loweredA);
  EXPECT_EQ(lowerings["B"], 1);

  // B's answer used the breaker's answer for A and is lowered again now that
  // A is final.
  EXPECT_EQ(replacer.cachedReplaceImpl<Type>(source("B"), 0),
            tuple({loweredA, i64()}));
  EXPECT_EQ(lowerings["B"], 2);
  // The final A is taken from the cache when B is lowered again.
  EXPECT_EQ(lowerings["A"], 1);
}

TEST_F(CycleTest, NullBreakerAnswerFailsTheWholeChain) {
  fields["A"] = {source("B")};
  fields["B"] = {i32(), source("A")};
  registerStructLowering(0);
  // The breaker answers A with a null type: the second field of B fails, B interrupts, and so A
  // fails too.
  replacer.addCycleBreaker(breaker({"A"}, Type()), 0);

  EXPECT_FALSE(replacer.cachedReplaceImpl<Type>(source("A"), 0));
  EXPECT_FALSE(replacer.cachedReplaceImpl<Type>(source("A"), 0));
  // The second request does not lower A again, so a failure reached through a cycle is cached as
  // well.
  EXPECT_EQ(lowerings["A"], 1);
}

TEST_F(CycleTest, UnbrokenRepeatIsReplacedOnceMore) {
  // Only B can break the cycle, so A is lowered a second time inside its
  // first lowering and the cycle closes at B.
  fields["A"] = {source("B")};
  fields["B"] = {source("A")};
  registerStructLowering(0);
  replacer.addCycleBreaker(breaker({"B"}), 0);

  // From the outside in: the first lowering of A, then B, then the second lowering of A, whose
  // field B is still being lowered and becomes "!ref.B".
  EXPECT_EQ(replacer.cachedReplaceImpl<Type>(source("A"), 0),
            tuple({tuple({tuple({ref("B")})})}));
  EXPECT_EQ(lowerings["A"], 2);
  EXPECT_EQ(lowerings["B"], 1);
}

TEST_F(CycleTest, BreakersAreAskedNewestFirstWithinTheirDomain) {
  fields["A"] = {source("A")};
  registerStructLowering(0);
  registerStructLowering(1);
  // The three breakers give different types, so the result tells which one was asked: i16 as the
  // newest of domain 0, f32 in domain 1.
  replacer.addCycleBreaker(breaker({"A"}, i8()), 0);
  replacer.addCycleBreaker(breaker({"A"}, i16()), 0);
  replacer.addCycleBreaker(breaker({"A"}, f32()), 1);

  EXPECT_EQ(replacer.cachedReplaceImpl<Type>(source("A"), 0), tuple({i16()}));
  EXPECT_EQ(replacer.cachedReplaceImpl<Type>(source("A"), 1), tuple({f32()}));
  // The older breaker of domain 0 was never asked.
  EXPECT_EQ(breaks, 2);
}

TEST_F(CycleTest, AttributeCyclesAreBrokenToo) {
  // "@name" is a reference to a declaration with a list of members.
  std::map<std::string, std::vector<Attribute>> members;
  // "x" is a plain string that the callback declines, while "@A" leads back to the declaration
  // being replaced.
  members["A"] = {builder.getStringAttr("x"), builder.getStringAttr("@A")};
  replacer.addReplacement(
      [&](Attribute attr) -> AttrAnswer {
        auto text = llvm::dyn_cast<mlir::StringAttr>(attr);
        if (!text || !text.getValue().starts_with("@"))
          return std::nullopt;
        llvm::SmallVector<Attribute> parts;
        for (Attribute member : members[text.getValue().drop_front().str()])
          parts.push_back(replacer.cachedReplaceImpl<Attribute>(member, 0));
        return std::make_pair(builder.getArrayAttr(parts), WalkResult::skip());
      },
      0);
  replacer.addCycleBreaker(
      [&](Attribute attr) -> std::optional<Attribute> {
        // In this test a cycle can close only at an "@name" string, so the cast is used without a
        // check.
        auto text = llvm::dyn_cast<mlir::StringAttr>(attr);
        // A symbol reference holds the name without the "@", which is dropped here.
        return mlir::FlatSymbolRefAttr::get(&context,
                                            text.getValue().drop_front());
      },
      0);

  EXPECT_EQ(
      replacer.cachedReplaceImpl<Attribute>(builder.getStringAttr("@A"), 0),
      builder.getArrayAttr({builder.getStringAttr("x"),
                            mlir::FlatSymbolRefAttr::get(&context, "A")}));
}

//===----------------------------------------------------------------------===//
// Operations
//===----------------------------------------------------------------------===//

class ReplaceElementsInTest : public DomainAwareReplacerTest {
protected:
  /// "test.op"(){kind = i32}: i32 at "op", with one block (i32 at "arg")
  /// holding the nested "test.inner" : i32 at "inner".
  void SetUp() override {
    mlir::OperationState state(loc("op"), "test.op");
    state.addAttribute("kind", mlir::TypeAttr::get(i32()));
    state.addTypes({i32()});
    state.addRegion();
    // `op` owns the operation and, through its region, the block and the nested operation added
    // below.
    op = mlir::Operation::create(state);
    mlir::Block *block = new mlir::Block();
    // The region takes ownership of the block, and the block later does so for `inner`; neither is
    // deleted by hand.
    op->getRegion(0).push_back(block);
    block->addArgument(i32(), loc("arg"));
    mlir::OperationState innerState(loc("inner"), "test.inner");
    innerState.addTypes({i32()});
    inner = mlir::Operation::create(innerState);
    block->push_back(inner);

    // Both callbacks raise the same counter, so 0 means that neither a type nor an attribute was
    // asked about.
    replacer.addReplacement(rename(i32(), i64(), &calls), 0);
    replacer.addReplacement(
        [this](Attribute attr) -> AttrAnswer {
          ++calls;
          auto name = llvm::dyn_cast<mlir::NameLoc>(attr);
          if (!name)
            return std::nullopt;
          // Each uncached replacement adds a suffix, so "op" becomes "op.new". Advance also
          // requests the parts of the location, its name and its unknown child location, and
          // neither of them is a NameLoc.
          return std::make_pair(loc(name.getName().str() + ".new"),
                                WalkResult::advance());
        },
        0);
  }

  mlir::Location loc(llvm::StringRef name) {
    return mlir::NameLoc::get(builder.getStringAttr(name));
  }
  Type argType() { return op->getRegion(0).front().getArgument(0).getType(); }
  mlir::Location argLoc() {
    return op->getRegion(0).front().getArgument(0).getLoc();
  }
  Attribute kind() { return op->getAttr("kind"); }

  mlir::OwningOpRef<mlir::Operation *> op;
  // Not owned here; it lives as long as the block inside `op`.
  mlir::Operation *inner = nullptr;
  int calls = 0;
};

TEST_F(ReplaceElementsInTest, NoFlagsAsksNothing) {
  // The three flags select attributes, locations and types, in this order.
  EXPECT_TRUE(mlir::succeeded(
      replacer.replaceElementsIn(op.get(), 0, false, false, false)));
  EXPECT_EQ(calls, 0);
}

TEST_F(ReplaceElementsInTest, FlagsSelectWhatIsReplaced) {
  // The i32 inside `kind` is replaced although the type flag is off: a type held by an attribute
  // goes with the attribute. The result and the argument keep theirs.
  ASSERT_TRUE(mlir::succeeded(
      replacer.replaceElementsIn(op.get(), 0, true, false, false)));
  EXPECT_EQ(kind(), mlir::TypeAttr::get(i64()));
  EXPECT_EQ(op->getLoc(), loc("op"));
  EXPECT_EQ(op->getResult(0).getType(), i32());
  EXPECT_EQ(argType(), i32());
  EXPECT_EQ(argLoc(), loc("arg"));

  // The steps work on the same operation, so each one starts from what the previous one left.
  // Locations cover the operation and its block argument.
  ASSERT_TRUE(mlir::succeeded(
      replacer.replaceElementsIn(op.get(), 0, false, true, false)));
  EXPECT_EQ(op->getLoc(), loc("op.new"));
  EXPECT_EQ(argLoc(), loc("arg.new"));
  EXPECT_EQ(op->getResult(0).getType(), i32());
  EXPECT_EQ(argType(), i32());

  ASSERT_TRUE(mlir::succeeded(
      replacer.replaceElementsIn(op.get(), 0, false, false, true)));
  EXPECT_EQ(op->getResult(0).getType(), i64());
  EXPECT_EQ(argType(), i64());

  // Nested operations are the caller's to visit.
  EXPECT_EQ(inner->getLoc(), loc("inner"));
  EXPECT_EQ(inner->getResult(0).getType(), i32());
}

TEST_F(ReplaceElementsInTest, FailureKeepsEarlierChanges) {
  // Newer than the i32 callback from SetUp, so it decides first, and i32 now fails instead of
  // becoming i64.
  replacer.addReplacement(
      [](Type type) -> TypeAnswer {
        if (!type.isInteger(32))
          return std::nullopt;
        return std::make_pair(type, WalkResult::interrupt());
      },
      0);
  // The attribute holds i32 too, so only the location is changed before
  // the failure when attributes are left out.
  EXPECT_TRUE(
      mlir::failed(replacer.replaceElementsIn(op.get(), 0, false, true, true)));
  EXPECT_EQ(op->getLoc(), loc("op.new"));
  // A type fails after the operation's own location has been written and before that of the
  // argument is.
  EXPECT_EQ(argLoc(), loc("arg"));
  EXPECT_TRUE(
      mlir::failed(replacer.replaceElementsIn(op.get(), 0, true, true, true)));
  // The failed attribute is not written back, so `kind` still holds i32 and not a null type.
  EXPECT_EQ(kind(), mlir::TypeAttr::get(i32()));
}

TEST_F(ReplaceElementsInTest, DictionaryMustStayADictionary) {
  // The operation's attributes are requested as one dictionary, so a callback can answer for the
  // dictionary itself, here with a unit attribute. Domain 3 keeps the callbacks from SetUp out of
  // the way.
  replacer.addReplacement(
      [this](Attribute attr) -> AttrAnswer {
        if (!llvm::isa<mlir::DictionaryAttr>(attr))
          return std::nullopt;
        return std::make_pair(builder.getUnitAttr(), WalkResult::skip());
      },
      3);
  // The statement runs in a child process that has to die with this message; the cast discards the
  // result, which is never looked at.
  EXPECT_DEATH(
      (void)replacer.replaceElementsIn(op.get(), 3, true, false, false),
      "replacement of an attribute dictionary must be a dictionary attribute");
}

} // namespace
