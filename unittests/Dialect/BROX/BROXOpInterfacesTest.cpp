//===- BROXOpInterfacesTest.cpp - The brox operation interfaces -----------===//
//
// The interfaces are exercised through the small operations of
// TestBROXOps.td; the operations that check generator users against a
// concrete function, or hold conformances, are built under their dialect
// names without being registered.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXOpInterfaces.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/Dialect/Index/IR/IndexDialect.h"
#include "mlir/Dialect/Index/IR/IndexOps.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Dialect.h"
#include "mlir/IR/OpDefinition.h"
#include "mlir/IR/Verifier.h"
#include "mlir/Interfaces/FoldInterfaces.h"

#include "gtest/gtest.h"

#include "TestBROXDialect.h"

namespace Q::BROX::testing {
// A generator that does not list the declaration interface it builds on.
class BaselessGeneratorOp
    : public mlir::Op<BaselessGeneratorOp, mlir::OpTrait::ZeroOperands,
                      mlir::OpTrait::ZeroResults, mlir::OpTrait::OneRegion,
                      mlir::SymbolOpInterface::Trait,
                      GeneratorOpInterface::Trait> {
public:
  using Op::Op;
  // The prefix before the dot has to equal the namespace returned by BaselessDialect, since MLIR
  // ties an operation to its dialect by that prefix.
  static llvm::StringRef getOperationName() {
    return "test_brox_baseless.generator";
  }
  // Registration asks every op class for its inherent attribute names, so the hook has to exist
  // even when the list is empty.
  static llvm::ArrayRef<llvm::StringRef> getAttributeNames() { return {}; }
  // Region 0 exists because of the OneRegion trait, so no bounds check is needed here.
  mlir::Region &getBodyRegion() { return getOperation()->getRegion(0); }
};

// Registering the op is all the constructor does beyond the base setup, so merely loading this
// dialect into a context runs the interface check that MissingBaseStops expects to abort. Loading
// it in any other test would end the process.
class BaselessDialect : public mlir::Dialect {
public:
  explicit BaselessDialect(mlir::MLIRContext *context)
      : Dialect(getDialectNamespace(), context,
                mlir::TypeID::get<BaselessDialect>()) {
    addOperations<BaselessGeneratorOp>();
  }
  static llvm::StringRef getDialectNamespace() { return "test_brox_baseless"; }
};
} // namespace Q::BROX::testing

using namespace mlir;
using namespace Q::BROX;
using namespace Q::BROX::testing;

namespace {

// Each test gets a fresh module and a builder placed in its body. The context comes from the base
// fixture, which is constructed before these members and destroyed after them, so the builder and
// module never outlive it.
class BROXOpInterfacesTest : public Q::Testing::DialectTestFixture {
protected:
  BROXOpInterfacesTest() : builder(&context) {
    context.getOrLoadDialect<TestBROXDialect>();
    // Only the notes the verifiers attach themselves.
    context.printOpOnDiagnostic(false);
    module = ModuleOp::create(builder.getUnknownLoc());
    // The body is empty at this point, so its start is also its end. Ops created later through
    // this builder therefore follow one another in creation order.
    builder.setInsertionPointToStart(module->getBody());
  }

  // Locations are uniqued in the context, so two calls with the same name compare equal. Tests
  // rely on this to check that an op kept its location.
  Location loc(StringRef name) {
    return NameLoc::get(builder.getStringAttr(name));
  }

  /// An op of `name` with one region of one block, registered or not.
  Operation *createContainer(OpBuilder &at, StringRef name, StringRef symbol) {
    OperationState state(loc(name), name);
    // An empty symbol leaves the symbol name attribute off altogether instead of storing an empty
    // string.
    if (!symbol.empty())
      state.addAttribute(SymbolTable::getSymbolAttrName(),
                         at.getStringAttr(symbol));
    // The block is needed by inside(), which takes the front block of region 0. The op goes in at
    // the insertion point of the given builder, which stays in the enclosing block; nesting needs
    // a new builder from inside().
    state.addRegion()->emplaceBlock();
    return at.create(state);
  }

  // The op must have a first region holding at least one block. The result is a separate builder,
  // so the one that created the op keeps its own position.
  static OpBuilder inside(Operation *op) {
    return OpBuilder::atBlockBegin(&op->getRegion(0).front());
  }

