//===- LITDeclOpsTest.cpp -------------------------------------------------===//
//
// Extension and trait declarations: the short builders and their defaults,
// the setters, the declaration interfaces, the file scope of the location,
// the type convention, and bytecode that reads back or fails cleanly however
// it is cut or damaged.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITOps.h"

#include "IR/Support/BytecodeReading.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Verifier.h"

#include "gtest/gtest.h"

using namespace mlir;
using namespace Q::Testing;
namespace LIT = Q::BROX::LIT;

namespace {

// Builds or parses extension, trait, struct and alias declarations and compares their accessors,
// printed text, verifier errors and bytecode with the expected results. The fixture owns one
// module and a builder that appends to it, so an operation made in a test lives until the fixture
// goes away. Tests that need fields or references parse a module of their own, and both bytecode
// tests start from the shared text in kExtensions. Setters are usually checked by reading the
// value back through another view: the raw attribute, an interface or the text.
class LITDeclOpsTest : public DialectTestFixture {
protected:
  // The dialect is loaded before anything is built, because an operation of a dialect that is not
  // loaded cannot be created. The insertion point then stays at the end of the module body, so
  // operations line up in the order of their creation.
  LITDeclOpsTest() : builder(&context) {
    context.getOrLoadDialect<LIT::LITDialect>();
    module = ModuleOp::create(UnknownLoc::get(&context));
    builder.setInsertionPointToEnd(module->getBody());
  }

  // Each call appends another extension under the same name "E". Tests that call it more than once
  // therefore verify the single operation and not the module, whose symbol table would refuse the
  // duplicates.
  LIT::ExtensionDeclOp extension(Location loc) {
    return LIT::ExtensionDeclOp::create(builder, loc, "E", "Vec");
  }
  LIT::ExtensionDeclOp extension() {
    return extension(UnknownLoc::get(&context));
  }
  // The name is wrapped in a flat symbol reference and is not looked up here, so a test may name a
  // trait such as "Copyable" that the module does not declare.
  Q::BROX::TraitSymbolAttr trait(StringRef name) {
    return Q::BROX::TraitSymbolAttr::get(
        FlatSymbolRefAttr::get(&context, name));
  }
  Attribute fileScope() {
    return parseAttr("#debuginfo.file<\"a.zn\" in \"/src\">");
  }
  // The scope travels as the metadata of a fused location. The metadata also keeps the wrapper
  // alive: a fusion of one location without metadata collapses to that location.
  Location scoped(Attribute scope) {
    return FusedLoc::get(&context,
                         {FileLineColLoc::get(&context, "a.zn", 1, 1)}, scope);
  }

  // Prints one operation with the default flags. The result has no enclosing module, no location
  // and no newline after the closing brace, which is why the expected strings end right there.
  static std::string text(Operation *op) {
    std::string result;
    llvm::raw_string_ostream os(result);
    op->print(os);
    return result;
  }

