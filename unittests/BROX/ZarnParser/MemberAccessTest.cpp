//===- MemberAccessTest.cpp - Emission of member access -------------------===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/CallOperands.h"
#include "BROX/ZarnParser/DLValues.h"
#include "BROX/ZarnParser/ExprDest.h"
#include "BROX/ZarnParser/ExprNodes.h"
#include "BROX/ZarnParser/IREmitter.h"
#include "BROX/ZarnParser/ParserBase.h"
#include "ZarnParser/SimpleStatements.h"

#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"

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

// Tests what member access and plain name references emit for modules, MLIR escapes, struct types,
// variables and deferred places. A test builds its declarations by hand, parses a short text into
// an access node and emits that node through an IREmitter. It then looks at the kind of value that
// comes back and at the collected messages. Tests that need a value no source text can name parse
// only for the names and locations, and put a SyntheticNode in place of the base. Tests that emit
// code into a function call function() first, because it sets the entry block their builders use.
class MemberAccessTest : public FrontEndTest {
protected:
  void SetUp() override {
    start();
    i64 = mlir::IntegerType::get(&context, 64);
  }

  /// The member access `text` parses to, in a buffer of its own.
  const AttributeRefNode *parse(llvm::StringRef text) {
    // Each text gets a buffer of its own, which the source manager keeps. The node is used after
    // the lexer and parser below are gone, and the locations in it still have to point into live
    // text.
    unsigned id = sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(text, "m.zarn"), {});
    Lexer lexer(*state, sourceMgr.getMemoryBuffer(id));
    ParserBase parser(*state, lexer);
    const ExprNode *result = nullptr;
    ZarnTest::forEachSimpleStatement(parser, [&](const ExprNode *node) {
      // Only the first statement's expression counts, and later ones are ignored.
      if (!result)
        result = node;
    });
    // Gives null both when nothing was parsed and when the expression is not a member access, so
    // callers check the result before using it.
    return llvm::dyn_cast_if_present<AttributeRefNode>(result);
  }

  /// The value of `text` emitted by `emitter`; null after a report.
  AnyValue emit(llvm::StringRef text, IREmitter &emitter,
                ExprContext context = EC_ExprStatement) {
    const AttributeRefNode *node = parse(text);
    EXPECT_TRUE(node) << text.str();
    // The ASSERT macros work only in functions returning void, so this helper records the failure
    // with EXPECT and leaves with an empty value.
    if (!node)
      return {};
    ExprDest dest(context);
    Result result = node->emitLCVIR(dest, emitter, /*speculative=*/true);
    // A result can also hold a node instead of a value. Here get_if turns that case into a failed
    // check with the text in it, where std::get would throw.
    auto *value = std::get_if<AnyValue>(&result);
    EXPECT_TRUE(value) << text.str()
                       << ": member access never hands the node back";
    return value ? *value : AnyValue();
  }

  /// A struct `S` in the file module with the stored field `f: i64`.
  ASTDecl *structWithField() {
    ASTDecl *decl = addStruct("S", file);
    // The struct is put together here and not read from source, so its resolvedness is set by
    // hand.
    decl->setResolvedness(DeclResolvedness::body);
    auto op = decl->getOpAs<StructDeclOp>();
    mlir::OpBuilder builder = endOf(decl);
    auto field = StructFieldOp::create(builder, builder.getUnknownLoc(),
                                       name("f"), mlir::TypeAttr::get(i64),
                                       nullptr, nullptr, nullptr);
    // Creating the op puts the field into the IR only. This call ties the name "f" under the
    // struct to it, which is what a member lookup needs.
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
    op.setTargetStructAttr(target->getSymbolRef());
    // The extension is declared under a reserved name, the state's extension name followed by "S",
    // and not under "S" itself. A test that wants it found as "S" adds an alias.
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
    // Sets the member as a side effect, so call this before making a builder from it. The function
    // needs a body with at least one block, because front() does not check.
    entry = &fnDecl->getOpAs<FnOp>().getBodyRegion().front();
    return fnDecl;
  }

  mlir::Type i64;
  // Null until function() has run.
  mlir::Block *entry = nullptr;
};

