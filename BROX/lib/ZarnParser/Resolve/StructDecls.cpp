//===- StructDecls.cpp - Struct heads and stored fields -------------------===//
//
// The signature step of a `struct` reads its head again: the compile-time
// parameters, the conformance list with its conditions, the trailing
// `where` clause and the decorators, and records on the `lit.struct.decl`
// what the rest of the front end asks of a struct before its body: its
// signature, its traits, its passing convention and what to say when a
// value of it cannot be destroyed implicitly. A stored field's step reads
// its type.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Resolve/DeclResolver.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Emit/IRValues.h"
#include "BROX/ZarnParser/Lex/Lexer.h"
#include "BROX/ZarnParser/Parse/ParserBase.h"
#include "BROX/ZarnParser/Parse/Signatures.h"
#include "BROX/ZarnParser/Resolve/ConformanceLists.h"
#include "BROX/ZarnParser/Resolve/Traits.h"
#include "BROX/ZarnParser/Resolve/TypeCheckedParams.h"
#include "BROX/ZarnParser/State/EvaluationBudget.h"
#include "BROX/ZarnParser/State/SharedState.h"
#include "Parse/Decorators.h"
#include "Parse/ExplicitDestroy.h"

#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/Analysis/LITOriginEffects.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/IR/Diagnostics.h"
#include "llvm/ADT/MapVector.h"
#include "llvm/Support/ErrorHandling.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using llvm::SMLoc;

//===----------------------------------------------------------------------===//
// Decorators
//===----------------------------------------------------------------------===//

std::optional<std::string>
Q::BROX::LIT::parseExplicitDestroyMessage(SharedState &state,
                                          const CallNode &call) {
  // An empty optional means an error has been reported. An empty string is a valid result, and the
  // signature step tells the two apart.
  if (call.operands.size() != 1) {
    state.emitError(call.getRangeStart(), "expected exactly one argument: "
                                          "`@explicit_destroy(\"...\")`");
    return std::nullopt;
  }
  const Operand &operand = call.operands.front();
  // The operand may lack an expression, which is why the cast accepts null and the error falls
  // back to the start of the call.
  const auto *literal =
      llvm::dyn_cast_if_present<StringLiteralNode>(operand.expr);
  // Keyword and unpacked arguments are refused even when their value is a string literal.
  if (!literal || operand.unpackStyle != ArgUnpackStyle::kPositional) {
    state.emitError(operand.expr ? operand.expr->getRangeStart()
                                 : call.getRangeStart(),
                    "expected a string literal argument: "
                    "`@explicit_destroy(\"...\")`");
    return std::nullopt;
  }
  // A literal may consist of several adjacent pieces, each decoded by itself and then joined
  // without a separator: `"call " "close()"` gives `call close()`.
  std::string value;
  for (llvm::StringRef piece : literal->spellings)
    value += Lexer::getStringLiteralValue(piece);
  return value;
}

void Q::BROX::LIT::emitExplicitDestroyRequiresArgError(SharedState &state,
                                                       SMLoc loc,
                                                       const ASTDecl &decl) {
  // The body decorators call this for the bare `@explicit_destroy`. It does not mark the
  // declaration as erroneous; that is left to the caller.
  state.emitError(loc, "@explicit_destroy requires an argument: "
                       "`@explicit_destroy(\"...\")`")
          .attachNote(decl)
      << "Use `Deinitable where False` conformance to opt out of implicit "
         "deletion. `@explicit_destroy` is no longer required.";
}

namespace {
/// The decorators a struct's signature step consumes.
class StructSigDecorators {
public:
  // Two scopes are kept because decorator arguments are looked up in different places: `@align` in
  // `paramScope`, where the struct's parameters are visible, and `@__nonmaterializable` in the
  // parent of `structDecl`, where they are not.
  StructSigDecorators(SharedState &state, ASTDecl &structDecl,
                      ASTDecl &paramScope, StructDeclOp op)
      : state(state), structDecl(structDecl), paramScope(paramScope), op(op) {}

