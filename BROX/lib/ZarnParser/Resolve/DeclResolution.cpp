//===- DeclResolution.cpp - Function heads, function and module bodies ----===//
//
// The signature step of a `def` reads its head again from the decorators to
// the ':' and completes the placeholder `lit.fn` the statement parser made;
// the body step resumes where the head stopped and hands the suite to the
// statement parser, which emits as it reads. A function nested in another
// function's body is resolved completely at once, so that the enclosing
// body knows what it captures.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Resolve/DeclResolver.h"

#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/AST/DeclMangling.h"
#include "BROX/ZarnParser/AST/StabilityMarkers.h"
#include "BROX/ZarnParser/Closures/Captures.h"
#include "BROX/ZarnParser/Closures/ClosureEmitter.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Modules/ModuleSearch.h"
#include "BROX/ZarnParser/Modules/ModuleState.h"
#include "BROX/ZarnParser/Parse/ParserBase.h"
#include "BROX/ZarnParser/Parse/Signatures.h"
#include "BROX/ZarnParser/Resolve/EntryExport.h"
#include "BROX/ZarnParser/Resolve/StructEmitter.h"
#include "BROX/ZarnParser/Resolve/TypeCheckedParams.h"
#include "BROX/ZarnParser/State/SharedState.h"
#include "Parse/Decorators.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/CO/IR/COOps.h"
#include "Dialect/DebugInfo/IR/DebugInfoBuilder.h"
#include "Dialect/HLCF/IR/HLCFOps.h"
#include "Dialect/LIT/Analysis/LITOriginEffects.h"
#include "Dialect/LIT/IR/LITBoundRefs.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"
#include "Support/SourceFile.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using llvm::SMLoc;

//===----------------------------------------------------------------------===//
// Function signatures
//===----------------------------------------------------------------------===//

/// Whether a decorator, parentheses aside, is `parameter` or `__parameter`,
/// or a call of one of them.
static bool isParameterDecorator(const ExprNode *decorator) {
  const ExprNode *expr = decorator->getWithoutParens();
  if (auto *call = llvm::dyn_cast<CallNode>(expr))
    expr = call->callee->getWithoutParens();
  auto *ref = llvm::dyn_cast<DeclRefNode>(expr);
  return ref &&
         (ref->name.name == "parameter" || ref->name.name == "__parameter");
}

/// Whether some operation around `fn` is a function.
/// Whether `module` is a source file or package that the program imports,
/// not the file it compiles (nor a cell or a precompiled package).
static bool isImportedSourceModule(SharedState &state, ASTDecl *module) {
  std::optional<std::string> path = state.getModuleSourcePath(module);
  llvm::SourceMgr &sourceMgr = state.getSourceMgr();
  if (!path || sourceMgr.getNumBuffers() == 0)
    return false;
  llvm::StringRef program =
      sourceMgr.getMemoryBuffer(sourceMgr.getMainFileID())
          ->getBufferIdentifier();
  bool same = false;
  if (llvm::sys::fs::equivalent(*path, program, same))
    return *path != program;
  return !same;
}

static bool isNestedFunction(FnOp fn) {
  return static_cast<bool>(fn->getParentOfType<FnOp>());
}

/// Warns of a parametric `__call__` that subscripts or attribute access of
/// the struct would shadow.
static void checkParametricCall(SharedState &state, FnOp fn, ASTDecl &parent,
                                const ParsedParamList &params) {
  auto structOp = parent.getOpAs<StructDeclOp>();
  if (!structOp || params.params.empty())
    return;
  bool callable = llvm::any_of(params.params, [](const ParsedArgument &param) {
    return param.kwArgHandling != ParsedArgument::Inferred &&
           !param.isVariadic();
  });
  if (!callable)
    return;
  static constexpr llvm::StringLiteral kShadowing[] = {
      "__getitem__", "__setitem__", "__getattr__"};
  if (llvm::none_of(kShadowing, [&](llvm::StringRef name) {
        return !parent.lookupInCurrentScope(name).empty();
      }))
    return;
  ZarnInflightDiag diag = state.emitWarning(
      state.convertLocToSMLoc(fn.getLoc()),
      "parametric '__call__' method cannot be called directly because '" +
          structOp.getSymName() +
          "' defines '__getitem__', '__setitem__', or '__getattr__'; "
          "consider using a different name for this method");
  for (llvm::StringRef name : kShadowing)
    for (ASTDecl *found : parent.lookupInCurrentScope(name))
      diag.attachNote(found->getLoc()) << name << " defined here";
}

/// Makes the parameters of the struct around a method visible in the
/// method's head.
static void declareStructParams(DeclResolver &resolver, ASTDecl &parent,
                                ASTDecl &scope) {
  auto structOp = parent.getOpAs<StructDeclOp>();
  if (!structOp)
    return;
  TypeSignatureType signature = structOp.getSignature();
  if (!signature)
    return;
  PogListAttr params = signature.getParamListAttrs();
  for (size_t index = 0, e = signature.getParamTypes().size(); index < e;
       ++index) {
    mlir::StringAttr name = params.getName(index);
    if (!name)
      continue;
    llvm::ArrayRef<ASTDecl *> found = parent.lookupInCurrentScope(name);
    if (found.empty())
      continue;
    if (found.size() != 1)
      llvm::report_fatal_error("expected exactly one parameter declaration");
    resolver.addFullyResolvedDecl(found.front()->getValue(), name,
                                  found.front()->getLoc(), &scope);
  }
}