  // Builds the type of a generator that declares no parameters and whose body is a function type
  // without inputs or results. The cast asserts that a generator over such a body is a
  // FuncTypeGeneratorType.
  FuncTypeGeneratorType funcGenType() {
    auto metadata = FnMetadataAttr::get(&context, {}, FnEffects::none,
                                        FnMetadataAttrInterface());
    auto args = PogListAttr::get(&context, {}, {}, ArgConvention::byref_error);
    auto body = FuncType::get(&context, builder.getFunctionType({}, {}),
                              metadata, args);
    return cast<FuncTypeGeneratorType>(
        GeneratorType::get(&context, {}, body, PogListAttr()));
  }

  // The symbol is just a reference and need not name an op in the module. An empty parameter list
  // makes the callee concrete for the verifier tests, a non-empty one makes it parametric; the
  // type is the same in both cases.
  SymbolConstantAttr symbolConstant(StringRef name,
                                    ArrayRef<TypedAttr> params) {
    return SymbolConstantAttr::get(&context,
                                   FlatSymbolRefAttr::get(&context, name),
                                   params, funcGenType());
  }

  // The position of the builder decides which ops enclose the user, which is what the verifier
  // looks at. The callee may be null.
  GenUserOp createGenUser(OpBuilder &at, TypedAttr callee, bool allowed,
                          TypeRange results = {}) {
    return GenUserOp::create(at, loc("user"), results, callee, allowed);
  }

  OpBuilder builder;
  // Owns every op the tests leave behind in the module body and erases them when the fixture goes
  // away.
  OwningOpRef<ModuleOp> module;
};

// The generator-user verifier over where the user sits and what it calls.
TEST_F(BROXOpInterfacesTest, GeneratorUserVerifier) {
  // None leaves the callee attribute null, Concrete and WithParams are symbol constants without
  // and with a parameter, and OtherValue is an index attribute that is no symbol constant at all.
  enum Callee { None, Concrete, WithParams, OtherValue };
  struct Case {
    const char *container; // "" for the module itself
    unsigned depth;        // ops between the container and the user
    Callee callee;
    bool allowed;
    const char *error; // "" when the op verifies
  };
  const char *onlyPre = "'test_brox.gen_user' op is only allowed in "
                        "generators pre-elaboration";
  const char *withParams =
      "'test_brox.gen_user' op cannot reference generator with input "
      "parameters from within a concrete 'brox.func'";
  // Inside brox.func a user passes with no callee, or with a concrete callee when allowed is set.
  // Clearing allowed gives the first error, and a parametric or non-symbol callee gives the second
  // even though allowed is set. The depth 3 rows show that the function is found through
  // intermediate ops, and the last three rows that neither rule applies in a generator or directly
  // in the module.
  const Case cases[] = {
      {"brox.func", 0, None, false, ""},
      {"brox.func", 0, Concrete, true, ""},
      {"brox.func", 0, Concrete, false, onlyPre},
      {"brox.func", 0, WithParams, true, withParams},
      {"brox.func", 0, OtherValue, true, withParams},
      {"brox.func", 3, Concrete, false, onlyPre},
      {"brox.func", 3, WithParams, true, withParams},
      {"brox.generator", 0, WithParams, false, ""},
      {"brox.generator", 0, Concrete, false, ""},
      {"", 0, WithParams, false, ""},
  };
  for (const Case &c : cases) {
    // The callee is printed as its enum number, so a parametric callee three levels down reads
    // "brox.func depth 3 callee 2".
    SCOPED_TRACE(std::string(c.container) + " depth " +
                 std::to_string(c.depth) + " callee " +
                 std::to_string(c.callee));
    // Works on a copy, so moving into nested blocks leaves the fixture's builder in the module
    // body for the next case.
    OpBuilder at = builder;
    // Stays null when the user sits directly in the module. The end of the loop then erases the
    // user itself; otherwise erasing the container takes the user and all nested ops with it, so
    // cases do not pile up.
    Operation *container = nullptr;
    if (*c.container) {
      container = createContainer(at, c.container, "f");
      at = inside(container);
    }
    // Each round creates an op inside the previous one and moves into it. Depth 3 gives brox.func,
    // then three nested test.nest ops, then the user in the innermost block.
    for (unsigned i = 0; i < c.depth; ++i)
      at = inside(createContainer(at, "test.nest", ""));
    TypedAttr callee;
    if (c.callee == Concrete)
      callee = symbolConstant("g", {});
    else if (c.callee == WithParams)
      callee = symbolConstant("g", {builder.getIndexAttr(1)});
    else if (c.callee == OtherValue)
      callee = builder.getIndexAttr(7);
    GenUserOp user = createGenUser(at, callee, c.allowed);

    std::vector<std::string> notes;
    std::vector<std::string> errors;
    {
      // Returning success marks the diagnostic as handled, so it goes no further. The enclosing
      // braces remove the handler before the results are checked.
      ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
        errors.push_back(diag.str());
        // Notes arrive attached to their error rather than as diagnostics of their own, so they
        // have to be collected from it here.
        for (Diagnostic &note : diag.getNotes())
          notes.push_back(note.str());
        return success();
      });
      // An empty error string in the table stands for an op that verifies, hence the test for a
      // leading zero character.
      EXPECT_EQ(succeeded(verify(user)), *c.error == 0);
    }
    if (*c.error == 0) {
      EXPECT_TRUE(errors.empty());
    } else {
      // Stops the test here when no error came, because the next line reads the first element.
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0], c.error);
      // This compares pointers, not text. It works because the table rows store this very
      // variable; a row spelling out the same message as a literal might not match.
      if (c.error == withParams) {
        // The exact count depends on op printing being off in the fixture. Otherwise MLIR would
        // add its own note showing the current operation.
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0], "within 'brox.func' @f");
      } else {
        EXPECT_TRUE(notes.empty());
      }
    }
    (container ? container : user.getOperation())->erase();
  }
}

