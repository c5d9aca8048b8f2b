//===- MemberAccessTest.cpp - Emission of member access -------------------===//

#include "ConformanceFixture.h"
#include "FrontEndFixture.h"

#include "BROX/ZarnParser/Emit/DLValues.h"
#include "BROX/ZarnParser/Emit/ExprDest.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/Overloads/OverloadSet.h"
#include "BROX/ZarnParser/Parse/ParserBase.h"
#include "ZarnParser/SimpleStatements.h"

#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXSugar.h"

#include "mlir/AsmParser/AsmParser.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Result = ExprNode::ELVIITResult;

namespace {

// Parses a short member access, emits it and checks either the kind of value that comes back or
// the exact reports. Where the base is hard to write as source, a test parses the text only for
// its name and locations and puts a synthetic base node in its place. The helpers build the
// declarations that the lookup then finds by name.
class MemberAccessTest : public FrontEndTest {
protected:
  void SetUp() override {
    start();
    // Set here because structWithField reads it; a derived fixture has to run this SetUp before it
    // builds its struct.
    i64 = mlir::IntegerType::get(&context, 64);
  }

  /// The member access `text` parses to, in a buffer of its own.
  const AttributeRefNode *parse(llvm::StringRef text) {
    // The source manager owns this copy, so the buffer outlives the caller's string. `through`
    // passes a local std::string and uses the node afterwards.
    unsigned id = sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(text, "m.zarn"), {});
    Lexer lexer(*state, sourceMgr.getMemoryBuffer(id));
    ParserBase parser(*state, lexer);
    const ExprNode *result = nullptr;
    ZarnTest::forEachSimpleStatement(parser, [&](const ExprNode *node) {
      // Only the first statement counts; later ones are ignored.
      if (!result)
        result = node;
    });
    // Null both when nothing was parsed and when the statement is something other than a member
    // access.
    return llvm::dyn_cast_if_present<AttributeRefNode>(result);
  }

  /// The value of `text` emitted by `emitter`; null after a report.
  AnyValue emit(llvm::StringRef text, IREmitter &emitter,
                ExprContext context = EC_ExprStatement) {
    const AttributeRefNode *node = parse(text);
    EXPECT_TRUE(node) << text.str();
    if (!node)
      return {};
    ExprDest dest(context);
    Result result = node->emitLCVIR(dest, emitter, /*speculative=*/true);
    // The result is a variant that can also hold a node. Speculative emission is requested here to
    // show that member access gives a value even then; get_if turns the other case into a test
    // failure instead of an exception.
    auto *value = std::get_if<AnyValue>(&result);
    EXPECT_TRUE(value) << text.str()
                       << ": member access never hands the node back";
    return value ? *value : AnyValue();
  }

  /// A struct `S` in the file module with the stored field `f: i64`.
  ASTDecl *structWithField() {
    ASTDecl *decl = addStruct("S", file);
    decl->setResolvedness(DeclResolvedness::body);
    auto op = decl->getOpAs<StructDeclOp>();
    mlir::OpBuilder builder = endOf(decl);
    // The op carries the field's type, and the declaration registered after it puts the name `f`
    // under the struct. Both are needed for `s.f` to resolve.
    auto field = StructFieldOp::create(builder, builder.getUnknownLoc(),
                                       name("f"), mlir::TypeAttr::get(i64),
                                       nullptr, nullptr, nullptr);
    resolver->addFullyResolvedDecl(field.getOperation(), name("f"), at(20),
                                   decl);
    (void)op;
    return decl;
  }

  /// An extension of `target` visible in the file module.
  ASTDecl *extensionOf(ASTDecl *target) {
    mlir::OpBuilder builder = endOf(file);
    auto op =
        ExtensionDeclOp::create(builder, builder.getUnknownLoc(), "ext_S", "S");
    // This reference decides which struct is extended. The strings given to the op are the same
    // for each target, also when the extension is one of `T`.
    op.setTargetStructAttr(target->getSymbolRef());
    // The extension is declared under a prefixed name, so it does not take the plain name `S` in
    // the module. A test that wants that clash adds the alias itself.
    std::string reserved = (state->getExtensionName().getValue() + "S").str();
    ASTDecl *decl = resolver->addDecl(op.getOperation(), at(30), name(reserved),
                                      file, {}, {}, -1);
    decl->setResolvedness(DeclResolvedness::body);
    return decl;
  }

