//===- ProtocolMethods.cpp - Protocol-method and self-argument checks -----===//
//
// What a function's name asks of its signature: `__del__` becomes
// `__deinit__` with a warning, a method takes `self` of its own type, and
// dunder methods such as `__init__`, `__add__` or `__deinit__` take the
// operands, conventions and results the language gives them.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Parse/Signatures.h"
#include "BROX/ZarnParser/Resolve/TypeCheckedParams.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXSugar.h"

#include "mlir/IR/BuiltinTypes.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/Support/ErrorHandling.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using llvm::SMLoc;

namespace {

/// " operand", with "s" unless there is one.
std::string operands(int64_t count) {
  // The count is part of the text: 1 gives "1 operand", while 0 and 2 give "0 operands" and "2
  // operands".
  return (llvm::Twine(count) + (count == 1 ? " operand" : " operands")).str();
}

} // namespace

// Runs the checks in a fixed order: rename, self, operand count, flags, then the rules of the
// particular kind. A failed check does not return, so one function can collect several errors. The
// count check has to stay ahead of the switch, whose cases read the front of the argument list.
// `name` is a reference, so the caller sees the rename.
void TypeCheckedFnSignature::verifyFunctionNameBinding(ASTDecl &fnDecl,
                                                       mlir::StringAttr &name) {
  SharedState &state = fnDecl.getState();
  FnOp fn = fnDecl.getOpAs<FnOp>();
  mlir::Location fnLoc =
      fn ? fn.getLoc() : state.translateLocation(fnDecl.getLoc());
  // Starts an error at the function's location with empty text, and the caller streams the message
  // into it. It also resets `special`, so anything a message needs from there must be read before
  // the call.
  auto fail = [&]() -> ZarnInflightDiag {
    fnDecl.setErroneous();
    resetSpecialFunctionInfo();
    return state.emitError(fnLoc, "");
  };

  // The kind is already kDeinit under the old spelling, so just the name changes here. Doing it
  // first makes the later messages that print `name` say `__deinit__`.
  if (special.kind == SpecialFunctionKind::kDeinit && name &&
      name.getValue() == "__del__") {
    state.emitWarning(fnDecl.getLoc(),
                      "'__del__' is deprecated; use '__deinit__'")
        << Q::FixIt::replaceToken(fnDecl.getLoc(), "__deinit__");
    name = mlir::StringAttr::get(state.getContext(), "__deinit__");
  }

  // Trailing RefResult arguments carry the result and are not operands. The scan runs from the
  // back and stops at the first other convention: for self, other and one RefResult, `synthesized`
  // is 1 and `numOperands` is 2.
  size_t synthesized = 0;
  for (auto it = argList.args.rbegin(), e = argList.args.rend();
       it != e && it->convention == ParsedArgument::RefResult; ++it)
    ++synthesized;
  size_t numOperands = argList.args.size() - synthesized;
  size_t numOperandTypes = argTypes.size() - synthesized;

  // A member of an extension is a method of the struct it extends, as the
  // signature already took it to be.
  bool isMethod = false;
  ASTDecl *parent = fnDecl.getParent();
  if (parent &&
      (parent->getOpAs<StructDeclOp>() || parent->getOpAs<TraitDeclOp>() ||
       parent->getOpAs<ExtensionDeclOp>())) {
    if (parent->getResolvedness() < DeclResolvedness::body)
      llvm::report_fatal_error("a method is checked only once its struct, "
                               "trait or extension has its body");
    // If the parent has no self type, `isMethod` stays false and a kind flagged mustBeMethod is
    // refused further down.
    if (parent->getTypeDeclSelf()) {
      isMethod = true;
      // A constructor produces its self, so the result type is held against Self here, not the
      // first argument.
      if (special.hasFlag(SpecialFunctionInfo::constructsSelf)) {
        checkSelfArgument(fnDecl, resultType, argList.result,
                          /*isConstructorResult=*/true);
      } else if (fn && fn.getIsStatic()) {
        // A static method takes no self.
      } else if (numOperandTypes >= 1) {
        // The test on `numOperandTypes` keeps a RefResult argument from being taken for self when
        // there is no operand before it.
        checkSelfArgument(fnDecl, argTypes.front(), argList.args.front(),
                          /*isConstructorResult=*/false);
      } else if (argList.result.convention == ParsedArgument::Out &&
                 argList.result.hasName() &&
                 argList.result.name.getValue() == "self" &&
                 fnDecl.getUserNameIfOperation() !=
                     std::optional<std::string>("__init__")) {
        // An 'out self' outside a constructor is reported with the result;
        // an '__init__' that ends as an instance method has no report there.
      } else {
        fail() << "self argument must be present in instance method";
      }
    }
  }

  if (special.kind != SpecialFunctionKind::kNormal) {
    // The limits are copied out because fail() resets `special` before the message is completed. A
    // negative maximum means no upper limit: with a minimum of 1 and a maximum of -1, three
    // operands pass; with a maximum of 2 they get "requires at most 2 operands".
    int64_t count = numOperands;
    int64_t min = special.minArgs;
    int64_t max = special.maxArgs;
    if (min == max && count != min)
      fail() << name << " requires " << operands(min);
    else if (count < min)
      fail() << name << " requires at least " << operands(min);
    else if (max >= 0 && count > max)
      fail() << name << " requires at most " << operands(max);
  }

  if (special.hasFlag(SpecialFunctionInfo::mustBeMethod)) {
    if (!isMethod)
      fail() << name << " must be a method";
    else if (fn && fn.getIsStatic() &&
             !special.hasFlag(SpecialFunctionInfo::isStaticMethod))
      fail() << "special method must not be a static method; remove the "
                "static method decorator";
  }

  if (special.hasFlag(SpecialFunctionInfo::returnsNone) &&
      !resultType.isNoneType())
    fail() << name << " result type must be elided (or None)";

  if (special.hasFlag(SpecialFunctionInfo::cannotRaise) &&
      (argList.effects & FnEffect::Throws)) {
    // The wording is picked before fail() resets the kind. A kind newly given the cannotRaise flag
    // needs a case here, or a function of that kind declared 'raises' aborts the parser.
    const char *what;
    switch (special.kind) {
    case SpecialFunctionKind::kCopyInit:
      what = "copy constructor";
      break;
    case SpecialFunctionKind::kMoveInit:
      what = "move constructor";
      break;
    case SpecialFunctionKind::kDeinit:
      what = "destructor";
      break;
    default:
      llvm::report_fatal_error(
          "only initializers and destructors refuse 'raises'");
    }
    fail() << what << " must not declare 'raises'; remove the 'raises' keyword";
  }

  switch (special.kind) {
  case SpecialFunctionKind::kNew:
    fail() << "'__new__' is not supported on structs; use '__init__' instead";
    break;
  case SpecialFunctionKind::kCopyInit: {
    // A wrong count was reported through fail(), and this abort relies on the reset done there to
    // keep such a function out of this case.
    if (numOperands != 1)
      llvm::report_fatal_error("the operand count was checked before");
    ParsedArgument &existing = argList.args.front();
    if (existing.convention == ParsedArgument::Imm)
      break;
    // A 'ref' is refused when its type is known to be mutable; one whose mutability is not known
    // passes. Conventions other than 'imm' and 'ref' are refused outright.
    auto ref = llvm::dyn_cast<RefType>(inputTypes.front());
    const char *message = nullptr;
    if (existing.convention != ParsedArgument::Ref)
      message = "existing value argument must be passed as 'imm'";
    else if (ref && ref.isMutableKnown(true))
      message = "existing value argument must be passed as an immutable 'ref'";
    if (message) {
      // Does the same bookkeeping as fail(), but places the error on the argument instead of the
      // function.
      fnDecl.setErroneous();
      resetSpecialFunctionInfo();
      state.emitError(existing.loc, message);
    }
    break;
  }
  case SpecialFunctionKind::kMoveInit:
  case SpecialFunctionKind::kDeinit: {
    if (numOperands != 1)
      llvm::report_fatal_error("the operand count was checked before");
    ParsedArgument &moved = argList.args.front();
    if (moved.convention != ParsedArgument::Var &&
        moved.convention != ParsedArgument::Deinit) {
      // Read before the reset below, which may change the kind the message depends on.
      bool isMove = special.kind == SpecialFunctionKind::kMoveInit;
      fnDecl.setErroneous();
      resetSpecialFunctionInfo();
      state.emitError(moved.loc, "'")
          << (isMove ? "move" : "self")
          << "' argument must be passed as 'deinit'";
    }
    // A 'var' operand is accepted and turned into 'deinit' here. A refused convention is
    // overwritten too, so code reading the argument afterwards finds Deinit in either case.
    moved.convention = ParsedArgument::Deinit;
    break;
  }
  case SpecialFunctionKind::kMlirI1: {
    // Sugar is stripped first so that an alias of i1 is accepted. The integer must also be
    // signless: a signed or unsigned type of width 1 is refused.
    auto i1 = llvm::dyn_cast<mlir::IntegerType>(
        SugarAttr::strip(resultType.getMlirType()));
    if (!i1 || i1.getWidth() != 1 || !i1.isSignless())
      fail() << name << " result type must be __mlir_type.i1";
    break;
  }
  default:
    break;
  }

  // The kind is read again after the checks, so a reset made by a failed check is taken into
  // account before anything is stored on the operation.
  if (special.kind != SpecialFunctionKind::kNormal && fn)
    fn.setSpecialFnKind(static_cast<uint8_t>(special.kind));
}