TEST_F(MemberAccessTest, MLIREscapeMembersAreTheirAttributesAndTypes) {
  IREmitter emitter(*file, EC_TypeSpecification);
  AnyValue type = emit("__mlir_type.i1\n", emitter, EC_TypeSpecification);
  // Both sides are handles to attributes that MLIR keeps once per context, so comparing them
  // compares the contents. A type has to be wrapped through ASTType first to become such a value.
  EXPECT_EQ(type.getIfPValue().get(),
            ASTType(mlir::IntegerType::get(&context, 1)).getPValue());
  AnyValue attr = emit("__mlir_attr.`7 : i8`\n", emitter, EC_TypeSpecification);
  EXPECT_EQ(attr.getIfPValue().get(),
            mlir::IntegerAttr::get(mlir::IntegerType::get(&context, 8), 7));
  // Checked before the deferred form is emitted, since messages pile up and the later check
  // expects exactly one warning.
  EXPECT_THAT(messages, IsEmpty());

  // The deferred escape warns first and gives the same attribute.
  AnyValue deferred =
      emit("__mlir_deferred_attr.`7 : i8`\n", emitter, EC_TypeSpecification);
  EXPECT_EQ(deferred.getIfPValue().get(), attr.getIfPValue().get());
  EXPECT_THAT(messages, ElementsAre("trivially constructable attribute. Use "
                                    "`__mlir_attr` instead."));
}

TEST_F(MemberAccessTest, NamesInModules) {
  // The module is declared under `top` while the emitter works in `file`, so finding it takes a
  // lookup beyond the file's own scope.
  mlir::OpBuilder builder = endOf(top);
  auto lib = FileModuleOp::create(builder, builder.getUnknownLoc(),
                                  builder.getStringAttr("lib"));
  ASTDecl *libDecl = resolver->addDecl(lib.getOperation(), at(10), name("lib"),
                                       top, {}, {}, -1);
  libDecl->setResolvedness(DeclResolvedness::body);
  addValue("x", intValue(7), libDecl);

  IREmitter emitter(*file, EC_ComptimeInitializer);
  AnyValue found = emit("lib.x\n", emitter, EC_ComptimeInitializer);
  EXPECT_EQ(found.getIfPValue().get(), intValue(7));
  EXPECT_THAT(messages, IsEmpty());

  // The empty value is the sign of failure, and it comes with one message that names both the
  // module and the member.
  EXPECT_FALSE(emit("lib.y\n", emitter, EC_ComptimeInitializer));
  EXPECT_THAT(messages, ElementsAre("module 'lib' has no declaration 'y'"));
}

TEST_F(MemberAccessTest, TypesWithoutDeclarationHaveNoAttributes) {
  IREmitter emitter(*file, EC_ComptimeInitializer);
  // No `v` is declared anywhere. The parse supplies the attribute name and the locations, and the
  // base is then replaced by the constant 3, whose type has no declaration to look members up in.
  const AttributeRefNode *node = parse("v.a\n");
  ASSERT_TRUE(node);
  SyntheticNode value(node->base->getLoc(), AnyValue(PValue(intValue(3))));
  // The node keeps a pointer to the synthetic base, so that local has to stay alive until the
  // emission is done.
  AttributeRefNode access(node->attr, &value, node->dotLoc);
  ExprDest dest(EC_ComptimeInitializer);
  Result result = access.emitLCVIR(dest, emitter, false);
  EXPECT_FALSE(std::get<AnyValue>(result));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_THAT(messages[0], ::testing::HasSubstr("has no attributes"));
}

TEST_F(MemberAccessTest, StructMembersThroughTheType) {
  ASTDecl *structDecl = structWithField();
  // Resolved as far as its signature only, which is enough to name the method and form an overload
  // set.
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
  EXPECT_EQ(set.getSyntax(), CallSyntax::kDirectCall);
  EXPECT_FALSE(set.selfValue.ir);
  EXPECT_EQ(set.getFnDecls().size(), 1u);
}