  /// A function `g` of the file module with an entry block.
  ASTDecl *function() {
    ASTDecl *fnDecl = addFn("g", file, 40);
    fnDecl->setResolvedness(DeclResolvedness::body);
    // front() needs a block in the body region, so the function must already have its entry block
    // here.
    entry = &fnDecl->getOpAs<FnOp>().getBodyRegion().front();
    return fnDecl;
  }

  mlir::Type i64;
  // Null until function() has run. Tests that emit code must call it before they build an emitter
  // with insertion points in this block.
  mlir::Block *entry = nullptr;
};

TEST_F(MemberAccessTest, MLIREscapeMembersAreTheirAttributesAndTypes) {
  IREmitter emitter(*file, EC_TypeSpecification);
  AnyValue type = emit("__mlir_type.i1\n", emitter, EC_TypeSpecification);
  EXPECT_EQ(type.getIfPValue().get(),
            ASTType(mlir::IntegerType::get(&context, 1)).getPValue());
  AnyValue attr = emit("__mlir_attr.`7 : i8`\n", emitter, EC_TypeSpecification);
  // MLIR keeps one copy of equal attributes per context, so comparing the handles compares type
  // and value: 7 as an i8 here, not 7 of another width.
  EXPECT_EQ(attr.getIfPValue().get(),
            mlir::IntegerAttr::get(mlir::IntegerType::get(&context, 8), 7));
  // Checked before the deferred escape, which adds a warning of its own to the same list.
  EXPECT_THAT(messages, IsEmpty());

  // The deferred escape warns first and gives the same attribute.
  AnyValue deferred =
      emit("__mlir_deferred_attr.`7 : i8`\n", emitter, EC_TypeSpecification);
  EXPECT_EQ(deferred.getIfPValue().get(), attr.getIfPValue().get());
  EXPECT_THAT(messages, ElementsAre("trivially constructable attribute. Use "
                                    "`__mlir_attr` instead."));
}

TEST_F(MemberAccessTest, NamesInModules) {
  mlir::OpBuilder builder = endOf(top);
  auto lib = FileModuleOp::create(builder, builder.getUnknownLoc(),
                                  builder.getStringAttr("lib"));
  // The module is declared under `top` rather than inside `file`, yet an emitter working in `file`
  // reaches it by name.
  ASTDecl *libDecl = resolver->addDecl(lib.getOperation(), at(10), name("lib"),
                                       top, {}, {}, -1);
  libDecl->setResolvedness(DeclResolvedness::body);
  addValue("x", intValue(7), libDecl);

  IREmitter emitter(*file, EC_ComptimeInitializer);
  AnyValue found = emit("lib.x\n", emitter, EC_ComptimeInitializer);
  EXPECT_EQ(found.getIfPValue().get(), intValue(7));
  EXPECT_THAT(messages, IsEmpty());

  // A missing name gives a null value and one report that names both the module and the member.
  EXPECT_FALSE(emit("lib.y\n", emitter, EC_ComptimeInitializer));
  EXPECT_THAT(messages, ElementsAre("module 'lib' has no declaration 'y'"));
}

TEST_F(MemberAccessTest, TypesWithoutDeclarationHaveNoAttributes) {
  IREmitter emitter(*file, EC_ComptimeInitializer);
  const AttributeRefNode *node = parse("v.a\n");
  ASSERT_TRUE(node);
  // No declaration named `v` exists. The synthetic node supplies the integer 3 as the base, so
  // name lookup is bypassed and only the member step is tested.
  SyntheticNode value(node->base->getLoc(), AnyValue(PValue(intValue(3))));
  AttributeRefNode access(node->attr, &value, node->dotLoc);
  ExprDest dest(EC_ComptimeInitializer);
  Result result = access.emitLCVIR(dest, emitter, false);
  EXPECT_FALSE(std::get<AnyValue>(result));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_THAT(messages[0], ::testing::HasSubstr("has no attributes"));
}

