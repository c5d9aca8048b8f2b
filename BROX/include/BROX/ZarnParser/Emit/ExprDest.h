//===- ExprDest.h - Where an expression's value goes ------------*- C++ -*-===//
//
// Every expression is emitted into a destination that says what its consumer
// wants: nothing in particular, a value of an expected type, a variable
// whose type the value decides, a place to build the value in, or an
// expression that denotes such a place. Building into the consumer's place
// lets a call construct its result in the variable's memory instead of in a
// temporary that is then moved. The destination also carries the context
// that diagnostics name.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_EMIT_EXPRDEST_H
#define BROX_ZARNPARSER_EMIT_EXPRDEST_H

#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Emit/IRValues.h"

#include "mlir/IR/Operation.h"
#include "llvm/Support/SMLoc.h"

#include <cassert>
#include <cstdint>
#include <variant>

namespace Q::BROX::LIT {

class ExprNode;
class IREmitter;
class VarDeclOp;

/// What an expression is emitted for; `getContextMessage` gives the phrase
/// a diagnostic appends.
enum ExprContext : uint32_t {
  EC_InvalidContext = 0,
  EC_VarInitializer = 1,
  EC_Assignment = 2,
  EC_TypeSpecification = 3,
  EC_AttributeBase = 4,
  EC_ComptimeInitializer = 5,
  EC_CallArgument = 6,
  EC_DefaultCallArgument = 7,
  EC_RefArgument = 8,
  EC_Callee = 9,
  EC_TypeParameter = 10,
  EC_CallParameter = 11,
  EC_OperatorArgument = 12,
  EC_InPlaceOperatorDest = 13,
  EC_TypePattern = 14,
  EC_FieldInitializer = 15,
  EC_DefaultArgument = 16,
  EC_VarargArgument = 17,
  EC_VariadicPackArgument = 18,
  EC_KwargsDict = 19,
  EC_DefaultParameter = 20,
  EC_BooleanCondition = 21,
  EC_IfExprValue = 22,
  EC_ComptimeIfCondition = 23,
  EC_ComptimeForSequence = 24,
  EC_ForIterator = 25,
  EC_WithContextManager = 26,
  EC_WithExitCall = 27,
  EC_ComptimeAssert = 28,
  EC_RaisedValue = 29,
  EC_ReturnValue = 30,
  EC_RequiresClause = 31,
  EC_MLIRMagic = 32,
  EC_ExprStatement = 33,
  EC_CollectionLiteral = 34,
  EC_Comprehension = 35,
  EC_TupleElement = 36,
  EC_SubscriptBase = 37,
  EC_Subscript = 38,
  EC_SliceIndex = 39,
  EC_ParameterList = 40,
  EC_DelResolution = 41,
  EC_Capture = 42,
  EC_Decorator = 43,
  EC_TraitConformance = 44,
  EC_ClosureFormation = 45,
  EC_OriginSpecifier = 46,
  EC_TypeOf = 47,
  EC_ConformsTo = 48,
  EC_FunctionsInModule = 49,
  EC_PythonBinding = 50,
  EC_MergeWith = 51,
  EC_RefBinding = 52,
  EC_SynthesizedMethod = 53,
  EC_ConversionThunkCall = 54,
  EC_OverloadResolution = 55,
};

/// The phrase of `context`, beginning with a space.
const char *getContextMessage(ExprContext context);

/// Whether, and how, a destination declares the variables of a pattern.
enum class PatternDeclKind : uint32_t {
  kNone = 0,
  kVar = 1,
  kRef = 2,
  /// The binding pattern of a `for` target.
  kForBinding = 3,
};

/// The destination's place was handed out and the result is, or will be,
/// written straight into it.
struct LValueBufferTaken {};

/// A target expression is being emitted as a place of this type.
struct LValueInitializerType {
  ASTType type;
};

/// A target expression with the type it was declared with.
struct LValueContextualType {
  LValueContextualType(const ExprNode *expr, ASTType type)
      : expr(expr), type(type) {
    assert(expr && type && "Cannot init with null ExprNode* or ASTType");
  }
  const ExprNode *expr;
  ASTType type;
};

class ExprDest {
public:
  /// The alternatives in the order of their stable indices; the index of
  /// a variant this small is one byte.
  using Representation =
      std::variant<NullRepresentation, LValue, LValueBufferTaken,
                   const ExprNode *, mlir::Operation *, ASTType,
                   LValueInitializerType, LValueContextualType>;
  enum RepresentationIndex : uint8_t {
    kNull = 0,
    kLValue = 1,
    kBufferTaken = 2,
    kTargetExpr = 3,
    kPendingVar = 4,
    kExpectedType = 5,
    kInitializerType = 6,
    kContextualType = 7,
  };