/// The struct a method's declarations belong to: the parent itself, or the
/// struct an extension extends once that is known.
static ASTDecl *getStructOrTargetStruct(ASTDecl *parent,
                                        DeclResolver &resolver) {
  if (!parent)
    return nullptr;
  if (parent->getOpAs<StructDeclOp>())
    return parent;
  if (auto extension = parent->getOpAs<ExtensionDeclOp>())
    if (mlir::SymbolRefAttr target = extension.getTargetStructAttr())
      return resolver.getDeclForTypeSymbol(target);
  return nullptr;
}

/// Whether the enclosing trait or any parameter in scope mentions a
/// capturing function type or a trait that defines a closure: a method of
/// such a scope captures by default.
static bool isCapturingByDefault(
    SharedState &state, TraitType trait,
    llvm::ArrayRef<ParamDeclAttr> ownParams,
    std::optional<llvm::ArrayRef<ParamDeclAttr>> structParams) {
  return ClosureEmitter::mentionsCapturingType(state, ownParams, trait) ||
         (structParams &&
          ClosureEmitter::mentionsCapturingType(state, *structParams));
}

/// Creates the captured value of each entry of a bracketed capture list;
/// every entry is tried.
static mlir::LogicalResult createCaptureValues(ASTDecl &scope,
                                               const ParsedCaptureList &list,
                                               ASTDecl &fnDecl) {
  ASTDecl *parent = fnDecl.getParent();
  IREmitter emitter(*parent, mlir::OpBuilder(fnDecl.getOp()));
  bool failed = false;
  for (const ParsedCaptureList::Capture &capture : list.captures)
    failed |= !ClosureEmitter::addCaptureValue(
        fnDecl, capture.loc, capture.name.getValue(), capture.convention,
        emitter, &scope);
  return mlir::failure(failed);
}

/// Whether `slot`, where `call` built a reference, is used besides by it
/// only to load that reference, each of which goes to `loaded`.
static bool takesOnlyReferenceOut(mlir::Value slot, mlir::Operation *call,
                                  llvm::SmallVectorImpl<mlir::Value> &loaded) {
  for (mlir::Operation *user : slot.getUsers()) {
    if (user == call)
      continue;
    if (!llvm::isa<LoadConsumeOp, RefLoadOp>(user))
      return false;
    loaded.push_back(user->getResult(0));
  }
  return true;
}

/// Whether the body of `fn` only reads through `captured`, a reference to a
/// variable it captured: each use loads or reads the value, or takes a
/// reference into it (a field, or what a call given it as a `ref` argument
/// returns) that is itself only read. Anything else may write.
static bool isOnlyReadIn(CachedOriginFinder &finder, FnOp fn,
                         mlir::Value captured) {
  llvm::SmallVector<mlir::Value, 4> references{captured};
  while (!references.empty()) {
    mlir::Value reference = references.pop_back_val();
    for (mlir::OpOperand &use : reference.getUses()) {
      mlir::Operation *user = use.getOwner();
      // The enclosing function's own uses are no business of the body.
      if (!fn->isProperAncestor(user))
        continue;
      if (llvm::isa<RefImmutOp, RefLoadOp>(user))
        continue;
      if (llvm::isa<RefStructGEROp>(user)) {
        references.push_back(user->getResult(0));
        continue;
      }
      auto call = llvm::dyn_cast<LIT::CallOp>(user);
      auto callee = call ? llvm::dyn_cast<FuncTypeGeneratorType>(
                               SugarAttr::strip(call.getCallee().getType()))
                         : FuncTypeGeneratorType();
      if (!callee)
        return false;
      llvm::ArrayRef<ArgConvention> conventions =
          callee.getBody().getArgConventions();
      unsigned index = use.getOperandNumber();
      if (index >= conventions.size())
        return false;
      ArgConvention convention = conventions[index];
      if (convention == ArgConvention::read ||
          convention == ArgConvention::read_mem)
        continue;
      if (convention != ArgConvention::ref)
        return false;
      // A `ref` argument is one the callee cannot write through; what it
      // returns may reach into it, and is followed as the argument is. What
      // it could keep the reference in (a result built in memory, a `mut`
      // argument) is not followed: one that can hold a reference may write
      // through it later.
      for (mlir::Value result : call->getResults()) {
        if (llvm::isa<RefType>(result.getType()))
          references.push_back(result);
        else if (!finder.findOriginsIn({result.getType()}, {}).empty())
          return false;
      }
      for (auto [operand, other] :
           llvm::zip(call->getOperands(), conventions)) {
        if (other == ArgConvention::read || other == ArgConvention::read_mem ||
            other == ArgConvention::ref)
          continue;
        mlir::Type held = operand.getType();
        if (auto ref = llvm::dyn_cast<RefType>(held))
          held = ref.getElementType();
        if (finder.findOriginsIn({held}, {}).empty())
          continue;
        // A raising callee returns its reference through a result slot; it
        // is the call's result all the same, followed where it is loaded.
        if (other == ArgConvention::byref_result && llvm::isa<RefType>(held) &&
            takesOnlyReferenceOut(operand, call, references))
          continue;
        return false;
      }
    }
  }
  return true;
}

/// Whether a capturing function with the body `fn` and these captures only
/// reads what it captured: each captured variable's value holds no
/// references of its own (what those reach, the body could change however
/// it reads the variable) and is only read, and each function it names from
/// around it is one that only reads too, or captured nothing.
static bool capturesOnlyRead(SharedState &state, FnOp fn,
                             const DeclResolver::BodyCaptures &captures) {
  CachedOriginFinder &finder = state.getOriginFinder();
  for (const Capture &capture : captures.captures) {
    CValue value = capture.value.getIfCValue();
    if (!value)
      continue;
    mlir::Type type = value.getType().getMlirType();
    auto ref = llvm::dyn_cast<RefType>(type);
    mlir::Value reference = capture.value.getMlirValue();
    if (!ref || !reference || reference.getType() != type ||
        !finder.findOriginsIn({ref.getElementType()}, {}).empty() ||
        !isOnlyReadIn(finder, fn, reference))
      return false;
  }
  for (ParamDeclRefAttr ref : captures.paramRefs)
    if (!finder.findOriginsIn({ref.getType()}, {}).empty() &&
        !state.isClosureReadOnly(ref))
      return false;
  return true;
}