TEST_F(MemberAccessTest, StructMembersThroughTheType) {
  ASTDecl *structDecl = structWithField();
  // A signature is enough to name the method; its body is not resolved.
  addFn("m", structDecl, 22)->setResolvedness(DeclResolvedness::signature);
  IREmitter emitter(*file, EC_ComptimeInitializer);

  // A field needs an instance.
  EXPECT_FALSE(emit("S.f\n", emitter, EC_ComptimeInitializer));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_THAT(messages[0], ::testing::StartsWith(
                               "cannot access instance field 'f' without an "
                               "instance of "));
  messages.clear();

  // A method named through the type is an overload set without self.
  AnyValue method = emit("S.m\n", emitter, EC_ComptimeInitializer);
  ASSERT_TRUE(method.getIfOverloadSetUValue());
  const OverloadSet &set = method.getIfOverloadSetUValue().getOverloadSet();
  // The base is a type, so there is no object to bind: the syntax is a direct call and self stays
  // empty. MembersOfValues shows the opposite case, where the same method is named through a
  // value.
  EXPECT_EQ(set.getSyntax(), CallSyntax::kDirectCall);
  EXPECT_FALSE(set.selfValue.ir);
  EXPECT_EQ(set.getFnDecls().size(), 1u);
}

TEST_F(MemberAccessTest, FieldOfAVariableIsAPlace) {
  ASTDecl *structDecl = structWithField();
  ASTDecl *fnDecl = function();
  IREmitter emitter(*fnDecl, mlir::OpBuilder::atBlockEnd(entry),
                    mlir::OpBuilder::atBlockBegin(entry));
  mlir::Type structType = structDecl->getOpAs<StructDeclOp>().bindReference({});
  VarDeclOp var = emitter.emitVarDecl(
      "s", structType, mlir::UnknownLoc::get(&context), VarDeclKind::var);
  ASSERT_TRUE(var);
  // Emitting the variable creates only the op. Without this declaration the parsed name `s` would
  // find nothing.
  resolver->addFullyResolvedDecl(var.getOperation(), name("s"), at(41), fnDecl);

  AnyValue field = emit("s.f\n", emitter);
  EXPECT_THAT(messages, IsEmpty());
  MLValue place = field.getIfMLValue();
  ASSERT_TRUE(place);
  // The field is reached by address, with no load: the value comes straight from the op that
  // computes the field's reference, and its type is a reference to i64.
  auto ger = place.get().getDefiningOp<RefStructGEROp>();
  ASSERT_TRUE(ger);
  EXPECT_EQ(ger.getFieldAttr(), name("f"));
  EXPECT_EQ(llvm::cast<RefType>(place.get().getType()).getElementType(), i64);
}

TEST_F(MemberAccessTest, MemberOfTheStructAndOfAnExtensionIsAmbiguous) {
  ASTDecl *structDecl = structWithField();
  ASTDecl *extension = extensionOf(structDecl);
  // A method and a stored field share the name. The struct's own member gets no preference over
  // the extension's, and the different kinds do not settle it either.
  addFn("f", extension, 32)->setResolvedness(DeclResolvedness::signature);
  ASTDecl *fnDecl = function();
  IREmitter emitter(*fnDecl, mlir::OpBuilder::atBlockEnd(entry),
                    mlir::OpBuilder::atBlockBegin(entry));
  VarDeclOp var = emitter.emitVarDecl(
      "s", structDecl->getOpAs<StructDeclOp>().bindReference({}),
      mlir::UnknownLoc::get(&context), VarDeclKind::var);
  resolver->addFullyResolvedDecl(var.getOperation(), name("s"), at(41), fnDecl);

  EXPECT_FALSE(emit("s.f\n", emitter));
  // One error comes first, followed by a note for each candidate.
  EXPECT_THAT(messages, ElementsAre("ambiguous reference to 'f'",
                                    "candidate 'f' declared here",
                                    "candidate 'f' declared here"));
}

