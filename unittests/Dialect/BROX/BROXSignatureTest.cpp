//===- BROXSignatureTest.cpp - Function types, signatures and checks ------===//
//
// The function, literal and generator types with their builders and
// invariants, the function metadata and signature attributes, the text of
// signatures and declaration attributes, and the checks of uses and calls
// against declarations.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXSignatureSyntax.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXParameters.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/BROXUtils.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/DialectImplementation.h"
#include "mlir/IR/OpDefinition.h"
#include "mlir/IR/Operation.h"
#include "mlir/Parser/Parser.h"

#include "gtest/gtest.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace mlir;
using namespace Q::BROX;

namespace {

//===----------------------------------------------------------------------===//
// A test dialect: a hook attribute whose text the test chooses, and further
// function metadata as another dialect would supply it.
//===----------------------------------------------------------------------===//

class SigHookAttr
    : public Attribute::AttrBase<SigHookAttr, Attribute, AttributeStorage> {
public:
  // Classes in an anonymous namespace have no name that MLIR could derive a stable type id from,
  // so each one here defines its id explicitly. Dropping the macro breaks registration in the
  // dialect constructor.
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(SigHookAttr)
  using Base::Base;
  static constexpr StringLiteral name = "sigtest.hook";
  // There are no parameters, so a context holds a single instance of this attribute. Its text
  // lives entirely in the dialect's static hooks, and equality of two hook attributes says nothing
  // about what was printed or parsed.
  static SigHookAttr get(MLIRContext *context) { return Base::get(context); }
};

/// Further metadata that accepts every signature and compares by a tag.
struct MetaStorage : public AttributeStorage {
  using KeyTy = unsigned;
  explicit MetaStorage(unsigned tag) : tag(tag) {}
  // Uniquing compares the full tag, so tags 1 and 11 give two distinct attributes. The looser
  // comparison by last digit lives in TestMetaAttr::equals, and the metadata checks rely on the
  // two notions of equality differing.
  bool operator==(const KeyTy &key) const { return key == tag; }
  static MetaStorage *construct(AttributeStorageAllocator &allocator,
                                KeyTy key) {
    // The storage is placed in memory from the context's allocator, which owns it for the life of
    // the context. Nothing deletes it individually.
    return new (allocator.allocate<MetaStorage>()) MetaStorage(key);
  }
  unsigned tag;
};

// The interface trait makes this attribute usable wherever a function type takes further metadata.
// Its methods are deliberately minimal: the verifier accepts everything, the printers write a
// fixed word, and equality looks at part of the tag, so a test can tell which of them was
// consulted.
class TestMetaAttr
    : public Attribute::AttrBase<TestMetaAttr, Attribute, MetaStorage,
                                 FnMetadataAttrInterface::Trait> {
public:
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(TestMetaAttr)
  using Base::Base;
  static constexpr StringLiteral name = "sigtest.meta";
  static TestMetaAttr get(MLIRContext *context, unsigned tag) {
    return Base::get(context, tag);
  }
  unsigned getTag() const { return getImpl()->tag; }

  // Accepting everything lets FunctionTypeRules show that metadata takes over the checks: an i32
  // argument with convention mut is refused by the built-in rules but passes once this attribute
  // is attached.
  LogicalResult verifyFuncType(function_ref<InFlightDiagnostic()>, FunctionType,
                               ArrayRef<ArgConvention>, FnEffects) const {
    return success();
  }
  void printFuncTypeBody(AsmPrinter &printer, Type) const { printer << "meta"; }
  void printFuncType(AsmPrinter &printer, Type) const { printer << "meta"; }
  void printFuncTypeInline(AsmPrinter &printer, Type) const {
    printer << "meta";
  }
  // Compares the last decimal digit of the tags, so 1 equals 11 although they are different
  // attributes, while 1 and 2 differ. Metadata of another class fails the dyn_cast and compares
  // unequal.
  bool equals(FnMetadataAttrInterface other) const {
    auto meta = dyn_cast<TestMetaAttr>(other);
    return meta && meta.getTag() % 10 == getTag() % 10;
  }
};

/// A declaration: its header, then its body.
class TestDeclOp
    : public Op<TestDeclOp, OpTrait::OneRegion, OpTrait::ZeroResults,
                OpTrait::ZeroOperands, OpTrait::NoTerminator> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "sigtest.decl"; }
  // The list is empty because the operation keeps its attributes under plain string names, which
  // parse writes and getType and print look up. The three names have to be kept in step by hand.
  static ArrayRef<StringRef> getAttributeNames() { return {}; }
  // Both casts assert, so this works for an operation that carries a "type" attribute holding a
  // function-type generator, which parse guarantees on success. An operation created without that
  // attribute cannot be asked for its type.
  FuncTypeGeneratorType getType() {
    return cast<FuncTypeGeneratorType>(
        cast<TypeAttr>((*this)->getAttr("type")).getValue());
  }
  // The header parser fills four results together: the declared input and output parameters, the
  // generator type built from the signature, and the named arguments. The first three become
  // attributes; the arguments go on to the region.
  static ParseResult parse(OpAsmParser &parser, OperationState &state) {
    ParamDeclArrayAttr inputs, outputs;
    FuncTypeGeneratorType type;
    SmallVector<OpAsmParser::Argument> arguments;
    if (parseFunctionFuncTypeGenerator(parser, inputs, outputs, type,
                                       arguments))
      return failure();
    state.addAttribute("inputs", inputs);
    state.addAttribute("outputs", outputs);
    state.addAttribute("type", TypeAttr::get(type));
    // Passing the arguments makes them the entry block's arguments, so names such as %a from the
    // header resolve inside the body. The operation state owns the new region, also when parsing
    // it fails.
    return parser.parseRegion(*state.addRegion(), arguments);
  }
  // Writes the header from the stored attributes and hands the region to the header printer, which
  // is where the argument names come from. DeclarationHeaders parses this text again and expects
  // to print the same text a second time.
  void print(OpAsmPrinter &printer) {
    printer << ' ';
    printFunctionFuncTypeGenerator(
        printer,
        cast<ParamDeclArrayAttr>((*this)->getAttr("inputs")).getValue(),
        cast<ParamDeclArrayAttr>((*this)->getAttr("outputs")).getValue(),
        getType(), &(*this)->getRegion(0));
    printer << ' ';
    // The entry block's arguments are left out because the header has already written them.
    // Printing them here too would give text that parse does not read.
    printer.printRegion((*this)->getRegion(0), /*printEntryBlockArgs=*/false);
  }
};

/// A region whose arguments are written before it.
class TestRegionOp
    : public Op<TestRegionOp, OpTrait::OneRegion, OpTrait::ZeroResults,
                OpTrait::ZeroOperands, OpTrait::NoTerminator> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "sigtest.region"; }
  static ArrayRef<StringRef> getAttributeNames() { return {}; }
  static ParseResult parse(OpAsmParser &parser, OperationState &state) {
    // The helper reads the argument list and the body in one go and creates the entry block
    // arguments itself, so no argument vector passes through this operation as it does in
    // TestDeclOp.
    return parseRegionWithArgs(parser, *state.addRegion());
  }
  void print(OpAsmPrinter &printer) {
    printer << ' ';
    printRegionWithArgs(printer, *this, (*this)->getRegion(0));
  }
};

// Gives the tests an AsmParser and an AsmPrinter without defining a syntax for each case. The
// fixture installs a callback, then parses or prints a SigHookAttr, and MLIR calls back into the
// dialect with a real parser or printer at the attribute's body.
class SigTestDialect : public Dialect {
public:
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(SigTestDialect)
  explicit SigTestDialect(MLIRContext *context)
      : Dialect(getDialectNamespace(), context, TypeID::get<SigTestDialect>()) {
    addAttributes<SigHookAttr, TestMetaAttr>();
    addOperations<TestDeclOp, TestRegionOp>();
  }
  static constexpr StringLiteral getDialectNamespace() { return "sigtest"; }
  // Yields the hook attribute only when a callback is installed and succeeds; otherwise the result
  // is null. Any error comes from the callback or from MLIR's own parser, so a callback that fails
  // silently leaves no message here, and the fixture's parse adds one.
  Attribute parseAttribute(DialectAsmParser &parser, Type) const override {
    if (parseHook && succeeded(parseHook(parser)))
      return SigHookAttr::get(getContext());
    return {};
  }
  void printAttribute(Attribute attr,
                      DialectAsmPrinter &printer) const override {
    // Metadata attributes are handled before the hook because they appear inside text the hook is
    // printing, such as error messages and function metadata. Sending them to the hook would lose
    // the tag: tag 3 has to come out as `#sigtest.meta3`.
    if (auto meta = dyn_cast<TestMetaAttr>(attr)) {
      printer << "meta" << meta.getTag();
      return;
    }
    // The callback must be set by now, since calling an empty std::function throws. The fixture's
    // print sets it right before it prints the attribute.
    printHook(printer);
  }
  // The hooks are static because the context owns the dialect object and creates it itself,
  // leaving a test no convenient instance to configure. They are therefore shared by every context
  // in the process, and two tests using them cannot run at the same time in one process.
  static inline std::function<void(AsmPrinter &)> printHook;
  static inline std::function<ParseResult(AsmParser &)> parseHook;
};

using Errors = std::vector<std::string>;

// Base fixture for all tests below. It pairs a context that knows the test dialect with short
// constructors for types and attributes, plus three drivers: print and parse for text, and checked
// for builders that report through an emitter.
class BROXSignatureTest : public Q::Testing::DialectTestFixture {
protected:
  // The context belongs to the base class, so it exists before the builder is initialised from it.
  // Unregistered dialects are allowed because the tests use operations such as "test.use" and
  // "test.call" that no dialect defines.
  BROXSignatureTest() : b(&context) {
    context.getOrLoadDialect<SigTestDialect>();
    context.allowUnregisteredDialects();
  }
  // The installed callbacks hold references to locals of the test body. Clearing them keeps a
  // later test from calling into variables that are gone.
  ~BROXSignatureTest() override {
    SigTestDialect::printHook = nullptr;
    SigTestDialect::parseHook = nullptr;
  }

  /// The text `print` writes.
  std::string print(std::function<void(AsmPrinter &)> fn) {
    // Installs the callback, prints a hook attribute through MLIR and strips the wrapping, so the
    // result is exactly what the callback wrote, leading spaces included.
    SigTestDialect::printHook = std::move(fn);
    std::string text =
        Q::Testing::printed(Attribute(SigHookAttr::get(&context)));
    // MLIR writes a dialect attribute as `#sigtest.body` when the body is simple and starts with a
    // letter, and as `#sigtest<body>` otherwise. Both wrappers are removed: `#sigtest<| mutref>`
    // gives `| mutref`, and an empty body gives the empty string.
    StringRef body(text);
    if (body.consume_front("#sigtest<") && body.consume_back(">"))
      return body.str();
    if (body.consume_front("#sigtest."))
      return body.str();
    return text;
  }
  /// Reads `body` with `fn`; the errors it reported, in order.
  Errors parse(StringRef body, std::function<ParseResult(AsmParser &)> fn) {
    // The body is wrapped in the attribute's angle brackets and parsed as a whole attribute. Text
    // the callback leaves unread therefore shows up as an error from the outer parser, and an
    // empty error list means the callback consumed the body completely.
    SigTestDialect::parseHook = std::move(fn);
    std::string text = "#sigtest<" + body.str() + ">";
    Attribute attr;
    Errors errors = Q::Testing::collectErrors(
        context, [&] { attr = parseAttribute(text, &context); });
    // A failure that reports nothing would look the same as success to a caller comparing error
    // lists, so it gets a message of its own.
    if (!attr && errors.empty())
      errors.push_back("failed without a message");
    return errors;
  }
  Type parseType(StringRef text) { return mlir::parseType(text, &context); }