  /// Unspecified.
  explicit ExprDest(ExprContext context,
                    PatternDeclKind patternKind = PatternDeclKind::kNone);
  /// An expected type; a null type and the type-check error type give an
  /// unspecified destination, so an erroneous type never becomes an
  /// expectation.
  ExprDest(ASTType expected, ExprContext context);
  /// A variable whose element type is still unresolved.
  ExprDest(VarDeclOp var, ExprContext context);
  /// A target expression, emitted as a place once the value's type is
  /// known.
  ExprDest(const ExprNode *target, ExprContext context);
  ExprDest(LValueContextualType target, ExprContext context);
  ExprDest(LValueInitializerType type, ExprContext context);
  ExprDest(LValue place, ExprContext context);

  ExprDest(ExprDest &&other);
  ExprDest &operator=(ExprDest &&other);
  ExprDest(const ExprDest &) = delete;
  ExprDest &operator=(const ExprDest &) = delete;
  /// A destination must have been emitted into (or reset) by now.
  ~ExprDest();

  bool isSpecified() const { return representation.index() != kNull; }
  RepresentationIndex getIndex() const {
    return static_cast<RepresentationIndex>(representation.index());
  }
  const Representation &getRepresentation() const { return representation; }
  template <typename T> bool holds() const {
    return std::holds_alternative<T>(representation);
  }
  template <typename T> const T *getIf() const {
    return std::get_if<T>(&representation);
  }
  /// The pending `lit.var.decl`, or null.
  VarDeclOp getPendingVar() const;
  /// The target expression of alternatives 3 and 7, or null.
  const ExprNode *getTargetExpr() const;

  ExprContext getContext() const { return context; }
  void setContext(ExprContext newContext) { context = newContext; }
  PatternDeclKind getPatternDeclKind() const { return patternKind; }
  void setPatternDeclKind(PatternDeclKind kind) { patternKind = kind; }

  /// Read by the implicit-declaration warning only, to choose its advice.
  /// The tuple flag stays with this destination; the body flag is carried
  /// into the destinations derived from it.
  bool getTupleAdvisesVarInBody() const { return tupleAdvisesVarInBody; }
  void setTupleAdvisesVarInBody(bool value) { tupleAdvisesVarInBody = value; }
  bool getAdvisesVarInBody() const { return advisesVarInBody; }
  void setAdvisesVarInBody(bool value) { advisesVarInBody = value; }

  /// The type the consumer expects, null when there is none.
  ASTType getExpectedTypeIfSpecified() const;
  /// The type a result of type `valueType` (may be null) takes here; may
  /// turn a target expression into a place.
  ASTType resolveImpliedType(llvm::SMLoc loc, mlir::Type valueType,
                             IREmitter &emitter);
  /// A memory place of `type` the result can be built in, when the
  /// destination has or can make one.
  MLValue getDefinedMLValueIfExists(ASTType type, IREmitter &emitter);
  /// The place held, else a pending variable's reference, else null;
  /// emits nothing.
  MLValue getDirectMLValueIfPresent() const;
  /// A place to write a result of `type` into. `ownTypeWins` takes the
  /// destination's place without a type check and its expected type for a
  /// temporary; `memoryOnly` accepts only a memory place.
  LValue getLValueForResult(llvm::SMLoc loc, ASTType type, bool ownTypeWins,
                            bool memoryOnly, IREmitter &emitter);
  MLValue getMLValueForResult(llvm::SMLoc loc, ASTType type,
                              IREmitter &emitter);
  bool isNonDefaultAddressSpace() const;

  /// Clears the destination after a failed emission; a pending variable or
  /// target is given the type-check error type so that its later uses
  /// report nothing more.
  void resetForError(IREmitter &emitter);

  /// Leaves the destination unspecified without emitting anything: the
  /// value has been delivered.
  void clear();
  /// The destination's own place is handed out.
  void markBufferTaken() { representation = LValueBufferTaken(); }

private:
  /// Emits the target expression as a place of `type` through a fresh
  /// destination; on failure this destination becomes unspecified.
  void emitTargetAsPlace(ASTType type, IREmitter &emitter);
  /// Retypes the pending variable to `type` materialised and holds its
  /// reference as the place.
  MLValue definePendingVar(ASTType type, IREmitter &emitter);
  /// A `bind` variable's reference-to-reference place becomes a `bound`
  /// variable of `type`, held as the place; null when the place is not one.
  MLValue rebindBindPlace(ASTType type, IREmitter &emitter);

  Representation representation;
  ExprContext context;
  PatternDeclKind patternKind = PatternDeclKind::kNone;
  bool tupleAdvisesVarInBody = false;
  bool advisesVarInBody = false;
};

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_EMIT_EXPRDEST_H