// Compares `type`, from the first argument or a constructor's result, with Self. Canonically equal
// types pass at once. Otherwise the same declaration with other parameter bindings is treated
// apart from an unrelated type, which gets the error at the end.
void TypeCheckedFnSignature::checkSelfArgument(ASTDecl &fnDecl, ASTType type,
                                               ParsedArgument &arg,
                                               bool isConstructorResult) const {
  SharedState &state = fnDecl.getState();
  if (arg.erroneous || type.isEqualCanon(selfType))
    return;
  // An error type marks the argument without a further message.
  if (type.isTypeCheckErrorType()) {
    arg.erroneous = true;
    return;
  }

  if (!isConstructorResult && !legacyCustomSelf) {
    state.emitError(arg.loc, "'self' argument must have type 'Self'; use a "
                             "'where' clause to constrain the 'Self' type "
                             "instead");
    fnDecl.setErroneous();
  }

  // The null test matters: two types without a declaration would otherwise compare equal and be
  // taken for the same struct.
  ASTDecl *typeDecl = type.getDecl(state);
  if (typeDecl && typeDecl == selfType.getDecl(state)) {
    // Reached with another binding of Self's own declaration, such as S[Int] inside S[T]. For an
    // ordinary self argument there is nothing more to compare.
    if (!isConstructorResult)
      return;
    llvm::ArrayRef<mlir::TypedAttr> selfParams = selfType.getParamBindings();
    llvm::ArrayRef<mlir::TypedAttr> resultParams = type.getParamBindings();
    if (selfParams.size() != resultParams.size())
      llvm::report_fatal_error(
          "a constructor's result binds each parameter of Self");
    // Maps each parameter of Self to the different value the constructor's result gives it. In a
    // struct S[T, n] whose constructor returns S[T, 4], the map holds n to 4; an argument type
    // that mentions n is then refused, while one that mentions T passes.
    llvm::DenseMap<mlir::Attribute, mlir::TypedAttr> redefined;
    for (auto [self, result] : llvm::zip_equal(selfParams, resultParams))
      if (self != result)
        redefined[self] = result;
    if (redefined.empty())
      return;

    // The first parameter or argument type that reads a redefined one.
    auto check = [&](mlir::Type checked, SMLoc loc, const ExprNode *typeExpr) {
      // Looks at the references inside the type, so a redefined parameter is found when nested in
      // another type's bindings too. The first hit is reported and ends the search, giving at most
      // one such error per call.
      llvm::SmallVector<ParamDeclRefAttr, 4> refs;
      state.collectParamRefsInType(checked, refs);
      for (ParamDeclRefAttr ref : refs) {
        auto hit = redefined.find(ref);
        if (hit == redefined.end())
          continue;
        ZarnInflightDiag diag =
            state.emitError(loc, "cannot use Self parameter ");
        diag << mlir::TypedAttr(ref)
             << " in constructor whose result defines it to " << hit->second;
        if (typeExpr)
          diag << typeExpr->getRange();
        fnDecl.setErroneous();
        arg.erroneous = true;
        return true;
      }
      return false;
    };
    // Parameters are checked before arguments. They pass no type expression, so their errors carry
    // a location but no source range.
    llvm::ArrayRef<ParamDeclAttr> params = paramList.getParams();
    llvm::ArrayRef<SMLoc> paramLocs = paramList.getLocations();
    for (size_t i = 0, e = params.size(); i != e; ++i)
      if (check(params[i].getType(), paramLocs[i], nullptr))
        return;
    for (size_t i = 0, e = std::min(argTypes.size(), argList.args.size());
         i != e; ++i)
      if (check(argTypes[i], argList.args[i].loc, argList.args[i].typeExpr))
        return;
    return;
  }

  ZarnInflightDiag diag =
      state.emitError(arg.loc, "'self' argument must have type ");
  // In a trait the expected type is worded as 'Self' instead of being printed from `selfType`.
  ASTDecl *parent = fnDecl.getParent();
  if (parent && parent->getOpAs<TraitDeclOp>())
    diag << "'Self' in trait method declaration";
  else
    diag << selfType;
  diag << ", but actually has type " << type;
  if (arg.typeExpr)
    diag << arg.typeExpr->getRange();
  fnDecl.setErroneous();
  arg.erroneous = true;
}