/// `generator` with the origins of what a capturing function captures
/// added to its origin metadata.
static FnTypeGeneratorType
addCaptureOrigins(SharedState &state, FnTypeGeneratorType generator,
                  const DeclResolver::BodyCaptures &captures) {
  llvm::SmallVector<mlir::Type, 4> types;
  for (const Capture &capture : captures.captures)
    if (CValue value = capture.value.getIfCValue())
      types.push_back(value.getType().getMlirType());
  for (ParamDeclRefAttr ref : captures.paramRefs)
    types.push_back(ref.getType());
  CachedOriginFinder finder;
  llvm::SmallVector<mlir::TypedAttr, 3> origins =
      finder.findOriginsIn(types, {});
  FuncType body = generator.getBody();
  auto metadata = llvm::dyn_cast_if_present<FnMetaOriginDataAttr>(
      body.getMetadataAttr().getMetadata());
  if (!metadata)
    return generator;
  metadata = metadata.addCaptureOrigins(
      OriginSetAttr::get(state.getContext(), origins));
  return FnTypeGeneratorType(FuncTypeGeneratorType::get(
      generator.getInputParamTypes(),
      body.getWithMetadata(metadata, body.getArgListAttrs()),
      generator.getParamListAttrs()));
}

/// A nested function that is not a closure becomes a parameter-declared
/// function: it has no symbol of its own.
static void declareAsParameter(FnOp fn, FnTypeGeneratorType generator) {
  fn.setParamDeclAttr(ParamDeclAttr::get(fn.getSymNameAttr(), generator));
  fn.removeSymNameAttr();
}

mlir::LogicalResult DeclResolver::resolveSignature(FnOp fn, Lexer &lexer,
                                                   ASTDecl &decl) {
  ParserBase parser(state, lexer);
  ASTDecl *parent = decl.getParent();
  DecoratorList decorators =
      parser.parseDecorators(uint64_t(decl.getIndentation()));

  bool isAsync = false;
  if (parser.getToken().is(Token::kw_async)) {
    parser.consumeToken();
    isAsync = true;
  }
  // The statement parser skipped the decorators by their lines; read as
  // expressions, broken ones can end elsewhere.
  if (!parser.getToken().isAny(Token::kw_def, Token::kw_fn)) {
    parser.emitError(parser.getToken().getLoc(),
                     "expected 'def' after the decorators");
    return mlir::failure();
  }
  if (parser.getToken().is(Token::kw_fn)) {
    SMLoc loc = parser.getToken().getLoc();
    parser.emitError(loc, "'fn' has been removed; use 'def' instead")
        << Q::FixIt::replaceToken(loc, "def");
  }
  parser.consumeToken();

  mlir::StringAttr name;
  SMLoc nameLoc;
  if (mlir::failed(parser.parseIdentifier(name, "expected function name",
                                          &nameLoc, /*notAtLineStart=*/true,
                                          /*allowKeywords=*/true)))
    return mlir::failure();

  ASTDecl *scope = addFullyResolvedDecl(fn.getOperation(), mlir::StringAttr(),
                                        decl.getLoc(), parent);
  scope->setParamScope();
  if (parent)
    declareStructParams(*this, *parent, *scope);

  ParsedParamList params;
  if (mlir::failed(
          params.parseParametersIfPresent(parser, ArgListKind::ParamList)))
    return mlir::failure();
  if (parent && name.getValue() == "__call__")
    checkParametricCall(state, fn, *parent, params);

  ParsedArgumentList args;
  if (isAsync) {
    args.effects = FnEffect::Async;
    if (fn.getDefaultedTraitFn()) {
      state.emitError(decl.getLoc(), "async defaulted trait methods are not "
                                     "supported; remove the method or remove "
                                     "'async'");
      return mlir::failure();
    }
  }
  if (mlir::failed(
          args.parseArgumentListAndEffects(parser, ArgListKind::ArgList)))
    return mlir::failure();
  if (llvm::any_of(decorators, [](const auto &entry) {
        return isParameterDecorator(entry.first);
      }))
    args.effects |= FnEffect::Capturing;

  bool nested = isNestedFunction(fn);
  bool captureListAllowed = nested && !(args.effects & FnEffect::Capturing);

  // Readers of the generator see the effects from here on.
  {
    FnTypeGeneratorType generator = fn.getFuncTypeGenerator();
    FuncType body = generator.getBody();
    fn.setFuncTypeGenerator(FnTypeGeneratorType(FuncTypeGeneratorType::get(
        generator.getInputParamTypes(),
        body.getWithFnEffects(static_cast<FnEffects>(args.effects)),
        generator.getParamListAttrs())));
  }

  ParsedCaptureList captures;
  if (captureListAllowed) {
    if (mlir::failed(captures.parseCaptureList(parser)))
      return mlir::failure();
    if (captures.present &&
        mlir::failed(createCaptureValues(*scope, captures, decl)))
      return mlir::failure();
    if (captures.defaultConvention)
      state.setDefaultCaptureForScope(decl, *captures.defaultConvention);
  } else if (parser.getToken().is(Token::l_brace)) {
    // Read past the list so that the rest of the head is read as written.
    SMLoc listLoc = parser.getToken().getLoc();
    ParsedCaptureList ignored;
    if (mlir::failed(ignored.parseCaptureList(parser)))
      return mlir::failure();
    state.emitError(listLoc,
                    nested ? "a function that captures by default takes no "
                             "capture list; remove the list or the "
                             "decorator that makes it capture"
                           : "only a nested function takes a capture list; "
                             "this one is not inside another function and "
                             "captures nothing, so remove the list");
  }

  args.parseResultIfPresent(parser, std::nullopt);
  if (mlir::failed(params.parseTrailingConstraintsIfPresent(parser)))
    return mlir::failure();
  if (!params.constraints.empty() && parent && parent->getOpAs<TraitDeclOp>()) {
    state.emitError(decl.getLoc(),
                    "'where' clauses on trait methods are not supported");
    return mlir::failure();
  }

  std::optional<TypeCheckedParamList> paramList =
      TypeCheckedParamList::create(params, *scope);
  if (!paramList)
    return mlir::failure();
  TypeCheckedFnSignature signature(*paramList, args, /*originExpr=*/nullptr,
                                   &decl, name);
  mlir::Type resultType = signature.getResultType().getMlirType();
  if ((resultType &&
       llvm::isa<TypeCheckErrorType>(SugarAttr::strip(resultType))) ||
      llvm::any_of(args.args,
                   [](const ParsedArgument &arg) { return arg.erroneous; }))
    decl.setErroneous();

  TraitType trait;
  std::optional<llvm::ArrayRef<ParamDeclAttr>> structParams;
  if (ASTDecl *structDecl = getStructOrTargetStruct(parent, *this)) {
    auto structOp = structDecl->getOpAs<StructDeclOp>();
    trait = structOp.getCanonicalTrait();
    if (ParamDeclArrayAttr structParamList = structOp.getParamsAttr())
      structParams = structParamList.getValue();
    else
      structParams = llvm::ArrayRef<ParamDeclAttr>();
  } else if (auto traitOp =
                 parent ? parent->getOpAs<TraitDeclOp>() : TraitDeclOp()) {
    trait = traitOp.getCanonicalTraitAttr() ? traitOp.getCanonicalTrait()
                                            : TraitType();
  }
  if (isCapturingByDefault(state, trait, paramList->getParams(), structParams))
    args.effects |= FnEffect::Capturing;

  {
    FnSigDecorators fnDecorators(decl, *scope, state, name.getValue(),
                                 signature);
    Decorators(state, decl, /*reportUnconsumed=*/false)
        .applySignatureDecorators(decorators, fnDecorators);
    fnDecorators.finalize();
  }
  decl.takeDecls(*scope);
  signature.verifyFunctionNameBinding(decl, name);

  if (mlir::failed(parser.parseToken(Token::colon,
                                     "expected ':' in function definition")))
    return mlir::failure();

  llvm::SmallVector<ConstraintAttr, 6> constraints;
  FnTypeGeneratorType generator = finalizeResolvedFnOp(
      state, fn, decl, signature, *paramList, name, constraints);
  if (!generator)
    return mlir::failure();
  mlir::LogicalResult result =
      completeSignature(fn, lexer, decl, generator, args, captures,
                        captureListAllowed, constraints);
  state.notifyListenerOnFunctionDecl(decl, nameLoc);
  return result;
}

