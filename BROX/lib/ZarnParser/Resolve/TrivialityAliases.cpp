//===- TrivialityAliases.cpp - Whether life-cycle members are trivial -----===//
//
// A struct that is copyable, movable or deinitable carries a compile-time
// `Bool` member that tells whether its copy initializer, move initializer
// or destructor is trivial. The member is added open and computed only when
// something first reads it: the conjunction, over the stored fields, of the
// same member of each field's type, simplified while it is built so that
// constants and repeated terms drop out. A life-cycle member written in
// source is never trivial.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Resolve/StructEmitter.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Emit/ParserEvaluationContext.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/Support/ErrorHandling.h"

#include <optional>

using namespace Q::BROX;
using namespace Q::BROX::LIT;

namespace {
/// The builtin trait that requires the alias, and the alias's name.
struct TrivialityAliasRow {
  llvm::StringRef traitName;
  llvm::StringRef aliasName;
  llvm::StringRef memberName;
};
} // namespace

static TrivialityAliasRow getTrivialityAliasRow(SpecialFunctionKind kind) {
  switch (kind) {
  case SpecialFunctionKind::kCopyInit:
    return {"Copyable", "__copy_ctor_is_trivial", "__init__"};
  case SpecialFunctionKind::kMoveInit:
    return {"Movable", "__move_ctor_is_trivial", "__init__"};
  case SpecialFunctionKind::kDeinit:
    return {"Deinitable", "__del__is_trivial", "__deinit__"};
  default:
    llvm::report_fatal_error("unknown synthesized alias");
  }
}

ASTDecl *StructEmitter::synthesizeUnresolvedAlias(llvm::StringRef name) {
  mlir::MLIRContext *context = state.getContext();
  auto nameAttr = mlir::StringAttr::get(context, name);
  auto param = ParamDeclAttr::get(nameAttr, UnresolvedType::get(context));
  mlir::OpBuilder builder = structDecl.getDeclEndBuilder();
  auto alias =
      AliasDeclOp::create(builder, structOp.getLoc(), param, mlir::TypedAttr());
  // No text: resolving the declaration computes its value.
  ASTDecl *decl = state.getDeclResolver().addDecl(
      alias.getOperation(), structDecl.getLoc(), nameAttr, &structDecl,
      LexerCursor(), LexerCursor(), /*indentation=*/-1);
  decl->setResolvedness(DeclResolvedness::unparsed);
  return decl;
}

namespace {
/// One computation of a triviality value: the emitter, the node the values
/// are attributed to and the terms already combined.
class TrivialityCombiner {
public:
  TrivialityCombiner(IREmitter &emitter, const ExprNode *node)
      : emitter(emitter), node(node) {}

  /// The compile-time `Bool` of `value`; null when the library gives none.
  PValue makeConstant(bool value) {
    mlir::Attribute flag =
        SIMDAttr::getScalarBool(emitter.getSharedState().getContext(), value);
    return emitter
        .emitBool({PValue(llvm::cast<mlir::TypedAttr>(flag)), node},
                  EC_OperatorArgument)
        .getIfPValue();
  }

  /// `accumulator` and `witness`, with known terms folded away.
  PValue combine(PValue accumulator, PValue witness) {
    std::optional<bool> known = classify(accumulator);
    if (known)
      return *known ? witness : accumulator;
    known = classify(witness);
    if (known)
      return *known ? accumulator : witness;
    CallOperands operands(CallSyntax::kOperator, node,
                          ExprDest(EC_OperatorArgument));
    operands.add(mlir::StringAttr(), {AnyValue(accumulator), node},
                 ArgUnpackStyle::kPositional);
    operands.add(mlir::StringAttr(), {AnyValue(witness), node},
                 ArgUnpackStyle::kPositional);
    return emitter.emitNamedMethodCall("__and__", std::move(operands))
        .getIfPValue();
  }

private:
  /// The truth of `value` when it is known: a constant, or a term already
  /// combined, which adds nothing a second time. Anything else is recorded
  /// as combined from now on.
  std::optional<bool> classify(PValue value) {
    RValue scalar =
        emitter.emitScalarBool({CValue(value), node}, EC_OperatorArgument);
    if (PValue constant = scalar.getIfPValue())
      if (auto flag =
              llvm::dyn_cast<SIMDAttr>(SugarAttr::strip(constant.get())))
        return flag.getAsBool();
    if (!combined.insert(value.get()).second)
      return true;
    return std::nullopt;
  }

  IREmitter &emitter;
  const ExprNode *node;
  llvm::SmallPtrSet<mlir::Attribute, 4> combined;
};
} // namespace