  /// A checked build, with the one error it reported.
  template <typename Fn> std::pair<Type, std::string> checked(Fn build) {
    // The builder is called with an emitter that reports at an unknown location, as getChecked
    // expects. A null type together with a message is a refusal; a type with an empty string is a
    // success. More than one error fails the test, although the first is still returned.
    Type result;
    Errors errors = Q::Testing::collectErrors(context, [&] {
      result = build([&] { return emitError(UnknownLoc::get(&context)); });
    });
    EXPECT_LE(errors.size(), 1u);
    return {result, errors.empty() ? "" : errors.front()};
  }

  Type ptr() { return PointerType::get(b.getI8Type(), 0u); }
  IndexType index() { return b.getIndexType(); }
  TypedAttr idx(int64_t v) { return b.getIndexAttr(v); }
  FunctionType fn(TypeRange args, TypeRange results = {}) {
    return b.getFunctionType(args, results);
  }
  // Builds a function type without results. Conventions left out are filled in by FuncType's
  // builder as read, so callers name them only when they matter.
  FuncType func(TypeRange args, ArrayRef<ArgConvention> conventions = {},
                FnEffects effects = FnEffects::none) {
    return FuncType::get(fn(args), conventions, effects, {}, {});
  }
  PogMetadataAttr pog(StringRef name,
                      VariadicKind variadic = VariadicKind::not_vararg) {
    return PogMetadataAttr::get(b.getStringAttr(name), PassingKind::pos,
                                variadic, TypedAttr());
  }
  // The default byref_error stands for "no variadic convention given" in a list of this kind.
  // SignatureAttributeChecks covers the text side, where writing it explicitly is refused.
  PogListAttr pogs(ArrayRef<PogMetadataAttr> entries,
                   ArgConvention convention = ArgConvention::byref_error,
                   ArrayRef<ConstraintAttr> constraints = {}) {
    return PogListAttr::get(&context, entries, constraints, convention);
  }
  // Attributes are uniqued, so two calls with the same line return the same constraint.
  // GeneratorHelpers depends on that when it compares against a freshly built one.
  ConstraintAttr constraint(unsigned line) {
    return ConstraintAttr::get(SIMDAttr::getScalarBool(&context, true),
                               FileLineColLoc::get(&context, "c", line, 1),
                               b.getStringAttr("m"));
  }
  Q::TargetInfoAttr target(StringRef layoutText) {
    Q::ErrorOr<Q::DataLayout> layout = Q::DataLayout::parse(layoutText);
    // The expectation does not stop the test, so the code below still has to cope with a failed
    // parse: it falls back to a default layout instead of taking a value that is not there. The
    // error text is evaluated only when the check fails.
    EXPECT_TRUE(layout) << layout.getError();
    return Q::TargetInfoAttr::get(
        &context, llvm::Triple("x86_64-unknown-linux-gnu"), "", "default", "",
        layout ? layout.takeValue() : Q::DataLayout(), llvm::Reloc::Static, 0,
        std::nullopt, "", "", "");
  }
  // Passes null metadata, meaning the inputs have no names, which the rules allow for any number
  // of inputs.
  FuncTypeGeneratorType funcGen(ArrayRef<Type> inputs, FuncType body) {
    return FuncTypeGeneratorType::get(inputs, body, Attribute());
  }

  OpBuilder b;
};

//===----------------------------------------------------------------------===//
// Function type
//===----------------------------------------------------------------------===//

TEST_F(BROXSignatureTest, FunctionTypeBuildersNormalise) {
  // Without conventions the builder supplies read for each argument, no effects, the empty
  // argument list and no metadata. The list is the shared empty attribute and not null, so callers
  // can query it without a check.
  FuncType three = func({index(), index(), index()});
  EXPECT_EQ(three.getArgConventions(),
            ArrayRef<ArgConvention>({ArgConvention::read, ArgConvention::read,
                                     ArgConvention::read}));
  EXPECT_EQ(three.getFnEffects(), FnEffects::none);
  EXPECT_EQ(three.getArgListAttrs(), PogListAttr::get(&context));
  EXPECT_FALSE(three.getMetadata());

  // Four conventions for two arguments are cut to the first two. Together with the padding above,
  // this means a type built through get has exactly one convention per argument.
  FuncType two = func({ptr(), ptr()}, {ArgConvention::owned, ArgConvention::mut,
                                       ArgConvention::ref, ArgConvention::ref});
  EXPECT_EQ(
      two.getArgConventions(),
      ArrayRef<ArgConvention>({ArgConvention::owned, ArgConvention::mut}));
  // Leaving out metadata and list is the same as passing them null, so both spellings reach the
  // same uniqued type.
  EXPECT_EQ(FuncType::get(&context, TypeRange{index()}, TypeRange{index()}),
            FuncType::get(fn({index()}, {index()}), FnMetadataAttrInterface(),
                          PogListAttr()));

  FuncType derived = two.getWithFnEffects(FnEffects::throws);
  EXPECT_EQ(derived.getFnEffects(), FnEffects::throws);
  EXPECT_EQ(derived.getArgConventions(), two.getArgConventions());
  // Replacing the values goes through the same normalisation: the type had two conventions and now
  // has three arguments, so the third one gets read.
  FuncType replaced = two.getWithValuesReplaced(fn({ptr(), ptr(), ptr()}));
  EXPECT_EQ(replaced.getArgConventions().size(), 3u);
  EXPECT_EQ(replaced.getArgConvention(2), ArgConvention::read);
  auto meta = TestMetaAttr::get(&context, 1);
  // A null list does not leave the result with a null list: it still equals that of the original
  // type.
  FuncType withMeta = two.getWithMetadata(meta, PogListAttr());
  EXPECT_EQ(withMeta.getMetadata(), meta);
  EXPECT_EQ(withMeta.getArgListAttrs(), two.getArgListAttrs());
}

TEST_F(BROXSignatureTest, FunctionTypeRules) {
  using AC = ArgConvention;
  // One row is a signature with the message its check should give; an empty message means the type
  // is valid. `entries` is the number of argument names to supply, where zero means no names at
  // all.
  struct Case {
    std::vector<Type> args;
    std::vector<AC> conventions;
    FnEffects effects;
    size_t entries;
    std::string error;
  };
  IntegerType i32 = b.getI32Type();
  // A list of pointers counts as a pointer for the conventions that need one, as the row pairing
  // it with mut shows.
  Type ptrList = ParamListType::get(ptr());
  // The rows fix where the special arguments may stand: byref_result comes last, byref_error
  // directly before it or last, at most one byref_error, and that one only with the throws effect.
  // Names are either absent or one per argument, which is why two pointers with zero entries pass
  // while no arguments with one entry fail.
  std::vector<Case> cases = {
      {{}, {}, FnEffects::async, 0, ""},
      {{},
       {},
       FnEffects::none,
       1,
       "number of arguments does not match number of argument names: 0 != 1"},
      {{ptr(), ptr()}, {AC::read, AC::byref_error}, FnEffects::throws, 0, ""},
      {{ptr(), ptr()},
       {AC::read, AC::byref_error},
       FnEffects::none,
       0,
       "func type with 'byref_error' argument must be 'throws'"},
      {{ptr(), ptr(), ptr()},
       {AC::read, AC::byref_error, AC::byref_result},
       FnEffects::throws,
       0,
       ""},
      {{ptr(), ptr()},
       {AC::byref_result, AC::byref_error},
       FnEffects::throws,
       0,
       "'byref_result' argument must be the last argument"},
      {{ptr(), ptr()},
       {AC::byref_error, AC::read},
       FnEffects::throws,
       0,
       "'byref_error' argument must be the last argument before any "
       "`byref_result` argument"},
      {{ptr(), ptr()},
       {AC::byref_error, AC::byref_error},
       FnEffects::throws,
       0,
       "func type cannot have more than one argument with 'byref_error'"},
      {{ptrList}, {AC::mut}, FnEffects::none, 0, ""},
      {{i32},
       {AC::mut},
       FnEffects::none,
       1,
       "argument #0 with convention 'mut' in func type should be a "
       "`!brox.pointer` but got: i32"},
      {{i32, i32}, {AC::owned, AC::read}, FnEffects::none, 2, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.error);
    std::vector<PogMetadataAttr> entries;
    // The names are a0, a1 and so on, so that no two entries of a list coincide.
    for (size_t i = 0; i < c.entries; ++i)
      entries.push_back(pog("a" + std::to_string(i)));
    auto [type, error] = checked([&](auto emit) {
      return FuncType::getChecked(emit, fn(c.args), c.conventions, c.effects,
                                  {}, pogs(entries));
    });
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(static_cast<bool>(type), c.error.empty());
  }

  // The unnormalised check sees a convention list of another length.
  auto metadata = FnMetadataAttr::get(&context, {AC::read}, FnEffects::none,
                                      FnMetadataAttrInterface());
  // verify is called directly because getChecked would first cut the one convention down to zero
  // arguments and then succeed. It returns a result and not a type, so the lambda gives an
  // arbitrary type for success and null for failure to fit `checked`.
  auto [none, error] = checked([&](auto emit) {
    return succeeded(FuncType::verify(emit, fn({}), metadata,
                                      PogListAttr::get(&context)))
               ? Type(index())
               : Type();
  });
  EXPECT_FALSE(none);
  EXPECT_EQ(error, "incorrect # of input conventions specified");

  // Further metadata replaces the rules: its own check accepts anything.
  auto [accepted, noError] = checked([&](auto emit) {
    // The same argument and convention are refused in the table above. The only difference here is
    // the metadata attribute.
    return FuncType::getChecked(emit, fn({i32}), {AC::mut}, FnEffects::none,
                                TestMetaAttr::get(&context, 0), {});
  });
  EXPECT_TRUE(accepted);
  EXPECT_EQ(noError, "");
}