// The note of a rejected user points at the enclosing function.
TEST_F(BROXOpInterfacesTest, GeneratorUserNoteIsAtTheFunction) {
  Operation *func = createContainer(builder, "brox.func", "outer");
  OpBuilder at = inside(func);
  GenUserOp user =
      createGenUser(at, symbolConstant("g", {builder.getIndexAttr(1)}), true);
  // Starts as a location the function cannot have, since its own is a name location. If the
  // verifier attached no note, the comparison at the end would fail.
  Location noteLoc = UnknownLoc::get(&context);
  ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
    for (Diagnostic &note : diag.getNotes())
      noteLoc = note.getLocation();
    return success();
  });
  EXPECT_TRUE(failed(verify(user)));
  EXPECT_EQ(noteLoc, func->getLoc());
}

// The default concretisation stores the callee and nothing else.
TEST_F(BROXOpInterfacesTest, DefaultConcretizeCalleeStoresOnlyTheCallee) {
  // The index callee is there to be replaced. The set flag and the two results of different types
  // are there so that any change to them would show.
  GenUserOp user = createGenUser(builder, builder.getIndexAttr(3), true,
                                 {builder.getIndexType(), builder.getI1Type()});
  SymbolConstantAttr concrete = symbolConstant("h", {});
  IRRewriter rewriter(&context);
  cast<GeneratorUserOpInterface>(user.getOperation())
      .concretizeCallee(rewriter, concrete);
  EXPECT_EQ(user.getCallee(), concrete);
  EXPECT_TRUE(user.getAllowed());
  ASSERT_EQ(user->getNumResults(), 2u);
  EXPECT_EQ(user->getResult(0).getType(), builder.getIndexType());
  EXPECT_EQ(user->getLoc(), loc("user"));
  // Catches a default that would record something extra on the op, such as a marker attribute.
  EXPECT_TRUE(user->getDiscardableAttrDictionary().empty());
}