bool StructEmitter::containsItself(StructFieldOp field, ASTDecl *fieldDecl,
                                   mlir::StringAttr aliasName) {
  // A field that closes a cycle of structs held by value reaches a value
  // being computed: the struct would have no finite size.
  if (fieldDecl->isErroneous())
    return true;
  ASTDecl *fieldStruct = ASTType(field.getType()).getDecl(state);
  // A struct whose body is not read yet has no computation under way.
  if (!fieldStruct || !fieldStruct->getOpAs<StructDeclOp>() ||
      fieldStruct->getResolvedness() != DeclResolvedness::body)
    return false;
  llvm::ArrayRef<ASTDecl *> aliases =
      fieldStruct->lookupInCurrentScope(aliasName);
  if (aliases.size() != 1 ||
      !state.getDeclResolver().isAlreadyProcessing(aliases.front()))
    return false;
  llvm::StringRef fieldName = field.getName();
  llvm::StringRef structName =
      fieldStruct->getOpAs<StructDeclOp>().getSymName();
  llvm::StringRef holder = structOp.getSymName();
  std::string through =
      fieldStruct == &structDecl
          ? ("its field '" + fieldName + "'").str()
          : ("the field '" + holder + "." + fieldName + "'").str();
  state.emitError(fieldDecl->getLoc(),
                  "struct '" + structName +
                      "' contains itself by value through " + through +
                      "; hold the inner '" + structName +
                      "' through an 'UnsafePointer' or in a collection such as "
                      "a 'List' instead");
  fieldDecl->setErroneous();
  return true;
}

mlir::TypedAttr
StructEmitter::populateSpecialFnIsTrivial(SpecialFunctionKind kind) {
  TrivialityAliasRow row = getTrivialityAliasRow(kind);
  llvm::SMLoc loc = structDecl.getLoc();
  IREmitter emitter(structDecl, EC_ComptimeInitializer);
  const ExprNode *node = state.allocPersistent<SyntheticNode>(loc, AnyValue());
  TrivialityCombiner combiner(emitter, node);

  DeclLookupResult members =
      state.lookupAndResolveDecl(row.memberName, loc, &structDecl,
                                 /*lookInParents=*/false,
                                 /*resolveAllFound=*/true);
  if (members.isFailed())
    return {};
  for (ASTDecl *member : members.getDecls()) {
    if (std::holds_alternative<std::monostate>(member->getValue()))
      continue;
    mlir::Operation *op = member->getOp();
    if (!op)
      llvm::report_fatal_error(
          "a life-cycle member name that holds a value, not an operation");
    auto fn = llvm::dyn_cast<FnOp>(op);
    // What the compiler synthesized has no text; a member written in
    // source does whatever its body does.
    if (fn && fn.getSpecialFnKind() == static_cast<uint8_t>(kind) &&
        member->hasSourceText()) {
      PValue never = combiner.makeConstant(false);
      return never ? never.get() : mlir::TypedAttr();
    }
  }

  ASTDecl *traitDecl = state.lookupBuiltinTrait(row.traitName, loc);
  if (!traitDecl)
    return {};
  auto trait = TraitSymbolAttr::get(traitDecl->getSymbolRef());
  auto aliasName = mlir::StringAttr::get(state.getContext(), row.aliasName);

  PValue accumulator = combiner.makeConstant(true);
  if (!accumulator)
    return {};
  DeclResolver &resolver = state.getDeclResolver();
  for (StructFieldOp field : structOp.getFieldDecls()) {
    llvm::ArrayRef<ASTDecl *> found =
        structDecl.lookupInCurrentScope(field.getNameAttr());
    if (found.size() != 1)
      llvm::report_fatal_error("field decls cannot be overloaded");
    ASTDecl *fieldDecl = found.front();
    if (!resolver.resolve(fieldDecl, DeclResolvedness::signature,
                          fieldDecl->getLoc()))
      return {};
    ASTType fieldType(field.getType());
    if (containsItself(field, fieldDecl, aliasName))
      return {};
    if (fieldType.isTrivialRegisterType(fieldDecl->getLoc(), state))
      continue;
    mlir::TypedAttr witness =
        state.getEvaluationContext().getAndFold<GetWitnessAttr>(
            fieldType.getPValue(), trait, aliasName,
            accumulator.getType().getMlirType());
    if (!witness)
      return {};
    accumulator = combiner.combine(accumulator, PValue(witness));
    if (!accumulator)
      return {};
  }
  return accumulator.get();
}
