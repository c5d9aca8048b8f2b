//===- IRValuesTest.cpp - Kinds, views and queries of categorised values --===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/Emit/ExprDest.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Emit/IRValues.h"
#include "BROX/ZarnParser/Emit/ParserEvaluationContext.h"
#include "BROX/ZarnParser/Modules/ModuleSearch.h"
#include "BROX/ZarnParser/Modules/ModuleState.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/Overloads/OverloadSet.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/Interp/IR/InterpreterAttrs.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITBoundRefs.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/Block.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/BuiltinTypes.h"
#include "llvm/ADT/BitVector.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <memory>
#include <string>
#include <vector>

using Q::RCRef;
using Q::StoreToMemAttr;
using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ModuleSpec = SharedState::ModuleSpec;
using ModuleState = SharedState::ModuleState;

namespace {

/// A deferred l-value that tells the test when it goes.
class TestDLValue : public BaseDLValue {
public:
  // `destroyed` may be null, for callers that don't watch the lifetime. The object keeps the bare
  // pointer and writes through it in its destructor, so the flag has to outlive the last handle.
  TestDLValue(ASTType type, bool *destroyed)
      : BaseDLValue(type), destroyed(destroyed) {}
  ~TestDLValue() override {
    if (destroyed)
      *destroyed = true;
  }
  void print(llvm::raw_ostream &os) const override { os << "test-dlvalue"; }
  // Loading and storing both give the null value without emitting anything. The tests look at the
  // identity, type, printing and lifetime of the deferred l-value, not at what an access would
  // produce.
  CValue emitLoad(ExprDest &, IREmitter &) const override { return {}; }
  CValue emitStore(ASTExprAnd<CValue>, IREmitter &) const override {
    return {};
  }

private:
  bool *destroyed;
};

// Supplies one reference type per mutability case (mutable, immutable, parametric) plus a
// reference to a reference, and helpers that turn types into values of the category under test.
// The initializer fixtures further down derive from it and extend its set-up.
class IRValuesTest : public FrontEndTest {
protected:
  // The order matters: start() comes before any type is built in the context, and `immRef` has to
  // exist before `refOfRef`, which uses it as its element type.
  void SetUp() override {
    start();
    i64 = mlir::IntegerType::get(&context, 64);
    mutRef = RefType::getAnyOrigin(i64, /*isMutable=*/true);
    immRef = RefType::getAnyOrigin(i64, /*isMutable=*/false);
    // The mutability is the parameter `N`.
    paramRef =
        RefType::get(i64,
                     AnyOriginAttr::get(OriginType::get(ParamDeclRefAttr::get(
                         "N", SIMDType::getScalarBoolType(&context)))),
                     0u);
    // A mutable slot that itself holds an immutable reference to i64. RLValue demands this shape,
    // and peeling one layer gives `immRef` while peeling both gives i64.
    refOfRef = RefType::getAnyOrigin(immRef, /*isMutable=*/true);
  }

  /// A fresh block argument of `type`; the block lives as long as the test.
  mlir::Value valueOf(mlir::Type type) {
    // Each call makes its own block, so two calls with the same type still give different values
    // that equality checks can tell apart. The blocks are held by pointer, so growth of the vector
    // doesn't move a block whose argument is already in use.
    blocks.push_back(std::make_unique<mlir::Block>());
    return blocks.back()->addArgument(type, mlir::UnknownLoc::get(&context));
  }
  mlir::Type parse(llvm::StringRef text) {
    mlir::Type type = mlir::parseType(text, &context);
    // A failed parse is recorded but doesn't stop the test, since the fatal ASSERT form can't be
    // used in a function that returns a value. The null type still goes back to the caller.
    EXPECT_TRUE(type) << text.str();
    return type;
  }
  // The temporary handles are gone when this returns, leaving the returned DLValue as the sole
  // owner. The reference counts expected by DeferredLValuesAreSharedByTheirHandles start from that
  // 1.
  DLValue makeDLValue(ASTType type, bool *destroyed = nullptr) {
    return DLValue(
        RCRef<BaseDLValue>(RCRef<TestDLValue>::create(type, destroyed)));
  }
  /// A function whose signature is resolved.
  ASTDecl *addCandidate(llvm::StringRef fnName) {
    // addFn alone leaves the declaration short of what OverloadSet accepts, and its constructor
    // aborts on such a candidate. Raising the level to `signature` by hand is enough; no body is
    // needed.
    ASTDecl *decl = addFn(fnName, file);
    decl->setResolvedness(DeclResolvedness::signature);
    return decl;
  }
  /// Operands of a literal written at `offset`, with an unspecified
  /// destination.
  CallOperands literalOperands(llvm::ArrayRef<AnyValue> values,
                               unsigned offset = 20) {
    // The operands keep a plain pointer to this node, so the fixture owns it until the test ends.
    // One node serves as the expression of the whole literal and of each value in it, which is why
    // later tests can compare a marker's expression with that of the literal.
    nodes.push_back(std::make_unique<SyntheticNode>(at(offset), AnyValue()));
    const ExprNode *node = nodes.back().get();
    llvm::SmallVector<ASTExprAnd<AnyValue>> positional;
    for (const AnyValue &value : values)
      positional.push_back({value, node});
    return CallOperands(CallSyntax::kTypeCall, node,
                        ExprDest(EC_CollectionLiteral), positional);
  }
  static std::string printed(const AnyValue &value) {
    std::string text;
    llvm::raw_string_ostream os(text);
    os << value;
    return text;
  }
  template <typename T> static std::string printedMlir(T value) {
    std::string text;
    llvm::raw_string_ostream os(text);
    os << value;
    return text;
  }
  // Returns what dump() writes to the error stream. GoogleTest allows one stderr capture at a
  // time, so this must not be called between another CaptureStderr and its GetCapturedStderr.
  static std::string dumped(const CValue &value) {
    ::testing::internal::CaptureStderr();
    value.dump();
    return ::testing::internal::GetCapturedStderr();
  }