  // Both members refer to the context of the base class. Base members are destroyed last, so the
  // module is gone before its context is.
  OpBuilder builder;
  OwningOpRef<ModuleOp> module;
};

TEST_F(LITDeclOpsTest, ShortBuilderGivesAnUnresolvedExtension) {
  LIT::ExtensionDeclOp op = extension();
  EXPECT_EQ(op.getSymName(), "E");
  EXPECT_EQ(op.getTargetStructName(), "Vec");
  // Only the name of the target is known at this point. The resolved reference is a separate
  // property and stays null until somebody sets it.
  EXPECT_FALSE(op.getTargetStruct());
  // Types are uniqued in the context, so this compares identity with the one empty signature and
  // not just a similar shape.
  EXPECT_EQ(op.getSignature(), LIT::TypeSignatureType::get(&context));
  EXPECT_TRUE(op.getParams().empty());
  EXPECT_FALSE(op.getCanonicalTrait());
  // The parents must be present and empty, which is not the same as absent. The assertion also
  // protects the next line, which reads through the attribute.
  ASSERT_TRUE(op.getImmediateParents());
  EXPECT_TRUE(op.getImmediateParents().getValue().empty());
  // The builder creates the single block of the body. front() on the next line needs that block,
  // so the count is asserted and not merely expected.
  ASSERT_EQ(op.getFields().getBlocks().size(), 1u);
  EXPECT_EQ(op.getFields().front().getNumArguments(), 0u);
  EXPECT_TRUE(succeeded(verify(op)));

  // The dictionary form has the empty list of parents; the text leaves it
  // out until there is a parent.
  auto dict = llvm::cast<DictionaryAttr>(op->getPropertiesAsAttribute());
  EXPECT_TRUE(dict.get("immediateParents"));
  EXPECT_EQ(text(op), "lit.extension.decl @E attributes "
                      "{targetStructName = \"Vec\"} {\n}");
  op.setImmediateParents({trait("Copyable")});
  EXPECT_EQ(text(op), "lit.extension.decl @E attributes {immediateParents "
                      "= #brox<trait_symbols[<@Copyable>]>, "
                      "targetStructName = \"Vec\"} {\n}");
}

TEST_F(LITDeclOpsTest, CanonicalTraitIsSetAndCleared) {
  LIT::ExtensionDeclOp op = extension();
  auto trait = llvm::cast<LIT::TraitType>(parseType("!lit.trait<@A, @B>"));
  op.setCanonicalTrait(trait);
  EXPECT_EQ(op.getCanonicalTrait(), trait);
  // Passing nullopt removes the property instead of storing a trait without symbols. The typed
  // getter and the raw attribute getter must then both come back empty.
  op.setCanonicalTrait(std::nullopt);
  EXPECT_FALSE(op.getCanonicalTrait());
  EXPECT_FALSE(op.getCanonicalTraitAttr());
}

TEST_F(LITDeclOpsTest, DeclarationInterfaces) {
  LIT::ExtensionDeclOp op = extension();
  auto decl = llvm::cast<LIT::ASTDeclInterface>(op.getOperation());
  EXPECT_EQ(decl.getDeclName().getValue(), "E");
  EXPECT_FALSE(decl.isSynthetic());
  // A doc string offered to an extension is dropped.
  auto doc =
      llvm::cast<LIT::DocStringAttr>(parseAttr("#lit.doc.string<\"text\">"));
  decl.setDocStringAttr(doc);
  EXPECT_FALSE(decl.getDocStringAttr());
  EXPECT_FALSE(decl.removeDocStringAttr());
  // The text equals that of an untouched extension, so the doc string was not kept under some
  // other attribute either.
  EXPECT_EQ(text(op), "lit.extension.decl @E attributes "
                      "{targetStructName = \"Vec\"} {\n}");

  // Isolated from above as an operation, but not for parameter purposes.
  EXPECT_TRUE(op->hasTrait<OpTrait::IsIsolatedFromAbove>());
  auto params = llvm::cast<Q::BROX::DeclInterface>(op.getOperation());
  EXPECT_FALSE(params.isIsolatedFromAbove(0));
  EXPECT_TRUE(params.getInputParams().empty());
  EXPECT_TRUE(params.getAllParams().empty());
}

TEST_F(LITDeclOpsTest, LocationScopeIsTheFile) {
  // Asks through the interface and not through the operation's own class, since that is the view
  // code has when it holds a plain Operation.
  auto scope = [](Operation *op) {
    return llvm::cast<Q::DebugInfo::ScopedLocation>(op).getLocScope();
  };
  // An unknown location has no metadata, so there is no scope to answer with.
  EXPECT_FALSE(scope(extension()));
  Attribute file = fileScope();
  // The file attribute comes back as the same uniqued object that went into the location, and the
  // verifier accepts it.
  LIT::ExtensionDeclOp inFile = extension(scoped(file));
  EXPECT_EQ(scope(inFile), file);
  EXPECT_TRUE(succeeded(verify(inFile)));

  // Any other scope is no file: none is answered, and the check refuses it.
  Attribute unit = parseAttr(
      "#debuginfo.compile_unit<sourceLanguage = DW_LANG_C99, file = <\"a.zn\" "
      "in \"/src\">, producer = \"kelvo\", isOptimized = false, emissionKind "
      "= Full>");
  LIT::ExtensionDeclOp inUnit = extension(scoped(unit));
  EXPECT_FALSE(scope(inUnit));
  // The verifier reports through diagnostics, so its result is discarded and the collected
  // messages are examined. Only the start of the message is compared, because the printed compile
  // unit follows it.
  std::vector<std::string> errors =
      collectErrors(context, [&] { (void)verify(inUnit); });
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(StringRef(errors.front())
                  .starts_with("'lit.extension.decl' op must have file scope "
                               "in location, but got #debuginfo.compile_unit"))
      << errors.front();
}

TEST_F(LITDeclOpsTest, ShortBuilderGivesAnUnresolvedTrait) {
  auto op = LIT::TraitDeclOp::create(builder, UnknownLoc::get(&context), "T");
  EXPECT_EQ(op.getSymName(), "T");
  EXPECT_EQ(op.getSignature(), LIT::TypeSignatureType::get(&context));
  EXPECT_TRUE(op.getParams().empty());
  // A trait has a canonical trait from the start, with no symbols in it. An extension has none at
  // all by default, so code that handles both must not treat the two cases alike.
  EXPECT_TRUE(op.getCanonicalTrait().getSymbols().empty());
  EXPECT_TRUE(op.getImmediateParents().getValue().empty());
  EXPECT_EQ(op.getConvention(), LIT::TypeConvention::unspecified);
  EXPECT_FALSE(op.getDefinesClosure());
  EXPECT_FALSE(op.getClosureSignature());
  EXPECT_FALSE(op.getSourceName());
  ASSERT_EQ(op.getFields().getBlocks().size(), 1u);
  EXPECT_TRUE(succeeded(verify(op)));

  // The convention stands after a space that is always written.
  std::string printed = text(op);
  // Two spaces follow the name: the one that is always written and the one in front of the
  // keyword.
  EXPECT_EQ(printed, "lit.trait.decl @T  unspecified {\n}");
  OwningOpRef<ModuleOp> parsed = parseModule(printed);
  ASSERT_TRUE(parsed);
  auto read = llvm::cast<LIT::TraitDeclOp>(parsed->getBody()->front());
  EXPECT_EQ(read.getConvention(), LIT::TypeConvention::unspecified);
  // Both operations live in the same context, where equal property dictionaries are one object, so
  // a plain comparison covers every property at once.
  EXPECT_EQ(read->getPropertiesAsAttribute(), op->getPropertiesAsAttribute());

  // Two declarations that differ only in their convention differ.
  op.setConvention(LIT::TypeConvention::memory_only);
  // The parsed copy still has the unspecified convention and serves as the reference, while the
  // built operation has just been changed.
  EXPECT_NE(read->getPropertiesAsAttribute(), op->getPropertiesAsAttribute());
  // memory_only is the convention the printer leaves out. Without the keyword the two spaces stand
  // together, giving "@T  {" where the earlier text had "@T  unspecified {".
  EXPECT_EQ(text(op), "lit.trait.decl @T  {\n}");
}

TEST_F(LITDeclOpsTest, TraitSettersAndInterfaces) {
  auto op = LIT::TraitDeclOp::create(builder, UnknownLoc::get(&context), "T");
  auto self = llvm::cast<Q::BROX::ParamDeclArrayAttr>(
      parseAttr("#brox<param.decls[Self : !lit.trait<@T>]>"));
  // The setter takes the bare list of declarations and wraps it again. Uniquing makes the new
  // wrapper equal to the parsed one, which the next line relies on.
  op.setParams(self.getValue());
  EXPECT_EQ(op.getParamsAttr(), self);
  // Only the number of parents is checked afterwards, so this test does not fix the order in which
  // B and A are kept.
  op.setImmediateParents({trait("B"), trait("A")});
  EXPECT_EQ(op.getImmediateParents().getValue().size(), 2u);
  op.setLinearTypeErrorMsg(StringRef("must be destroyed"));
  EXPECT_EQ(op.getLinearTypeErrorMsg(), "must be destroyed");
  // As with the other optional properties here, nullopt drops the attribute. It does not leave an
  // empty message behind.
  op.setLinearTypeErrorMsg(std::nullopt);
  EXPECT_FALSE(op.getLinearTypeErrorMsgAttr());
  auto fnType = llvm::cast<Q::BROX::FuncTypeGeneratorType>(
      parseType("!brox.generator<() -> ()>"));
  op.setClosureSignature(fnType);
  EXPECT_EQ(op.getClosureSignature(), fnType);
  op.setClosureSignature(std::nullopt);
  EXPECT_FALSE(op.getClosureSignature());
  op.setDefinesClosure(true);
  EXPECT_TRUE(op.getDefinesClosure());

  auto decl = llvm::cast<LIT::ASTDeclInterface>(op.getOperation());
  EXPECT_EQ(decl.getDeclName().getValue(), "T");
  EXPECT_FALSE(decl.isSynthetic());
  auto doc =
      llvm::cast<LIT::DocStringAttr>(parseAttr("#lit.doc.string<\"text\">"));
  // Removing a doc string that is not there is allowed and answers null, so callers need no check
  // beforehand.
  EXPECT_FALSE(decl.removeDocStringAttr());
  decl.setDocStringAttr(doc);
  EXPECT_EQ(decl.getDocStringAttr(), doc);
  // Removal hands back the stored attribute and clears it, so the second removal finds nothing. A
  // trait really keeps its doc string, unlike an extension, which ignores the setter.
  EXPECT_EQ(decl.removeDocStringAttr(), doc);
  EXPECT_FALSE(decl.removeDocStringAttr());

  auto stability =
      llvm::cast<LIT::StabilityDecoratorInterface>(op.getOperation());
  EXPECT_FALSE(stability.getHasStableDecorator());
  // The value is set through the interface and read through the operation on the next line, which
  // shows that both reach the same property. The version below is checked the same way.
  stability.setHasStableDecorator(true);
  EXPECT_TRUE(op.getHasStableDecorator());
  stability.setStableSinceVersionAttr(StringAttr::get(&context, "1.0"));
  EXPECT_EQ(op.getStableSinceVersion(), "1.0");

  auto params = llvm::cast<Q::BROX::DeclInterface>(op.getOperation());
  EXPECT_FALSE(params.isIsolatedFromAbove(0));
  // Self, set above through setParams, is the one declaration behind both answers. Nothing is
  // added to it for the full list.
  EXPECT_EQ(params.getInputParams().size(), 1u);
  EXPECT_EQ(params.getAllParams().size(), 1u);

  EXPECT_FALSE(llvm::cast<Q::DebugInfo::ScopedLocation>(op.getOperation())
                   .getLocScope());
}

TEST_F(LITDeclOpsTest, ConventionOutsideTheCasesIsReportedFirst) {
  auto op = LIT::TraitDeclOp::create(builder, UnknownLoc::get(&context), "T");
  // The cast puts a number into the property that no case of the enum has. The setter takes it as
  // it is, and the verifier is what finds it.
  op.setConvention(static_cast<LIT::TypeConvention>(5));
  // Clearing the signature spoils a second property. The single error expected below shows that
  // the convention is checked first and that verification stops there.
  op.getProperties().signature = {};
  std::vector<std::string> errors =
      collectErrors(context, [&] { (void)verify(op); });
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors.front(),
            "'lit.trait.decl' op property 'convention' failed to satisfy "
            "constraint: Whether a type is register passable or memory-only");
}

