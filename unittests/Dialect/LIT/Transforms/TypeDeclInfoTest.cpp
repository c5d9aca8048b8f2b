//===- TypeDeclInfoTest.cpp -----------------------------------------------===//
//
// Which types the lifetime check tracks, the tracking bits of struct fields
// (nested, parametric, empty and self-holding structs) and the move
// initialiser of a struct type.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/Transforms/TypeDeclInfo.h"

#include "LifetimeTestState.h"
#include "TestUtils/DialectTestFixture.h"

#include "Dialect/BROX/IR/BROXAttrs.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"
#include "llvm/Support/FormatVariadic.h"

#include "gtest/gtest.h"

namespace {

using namespace Q::BROX::LIT;

// Declarations that SetUp parses for each test. A struct is as wide as its fields plus one bit of
// its own, so Two is 1 + 1 + 1 = 3 bits, Mixed is 1 + 3 + 1 + 1 = 6 and Empty is 1. A change to a
// field here shifts the widths, offsets and bit tables expected below.
constexpr const char *kDecls = R"mlir(
lit.trait.decl @Triv<Self: !lit.trait<@Triv>>(!lit.trait<@Triv>) register_passable_trivial {
}
lit.trait.decl @Plain<Self: !lit.trait<@Plain>>(!lit.trait<@Plain>) memory_only {
}
lit.struct.decl @Trivial register_passable_trivial {
  lit.struct.field v : i32
}
lit.struct.decl @Reg register_passable {
  lit.struct.field v : i32
}
lit.struct.decl @Two {
  lit.struct.field a : i32
  lit.struct.field b : i64
}
lit.struct.decl @Mixed {
  lit.struct.field p : i32
  lit.struct.field q : !lit.struct<@Two>
  lit.struct.field r : i8
}
lit.struct.decl @Empty {
}
lit.struct.decl @P<T: !brox.type> {
  lit.struct.field x : !brox.param<T>
}
lit.struct.decl @Loop {
  lit.struct.field a : i32
  lit.struct.field me : !lit.struct<@Loop>
}
lit.struct.decl @Ping {
  lit.struct.field pong : !lit.struct<@Pong>
}
lit.struct.decl @Pong {
  lit.struct.field ping : !lit.struct<@Ping>
}
)mlir";

// Parses kDecls into a fresh module for each test and builds the lookup tables over it, so a test
// such as MoveInit may change a declaration without touching the others.
class TypeDeclInfoTest : public Q::Testing::DialectTestFixture {
protected:
  void SetUp() override {
    // The verifier stays off, so the declarations reach the tables exactly as written.
    mlir::ParserConfig config(&context, /*verifyAfterParse=*/false);
    module = mlir::parseSourceString<mlir::ModuleOp>(kDecls, config);
    // A fatal failure in SetUp keeps googletest from running the test body, so the tests use
    // `tables` without checking it.
    ASSERT_TRUE(module);
    tables = std::make_unique<Q::Testing::LifetimeTestState>(*module);
  }

  // The reference points into the cache owned by `tables` and must not outlive the fixture.
  const TypeDeclInfo &info() const { return tables->cache->typeInfo; }
  StructType structType(llvm::StringRef text) {
    // The cast requires text that spells a struct type; tests that also ask about other types go
    // through parseType.
    return llvm::cast<StructType>(parseType(text));
  }
  mlir::StringAttr name(llvm::StringRef text) {
    return mlir::StringAttr::get(&context, text);
  }

  // Declared before `tables`, which is built over this module: members are destroyed in reverse
  // order, so the tables go first.
  mlir::OwningOpRef<mlir::ModuleOp> module;
  std::unique_ptr<Q::Testing::LifetimeTestState> tables;
};