  // As with the body decorators, success means handled, possibly with an error reported, and
  // failure covers both a refused decorator and one that is unknown here.
  mlir::LogicalResult operator()(ExprNode *decorator) {
    if (isPlainName(decorator, "register_passable")) {
      state.emitError(decorator->getRangeStart(),
                      "decorator @register_passable is removed, conform to "
                      "RegisterPassable trait instead");
      return mlir::failure();
    }
    if (const CallNode *call = asCallOf(decorator, "register_passable")) {
      if (call->operands.size() == 1 &&
          call->operands.front().isPositionalStringLiteral("trivial"))
        state.emitError(decorator->getRangeStart(),
                        "decorator @register_passable(\"trivial\") is "
                        "removed, conform to TrivialRegisterPassable trait "
                        "instead");
      return mlir::failure();
    }
    if (const CallNode *call = asCallOf(decorator, "__nonmaterializable"))
      return applyNonmaterializable(*call);
    if (isPlainName(decorator, "align")) {
      state.emitError(decorator->getRangeStart(),
                      "@align requires exactly one argument");
      return mlir::success();
    }
    // applyAlign reports its own errors and returns nothing, so the decorator counts as handled
    // whether or not an alignment was set.
    if (const CallNode *call = asCallOf(decorator, "align")) {
      if (call->operands.size() != 1)
        state.emitError(decorator->getRangeStart(),
                        "@align requires exactly one argument");
      else
        applyAlign(*call->operands.front().expr);
      return mlir::success();
    }
    return mlir::failure();
  }

private:
  mlir::LogicalResult applyNonmaterializable(const CallNode &call) {
    // The argument has to be a plain name; a dotted or parameterized type expression is turned
    // down here before anything is emitted.
    if (call.operands.size() != 1 || !asPlainName(call.operands.front().expr))
      return mlir::failure();
    ASTDecl *parent = structDecl.getParent();
    if (!parent)
      return mlir::failure();
    // The target type is emitted in the scope around the struct, since the struct's own signature
    // is still being built at this point.
    ASTType type = IREmitter(*parent, EC_TypeSpecification)
                       .emitExprType(call.operands.front().expr);
    if (!type)
      return mlir::failure();
    op.setNonmaterializableTargetAttr(mlir::TypeAttr::get(type.getMlirType()));
    return mlir::success();
  }

  void applyAlign(const ExprNode &argument) {
    IREmitter emitter(paramScope, EC_Decorator);
    // The argument is converted to an index value; a null result means the emission failed, and
    // the struct keeps its default alignment.
    CValue value = emitter.emitIndex(&argument, EC_Decorator);
    if (value.isNull())
      return;
    // A value that exists at run time has no compile-time form and cannot decide a type's layout.
    PValue comptime = value.getIfPValue();
    if (!comptime || !comptime.get()) {
      state.emitError(argument.getRangeStart(),
                      "@align requires a compile-time value");
      return;
    }
    mlir::TypedAttr attr = comptime.get();
    if (!checkComptimeValueSize(state, attr, argument.getLoc(),
                                argument.getRange()))
      return;
    // The range is checked when the value is already a literal once its sugar is stripped. An
    // expression over the struct's parameters, such as `@align(N)`, has no number yet and is
    // stored as it stands.
    if (auto integer =
            llvm::dyn_cast<mlir::IntegerAttr>(SugarAttr::strip(attr))) {
      const llvm::APInt &bits = integer.getValue();
      // 8 passes, while 0, -4 and 12 are refused. The sign needs its own test: the smallest
      // negative number has a single bit set and would pass as a power of two when read as
      // unsigned.
      if (bits.isNegative() || bits.isZero() || !bits.isPowerOf2()) {
        state.emitError(argument.getRangeStart(),
                        "@align value must be a positive power of 2");
        return;
      }
      // A power of two 2^n has n + 1 active bits, so 2^29 has 30 and is accepted, and 2^30 has 31
      // and is refused.
      if (bits.getActiveBits() > 30) {
        state.emitError(argument.getRangeStart(),
                        "@align value exceeds maximum alignment (2^29)");
        return;
      }
    }
    // The attribute is stored with its sugar; stripping served the check alone.
    op.setMinAlignmentAttr(attr);
  }

  SharedState &state;
  ASTDecl &structDecl;
  ASTDecl &paramScope;
  StructDeclOp op;
};
} // namespace

//===----------------------------------------------------------------------===//
// Struct signatures
//===----------------------------------------------------------------------===//