TEST_F(LITDeclOpsTest, BytecodeRejectsAConventionOutsideTheCases) {
  auto op = LIT::TraitDeclOp::create(builder, UnknownLoc::get(&context), "T");
  op.setConvention(static_cast<LIT::TypeConvention>(9));
  std::string bytes;
  llvm::raw_string_ostream os(bytes);
  // Writing succeeds although the convention is 9, because the writer does not verify what it is
  // given. That is how the bad number gets into the bytes.
  ASSERT_TRUE(succeeded(writeBytecodeToFile(*module, os)));
  ParserConfig config(&context);
  OwningOpRef<Operation *> read;
  // The reader only refers to the buffer, so the string with the bytes has to outlive this call.
  // The result is declared outside the lambda because it is checked after the errors are
  // collected.
  std::vector<std::string> errors = collectErrors(context, [&] {
    read = Q::readOpFromBytecodeFile(llvm::MemoryBufferRef(bytes, "t"), config);
  });
  EXPECT_FALSE(read);
  // The reader may add messages of its own around this one, so any position will do. The wording
  // differs from the verifier's, which shows that the number is refused while the properties are
  // being read.
  EXPECT_TRUE(llvm::any_of(errors, [](const std::string &error) {
    // If the search fails, the first error is shown. The test for an empty list keeps front() from
    // being called on nothing.
    return StringRef(error).contains("invalid type convention 9; expected 0 "
                                     "to 3");
  })) << (errors.empty() ? "no error" : errors.front());
}