TEST_F(BROXSignatureTest, FunctionTypeQueries) {
  using AC = ArgConvention;
  // A return slot is an argument through which an asynchronous function hands something back. The
  // count is one for a byref_error and one for a byref_result, but zero without async: the last
  // row has both arguments and still expects 0.
  struct Case {
    FnEffects effects;
    bool memoryResult;
    unsigned slots;
  };
  Case cases[] = {{FnEffects::async | FnEffects::throws, true, 2},
                  {FnEffects::async | FnEffects::throws, false, 1},
                  {FnEffects::async, true, 1},
                  {FnEffects::async, false, 0},
                  {FnEffects::throws, true, 0}};
  for (const Case &c : cases) {
    std::vector<Type> args = {ptr()};
    std::vector<AC> conventions = {AC::read};
    // Arguments are appended in the order the type's rules demand, first byref_error and then
    // byref_result. Swapping the two blocks would make the rows that have both invalid.
    if (bitEnumContainsAll(c.effects, FnEffects::throws)) {
      args.push_back(ptr());
      conventions.push_back(AC::byref_error);
    }
    if (c.memoryResult) {
      args.push_back(ptr());
      conventions.push_back(AC::byref_result);
    }
    FuncType type = func(args, conventions, c.effects);
    EXPECT_EQ(type.getNumAsyncReturnSlots(), c.slots);
    EXPECT_EQ(type.hasMemoryOnlyResult(), c.memoryResult);
  }

  // The variadic convention belongs to the list as a whole but is reported only for the variadic
  // entry: index 1 answers owned, while the plain entry at index 0 answers byref_error, the value
  // for none.
  PogListAttr packs =
      pogs({pog("x"), pog("p", VariadicKind::pack_vararg)}, AC::owned);
  FuncType pack =
      FuncType::get(fn({index(), index()}), {}, FnEffects::none, {}, packs);
  EXPECT_EQ(pack.findPackVarArgIndex(), 1u);
  EXPECT_EQ(pack.getArgName(1), "p");
  EXPECT_TRUE(pack.isPack(1));
  EXPECT_TRUE(pack.isAnyVarArg(1));
  EXPECT_FALSE(pack.isKwVarArg(1));
  EXPECT_EQ(pack.getVariadicConvention(1), AC::owned);
  EXPECT_EQ(pack.getVariadicConvention(0), AC::byref_error);

  // A memory result follows the pack here, so the pack is no longer the last argument. The search
  // must still find index 1, and the next check makes sure that a lone result argument is not
  // taken for a pack.
  PogListAttr packThenResult = pogs(
      {pog("x"), pog("p", VariadicKind::pack_vararg), pog("r")}, AC::owned);
  FuncType withResult = FuncType::get(fn({index(), index(), ptr()}),
                                      {AC::read, AC::read, AC::byref_result},
                                      FnEffects::none, {}, packThenResult);
  EXPECT_EQ(withResult.findPackVarArgIndex(), 1u);
  EXPECT_EQ(func({ptr()}, {AC::byref_result}).findPackVarArgIndex(),
            std::nullopt);
  // The empty list answers for every index.
  FuncType plain = func({index()});
  EXPECT_EQ(plain.getArgName(0), "");
  EXPECT_FALSE(plain.isAnyVarArg(0));
  EXPECT_EQ(plain.getVariadicConvention(0), AC::byref_error);
}

TEST_F(BROXSignatureTest, FunctionValuesArePointerWide) {
  // A plain function value is one pointer, 64 bits or 8 bytes. The capturing effect adds a second
  // pointer, giving 16 bytes, while the alignment stays that of one pointer. With 32-bit pointers
  // the same closure takes 2 * 4 = 8 bytes aligned to 4.
  Q::TargetInfoAttr x86 = target("e-p:64:64");
  FuncType plain = func({index()});
  EXPECT_EQ(plain.getTypeSize(x86), 8u);
  EXPECT_EQ(plain.getTypeAlign(x86), 8u);
  FuncType closure = plain.getWithFnEffects(FnEffects::capturing);
  EXPECT_EQ(closure.getTypeSize(x86), 16u);
  EXPECT_EQ(closure.getTypeAlign(x86), 8u);
  Q::TargetInfoAttr small = target("e-p:32:32");
  EXPECT_EQ(closure.getTypeSize(small), 8u);
  EXPECT_EQ(closure.getTypeAlign(small), 4u);
  // A generator has its function body's layout, and none for another body.
  EXPECT_EQ(funcGen({index()}, closure).getTypeSize(x86), 16u);
  // The body is index and not a function type, so size and alignment are absent optionals. Callers
  // have to test for that before using the value.
  auto generator =
      GeneratorType::get(&context, {index()}, index(), PogListAttr());
  EXPECT_EQ(generator.getTypeSize(x86), std::nullopt);
  EXPECT_EQ(generator.getTypeAlign(x86), std::nullopt);
}

// A substitution whose result breaks a type's rules gives null, never a
// stop: the rewriters report it as a failed rewrite.
TEST_F(BROXSignatureTest, InvalidRebuildsGiveNull) {
  // The replacement lists follow the order in which the type exposes its parts, attributes first
  // and types second. Changing the argument from a pointer to i32 while the convention stays mut
  // breaks the pointer rule, so the rebuild has to return null.
  FuncType mut = func({ptr()}, {ArgConvention::mut});
  Type bad = cast<Type>(mut).replaceImmediateSubElements(
      {mut.getMetadataAttr(), mut.getArgListAttrs()}, {fn({b.getI32Type()})});
  EXPECT_FALSE(bad);
  // The same rebuild with a list of pointers satisfies the rule, which shows that the null above
  // comes from the check and not from a mismatched replacement list.
  Type good = cast<Type>(mut).replaceImmediateSubElements(
      {mut.getMetadataAttr(), mut.getArgListAttrs()},
      {fn({ParamListType::get(ptr())})});
  EXPECT_TRUE(isa_and_nonnull<FuncType>(good));

  // The three types are the two inputs followed by the body. One name for two inputs is neither
  // none nor one per input, so the rebuild is refused.
  auto generator = GeneratorType::get(&context, {index(), index()}, index(),
                                      pogs({pog("a"), pog("b")}));
  EXPECT_FALSE(cast<Type>(generator).replaceImmediateSubElements(
      {pogs({pog("a")})}, {index(), index(), index()}));

  auto symbol = FuncSymbolAttr::get(
      &context, FlatSymbolRefAttr::get(&context, "f"), {}, func({}));
  auto literal = FuncLiteralType::get(symbol);
  // A function literal type can hold only a function symbol, so putting an index constant in its
  // place gives null.
  EXPECT_FALSE(cast<Type>(literal).replaceImmediateSubElements({idx(1)}, {}));
}

//===----------------------------------------------------------------------===//
// Function literal and generator types
//===----------------------------------------------------------------------===//

TEST_F(BROXSignatureTest, FunctionLiteralsNameOneFunction) {
  auto symbol = FuncSymbolAttr::get(
      &context, FlatSymbolRefAttr::get(&context, "f"), {}, func({}));
  auto alias = ParamDeclRefAttr::get(b.getStringAttr("F"), func({}));
  // Two layers of alias are wrapped around the symbol, G over F. The type keeps the outermost
  // spelling for getFuncLiteral, while getTargetLiteral has to look through both layers, not just
  // one.
  TypedAttr once = SugarAttr::getAlias(alias, symbol);
  TypedAttr twice = SugarAttr::getAlias(
      ParamDeclRefAttr::get(b.getStringAttr("G"), func({})), once);
  auto literal = FuncLiteralType::get(twice);
  EXPECT_EQ(literal.getFuncLiteral(), twice);
  EXPECT_EQ(literal.getTargetLiteral(), symbol);
  EXPECT_EQ(literal.getFuncType(), func({}));
  // Sugar is part of the type's identity: the aliased and the plain literal name the same function
  // but are different types. Code that wants to know whether two literals name one function has to
  // compare their targets.
  EXPECT_NE(FuncLiteralType::get(symbol), literal);

  // Neither value is a function symbol: the first is an index constant, and the second names a
  // symbol but has a generator type. Both get the same message.
  for (TypedAttr bad :
       {idx(1), TypedAttr(SymbolConstantAttr::get(
                    &context, FlatSymbolRefAttr::get(&context, "f"), {},
                    funcGen({}, func({}))))}) {
    auto [type, error] = checked([&](auto emit) {
      return FuncLiteralType::getChecked(emit, &context, bad);
    });
    EXPECT_FALSE(type);
    EXPECT_EQ(error, "expected a FuncSymbolAttr attribute to construct a "
                     "FuncLiteralType");
  }
}

// The function value of a function-literal generator leaves the
// generator's inputs unbound.
TEST_F(BROXSignatureTest, FunctionLiteralGeneratorValue) {
  Type typeType = TypeType::get(&context);
  // An index reference is written as depth and position. Inside the generator below, `n` at depth
  // 0 is the generator's own first input, and `outer` at depth 1 is position 2 of the binder
  // around it.
  auto n = ParamIndexRefAttr::get(&context, 0, 0, index());
  auto outer = ParamIndexRefAttr::get(&context, 1, 2, index());
  auto literal = FuncSymbolAttr::get(
      &context, FlatSymbolRefAttr::get(&context, "f"), {n, outer}, func({}));
  // The second input's type names the first.
  auto lanes = SIMDType::get(
      &context, n, DTypeConstantAttr::get(&context, BROXDType::kBool));
  // The body's function literal is already given values for its parameters, in terms of the
  // generator's input. The cast asserts that a generator with such a body is seen as the
  // function-literal kind.
  auto generator = cast<FuncLiteralTypeGeneratorType>(
      GeneratorType::get(&context, {index(), lanes, typeType},
                         FuncLiteralType::get(literal), PogListAttr()));
  // Taking the function value steps out of the generator. References to its own inputs have
  // nothing left to refer to and become unbound, while references to outer binders cross one
  // binder less, so `outer` goes from depth 1 to depth 0 with its position 2 unchanged.
  SymbolConstantAttr value = generator.getSymbolConstantAttr();
  EXPECT_EQ(value.getSymbol(), literal.getSymbol());
  auto valueType = cast<FuncTypeGeneratorType>(value.getType());
  EXPECT_EQ(valueType.getInputParamTypes(), generator.getInputParamTypes());
  EXPECT_EQ(valueType.getBody(), func({}));
  EXPECT_EQ(
      value.getParamValues(),
      ArrayRef<TypedAttr>({UnboundAttr::get(&context, index()),
                           ParamIndexRefAttr::get(&context, 0, 2, index())}));
}

TEST_F(BROXSignatureTest, GeneratorMetadataDescribesEveryInput) {
  // A partial description is refused: with two inputs, the metadata must have two entries or none.
  // This lets code look up an input's entry by its position whenever there are any entries.
  auto [type, error] = checked([&](auto emit) {
    return GeneratorType::getChecked(emit, &context,
                                     ArrayRef<Type>{index(), index()},
                                     Type(index()), pogs({pog("a")}));
  });
  EXPECT_FALSE(type);
  EXPECT_EQ(error, "generator metadata has 1 entries but the generator has 2 "
                   "input parameters; give one entry per input or none");
  // Null and an empty list both count as no description, and a full list has one entry for each of
  // the two inputs.
  for (PogListAttr metadata :
       {PogListAttr(), pogs({}), pogs({pog("a"), pog("b")})}) {
    auto [ok, none] = checked([&](auto emit) {
      return GeneratorType::getChecked(emit, &context,
                                       ArrayRef<Type>{index(), index()},
                                       Type(index()), metadata);
    });
    EXPECT_TRUE(ok);
  }
}