  mlir::Type i64;
  RefType mutRef, immRef, paramRef, refOfRef;
  // Owns the blocks whose arguments valueOf() hands out. Being a member of the derived fixture, it
  // is destroyed before the inherited context that the argument types live in.
  std::vector<std::unique_ptr<mlir::Block>> blocks;
  std::vector<std::unique_ptr<ExprNode>> nodes;
};

//===----------------------------------------------------------------------===//
// Kinds and views
//===----------------------------------------------------------------------===//

TEST_F(IRValuesTest, KindsAreNumberedByTheirPlaceInTheStorage) {
  using Storage = AnyValue::Storage;
  // Fourteen alternatives take the indices 0 to 13. An alternative inserted in the middle shifts
  // each one after it, so the order of the variant and that of IRValueKind have to change
  // together; the next test checks getKind() against the enumerators.
  EXPECT_EQ(std::variant_size_v<Storage>, 14u);
  EXPECT_EQ(Storage(NullRepresentation()).index(), 0u);
  EXPECT_EQ(Storage(PValue()).index(), 1u);
  EXPECT_EQ(Storage(SRValue()).index(), 2u);
  EXPECT_EQ(Storage(MRValue()).index(), 3u);
  EXPECT_EQ(Storage(OverloadSetUValue()).index(), 4u);
  EXPECT_EQ(Storage(InitializerUValue()).index(), 5u);
  EXPECT_EQ(Storage(SBValue()).index(), 6u);
  EXPECT_EQ(Storage(MBPValue()).index(), 7u);
  EXPECT_EQ(Storage(PMBValue()).index(), 8u);
  EXPECT_EQ(Storage(PMRValue()).index(), 9u);
  EXPECT_EQ(Storage(MBValue()).index(), 10u);
  EXPECT_EQ(Storage(DLValue()).index(), 11u);
  EXPECT_EQ(Storage(MLValue()).index(), 12u);
  EXPECT_EQ(Storage(RLValue()).index(), 13u);
}

TEST_F(IRValuesTest, EachCategoryAdmitsItsKindSet) {
  PValue p(intValue(3));
  ASTDecl *fn = addCandidate("f");
  // The same candidate is listed twice on purpose of the table alone: the row depends on the kind
  // of the handle, not on what the set contains.
  OverloadSetUValue set = OverloadSetUValue::create(
      OverloadSet("f", {fn, fn}, CallSyntax::kDirectCall));
  struct Row {
    AnyValue value;
    IRValueKind kind;
    bool concrete, unresolved, owned, borrowed, assignable, memory, reg;
  };
  // The flags follow the field order of Row. For the PValue row they read true, false, true, true,
  // false, false, false: concrete, and both owned and borrowed, but neither memory nor register.
  // DLValue is another case to note: it is assignable, yet has no memory reference and no
  // register.
  const Row rows[] = {
      {AnyValue(), IRValueKind::NullRepresentation, false, false, false, false,
       false, false, false},
      {p, IRValueKind::PValue, true, false, true, true, false, false, false},
      {SRValue(valueOf(i64)), IRValueKind::SRValue, true, false, true, false,
       false, false, true},
      {MRValue(valueOf(mutRef)), IRValueKind::MRValue, true, false, true, false,
       false, true, false},
      {set, IRValueKind::OverloadSetUValue, false, true, false, false, false,
       false, false},
      {InitializerUValue::create(InitializerUValue::Syntax::ListLiteral,
                                 literalOperands({p})),
       IRValueKind::InitializerUValue, false, true, false, false, false, false,
       false},
      {SBValue(valueOf(i64)), IRValueKind::SBValue, true, false, false, true,
       false, false, true},
      {MBPValue(valueOf(paramRef)), IRValueKind::MBPValue, true, false, false,
       true, false, true, false},
      {PMBValue::getFromPValue(p), IRValueKind::PMBValue, true, false, false,
       true, false, true, false},
      {PMRValue::getFromPValue(p), IRValueKind::PMRValue, true, false, true,
       false, false, true, false},
      {MBValue(valueOf(immRef)), IRValueKind::MBValue, true, false, false, true,
       false, true, false},
      {makeDLValue(i64), IRValueKind::DLValue, true, false, false, false, true,
       false, false},
      {MLValue(valueOf(mutRef)), IRValueKind::MLValue, true, false, false,
       false, true, true, false},
      {RLValue(valueOf(refOfRef)), IRValueKind::RLValue, true, false, false,
       false, true, true, false},
  };
  for (const Row &row : rows) {
    // Adds the number of the kind to a failure message, since the assertions below are shared by
    // the fourteen rows and wouldn't tell which row broke.
    SCOPED_TRACE(static_cast<int>(row.kind));
    const AnyValue &value = row.value;
    EXPECT_EQ(value.getKind(), row.kind);
    EXPECT_EQ(static_cast<bool>(value),
              row.kind != IRValueKind::NullRepresentation);
    // A view that doesn't admit the kind comes back null, so converting it to bool answers whether
    // the kind belongs to the category. The same calls are repeated below to compare the contents
    // of the views that are not null.
    EXPECT_EQ(static_cast<bool>(value.getIfCValue()), row.concrete);
    EXPECT_EQ(static_cast<bool>(value.getIfUValue()), row.unresolved);
    EXPECT_EQ(static_cast<bool>(value.getIfRValue()), row.owned);
    EXPECT_EQ(static_cast<bool>(value.getIfBValue()), row.borrowed);
    EXPECT_EQ(static_cast<bool>(value.getIfLValue()), row.assignable);
    EXPECT_EQ(value.isMValue(), row.memory);
    EXPECT_EQ(value.isSValue(), row.reg);
    // A view keeps the kind and the payload.
    if (CValue concrete = value.getIfCValue()) {
      EXPECT_EQ(concrete.getKind(), row.kind);
      EXPECT_EQ(AnyValue(concrete), value);
    }
    if (RValue owned = value.getIfRValue())
      EXPECT_EQ(AnyValue(owned), value);
    if (BValue borrowed = value.getIfBValue())
      EXPECT_EQ(CValue(borrowed), value.getIfCValue());
    if (LValue assignable = value.getIfLValue())
      EXPECT_EQ(CValue(assignable), value.getIfCValue());
  }
}

TEST_F(IRValuesTest, SingleKindAccessorsAnswerOnlyTheirKind) {
  // MRValue and MBValue would also accept this mutable reference, so the null answers below show
  // that the accessors go by the recorded kind and don't re-derive it from the type of the
  // reference.
  mlir::Value slot = valueOf(mutRef);
  AnyValue value = MLValue(slot);
  EXPECT_EQ(value.getIfMLValue().get(), slot);
  EXPECT_FALSE(value.getIfMRValue());
  EXPECT_FALSE(value.getIfMBValue());
  EXPECT_FALSE(value.getIfPValue());
  EXPECT_FALSE(value.getIfRLValue());
  EXPECT_EQ(value.getIfLValue().getIfMLValue().get(), slot);

  // A compile-time value belongs to the owned as well as the borrowed category, so it has to
  // survive the trip through either view. It is still not a register value, though it has no
  // memory either.
  PValue p(intValue(7));
  EXPECT_EQ(AnyValue(p).getIfPValue(), p);
  EXPECT_EQ(RValue(p).getIfPValue(), p);
  EXPECT_EQ(BValue(p).getIfPValue(), p);
  EXPECT_FALSE(AnyValue(p).getIfSRValue());
}

TEST_F(IRValuesTest, NullPayloadsAreTheNullValue) {
  // The wrapper folds an empty payload into the null value, whatever C++ type carried it. The raw
  // variant doesn't: in the numbering test `Storage(PValue())` still has index 1. Code that fills
  // the storage directly would bypass this folding.
  EXPECT_TRUE(AnyValue(PValue(mlir::TypedAttr())).isNull());
  EXPECT_TRUE(AnyValue(PValue(mlir::Type())).isNull());
  EXPECT_TRUE(AnyValue(mlir::Attribute()).isNull());
  EXPECT_TRUE(AnyValue(mlir::Type()).isNull());
  EXPECT_TRUE(AnyValue(ASTType()).isNull());
  EXPECT_TRUE(CValue(mlir::Attribute()).isNull());
  EXPECT_TRUE(RValue(mlir::Type()).isNull());
  EXPECT_TRUE(CValue(MLValue()).isNull());
  EXPECT_TRUE(LValue(DLValue()).isNull());
  EXPECT_TRUE(AnyValue(OverloadSetUValue()).isNull());
  EXPECT_TRUE(AnyValue(InitializerUValue()).isNull());
  // The factories pass null through, so a caller may chain them and test the result once. Calling
  // the PMBValue or PMRValue constructor with an attribute of the wrong sort aborts instead.
  EXPECT_FALSE(PMBValue::getFromPValue(PValue()));
  EXPECT_FALSE(PMRValue::getFromPValue(PValue()));
  // The null value has no type and no MLIR value.
  EXPECT_FALSE(CValue().getType());
  EXPECT_FALSE(CValue().getRValueType());
  EXPECT_FALSE(AnyValue().getRValueTypeIfResolvable());
  EXPECT_FALSE(CValue().getMlirValue());
  EXPECT_FALSE(AnyValue().getIfTypeValue());
}

TEST_F(IRValuesTest, AttributesAndTypesBecomeCompileTimeValues) {
  // An integer constant is a PValue like a type is, so the kind alone doesn't tell them apart.
  // getIfTypeValue() does: it is null here and gives i64 for the type values in the loop below.
  mlir::TypedAttr three = intValue(3);
  AnyValue fromAttr(three);
  EXPECT_EQ(fromAttr.getKind(), IRValueKind::PValue);
  EXPECT_EQ(fromAttr.getIfPValue().get(), three);
  EXPECT_EQ(CValue(three).getType(), ASTType(i64));
  EXPECT_FALSE(fromAttr.getIfTypeValue());

  // A type is a type value typed by its meta type, and denotes the type.
  for (AnyValue value : {AnyValue(i64), AnyValue(ASTType(i64))}) {
    PValue p = value.getIfPValue();
    ASSERT_TRUE(p);
    EXPECT_TRUE(llvm::isa<TypeParamAttr>(p.get()));
    // Two levels must not be mixed up: getType() is the type of the type value, which is the meta
    // type of i64, while getIfTypeValue() is i64 itself. Using one for the other would treat a
    // type as an instance of it.
    EXPECT_EQ(p.getType(), ASTType(ASTType(i64).extractMetaType()));
    EXPECT_EQ(p.getIfTypeValue(), i64);
    EXPECT_EQ(value.getIfTypeValue(), i64);
  }
  EXPECT_EQ(PValue(i64).get(), ASTType(i64).getPValue());
}

TEST_F(IRValuesTest, AnUntypedAttributeIsAnInternalError) {
  // UnitAttr is a real attribute but carries no type, so it can't become a PValue. This differs
  // from a null attribute, which is accepted as the null value. The abort happens in a child
  // process, so the test carries on afterwards.
  EXPECT_DEATH(AnyValue(mlir::UnitAttr::get(&context)),
               "invalid value attribute");
}

//===----------------------------------------------------------------------===//
// Invariants
//===----------------------------------------------------------------------===//

TEST_F(IRValuesTest, MemoryKindsCheckTheirReference) {
  mlir::Value mut = valueOf(mutRef), imm = valueOf(immRef),
              param = valueOf(paramRef), scalar = valueOf(i64),
              mutOfScalar = valueOf(mutRef);
  // Braces are needed in these statements: `MRValue(imm);` with parentheses would be parsed as the
  // declaration of a new variable named `imm`, and the constructor under test would not see the
  // reference.
  EXPECT_DEATH(MRValue{imm},
               "MRValue can only be used for a mutable reference");
  // A reference whose mutability is still a parameter is rejected like an immutable one: being
  // possibly mutable is not enough for a kind that owns or assigns through it.
  EXPECT_DEATH(MRValue{param},
               "MRValue can only be used for a mutable reference");
  EXPECT_DEATH(MLValue{imm},
               "MLValue can only be used for a mutable reference");
  EXPECT_DEATH(MLValue{scalar},
               "MLValue can only be used for a mutable reference");
  // RLValue makes two checks, and these two lines tell them apart. Here the outer reference is
  // immutable, so the first check fails although the element is a reference. `mutOfScalar` passes
  // that one, being mutable, and fails the second because its element is i64.
  EXPECT_DEATH(RLValue{valueOf(RefType::getAnyOrigin(immRef, false))},
               "RLValue can only be used for a mutable reference");
  EXPECT_DEATH(RLValue{mutOfScalar}, "RLValue should be ref of ref");
  EXPECT_DEATH(MBValue{scalar}, "MBValue can only be used for a reference");
  // MBPValue is the narrowest of the borrowed memory kinds: a reference of known mutability is
  // refused in both directions. MBValue takes all three, as shown below.
  EXPECT_DEATH(MBPValue{mut}, "MBPValue can only be used for a parametric "
                              "mutability reference");
  EXPECT_DEATH(MBPValue{imm}, "MBPValue can only be used for a parametric "
                              "mutability reference");
  // Both mutabilities are borrowable memory; registers carry no check.
  EXPECT_TRUE(MBValue(mut));
  EXPECT_TRUE(MBValue(imm));
  EXPECT_TRUE(MBValue(param));
  // A value of reference type may sit in a register kind, and is then treated as a plain value
  // that happens to be a reference. The kind, not the type, decides whether the reference is
  // looked through.
  EXPECT_TRUE(SRValue(mut));
  EXPECT_TRUE(SBValue(scalar));
}

TEST_F(IRValuesTest, ComptimeMemoryKindsCheckTheirAttribute) {
  PValue p(intValue(5));
  PMBValue pmb = PMBValue::getFromPValue(p);
  PMRValue pmr = PMRValue::getFromPValue(p);
  // The value in memory of a compile-time origin of that mutability, in
  // address space 0.
  for (auto [attr, isMutable] :
       {std::pair(pmb.get(), false), std::pair(pmr.get(), true)}) {
    // The attribute wraps the original constant together with a reference type. The value stays
    // reachable through getValue(), and the reference type supplies the element type, origin and
    // address space checked here.
    auto store = llvm::dyn_cast<StoreToMemAttr>(attr);
    ASSERT_TRUE(store);
    EXPECT_EQ(store.getValue(), p.get());
    auto ref = llvm::cast<RefType>(store.getType());
    EXPECT_EQ(ref.getElementType(), i64);
    EXPECT_EQ(ref.getOrigin(), ComptimeOriginAttr::get(&context, isMutable));
    EXPECT_TRUE(ref.isDefaultAddrSpace());
  }

  struct Row {
    mlir::TypedAttr attr;
    const char *pmbText, *pmrText;
  };
  mlir::Type anyMut = mutRef, anyImm = immRef;
  // Each row gets one check further than the one before. The plain constant is no memory value,
  // the second has the type i64 instead of a reference, and the last two are references with the
  // wrong origin. For PMBValue the `anyMut` row has the wrong mutability too and still reports the
  // origin, so the origin is checked first.
  const Row rows[] = {
      {p.get(), "PMBValue can only be used for a comptime memory value",
       "PMRValue can only be used for a comptime memory value"},
      {StoreToMemAttr::get(p.get(), i64), "PMBValue should be a ref",
       "PMRValue should be a ref"},
      {StoreToMemAttr::get(p.get(), anyImm),
       "PMBValue should have a comptime origin",
       "PMRValue should have a comptime origin"},
      {StoreToMemAttr::get(p.get(), anyMut),
       "PMBValue should have a comptime origin",
       "PMRValue should have a comptime origin"},
  };
  for (const Row &row : rows) {
    EXPECT_DEATH(PMBValue{row.attr}, row.pmbText);
    EXPECT_DEATH(PMRValue{row.attr}, row.pmrText);
  }
  // With attribute form, reference type and origin right, mutability is all that separates the two
  // kinds. Swapping their attributes therefore reaches the last check in each constructor.
  EXPECT_DEATH(PMBValue{pmr.get()}, "PMBValue should be immutable");
  EXPECT_DEATH(PMRValue{pmb.get()}, "PMRValue should be mutable");
}

//===----------------------------------------------------------------------===//
// Type queries and accessors
//===----------------------------------------------------------------------===//

TEST_F(IRValuesTest, AReferenceIsClassifiedByItsMutabilityAlone) {
  struct Row {
    RefType type;
    IRValueKind kind;
  };
  for (const Row &row :
       {Row{paramRef, IRValueKind::MBPValue}, Row{immRef, IRValueKind::MBValue},
        Row{mutRef, IRValueKind::MLValue}}) {
    mlir::Value ref = valueOf(row.type);
    // The mapping is a default, not the sole option: a mutable reference becomes an MLValue here
    // although MRValue and MBValue would accept it as well. Code that means to hand over ownership
    // has to build the MRValue itself, as the reference doesn't record that.
    CValue value = CValue::getMValueForRef(ref);
    EXPECT_EQ(value.getKind(), row.kind);
    EXPECT_EQ(value.getMValueReference(), ref);
    EXPECT_EQ(value.getRValueType(), ASTType(i64));
  }
  EXPECT_DEATH(CValue::getMValueForRef(valueOf(i64)),
               "invalid use of non-MValue");
}

TEST_F(IRValuesTest, TypesOfEachKind) {
  PValue p(intValue(5));
  mlir::Value scalar = valueOf(i64), mut = valueOf(mutRef),
              slot = valueOf(refOfRef);
  PMBValue pmb = PMBValue::getFromPValue(p);
  mlir::Type pmbType = pmb.get().getType();
  struct Row {
    CValue value;
    mlir::Type type, rvalueType;
  };
  // getType() is the type of the carrier and getRValueType() that of the content. They agree for
  // i64 in a register, for the constant and for the deferred l-value. For memory kinds the first
  // is the reference and the second its element, so an MLValue of `mutRef` gives `mutRef` and i64.
  const Row rows[] = {
      {p, i64, i64},
      {SRValue(scalar), i64, i64},
      {SBValue(scalar), i64, i64},
      {MRValue(mut), mutRef, i64},
      {MLValue(mut), mutRef, i64},
      {MBValue(mut), mutRef, i64},
      {MBPValue(valueOf(paramRef)), paramRef, i64},
      {pmb, pmbType, i64},
      {PMRValue::getFromPValue(p), PMRValue::getFromPValue(p).get().getType(),
       i64},
      {makeDLValue(i64), i64, i64},
      // The content of a reference binding's slot is the bound reference.
      {RLValue(slot), refOfRef, immRef},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(static_cast<int>(row.value.getKind()));
    EXPECT_EQ(row.value.getType(), ASTType(row.type));
    EXPECT_EQ(row.value.getRValueType(), ASTType(row.rvalueType));
    EXPECT_EQ(AnyValue(row.value).getRValueTypeIfResolvable(),
              ASTType(row.rvalueType));
    // The narrower views are asked again because converting to them must not change either answer;
    // an MRValue seen as an RValue still has the reference as its type.
    if (RValue owned = row.value.getIfRValue()) {
      EXPECT_EQ(owned.getType(), ASTType(row.type));
      EXPECT_EQ(owned.getRValueType(), ASTType(row.rvalueType));
    }
    if (BValue borrowed = row.value.getIfBValue())
      EXPECT_EQ(borrowed.getRValueType(), ASTType(row.rvalueType));
  }
  // As an l-value a reference binding is the location it designates.
  EXPECT_EQ(LValue(RLValue(slot)).getRValueType(), ASTType(i64));
  // These kinds give i64 in both views. RLValue is the exception: as a CValue its content is
  // `immRef`, one layer below `refOfRef`, but as an LValue it gives i64, two layers down. The view
  // chosen before asking for the type therefore matters.
  EXPECT_EQ(LValue(MLValue(mut)).getRValueType(), ASTType(i64));
  EXPECT_EQ(LValue(makeDLValue(i64)).getRValueType(), ASTType(i64));
}

TEST_F(IRValuesTest, MlirValueAccessors) {
  PValue p(intValue(5));
  mlir::Value scalar = valueOf(i64), mut = valueOf(mutRef),
              imm = valueOf(immRef), param = valueOf(paramRef),
              slot = valueOf(refOfRef);
  // Kinds without an MLIR value answer null, never an error.
  for (CValue value :
       {CValue(p), CValue(PMBValue::getFromPValue(p)),
        CValue(PMRValue::getFromPValue(p)), CValue(makeDLValue(i64))})
    EXPECT_FALSE(value.getMlirValue());

  for (CValue value : {CValue(SRValue(scalar)), CValue(SBValue(scalar))}) {
    EXPECT_EQ(value.getMlirValue(), scalar);
    // getMlirValue() answers for registers and references alike, whereas getSValueRegister()
    // insists on a register kind and aborts on an MLValue, as the end of this test shows.
    EXPECT_EQ(value.getSValueRegister(), scalar);
  }
  struct Row {
    CValue value;
    mlir::Value ref;
  };
  for (const Row &row :
       {Row{MRValue(mut), mut}, Row{MLValue(mut), mut}, Row{MBValue(imm), imm},
        Row{MBPValue(param), param}, Row{RLValue(slot), slot}}) {
    EXPECT_EQ(row.value.getMlirValue(), row.ref);
    EXPECT_EQ(row.value.getMValueReference(), row.ref);
    EXPECT_EQ(row.value.getMValueType(), row.ref.getType());
  }
  // A compile-time memory value has a reference type but no MLIR value that is the reference. The
  // type is read from its attribute, so this query works where getMValueReference() doesn't.
  EXPECT_EQ(CValue(PMBValue::getFromPValue(p)).getMValueType(),
            PMBValue::getFromPValue(p).get().getType());

  // isMValue() is true for PMBValue and PMRValue, so testing it is not enough before calling
  // getMValueReference(); these two kinds have to be ruled out first. The parentheses are escaped
  // because the expected text is matched as a regular expression.
  EXPECT_DEATH(CValue(PMBValue::getFromPValue(p)).getMValueReference(),
               "getMValueReference\\(\\) doesn't work on PMBValue or PMRValue");
  EXPECT_DEATH(CValue(PMRValue::getFromPValue(p)).getMValueReference(),
               "getMValueReference\\(\\) doesn't work on PMBValue or PMRValue");
  EXPECT_DEATH(CValue(SRValue(scalar)).getMValueReference(),
               "invalid use of non-MValue");
  EXPECT_DEATH(CValue(p).getMValueType(), "invalid use of non-MValue");
  EXPECT_DEATH(CValue(MLValue(mut)).getSValueRegister(),
               "invalid use of non-SValue");
}

TEST_F(IRValuesTest, TypeValuesOfConcreteValues) {
  auto foo = llvm::cast<LIT::StructType>(parse("!lit.struct<@Foo>"));
  // The meta type is the type of a value that denotes `foo`. A run-time value of this type has no
  // constant behind it, but its type alone says which struct is meant.
  mlir::Type fooMeta = MetaType::get(foo);
  // A register or a memory value whose r-value type is a struct's meta type
  // stands for that struct.
  EXPECT_EQ(CValue(SRValue(valueOf(fooMeta))).getIfTypeValue(), foo);
  // The value's own type is a reference, so the lookup has to go through the r-value type. Asking
  // getType() would find the reference instead of the meta type.
  EXPECT_EQ(CValue(MLValue(valueOf(RefType::getAnyOrigin(fooMeta, true))))
                .getIfTypeValue(),
            foo);
  EXPECT_FALSE(CValue(SRValue(valueOf(i64))).getIfTypeValue());
  EXPECT_EQ(CValue(PValue(foo)).getIfTypeValue(), foo);
  EXPECT_FALSE(CValue(PValue(intValue(1))).getIfTypeValue());
}

//===----------------------------------------------------------------------===//
// Shared payloads
//===----------------------------------------------------------------------===//

TEST_F(IRValuesTest, DeferredLValuesAreSharedByTheirHandles) {
  // Declared outside the inner block because the object writes to it when the handles of that
  // block are destroyed.
  bool destroyed = false;
  {
    DLValue first = makeDLValue(i64, &destroyed);
    BaseDLValue *object = first.get();
    EXPECT_EQ(object->getNumReferences(), 1u);
    {
      AnyValue copy = first;
      LValue view = copy.getIfLValue();
      // The three references are `first`, `copy` and `view`. Taking a view adds a reference of its
      // own, so a view keeps the object alive even if the value it came from is reset. When the
      // two inner handles go, the count returns to 1.
      EXPECT_EQ(object->getNumReferences(), 3u);
      EXPECT_EQ(view.getIfDLValue().get(), object);
    }
    EXPECT_EQ(object->getNumReferences(), 1u);
    DLValue second;
    second = first;
    EXPECT_EQ(object->getNumReferences(), 2u);
    // Assigning a handle to itself or to a handle of the same object keeps
    // the object.
    second = *&second;
    // Both handles already name the same object, so the count has to end at 2 again: one reference
    // taken and one released, in whatever order.
    second = first;
    EXPECT_EQ(object->getNumReferences(), 2u);
    // `second` becomes the sole owner and must keep the object usable. The flag may change only
    // once the block ends and `second` is destroyed too.
    first = DLValue();
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(second.getType(), ASTType(i64));
  }
  EXPECT_TRUE(destroyed);
}

TEST_F(IRValuesTest, AnOverloadSetIsSharedByItsCopies) {
  ASTDecl *f = addCandidate("f");
  bool receiverGone = false;
  {
    OverloadSet set("f", {f}, CallSyntax::kDirectCall);
    // The set has no destruction hook of its own, so a receiver that reports its end stands in for
    // one: it goes when the set that owns it goes.
    set.selfValue.ir = makeDLValue(i64, &receiverGone);
    // Moving matters to what is tested: a receiver still held by the local `set` would live until
    // the block ends and could hide an early release of the shared set.
    OverloadSetUValue first = OverloadSetUValue::create(std::move(set));
    {
      AnyValue copy = first;
      OverloadSetUValue again;
      again = copy.getIfOverloadSetUValue();
      // Addresses are compared, not contents, to show that copies share one set. A change made
      // through one handle would be visible through the others.
      EXPECT_EQ(&again.getOverloadSet(), &first.getOverloadSet());
      EXPECT_EQ(again, first);
    }
    AnyValue kept = first;
    first = OverloadSetUValue();
    EXPECT_FALSE(receiverGone);
    EXPECT_EQ(kept.getIfOverloadSetUValue().getOverloadSet().getBaseName(),
              "f");
  }
  // The last handle destroys the set, and with it its receiver.
  EXPECT_TRUE(receiverGone);
}

TEST_F(IRValuesTest, AnOverloadSetHoldsResolvedCandidates) {
  // Without the call in addCandidate() that raises the resolvedness, the declaration is still too
  // raw. The constructor refuses it, so candidates have to be resolved before the set is built.
  ASTDecl *unparsed = addFn("u", file);
  EXPECT_DEATH(OverloadSet("u", {unparsed}, CallSyntax::kDirectCall),
               "Overload set must contain fully resolved declarations");
}

TEST_F(IRValuesTest, ANullHandleHasNoPayload) {
  // A default-constructed handle may be tested and wrapped, as the null-payload test does, but
  // reaching for its payload aborts. Callers of getIfOverloadSetUValue() and its like have to
  // check the result first.
  EXPECT_DEATH((void)OverloadSetUValue().getOverloadSet(), "null RCRef");
  EXPECT_DEATH((void)InitializerUValue().getOperands(), "null RCRef");
}

TEST_F(IRValuesTest, AnOverloadSetOfOneFunctionHasItsType) {
  ASTDecl *f = addCandidate("f");
  ASTDecl *g = addCandidate("g");
  // Computes the expected type independently of the overload set: that of the literal naming `f`
  // with no parameters bound. The set must report the same type before any call has chosen a
  // candidate.
  mlir::TypedAttr literal = getFuncLiteralGenerator(
      f->getOpAs<FnOp>(), state->getEvaluationContext(), {}, llvm::BitVector());
  ASSERT_TRUE(literal);

  AnyValue single =
      OverloadSetUValue::create(OverloadSet("f", {f}, CallSyntax::kDirectCall));
  EXPECT_EQ(single.getRValueTypeIfResolvable(), ASTType(literal.getType()));
  EXPECT_FALSE(single.getIfTypeValue());

  // With two candidates the type depends on which is chosen, so the answer is null rather than the
  // type of the first.
  AnyValue two = OverloadSetUValue::create(
      OverloadSet("f", {f, g}, CallSyntax::kDirectCall));
  EXPECT_FALSE(two.getRValueTypeIfResolvable());

  OverloadSet method("f", {f}, CallSyntax::kDirectCall);
  // Still one candidate, so the receiver is the sole difference from `single`. With a self value
  // attached, the type of the bare function no longer describes the value, and the query gives
  // null.
  method.selfValue.ir = PValue(intValue(1));
  AnyValue bound = OverloadSetUValue::create(std::move(method));
  EXPECT_FALSE(bound.getRValueTypeIfResolvable());
}

//===----------------------------------------------------------------------===//
// Printing
//===----------------------------------------------------------------------===//

TEST_F(IRValuesTest, PrintingShowsThePayloadAndDumpTheKind) {
  PValue p(intValue(5));
  PMBValue pmb = PMBValue::getFromPValue(p);
  PMRValue pmr = PMRValue::getFromPValue(p);
  mlir::Value scalar = valueOf(i64), mut = valueOf(mutRef),
              imm = valueOf(immRef), param = valueOf(paramRef),
              slot = valueOf(refOfRef);
  struct Row {
    CValue value;
    std::string prefix, payload;
  };
  const Row rows[] = {
      {p, "P: ", printedMlir(p.get())},
      {SRValue(scalar), "SR: ", printedMlir(scalar)},
      {MRValue(mut), "MR: ", printedMlir(mut)},
      {SBValue(scalar), "SB: ", printedMlir(scalar)},
      {MBPValue(param), "MBP: ", printedMlir(param)},
      {pmb, "PMB: ", printedMlir(pmb.get())},
      {pmr, "PMR: ", printedMlir(pmr.get())},
      {MBValue(imm), "MB: ", printedMlir(imm)},
      {makeDLValue(i64), "DLV ", "test-dlvalue"},
      {MLValue(mut), "ML: ", printedMlir(mut)},
      {RLValue(slot), "RL: ", printedMlir(slot)},
  };
  // The expected payloads come from printing the wrapped attribute or value directly, so the rows
  // pin down just what these classes add: nothing for `<<`, and the kind prefix plus a newline for
  // dump(). The deferred l-value prints through its own virtual print(), and its prefix has no
  // colon.
  for (const Row &row : rows) {
    SCOPED_TRACE(row.prefix);
    EXPECT_EQ(printed(row.value), row.payload);
    EXPECT_EQ(dumped(row.value), row.prefix + row.payload + "\n");
  }
  // The null value ends its own line, and the dump one more.
  EXPECT_EQ(printed(AnyValue()), "<NULL IR Value>\n");
  EXPECT_EQ(dumped(CValue()), "<NULL IR Value>\n\n");
}

TEST_F(IRValuesTest, AnOverloadSetPrintsItsNameCountAndDump) {
  ASTDecl *f = addCandidate("f");
  ASTDecl *g = addCandidate("g");
  AnyValue value = OverloadSetUValue::create(
      OverloadSet("f", {f, g}, CallSyntax::kDirectCall));

  ::testing::internal::CaptureStderr();
  // The dumps of the two declarations are recorded beforehand because the expected text of the set
  // contains them, and a second capture can't be opened while the set is being printed.
  f->dump();
  std::string fDump = ::testing::internal::GetCapturedStderr();
  ::testing::internal::CaptureStderr();
  g->dump();
  std::string gDump = ::testing::internal::GetCapturedStderr();

  // The set's own dump goes to the error stream whatever the stream.
  ::testing::internal::CaptureStderr();
  std::string text = printed(value);
  std::string errors = ::testing::internal::GetCapturedStderr();
  // Printing splits its output: the summary line goes to the given stream and the details to the
  // error stream. A caller that prints into a string therefore gets the name and count only, here
  // for two candidates.
  EXPECT_EQ(text, "\"f\" 2 candidates.\n");
  EXPECT_EQ(errors, "OverloadSet{ f base name,  functions:\n\t" + fDump +
                        "\n\t" + gDump +
                        "\nno bound params, direct_call call syntax\n}\n");

  ::testing::internal::CaptureStderr();
  value.dump();
  // dump() writes to the error stream itself, so both parts now end up in one capture, the summary
  // first and the details after it.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "OverloadSetUValue: " + text + errors + "\n");

  ::testing::internal::CaptureStderr();
  // An empty candidate list passes the resolvedness check. Each candidate adds a tab, its dump and
  // a newline, so with none the parameter line follows `functions:` directly. The erroneous mark
  // is appended after the call syntax.
  OverloadSet("h", {}, CallSyntax::kMethodCall, /*isErroneous=*/true).dump();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "OverloadSet{ h base name,  functions:\nno bound params, "
            "method_call call syntax, "
            "<ERRONEOUS>\n}\n");
}