/// Adds to `entries` what `owner` (a struct or an extension) lists under
/// `name`; false when its body cannot be read.
static bool collectNamedMethods(DeclResolver &resolver, ASTDecl &owner,
                                mlir::StringAttr name, llvm::SMLoc loc,
                                llvm::SmallVectorImpl<ASTDecl *> &entries) {
  // Nothing need have read the owner's body yet (a library struct that a
  // cell extends before using it); one being read lists what it has.
  if (owner.getResolvedness() != DeclResolvedness::body &&
      !resolver.isAlreadyProcessing(&owner) &&
      !resolver.resolve(&owner, DeclResolvedness::body, loc))
    return false;
  if (owner.getResolvedness() == DeclResolvedness::body) {
    // The table may grow while the methods resolve.
    llvm::append_range(entries, owner.lookupInCurrentScope(name));
  } else if (const ASTDecl::NameTable *table = owner.getNameTable()) {
    if (auto found = table->find(name); found != table->end())
      llvm::append_range(entries, found->second);
  }
  return true;
}

/// The first of `entries` that `fn` defines again, with the reason.
static std::optional<std::pair<ASTDecl *, llvm::StringRef>>
findRedefined(DeclResolver &resolver, FnOp fn, ASTDecl &decl,
              llvm::ArrayRef<ASTDecl *> entries) {
  for (ASTDecl *entry : entries) {
    if (entry == &decl || !entry->getOpAs<FnOp>() || !entry->hasSourceText() ||
        entry->isErroneous() ||
        !resolver.resolve(entry, DeclResolvedness::signature, decl.getLoc()))
      continue;
    auto own = entry->getOpAs<FnOp>();
    if (std::optional<llvm::StringRef> reason =
            own ? getRedefinitionReason(fn, own) : std::nullopt)
      return std::make_pair(entry, *reason);
  }
  return std::nullopt;
}