TEST_F(BROXSignatureTest, GeneratorHelpers) {
  auto bare = GeneratorType::get(&context, {index()}, index(), PogListAttr());
  // With nothing to strip, the same type comes back, both without metadata and with metadata that
  // has no constraints.
  EXPECT_EQ(bare.getWithoutBodyConstraints(), bare);
  EXPECT_TRUE(bare.getBodyConstraints().empty());
  auto noConstraints =
      GeneratorType::get(&context, {index()}, index(), pogs({pog("a")}));
  EXPECT_EQ(noConstraints.getWithoutBodyConstraints(), noConstraints);
  auto constrained =
      GeneratorType::get(&context, {index()}, index(),
                         pogs({pog("a", VariadicKind::pos_vararg)},
                              ArgConvention::owned, {constraint(1)}));
  EXPECT_EQ(constrained.getBodyConstraints(),
            ArrayRef<ConstraintAttr>({constraint(1)}));
  // Only the constraints are removed. The entries and the variadic convention must survive, since
  // a list rebuilt from the names alone would turn owned into the default.
  GeneratorType stripped = constrained.getWithoutBodyConstraints();
  EXPECT_TRUE(stripped.getBodyConstraints().empty());
  EXPECT_EQ(stripped.getParamListAttrs().getPogs(),
            constrained.getParamListAttrs().getPogs());
  EXPECT_EQ(stripped.getParamListAttrs().getOrigVariadicConvention(),
            ArgConvention::owned);
  EXPECT_EQ(bare.getWithBody(b.getI8Type()).getBody(), b.getI8Type());

  // A generator without inputs counts as fully bound, and instantiating it is simply taking its
  // body. With an input left over there is no concrete body, so the call stops the program;
  // callers check isFullyBound first.
  auto bound = funcGen({}, func({index()}));
  EXPECT_TRUE(bound.isFullyBound());
  EXPECT_EQ(bound.getInstantiatedBody(), func({index()}));
  EXPECT_DEATH((void)funcGen({index()}, func({})).getInstantiatedBody(),
               "cannot instantiate parameterized body");
  // Converting to the function-type view asserts that the body is a FuncType. The isa checks below
  // are the way to ask beforehand.
  EXPECT_DEATH((void)FuncTypeGeneratorType(bare), "expected FuncType as body");
  EXPECT_TRUE(isa<FuncTypeGeneratorType>(Type(bound)));
  EXPECT_FALSE(isa<FuncTypeGeneratorType>(Type(bare)));
}

TEST_F(BROXSignatureTest, RemapTurnsNamesIntoPositions) {
  Type typeType = TypeType::get(&context);
  // Declarations are referred to by name until the remap, which replaces each named reference with
  // the position of its declaration. The arguments use both: `a` as a lane count inside a SIMD
  // type and `b` directly as a type.
  auto a = ParamDeclAttr::get(b.getStringAttr("a"), index());
  auto refA = ParamDeclRefAttr::get(b.getStringAttr("a"), index());
  auto dtype = DTypeConstantAttr::get(&context, BROXDType::kIndex);
  auto simdOfA = SIMDType::get(&context, refA, dtype);
  auto bDecl = ParamDeclAttr::get(b.getStringAttr("b"), typeType);
  auto refB = ParamDeclRefAttr::get(b.getStringAttr("b"), typeType);
  // a : index, b : type; the signature takes a SIMD of a lanes and a b.
  FuncTypeGeneratorType generator =
      FuncTypeGeneratorType::remapToFuncTypeGenerator(
          {a, bDecl}, fn({simdOfA, ParamType::get(refB)}), {}, FnEffects::none,
          {}, {}, nullptr);
  ASSERT_TRUE(generator);
  // Builds the expected reference at depth 0, meaning the generator that the remap creates. `a`
  // becomes position 0 and `b` position 1, following the declaration order.
  auto pos = [&](uint64_t i, Type type) {
    return ParamIndexRefAttr::get(&context, 0, i, type);
  };
  EXPECT_EQ(generator.getInputParamTypes(),
            ArrayRef<Type>({Type(index()), typeType}));
  EXPECT_EQ(generator.getBody().getArguments()[0],
            Type(SIMDType::get(&context, pos(0, index()), dtype)));
  EXPECT_EQ(generator.getBody().getArguments()[1],
            ParamType::get(pos(1, typeType)));

  // A declaration's type may name another declaration.
  auto sized = ParamDeclAttr::get(b.getStringAttr("v"), simdOfA);
  FuncTypeGeneratorType dependent =
      FuncTypeGeneratorType::remapToFuncTypeGenerator(
          {a, sized}, fn({}), {}, FnEffects::none, {}, {}, nullptr);
  ASSERT_TRUE(dependent);
  EXPECT_EQ(dependent.getInputParamTypes()[1],
            Type(SIMDType::get(&context, pos(0, index()), dtype)));

  // An invalid signature is reported through the emitter.
  auto [type, error] = checked([&](auto emit) {
    return FuncTypeGeneratorType::remapToFuncTypeGenerator(
        {a}, fn({b.getI32Type()}), {ArgConvention::mut}, FnEffects::none, {},
        {}, emit);
  });
  EXPECT_FALSE(type);
  EXPECT_EQ(error, "argument #0 with convention 'mut' in func type should be "
                   "a `!brox.pointer` but got: i32");
  EXPECT_DEATH((void)FuncTypeGeneratorType::remapToFuncTypeGenerator(
                   {a}, fn({b.getI32Type()}), {ArgConvention::mut},
                   FnEffects::none, {}, {}, nullptr),
               "invalid func type generator");
}

//===----------------------------------------------------------------------===//
// Function-type generator builder
//===----------------------------------------------------------------------===//

TEST_F(BROXSignatureTest, BuilderResolvesOnceItsPiecesAreConcrete) {
  Type typeType = TypeType::get(&context);
  auto listType = ParamListType::get(typeType);
  auto i32Value = TypeParamAttr::get(b.getI32Type(), b.getI32Type(), typeType);
  auto i64Value = TypeParamAttr::get(b.getI64Type(), b.getI64Type(), typeType);
  // Builder declarations and references use their own attribute kinds, distinct from ordinary
  // parameter declarations. They tie T in the argument list to the generator being built and
  // disappear once it resolves.
  auto declT = FnGenBuilderParamDeclAttr::get(b.getStringAttr("T"), typeType);
  auto refT = FnGenBuilderParamDeclRefAttr::get(b.getStringAttr("T"), typeType);
  auto outer = ParamIndexRefAttr::get(&context, 0, 3, typeType);
  auto decls = FnGenBuilderParamDeclArrayAttr::get(&context, {declT});
  // The three arguments cover the cases the builder has to translate: a concrete type, a reference
  // to its own declaration, and a reference to a binder outside it.
  auto args = ParamListAttr::get(&context, {i32Value, refT, outer}, listType);
  // Four conventions are given for three arguments. The count cannot be settled while the argument
  // list may still be symbolic, so the surplus is cut when the function type is finally built, as
  // the size check of 3 below confirms.
  auto metadata =
      FnMetadataAttr::get(&context,
                          {ArgConvention::owned, ArgConvention::read,
                           ArgConvention::read, ArgConvention::owned},
                          FnEffects::throws, FnMetadataAttrInterface());
  // The result is a plain Type because get returns the finished generator when its pieces are
  // concrete and the builder type otherwise. Callers have to test which one they received.
  Type built = FuncGeneratorTypeBuilderType::get(&context, decls, args,
                                                 i64Value, metadata);
  auto generator = dyn_cast<FuncTypeGeneratorType>(built);
  ASSERT_TRUE(generator) << Q::Testing::printed(built);
  EXPECT_EQ(generator.getInputParamTypes(), ArrayRef<Type>({typeType}));
  FuncType body = generator.getBody();
  ASSERT_EQ(body.getArguments().size(), 3u);
  EXPECT_EQ(body.getArguments()[0], b.getI32Type());
  // T is the only declaration, so its reference becomes position 0 at depth 0. The outer reference
  // moves from depth 0 to depth 1 and keeps position 3, since the finished generator is itself a
  // binder around it.
  EXPECT_EQ(body.getArguments()[1],
            ParamType::get(ParamIndexRefAttr::get(&context, 0, 0, typeType)));
  // A reference to a binder around the builder now crosses one more.
  EXPECT_EQ(body.getArguments()[2],
            ParamType::get(ParamIndexRefAttr::get(&context, 1, 3, typeType)));
  EXPECT_EQ(body.getResults(), ArrayRef<Type>({b.getI64Type()}));
  EXPECT_EQ(body.getArgConventions().size(), 3u);
  EXPECT_EQ(body.getFnEffects(), FnEffects::throws);

  // Declarations not known yet keep the builder, which resolves when they
  // are substituted.
  auto unknown = UnknownAttr::get(&context, NonStructTypeType::get(&context));
  auto empty = ParamListAttr::get(&context, {}, listType);
  Type pending = FuncGeneratorTypeBuilderType::get(&context, unknown, empty,
                                                   i64Value, metadata);
  ASSERT_TRUE(isa<FuncGeneratorTypeBuilderType>(pending));
  // The replacements are given in the order declarations, arguments, result, metadata. Once the
  // declarations are concrete, the rebuild goes through the same resolution as get and returns the
  // generator itself instead of another builder.
  Type resolved = pending.replaceImmediateSubElements(
      {FnGenBuilderParamDeclArrayAttr::get(&context, {}), empty, i64Value,
       metadata},
      {});
  auto noArgs = dyn_cast_if_present<FuncTypeGeneratorType>(resolved);
  ASSERT_TRUE(noArgs);
  EXPECT_TRUE(noArgs.getBody().getArguments().empty());
  EXPECT_EQ(noArgs.getBody().getResults().size(), 1u);

  // A substitution that breaks the rules gives null.
  EXPECT_FALSE(pending.replaceImmediateSubElements(
      {unknown, idx(1), i64Value, metadata}, {}));
  // Each piece is valid alone; the conflict between an i32 argument and convention mut appears
  // only when the function type is put together. The resolution therefore has to pass that failure
  // on as null.
  auto mutMeta =
      FnMetadataAttr::get(&context, {ArgConvention::mut}, FnEffects::none,
                          FnMetadataAttrInterface());
  auto oneArg = ParamListAttr::get(&context, {i32Value}, listType);
  EXPECT_FALSE(pending.replaceImmediateSubElements(
      {FnGenBuilderParamDeclArrayAttr::get(&context, {}), oneArg, i64Value,
       mutMeta},
      {}));
}

//===----------------------------------------------------------------------===//
// Function metadata and signature attributes
//===----------------------------------------------------------------------===//