TEST_F(MemberAccessTest, AStructAndAnExtensionOfAnotherAreAmbiguous) {
  ASTDecl *structDecl = structWithField();
  ASTDecl *other = addStruct("T", file, 50);
  other->setResolvedness(DeclResolvedness::body);
  ASTDecl *extension = extensionOf(other);
  // Makes the plain name `S` lead to two declarations in the module: the struct `S` and an
  // extension of the unrelated struct `T`.
  resolver->aliasDeclInParent(extension, name("S"));

  IREmitter emitter(*file, EC_ComptimeInitializer);
  unsigned id = sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBufferCopy("S", "n.zarn"), {});
  // The node is given nothing but the identifier, whose text lies in a buffer the source manager
  // knows, so the name also marks a place in the source.
  DeclRefNode ref(Identifier{sourceMgr.getMemoryBuffer(id)->getBuffer()});
  ExprDest dest(EC_ComptimeInitializer);
  Result result = ref.emitLCVIR(dest, emitter, false);
  EXPECT_FALSE(std::get<AnyValue>(result));
  EXPECT_THAT(messages, ElementsAre("ambiguous reference to 'S'",
                                    "candidate 'S' declared here",
                                    "candidate 'S' declared here"));
  (void)structDecl;

  // The struct alone is its type value.
  messages.clear();
  // Nothing else is declared as `U`, so the lookup has a single candidate and gives the struct
  // type with no parameters bound.
  ASTDecl *lone = addStruct("U", file, 60);
  lone->setResolvedness(DeclResolvedness::body);
  DeclRefNode loneRef(Identifier{"U"});
  unsigned uid = sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBufferCopy("U", "u.zarn"), {});
  DeclRefNode uRef(Identifier{sourceMgr.getMemoryBuffer(uid)->getBuffer()});
  ExprDest uDest(EC_ComptimeInitializer);
  Result value = uRef.emitLCVIR(uDest, emitter, false);
  PValue type = std::get<AnyValue>(value).getIfPValue();
  ASSERT_TRUE(type);
  EXPECT_EQ(type.getIfTypeValue(),
            mlir::Type(lone->getOpAs<StructDeclOp>().bindReference({})));
  EXPECT_THAT(messages, IsEmpty());
  (void)loneRef;
}

} // namespace

namespace {

TEST_F(MemberAccessTest, FieldOfADeferredPlaceIsDeferredToo) {
  ASTDecl *structDecl = structWithField();
  ASTDecl *fnDecl = function();
  IREmitter emitter(*fnDecl, mlir::OpBuilder::atBlockEnd(entry),
                    mlir::OpBuilder::atBlockBegin(entry));
  mlir::Type structType = structDecl->getOpAs<StructDeclOp>().bindReference({});
  const AttributeRefNode *node = parse("d.f\n");
  ASSERT_TRUE(node);
  // A place that drops what is stored into it serves as the base. It has a struct type but no
  // address, so the field cannot be turned into a reference right away.
  DLValue discard(Q::RCRef<BaseDLValue>(
      Q::RCRef<DiscardDLValue>::create(ASTType(structType), node->base)));
  SyntheticNode base(node->base->getLoc(), AnyValue(discard));
  AttributeRefNode access(node->attr, &base, node->dotLoc);
  ExprDest dest(EC_Assignment);
  Result result = access.emitLCVIR(dest, emitter, false);
  DLValue field = std::get<AnyValue>(result).getIfDLValue();
  ASSERT_TRUE(field);
  // The static_cast does not check the kind of place; it relies on a field of a deferred base
  // being represented by this class.
  auto *stored = static_cast<StoredAttributeRefDLValue *>(field.get());
  EXPECT_EQ(stored->getBase().ir, discard);
  EXPECT_EQ(stored->getField().getName(), "f");
  // The field's type is already known, though no op has been emitted for the access.
  EXPECT_EQ(field.getType().getMlirType(), i64);
  // Nothing is emitted until the place is read or written.
  EXPECT_TRUE(entry->getOps<RefStructGEROp>().empty());
  EXPECT_THAT(messages, IsEmpty());
}

} // namespace

namespace {

/// A struct `S[T: i64]` whose member `A` is an alias of `T`.
class StructParamsTest : public MemberAccessTest {
protected:
  void SetUp() override {
    // Must come first: the struct and its parameter below use the i64 type set there.
    MemberAccessTest::SetUp();
    structDecl = structWithField();
    auto op = structDecl->getOpAs<StructDeclOp>();
    ParamDeclAttr t = ParamDeclAttr::get(name("T"), i64);
    // The parameter is recorded twice. The list on the op says what `S[value]` binds, and the
    // value added under the struct lets the name `T` be found as a member.
    op.setParamsAttr(ParamDeclArrayAttr::get(&context, {t}));
    addValue("T", ParamDeclRefAttr::get(name("T"), i64), structDecl, 21);
    mlir::OpBuilder builder = endOf(structDecl);
    // The alias is defined by a reference to `T`, not by a number, so reading it through `S[4]`
    // has to replace `T` with 4.
    auto alias = AliasDeclOp::create(builder, builder.getUnknownLoc(),
                                     ParamDeclAttr::get(name("A"), i64),
                                     ParamDeclRefAttr::get(name("T"), i64));
    resolver->addFullyResolvedDecl(alias.getOperation(), name("A"), at(23),
                                   structDecl);
  }