/// A method of an extension whose signature is that of a method of the
/// struct it extends, or of an extension of that struct declared before
/// it (earlier in its module, or in a module it sees by import), defines
/// the method again: reported at the later method, which becomes
/// erroneous, with a note at the earlier one. A session's cell that
/// declares an extension again has taken the earlier cell's out of sight
/// before this runs, so it meets only extensions that are kept.
static void diagnoseExtensionRedefinition(DeclResolver &resolver,
                                          SharedState &state, FnOp fn,
                                          ASTDecl &decl) {
  ASTDecl *extension = decl.getParent();
  if (!extension || !extension->getOpAs<ExtensionDeclOp>() ||
      !decl.hasSourceText())
    return;
  ASTDecl *structDecl = getStructOrTargetStruct(extension, resolver);
  mlir::StringAttr name = fn.getSourceNameAttr();
  if (!structDecl || !name)
    return;
  auto report = [&](ASTDecl &previous, llvm::StringRef reason,
                    llvm::StringRef note) {
    ZarnInflightDiag diag =
        state.emitError(decl.getLoc(), "redefinition of function ");
    diag << name << reason;
    diag.attachNote(previous) << note;
    decl.setErroneous();
  };

  llvm::SmallVector<ASTDecl *, 4> entries;
  if (!collectNamedMethods(resolver, *structDecl, name, decl.getLoc(), entries))
    return;
  if (auto found = findRedefined(resolver, fn, decl, entries)) {
    report(*found->first, found->second,
           "extension method conflicts with struct method");
    return;
  }

  ASTDecl *scope = extension->getParent();
  if (!scope)
    return;
  auto structOp = structDecl->getOpAs<ASTDeclInterface>();
  if (!structOp)
    return;
  std::string marker =
      (state.getExtensionName().getValue() + structOp.getDeclName().getValue())
          .str();
  DeclLookupResult visible =
      state.lookupAllDeclsWithName(marker, decl.getLoc(), scope,
                                   /*import=*/true);
  if (!visible.isFound())
    return;
  mlir::SymbolRefAttr target = structDecl->getSymbolRef();
  // The module's own extensions are listed in the order they are written:
  // those after this one meet it when their methods resolve.
  bool afterOwn = false;
  for (ASTDecl *other : visible.getDecls()) {
    if (other == extension) {
      afterOwn = true;
      continue;
    }
    if (!other->getOpAs<ExtensionDeclOp>() || other->isErroneous() ||
        (afterOwn && other->getParent() == scope) ||
        resolver.isAlreadyProcessing(other))
      continue;
    // An imported module's extension names its struct once it is read.
    entries.clear();
    if (!collectNamedMethods(resolver, *other, name, decl.getLoc(), entries) ||
        other->getOpAs<ExtensionDeclOp>().getTargetStructAttr() != target)
      continue;
    if (auto found = findRedefined(resolver, fn, decl, entries)) {
      report(*found->first, found->second,
             "extension method conflicts with a method of another extension "
             "of the struct");
      return;
    }
  }
}

mlir::LogicalResult DeclResolver::completeSignature(
    FnOp fn, Lexer &lexer, ASTDecl &decl, FnTypeGeneratorType generator,
    const ParsedArgumentList &args, const ParsedCaptureList &captures,
    bool captureListAllowed, llvm::ArrayRef<ConstraintAttr> constraints) {
  checkStableFunctionReturnType(
      decl, ASTType(generator.getBody().getUserResultType()), state);

  // A function has its symbol from its signature on.
  decl.setResolvedness(DeclResolvedness::signature);
  if (mlir::Operation *previous = finalizeFuncSignature(fn, &decl))
    if (auto previousFn = llvm::dyn_cast<FnOp>(previous))
      (void)diagnoseFunctionRedefinition(fn, decl, previousFn);
  if (!decl.isErroneous())
    diagnoseExtensionRedefinition(*this, state, fn, decl);

  // Only the program's own `main` is its entry point: a plain module it
  // imports may have one too, an ordinary function there. One in a package
  // is still refused as an entry point.
  ASTDecl *parent = decl.getParent();
  if (!getStructOrTargetStruct(parent, *this) && fn.getSourceName() == "main" &&
      (fn->getParentOfType<PackageOp>() ||
       !isImportedSourceModule(state, parent)))
    exportMain(decl);

  state.setLocationDebugScope(fn);
  // Plain file positions: the scope open now is the body being parsed
  // when this signature was needed, which need not be this function's.
  mlir::Block &entry = fn.getBodyRegion().front();
  for (auto [argument, parsed] : llvm::zip(entry.getArguments(), args.args))
    argument.setLoc(state.ZarnDiags::translateLocation(parsed.loc));

  if (!isNestedFunction(fn))
    return mlir::success();

  // A nested function is resolved completely now, so that the body around
  // it knows what it captures.
  if (mlir::failed(resolveBody(fn, lexer, decl)))
    return mlir::failure();
  checkDeclarationEnd(lexer, &decl);
  BodyCaptures bodyCaptures = collectBodyCaptures(state, decl, fn);
  FuncType body = generator.getBody();
  if (bitEnumContainsAll(body.getFnEffects(), FnEffects::capturing)) {
    generator = addCaptureOrigins(state, generator, bodyCaptures);
    fn.setFuncTypeGenerator(generator);
    declareAsParameter(fn, generator);
    state.recordClosureReadOnly(ParamDeclRefAttr::get(fn.getParamDeclAttr()),
                                capturesOnlyRead(state, fn, bodyCaptures));
    return mlir::success();
  }
  if (captureListAllowed)
    return constructClosure(state, decl, fn, bodyCaptures.captures,
                            bodyCaptures.paramRefs, captures, constraints,
                            generator);
  if (!bodyCaptures.captures.empty() || !captures.captures.empty() ||
      captures.defaultConvention) {
    bool cabi = bitEnumContainsAll(body.getFnEffects(), FnEffects::cabi);
    state.emitError(decl.getLoc(),
                    cabi && !bodyCaptures.captures.empty()
                        ? "a abi(\"C\") function cannot capture variables"
                        : "capturing nested functions cannot capture "
                          "variables; omit 'capturing' to form a closure");
    return mlir::failure();
  }
  declareAsParameter(fn, generator);
  return mlir::success();
}