// Linkage names: the explicit name when it is a string, null when it is
// another value, the symbol name otherwise.
TEST_F(BROXOpInterfacesTest, LinkageNames) {
  auto plain = ExportOp::create(builder, loc("e"), "sym", false);
  auto plainIface = cast<ExportInterface>(plain.getOperation());
  // With no explicit linkage name to consult, both getters hand back the symbol name attribute.
  EXPECT_EQ(plainIface.getLinkageNameAttr(), plain.getSymNameAttr());
  EXPECT_EQ(plainIface.getLinkageName(), plain.getSymNameAttr());

  struct Case {
    TypedAttr linkage;
    StringAttr expected;
  };
  StringAttr sym = builder.getStringAttr("named");
  StringAttr mangled = builder.getStringAttr("_Z5named");
  // The last row expects null and not "named": an explicit name that is not a string suppresses
  // the fallback to the symbol, so callers must be ready for a null linkage name.
  const Case cases[] = {
      {TypedAttr(), sym},
      {LinkageNameAttr::get(&context, mangled, builder.getBoolAttr(true)),
       mangled},
      {LinkageNameAttr::get(&context, builder.getIndexAttr(1),
                            builder.getBoolAttr(false)),
       StringAttr()},
  };
  for (const Case &c : cases) {
    auto named = NamedExportOp::create(builder, loc("n"), sym, c.linkage);
    EXPECT_EQ(cast<ExportInterface>(named.getOperation()).getLinkageName(),
              c.expected);
    // Erased in each round so that ops with the same symbol name do not gather in the module.
    named->erase();
  }
}

TEST_F(BROXOpInterfacesTest, ExportKindRoundTrips) {
  auto op = cast<ExportInterface>(
      ExportOp::create(builder, loc("e"), "sym", false).getOperation());
  // Pins the starting state, so the later check proves that the setter changed something.
  EXPECT_EQ(op.getExportKind(), ExportKind::not_exported);
  op.setExportKind(ExportKind::exported);
  EXPECT_EQ(op.getExportKind(), ExportKind::exported);
}

// The first conformance to the trait in block order, or null.
TEST_F(BROXOpInterfacesTest, LookupConformance) {
  // Two blocks are used so that the lookup has to continue past the first one to find its match.
  auto structOp = StructOp::create(builder, loc("s"));
  Block *first = &structOp.getBody().emplaceBlock();
  Block *second = &structOp.getBody().emplaceBlock();
  auto trait = [&](StringRef name) {
    return TraitSymbolAttr::get(&context,
                                FlatSymbolRefAttr::get(&context, name));
  };
  auto conformance = [&](Block *block, TraitSymbolAttr traitSymbol,
                         StringRef opName = "brox.conformance") {
    OperationState state(loc("c"), opName);
    // The trait is stored under the same attribute name for both op names, so the op name alone
    // tells a conformance from the brox.witness op.
    state.addAttribute("traitSymbol", traitSymbol);
    // The op is created detached; pushing it into the block hands over ownership.
    Operation *op = Operation::create(state);
    block->push_back(op);
    return op;
  };
  conformance(first, trait("Other"));
  // An op of another name holding the same trait is not a conformance.
  conformance(first, trait("Eq"), "brox.witness");
  // The first block holds Other and a brox.witness for Eq, so the search for Eq passes over both
  // and stops here. The duplicate after it must not win.
  Operation *inSecond = conformance(second, trait("Eq"));
  conformance(second, trait("Eq"));

  auto iface = cast<StructDeclInterface>(structOp.getOperation());
  EXPECT_EQ(iface.lookupConformance(trait("Eq")), inSecond);
  EXPECT_EQ(iface.lookupConformance(trait("Other")), &first->front());
  // No op holds Hash, and the lookup answers null instead of asserting.
  EXPECT_EQ(iface.lookupConformance(trait("Hash")), nullptr);
}

TEST_F(BROXOpInterfacesTest, LookupConformanceNeedsOneRegion) {
  GenUserOp user = createGenUser(builder, TypedAttr(), false);
  TraitSymbolAttr trait =
      TraitSymbolAttr::get(&context, FlatSymbolRefAttr::get(&context, "Eq"));
  // Calls the implementation function directly, because a cast to StructDeclInterface would be the
  // wrong way to hand it an op that is not a struct declaration. The death check runs in a child
  // process, so this process carries on.
  EXPECT_DEATH(Q::BROX::impl::lookupConformance(user, trait),
               "conformance lookup needs a struct declaration");
}

