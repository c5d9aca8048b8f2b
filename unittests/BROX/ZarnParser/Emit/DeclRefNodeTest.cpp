//===- DeclRefNodeTest.cpp - Emission of bare names -----------------------===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/Emit/ExprDest.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/Overloads/OverloadSet.h"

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

// Checks what a bare name turns into when it is emitted: an error, a new variable, the place of an
// existing one, an overload set, a compile-time value or a module. Tests make nodes from words in
// a small names buffer and emit them through an IREmitter, with an ExprDest that states the
// context and, for declarations, the type. Declarations made by one emission are seen by later
// ones in the same function, so the order of calls within a test matters. Results are judged by
// the returned variant, the VarDeclOps in the entry block and the collected messages. The entry
// member selects the block that bodyEmitter uses, so it must belong to the function passed in.
class DeclRefNodeTest : public FrontEndTest {
protected:
  void SetUp() override {
    start();
    i64 = mlir::IntegerType::get(&context, 64);
    // The source manager takes ownership of a copy of the text, so that copy lives as long as the
    // manager does.
    unsigned id = sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(text, "names.zarn"), {});
    // Names are sliced from the managed copy and not from the constant, so that their pointers lie
    // inside a buffer the source manager knows.
    buffer = sourceMgr.getMemoryBuffer(id)->getBuffer();
  }

  /// A node naming the first occurrence of `word` in the names buffer.
  DeclRefNode *ref(llvm::StringRef word) {
    // The search is for a substring, not a whole word: "y" is first met at offset 7 inside typeof
    // and "r" at offset 16 inside __origin_of. The node's name is still the requested one; just
    // its position falls within another word.
    size_t at = buffer.find(word);
    assert(at != llvm::StringRef::npos && "word not in the names buffer");
    // The vector owns the nodes through unique_ptr, so a pointer returned earlier stays valid when
    // the vector grows.
    nodes.push_back(std::make_unique<DeclRefNode>(
        Identifier{buffer.substr(at, word.size())}));
    return nodes.back().get();
  }

  /// A function `f` in the file module with its entry block.
  ASTDecl *function() {
    // The signature is parsed from its textual form: no parameters, no arguments and no results.
    auto signature = llvm::cast<FuncTypeGeneratorType>(mlir::parseType(
        "!brox.generator<<>!lit.fn<() -> ()> metadata #brox.pog_list<[]>>",
        &context));
    mlir::OpBuilder atEnd = endOf(file);
    auto fn = FnOp::create(atEnd, atEnd.getUnknownLoc(), name("f"), name("f"),
                           signature);
    ASTDecl *fnDecl = resolver->addDecl(fn.getOperation(), at(8), name("f"),
                                        file, {}, {}, -1);
    // The function has no source body to resolve, so its state is set by hand.
    fnDecl->setResolvedness(DeclResolvedness::body);
    // No block is added here, so FnOp::create must already have given the region its entry block.
    entry = &fn.getBodyRegion().front();
    return fnDecl;
  }
  // The first builder places ordinary operations at the end of the block, the second places
  // variable declarations at its start. Both come from entry and not from fnDecl, so entry has to
  // be switched before an emitter for another function is made.
  IREmitter bodyEmitter(ASTDecl &fnDecl) {
    return IREmitter(fnDecl, mlir::OpBuilder::atBlockEnd(entry),
                     mlir::OpBuilder::atBlockBegin(entry));
  }

  // Looks at the operations directly in the block, in block order; variables inside nested regions
  // are not listed.
  static std::vector<VarDeclOp> vars(mlir::Block &block) {
    std::vector<VarDeclOp> result;
    for (VarDeclOp var : block.getOps<VarDeclOp>())
      result.push_back(var);
    return result;
  }

  // A word passed to ref() must occur in this text, or the assertion there fails.
  static constexpr const char *text =
      "x foo typeof __origin_of g a m y r q z w0 w1 w2 w3 w4 main";
  llvm::StringRef buffer;
  std::vector<std::unique_ptr<DeclRefNode>> nodes;
  mlir::Type i64;
  mlir::Block *entry = nullptr;
};