//===----------------------------------------------------------------------===//
// Function bodies
//===----------------------------------------------------------------------===//

/// Whether `fn`'s result is the None type (or is not written).
static bool returnsNone(FnOp fn) {
  mlir::Type result = getUserResultType(fn);
  return !result || ASTType(result).isNoneType();
}

/// The note every error of a declaration-only body carries.
static void attachDeclaredHere(ZarnInflightDiag &diag, FnOp fn) {
  diag.attachNote(fn.getLoc())
      << "in '" << fn.getSourceName().value_or("") << "', declared here";
}

void DeclResolver::bindArgumentValues(FnOp fn, ASTDecl &decl) {
  SharedState &state = decl.getState();
  FuncType type = fn.getFuncTypeGenerator().getBody();
  PogListAttr names = type.getArgListAttrs();
  mlir::Block &entry = fn.getBodyRegion().front();
  // A rebind for a parameter that the declaration's constraints refine goes
  // before the body's code, ahead of the lit.end_fn.
  mlir::OpBuilder builder = entry.empty() ? mlir::OpBuilder::atBlockEnd(&entry)
                                          : mlir::OpBuilder(&entry.back());
  for (mlir::BlockArgument argument : entry.getArguments()) {
    unsigned index = argument.getArgNumber();
    ArgConvention convention = type.getArgConvention(index);
    mlir::StringAttr name = names ? names.getName(index) : mlir::StringAttr();
    llvm::ArrayRef<ASTDecl *> found =
        name ? decl.lookupInCurrentScope(name) : llvm::ArrayRef<ASTDecl *>();
    if (found.empty() && (convention == ArgConvention::byref_result ||
                          convention == ArgConvention::byref_error))
      continue;
    if (found.size() != 1)
      llvm::report_fatal_error("an argument is declared once in its function");
    ASTDecl &argDecl = *found.front();
    mlir::Value bound = maybeEmitRefinementRebind(
        argument, decl, builder, state.translateLocation(argDecl.getLoc()));
    CValue value;
    if (convention == ArgConvention::read)
      value = SBValue(bound);
    else if (convention == ArgConvention::read_mem)
      value = MBValue(bound);
    else
      value = CValue::getMValueForRef(bound);
    argDecl.replaceValue(value);
    state.notifyListenerOnArgumentDecl(argDecl, name.getValue(),
                                       argDecl.getLoc());
  }
}

/// Declares the variable of a named result that is returned as a value.
static void declareNamedResult(FnOp fn, ASTDecl &decl, IREmitter &emitter) {
  std::optional<llvm::StringRef> named = fn.getNamedResult();
  FuncType type = fn.getFuncTypeGenerator().getBody();
  if (!named || type.hasMemoryOnlyResult())
    return;
  SharedState &state = decl.getState();
  auto kind = static_cast<SpecialFunctionKind>(fn.getSpecialFnKind());
  bool initializer = kind == SpecialFunctionKind::kInit ||
                     kind == SpecialFunctionKind::kCopyInit ||
                     kind == SpecialFunctionKind::kMoveInit;
  mlir::StringAttr name = mlir::StringAttr::get(state.getContext(), *named);
  VarDeclOp var = emitter.emitVarDecl(
      name, type.getUserResultType(), fn.getLoc(),
      initializer ? VarDeclKind::initoutarg : VarDeclKind::arg);
  if (!var)
    return;
  ASTDecl *result = state.getDeclResolver().addFullyResolvedDecl(
      var.getOperation(), name, decl.getLoc(), &decl);
  state.notifyListenerOnArgumentDecl(*result, *named, decl.getLoc());
}

/// Starts the body of an asynchronous function that owns an argument with a
/// destructor: a coroutine destroyed before it ever ran is entered once to
/// release those arguments, and this test sends it straight to a return,
/// where the arguments are destroyed as at any return. The result is not
/// written on that path; nobody reads it.
static void emitDiscardedReturn(FnOp fn, ASTDecl &decl) {
  FuncType type = fn.getFuncTypeGenerator().getBody();
  if (!bitEnumContainsAll(type.getFnEffects(), FnEffects::async))
    return;
  SharedState &state = decl.getState();
  mlir::Block &entry = fn.getBodyRegion().front();
  mlir::Value resultSlot;
  llvm::SmallVector<mlir::Value, 2> destructible;
  for (auto [convention, argument] :
       llvm::zip(type.getArgConventions(), entry.getArguments())) {
    if (convention == ArgConvention::byref_result)
      resultSlot = argument;
    if (convention != ArgConvention::owned_in_mem &&
        convention != ArgConvention::deinit_mem)
      continue;
    ASTType element(llvm::cast<RefType>(argument.getType()).getElementType());
    if (element.isSpecialFunctionTrivial(decl.getLoc(),
                                         SpecialFunctionKind::kDeinit,
                                         state) != TriState::Yes)
      destructible.push_back(argument);
  }
  if (destructible.empty())
    return;
  mlir::Operation *end = &entry.back();
  mlir::ImplicitLocOpBuilder builder(fn.getLoc(), end);
  auto discarded = CO::DiscardedOp::create(builder);
  // The arguments live until the test, so that it comes first even when
  // the body never reads them.
  for (mlir::Value argument : destructible)
    OwnershipUseOp::create(builder, argument);
  auto test = Q::HLCF::IfOp::create(builder, discarded.getResult());
  builder.createBlock(&test.getThenRegion());
  if (resultSlot)
    OwnershipMarkInitializedOp::create(builder, resultSlot);
  IREmitter::emitNormalReturn(builder, mlir::Value(), /*endFunction=*/false);
  Q::HLCF::YieldOp::create(builder);
  builder.createBlock(&test.getElseRegion());
  Q::HLCF::YieldOp::create(builder);
}

