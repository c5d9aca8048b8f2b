//===- BROXStructQueryTest.cpp - Struct field queries ---------------------===//
//
// The six struct field queries answered through a test evaluation context:
// from a struct type written directly, from a built instance and from a
// declaration with its parameters bound; field offsets against the data
// layouts of a 64-bit and a 32-bit target; every message; and the check a
// struct type's alignment meets at materialization.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "Dialect/Interp/MemoryTestSupport.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/OpDefinition.h"
#include "mlir/IR/SymbolTable.h"

#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace mlir;
using namespace Q::BROX;
using Q::TargetInfoAttr;
using Q::Testing::makeTarget;

namespace {

using Errors = std::vector<std::string>;

/// Resolves every struct type value to one fixed handle (or to nothing),
/// records the flags it was asked with and the messages it was sent, and
/// materializes.
class StructContext : public ParameterEvaluationContext {
public:
  std::optional<ResolvedStructHandle> resolveStructOp(TypedAttr,
                                                      bool flag) override {
    flags.push_back(flag);
    return handle;
  }
  void withEvaluator(ArrayRef<ParamDeclAttr> decls, ArrayRef<TypedAttr> values,
                     function_ref<void(ParameterEvaluator &)> fn) override {
    ParameterEvaluator evaluator(decls, values);
    evaluator.setContext(this);
    fn(evaluator);
  }
  bool isMaterializationContext() const override { return true; }
  void emitMaterializationError(const llvm::Twine &message) override {
    errors.push_back(message.str());
  }
  FuncInterface resolveFunctionDecl(SymbolRefAttr) override { return {}; }

  std::optional<ResolvedStructHandle> handle;
  std::vector<bool> flags;
  Errors errors;
};

class BROXStructQueryTest : public Q::Testing::DialectTestFixture {
protected:
  BROXStructQueryTest() : b(&context) {
    module = ModuleOp::create(UnknownLoc::get(&context));
    b.setInsertionPointToEnd(module->getBody());
    p64 = makeTarget(context, "e-p:64:64");
    p32 = makeTarget(context, "e-p:32:32");
  }

  Type i(unsigned width) { return b.getIntegerType(width); }
  Type typeType() { return TypeType::get(&context); }
  Type simd3f32() {
    return SIMDType::get(&context, 3, BROXDType(Q::DType::F32));
  }
  Type ptr() { return PointerType::get(i(8), 0u, false); }
  /// A type that has no data layout at all.
  Type noLayout() { return b.getNoneType(); }
  TypedAttr typeValue(Type type) {
    return TypeParamAttr::get(&context, type, type, typeType());
  }
  TypedAttr str(StringRef text) {
    return StringAttr::get(text, StringType::get(&context));
  }
  TypedAttr target(TargetInfoAttr info) {
    return TargetParamAttr::get(&context, info);
  }
  TypedAttr symbolic() { return ParamDeclRefAttr::get("S", typeType()); }