TEST_F(DeclRefNodeTest, UnknownNames) {
  ASTDecl *fnDecl = function();
  IREmitter emitter = bodyEmitter(*fnDecl);
  struct Row {
    const char *name;
    const char *message;
  };
  // The last two names are close to known ones, so their messages carry a suggestion; "foo" gets
  // the plain message.
  const Row rows[] = {
      {"foo", "use of unknown declaration 'foo'"},
      {"typeof", "use of unknown declaration 'typeof'; did you mean "
                 "'type_of'?"},
      {"__origin_of", "use of unknown declaration '__origin_of'; did you "
                      "mean 'origin_of'?"},
  };
  for (const Row &row : rows) {
    messages.clear();
    ExprDest dest(EC_ExprStatement);
    // The final argument is false, meaning the emission is not speculative: a failure is reported
    // here instead of the node being handed back.
    Result result = ref(row.name)->emitLCVIR(dest, emitter, false);
    // A failed lookup still selects the AnyValue alternative, but the value in it is empty. Both
    // parts are checked, since an ExprNode alternative would mean something else.
    auto *value = std::get_if<AnyValue>(&result);
    ASSERT_TRUE(value) << row.name;
    EXPECT_FALSE(*value) << row.name;
    EXPECT_THAT(messages, ElementsAre(row.message));
  }

  // Looked up in the module itself, the module is named.
  messages.clear();
  // This emitter has the module itself as its scope instead of the function, which changes the
  // wording of the error.
  IREmitter moduleEmitter(*file, EC_ComptimeInitializer);
  ExprDest dest(EC_ComptimeInitializer);
  ref("foo")->emitLCVIR(dest, moduleEmitter, false);
  EXPECT_THAT(messages, ElementsAre("module 'main' has no declaration 'foo'"));

  // A speculative emission hands the node back and reports nothing.
  messages.clear();
  const ExprNode *node = ref("foo");
  ExprDest speculative(EC_Assignment);
  Result back = static_cast<const DeclRefNode *>(node)->emitLCVIR(
      speculative, emitter, true);
  ASSERT_TRUE(std::holds_alternative<const ExprNode *>(back));
  // The comparison is by pointer: the caller gets back the very node it emitted and can emit it
  // again later.
  EXPECT_EQ(std::get<const ExprNode *>(back), node);
  EXPECT_THAT(messages, IsEmpty());
  // An assignment context may declare an unknown name, as the next test shows, but a speculative
  // emission must not leave a variable behind.
  EXPECT_TRUE(vars(*entry).empty());
}

TEST_F(DeclRefNodeTest, ImplicitDeclarationIsFoundLater) {
  ASTDecl *fnDecl = function();
  IREmitter emitter = bodyEmitter(*fnDecl);
  // The initializer type becomes the type of the new variable, and the assignment context is what
  // allows an unknown name to be declared at all.
  ExprDest target(LValueInitializerType{i64}, EC_Assignment);
  Result declared = ref("x")->emitLCVIR(target, emitter, false);
  EXPECT_THAT(messages,
              ElementsAre("implicit declaration of 'x' is deprecated; "
                          "add 'var' before the name"));
  std::vector<VarDeclOp> made = vars(*entry);
  ASSERT_EQ(made.size(), 1u);
  // The kind imp keeps a variable declared by plain assignment apart from one written with var.
  EXPECT_EQ(made[0].getKind(), VarDeclKind::imp);
  ASSERT_TRUE(std::holds_alternative<AnyValue>(declared));
  target.clear();

  // The next use finds the variable and reads its place.
  messages.clear();
  ExprDest use(EC_ExprStatement);
  // This is a second node for the same word, so the variable is found by its name and not through
  // the first node.
  Result found = ref("x")->emitLCVIR(use, emitter, false);
  ASSERT_TRUE(std::holds_alternative<AnyValue>(found));
  CValue value = std::get<AnyValue>(found).getIfCValue();
  // The value refers to the variable's own address, which is the result of the VarDeclOp.
  EXPECT_EQ(value.getIfMLValue().get(), made[0].getResult());
  EXPECT_THAT(messages, IsEmpty());
  // The count stays at one: a found name is not declared a second time.
  EXPECT_EQ(vars(*entry).size(), 1u);
}