/// Checks the compile-time declarations of the body of `fn` (declared by
/// `fnDecl`) that nothing used and that the walk over what a root holds
/// cannot reach, among the declarations made from `first` on. That walk
/// reads name tables: it checks those of the body's own scope, and misses
/// those of a nested scope (a loop's or a branch's body, or what follows a
/// compile-time assertion), which is in none.
static void resolveUnusedNestedAliases(DeclResolver &resolver, FnOp fn,
                                       const ASTDecl &fnDecl, size_t first) {
  // A declaration made in an expression that is only type-checked (the
  // operand of `type_of`) outlives its operation, erased with the scratch
  // block it was emitted into, whose memory a later operation may reuse:
  // the declarations are matched to the body's own operations by address,
  // without reading theirs, the newest one for each.
  llvm::DenseSet<mlir::Operation *> aliases;
  fn.walk([&](AliasDeclOp alias) {
    if (alias->getParentOfType<FnOp>() == fn)
      aliases.insert(alias);
  });
  if (aliases.empty())
    return;
  // Checking may append declarations (and move the list); those are not
  // of this body.
  llvm::SmallVector<ASTDecl *> made(resolver.getAllDecls().drop_front(first));
  llvm::DenseMap<mlir::Operation *, size_t> newest;
  for (auto [index, local] : llvm::enumerate(made))
    if (aliases.contains(local->getOp()))
      newest[local->getOp()] = index;
  for (auto [index, local] : llvm::enumerate(made)) {
    auto found = newest.find(local->getOp());
    if (found == newest.end() || found->second != index ||
        local->getParent() == &fnDecl ||
        local->getResolvedness() != DeclResolvedness::unparsed ||
        local->isErroneous())
      continue;
    (void)resolver.resolve(local, DeclResolvedness::body, local->getLoc());
  }
}

mlir::ParseResult DeclResolver::resolveBody(FnOp fn, Lexer &lexer,
                                            ASTDecl &decl) {
  decl.setResolvedness(DeclResolvedness::body);
  mlir::Block &block = fn.getBodyRegion().front();
  auto end = llvm::dyn_cast_if_present<EndFnOp>(block.empty() ? nullptr
                                                              : &block.back());
  if (!end)
    llvm::report_fatal_error(
        "expected lit.end_fn at the end of a function body");

  Q::DebugInfo::DIBuilder::ScopeGuard debugScope;
  if (Q::DebugInfo::DIBuilder *debugInfo = state.getDebugInfoBuilder()) {
    debugScope =
        Q::DebugInfo::DIBuilder::ScopeGuard(*debugInfo, fn.getLocScope());
    end->setLoc(state.translateLocation(decl.getLoc()));
  }
  end.setUnresolved(false);

  ParserBase parser(state, lexer);
  ASTDecl *parent = decl.getParent();
  bool inTrait = parent && parent->getOpAs<TraitDeclOp>();
  if (inTrait || fn.getExternal() || fn.getUnavailableInfo()) {
    parser.parseDocString(decl);
    const Token &token = parser.getToken();
    if (token.is(Token::ellipsis)) {
      parser.consumeToken();
      end->erase();
      mlir::OpBuilder builder = mlir::OpBuilder::atBlockEnd(&block);
      UnreachableOp::create(builder, fn.getLoc(),
                            /*isAfterUnreachableCall=*/false);
      Decorators(state, decl, /*reportUnconsumed=*/false).applyBodyDecorators();
      return mlir::success();
    }
    if (fn.getUnavailableInfo()) {
      ZarnInflightDiag diag = parser.emitError(
          token.getLoc(), "unexpected function body in @unavailable function "
                          "declaration, use '...'");
      attachDeclaredHere(diag, fn);
      return mlir::failure();
    }
    if (fn.getDefaultedTraitFn() && token.is(Token::kw_pass) &&
        !returnsNone(fn)) {
      ZarnInflightDiag diag = parser.emitError(
          token.getLoc(), "trait method with a return type must not use "
                          "'pass'; use '...' to declare the method as "
                          "required");
      diag << Q::FixIt::replaceToken(token.getLoc(), "...");
      attachDeclaredHere(diag, fn);
      return mlir::failure();
    }
  }

  IREmitter emitter(decl, mlir::OpBuilder(end));
  bindArgumentValues(fn, decl);
  declareNamedResult(fn, decl, emitter);
  emitDiscardedReturn(fn, decl);
  size_t firstBodyDecl = allDecls.size();
  if (!parser.parseSuite(&decl))
    return mlir::failure();
  if (decl.isErroneous() || (parent && parent->isErroneous()))
    return mlir::success();
  resolveUnusedNestedAliases(*this, fn, decl, firstBodyDecl);

  // Only the last operation of the body's own block is looked at: a return
  // inside a compound statement does not end the function.
  bool needsExplicitReturn = !returnsNone(fn) && !fn.getNamedResult();
  mlir::Operation *last = end->getPrevNode();
  if (!llvm::isa_and_present<LIT::ReturnOp, RaiseOp>(last) &&
      !needsExplicitReturn)
    emitter.emitNormalReturn(state.convertLocToSMLoc(fn.getLoc()),
                             mlir::Value(), /*endFunction=*/false);

  // No body decorator is a function's own: all go through the general
  // handling.
  Decorators(state, decl, /*reportUnconsumed=*/false).applyBodyDecorators();
  if (fn.getInlineLevel() == InlineLevel::AlwaysInlineBuiltin)
    (void)state.checkInlineBuiltinDefinition(decl);

  if (fn.getExternal())
    state.emitError(decl.getLoc(), "unexpected function body in extern "
                                   "function declaration, use `...`");
  return mlir::success();
}