TEST_F(BROXSignatureTest, FunctionMetadataIsChecked) {
  // Raw numbers are used so that values outside the enumerations can be given, as a reader of
  // encoded data could.
  struct Case {
    std::vector<uint32_t> conventions;
    uint16_t effects;
    std::string error;
  };
  // The first row takes the lowest and highest convention and every effect at once: 1 + 2 + 4 + 32
  // + 512 = 551. The next is one past the last convention, and the last sets bit 8, which belongs
  // to no effect.
  std::vector<Case> cases = {
      {{0, 9}, 551, ""},
      {{0, 10},
       0,
       "invalid argument convention 10 for argument #1; conventions are "
       "numbered 0 to 9"},
      {{},
       8,
       "invalid function effect bits 8; the effects are throws (1), async "
       "(2), capturing (4), refresult (32) and cabi (512)"},
  };
  for (const Case &c : cases) {
    std::vector<ArgConvention> conventions;
    for (uint32_t value : c.conventions)
      conventions.push_back(static_cast<ArgConvention>(value));
    Attribute attr;
    Errors errors = Q::Testing::collectErrors(context, [&] {
      attr = FnMetadataAttr::getChecked(
          [&] { return emitError(UnknownLoc::get(&context)); }, &context,
          ArrayRef<ArgConvention>(conventions),
          static_cast<FnEffects>(c.effects), FnMetadataAttrInterface());
    });
    EXPECT_EQ(static_cast<bool>(attr), c.error.empty());
    EXPECT_EQ(errors, c.error.empty() ? Errors() : Errors({c.error}));
  }

  auto meta = TestMetaAttr::get(&context, 3);
  auto attr = FnMetadataAttr::get(&context, {ArgConvention::owned},
                                  FnEffects::none, meta);
  EXPECT_EQ(attr.getType(), NonStructTypeType::get(&context));
  // The derived attributes keep whatever is not replaced, so the metadata survives a change of
  // effects. Asking for the effects already present returns the identical uniqued attribute, and
  // null metadata removes it.
  EXPECT_NE(attr.getWithFnEffects(FnEffects::async), attr);
  EXPECT_EQ(attr.getWithFnEffects(FnEffects::async).getMetadata(), meta);
  EXPECT_EQ(attr.getWithFnEffects(FnEffects::none), attr);
  EXPECT_FALSE(attr.getWithMetadata({}).getMetadata());
  EXPECT_TRUE(cast<ParameterAttr>(Attribute(attr)).isConstant());
  EXPECT_EQ(Q::Testing::printed(Attribute(attr)),
            "#brox.fn_metadata<[owned], \"none\", #sigtest.meta3> : "
            "!brox.non_struct_type");
}

TEST_F(BROXSignatureTest, EffectTextIsReadWhole) {
  // The text is split at the bars and each piece is trimmed, in any order. An empty piece, as
  // between two bars, makes the whole text invalid instead of being skipped, so the result is
  // either all the effects written or none.
  std::optional<FnEffects> both =
      Q::BROX::impl::symbolizeFnEffects(" async | throws ");
  ASSERT_TRUE(both);
  EXPECT_EQ(*both, FnEffects::async | FnEffects::throws);
  EXPECT_FALSE(Q::BROX::impl::symbolizeFnEffects("throws||async"));
  // Through the metadata's text.
  Attribute parsed =
      parseAttribute("#brox.fn_metadata<[], \" async | throws \">", &context);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(cast<FnMetadataAttr>(parsed).getFnEffects(),
            FnEffects::async | FnEffects::throws);
  // The attribute's own parser has to turn the failed conversion into an error that quotes the
  // text, and not fall back to no effects.
  Errors errors = Q::Testing::collectErrors(context, [&] {
    EXPECT_FALSE(
        parseAttribute("#brox.fn_metadata<[], \"throws||async\">", &context));
  });
  EXPECT_EQ(errors, Errors({"invalid function effects: throws||async"}));
}

TEST_F(BROXSignatureTest, SignatureAttributeChecks) {
  auto emit = [&] { return emitError(UnknownLoc::get(&context)); };
  // An empty piece list has no context to take and is refused, also from a
  // reader.
  Errors errors = Q::Testing::collectErrors(context, [&] {
    // The first form takes the context from its pieces, which an empty list does not have, so the
    // check must come before any piece is touched. The second form gets the context separately and
    // must refuse the list all the same.
    EXPECT_FALSE(AttrCtorDeferredAttr::getChecked(emit, ArrayRef<TypedAttr>()));
    EXPECT_FALSE(AttrCtorDeferredAttr::getChecked(emit, &context,
                                                  ArrayRef<TypedAttr>()));
  });
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "`#brox.attr_ctor_deferred` needs at least one piece; "
                       "give a string or '#brox.to_string_deferred'");
  auto text = AttrCtorDeferredAttr::get({b.getStringAttr("a")});
  EXPECT_EQ(text.getType(), DeferredType::get(&context));

  errors = Q::Testing::collectErrors(context, [&] {
    // The index constant is the wrong kind of value in all three cases: a typed attribute where a
    // non-typed one is needed, a proposition that is not boolean, and a library that is neither a
    // path nor embedded bitcode.
    EXPECT_FALSE(DeferredAttr::getChecked(emit, &context, Attribute(idx(1))));
    EXPECT_FALSE(ConstraintAttr::getChecked(
        emit, &context, TypedAttr(idx(1)),
        LocationAttr(FileLineColLoc::get(&context, "f", 1, 1)), StringAttr()));
    EXPECT_FALSE(LLVMBitcodeLibAttr::getChecked(
        emit, &context, b.getBoolAttr(true), Attribute(idx(1))));
  });
  EXPECT_EQ(errors,
            Errors({"`#brox.deferred` can only be used for non-typed "
                    "attributes",
                    "constraint proposition must have scalar<bool> type, but "
                    "got index",
                    "library attribute must be either StringAttr (for file "
                    "paths) or DenseResourceElementsAttr (for package "
                    "bitcode)"}));
  // A proposition of several bool lanes is a proposition.
  auto lanes = SIMDType::get(&context, 4, BROXDType(BROXDType::kBool));
  EXPECT_TRUE(ConstraintAttr::getChecked(
      emit, &context, TypedAttr(UnknownAttr::get(&context, lanes)),
      LocationAttr(FileLineColLoc::get(&context, "f", 1, 1)), StringAttr()));

  // An explicit byref_error convention is refused rather than read as none
  // given, which it would print back as.
  Attribute notGiven = parseAttribute("#brox.pog_list<[]>", &context);
  ASSERT_TRUE(notGiven);
  EXPECT_EQ(cast<PogListAttr>(notGiven), PogListAttr::get(&context));
  EXPECT_EQ(Q::Testing::printed(notGiven), "#brox.pog_list<[]>");
  errors = Q::Testing::collectErrors(context, [&] {
    EXPECT_FALSE(parseAttribute("#brox.pog_list<[], byref_error>", &context));
  });
  EXPECT_EQ(errors, Errors({"'byref_error' is not a variadic convention; "
                            "leave the convention out when there is none"}));
  // The comma is what counts here. After it, an absent word is read, the convention that prints as
  // nothing, while no comma at all means no convention. The odd-looking `], >` is thus the proper
  // spelling of a variadic entry with convention read.
  Attribute read = parseAttribute(
      R"(#brox.pog_list<[<"xs", pos_or_kw, pos_vararg>], >)", &context);
  ASSERT_TRUE(read);
  EXPECT_EQ(cast<PogListAttr>(read).getOrigVariadicConvention(),
            ArgConvention::read);

  auto libs = LLVMBitcodeLibArrayAttr::get(
      &context, {LLVMBitcodeLibAttr::get(false, b.getStringAttr("a.bc")),
                 LLVMBitcodeLibAttr::get(true, b.getStringAttr("b.bc"))});
  // The vector starts with one entry to show that externalize replaces the contents. Two libraries
  // leave exactly two entries, and an empty array clears the vector, so nothing from an earlier
  // use remains.
  SmallVector<std::pair<bool, Attribute>> out = {{true, idx(1)}};
  libs.externalize(out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_FALSE(out[0].first);
  EXPECT_EQ(out[1].second, b.getStringAttr("b.bc"));
  LLVMBitcodeLibArrayAttr::get(&context, {}).externalize(out);
  EXPECT_TRUE(out.empty());
}

//===----------------------------------------------------------------------===//
// Signature and declaration text
//===----------------------------------------------------------------------===//

TEST_F(BROXSignatureTest, ConventionsAndSignatureValues) {
  EXPECT_EQ(print([](AsmPrinter &p) {
              // The read convention prints nothing at all, not even a space, and any other brings
              // its own leading space, so callers write the type and then the convention without a
              // separator.
              printArgConvention(p, ArgConvention::read);
              p << "|";
              printArgConvention(p, ArgConvention::mutref);
            }),
            "| mutref");
  // Starting from owned proves that the parser really writes read when no word follows, instead of
  // leaving the variable as it was.
  ArgConvention convention = ArgConvention::owned;
  EXPECT_EQ(
      parse("",
            [&](AsmParser &p) { return parseArgConvention(p, convention); }),
      Errors());
  EXPECT_EQ(convention, ArgConvention::read);
  EXPECT_EQ(
      parse("taken",
            [&](AsmParser &p) { return parseArgConvention(p, convention); }),
      Errors({"expected a valid input convention"}));

  // Prints argument types through a callback, as a declaration with named arguments would. All
  // conventions are read, so no convention word shows up in the expected text. The last flag
  // allows an empty result list to be dropped.
  auto printSig = [&](FunctionType type, FnEffects effects, bool optional) {
    SmallVector<ArgConvention> conventions(type.getNumInputs(),
                                           ArgConvention::read);
    return print([&](AsmPrinter &p) {
      printSignatureValues(
          p, [&](unsigned i) { p.printType(type.getInput(i)); }, type,
          conventions, effects, optional);
    });
  };
  EXPECT_EQ(printSig(fn({}), FnEffects::none, false), "() -> ()");
  EXPECT_EQ(printSig(fn({}), FnEffects::none, true), "()");
  // A single result that is itself a function type needs parentheses; without them the second
  // arrow could be taken as part of the outer signature.
  EXPECT_EQ(printSig(fn({index()}, {fn({}, {})}), FnEffects::none, true),
            "(index) -> (() -> ())");
  EXPECT_EQ(printSig(fn({index(), index()}, {index()}),
                     FnEffects::cabi | FnEffects::throws, false),
            "(index, index) throws|cabi -> index");

  FunctionType read;
  FnEffects effects = FnEffects::none;
  // The signature parser does not know how one argument is written, so it takes a callback that
  // reads it and appends its type. This version reads a bare type.
  auto readArg = [&](AsmParser &p) {
    return [&p](SmallVectorImpl<Type> &types) {
      return p.parseType(types.emplace_back());
    };
  };
  // Effects may come in any order, and a bar directly before the arrow is accepted here. The text
  // form of the function metadata is stricter and refuses an empty piece.
  EXPECT_EQ(parse("(i32, index) async | throws | -> i1",
                  [&](AsmParser &p) {
                    return parseSignatureValues(p, readArg(p), read, effects,
                                                false);
                  }),
            Errors());
  EXPECT_EQ(read, fn({b.getI32Type(), index()}, {b.getI1Type()}));
  EXPECT_EQ(effects, FnEffects::throws | FnEffects::async);
  // With optional results, the end of the text after the closing parenthesis means no results, and
  // `read` has to be overwritten with an empty result list, not keep i1 from the previous parse.
  EXPECT_EQ(parse("(i32)",
                  [&](AsmParser &p) {
                    return parseSignatureValues(p, readArg(p), read, effects,
                                                true);
                  }),
            Errors());
  EXPECT_EQ(read, fn({b.getI32Type()}));
  EXPECT_EQ(parse("i32",
                  [&](AsmParser &p) {
                    return parseSignatureValues(p, readArg(p), read, effects,
                                                true);
                  }),
            Errors({"expected '(' to begin signature"}));

  FuncType parsedFunc;
  EXPECT_EQ(parse("(i32 owned) -> ()",
                  [&](AsmParser &p) { return parseFuncType(p, parsedFunc); }),
            Errors());
  EXPECT_EQ(parsedFunc, func({b.getI32Type()}, {ArgConvention::owned}));
  // The type itself parses, but it is not a signature. The message comes from checking the kind of
  // type afterwards, and parseGenerator below behaves the same way.
  EXPECT_EQ(
      parse("i32", [&](AsmParser &p) { return parseFuncType(p, parsedFunc); }),
      Errors({"expected a signature type"}));
  GeneratorType generator;
  EXPECT_EQ(parse("<index>index",
                  [&](AsmParser &p) { return parseGenerator(p, generator); }),
            Errors());
  EXPECT_EQ(generator.getInputParamTypes(), ArrayRef<Type>({index()}));
  EXPECT_EQ(
      parse("i32", [&](AsmParser &p) { return parseGenerator(p, generator); }),
      Errors({"expected a generator type"}));
  FuncTypeGeneratorType funcGenerator;
  FunctionType values;
  // Besides the generator, the parser hands back the plain function type of its body, which saves
  // the caller from taking the body apart again.
  EXPECT_EQ(parse("<index>(index) -> index",
                  [&](AsmParser &p) {
                    return parseBROXFuncTypeGenerator(p, funcGenerator, values);
                  }),
            Errors());
  EXPECT_EQ(values, fn({index()}, {index()}));
}