TEST_F(IRValuesTest, AnInitializerLiteralIsSharedByItsCopies) {
  using Syntax = InitializerUValue::Syntax;
  bool elementGone = false;
  {
    InitializerUValue first = InitializerUValue::create(
        Syntax::ListLiteral,
        literalOperands({makeDLValue(i64, &elementGone), PValue(intValue(2))}));
    EXPECT_EQ(first.getSyntax(), Syntax::ListLiteral);
    EXPECT_EQ(first.getOperands().size(), 2u);
    // The address serves as the identity of the shared operands. It must stay the same through
    // each copy, and also after the handle that created them is cleared.
    const CallOperands *payload = &first.getOperands();
    AnyValue kept = first;
    {
      InitializerUValue again;
      again = kept.getIfInitializerUValue();
      EXPECT_EQ(&again.getOperands(), payload);
      EXPECT_EQ(again.getSyntax(), Syntax::ListLiteral);
    }
    first = InitializerUValue();
    EXPECT_FALSE(elementGone);
    EXPECT_EQ(&kept.getIfInitializerUValue().getOperands(), payload);
    // A literal has no type of its own until its context gives one.
    EXPECT_FALSE(kept.getRValueTypeIfResolvable());
    EXPECT_FALSE(kept.getIfTypeValue());
  }
  // The last handle destroys the operands, and with them their values.
  EXPECT_TRUE(elementGone);
}