TEST_F(LITDeclOpsTest, ShortBuilderGivesAnUnresolvedStruct) {
  auto op = LIT::StructDeclOp::create(builder, UnknownLoc::get(&context), "S");
  EXPECT_EQ(op.getSymName(), "S");
  EXPECT_EQ(op.getSignature(), LIT::TypeSignatureType::get(&context));
  EXPECT_TRUE(op.getParams().empty());
  EXPECT_TRUE(op.getDecorators().empty());
  EXPECT_TRUE(op.getCanonicalTrait().getSymbols().empty());
  // A struct starts as memory_only where a trait starts as unspecified, so the two short builders
  // do not share this default.
  EXPECT_EQ(op.getConvention(), LIT::TypeConvention::memory_only);
  EXPECT_FALSE(op.isSynthetic());
  EXPECT_FALSE(op.getMoveInitAttr());
  ASSERT_EQ(op.getFields().getBlocks().size(), 1u);
  EXPECT_TRUE(succeeded(verify(op)));
  // The default convention is left out here too, but without the extra space that a trait prints.
  EXPECT_EQ(text(op), "lit.struct.decl @S {\n}");
  op.setSynthetic(true);
  EXPECT_TRUE(
      llvm::cast<LIT::ASTDeclInterface>(op.getOperation()).isSynthetic());
  op.setConvention(LIT::TypeConvention::register_passable);
  // The convention is printed as a keyword ahead of the attribute dictionary, and the synthetic
  // flag goes inside it.
  EXPECT_EQ(text(op), "lit.struct.decl @S register_passable attributes "
                      "{synthetic} {\n}");
}