mlir::LogicalResult
DeclResolver::resolveSignature(StructDeclOp op, Lexer &lexer, ASTDecl &decl) {
  ParserBase parser(state, lexer);
  mlir::MLIRContext *context = state.getContext();
  // Decorators come before the `struct` keyword, so they are read first. They are kept as
  // expressions and applied much later, once the parameters and the self type exist.
  DecoratorList decorators =
      parser.parseDecorators(uint64_t(decl.getIndentation()));
  // A helper declaration on the same op and with the same parent, in which the compile-time
  // parameters are entered. The conformance list and `@align` are resolved in it, and its contents
  // move into the struct with takeDecls below.
  ASTDecl *scope = addFullyResolvedDecl(op.getOperation(), mlir::StringAttr(),
                                        decl.getLoc(), decl.getParent());
  scope->setParamScope();

  SMLoc nameLoc;
  // The statement parser has seen both tokens before, so these messages would point to a
  // disagreement between the two readers and not to a mistake in the source.
  if (mlir::failed(parser.parseToken(
          Token::kw_struct, "internal error: checked by stmt parser")) ||
      mlir::failed(parser.parseIdentifier(
          "internal error: checked by stmt parser", &nameLoc)))
    return mlir::failure();

  // The pieces are read in source order: parameters, conformance list, trailing `where` clause,
  // colon. This stage collects syntax alone; nothing is type-checked until the head has been read
  // to its end.
  ParsedParamList params;
  llvm::SmallVector<ParsedConformanceEntry, 1> entries;
  if (mlir::failed(
          params.parseParametersIfPresent(parser, ArgListKind::ParamList)) ||
      mlir::failed(parseOptionalConformanceListSyntax(
          parser, entries, uint64_t(scope->getIndentation()),
          /*allowWhere=*/true)) ||
      mlir::failed(params.parseTrailingConstraintsIfPresent(parser)) ||
      mlir::failed(
          parser.parseToken(Token::colon, "expected ':' in struct definition")))
    return mlir::failure();
  if (decl.isErroneous())
    return mlir::failure();
  // Type-checking enters the parameters in `scope`. It has to come before the conformance list is
  // resolved, because conditions and trait arguments there may name the parameters.
  std::optional<TypeCheckedParamList> paramList =
      TypeCheckedParamList::create(params, *scope);
  if (!paramList)
    return mlir::failure();

  // Filled by resolveConformanceList: `explicitTraits` and the parsed constraints go into the
  // constraint map below, which needs to tell traits that the head lists from those a struct gets
  // by itself.
  llvm::DenseSet<TraitSymbolAttr> directTraits;
  llvm::DenseSet<TraitSymbolAttr> explicitTraits;
  llvm::SmallVector<ParsedTraitConstraint, 4> parsedConstraints;
  if (mlir::failed(resolveConformanceList(entries, *scope, decl, state,
                                          directTraits, &parsedConstraints,
                                          &explicitTraits)))
    return mlir::failure();
  paramList->emitBodyConstraints();
  {
    // Captured constraints go to two places: into the parameter list, and so into the signature,
    // and into the struct's known assumptions. This must happen before the signature is built,
    // since it copies the list as it is then.
    mlir::OpBuilder builder = decl.getDeclEndBuilder();
    llvm::SmallVector<ConstraintAttr, 6> captured =
        registerClosureParamCaptures(paramList->getParams(), decl, state,
                                     builder);
    paramList->addBodyConstraints(captured);
    decl.insertKnownAssumptions(captured);
  }

  // These traits are added to a struct whether or not its head lists them. `Deinitable where
  // False` in the head is how a struct gives one of them up.
  static constexpr llvm::StringLiteral implicitTraitNames[] = {
      "AnyType", "Deinitable", "Movable"};
  llvm::SmallVector<TraitSymbolAttr, 3> implicitTraits;
  llvm::DenseSet<TraitSymbolAttr> unconstrained;
  // A trait that the lookup does not find is left out without ending the step, so `implicitTraits`
  // can hold fewer than three entries.
  for (llvm::StringRef traitName : implicitTraitNames)
    if (ASTDecl *trait = state.lookupBuiltinTrait(traitName, decl.getLoc())) {
      auto symbol = TraitSymbolAttr::get(trait->getSymbolRef());
      implicitTraits.push_back(symbol);
      unconstrained.insert(symbol);
    }

  // Conflicting conditions mark the struct as erroneous, but the step carries on: the signature
  // and self type are still built, so that other code can refer to the struct.
  llvm::DenseMap<TraitSymbolAttr, ConstraintAttr> constraintMap;
  if (mlir::failed(buildTraitConstraintsMap(parsedConstraints, explicitTraits,
                                            unconstrained, constraintMap,
                                            state)))
    decl.setErroneous();

  // The op's parameters must be set before the self type is computed from the op, and
  // addConformances later builds its remapper from the same list.
  auto paramDecls = ParamDeclArrayAttr::get(context, paramList->getParams());
  op.setParamsAttr(paramDecls);
  TypeSignatureType signature;
  {
    // Returning success from the handler swallows the diagnostic. The handler lives in its own
    // block, so that errors from later steps are heard again.
    mlir::ScopedDiagnosticHandler silence(
        context, [](mlir::Diagnostic &) { return mlir::success(); });
    signature = TypeSignatureType::remapToSignature(
        [&] { return mlir::emitError(mlir::UnknownLoc::get(context)); },
        paramDecls, paramList->getParamListAttr());
  }
  // A parameter list that has passed type-checking is expected to remap; a failure here is an
  // internal error and ends the program.
  if (!signature)
    llvm::report_fatal_error("could not remap signature");
  op.setSignature(signature);

  // Traits from the conformance list, followed by the implicit ones. Nothing checks for overlap
  // while appending, so a struct that lists `Movable` itself may have it twice until the list is
  // canonicalized.
  llvm::SmallVector<TraitSymbolAttr, 8> symbols;
  if (ASTDecl::ConformanceLineage *lineage =
          decl.getTraitConformanceLineage(/*create=*/false))
    for (const auto &entry : *lineage)
      symbols.push_back(entry.first);
  symbols.append(implicitTraits.begin(), implicitTraits.end());

  StructType self = ASTDecl::computeSelfTypeForStruct(op);
  if (!self)
    llvm::report_fatal_error("a struct has a self type");
  // Set before the decorators run and before conditions are queried, as both may need the type of
  // the struct itself.
  decl.setTypeDeclSelf(self);
  // The starting value, raised at the end of the step if an unconditional conformance allows it. A
  // conditional one leaves it as it is.
  op.setConvention(TypeConvention::memory_only);

  // Has to run while the parameters are still in `scope`, because `@align` looks them up there;
  // the next statement moves them out.
  Decorators(state, decl, /*reportUnconsumed=*/false)
      .applySignatureDecorators(decorators,
                                StructSigDecorators(state, decl, *scope, op));
  decl.takeDecls(*scope);

  // Keeps the text together with its location, so that the conflict with `Deinitable` can be
  // reported at the decorator.
  std::optional<std::pair<std::string, SMLoc>> explicitDestroy;
  // The parser lists the nearest decorator first; source order is reversed.
  for (const auto &entry : llvm::reverse(decorators)) {
    const CallNode *call = asCallOf(entry.first, "explicit_destroy");
    if (!call)
      continue;
    std::optional<std::string> message =
        parseExplicitDestroyMessage(state, *call);
    if (!message)
      return mlir::failure();
    // A later decorator in the source replaces an earlier one, so with two messages the lower one
    // is kept. Both are still checked, and a malformed one ends the step.
    explicitDestroy.emplace(std::move(*message), call->getRangeStart());
  }
  // An empty message is not stored, so the default text further down takes its place.
  // `explicitDestroy` itself stays set, and the conflict check still applies.
  if (explicitDestroy && !explicitDestroy->first.empty())
    op.setLinearTypeErrorMsg(explicitDestroy->first);

  // The conditions must match `symbols` by position, because addConformances reads one list with
  // the index of the other. Both therefore go straight into the canonical trait, with no change to
  // either in between.
  llvm::SmallVector<ConstraintAttr, 4> canonicalConstraints =
      canonicalizeTraitSymbolsAndConstraints(state, symbols, constraintMap);
  op.setCanonicalTrait(
      TraitType::canonicalizeAndGet(context, symbols, canonicalConstraints));
  op.setSourceNameAttr(state.getSourceName(op));

  llvm::StringRef declName = op.getDeclName().getValue();
  // There are three cases: no value means the struct does not conform, a trivially true condition
  // means it conforms for all parameters, and anything else means it depends on them. The
  // canonical trait is set before this query, so the implicit conformance is on record.
  std::optional<ConstraintAttr> deinitable =
      getConformanceCondition(decl, "Deinitable");
  // A value that can be destroyed implicitly never needs the explicit message, so the decorator
  // contradicts the conformance.
  if (deinitable && isTriviallyTrueConstraint(*deinitable)) {
    if (explicitDestroy) {
      state.emitError(explicitDestroy->second,
                      "@explicit_destroy is not valid on `struct` with "
                      "unconditional conformance to `Deinitable`")
              .attachNote(decl.getLoc())
          << "Add `Deinitable where False` conformance or remove "
             "`@explicit_destroy`";
      decl.setErroneous();
      return mlir::failure();
    }
  } else if (!op.getLinearTypeErrorMsg()) {
    // Reached when no decorator gave a text. A struct `Buf` that does not conform gets "type 'Buf'
    // does not conform to 'Deinitable' and must be explicitly destroyed"; one that conforms under
    // a condition gets the wording about its parameters, since another instance may well be
    // destroyed implicitly.
    op.setLinearTypeErrorMsg(
        deinitable ? ("type '" + declName +
                      "' does not conditionally conform to 'Deinitable' for "
                      "these parameters")
                         .str()
                   : ("type '" + declName +
                      "' does not conform to 'Deinitable' and must be "
                      "explicitly destroyed")
                         .str());
  }
  // The level is raised before the passing convention is settled. If the check below fails, the
  // struct keeps this level, and the erroneous flag is what tells it apart.
  decl.setResolvedness(DeclResolvedness::signature);

  if (std::optional<ConstraintAttr> registerPassable =
          getConformanceCondition(decl, "RegisterPassable")) {
    // An unconditional conformance decides the convention for all instances. A conditional one is
    // stored as a constraint, and the convention remains memory_only.
    if (isTriviallyTrueConstraint(*registerPassable))
      op.setConvention(TypeConvention::register_passable);
    else
      op.setRegisterPassableConstraintAttr(*registerPassable);
  }
  // Tested after RegisterPassable so that the stronger convention is the one that stays when the
  // struct conforms to both.
  if (std::optional<ConstraintAttr> trivial =
          getConformanceCondition(decl, "TrivialRegisterPassable")) {
    // There is one trivial convention for the whole struct and no constraint attribute beside it,
    // so a condition could not be recorded.
    if (!isTriviallyTrueConstraint(*trivial)) {
      state.emitError(trivial->getLoc(), "conditional conformance to "
                                         "'TrivialRegisterPassable' is not "
                                         "supported");
      decl.setErroneous();
      return mlir::failure();
    }
    op.setConvention(TypeConvention::register_passable_trivial);
  }
  state.notifyListenerOnStructDecl(decl, nameLoc);
  return mlir::success();
}