// Triviality comes from the declaration, not from the fields: Two holds only integers yet is not
// trivial, because it lacks the marker that Trivial has. Reg shows that register_passable alone is
// not enough.
TEST_F(TypeDeclInfoTest, Triviality) {
  struct Case {
    const char *type;
    bool trivial;
  };
  // For a parameter the bound decides. A plain !brox.type counts as trivial, a trait bound counts
  // by its trait, and with several traits one trivial trait suffices, as in the last row.
  const Case cases[] = {
      {"i32", true},
      {"!brox.pointer<i32>", true},
      {"!lit.struct<@Trivial>", true},
      {"!lit.struct<@Reg>", false},
      {"!lit.struct<@Two>", false},
      {"!brox.param<:!brox.type T>", true},
      {"!brox.param<:!lit.trait<@Plain> T>", false},
      {"!brox.param<:!lit.trait<@Triv> T>", true},
      {"!brox.param<:!lit.trait<@Plain, @Triv> T>", true},
  };
  for (const Case &entry : cases) {
    SCOPED_TRACE(entry.type);
    EXPECT_EQ(info().isRegisterPassableTrivial(parseType(entry.type)),
              entry.trivial);
  }
}

// Fields are numbered from 0 in declaration order and the struct's own bit comes after them. In
// Mixed, p is bit 0, q takes bits 1 to 3, r is bit 4 and bit 5 belongs to Mixed itself.
TEST_F(TypeDeclInfoTest, FieldNumbering) {
  struct Case {
    const char *type;
    uint32_t width;
  };
  // A type that is no struct takes one bit. For P the width follows the argument: 1 + 1 = 2 with
  // i32, and 6 + 1 = 7 with Mixed.
  const Case cases[] = {
      {"i32", 1},
      {"!brox.pointer<i32>", 1},
      {"!lit.struct<@Empty>", 1},
      {"!lit.struct<@Two>", 3},
      {"!lit.struct<@Mixed>", 6},
      // Each parameter value is numbered on its own.
      {"!lit.struct<@P<:!brox.type i32>>", 2},
      {"!lit.struct<@P<:!brox.type !lit.struct<@Mixed>>>", 7},
  };
  for (const Case &entry : cases) {
    SCOPED_TRACE(entry.type);
    EXPECT_EQ(info().getNumFieldsInType(parseType(entry.type)), entry.width);
    // The second answer comes from the cache and is the same.
    EXPECT_EQ(info().getNumFieldsInType(parseType(entry.type)), entry.width);
  }

  StructType mixed = structType("!lit.struct<@Mixed>");
  EXPECT_EQ(info().getFieldIndex(mixed, name("p")), 0u);
  EXPECT_EQ(info().getFieldIndex(mixed, name("q")), 1u);
  // r starts after p (1 bit) and the whole of q (3 bits), hence 4.
  EXPECT_EQ(info().getFieldIndex(mixed, name("r")), 4u);
  // The lookup form answers an unknown name with an empty result, while getFieldIndex stops the
  // program on one, as the death test shows.
  EXPECT_FALSE(info().lookupFieldIndex(mixed, name("nope")));
  EXPECT_FALSE(
      info().lookupFieldIndex(structType("!lit.struct<@Empty>"), name("p")));

  struct Containing {
    uint32_t bit, width, offset;
    const char *field;
  };
  // The answer is the outermost field around the bit. Bit 2 is field b of the nested Two, yet the
  // result is q with its full range, offset 1 and width 3.
  const Containing containing[] = {
      {0, 1, 0, "p"}, {1, 3, 1, "q"}, {2, 3, 1, "q"},
      {3, 3, 1, "q"}, {4, 1, 4, "r"},
  };
  for (const Containing &entry : containing) {
    SCOPED_TRACE(entry.bit);
    FieldRange range = info().getFieldContaining(mixed, entry.bit);
    EXPECT_EQ(range.width, entry.width);
    EXPECT_EQ(range.offset, entry.offset);
    EXPECT_EQ(range.field.getName(), entry.field);
  }
}

// Numbering has to end on a struct that reaches itself. Loop is a (1) + me (1, not expanded again)
// + its own bit = 3.
TEST_F(TypeDeclInfoTest, SelfHoldingStructsEndAsOpaqueFields) {
  // The struct met again while it is numbered counts as one bit.
  EXPECT_EQ(info().getNumFieldsInType(parseType("!lit.struct<@Loop>")), 3u);
  EXPECT_EQ(info().getFieldIndex(structType("!lit.struct<@Loop>"), name("me")),
            1u);
  // Ping holds Pong, which holds Ping again: 1 + (1 + 1).
  EXPECT_EQ(info().getNumFieldsInType(parseType("!lit.struct<@Ping>")), 3u);
}