TEST_F(IRValuesTest, AnInitializerLiteralPrintsItsSyntaxAndOperands) {
  using Syntax = InitializerUValue::Syntax;
  struct Row {
    Syntax syntax;
    const char *text;
  };
  for (Row row : {Row{Syntax::SliceLiteral, "[SliceLiteral]:"},
                  Row{Syntax::ListLiteral, "[ListLiteral]:"},
                  Row{Syntax::DictLiteral, "[DictLiteral]:"},
                  Row{Syntax::SetInitLiteral, "[SetInitLiteral]:"}}) {
    InitializerUValue literal = InitializerUValue::create(
        row.syntax, literalOperands({PValue(intValue(1))}));
    // Taking the operand text from the operands' own printer leaves the bracketed syntax tag as
    // the thing under test. dump() then puts the class name straight before that tag, with no
    // separator.
    std::string operands;
    llvm::raw_string_ostream os(operands);
    os << literal.getOperands();
    EXPECT_EQ(printed(literal), row.text + operands);
    ::testing::internal::CaptureStderr();
    AnyValue(literal).dump();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "InitializerUValue" + printed(literal) + "\n");
  }
}

TEST_F(IRValuesTest, ASliceLiteralHasThreeOperands) {
  // create() accepts the two operands without complaint; the count is checked when the default
  // type is asked for, since that reads the step. A part left out in the source still needs an
  // operand in its place.
  InitializerUValue slice = InitializerUValue::create(
      InitializerUValue::Syntax::SliceLiteral,
      literalOperands({PValue(intValue(1)), PValue(intValue(2))}));
  EXPECT_DEATH((void)slice.getDefaultType(*state),
               "slice literal must have start, stop and step");
}