TEST_F(LITDeclOpsTest, FieldQueriesWalkTheFieldsOnly) {
  OwningOpRef<ModuleOp> parsed = parseModule(R"mlir(
    lit.struct.decl @S<T: !brox.type> {
      lit.struct.field a : !brox.param<T>
      lit.extension.decl @m {
      }
      lit.struct.field b : i32
    }
    lit.struct.decl @Empty {
      lit.extension.decl @m {
      }
    })mlir");
  ASSERT_TRUE(parsed);
  auto structs = parsed->getBody()->getOps<LIT::StructDeclOp>();
  // The two structs are told apart by their position in the text alone, so adding another one in
  // front would shift both.
  LIT::StructDeclOp s = *structs.begin(), empty = *std::next(structs.begin());
  auto decl = llvm::cast<Q::BROX::StructDeclInterface>(s.getOperation());
  EXPECT_EQ(decl.findFieldIndex("a"), 0u);
  // Indices count fields, not operations. The body of S holds a, @m and b in that order, yet b has
  // index 1, because the nested extension is skipped.
  EXPECT_EQ(decl.findFieldIndex("b"), 1u);
  EXPECT_EQ(decl.findFieldIndex("m"), std::nullopt);
  Type valueType = Q::BROX::TypeType::get(&context);
  // Field types are answered as parameter values and not as plain types, so the expected i32 is
  // wrapped with the value type that was passed in.
  EXPECT_EQ(
      decl.getFieldType("b", valueType),
      Q::BROX::TypeParamAttr::get(IntegerType::get(&context, 32), valueType));
  // m names an operation in the body but not a field, so the answer is null, in line with
  // findFieldIndex above.
  EXPECT_FALSE(decl.getFieldType("m", valueType));
  SmallVector<StringAttr> names;
  decl.getFieldNames(names);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].getValue(), "a");
  EXPECT_EQ(names[1].getValue(), "b");
  SmallVector<TypedAttr> types;
  decl.getFieldTypes(types, valueType);
  ASSERT_EQ(types.size(), 2u);
  // The list follows the order of the fields, so position 1 agrees with the query for b by name.
  EXPECT_EQ(types[1], decl.getFieldType("b", valueType));
  EXPECT_EQ(decl.getInputParams().size(), 1u);
  EXPECT_FALSE(decl.lookupConformance(trait("Copyable")));

  // The body of this struct is not empty, since it holds an extension. The queries must still find
  // no field in it.
  auto none = llvm::cast<Q::BROX::StructDeclInterface>(empty.getOperation());
  EXPECT_EQ(none.findFieldIndex("m"), std::nullopt);
  // The vector still holds the two names of S. Clearing it makes the emptiness check independent
  // of whether the call appends or replaces.
  names.clear();
  none.getFieldNames(names);
  EXPECT_TRUE(names.empty());
  types.clear();
  none.getFieldTypes(types, valueType);
  EXPECT_TRUE(types.empty());
}