TEST_F(BROXSignatureTest, DeclarationAttributeText) {
  DecoratorsAttr decorators;
  EXPECT_EQ(parse("",
                  [&](AsmParser &p) {
                    return parseOptionalDecorators(p, decorators);
                  }),
            Errors());
  // Absent decorators give an empty attribute and not null, so code that reads the attribute needs
  // no extra check.
  ASSERT_TRUE(decorators);
  EXPECT_TRUE(decorators.getValue().empty());
  // A value without a type is an index; any other type is written in front of it after a colon.
  // printParameterValues below uses the same rule, which is why 3 stays bare and the i32 gets its
  // prefix.
  EXPECT_EQ(parse("decorators <1, :i32 2>",
                  [&](AsmParser &p) {
                    return parseOptionalDecorators(p, decorators);
                  }),
            Errors());
  EXPECT_EQ(decorators.getValue(),
            ArrayRef<TypedAttr>({idx(1), b.getI32IntegerAttr(2)}));

  ExportKindAttr kind;
  EXPECT_EQ(
      parse("export", [&](AsmParser &p) { return parseSymbolExport(p, kind); }),
      Errors());
  EXPECT_EQ(kind.getValue(), ExportKind::exported);
  EXPECT_EQ(print([&](AsmPrinter &p) { printSymbolExport(p, kind); }),
            " export");
  // `kind` still holds exported from the parse above, so this also shows that a missing keyword
  // overwrites the variable.
  EXPECT_EQ(parse("", [&](AsmParser &p) { return parseSymbolExport(p, kind); }),
            Errors());
  EXPECT_EQ(kind.getValue(), ExportKind::not_exported);

  SmallVector<TypedAttr> values = {idx(3), b.getI32IntegerAttr(4)};
  std::string text =
      print([&](AsmPrinter &p) { printParameterValues(p, values); });
  EXPECT_EQ(text, "<3, :i32 4>");
  SmallVector<TypedAttr> read;
  EXPECT_EQ(
      parse(text, [&](AsmParser &p) { return parseParameterValues(p, read); }),
      Errors());
  EXPECT_EQ(ArrayRef<TypedAttr>(read), ArrayRef<TypedAttr>(values));
  // An empty list prints nothing rather than `<>`, though the parser accepts `<>` as an empty list
  // too.
  EXPECT_EQ(print([&](AsmPrinter &p) {
              printParameterValues(p, ArrayRef<TypedAttr>());
            }),
            "");
  ParameterExprArrayAttr array;
  EXPECT_EQ(
      parse("<>", [&](AsmParser &p) { return parseParameterValues(p, array); }),
      Errors());
  EXPECT_TRUE(array.getValue().empty());
  EXPECT_EQ(parse("<: 1>",
                  [&](AsmParser &p) { return parseParameterValues(p, read); }),
            Errors({"expected a BROX type"}));
}

// A function value of a function-type generator is its symbol and the
// parameter values bound to it.
TEST_F(BROXSignatureTest, FunctionGeneratorValues) {
  FuncTypeGeneratorType generator = funcGen({index()}, func({index()}));
  TypedAttr value;
  // The type of the value is known from the context, so the text holds only the symbol and its
  // parameters. The generator passed in becomes the type of the constant.
  EXPECT_EQ(
      parse("@f<3>",
            [&](AsmParser &p) { return parseParamValue(p, value, generator); }),
      Errors());
  auto constant = dyn_cast_if_present<SymbolConstantAttr>(value);
  ASSERT_TRUE(constant);
  EXPECT_EQ(constant.getType(), generator);
  EXPECT_EQ(constant.getParamValues(), ArrayRef<TypedAttr>({idx(3)}));
  EXPECT_EQ(print([&](AsmPrinter &p) { printParamValue(p, value); }), "@f<3>");

  // A value of another type, or without one, is not a value of the
  // generator.
  EXPECT_EQ(
      parse("#brox.func.symbol<@f> : !brox.func<() -> ()>",
            [&](AsmParser &p) { return parseParamValue(p, value, generator); }),
      Errors({"attribute type different than expected: expected "
              "'!brox.generator<<index>(index) -> ()>', but got "
              "'!brox.func<() -> ()>'"}));
  EXPECT_EQ(
      parse("unit",
            [&](AsmParser &p) { return parseParamValue(p, value, generator); }),
      Errors({"expected a function value of type !brox.generator<<index>"
              "(index) -> ()>; give a symbol or a value of that type"}));
  // A value of the generator's own type is taken as it is.
  auto bitcast = FuncPtrBitcastAttr::get(&context, constant, generator);
  // This value has no short form of its own here, so its text is taken from the attribute printer.
  // It is accepted because its type equals the expected generator, where the symbol value above
  // failed on that comparison.
  std::string bitcastText =
      print([&](AsmPrinter &p) { p.printAttribute(bitcast); });
  EXPECT_EQ(
      parse(bitcastText,
            [&](AsmParser &p) { return parseParamValue(p, value, generator); }),
      Errors());
  EXPECT_EQ(value, TypedAttr(bitcast));

  // An operation name with its attributes is a value of a concrete
  // signature of one result.
  FuncTypeGeneratorType concrete = funcGen(
      {}, FuncType::get(&context, TypeRange{index()}, TypeRange{index()}));
  EXPECT_EQ(
      parse("\"pop.add\" {k = 1 : i32}",
            [&](AsmParser &p) { return parseParamValue(p, value, concrete); }),
      Errors());
  auto op = dyn_cast_if_present<MLIROpAttr>(value);
  ASSERT_TRUE(op);
  EXPECT_EQ(op.getName().getValue(), "pop.add");
  EXPECT_EQ(op.getType(), concrete);
  EXPECT_EQ(print([&](AsmPrinter &p) { printParamValue(p, value); }),
            "\"pop.add\"{k = 1 : i32}");
  // `generator` has no result and also an unbound input, so it breaks two rules, and the result
  // count is the one reported. The next case has one result and keeps the input, which brings out
  // the second message.
  EXPECT_EQ(
      parse("\"pop.add\"",
            [&](AsmParser &p) { return parseParamValue(p, value, generator); }),
      Errors({"operation parameter expression must return one result"}));
  EXPECT_EQ(parse("\"pop.add\"",
                  [&](AsmParser &p) {
                    return parseParamValue(
                        p, value,
                        funcGen({index()}, FuncType::get(&context, TypeRange{},
                                                         TypeRange{index()})));
                  }),
            Errors({"operation parameter expression must be a concrete "
                    "signature"}));

  // A generator of another body leaves its values to the shared syntax.
  auto other = GeneratorType::get(&context, {index()}, index(), PogListAttr());
  EXPECT_EQ(parse("1",
                  [&](AsmParser &p) {
                    // An optional parse result without a value means that nothing was consumed,
                    // which lets the caller try another syntax on the same text. The following
                    // parse proves it by still finding the 1.
                    EXPECT_FALSE(other.parseValue(p, value).has_value());
                    return parseIndexParamValue(p, value);
                  }),
            Errors());
  EXPECT_EQ(print([&](AsmPrinter &p) {
              // Failure tells the caller to use the shared printer. Nothing may have been written
              // by then, or the value would come out with a stray prefix, hence the empty text.
              EXPECT_TRUE(failed(other.printValue(p, idx(1))));
            }),
            "");
}

//===----------------------------------------------------------------------===//
// Checks of uses and calls
//===----------------------------------------------------------------------===//