/// A hand-built `std` with the builtin slice module and the collections.
class InitializerDefaultTypeTest : public IRValuesTest {
protected:
  void SetUp() override {
    // Set before the base set-up because that one runs start(); a later assignment would come
    // after the front end has been started.
    enableBuiltins = true;
    IRValuesTest::SetUp();
    ASTDecl *stdDecl = state->createPackage("/nowhere/std", "std");
    addModule("prelude", stdDecl);
    ModuleSpec spec{
        "builtin", "/nowhere/builtin", ModuleSpec::Kind::SourcePackage, {}};
    // `builtin` is a package nested in `std`, not a module, so that `builtin_slice` can be placed
    // inside it. The two slice structs go there, while the other three go into `std`'s
    // `collections` module.
    ASTDecl *builtin =
        state->createPackageState(std::move(spec), stateOf(stdDecl), {}).decl;
    ASTDecl *slices = addModule("builtin_slice", builtin);
    ASTDecl *collections = addModule("collections", stdDecl);
    for (llvm::StringRef sliceName : {"Slice", "ContiguousSlice"})
      types[sliceName] = typeOf(addStruct(sliceName, slices));
    for (llvm::StringRef collection : {"Array", "Dict", "Set"})
      types[collection] = typeOf(addStruct(collection, collections));
  }