TEST_F(MemberAccessTest, FieldOfAVariableIsAPlace) {
  ASTDecl *structDecl = structWithField();
  ASTDecl *fnDecl = function();
  // Both builders use the block that function() has just set, one at its end and one at its
  // beginning.
  IREmitter emitter(*fnDecl, mlir::OpBuilder::atBlockEnd(entry),
                    mlir::OpBuilder::atBlockBegin(entry));
  mlir::Type structType = structDecl->getOpAs<StructDeclOp>().bindReference({});
  VarDeclOp var = emitter.emitVarDecl(
      "s", structType, mlir::UnknownLoc::get(&context), VarDeclKind::var);
  ASSERT_TRUE(var);
  // Emitting the variable yields its op. The name `s` can be found from the function's scope only
  // once a declaration is registered for it.
  resolver->addFullyResolvedDecl(var.getOperation(), name("s"), at(41), fnDecl);

  AnyValue field = emit("s.f\n", emitter);
  EXPECT_THAT(messages, IsEmpty());
  MLValue place = field.getIfMLValue();
  ASSERT_TRUE(place);
  // The field's address is computed from the variable and nothing is loaded: the value is a
  // reference whose element type is i64, not an i64 itself.
  auto ger = place.get().getDefiningOp<RefStructGEROp>();
  ASSERT_TRUE(ger);
  EXPECT_EQ(ger.getFieldAttr(), name("f"));
  EXPECT_EQ(llvm::cast<RefType>(place.get().getType()).getElementType(), i64);
}

TEST_F(MemberAccessTest, MemberOfTheStructAndOfAnExtensionIsAmbiguous) {
  ASTDecl *structDecl = structWithField();
  ASTDecl *extension = extensionOf(structDecl);
  // The struct has a stored field of the same name. A method in an extension does not hide it, and
  // the field does not win for being in the struct itself.
  addFn("f", extension, 32)->setResolvedness(DeclResolvedness::signature);
  ASTDecl *fnDecl = function();
  IREmitter emitter(*fnDecl, mlir::OpBuilder::atBlockEnd(entry),
                    mlir::OpBuilder::atBlockBegin(entry));
  VarDeclOp var = emitter.emitVarDecl(
      "s", structDecl->getOpAs<StructDeclOp>().bindReference({}),
      mlir::UnknownLoc::get(&context), VarDeclKind::var);
  resolver->addFullyResolvedDecl(var.getOperation(), name("s"), at(41), fnDecl);

  EXPECT_FALSE(emit("s.f\n", emitter));
  // One error is followed by a note for each candidate, so two equal notes mean that both
  // declarations were seen.
  EXPECT_THAT(messages, ElementsAre("ambiguous reference to 'f'",
                                    "candidate 'f' declared here",
                                    "candidate 'f' declared here"));
}

TEST_F(MemberAccessTest, AStructAndAnExtensionOfAnotherAreAmbiguous) {
  ASTDecl *structDecl = structWithField();
  ASTDecl *other = addStruct("T", file, 50);
  other->setResolvedness(DeclResolvedness::body);
  ASTDecl *extension = extensionOf(other);
  // Places the extension next to the struct under the same name. It extends `T`, so the name "S"
  // now leads to two declarations that do not belong together.
  resolver->aliasDeclInParent(extension, name("S"));

  IREmitter emitter(*file, EC_ComptimeInitializer);
  unsigned id = sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBufferCopy("S", "n.zarn"), {});
  // The source manager can place a report only inside one of its own buffers, so the identifier
  // takes its text from the buffer registered above and not from a string constant.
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
  // Naming a struct without parameters gives a compile-time value that holds the type, the same
  // one that binding no parameters yields.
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
  // The base is a deferred place of the struct type, made by hand. As with the constant above, the
  // parsed text lends only its attribute and locations.
  DLValue discard(Q::RCRef<BaseDLValue>(
      Q::RCRef<DiscardDLValue>::create(ASTType(structType), node->base)));
  SyntheticNode base(node->base->getLoc(), AnyValue(discard));
  AttributeRefNode access(node->attr, &base, node->dotLoc);
  ExprDest dest(EC_Assignment);
  Result result = access.emitLCVIR(dest, emitter, false);
  DLValue field = std::get<AnyValue>(result).getIfDLValue();
  ASSERT_TRUE(field);
  // The cast does not check the class, so it rests on emission choosing a
  // StoredAttributeRefDLValue for a deferred base. If that choice changes, this line has to change
  // with it.
  auto *stored = static_cast<StoredAttributeRefDLValue *>(field.get());
  EXPECT_EQ(stored->getBase().ir, discard);
  EXPECT_EQ(stored->getField().getName(), "f");
  // The place reports the field's type and not that of the struct behind it, although no field
  // access has been emitted.
  EXPECT_EQ(field.getType().getMlirType(), i64);
  // Nothing is emitted until the place is read or written.
  EXPECT_TRUE(entry->getOps<RefStructGEROp>().empty());
  EXPECT_THAT(messages, IsEmpty());
}

} // namespace