TEST_F(LITDeclOpsTest, ReferencesAndReboundFieldTypes) {
  OwningOpRef<ModuleOp> parsed = parseModule(R"mlir(
    lit.struct.decl @S<T: !brox.type, n: index> {
      lit.struct.field a : !brox.param<T>
    }
    lit.struct.decl @Plain {
    })mlir");
  ASSERT_TRUE(parsed);
  auto structs = parsed->getBody()->getOps<LIT::StructDeclOp>();
  LIT::StructDeclOp s = *structs.begin(), plain = *std::next(structs.begin());
  LIT::StructFieldOp field = *s.getFieldDecls().begin();

  // Without values: one placeholder per parameter, the signature unbound.
  LIT::StructType open = s.bindReference({});
  EXPECT_EQ(open.getSymbol(), FlatSymbolRefAttr::get(&context, "S"));
  // S declares T and n, so two placeholders are expected. Each one has the type of its parameter:
  // the type of types for T and index for n.
  ASSERT_EQ(open.getParamValues().size(), 2u);
  EXPECT_TRUE(llvm::isa<Q::BROX::UnboundAttr>(open.getParamValues()[0]));
  EXPECT_EQ(open.getParamValues()[0].getType(),
            Q::BROX::TypeType::get(&context));
  EXPECT_EQ(open.getParamValues()[1].getType(), IndexType::get(&context));
  EXPECT_EQ(open.getSignature(), s.getSignature());
  // A struct without parameters gets no placeholder, so its reference has an empty list of values
  // even though nothing was passed for it.
  LIT::StructType none = plain.bindReference({});
  EXPECT_TRUE(none.getParamValues().empty());
  EXPECT_EQ(none.getSignature(), plain.getSignature());

  // Through a struct type without values the declared type stands; with
  // values the parameters are replaced.
  LIT::StructType bare = plain.bindReference({});
  EXPECT_EQ(field.getReboundType(bare, nullptr), field.getType());
  Type i32 = IntegerType::get(&context, 32);
  // Values stand in the order of the declarations, and each has its parameter's type: i32 for T,
  // then 4 for n.
  TypedAttr values[] = {
      Q::BROX::TypeParamAttr::get(i32, Q::BROX::TypeType::get(&context)),
      IntegerAttr::get(IndexType::get(&context), 4)};
  LIT::StructType bound = s.bindReference(values);
  EXPECT_EQ(bound.getParamValues().size(), 2u);
  // The field is declared as !brox.param<T> and T is bound to i32, so i32 comes out. The 4 bound
  // to n plays no part in this type.
  EXPECT_EQ(field.getReboundType(bound, nullptr), i32);
}