TEST_F(BROXSignatureTest, UsesMatchTheirDeclaration) {
  Location use = FileLineColLoc::get(&context, "use", 1, 1);
  Location decl = FileLineColLoc::get(&context, "decl", 2, 1);
  std::vector<std::string> notes;
  // Runs one check and collects its errors and their notes separately, since the shared collector
  // returns only the errors. It also requires that the check fails exactly when it reported
  // something.
  auto run = [&](llvm::function_ref<LogicalResult()> check) {
    notes.clear();
    Errors errors;
    ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
      errors.push_back(diag.str());
      for (Diagnostic &note : diag.getNotes())
        notes.push_back(note.str());
      // Returning success marks the diagnostic as handled, so it does not reach an outer handler
      // or the error stream.
      return success();
    });
    EXPECT_EQ(failed(check()), !errors.empty());
    return errors;
  };
  FuncType body = func({index()});
  auto one = funcGen({index()}, body);
  auto two = funcGen({index(), index()}, body);
  EXPECT_EQ(run([&] {
              return verifyDeclSignaturesMatch("symbol use", one, use, "f", two,
                                               decl);
            }),
            Errors({"symbol use has 1 input parameter but @f expects 2"}));
  EXPECT_EQ(notes, std::vector<std::string>({"@f declared here"}));
  // When use and declaration have the same location, a note pointing there would add nothing, so
  // none is attached.
  EXPECT_EQ(run([&] {
              return verifyDeclSignaturesMatch("symbol use", one, use, "f", two,
                                               use);
            }),
            Errors({"symbol use has 1 input parameter but @f expects 2"}));
  EXPECT_TRUE(notes.empty());

  // The function type checks stop at the first difference they report: each call below changes one
  // property and expects a single message naming that property.
  EXPECT_EQ(run([&] {
              return verifyFuncTypesMatch("symbol use", func({b.getI8Type()}),
                                          use, "f", body, decl);
            }),
            Errors({"symbol use argument #0 has type i8 but @f expected type "
                    "index"}));
  EXPECT_EQ(run([&] {
              return verifyFuncTypesMatch(
                  "symbol use", func({}, {}), use, "f",
                  FuncType::get(&context, TypeRange{}, TypeRange{index()}),
                  decl);
            }),
            Errors({"symbol use has 0 results but @f expects 1"}));
  EXPECT_EQ(run([&] {
              return verifyFuncTypesMatch(
                  "symbol use", func({ptr()}, {ArgConvention::mut}), use, "f",
                  func({ptr()}, {ArgConvention::ref}), decl);
            }),
            Errors({"symbol use argument #0 has convention mut but @f "
                    "expected convention ref"}));
  EXPECT_EQ(run([&] {
              return verifyFuncTypesMatch(
                  "symbol use", body, use, "f",
                  body.getWithFnEffects(FnEffects::throws), decl);
            }),
            Errors({"symbol use function effects are none but @f expected "
                    "throws"}));
  // `run` clears the notes on each call, so this looks at the note of the effects check alone.
  EXPECT_EQ(notes, std::vector<std::string>({"f declared here"}));

  // Metadata: the same after canonicalisation or by the interface's
  // judgement; one side without any is a mismatch, not a crash.
  auto meta1 = TestMetaAttr::get(&context, 1);
  auto meta11 = TestMetaAttr::get(&context, 11);
  auto meta2 = TestMetaAttr::get(&context, 2);
  auto with = [&](FnMetadataAttrInterface meta) {
    return body.getWithMetadata(meta, PogListAttr());
  };
  // Tags 1 and 11 are different attributes, so plain equality fails and the match comes from
  // TestMetaAttr::equals, where both have the last digit 1.
  EXPECT_EQ(run([&] {
              return verifyFuncTypesMatch("symbol use", with(meta1), use, "f",
                                          with(meta11), decl);
            }),
            Errors());
  EXPECT_EQ(run([&] {
              return verifyFuncTypesMatch("symbol use", with(meta1), use, "f",
                                          with(meta2), decl);
            }),
            Errors({"symbol use metadata is #sigtest.meta1 but @f expected "
                    "#sigtest.meta2"}));
  EXPECT_EQ(run([&] {
              return verifyFuncTypesMatch("symbol use", body, use, "f",
                                          with(meta2), decl);
            }),
            Errors({"symbol use metadata is none but @f expected "
                    "#sigtest.meta2"}));
  EXPECT_EQ(notes, std::vector<std::string>({"f declared here"}));

  auto n = ParamDeclAttr::get(b.getStringAttr("N"), index());
  auto m = ParamDeclAttr::get(b.getStringAttr("M"), index());
  EXPECT_EQ(run([&] {
              return verifyParamDeclsMatch("input parameter", "symbol use",
                                           {idx(1)}, use, "S", {n, m}, decl);
            }),
            Errors({"symbol use has 1 input parameter but @S expects 2"}));
  // The count matches here, so the values are compared with their declarations one by one; the
  // first is an index as declared, and the second is the one reported.
  EXPECT_EQ(run([&] {
              return verifyParamDeclsMatch("input parameter", "symbol use",
                                           {idx(1), b.getI32IntegerAttr(2)},
                                           use, "S", {n, m}, decl);
            }),
            Errors({"symbol use input parameter #1 has type i32 but @S "
                    "expected type index"}));
}

TEST_F(BROXSignatureTest, CallsMatchTheirCallee) {
  // The calls need operands, and an operation with three index results is the shortest way to get
  // them. These operations are created outside any block, so nothing owns them and the test has to
  // destroy them itself.
  OperationState producerState(UnknownLoc::get(&context), "test.values");
  producerState.addTypes({index(), index(), index()});
  Operation *producer = Operation::create(producerState);
  auto make = [&](ValueRange operands, TypeRange results) {
    OperationState state(UnknownLoc::get(&context), "test.call");
    state.addOperands(operands);
    state.addTypes(results);
    return Operation::create(state);
  };
  std::vector<Operation *> ops;
  // Only the reported text matters here, so the result is dropped explicitly.
  auto errorsOf = [&](llvm::function_ref<LogicalResult()> check) {
    Errors errors = Q::Testing::collectErrors(context, [&] { (void)check(); });
    return errors;
  };
  FuncType two = func({index(), index()});
  Operation *three = make(producer->getResults(), {});
  ops.push_back(three);
  EXPECT_EQ(errorsOf([&] {
              return verifyCallOperands(three, three->getOperands(), two,
                                        false);
            }),
            Errors({"'test.call' op callee expected 2 arguments but operation "
                    "only has 3"}));
  Operation *wrong = make(producer->getResults().take_front(1), {});
  ops.push_back(wrong);
  EXPECT_EQ(errorsOf([&] {
              return verifyCallOperands(wrong, wrong->getOperands(),
                                        func({b.getI32Type()}), false);
            }),
            Errors({"'test.call' op callee argument #0 expected type i32 but "
                    "operation argument has type index"}));

  // An asynchronous call may leave out its return slots; the count message
  // still names every argument.
  FuncType async = func({index(), ptr(), ptr()},
                        {ArgConvention::read, ArgConvention::byref_error,
                         ArgConvention::byref_result},
                        FnEffects::async | FnEffects::throws);
  EXPECT_EQ(errorsOf([&] {
              return verifyCallOperands(wrong, wrong->getOperands(), async,
                                        true);
            }),
            Errors());
  EXPECT_EQ(errorsOf([&] {
              return verifyCallOperands(wrong, wrong->getOperands(), async,
                                        false);
            }),
            Errors({"'test.call' op callee expected 3 arguments but operation "
                    "only has 1"}));

  // The operation has one result, so the first check fails on the count alone. The second callee
  // also has one result and gets as far as comparing the types.
  Operation *results = make({}, {index()});
  ops.push_back(results);
  EXPECT_EQ(errorsOf([&] {
              return verifyCallResults(results, results->getResults(),
                                       func({index(), index()}));
            }),
            Errors({"'test.call' op callee expected 0 results but operation "
                    "only has 1"}));
  EXPECT_EQ(errorsOf([&] {
              return verifyCallResults(
                  results, results->getResults(),
                  FuncType::get(&context, TypeRange{}, TypeRange{ptr()}));
            }),
            Errors({"'test.call' op callee result #0 expected type "
                    "!brox.pointer<i8> but operation result has type index"}));
  // The calls use the producer's results, and destroying an operation whose results are still in
  // use is an error in MLIR. The users therefore go first and the producer last.
  for (Operation *op : ops)
    op->destroy();
  producer->destroy();
}