TEST_F(DeclRefNodeTest, PatternDeclarations) {
  ASTDecl *fnDecl = function();
  IREmitter emitter = bodyEmitter(*fnDecl);
  struct Row {
    const char *name;
    PatternDeclKind kind;
    VarDeclKind varKind;
    bool reference;
  };
  // A var pattern stores the value itself, so its element type is i64. The ref and for-binding
  // patterns store a reference, so theirs is a mutable reference to i64 with any origin.
  const Row rows[] = {
      {"y", PatternDeclKind::kVar, VarDeclKind::var, false},
      {"r", PatternDeclKind::kRef, VarDeclKind::ref, true},
      {"q", PatternDeclKind::kForBinding, VarDeclKind::bind, true},
  };
  for (const Row &row : rows) {
    ExprDest dest(LValueInitializerType{i64}, EC_VarInitializer);
    dest.setPatternDeclKind(row.kind);
    Result result = ref(row.name)->emitLCVIR(dest, emitter, false);
    ASSERT_TRUE(std::holds_alternative<AnyValue>(result)) << row.name;
    // One emitter serves all rows and inserts its declarations one after another, so the last one
    // in the block belongs to the current row.
    VarDeclOp var = vars(*entry).back();
    // Comparing just the start of the name leaves room for a suffix after the source name.
    EXPECT_TRUE(var.getName().starts_with(row.name)) << var.getName().str();
    EXPECT_EQ(var.getKind(), row.varKind) << row.name;
    mlir::Type element = var.getType().getElementType();
    if (row.reference) {
      EXPECT_EQ(element, RefType::getAnyOrigin(i64, /*isMutable=*/true))
          << row.name;
    } else {
      EXPECT_EQ(element, i64);
    }
    dest.clear();
  }
  EXPECT_THAT(messages, IsEmpty());

  // Without an initializer type nothing is declared.
  ExprDest untyped(EC_VarInitializer, PatternDeclKind::kVar);
  ref("z")->emitLCVIR(untyped, emitter, false);
  EXPECT_THAT(messages, ElementsAre("cannot declare 'z' without a contextual "
                                    "type from its initializer"));
  // Outside a function body there is nowhere to declare it.
  messages.clear();
  IREmitter moduleEmitter(*file, EC_ComptimeInitializer);
  // The type is given this time, so the error can come only from the missing function body and not
  // from the check tested above.
  ExprDest typed(LValueInitializerType{i64}, EC_VarInitializer);
  typed.setPatternDeclKind(PatternDeclKind::kVar);
  ref("z")->emitLCVIR(typed, moduleEmitter, false);
  EXPECT_THAT(messages, ElementsAre("cannot declare 'z' in this context"));
  typed.clear();
  // Three variables come from the three rows; both attempts to declare "z" added none.
  EXPECT_EQ(vars(*entry).size(), 3u);
}

TEST_F(DeclRefNodeTest, FunctionsValuesAndAmbiguity) {
  ASTDecl *fnDecl = function();
  IREmitter emitter = bodyEmitter(*fnDecl);
  ASTDecl *overloads[] = {addFn("g", file), addFn("g", file), addFn("g", file)};
  // Emitting the name needs candidates whose signatures are known, and these have no source to
  // resolve them from, so the state is set directly.
  for (ASTDecl *decl : overloads)
    decl->setResolvedness(DeclResolvedness::signature);
  // In callee position a function name is not narrowed to one candidate; the whole set is
  // delivered for the call to choose from.
  ExprDest callee(EC_Callee);
  Result set = ref("g")->emitLCVIR(callee, emitter, false);
  ASSERT_TRUE(std::holds_alternative<AnyValue>(set));
  OverloadSetUValue overloadSet =
      std::get<AnyValue>(set).getIfOverloadSetUValue();
  ASSERT_TRUE(overloadSet);
  // ElementsAre also fixes the order, so the set must list the overloads as they were declared.
  EXPECT_THAT(overloadSet.getOverloadSet().getFnDecls(),
              ElementsAre(overloads[0], overloads[1], overloads[2]));
  EXPECT_EQ(overloadSet.getOverloadSet().getSyntax(), CallSyntax::kDirectCall);
  callee.clear();

  // A compile-time value is delivered as it is.
  addValue("m", intValue(7), file);
  ExprDest value(EC_ComptimeInitializer);
  Result seven = ref("m")->emitLCVIR(value, emitter, false);
  ASSERT_TRUE(std::holds_alternative<AnyValue>(seven));
  // Attributes are uniqued in the context, so a separately built intValue(7) compares equal to the
  // stored one.
  EXPECT_EQ(std::get<AnyValue>(seven), AnyValue(PValue(intValue(7))));
  EXPECT_THAT(messages, IsEmpty());

  // Two values that one lookup meets under one name (as wildcard imports
  // of two modules give them): neither is taken, each is shown.
  ASTDecl *one = addValue("a1", intValue(1), file, 10);
  ASTDecl *two = addValue("a2", intValue(2), file, 12);
  // The values are registered as "a1" and "a2" to keep them apart, then the table entry for "a" is
  // filled by hand with both, so one lookup returns two candidates.
  file->getOrCreateNameTable()[name("a")] = {one, two};
  ExprDest ambiguous(EC_ComptimeInitializer);
  Result none = ref("a")->emitLCVIR(ambiguous, emitter, false);
  ASSERT_TRUE(std::holds_alternative<AnyValue>(none));
  EXPECT_FALSE(std::get<AnyValue>(none));
  // One error is followed by a note for each candidate, and the notes use the looked-up name "a",
  // not "a1" or "a2".
  EXPECT_THAT(messages, ElementsAre("ambiguous reference to 'a'",
                                    "candidate 'a' declared here",
                                    "candidate 'a' declared here"));
}

} // namespace