TEST_F(LITDeclOpsTest, Aliases) {
  auto decl = [&](StringRef name, Type type) {
    return Q::BROX::ParamDeclAttr::get(StringAttr::get(&context, name), type);
  };
  Type index = IndexType::get(&context);
  // The null value makes an alias that is declared but not defined, and the verifier accepts that.
  auto open = LIT::AliasDeclOp::create(builder, UnknownLoc::get(&context),
                                       decl("Open`1", index), TypedAttr());
  EXPECT_TRUE(succeeded(verify(open)));
  // A name with a backtick prints in the starred, quoted form, while the plain name M further down
  // prints bare.
  EXPECT_EQ(text(open), "lit.alias.decl *\"Open`1\"");
  // The declaration name stops before the backtick: the parameter is called "Open`1" and the
  // answer is "Open". The full name remains in the parameter declaration.
  EXPECT_EQ(llvm::cast<LIT::ASTDeclInterface>(open.getOperation())
                .getDeclName()
                .getValue(),
            "Open");
  // The expectations sit inside a callback and would pass unnoticed if it never ran. The counter
  // proves that it ran exactly once.
  size_t definitions = 0;
  llvm::cast<Q::BROX::ParamOpInterface>(open.getOperation())
      .walkDefinitions(
          [&](Q::BROX::ParamDeclAttr d, const Q::BROX::ParamDefValue &value) {
            ++definitions;
            EXPECT_EQ(d, open.getParamDecl());
            // An alias without a value is still walked as a definition. The empty lists of values
            // and regions are what tell it from one that has a value.
            EXPECT_TRUE(value.values.empty());
            EXPECT_TRUE(value.regions.empty());
          });
  EXPECT_EQ(definitions, 1u);

  TypedAttr four = IntegerAttr::get(index, 4);
  auto alias = LIT::AliasDeclOp::create(builder, UnknownLoc::get(&context),
                                        decl("N", index), four);
  EXPECT_EQ(alias.getDeclName().getValue(), "N");
  auto params = llvm::cast<Q::BROX::ParamOpInterface>(alias.getOperation());
  params.walkDefinitions(
      [&](Q::BROX::ParamDeclAttr, const Q::BROX::ParamDefValue &value) {
        // An assertion in a callback leaves only the callback, which is enough to protect front()
        // on the next line.
        ASSERT_EQ(value.values.size(), 1u);
        EXPECT_EQ(value.values.front(), four);
      });
  // Renaming takes one new declaration for the alias's single old one. The name changes from N to
  // M, and the value 4 is left alone.
  params.renameDeclarations({decl("M", index)});
  EXPECT_EQ(alias.getName().getValue(), "M");
  EXPECT_EQ(alias.getValueAttr(), four);

  auto ast = llvm::cast<LIT::ASTDeclInterface>(alias.getOperation());
  auto doc =
      llvm::cast<LIT::DocStringAttr>(parseAttr("#lit.doc.string<\"d\">"));
  EXPECT_FALSE(ast.removeDocStringAttr());
  ast.setDocStringAttr(doc);
  EXPECT_EQ(ast.removeDocStringAttr(), doc);
  EXPECT_FALSE(ast.removeDocStringAttr());
  alias.setHasStableDecorator(true);
  // The doc string was removed just before, so the stability flag is the only attribute printed.
  // The index type of the value is not written either.
  EXPECT_EQ(text(alias), "lit.alias.decl M = <4> {hasStableDecorator}");
  // Setting false removes the flag instead of storing a false value, so the text loses its
  // attribute dictionary altogether.
  alias.setHasStableDecorator(false);
  EXPECT_FALSE(alias.getHasStableDecorator());
  EXPECT_EQ(text(alias), "lit.alias.decl M = <4>");
}