mlir::LogicalResult DeclResolver::resolveSyntheticBody(FnOp fn, ASTDecl &decl) {
  decl.setResolvedness(DeclResolvedness::body);
  // A copy or move body that fails has reported why; the initializer's
  // declaration stays usable.
  if (auto kind = static_cast<SpecialFunctionKind>(fn.getSpecialFnKind());
      !fn.getInheritedFrom() && (kind == SpecialFunctionKind::kCopyInit ||
                                 kind == SpecialFunctionKind::kMoveInit)) {
    ASTDecl *structDecl = decl.getParent();
    if (!structDecl || !structDecl->getOpAs<StructDeclOp>())
      llvm::report_fatal_error("a copy or move initializer is a struct member");
    (void)StructEmitter(*structDecl)
        .populateMoveCopy(decl, kind == SpecialFunctionKind::kMoveInit);
    return mlir::success();
  }
  // A struct's wrapper of a trait's default method forwards to the default;
  // an extension that gives the struct the trait holds it as well.
  ASTDecl *owner = decl.getParent();
  if (auto extension =
          owner ? owner->getOpAs<ExtensionDeclOp>() : ExtensionDeclOp();
      extension && fn.getInheritedFrom()) {
    mlir::SymbolRefAttr target = extension.getTargetStructAttr();
    ASTDecl *structDecl = target ? getDeclForTypeSymbol(target) : nullptr;
    if (!structDecl || !structDecl->getOpAs<StructDeclOp>())
      llvm::report_fatal_error("an extension holding a default method "
                               "wrapper extends a struct");
    return StructEmitter(*structDecl).populateDefaultedTraitFunction(decl);
  }
  if (fn.getInheritedFrom() && owner && owner->getOpAs<StructDeclOp>())
    return StructEmitter(*owner).populateDefaultedTraitFunction(decl);
  llvm::report_fatal_error("unknown synthetic function to synthesize");
}

//===----------------------------------------------------------------------===//
// Module and package bodies
//===----------------------------------------------------------------------===//

mlir::ParseResult DeclResolver::resolveBody(FileModuleOp, Lexer &lexer,
                                            ASTDecl &decl) {
  // Lookups from inside the body find what it has declared so far.
  decl.setResolvedness(DeclResolvedness::body);
  Q::DebugInfo::DIBuilder::ScopeGuard fileScope;
  if (Q::DebugInfo::DIBuilder *debugInfo = state.getDebugInfoBuilder()) {
    mlir::Location location =
        state.ZarnDiags::translateLocation(lexer.getToken().getLoc());
    if (auto position = llvm::dyn_cast<mlir::FileLineColRange>(location))
      fileScope = Q::DebugInfo::DIBuilder::ScopeGuard(
          *debugInfo,
          debugInfo->createFile(position.getFilename().getValue(), ""));
  }
  ParserBase parser(state, lexer);
  return mlir::success(parser.parseSuite(&decl));
}

mlir::LogicalResult DeclResolver::resolveBody(PackageOp package,
                                              ASTDecl &decl) {
  decl.setResolvedness(DeclResolvedness::body);
  std::optional<std::string> directory = state.getModuleSourcePath(&decl);
  if (!directory || !llvm::sys::fs::is_directory(*directory)) {
    state.emitError(package->getLoc(), "unable to locate package directory");
    return mlir::failure();
  }
  // What cannot be read is said once, where the package was imported (a
  // package no import names, one precompiled or one of its folders, by its
  // own location), and fails what is asked of the package silently.
  SharedState::ModuleState *packageState = state.getModuleState(&decl);
  llvm::SMLoc importLoc =
      packageState ? packageState->importLoc : llvm::SMLoc();
  auto failUnreadable = [&](const llvm::Twine &message) {
    if (importLoc.isValid())
      state.emitError(importLoc, message);
    else
      state.emitError(package->getLoc(), message);
    decl.setErroneous();
    return mlir::failure();
  };
  std::error_code listError;
  llvm::sys::fs::directory_iterator listing(*directory, listError);
  if (listError)
    return failUnreadable("unable to read package directory '" + *directory +
                          "': " + listError.message());
  llvm::SmallString<256> initFile(*directory);
  llvm::sys::path::append(initFile, "__init__.zarn");
  if (llvm::sys::fs::exists(initFile)) {
    ASTDecl *init;
    if (importLoc.isValid()) {
      // The relative import ".__init__", its errors at the import itself.
      init = state
                 .importSubModuleStateImpl("__init__", &decl, importLoc,
                                           importLoc, /*emitErrors=*/true)
                 ->decl;
    } else {
      if (Q::ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> readable =
              Q::readSourceFile(initFile);
          !readable)
        return failUnreadable("unable to resolve imported module '" + initFile +
                              "': " + readable.getError());
      SharedState::ImportPath initPath;
      initPath.relativeLevel = 1;
      initPath.components.push_back("__init__");
      init = state.importModule(initPath, package, decl.getLoc());
    }
    if (init->isErroneous()) {
      decl.setErroneous();
      return mlir::failure();
    }
    if (!resolve(init, DeclResolvedness::body, decl.getLoc()))
      return mlir::failure();
    if (DocStringAttr doc = init->getDocString())
      package.setDocStringAttr(doc);
  }
  state.registerSourcePackageChildren(&decl);
  return mlir::success();
}