  // `decl` must be a package or module known to the state, as the result is dereferenced without a
  // check. Here it is used on declarations that were just created as such.
  ModuleState &stateOf(ASTDecl *decl) { return *state->getModuleState(decl); }
  ASTDecl *addModule(llvm::StringRef moduleName, ASTDecl *parent) {
    return state
        ->createFileModuleState(name(moduleName), stateOf(parent),
                                mlir::UnknownLoc::get(&context), at(10), {}, {},
                                std::nullopt)
        .decl;
  }
  // Binds an empty parameter list, which fits because the structs made here declare no parameters.
  static ASTType typeOf(ASTDecl *decl) {
    return ASTType(decl->getOpAs<StructDeclOp>().bindReference({}));
  }

  llvm::StringMap<ASTType> types;
};

TEST_F(InitializerDefaultTypeTest, ALiteralDefaultsToItsLibraryType) {
  using Syntax = InitializerUValue::Syntax;
  PValue none(state->getNoneAttr());
  PValue one(intValue(1));
  struct Row {
    Syntax syntax;
    llvm::SmallVector<AnyValue> operands;
    const char *typeName;
  };
  // The third operand decides between the slice types. In {one, none, one} the None is the stop,
  // so the result is still `Slice`. A step that is the null value isn't None either and also gives
  // `Slice`.
  const Row rows[] = {
      // Only a step that is the compile-time None makes a contiguous slice.
      {Syntax::SliceLiteral, {one, one, none}, "ContiguousSlice"},
      {Syntax::SliceLiteral, {one, none, one}, "Slice"},
      {Syntax::SliceLiteral, {none, none, AnyValue()}, "Slice"},
      {Syntax::ListLiteral, {one}, "Array"},
      {Syntax::ListLiteral, {}, "Array"},
      {Syntax::DictLiteral, {one, one}, "Dict"},
      {Syntax::SetInitLiteral, {}, "Set"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.typeName);
    InitializerUValue literal =
        InitializerUValue::create(row.syntax, literalOperands(row.operands));
    ASTType type = literal.getDefaultType(*state);
    EXPECT_EQ(type, types.lookup(row.typeName));
    // Looking up a missing name in the map gives a null type, which would equal a failed default
    // type. This check keeps such a pair of nulls from passing as a match.
    EXPECT_TRUE(type);
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(IRValuesTest, InitializerSyntaxNames) {
  using Syntax = InitializerUValue::Syntax;
  EXPECT_EQ(InitializerUValue::getSyntaxName(Syntax::SliceLiteral),
            "SliceLiteral");
  EXPECT_EQ(InitializerUValue::getSyntaxName(Syntax::ListLiteral),
            "ListLiteral");
  EXPECT_EQ(InitializerUValue::getSyntaxName(Syntax::DictLiteral),
            "DictLiteral");
  EXPECT_EQ(InitializerUValue::getSyntaxName(Syntax::SetInitLiteral),
            "SetInitLiteral");
  // The number is fixed along with the names, so an enumerator slipped in before this one would
  // show up here even if the names still matched.
  EXPECT_EQ(static_cast<uint32_t>(Syntax::SetInitLiteral), 3u);
}

/// Initializer literals meeting a type, or emitted with none expected.
class InitializerOperandsTest : public IRValuesTest {
protected:
  void SetUp() override {
    IRValuesTest::SetUp();
    // The emitter needs the file declaration and the module, which are there only after the base
    // set-up. That is why the member is an optional filled in here. New operations go to the end
    // of the module body.
    emitter.emplace(*file, mlir::OpBuilder::atBlockEnd(module->getBody()));
  }
  InitializerUValue literal(InitializerUValue::Syntax syntax,
                            llvm::ArrayRef<AnyValue> values) {
    return InitializerUValue::create(syntax, literalOperands(values));
  }
  /// The keywords of `operands` in order, "" for a positional one.
  static std::vector<std::string> keywords(const CallOperands &operands) {
    std::vector<std::string> result;
    for (const OperandValue &operand : operands.getOperands())
      result.push_back(operand.keyword ? operand.keyword.str() : "");
    return result;
  }

  std::optional<IREmitter> emitter;
};

TEST_F(InitializerOperandsTest, EachLiteralSyntaxAddsItsMarker) {
  using Syntax = InitializerUValue::Syntax;
  PValue one(intValue(1));
  struct Row {
    Syntax syntax;
    llvm::SmallVector<AnyValue> values;
    std::vector<std::string> keywords;
  };
  // The marker is a keyword operand added after the written ones, and it lets a constructor tell a
  // literal from an ordinary call with the same values. A list of two gives "", "",
  // `__list_literal__`; an empty list still gives the marker, so the operand list is never empty
  // in these rows.
  const Row rows[] = {
      {Syntax::SliceLiteral,
       {one, one, one},
       {"", "", "", "__slice_literal__"}},
      {Syntax::ListLiteral, {one, one}, {"", "", "__list_literal__"}},
      {Syntax::ListLiteral, {}, {"__list_literal__"}},
      {Syntax::DictLiteral, {one, one}, {"", "", "__dict_literal__"}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(InitializerUValue::getSyntaxName(row.syntax).str());
    InitializerUValue value = literal(row.syntax, row.values);
    ExprDest dest(ASTType(i64), EC_VarInitializer);
    // The result is a fresh operand list that takes over `dest`. The literal's own list must stay
    // untouched because its copies share it; adding the marker in place would add another one each
    // time the literal met a type.
    CallOperands operands =
        value.getOperandsForInferredType(ASTType(i64), dest, *emitter);
    // The destination moved into the operands; the stored ones keep none.
    EXPECT_FALSE(dest.isSpecified());
    EXPECT_TRUE(operands.getDest().isSpecified());
    EXPECT_FALSE(value.getOperands().getDest().isSpecified());
    EXPECT_EQ(operands.getSyntax(), CallSyntax::kTypeCall);
    EXPECT_EQ(operands.getExpr(), value.getOperands().getExpr());
    EXPECT_EQ(keywords(operands), row.keywords);
    const OperandValue &marker = operands.getOperands().back();
    // None is just a placeholder value here; the information is in the keyword. The marker uses
    // the literal's expression, so there is a source position for messages about it.
    EXPECT_EQ(marker.value.ir, AnyValue(PValue(state->getNoneAttr())));
    EXPECT_EQ(marker.value.expr, value.getOperands().getExpr());
    // The stored operands stay as written.
    EXPECT_EQ(value.getOperands().size(), row.values.size());
    // The call is not emitted in this test, so the destination now held by the operands is given
    // up explicitly instead of being filled.
    operands.getDest().resetForError(*emitter);
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(InitializerOperandsTest, BracedLiteralWithKeywordsIsAPlainInitializer) {
  CallOperands written = literalOperands({PValue(intValue(1))});
  // One keyword is enough to settle the meaning of the braces: neither a set nor an empty dict has
  // named entries. The operands come back as written, with no marker added.
  written.add(name("x"), {PValue(intValue(2)), written.getExpr()},
              ArgUnpackStyle::kKeyword);
  InitializerUValue value = InitializerUValue::create(
      InitializerUValue::Syntax::SetInitLiteral, std::move(written));
  ExprDest dest(ASTType(i64), EC_VarInitializer);
  CallOperands operands =
      value.getOperandsForInferredType(ASTType(i64), dest, *emitter);
  EXPECT_EQ(keywords(operands), (std::vector<std::string>{"", "x"}));
  operands.getDest().resetForError(*emitter);
}

TEST_F(InitializerOperandsTest, BracedLiteralNoTypeAcceptsFallsBackToPlain) {
  // A type without constructors takes neither the empty dict nor the set:
  // the destination comes back for the plain initializer each time.
  for (size_t count : {0u, 2u}) {
    llvm::SmallVector<AnyValue> values(count, PValue(intValue(1)));
    InitializerUValue value =
        literal(InitializerUValue::Syntax::SetInitLiteral, values);
    ExprDest dest(ASTType(i64), EC_VarInitializer);
    CallOperands operands =
        value.getOperandsForInferredType(ASTType(i64), dest, *emitter);
    // An unchanged count shows that the attempts left no marker behind. With 0 values both the
    // dict and the set reading are possible, with 2 the dict one is not, and each case ends in the
    // plain form.
    EXPECT_EQ(operands.size(), count);
    EXPECT_TRUE(operands.getDest().isSpecified());
    EXPECT_FALSE(dest.isSpecified());
    operands.getDest().resetForError(*emitter);
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(InitializerOperandsTest, LiteralsWithoutContextualTypeReport) {
  using Syntax = InitializerUValue::Syntax;
  PValue one(intValue(1));
  PValue none(state->getNoneAttr());
  struct Row {
    Syntax syntax;
    llvm::SmallVector<AnyValue> values;
    ExprContext context;
    const char *message;
  };
  // The last two rows use the same empty literal and differ only in context: for a default
  // argument the message suggests an explicit constructor call instead of the general text.
  const Row rows[] = {
      {Syntax::SliceLiteral,
       {one, one, none},
       EC_VarInitializer,
       "cannot emit slice expression without a contextual type"},
      {Syntax::ListLiteral,
       {},
       EC_VarInitializer,
       "cannot emit an empty list without a contextual type"},
      {Syntax::SetInitLiteral,
       {},
       EC_VarInitializer,
       "cannot emit initializer list without a contextual type"},
      {Syntax::SetInitLiteral,
       {},
       EC_DefaultArgument,
       "cannot infer initializer list type for default value from parametric "
       "type; use an explicit constructor call"},
  };
  for (const Row &row : rows) {
    // Each row is compared with the whole message list, so messages of the previous row have to go
    // first. The comparison also fails if a literal reports its error twice.
    messages.clear();
    ExprDest dest(row.context);
    EXPECT_FALSE(literal(row.syntax, row.values).emitAsCValue(*emitter, dest));
    EXPECT_EQ(messages, std::vector<std::string>{row.message});
    EXPECT_FALSE(dest.isSpecified());
  }
}

TEST_F(InitializerOperandsTest, ListElementFailureReportsOnlyItsError) {
  mlir::OpBuilder builder = mlir::OpBuilder::atBlockEnd(module->getBody());
  // The variable starts out with an unresolved type that its initializer is expected to supply.
  // Passing it as the destination makes the literal responsible for settling that type, on failure
  // too.
  auto var = VarDeclOp::create(builder, builder.getUnknownLoc(),
                               UnresolvedType::get(&context), "v", "v`0",
                               VarDeclKind::var);
  // An empty list as the element has no type to take.
  AnyValue inner = literal(InitializerUValue::Syntax::ListLiteral, {});
  InitializerUValue outer =
      literal(InitializerUValue::Syntax::ListLiteral, {inner});
  ExprDest dest(var, EC_VarInitializer);
  // The element fails first and has already reported why. The outer list must return null without
  // a message of its own, which would only repeat the cause.
  EXPECT_FALSE(outer.emitAsCValue(*emitter, dest));
  EXPECT_EQ(messages,
            std::vector<std::string>{
                "cannot emit an empty list without a contextual type"});
  EXPECT_FALSE(dest.isSpecified());
  // The pending variable is not left waiting for a type.
  EXPECT_TRUE(llvm::isa<TypeCheckErrorType>(var.getType().getElementType()));
}

TEST_F(InitializerOperandsTest, ListElementsThatDoNotMergeReportTheMerge) {
  // The same number 1 in two widths: i32 here and i64 from intValue(). The destination gives no
  // type, so the element type has to come from merging the elements, and no conversion joins these
  // two. The message names the types in list order.
  AnyValue small =
      PValue(mlir::IntegerAttr::get(mlir::IntegerType::get(&context, 32), 1));
  InitializerUValue list = literal(InitializerUValue::Syntax::ListLiteral,
                                   {PValue(intValue(1)), small});
  ExprDest dest(EC_VarInitializer);
  EXPECT_FALSE(list.emitAsCValue(*emitter, dest));
  EXPECT_EQ(messages,
            std::vector<std::string>{
                "value of type '__mlir_type.i64' is not compatible with value "
                "of type '__mlir_type.i32'"});
}

} // namespace