TEST_F(TypeDeclInfoTest, LargeNestsAreSinglePiecesAsFields) {
  // S0 holds one i32; each S<i> holds S<i-1> twice, so S<i> has 2^i
  // leaves. A struct of more than 65536 bits is one bit where it is a
  // field, and the levels above it are numbered from there again.
  std::string text = "lit.struct.decl @S0 {\n  lit.struct.field v : i32\n}\n";
  // Forty levels give 2^40 leaves, more than a uint32_t can count, so the widths stay in range
  // only because large structs collapse to one bit. In the format string a doubled opening brace
  // prints a single one.
  for (int level = 1; level <= 40; ++level)
    text += llvm::formatv("lit.struct.decl @S{0} {{\n"
                          "  lit.struct.field a : !lit.struct<@S{1}>\n"
                          "  lit.struct.field b : !lit.struct<@S{1}>\n}\n",
                          level, level - 1)
                .str();
  mlir::ParserConfig config(&context, /*verifyAfterParse=*/false);
  mlir::OwningOpRef<mlir::ModuleOp> nest =
      mlir::parseSourceString<mlir::ModuleOp>(text, config);
  ASSERT_TRUE(nest);
  // The tables from SetUp cover kDecls only, so this module needs a state of its own. It is
  // declared after `nest` and therefore destroyed before it.
  Q::Testing::LifetimeTestState state(*nest);
  const TypeDeclInfo &types = state.cache->typeInfo;

  // `asField` is the width a parent adds for the type, `split` the width when its own fields are
  // numbered. They differ only where the struct is over the limit.
  struct Case {
    const char *type;
    uint32_t asField, split, offsetOfB;
  };
  // As a field: 2 bits for S0 and 2 * w + 1 above, 3 * 2^i - 1, until
  // S15 (98303 bits) is one bit; then 2^(k + 1) - 1 bits at S(15 + k),
  // until S31 (131071 bits) is one bit.
  const Case cases[] = {
      {"!lit.struct<@S1>", 5, 5, 2},
      {"!lit.struct<@S14>", 49151, 49151, 24575},
      {"!lit.struct<@S15>", 1, 98303, 49151},
      {"!lit.struct<@S16>", 3, 3, 1},
      {"!lit.struct<@S30>", 65535, 65535, 32767},
      {"!lit.struct<@S31>", 1, 131071, 65535},
      {"!lit.struct<@S40>", 1023, 1023, 511},
  };
  for (const Case &entry : cases) {
    SCOPED_TRACE(entry.type);
    mlir::Type type = parseType(entry.type);
    EXPECT_EQ(types.getNumFieldsInType(type), entry.asField);
    EXPECT_EQ(types.getSplitWidth(type), entry.split);
    EXPECT_EQ(types.getFieldIndex(llvm::cast<StructType>(type), name("b")),
              entry.offsetOfB);
  }
  // A type that is no struct, or one small enough, has one width.
  EXPECT_EQ(types.getSplitWidth(parseType("i32")), 1u);
}

TEST_F(TypeDeclInfoTest, CopiesKeepTheCaches) {
  StructType mixed = structType("!lit.struct<@Mixed>");
  // Numbers Mixed before the copy is made, so the copy is taken from an object that has already
  // answered.
  EXPECT_EQ(info().getNumFieldsInType(mixed), 6u);
  TypeDeclInfo copy(info());
  EXPECT_EQ(copy.getFieldIndex(mixed, name("r")), 4u);
}