namespace {

TEST_F(DeclRefNodeTest, ReferenceVariablesAreLoaded) {
  ASTDecl *fnDecl = function();
  IREmitter emitter = bodyEmitter(*fnDecl);
  ExprDest pattern(LValueInitializerType{i64}, EC_VarInitializer);
  pattern.setPatternDeclKind(PatternDeclKind::kRef);
  // Declares "r" as a variable that holds a reference, so that reading the name later needs one
  // more step than reading a plain variable.
  ref("r")->emitLCVIR(pattern, emitter, false);
  pattern.clear();
  VarDeclOp var = vars(*entry).back();

  // In a body the reference is loaded and its target read as a place.
  ExprDest use(EC_ExprStatement);
  Result loaded = ref("r")->emitLCVIR(use, emitter, false);
  ASSERT_TRUE(std::holds_alternative<AnyValue>(loaded));
  mlir::Value place = std::get<AnyValue>(loaded).getIfCValue().getMlirValue();
  ASSERT_TRUE(place);
  EXPECT_TRUE(place.getDefiningOp<RefLoadOp>());
  // The chain runs from the variable to the RefLoadOp to the place: the operand of the load is the
  // variable's address, and its result is the reference that is read as the place.
  EXPECT_EQ(place.getDefiningOp<RefLoadOp>()->getOperand(0), var.getResult());
  EXPECT_THAT(messages, IsEmpty());

  // Where only compile-time values are allowed it is a dynamic value.
  IREmitter comptime(*fnDecl, EC_ComptimeInitializer);
  ExprDest param(EC_ComptimeInitializer);
  Result none = ref("r")->emitLCVIR(param, comptime, false);
  ASSERT_TRUE(std::holds_alternative<AnyValue>(none));
  EXPECT_FALSE(std::get<AnyValue>(none));
  ASSERT_EQ(messages.size(), 1u);
  // Just the start is compared, because the message goes on after these words.
  EXPECT_TRUE(
      llvm::StringRef(messages[0]).starts_with("cannot use a dynamic value"))
      << messages[0];
}

} // namespace

namespace {

TEST_F(DeclRefNodeTest, NestedFunctionsCaptureOuterVariables) {
  ASTDecl *outer = function();
  // Saved because entry is pointed at the inner function's block further down.
  mlir::Block *outerEntry = entry;
  IREmitter outerEmitter = bodyEmitter(*outer);
  ExprDest pattern(LValueInitializerType{i64}, EC_VarInitializer);
  pattern.setPatternDeclKind(PatternDeclKind::kVar);
  ref("y")->emitLCVIR(pattern, outerEmitter, false);
  pattern.clear();
  ASSERT_EQ(vars(*outerEntry).size(), 1u);

  // A nested function without the capturing effect names no convention.
  FnOp nestedOp = createFn("inner", outer);
  ASTDecl *nested = resolver->addDecl(nestedOp.getOperation(), at(20),
                                      name("inner"), outer, {}, {}, -1);
  nested->setResolvedness(DeclResolvedness::body);
  // bodyEmitter reads entry, so it must be switched before the inner emitter is made. The outer
  // emitter already holds its own builders and is not affected.
  entry = &nestedOp.getBodyRegion().front();
  IREmitter innerEmitter = bodyEmitter(*nested);
  ExprDest use(EC_ExprStatement);
  Result refused = ref("y")->emitLCVIR(use, innerEmitter, false);
  ASSERT_TRUE(std::holds_alternative<AnyValue>(refused));
  EXPECT_FALSE(std::get<AnyValue>(refused));
  EXPECT_THAT(messages,
              ElementsAre("Could not infer capture convention of the "
                          "captured value y; name it in the function's "
                          "captures, e.g. '{imm y}'"));
  // A refused capture must leave no record, or a later use could take "y" for already captured.
  EXPECT_FALSE(state->captureInstanceExistsInScope(*nested, "y"));

  // The outer function reads its own variable without capturing it.
  messages.clear();
  // Same name and same context as the refused use; just the emitter's scope differs, which shows
  // that crossing the function boundary is what calls for a capture.
  ExprDest own(EC_ExprStatement);
  ref("y")->emitLCVIR(own, outerEmitter, false);
  EXPECT_THAT(messages, IsEmpty());
  EXPECT_FALSE(state->captureInstanceExistsInScope(*outer, "y"));
}

} // namespace