  /// A declaration named "S" with fields `names` of the type values
  /// `types`, whose input parameters are `params`.
  StructDeclInterface declare(ArrayRef<StringRef> names,
                              ArrayRef<TypedAttr> types,
                              ArrayRef<Attribute> params = {}) {
    SmallVector<StructDefFieldAttr> defs;
    for (auto [name, type] : llvm::zip(names, types))
      defs.push_back(
          StructDefFieldAttr::get(&context, b.getStringAttr(name), type));
    SmallVector<ParamDeclAttr> decls;
    for (Attribute param : params)
      decls.push_back(cast<ParamDeclAttr>(param));
    auto op = StructGeneratorOp::create(b, b.getUnknownLoc(), "S", decls,
                                        structInstance("S", defs), typeType());
    op.getBody().emplaceBlock();
    return cast<StructDeclInterface>(op.getOperation());
  }
  Type structInstance(StringRef name, ArrayRef<StructDefFieldAttr> defs) {
    return StructInstanceType::get(&context, b.getStringAttr(name), {}, {},
                                   defs, b.getBoolAttr(false));
  }
  /// A declaration of plain fields "f0", "f1", ... of `types`.
  StructDeclInterface declareTypes(ArrayRef<Type> types) {
    std::vector<std::string> names;
    SmallVector<TypedAttr> values;
    for (auto [position, type] : llvm::enumerate(types)) {
      names.push_back("f" + std::to_string(position));
      values.push_back(typeValue(type));
    }
    SmallVector<StringRef> refs(names.begin(), names.end());
    return declare(refs, values);
  }
  /// A built instance whose value type has the given fields.
  Operation *instantiate(ArrayRef<std::pair<StringRef, Type>> fields) {
    SmallVector<StructDefFieldAttr> defs;
    for (auto [name, type] : fields)
      defs.push_back(StructDefFieldAttr::get(&context, b.getStringAttr(name),
                                             typeValue(type)));
    auto op = StructInstanceOp::create(b, b.getUnknownLoc(), "S_inst",
                                       structInstance("S", defs), typeType());
    op.getBody().emplaceBlock();
    return op.getOperation();
  }
  ResolvedStructHandle fromDecl(StructDeclInterface decl,
                                ArrayRef<TypedAttr> values = {}) {
    return ResolvedStructHandle{decl, values, nullptr, nullptr};
  }

  std::optional<TypedAttr> offsetByIndex(StructContext &ctx, int64_t index,
                                         TargetInfoAttr info) {
    return StructFieldOffsetByIndexAttr::get(
               &context, symbolic(), b.getI64IntegerAttr(index), target(info))
        .evaluateWithContext(ctx);
  }