// Goes from no move initialiser, through a plain one, to one that must be bound to parameter
// values. The order matters, because the setters change the declarations in the fixture's module.
TEST_F(TypeDeclInfoTest, MoveInit) {
  mlir::Location loc = mlir::UnknownLoc::get(&context);
  // A type that is no struct and a struct without the member both give a null attribute.
  // getStructMoveInit is the call that also carries the reason.
  EXPECT_FALSE(info().getMoveInitForType(parseType("i32"), loc));
  EXPECT_FALSE(info().getMoveInitForType(parseType("!lit.struct<@Two>"), loc));
  SpecialMemberInfo unavailable = getStructMoveInit(
      info().getStructInfoForType(structType("!lit.struct<@Two>")));
  ASSERT_TRUE(unavailable.isUnavailable());
  EXPECT_EQ(unavailable.getUnavailableMessage().getValue(),
            "type does not conform to Movable");

  auto moveInit = llvm::cast<Q::BROX::SymbolConstantAttr>(parseAttr(
      "#brox.symbol.constant<@move> : !brox.generator<<>!lit.fn<() -> ()> "
      "metadata #brox.pog_list<[]>>"));
  StructDeclOp decl =
      info().getStructInfoForType(structType("!lit.struct<@Two>")).decl;
  // Two was already asked about above without a result, so the next check also shows that the
  // earlier empty answer does not stick.
  decl.setMoveInitAttr(moveInit);
  EXPECT_EQ(info().getMoveInitForType(parseType("!lit.struct<@Two>"), loc),
            moveInit);
  // A parametric struct's member is bound to the type's parameter values.
  auto generic = llvm::cast<Q::BROX::SymbolConstantAttr>(parseAttr(
      "#brox.symbol.constant<@pmove> : !brox.generator<<!brox.type>!lit.fn<() "
      "-> ()> metadata #brox.pog_list<[<\"T\", pos_or_kw, not_vararg>]>>"));
  StructDeclOp parametric =
      info()
          .getStructInfoForType(structType("!lit.struct<@P<:!brox.type i32>>"))
          .decl;
  parametric.setMoveInitAttr(generic);
  mlir::TypedAttr bound = info().getMoveInitForType(
      parseType("!lit.struct<@P<:!brox.type i32>>"), loc);
  ASSERT_TRUE(bound);
  // The declaration keeps the generator over T; the lookup returns a different attribute with T
  // bound to i32 and an empty parameter list.
  EXPECT_NE(bound, generic);
  std::string text;
  // The stream is a temporary that ends with this statement, so `text` is complete when it is
  // compared.
  llvm::raw_string_ostream(text) << bound;
  EXPECT_EQ(text, "#brox.symbol.constant<@pmove<:type i32>> : "
                  "!brox.generator<<>!lit.fn<() -> ()> metadata "
                  "#brox.pog_list<[]>>");
  // A default info is a third state, neither unavailable nor holding a member, and asking it for
  // the member gives null instead of stopping.
  SpecialMemberInfo none;
  EXPECT_FALSE(none.isUnavailable());
  EXPECT_FALSE(none.getMember());
}

using TypeDeclInfoDeathTest = TypeDeclInfoTest;

// Each EXPECT_DEATH runs its statement in a child process, so the fixture's state here survives
// every stop.
TEST_F(TypeDeclInfoDeathTest, BrokenInvariantsStop) {
  StructType mixed = structType("!lit.struct<@Mixed>");
  info().getNumFieldsInType(mixed);
  // Bit 5 is the last of Mixed's six and stands for the struct itself, so no field contains it.
  EXPECT_DEATH(info().getFieldContaining(mixed, 5),
               "invalid index into struct field numbering");
  EXPECT_DEATH(info().getFieldIndex(mixed, name("nope")),
               "invalid field name for struct type");
  EXPECT_DEATH(info().getNumFieldsInType(parseType("!lit.struct<@Missing>")),
               "reference to struct that wasn't declared");
  EXPECT_DEATH(info().isRegisterPassableTrivial(
                   parseType("!brox.param<:!lit.trait<@Gone> T>")),
               "reference to trait that wasn't declared");
  SpecialMemberInfo unavailable =
      SpecialMemberInfo::getUnavailable(name("why"));
  EXPECT_DEATH(unavailable.getMember(), "member is unavailable");
}

} // namespace