namespace {

TEST_F(DeclRefNodeTest, ImplicitDeclarationAdvice) {
  ASTDecl *fnDecl = function();
  // A module-level value of the same name is shadowed, not assigned.
  addValue("x", intValue(1), file, 30);
  // A second block of the function's region, not the entry block. The region owns it after
  // push_back, so it is not deleted here.
  mlir::Block *nestedBlock = new mlir::Block();
  entry->getParent()->push_back(nestedBlock);
  struct Row {
    bool inNestedBlock;
    ExprContext context;
    bool tupleFlag;
    bool bodyFlag;
    const char *advice;
    const char *name;
  };
  // The advice depends on where "var" could be written. A plain assignment in the entry block can
  // take it before the name (w0), and a tuple element before the whole target (w3). In another
  // block (w1), or with a flag set (w2, w4), the advice is a declaration in the function body.
  // Each row has its own name, since a name declared by an earlier row would be found and give no
  // message.
  const Row rows[] = {
      {false, EC_Assignment, false, false, "add 'var' before the name", "w0"},
      {true, EC_Assignment, false, false,
       "declare it with 'var' in the function body", "w1"},
      {false, EC_Assignment, false, true,
       "declare it with 'var' in the function body", "w2"},
      {false, EC_TupleElement, false, false,
       "add 'var' before the assignment target", "w3"},
      {false, EC_TupleElement, true, false,
       "declare it with 'var' in the function body", "w4"},
  };
  for (const Row &row : rows) {
    messages.clear();
    // The two builders may point at different blocks: code goes to the row's block, while
    // declarations go to the start of the entry block in each row.
    IREmitter emitter(
        *fnDecl,
        mlir::OpBuilder::atBlockEnd(row.inNestedBlock ? nestedBlock : entry),
        mlir::OpBuilder::atBlockBegin(entry));
    ExprDest target(LValueInitializerType{i64}, row.context);
    target.setTupleAdvisesVarInBody(row.tupleFlag);
    target.setAdvisesVarInBody(row.bodyFlag);
    size_t before = vars(*entry).size();
    Result result = ref(row.name)->emitLCVIR(target, emitter, false);
    target.clear();
    ASSERT_TRUE(std::holds_alternative<AnyValue>(result));
    EXPECT_THAT(messages,
                ElementsAre(std::string("implicit declaration of '") +
                            row.name + "' is deprecated; " + row.advice));
    // The variable appears in the entry block even for w1, whose code is emitted into the other
    // block.
    EXPECT_EQ(vars(*entry).size(), before + 1) << row.advice;
  }

  messages.clear();
  IREmitter emitter = bodyEmitter(*fnDecl);
  ExprDest shadow(LValueInitializerType{i64}, EC_Assignment);
  ref("x")->emitLCVIR(shadow, emitter, false);
  shadow.clear();
  EXPECT_THAT(messages,
              ElementsAre("implicit declaration of 'x' is deprecated; "
                          "add 'var' before the name"));
  EXPECT_EQ(vars(*entry).back().getKind(), VarDeclKind::imp);
}

} // namespace

namespace {

TEST_F(DeclRefNodeTest, ModulesAreValues) {
  ASTDecl *fnDecl = function();
  IREmitter emitter = bodyEmitter(*fnDecl);
  ExprDest dest(EC_AttributeBase);
  Result result = ref("main")->emitLCVIR(dest, emitter, false);
  ASSERT_TRUE(std::holds_alternative<AnyValue>(result));
  PValue value = std::get<AnyValue>(result).getIfCValue().getIfPValue();
  // The cast accepts a null attribute, so a result of the wrong kind fails at the assertion below
  // instead of crashing here.
  auto module = llvm::dyn_cast_if_present<ModuleAttr>(value.get());
  ASSERT_TRUE(module);
  // The name "main" is looked up inside the module that bears it, so the value must name the
  // symbol of that same file module.
  EXPECT_EQ(module.getType().getSymbol(), file->getSymbolRef());
  EXPECT_THAT(messages, IsEmpty());
}

} // namespace