TEST_F(BROXSignatureTest, DecoratorsMatchWholeNames) {
  auto generator = funcGen({}, func({}));
  // Builds a nested symbol reference from a root and the names below it; hasDecorator compares it
  // against one string in which the parts are joined by `::`.
  auto decorator = [&](StringRef root, ArrayRef<StringRef> nested) {
    SmallVector<FlatSymbolRefAttr> refs;
    for (StringRef name : nested)
      refs.push_back(FlatSymbolRefAttr::get(&context, name));
    return TypedAttr(SymbolConstantAttr::get(
        &context, SymbolRefAttr::get(&context, root, refs), {}, generator));
  };
  StringRef name = "std::documentation::documentation::doc_hidden";
  struct Case {
    TypedAttr value;
    bool matches;
  };
  // One row matches and the others each miss by little: a longer last part, a missing part, a
  // different middle part, another letter case, and a value that is no symbol. Comparing only the
  // first and last parts, or testing for a prefix, would let some of them through.
  Case cases[] = {
      {decorator("std", {"documentation", "documentation", "doc_hidden"}),
       true},
      {decorator("std", {"documentation", "documentation", "doc_hidden_x"}),
       false},
      {decorator("std", {"documentation", "doc_hidden"}), false},
      {decorator("std", {"documentation", "other", "doc_hidden"}), false},
      {decorator("Std", {"documentation", "documentation", "doc_hidden"}),
       false},
      {idx(1), false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(hasDecorator({c.value}, name), c.matches)
        << Q::Testing::printed(Attribute(c.value));
  }
  // The match may be at any position in the list, after values that are not symbols too.
  EXPECT_TRUE(hasDecorator({idx(1), cases[0].value}, name));
  EXPECT_FALSE(hasDecorator({}, name));
}

TEST_F(BROXSignatureTest, InstantiationMessagesShowSimpleValues) {
  // All declarations have type index although the values have other types. The printed form is
  // expected to follow the value, with the declaration giving just the name.
  auto d = [&](StringRef n) {
    return ParamDeclAttr::get(b.getStringAttr(n), index());
  };
  SmallVector<ParamDeclAttr> decls = {d("N"), d("S"), d("F"),
                                      d("B"), d("T"), d("V")};
  // The simple level prints numbers, strings and booleans directly, without types or quotes around
  // strings. The unknown value has no simple form, so its name and value together become `...`.
  // The two kinds of boolean keep their own spelling, `true` for the plain attribute and `False`
  // for the scalar one.
  SmallVector<TypedAttr> values = {b.getI32IntegerAttr(-4),
                                   b.getStringAttr("a b"),
                                   b.getF64FloatAttr(0.5),
                                   b.getBoolAttr(true),
                                   UnknownAttr::get(&context, index()),
                                   SIMDAttr::getScalarBool(&context, false)};
  EXPECT_EQ(printSimpleParamAttrValues(decls, values,
                                       ErrorVerboseLevel::SimpleParams),
            "(\"N\": -4, \"S\": a b, \"F\": 0.5, \"B\": true, ..., \"V\": "
            "False)");
  EXPECT_EQ(
      printSimpleParamAttrValues(decls, values, ErrorVerboseLevel::NoParams),
      "");
  // Three names meet two values, and printing stops at the shorter list, so F does not appear.
  // With no values at all the whole text is empty, without parentheses.
  EXPECT_EQ(
      printSimpleParamAttrValues(ArrayRef<ParamDeclAttr>(decls).take_front(3),
                                 ArrayRef<TypedAttr>(values).take_front(2),
                                 ErrorVerboseLevel::SimpleParams),
      "(\"N\": -4, \"S\": a b)");
  EXPECT_EQ(printSimpleParamAttrValues(decls, {}, ErrorVerboseLevel::AllParams),
            "");
  // The slice picks the unknown value alone, which the simple level abbreviated. With all
  // parameters asked for, it is written out as the full attribute with its type.
  std::string all = printSimpleParamAttrValues(
      ArrayRef<ParamDeclAttr>(decls).slice(4, 1),
      ArrayRef<TypedAttr>(values).slice(4, 1), ErrorVerboseLevel::AllParams);
  EXPECT_EQ(all, "(\"T\": #brox.unknown : index)");
}

TEST_F(BROXSignatureTest, SmallDeclarationSyntax) {
  SmallVector<Type> types;
  EXPECT_EQ(parse("<index, i32>",
                  [&](AsmParser &p) {
                    return parseOptionalParamSignature(p, types);
                  }),
            Errors());
  EXPECT_EQ(ArrayRef<Type>(types), ArrayRef<Type>({index(), b.getI32Type()}));
  EXPECT_EQ(print([&](AsmPrinter &p) {
              printOptionalParamSignature(p, types);
              p << "|";
              printOptionalParamSignature(p, {});
            }),
            "<index, i32>|");
  // Clearing first makes sure the check after the parse is about `<>` itself and not about types
  // left from the previous text.
  types.clear();
  EXPECT_EQ(parse("<>",
                  [&](AsmParser &p) {
                    return parseOptionalParamSignature(p, types);
                  }),
            Errors());
  EXPECT_TRUE(types.empty());
  EXPECT_EQ(parse("<,>",
                  [&](AsmParser &p) {
                    return parseOptionalParamSignature(p, types);
                  }),
            Errors({"expected a BROX type"}));

  // The memory-only flag: nothing, the keyword, or a parametric value.
  auto symbolic = ParamDeclRefAttr::get(b.getStringAttr("m"), b.getI1Type());
  // Each flag is printed and read back. False prints as nothing, so reading the empty text has to
  // produce false again and not a null attribute.
  for (TypedAttr flag : {TypedAttr(b.getBoolAttr(false)),
                         TypedAttr(b.getBoolAttr(true)), TypedAttr(symbolic)}) {
    std::string text =
        print([&](AsmPrinter &p) { printIsMemoryOnly(p, flag); });
    TypedAttr read;
    EXPECT_EQ(
        parse(text, [&](AsmParser &p) { return parseIsMemoryOnly(p, read); }),
        Errors())
        << text;
    EXPECT_EQ(read, flag) << text;
  }
  EXPECT_EQ(
      print([&](AsmPrinter &p) { printIsMemoryOnly(p, b.getBoolAttr(false)); }),
      "");

  auto fieldType = TypeParamAttr::get(b.getI32Type(), b.getI32Type(),
                                      TypeType::get(&context));
  // The second name contains a space, so it cannot be read as a bare word. The round trip holds
  // only if such names are quoted when printed and unquoted when read.
  SmallVector<StructDefFieldAttr> fields = {
      StructDefFieldAttr::get(&context, b.getStringAttr("x"), fieldType),
      StructDefFieldAttr::get(&context, b.getStringAttr("y z"), fieldType)};
  std::string text =
      print([&](AsmPrinter &p) { printStructDefFields(p, fields); });
  SmallVector<StructDefFieldAttr> readFields;
  EXPECT_EQ(
      parse(text,
            [&](AsmParser &p) { return parseStructDefFields(p, readFields); }),
      Errors())
      << text;
  EXPECT_EQ(ArrayRef<StructDefFieldAttr>(readFields),
            ArrayRef<StructDefFieldAttr>(fields));

  IntegerAttr level;
  struct InlineCase {
    StringRef text;
    int64_t level;
  };
  // The level is the row's position from 0 to 4, stored as an i32. Level 0 is the absence of any
  // keyword and prints nothing; the others print with a leading space, which is why the expected
  // text adds one.
  InlineCase inlineCases[] = {{"", 0},
                              {"always_inline", 1},
                              {"always_inline_no_debug", 2},
                              {"always_inline_builtin", 3},
                              {"no_inline", 4}};
  for (const InlineCase &c : inlineCases) {
    EXPECT_EQ(
        parse(c.text,
              [&](AsmParser &p) { return parseOptionalInline(p, level); }),
        Errors());
    EXPECT_EQ(level.getInt(), c.level);
    EXPECT_EQ(level.getType(), b.getI32Type());
    EXPECT_EQ(print([&](AsmPrinter &p) { printOptionalInline(p, level); }),
              c.level ? " " + c.text.str() : "");
  }
}

TEST_F(BROXSignatureTest, CalleesAndEmissionKinds) {
  TypedAttr callee;
  // The type comes first because it decides how the value after the colon is read: `@f<2>` gives a
  // generator value only when the generator type is already known.
  EXPECT_EQ(
      parse("[(index) -> index: @f<2>]",
            [&](AsmParser &p) { return parseParametricCallee(p, callee); }),
      Errors());
  ASSERT_TRUE(isa_and_nonnull<SymbolConstantAttr>(callee));
  EXPECT_EQ(print([&](AsmPrinter &p) { printParametricCallee(p, callee); }),
            "[(index) -> index: @f<2>]");
  // A type whose short form ends in an attribute is written in full, or the
  // colon after it would be read as that attribute's type.
  for (StringRef text :
       {"[!brox.generator<(i32) -> i64 args #brox.pog_list<[<\"x\", "
        "pos_or_kw, not_vararg>]>>: @f]",
        "[!brox.generator<<index>(i32) -> i64 metadata #brox.pog_list<[<\"a\", "
        "pos, not_vararg>]>>: f]"}) {
    SCOPED_TRACE(text.str());
    EXPECT_EQ(
        parse(text,
              [&](AsmParser &p) { return parseParametricCallee(p, callee); }),
        Errors());
    EXPECT_EQ(print([&](AsmPrinter &p) { printParametricCallee(p, callee); }),
              text);
  }
  // The type is checked before the value, since an index is a valid parameter type elsewhere but
  // cannot be called.
  EXPECT_EQ(
      parse("[index: 3]",
            [&](AsmParser &p) { return parseParametricCallee(p, callee); }),
      Errors({"callee parameter type must be a func type generator "
              "type. Got index"}));

  // `kind` is absent in the rows that should fail, and the value checks are skipped for them.
  struct Case {
    StringRef text;
    std::optional<int64_t> kind;
    std::string error;
  };
  // An unknown word lists the accepted ones, while something that is not a word at all, such as a
  // number, fails earlier in the generic keyword parser with its own message.
  Case cases[] = {
      {"=asm", 0, ""},
      {"=llvm-opt", 2, ""},
      {"=llvm-bitcode", 4, ""},
      {"=llvm-opt-bitcode", 5, ""},
      {"=wasm", std::nullopt,
       "the immediate emission kind must be either '=asm', '=llvm', "
       "'=llvm-opt', '=object', '=llvm-bitcode', or '=llvm-opt-bitcode'"},
      {"= 3", std::nullopt, "expected valid keyword"},
  };
  for (const Case &c : cases) {
    TypedAttr kind;
    Errors errors =
        parse(c.text, [&](AsmParser &p) { return parseEmissionKind(p, kind); });
    EXPECT_EQ(errors, c.error.empty() ? Errors() : Errors({c.error}))
        << c.text.str();
    if (c.kind) {
      EXPECT_EQ(kind, idx(*c.kind));
      EXPECT_EQ(print([&](AsmPrinter &p) { printEmissionKind(p, kind); }),
                c.text);
    }
  }
  // A parametric kind is a value of type index.
  auto symbolic = ParamDeclRefAttr::get(b.getStringAttr("k"), index());
  // A symbolic kind has no keyword, so its text is taken from the printer and read back; the type
  // index must survive the trip.
  std::string text =
      print([&](AsmPrinter &p) { printEmissionKind(p, symbolic); });
  TypedAttr read;
  EXPECT_EQ(
      parse(text, [&](AsmParser &p) { return parseEmissionKind(p, read); }),
      Errors());
  EXPECT_EQ(read, TypedAttr(symbolic));
}

TEST_F(BROXSignatureTest, DeclarationHeaders) {
  // The first declaration names its arguments, uses N inside an argument type, and refers to the
  // arguments from the body. The second has bare types and an empty body. The third operation
  // shows the region syntax without a signature.
  StringRef source =
      R"(sigtest.decl <N : index>(%a: !brox.simd<#brox.param.decl.ref<"N"> : index, f32>, %b: !brox.pointer<i8> mut) throws -> index {
  "test.use"(%a, %b) : (!brox.simd<#brox.param.decl.ref<"N"> : index, f32>, !brox.pointer<i8>) -> ()
}
sigtest.decl (index, i32 owned) {
}
sigtest.region(%x: index) {
  "test.use"(%x) : (index) -> ()
}
)";
  // Verification after parsing is off, so these checks depend on the operations' parsers alone.
  ParserConfig config(&context, /*verifyAfterParse=*/false);
  OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(source, config);
  ASSERT_TRUE(module);
  auto decls = module->getOps<TestDeclOp>();
  ASSERT_EQ(std::distance(decls.begin(), decls.end()), 2);
  FuncTypeGeneratorType first = (*decls.begin()).getType();
  auto dtype =
      DTypeConstantAttr::get(&context, *BROXDType::getFromString("f32"));
  EXPECT_EQ(first.getInputParamTypes(), ArrayRef<Type>({index()}));
  // The reference to N by name in the source has become position 0 at depth 0 in the stored type,
  // the same remapping that RemapTurnsNamesIntoPositions checks directly.
  EXPECT_EQ(first.getBody().getArguments()[0],
            Type(SIMDType::get(&context,
                               ParamIndexRefAttr::get(&context, 0, 0, index()),
                               dtype)));
  EXPECT_EQ(first.getBody().getArgConvention(1), ArgConvention::mut);
  EXPECT_EQ(first.getBody().getFnEffects(), FnEffects::throws);

  auto printOp = [](Operation *op) {
    std::string text;
    llvm::raw_string_ostream os(text);
    op->print(os);
    return text;
  };
  std::string printed = printOp(module->getOperation());
  // Two things change in the text: `: index` is dropped from the parameter because index is its
  // default type, and the argument names become the printer's own numbered ones.
  EXPECT_NE(printed.find("sigtest.decl <N>(%arg0: "), std::string::npos)
      << printed;
  EXPECT_NE(printed.find("%arg1: !brox.pointer<i8> mut) throws -> index {"),
            std::string::npos)
      << printed;
  EXPECT_NE(printed.find("sigtest.decl (index, i32 owned) {"),
            std::string::npos)
      << printed;
  EXPECT_NE(printed.find("sigtest.region (%arg0: index) {"), std::string::npos)
      << printed;
  // The printed text is compared with itself after another round, not with the source, because the
  // first print already changes names and spacing. After that, the text must stay the same.
  OwningOpRef<ModuleOp> again = parseSourceString<ModuleOp>(printed, config);
  ASSERT_TRUE(again);
  EXPECT_EQ(printOp(again->getOperation()), printed);

  // Named and bare arguments do not mix, and the signature must be valid.
  Errors errors = Q::Testing::collectErrors(context, [&] {
    EXPECT_FALSE(parseSourceString<ModuleOp>(
        "sigtest.decl (%a: index, i32) {\n}", config));
  });
  EXPECT_EQ(errors, Errors({"custom op 'sigtest.decl' either every argument "
                            "of a declaration has a name or none has; name "
                            "them all"}));
  // The signature's own rule is reported through the operation's parser, which adds the `custom
  // op` prefix and fails the parse. No module with an invalid function type comes out.
  errors = Q::Testing::collectErrors(context, [&] {
    EXPECT_FALSE(
        parseSourceString<ModuleOp>("sigtest.decl (i32 mut) {\n}", config));
  });
  EXPECT_EQ(errors, Errors({"custom op 'sigtest.decl' argument #0 with "
                            "convention 'mut' in func type should be a "
                            "`!brox.pointer` but got: i32"}));
}

} // namespace