/// A module of extensions and traits with every property, for the bytecode
/// sweeps.
constexpr const char *kExtensions = R"mlir(
  lit.extension.decl @Full<T: !brox.type, n: index = 3> attributes {
      targetStructName = "Vec", targetStruct = @std::@Vec,
      immediateParents = #brox<trait_symbols[<@Copyable>, <@Sized>]>,
      canonicalTrait = !lit.trait<@Copyable, @Sized>} {
    lit.extension.decl @Inner {
    }
  }
  lit.extension.decl @Bare {
  }
  lit.trait.decl @Sized<Self: !lit.trait<@AnyType, @Sized>>(
      !lit.trait<@AnyType, @Sized>) register_passable attributes {
      immediateParents = #brox<trait_symbols[<@AnyType>]>, definesClosure,
      hasStableDecorator, stableSinceVersion = "1.2",
      linearTypeErrorMsg = "unhandled",
      sourceName = #debuginfo.source_name<"Sized">,
      closureSignature = !brox.generator<() -> ()>} {
  }
  lit.trait.decl @BareTrait {
  }
  lit.struct.decl @Pair<T: !brox.type>(!lit.trait<@Copyable>) register_passable attributes {
      synthetic, minAlignment = 8 : index, docString = #lit.doc.string<"p">}
    move :!brox.generator<() -> ()> #brox.symbol.constant<@m>
    copy :!brox.generator<() -> ()> #brox.symbol.constant<@c>
    decorators <1> {
    lit.struct.field first {isDocHidden} : !brox.param<T>
    lit.struct.field "with space" : i32
    lit.alias.decl N: i64 = <7> {docString = #lit.doc.string<"n">,
        hasStableDecorator, inheritedFrom = #brox.trait_symbol<@Sized>}
  })mlir";

TEST_F(LITDeclOpsTest, BytecodeReadsBack) {
  OwningOpRef<ModuleOp> parsed = parseModule(kExtensions);
  ASSERT_TRUE(parsed);
  auto [bytes, read] = expectReadsBackFromBytecode(*parsed);
  // The sweep over shortened copies means something only if the whole buffer reads, so this is
  // asserted first.
  ASSERT_TRUE(read);

  // Every cut fails with an error.
  expectEveryTruncationFails(bytes);
}

TEST_F(LITDeclOpsTest, DamagedBytecodeFailsCleanly) {
  OwningOpRef<ModuleOp> parsed = parseModule(kExtensions);
  ASSERT_TRUE(parsed);
  size_t failures = 0;
  // Some damage goes unnoticed by a reader, for instance a changed letter inside a string, so a
  // failure is not demanded for each byte. Each read adds 0 or 1 to the count, however many errors
  // it gave.
  readWithEveryByteDamaged(*parsed, [&](llvm::ArrayRef<std::string> errors) {
    failures += !errors.empty();
  });
  // At least one failure must be seen, otherwise the damage never reached anything the reader
  // checks.
  EXPECT_GT(failures, 0u);
}

} // namespace