// The default scan: result types, entry-block argument types, then the whole
// attribute dictionary once, inherent attributes included.
TEST_F(BROXOpInterfacesTest, DefaultParameterUseScan) {
  // Every source of uses gets its own recognisable value: i8 for the result, f32 for the block
  // argument, 4 for the inherent attribute, and below a discardable unit attribute.
  auto use =
      ParamUseOp::create(builder, loc("u"), TypeRange{builder.getI8Type()},
                         builder.getIndexAttr(4));
  use.getBody().emplaceBlock().addArgument(builder.getF32Type(), loc("arg"));
  use->setAttr("extra", builder.getUnitAttr());
  auto iface = cast<ParamOpInterface>(use.getOperation());
  EXPECT_FALSE(iface.isImplicitlyParametric());

  std::vector<std::string> seen;
  iface.collectParameterUses(
      [&](Attribute attr) {
        seen.push_back("attr " + Q::Testing::printed(attr));
      },
      [&](Type type) { seen.push_back("type " + Q::Testing::printed(type)); });
  // The order is part of the expectation. The attribute callback fires once with the whole
  // dictionary, whose entries are sorted by name, so extra precedes value; looking inside it is up
  // to the callback.
  std::vector<std::string> expected = {"type i8", "type f32",
                                       "attr {extra, value = 4 : index}"};
  EXPECT_EQ(seen, expected);

  // The scan below an op is reserved for declarations and aborts on any other op.
  EXPECT_DEATH(iface.collectParameterUsesBelow([](Attribute) {}, [](Type) {}),
               "should only be called on decl ops");
}

// A declaration op scans below itself the same way, and reaches its base
// interfaces through the generator interface.
TEST_F(BROXOpInterfacesTest, GeneratorReachesItsBases) {
  // The two parameters differ in name and type, so a swapped order cannot go unnoticed.
  ParamDeclAttr n = ParamDeclAttr::get(&context, builder.getStringAttr("n"),
                                       builder.getIndexType());
  ParamDeclAttr t = ParamDeclAttr::get(&context, builder.getStringAttr("t"),
                                       builder.getI1Type());
  auto gen = GeneratorOp::create(builder, loc("g"), "gen",
                                 builder.getArrayAttr({n, t}));
  gen.getBody().emplaceBlock().addArgument(builder.getIndexType(), loc("a"));

  auto generator = cast<GeneratorOpInterface>(gen.getOperation());
  EXPECT_EQ(generator.getInputParams(), ArrayRef<ParamDeclAttr>({n, t}));
  EXPECT_EQ(generator.getNameAttr(), builder.getStringAttr("gen"));
  EXPECT_EQ(&generator.getBodyRegion(), &gen.getBody());
  EXPECT_EQ(cast<DeclInterface>(gen.getOperation()).getAllParams().size(), 2u);

  auto params = cast<ParamOpInterface>(gen.getOperation());
  std::vector<ParamDeclAttr> decls;
  params.walkDeclarations([&](ParamDeclAttr decl) { decls.push_back(decl); });
  EXPECT_EQ(decls, std::vector<ParamDeclAttr>({n, t}));
  // Replacement goes by position: the list {n, t} becomes {t, n}. The generator interface wraps
  // the same op, so it sees the new order at once.
  params.renameDeclarations({t, n});
  EXPECT_EQ(generator.getInputParams(), ArrayRef<ParamDeclAttr>({t, n}));

  std::vector<Type> types;
  unsigned dictionaries = 0;
  // The attribute callback counts dictionaries alone, adding 0 for any other attribute.
  params.collectParameterUsesBelow(
      [&](Attribute attr) { dictionaries += isa<DictionaryAttr>(attr); },
      [&](Type type) { types.push_back(type); });
  // The single index type is that of the block argument. The types of the parameters, index and
  // i1, are not reported separately, or the list would be longer.
  EXPECT_EQ(types, std::vector<Type>({builder.getIndexType()}));
  EXPECT_EQ(dictionaries, 1u);
}

// An op whose interface builds on a base it does not implement cannot be
// registered.
TEST(BROXOpInterfaceBasesTest, MissingBaseStops) {
  // The context is created inside the death statement, so it exists in the child process alone.
  // BaselessGeneratorOp lists GeneratorOpInterface without DeclInterface, and registration stops
  // on that.
  EXPECT_DEATH(
      {
        MLIRContext context(MLIRContext::Threading::DISABLED);
        context.getOrLoadDialect<BaselessDialect>();
      },
      "expected its base interface `::Q::BROX::DeclInterface` to be "
      "registered");
}