  /// `member` read through the type `S[value]`.
  AnyValue through(mlir::TypedAttr value, llvm::StringRef member) {
    // The `s` in the text is never looked up; it only gives the base a location. The type built
    // below takes its place.
    std::string text = ("s." + member + "\n").str();
    const AttributeRefNode *node = parse(text);
    EXPECT_TRUE(node);
    auto type = LIT::StructType::get(structDecl->getSymbolRef(), {value},
                                     TypeSignatureType::get(&context));
    // Both nodes are members because the access points to the base and a returned value may point
    // to either. They last only until the next call, which replaces them, so a value from an
    // earlier call must not be followed back to its nodes.
    base = std::make_unique<SyntheticNode>(node->base->getLoc(),
                                           AnyValue(PValue(mlir::Type(type))));
    access = std::make_unique<AttributeRefNode>(node->attr, base.get(),
                                                node->dotLoc);
    ExprDest dest(EC_ComptimeInitializer);
    IREmitter emitter(*file, EC_ComptimeInitializer);
    return std::get<AnyValue>(access->emitLCVIR(dest, emitter, false));
  }

  ASTDecl *structDecl = nullptr;
  std::unique_ptr<SyntheticNode> base;
  std::unique_ptr<AttributeRefNode> access;
};

TEST_F(StructParamsTest, BoundParametersAndAliasesGiveTheirValues) {
  AnyValue param = through(intValue(4), "T");
  // The parameter itself comes back as the plain bound value, without the sugar that the alias
  // below keeps.
  EXPECT_EQ(param.getIfPValue().get(), intValue(4));
  AnyValue alias = through(intValue(4), "A");
  ASSERT_TRUE(alias.getIfPValue());
  // The alias prints as the member of the struct and stands for 4.
  EXPECT_TRUE(llvm::isa<SugarAttr>(alias.getIfPValue().get()));
  // Traced through: `A` stands for `T`, `T` is bound to 4, and removing the sugar leaves 4.
  EXPECT_EQ(SugarAttr::strip(alias.getIfPValue().get()), intValue(4));
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(StructParamsTest, UnboundParametersAreReported) {
  mlir::TypedAttr unbound = UnboundAttr::get(&context, i64);
  EXPECT_FALSE(through(unbound, "T"));
  ASSERT_EQ(messages.size(), 1u);
  // Only the start is compared, because the message goes on with the place the parameter belongs
  // to.
  EXPECT_THAT(messages[0],
              ::testing::StartsWith("'T' refers to an unbound parameter in "));
  messages.clear();
  // `A` has a value of its own but depends on `T`. The report therefore names the alias that was
  // asked for as well as the parameter that blocks it.
  EXPECT_FALSE(through(unbound, "A"));
  EXPECT_THAT(messages,
              ElementsAre("cannot access comptime member 'A' with unbound "
                          "parameter 'S.T'; write 'S[...].A' with its "
                          "parameters, or 'S[].A' for their defaults"));
}

TEST_F(StructParamsTest, AnAliasOfTheStructAndOfAnExtensionIsAmbiguous) {
  ASTDecl *extension = extensionOf(structDecl);
  mlir::OpBuilder builder = endOf(extension);
  // This alias is 1, while the struct's `A` would be 4 through `S[4]`. The clash is reported
  // before either value is chosen.
  auto alias =
      AliasDeclOp::create(builder, builder.getUnknownLoc(),
                          ParamDeclAttr::get(name("A"), i64), intValue(1));
  resolver->addFullyResolvedDecl(alias.getOperation(), name("A"), at(33),
                                 extension);
  EXPECT_FALSE(through(intValue(4), "A"));
  EXPECT_THAT(messages, ElementsAre("ambiguous reference to 'A'",
                                    "candidate 'A' declared here",
                                    "candidate 'A' declared here"));
}

} // namespace

namespace {

class RefinementTest : public ConformanceTest {
protected:
  void SetUp() override { start(); }
};

TEST_F(RefinementTest, AssumedConformancesDowncastTypeParameters) {
  ASTDecl *a = trait("A", file);
  ASTDecl *b = trait("B", file);
  ASTDecl *scope = addFn("h", file);
  // `T` is declared with trait `A` as its bound, so anything known about `B` can come only from an
  // assumption.
  auto t = ParamDeclRefAttr::get(name("T"), traitOf({a}));
  mlir::Type paramType = ParamType::get(t);

  // Without assumptions nothing changes.
  EXPECT_EQ(maybeRefineTypeWithAssumptions(paramType, *scope), paramType);

  // States that `T` also conforms to `B`. It takes effect for a scope once it is inserted there.
  auto assumption = ConstraintAttr::get(
      TypeConformsToTraitAttr::get(t, traitOf({b}).getPValue()),
      mlir::UnknownLoc::get(&context), mlir::StringAttr());
  scope->insertKnownAssumptions(assumption);
  // The refined type keeps the declared bound and adds the assumed one: a downcast of `T` to `A`
  // and `B` together, not to `B` alone.
  auto expected = ParamType::get(DowncastAttr::get(traitOf({a, b}), t));
  EXPECT_EQ(maybeRefineTypeWithAssumptions(paramType, *scope), expected);
  // Through a reference the element is refined.
  auto ref = RefType::getAnyOrigin(paramType, /*isMutable=*/true);
  // Only the element changes; getWithElement keeps the rest of the reference as it was.
  EXPECT_EQ(maybeRefineTypeWithAssumptions(ref, *scope),
            ref.getWithElement(expected));
  // A child scope sees its parents' assumptions.
  ASTDecl *inner = addFn("inner", scope);
  EXPECT_EQ(maybeRefineTypeWithAssumptions(paramType, *inner), expected);

  // An assumption that adds no trait leaves the type as it is, and other
  // types are never refined.
  ASTDecl *same = addFn("same", file);
  // `T` already conforms to `A`. The result must be the very same type and not a downcast to
  // `{A}`, which would be a different type with the same meaning.
  same->insertKnownAssumptions(ConstraintAttr::get(
      TypeConformsToTraitAttr::get(t, traitOf({a}).getPValue()),
      mlir::UnknownLoc::get(&context), mlir::StringAttr()));
  EXPECT_EQ(maybeRefineTypeWithAssumptions(paramType, *same), paramType);
  mlir::Type i64 = mlir::IntegerType::get(&context, 64);
  // Asked in the scope that does hold an assumption, so it is the kind of type that prevents the
  // refinement.
  EXPECT_EQ(maybeRefineTypeWithAssumptions(i64, *scope), i64);
}

} // namespace

namespace {

TEST_F(MemberAccessTest, MembersOfValues) {
  ASTDecl *structDecl = structWithField();
  addFn("m", structDecl, 22)->setResolvedness(DeclResolvedness::signature);
  mlir::Type structType = structDecl->getOpAs<StructDeclOp>().bindReference({});
  IREmitter emitter(*file, EC_ComptimeInitializer);
  const AttributeRefNode *field = parse("v.f\n");
  const AttributeRefNode *method = parse("v.m\n");
  ASSERT_TRUE(field && method);

  // A field of a compile-time struct value is extracted at compile time.
  auto value = ParamDeclRefAttr::get(name("v"), structType);
  SyntheticNode base(field->base->getLoc(), AnyValue(PValue(value)));
  AttributeRefNode fieldAccess(field->attr, &base, field->dotLoc);
  ExprDest fieldDest(EC_ComptimeInitializer);
  PValue extracted =
      std::get<AnyValue>(fieldAccess.emitLCVIR(fieldDest, emitter, false))
          .getIfPValue();
  ASSERT_TRUE(extracted);
  auto extract = llvm::dyn_cast<LIT::StructExtractAttr>(extracted.get());
  ASSERT_TRUE(extract);
  EXPECT_EQ(extract.getStructValue(), value);
  EXPECT_EQ(extract.getField(), name("f"));
  EXPECT_EQ(extract.getType(), i64);

  // A method named through a value is bound to it as self.
  AttributeRefNode methodAccess(method->attr, &base, method->dotLoc);
  // Each access gets a fresh destination, while the base node is shared by the three of them.
  ExprDest methodDest(EC_ComptimeInitializer);
  AnyValue bound =
      std::get<AnyValue>(methodAccess.emitLCVIR(methodDest, emitter, false));
  ASSERT_TRUE(bound.getIfOverloadSetUValue());
  const OverloadSet &set = bound.getIfOverloadSetUValue().getOverloadSet();
  EXPECT_EQ(set.getSyntax(), CallSyntax::kMethodCall);
  EXPECT_EQ(set.selfValue.ir.getIfPValue().get(), value);
  // The overload set keeps a pointer to the base node itself, so that node has to outlive the set.
  EXPECT_EQ(set.selfValue.expr, &base);
  EXPECT_THAT(messages, IsEmpty());

  // An empty name, as the parser leaves after a dot without one, is null.
  AttributeRefNode empty(Identifier{}, &base, field->dotLoc);
  ExprDest emptyDest(EC_ComptimeInitializer);
  EXPECT_FALSE(std::get<AnyValue>(empty.emitLCVIR(emptyDest, emitter, false)));
  // The empty name is dropped silently, unlike an unknown name, which is reported.
  EXPECT_THAT(messages, IsEmpty());
}

} // namespace

namespace {

TEST_F(StructParamsTest, AnExtensionsAliasSeesTheStructsParameters) {
  ASTDecl *extension = extensionOf(structDecl);
  mlir::OpBuilder builder = endOf(extension);
  // The extension does not declare `T`; the name belongs to the struct it extends. Read through
  // `S[5]`, `E` stands for `T` and so for 5.
  auto alias = AliasDeclOp::create(builder, builder.getUnknownLoc(),
                                   ParamDeclAttr::get(name("E"), i64),
                                   ParamDeclRefAttr::get(name("T"), i64));
  resolver->addFullyResolvedDecl(alias.getOperation(), name("E"), at(33),
                                 extension);
  // The extension's own parameter is no member of the struct.
  addValue("X", ParamDeclRefAttr::get(name("X"), i64), extension, 34);

  AnyValue value = through(intValue(5), "E");
  ASSERT_TRUE(value.getIfPValue());
  EXPECT_EQ(SugarAttr::strip(value.getIfPValue().get()), intValue(5));
  EXPECT_THAT(messages, IsEmpty());
  // `X` is declared inside the extension, but as a parameter. It must not leak out as a member,
  // and the report shows the struct with its bound value, `S[5]`.
  EXPECT_FALSE(through(intValue(5), "X"));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "'S[5]' value has no attribute 'X'");
}

TEST_F(MemberAccessTest, FieldOfAReadOnlyPlaceIsReadOnly) {
  ASTDecl *structDecl = structWithField();
  ASTDecl *fnDecl = function();
  mlir::Type structType = structDecl->getOpAs<StructDeclOp>().bindReference({});
  mlir::Value arg =
      entry->addArgument(RefType::getAnyOrigin(structType, /*isMutable=*/false),
                         mlir::UnknownLoc::get(&context));
  IREmitter emitter(*fnDecl, mlir::OpBuilder::atBlockEnd(entry),
                    mlir::OpBuilder::atBlockBegin(entry));
  const AttributeRefNode *node = parse("a.f\n");
  ASSERT_TRUE(node);
  SyntheticNode base(node->base->getLoc(), AnyValue(MBValue(arg)));
  AttributeRefNode access(node->attr, &base, node->dotLoc);
  ExprDest dest(EC_ExprStatement);
  AnyValue field = std::get<AnyValue>(access.emitLCVIR(dest, emitter, false));
  // Access to the field keeps the base's kind: a read-only place gives a read-only one, where a
  // variable gave an MLValue. Losing this would let a field be written through a reference that
  // forbids it.
  MBValue place = field.getIfMBValue();
  ASSERT_TRUE(place);
  auto ger = place.get().getDefiningOp<RefStructGEROp>();
  ASSERT_TRUE(ger);
  // The field is computed from the argument itself, with no copy of the struct in between.
  EXPECT_EQ(ger.getContainer(), arg);
  EXPECT_THAT(messages, IsEmpty());
}

} // namespace