//===----------------------------------------------------------------------===//
// Stored fields
//===----------------------------------------------------------------------===//

mlir::LogicalResult
DeclResolver::resolveSignature(StructFieldOp op, Lexer &lexer, ASTDecl &decl) {
  ParserBase parser(state, lexer);
  DecoratorList decorators =
      parser.parseDecorators(uint64_t(decl.getIndentation()));
  // The token that introduces the field is skipped without a test, because the statement parser
  // chose this path by it; the name has to follow.
  parser.consumeToken();
  SMLoc nameLoc;
  if (mlir::failed(parser.parseIdentifier(
          "internal error: checked by stmt parser", &nameLoc)) ||
      mlir::failed(parser.parseToken(
          Token::colon, "struct field declaration must have a type")))
    return mlir::failure();
  ExprNode *typeExpr = nullptr;
  if (mlir::failed(parser.parseExpression(
          typeExpr, uint64_t(decl.getIndentation()), ParserBase::kFullExpr)))
    return mlir::failure();
  // The statement parser skipped the rest of the line, so nothing after the
  // type may be dropped silently: a field gets its value in an initializer.
  const Token &after = parser.getToken();
  // The type may be followed by the end of input, a semicolon or the start of another statement.
  // Anything else is an error: `x: Int = 0` stops at the equal sign and gets the hint about
  // `__init__`, and `x: Int y` gets the general message.
  if (after.isNot(Token::eof) && after.isNot(Token::semicolon) &&
      !ParserBase::isStatementBoundary(after,
                                       uint64_t(decl.getIndentation()))) {
    if (after.is(Token::equal))
      state.emitError(after.getLoc(),
                      "struct fields cannot have default values; set '")
          << op.getName() << "' in '__init__'";
    else
      state.emitError(after.getLoc(),
                      "statements must start at the beginning of a line");
    return mlir::failure();
  }
  ASTDecl *structDecl = decl.getParent();
  if (!structDecl)
    llvm::report_fatal_error("a struct field has a struct");
  // The type is emitted in the struct's scope, so that a field can be declared with one of the
  // struct's parameters, as in `x: T`.
  ASTType type =
      IREmitter(*structDecl, EC_TypeSpecification).emitExprType(typeExpr);
  if (!type)
    return mlir::failure();
  // Sugar is stripped first, so an alias that stands for a trait is caught as well. A trait says
  // what a type can do but gives no layout to store.
  if (llvm::isa<TraitType>(SugarAttr::strip(type.getMlirType()))) {
    state.emitError(nameLoc, "struct fields do not support trait types; ")
        << type.getMlirType()
        << " is a trait, use a concrete type or compile-time generic";
    return mlir::failure();
  }
  // The body step below and the struct's register check both read this type, so it is set once the
  // checks on it have passed.
  op.setType(type.getMlirType());

  // The parser lists the nearest decorator first; report in source order.
  for (const auto &entry : llvm::reverse(decorators)) {
    ExprNode *decorator = entry.first;
    // This flag makes the field's body step skip its origin check.
    if (isPlainName(decorator, "__allow_legacy_any_origin_fields")) {
      op.setAllowLegacyAnyOrigin(true);
      continue;
    }
    if (isPlainName(decorator, "doc_hidden")) {
      op.setIsDocHidden(true);
      continue;
    }
    // An unsupported decorator is reported, but the field still resolves: its type is known, and
    // failing here would only cause errors wherever the field is used.
    state.emitError(decorator->getRangeStart(),
                    "decorators not supported on this statement")
        << decorator->getRange();
  }
  state.notifyListenerOnStructFieldDecl(decl, nameLoc);
  return mlir::success();
}