  OpBuilder b;
  OwningOpRef<ModuleOp> module;
  TargetInfoAttr p64, p32;
};

TEST_F(BROXStructQueryTest, FieldOffsetsOnBothTargets) {
  struct Case {
    const char *name;
    std::vector<Type> types;
    int64_t index;
    uint64_t on64, on32;
  } cases[] = {
      // Three floats take a full 16-byte slot, so the i32 starts at 16.
      {"simd3-i32", {simd3f32(), i(32)}, 1, 16, 16},
      {"i8-i32", {i(8), i(32)}, 1, 4, 4},
      {"i8-i8-i16", {i(8), i(8), i(16)}, 2, 2, 2},
      {"first", {i(8), i(32)}, 0, 0, 0},
      // A pointer is 8 bytes on the one target and 4 on the other.
      {"after-pointer", {i(8), ptr(), i(8)}, 2, 16, 8},
      {"pointer", {i(8), ptr()}, 1, 8, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    StructContext ctx;
    ctx.handle = fromDecl(declareTypes(c.types));
    for (auto [info, expected] : {std::pair(p64, c.on64), {p32, c.on32}}) {
      std::optional<TypedAttr> answer = offsetByIndex(ctx, c.index, info);
      ASSERT_TRUE(answer && *answer);
      EXPECT_EQ(*answer, b.getIndexAttr(expected));
      // The struct type lays its fields out by the same rule.
      StructType structType = StructType::get(c.types, false);
      EXPECT_EQ((*structType.getFieldOffsets(info))[c.index], expected);
    }
    EXPECT_TRUE(ctx.errors.empty());
  }
}

TEST_F(BROXStructQueryTest, OffsetMessages) {
  struct Case {
    const char *name;
    std::vector<Type> types;
    int64_t index;
    std::optional<uint64_t> offset;
    const char *message;
  } cases[] = {
      {"negative",
       {i(8), i(8), i(8)},
       -1,
       std::nullopt,
       "field index -1 is out of bounds for struct with 3 fields"},
      {"past-end",
       {i(8), i(8), i(8)},
       3,
       std::nullopt,
       "field index 3 is out of bounds for struct with 3 fields"},
      {"empty",
       {},
       0,
       std::nullopt,
       "field index 0 is out of bounds for struct with 0 fields"},
      {"unknown-before",
       {noLayout(), i(8)},
       1,
       std::nullopt,
       "could not determine size or alignment for field type"},
      {"unknown-itself",
       {i(8), noLayout()},
       1,
       std::nullopt,
       "could not determine alignment for field type"},
      // Field 0 needs only its own alignment, whatever follows.
      {"unknown-after", {i(8), noLayout()}, 0, 0, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    StructContext ctx;
    ctx.handle = fromDecl(declareTypes(c.types));
    std::optional<TypedAttr> answer = offsetByIndex(ctx, c.index, p64);
    if (c.offset) {
      ASSERT_TRUE(answer && *answer);
      EXPECT_EQ(*answer, b.getIndexAttr(*c.offset));
      EXPECT_TRUE(ctx.errors.empty());
    } else {
      EXPECT_FALSE(answer);
      EXPECT_EQ(ctx.errors, Errors{c.message});
    }
  }
}

TEST_F(BROXStructQueryTest, UnresolvedStructs) {
  Type listOfTypes = ParamListType::get(&context, typeType());
  Type listOfNames = ParamListType::get(&context, StringType::get(&context));
  struct Case {
    const char *message;
    TypedAttr query;
    bool flag;
  } cases[] = {
      {"struct_field_types requires a struct type",
       StructFieldTypesAttr::get(&context, symbolic(),
                                 cast<ParamListType>(listOfTypes)),
       true},
      {"struct_field_names requires a struct type",
       StructFieldNamesAttr::get(&context, symbolic(),
                                 cast<ParamListType>(listOfNames)),
       false},
      {"struct_field_index_by_name requires a struct type",
       StructFieldIndexByNameAttr::get(&context, symbolic(), str("a"),
                                       b.getIndexType()),
       false},
      {"struct_field_type_by_name requires a struct type",
       StructFieldTypeByNameAttr::get(&context, symbolic(), str("a"),
                                      typeType()),
       true},
      {"struct_field_offset_by_index requires a struct type",
       StructFieldOffsetByIndexAttr::get(&context, symbolic(),
                                         b.getIndexAttr(0), target(p64)),
       true},
      {"struct_field_offset_by_name requires a struct type",
       StructFieldOffsetByNameAttr::get(&context, symbolic(), str("a"),
                                        target(p64)),
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    StructContext ctx;
    EXPECT_FALSE(
        cast<ContextuallyEvaluatedAttrInterface>(c.query).evaluateWithContext(
            ctx));
    EXPECT_EQ(ctx.errors, Errors{c.message});
    EXPECT_EQ(ctx.flags, std::vector<bool>{c.flag});
    // A handle with neither an instance nor a declaration is an error for
    // the queries that asked for the instance.
    StructContext empty;
    empty.handle = ResolvedStructHandle{};
    std::optional<TypedAttr> answer =
        cast<ContextuallyEvaluatedAttrInterface>(c.query).evaluateWithContext(
            empty);
    if (c.flag) {
      ASSERT_TRUE(answer);
      EXPECT_FALSE(*answer);
    }
  }
}

TEST_F(BROXStructQueryTest, FieldTypesFromEverySource) {
  auto listType = ParamListType::get(&context, typeType());
  auto typesOf = [&](ArrayRef<Type> types) {
    SmallVector<TypedAttr> values;
    for (Type type : types)
      values.push_back(typeValue(type));
    return ParamListAttr::get(&context, values, listType);
  };
  // Written directly: answered without asking the context.
  StructContext ctx;
  StructType pair = StructType::get({i(32), i(8)}, false);
  std::optional<TypedAttr> direct =
      StructFieldTypesAttr::get(&context, typeValue(pair), listType)
          .evaluateWithContext(ctx);
  ASSERT_TRUE(direct);
  EXPECT_EQ(*direct, typesOf({i(32), i(8)}));
  EXPECT_TRUE(ctx.flags.empty());
  // A struct whose elements are still a parameter stays unevaluated.
  StructType open =
      StructType::get(&context, ParamDeclRefAttr::get("Ts", listType), false,
                      TypedAttr(), false);
  EXPECT_FALSE(StructFieldTypesAttr::get(&context, typeValue(open), listType)
                   .evaluateWithContext(ctx));
  EXPECT_TRUE(ctx.flags.empty());
  EXPECT_TRUE(ctx.errors.empty());

  // From a built instance.
  StructContext built;
  built.handle =
      ResolvedStructHandle{declareTypes({i(1)}),
                           {},
                           nullptr,
                           instantiate({{"a", i(16)}, {"b", i(64)}})};
  EXPECT_EQ(StructFieldTypesAttr::get(&context, symbolic(), listType)
                .evaluateWithContext(built),
            TypedAttr(typesOf({i(16), i(64)})));

  // From the declaration, its parameter bound to i32.
  ParamDeclAttr param =
      ParamDeclAttr::get(&context, b.getStringAttr("T"), typeType());
  StructDeclInterface generic = declare(
      {"x", "y"}, {ParamDeclRefAttr::get("T", typeType()), typeValue(i(8))},
      {param});
  StructContext bound;
  TypedAttr boundValue = typeValue(i(32));
  bound.handle = fromDecl(generic, ArrayRef<TypedAttr>(boundValue));
  EXPECT_EQ(StructFieldTypesAttr::get(&context, symbolic(), listType)
                .evaluateWithContext(bound),
            TypedAttr(typesOf({i(32), i(8)})));
  EXPECT_EQ(
      StructFieldTypeByNameAttr::get(&context, symbolic(), str("x"), typeType())
          .evaluateWithContext(bound),
      boundValue);
  // The bound declaration lays out i32 then i8.
  EXPECT_EQ(StructFieldOffsetByNameAttr::get(&context, symbolic(), str("y"),
                                             target(p64))
                .evaluateWithContext(bound),
            TypedAttr(b.getIndexAttr(4)));
}

TEST_F(BROXStructQueryTest, NamesAndLookupsByName) {
  // The instance has other fields than the declaration: names come from
  // the declaration, types and offsets from the instance.
  StructDeclInterface decl = declareTypes({i(8), i(8)});
  Operation *instance =
      instantiate({{"a", i(8)}, {"b", i(32)}, {"b", i(64)}, {"B", i(16)}});
  StructContext ctx;
  ctx.handle = ResolvedStructHandle{decl, {}, nullptr, instance};
  auto names = ParamListType::get(&context, StringType::get(&context));
  EXPECT_EQ(
      StructFieldNamesAttr::get(&context, symbolic(), names)
          .evaluateWithContext(ctx),
      TypedAttr(ParamListAttr::get(&context, {str("f0"), str("f1")}, names)));
  EXPECT_EQ(StructFieldIndexByNameAttr::get(&context, symbolic(), str("f1"),
                                            b.getIndexType())
                .evaluateWithContext(ctx),
            TypedAttr(b.getIndexAttr(1)));
  // The first field of the name wins; case matters.
  EXPECT_EQ(
      StructFieldTypeByNameAttr::get(&context, symbolic(), str("b"), typeType())
          .evaluateWithContext(ctx),
      typeValue(i(32)));
  EXPECT_EQ(StructFieldOffsetByNameAttr::get(&context, symbolic(), str("B"),
                                             target(p64))
                .evaluateWithContext(ctx),
            TypedAttr(b.getIndexAttr(16)));
  EXPECT_TRUE(ctx.errors.empty());

  struct Miss {
    TypedAttr query;
  } misses[] = {
      {StructFieldIndexByNameAttr::get(&context, symbolic(), str("F0"),
                                       b.getIndexType())},
      {StructFieldTypeByNameAttr::get(&context, symbolic(), str("c"),
                                      typeType())},
      {StructFieldOffsetByNameAttr::get(&context, symbolic(), str("c"),
                                        target(p64))},
  };
  for (const Miss &miss : misses) {
    StructContext missing;
    missing.handle = ctx.handle;
    EXPECT_FALSE(cast<ContextuallyEvaluatedAttrInterface>(miss.query)
                     .evaluateWithContext(missing));
    ASSERT_EQ(missing.errors.size(), 1u);
    EXPECT_EQ(
        missing.errors.front().rfind("struct 'S' has no field named '", 0), 0u)
        << missing.errors.front();
  }
}

TEST_F(BROXStructQueryTest, OperandsThatAreNotYetConstants) {
  StructContext ctx;
  ctx.handle = fromDecl(declareTypes({i(8), i(32)}));
  TypedAttr sugaredName = SugarAttr::getAlias(
      ParamDeclRefAttr::get("n", StringType::get(&context)), str("f1"));
  TypedAttr sugaredTarget = SugarAttr::getAlias(
      ParamDeclRefAttr::get("t", TargetType::get(&context)), target(p64));
  // A name through sugar is not answered, without a message.
  EXPECT_FALSE(StructFieldOffsetByNameAttr::get(&context, symbolic(),
                                                sugaredName, target(p64))
                   .evaluateWithContext(ctx));
  EXPECT_FALSE(StructFieldIndexByNameAttr::get(&context, symbolic(),
                                               sugaredName, b.getIndexType())
                   .evaluateWithContext(ctx));
  // A symbolic index or target is not answered either.
  EXPECT_FALSE(StructFieldOffsetByIndexAttr::get(
                   &context, symbolic(),
                   ParamDeclRefAttr::get("i", b.getIndexType()), target(p64))
                   .evaluateWithContext(ctx));
  EXPECT_FALSE(StructFieldOffsetByIndexAttr::get(
                   &context, symbolic(), b.getIndexAttr(1),
                   ParamDeclRefAttr::get("t", TargetType::get(&context)))
                   .evaluateWithContext(ctx));
  EXPECT_TRUE(ctx.errors.empty());
  EXPECT_TRUE(ctx.flags.empty());
  // A target through sugar is accepted.
  EXPECT_EQ(StructFieldOffsetByNameAttr::get(&context, symbolic(), str("f1"),
                                             sugaredTarget)
                .evaluateWithContext(ctx),
            TypedAttr(b.getIndexAttr(4)));
}

TEST_F(BROXStructQueryTest, AlignmentAtMaterialization) {
  struct Case {
    TypedAttr align;
    const char *message;
  } cases[] = {
      {b.getIndexAttr(1), nullptr},
      {b.getIndexAttr(16), nullptr},
      {b.getIndexAttr(int64_t(1) << 29), nullptr},
      {b.getIndexAttr(3),
       "struct alignment must be a positive power of 2, got 3"},
      {b.getIndexAttr(0),
       "struct alignment must be a positive power of 2, got 0"},
      {b.getIndexAttr(-4),
       "struct alignment must be a positive power of 2, got -4"},
      {b.getIndexAttr(int64_t(1) << 30),
       "struct alignment exceeds maximum alignment (2^29), got 1073741824"},
      {ParamDeclRefAttr::get("A", b.getIndexType()),
       "alignment did not fold to a concrete integer by materialization"},
  };
  for (const Case &c : cases) {
    StructType type = StructType::get(&context, ArrayRef<Type>{i(8)},
                                      b.getBoolAttr(false), c.align);
    StructContext ctx;
    EXPECT_FALSE(type.evaluateWithContext(ctx));
    EXPECT_EQ(ctx.errors, c.message ? Errors{c.message} : Errors{});
    // Parameter evaluation asks the type, and keeps it unchanged.
    StructContext evaluating;
    ParameterEvaluator evaluator(ArrayRef<ParamDeclAttr>{},
                                 ArrayRef<TypedAttr>{});
    evaluator.setContext(&evaluating);
    EXPECT_EQ(evaluator.replace(Type(type)), Type(type));
    EXPECT_EQ(evaluating.errors, ctx.errors);
    // Outside materialization nothing is checked.
    struct Quiet : StructContext {
      bool isMaterializationContext() const override { return false; }
    } quiet;
    EXPECT_FALSE(type.evaluateWithContext(quiet));
    EXPECT_TRUE(quiet.errors.empty());
  }
}

} // namespace