TEST_F(BROXOpInterfacesTest, CalleeSymbol) {
  SymbolConstantAttr callee = symbolConstant("target", {});
  auto call = CallOp::create(builder, loc("c"), callee, ValueRange());
  auto iface = cast<BROXCallOpInterface>(call.getOperation());
  EXPECT_EQ(iface.getCalleeSymbol(), callee.getSymbol());
  IRRewriter rewriter(&context);
  // The default hook returns an empty optional.
  EXPECT_FALSE(iface.prepInline(rewriter).has_value());

  // A callee that is present but not a symbol constant yields a null symbol reference.
  iface.setCalleeAttr(builder.getIndexAttr(2));
  EXPECT_EQ(iface.getCalleeSymbol(), SymbolRefAttr());

  // Unlike a non-symbol callee, a missing one is a broken precondition and aborts, so callers have
  // to check for a callee first.
  iface.setCalleeAttr(TypedAttr());
  EXPECT_DEATH(iface.getCalleeSymbol(),
               "callee symbol asked of a call without a callee");
}

// The walks' cast to a call answers as `dyn_cast` does: for calls of every
// kind, for ops of other interfaces and dialects, and for unregistered ops,
// under a dialect of the system's and under none.
TEST_F(BROXOpInterfacesTest, DynCastCallAnswersAsTheCast) {
  // Needed to create nodialect.op, whose prefix belongs to no loaded dialect.
  context.allowUnregisteredDialects();
  SymbolConstantAttr callee = symbolConstant("target", {});
  struct Case {
    const char *name;
    Operation *op;
  };
  // The call without a callee must still be recognised as a call; the answer depends on the op,
  // not on its attributes. The entries from the function on cover ops that are registered without
  // being calls and ops with no registration at all.
  const Case cases[] = {
      {"call", CallOp::create(builder, loc("c"), callee, ValueRange())},
      {"call without a callee",
       CallOp::create(builder, loc("n"), SymbolConstantAttr(), ValueRange())},
      {"generator user", createGenUser(builder, callee, true)},
      {"function",
       FuncOp::create(builder, loc("f"), "f", builder.getFunctionType({}, {}))},
      {"index constant", index::ConstantOp::create(builder, loc("k"), 1)},
      {"unregistered op of a known dialect",
       createContainer(builder, "brox.no_such_op", "")},
      {"op of an unknown dialect",
       createContainer(builder, "nodialect.op", "")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto expected = dyn_cast<BROXCallOpInterface>(c.op);
    BROXCallOpInterface found = dynCastCall(c.op);
    // Asserts agreement before anything is read, so the lines below never use a null interface
    // when a call was expected.
    ASSERT_EQ(static_cast<bool>(found), static_cast<bool>(expected));
    if (!expected)
      continue;
    EXPECT_EQ(found.getOperation(), c.op);
    EXPECT_EQ(found.getCallee(), expected.getCallee());
  }
}

// A function-like op is subprogram-scoped: its location carries its
// subprogram, and constants folded in its body stay there.
TEST_F(BROXOpInterfacesTest, FunctionLikeCarriesItsSubprogram) {
  auto subprogram = cast<Q::DebugInfo::DISubprogramAttr>(parseAttr(
      R"(#debuginfo.subprogram<sourceName = <"f">,
           file = #debuginfo.file<"a.zn" in "/src">>
         : !debuginfo.subroutine<() -> (): DW_CC_normal>)"));
  // The subprogram travels as the metadata of a fused location, which is where the scope query
  // finds it.
  Location scoped = FusedLoc::get(&context, {loc("f")}, subprogram);
  auto withScope =
      FuncOp::create(builder, scoped, "f", builder.getFunctionType({}, {}));
  auto withoutScope =
      FuncOp::create(builder, loc("g"), "g", builder.getFunctionType({}, {}));
  // FuncOp is a light handle, so adding a block through the loop's copy changes the function
  // itself.
  for (FuncOp func : {withScope, withoutScope})
    func.getBody().emplaceBlock();

  auto functionLike = cast<FunctionLike>(withScope.getOperation());
  EXPECT_EQ(&functionLike.getBodyRegion(), &withScope.getBody());
  EXPECT_EQ(cast<Q::DebugInfo::SubprogramScoped>(withScope.getOperation())
                .getSubprogramScope(),
            subprogram);
  // A plain name location has no subprogram, and the query answers with a null attribute.
  EXPECT_EQ(cast<Q::DebugInfo::SubprogramScoped>(withoutScope.getOperation())
                .getSubprogramScope(),
            Q::DebugInfo::DISubprogramAttr());

  auto *fold = context.getLoadedDialect<BROXDialect>()
                   ->getRegisteredInterface<DialectFoldInterface>();
  ASSERT_NE(fold, nullptr);
  // MLIR's folder places constants in the nearest enclosing region that accepts them. A true
  // answer keeps them in the function body instead of letting them move further out.
  EXPECT_TRUE(fold->shouldMaterializeInto(&withScope.getBody()));
}

// The signature helpers of function declarations.
TEST_F(BROXOpInterfacesTest, FunctionSignature) {
  Type i8 = builder.getI8Type(), f32 = builder.getF32Type();
  auto func = FuncOp::create(builder, loc("f"), "f",
                             builder.getFunctionType({i8, f32}, {f32}));
  func.getBody().emplaceBlock();
  // The entry block was added without arguments, so these types can only come from the function
  // type.
  EXPECT_EQ(func.getArgumentTypes(), ArrayRef<Type>({i8, f32}));
  EXPECT_EQ(cast<FunctionLike>(func.getOperation()).getResultTypes(),
            ArrayRef<Type>({f32}));
  auto funcIface = cast<FuncInterface>(func.getOperation());
  // Nothing set an inline level or decorators on this function, so this and the next check read
  // the defaults.
  EXPECT_EQ(funcIface.getInlineLevel(), InlineLevel::NoInline);
  EXPECT_TRUE(funcIface.getDecorators().empty());
  auto instantiated = cast<InstantiatedOpInterface>(func.getOperation());
  EXPECT_EQ(&instantiated.getBodyRegion(), &func.getBody());
  EXPECT_EQ(instantiated.getNameAttr(), builder.getStringAttr("f"));
}

// The index dialect's arithmetic answers the cost model's compute kinds in
// every context of the system.
TEST(BROXComputeOpInterfaceTest, IndexArithmeticKinds) {
  // Declared before the module so that it is destroyed after it. The index ops belong to MLIR
  // itself, so their compute kinds depend on how this context was set up.
  std::unique_ptr<MLIRContext> systemContext = Q::Testing::makeSystemContext();
  MLIRContext &context = *systemContext;
  OpBuilder builder(&context);
  Location loc = builder.getUnknownLoc();
  OwningOpRef<ModuleOp> module = ModuleOp::create(loc);
  builder.setInsertionPointToStart(module->getBody());
  Value a = index::ConstantOp::create(builder, loc, 1);
  Value b = index::ConstantOp::create(builder, loc, 2);

  struct Case {
    Operation *op;
    // An empty kind means the op must not implement the interface at all, which differs from
    // implementing it with kind 0.
    std::optional<unsigned> kind;
  };
  // Signedness and rounding do not matter: every division and remainder listed shares kind 2. The
  // maximum and the constant defining a have no kind.
  const Case cases[] = {
      {index::AddOp::create(builder, loc, a, b), 0},
      {index::SubOp::create(builder, loc, a, b), 0},
      {index::CmpOp::create(builder, loc, index::IndexCmpPredicate::SLT, a, b),
       1},
      {index::DivSOp::create(builder, loc, a, b), 2},
      {index::DivUOp::create(builder, loc, a, b), 2},
      {index::CeilDivSOp::create(builder, loc, a, b), 2},
      {index::CeilDivUOp::create(builder, loc, a, b), 2},
      {index::FloorDivSOp::create(builder, loc, a, b), 2},
      {index::RemSOp::create(builder, loc, a, b), 2},
      {index::RemUOp::create(builder, loc, a, b), 2},
      {index::MulOp::create(builder, loc, a, b), 3},
      {index::MaxSOp::create(builder, loc, a, b), std::nullopt},
      {a.getDefiningOp(), std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.op->getName().getStringRef().str());
    auto compute = dyn_cast<ComputeOpInterface>(c.op);
    // Once this holds, a non-null interface implies a kind is present, so the dereference below is
    // valid.
    ASSERT_EQ(static_cast<bool>(compute), c.kind.has_value());
    if (compute)
      EXPECT_EQ(compute.getComputeKind(), *c.kind);
  }
}

} // namespace