// Needs no source text, hence the unnamed lexer: it works on the type that the signature step
// stored on the op.
mlir::LogicalResult DeclResolver::resolveBody(StructFieldOp op, Lexer &,
                                              ASTDecl &decl) {
  if (op.getAllowLegacyAnyOrigin())
    return mlir::success();
  // A field whose type holds the any origin would let a value escape every
  // lifetime check through the struct.
  CachedOriginFinder finder;
  // The canonical type is searched, so an origin hidden behind an alias in the written type is
  // found too.
  for (mlir::TypedAttr origin :
       finder.findOriginsIn({getCanonicalType(op.getType())}, {})) {
    // An origin may be wrapped in a mutability cast or a rebind. Without unwrapping it, the
    // comparison below would see the wrapper and miss the any origin inside.
    if (llvm::isa<OriginType>(origin.getType()))
      origin = OriginType::stripMutCastAndRebind(origin);
    if (!llvm::isa<AnyOriginAttr>(SugarAttr::strip(origin)))
      continue;
    // The first any origin found ends the check, so a field gets one error however many its type
    // holds. The two notes offer the ways out: an Origin parameter on the struct, or
    // UntrackedOrigin.
    ZarnInflightDiag diag = state.emitError(
        decl.getLoc(), "struct fields cannot expose AnyOrigin in their type; ");
    diag << op.getName() << " has type " << ASTType(op.getType());
    diag.attachNote(decl)
        << "consider parameterizing enclosing struct with an Origin";
    diag.attachNote(op.getLoc())
        << "alternatively, use UntrackedOrigin if lifetime is managed "
           "explicitly";
    return mlir::failure();
  }
  return mlir::success();
}
