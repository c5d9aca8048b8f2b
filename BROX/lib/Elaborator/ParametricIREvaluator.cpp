//===- ParametricIREvaluator.cpp - Frames of parameter values -------------===//
//
// Construction and copying of the parametric evaluator, its two stacks (the
// evaluator frames through which values are rebound and the positional
// parameter values of each call), the reuse of replacement caches through
// the elaborator's store, and the hooks that tie the interpreter's call
// frames to them.
//
//===----------------------------------------------------------------------===//

#include "BROX/Elaborator/ParametricIREvaluator.h"

#include "BROX/Elaborator/ParametricElaborator.h"

#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXOps.h"

#include "llvm/Support/Debug.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

//===----------------------------------------------------------------------===//
// Evaluator frames
//===----------------------------------------------------------------------===//

ParameterEvaluatorFrame::ParameterEvaluatorFrame()
    : ParameterEvaluator(ArrayRef<TypedAttr>()) {}

// Converting from the base class copies the evaluator part alone; op, region, the key fields and
// restoredRewritten are not taken from the source. pushEvalFrame and the evaluator's copy
// constructor cast to the base to select this constructor rather than the frame's own copy
// constructor.
ParameterEvaluatorFrame::ParameterEvaluatorFrame(
    const ParameterEvaluator &evaluator)
    : ParameterEvaluator(evaluator) {}

//===----------------------------------------------------------------------===//
// Construction
//===----------------------------------------------------------------------===//

ParametricIREvaluator::ParametricIREvaluator(ParametricElaborator &elaborator,
                                             PImplNode *node)
    : IREvaluatorContext(elaborator.getEnv(),
                         elaborator.getTargetInfo().getContext(), nullptr),
      ParametricIRInterpreter(elaborator.getOptions().maxDepth,
                              elaborator.getTargetInfo()),
      elaborator(&elaborator), parentNode(node) {
  // The evaluator is its own interpreter state. The copy constructor sets this pointer afresh as
  // well, so that a copy works on its own state and not on its source's.
  interpState = static_cast<InterpreterState *>(this);
  // Outside a request, an error becomes the node's: a handler never reports
  // from a worker thread on its own.
  if (node)
    setErrorHandler(makeNodeErrorHandler(node));
  // The bottom frame. innermostFrame aborts on an empty stack and pushEvalFrame copies the frame
  // below it, so one frame has to exist before the first push or rebinding.
  ParameterEvaluatorFrame &frame = paramEvalFrames.emplace_back();
  frame.setContext(this);
}

// A copy starts a fresh run: it takes over the elaborator, the node, the error location and
// handler and the innermost evaluator frame, but neither the outer frames nor the positional
// parameter values. The depth continues from the source: an outer depth of 3 with 4 active call
// frames gives the copy an outer depth of 7, so nesting evaluators does not restart the count
// towards the maximum.
ParametricIREvaluator::ParametricIREvaluator(const ParametricIREvaluator &other)
    : IREvaluatorContext(other.elaborator->getEnv(),
                         other.elaborator->getTargetInfo().getContext(),
                         nullptr),
      ParametricIRInterpreter(
          other.getMaxDepth(), other.elaborator->getTargetInfo(),
          other.getOuterDepth() + other.getNumActiveFrames()),
      elaborator(other.elaborator), parentNode(other.parentNode) {
  interpState = static_cast<InterpreterState *>(this);
  setErrorLoc(other.getErrorLoc());
  setErrorHandler(other.getErrorHandler());
  if (other.paramEvalFrames.empty())
    return;
  ParameterEvaluatorFrame &frame = paramEvalFrames.emplace_back(
      static_cast<const ParameterEvaluator &>(other.paramEvalFrames.back()));
  frame.setContext(this);
}

ParametricIREvaluator::~ParametricIREvaluator() {
  // The interpreter base still holds call frames of an abandoned run; they
  // point into the frames released here.
  paramEvalFrames.clear();
  frameParamInfos.clear();
}

//===----------------------------------------------------------------------===//
// Evaluator frames
//===----------------------------------------------------------------------===//

ParameterEvaluatorFrame &ParametricIREvaluator::innermostFrame() {
  if (paramEvalFrames.empty())
    llvm::report_fatal_error("no evaluator frame");
  return paramEvalFrames.back();
}

ParameterEvaluator *ParametricIREvaluator::currentEvaluator() {
  return &innermostFrame();
}

/// The by-name bindings as one attribute, null when there are none.
static DictionaryAttr
bindingsAttr(MLIRContext *context,
             const llvm::DenseMap<StringAttr, TypedAttr> &bindings) {
  // Entries with a null value are left out. DictionaryAttr::get sorts by name, so the order of the
  // hash map does not show and equal bindings give the same uniqued attribute, which the
  // replacement key depends on.
  SmallVector<NamedAttribute> entries;
  for (auto [name, value] : bindings)
    if (value)
      entries.emplace_back(name, value);
  if (entries.empty())
    return {};
  return DictionaryAttr::get(context, entries);
}

// The key's parts are fields filled in when the frame is pushed, not read from its live bindings.
// popEvalFrame therefore files rewrites under the same key that pushEvalFrame looked up, even if
// declarations were bound in between.
static ParametricIREvaluator::ReplacementKey
keyOf(const ParameterEvaluatorFrame &frame) {
  return {frame.region, frame.params, frame.inheritedBindings};
}

// Opens a scope that starts from the innermost frame's bindings. Its rewrite cache comes from the
// elaborator's store if this region was evaluated before under the same values and bindings, else
// from the parent or empty.
void ParametricIREvaluator::pushEvalFrame(Operation *op, Region *region,
                                          ArrayRef<TypedAttr>, int) {
  ParameterEvaluatorFrame frame(
      static_cast<const ParameterEvaluator &>(innermostFrame()));
  frame.setContext(this);
  frame.op = op;
  frame.region = region;
  MLIRContext *ctx = op ? op->getContext() : IREvaluatorContext::getContext();
  // The positional values are those on top of the other stack at this moment. A caller has to push
  // a call's values before the evaluator frame, as callInCopy does, or the key would describe
  // different values.
  if (!frameParamInfos.empty())
    frame.params =
        ParameterExprArrayAttr::get(ctx, frameParamInfos.back().paramValues);
  // Taken before the new scope binds declarations of its own, so this part of the key holds what
  // was inherited.
  frame.inheritedBindings = bindingsAttr(ctx, frame.getDeclBindings());

  // Without a region there is no lookup, and popEvalFrame files nothing for such a frame either.
  const RewrittenMap *saved =
      region ? elaborator->lookupReplacements(keyOf(frame)) : nullptr;
  if (saved) {
    frame.setRewritten(*saved);
    frame.restoredRewritten = true;
  } else {
    // The inherited rewrites stay valid only where the new region cannot
    // bind anything its parent has not bound.
    bool keep = false;
    if (auto generator = dyn_cast_or_null<GeneratorOpInterface>(op)) {
      const FunctionParameterUseDefGraph *graph =
          elaborator->lookupUseDefGraph(op);
      if (!graph)
        llvm::report_fatal_error("a generator without a function graph");
      // A generator without parameters sees the same bindings as its parent. With an input
      // parameter N, a cached rewrite of N could still hold an outer scope's value, so the cache
      // has to go.
      keep = !graph->getHasParams() && generator.getInputParams().empty();
    } else {
      keep = isa_and_nonnull<ParamIfOp>(op);
    }
    if (!keep)
      frame.clearRewritten();
  }
  paramEvalFrames.push_back(std::move(frame));
  // The move leaves the frame pointing at this evaluator still.
  paramEvalFrames.back().setContext(this);
}

// Closes the innermost scope and files its rewrites for a later push with an equal key. Rewrites
// that came from the store are not filed again, and an empty cache is not worth an entry.
void ParametricIREvaluator::popEvalFrame() {
  ParameterEvaluatorFrame &frame = innermostFrame();
  if (!frame.restoredRewritten && frame.region && !frame.getRewritten().empty())
    elaborator->saveReplacements(keyOf(frame), frame.getRewritten());
  paramEvalFrames.pop_back();
}

// The count is a one-based position in the stack, not a number of frames to drop: with four
// frames, a count of 3 removes the third and the fourth and leaves two. The rewrites of these
// frames are discarded without being filed.
void ParametricIREvaluator::popEvalFrame(unsigned long count) {
  if (count == 0 || numParamEvals() < count)
    llvm::report_fatal_error("popEvalFrame failed!");
  while (paramEvalFrames.size() > count - 1)
    paramEvalFrames.pop_back();
}

void ParametricIREvaluator::setRewritten(const RewrittenMap &rewritten) {
  innermostFrame().setRewritten(rewritten);
}

void ParametricIREvaluator::clearParameterCache() {
  innermostFrame().clearRewritten();
}

void ParametricIREvaluator::dump() {
  for (auto [name, value] : innermostFrame().getDeclBindings())
    llvm::dbgs() << "[param name]: " << name << " value: " << value << "\n";
}

void ParametricIREvaluator::dumpParams() { dump(); }

//===----------------------------------------------------------------------===//
// Parameter-value frames
//===----------------------------------------------------------------------===//

ParametricIREvaluator::FrameParamInfo &
ParametricIREvaluator::innermostParamFrame(const char *message) {
  if (frameParamInfos.empty())
    llvm::report_fatal_error(message);
  return frameParamInfos.back();
}

// Opens a scope of values, in a new call frame if asked. The counts of a frame's scopes add up to
// the length of its value list: two values in a new frame and then three under scope S give five
// values with the counts 2 and 3.
void ParametricIREvaluator::pushParamValues(ArrayRef<TypedAttr> values,
                                            bool newFrame, Operation *scope) {
  if (newFrame)
    frameParamInfos.emplace_back();
  FrameParamInfo &frame = innermostParamFrame("no parameter-value frame");
  frame.numParamsPerScope.emplace_back(scope, values.size());
  frame.paramValues.append(values.begin(), values.end());
}

// Adds the values to the scope that is already open, whose own operation stays; the operation
// passed here is recorded just when the frame has no scope yet. Raising the count keeps a later
// popParamScope in step with the list.
void ParametricIREvaluator::appendParamValues(ArrayRef<TypedAttr> values, int,
                                              Operation *scope) {
  FrameParamInfo &frame = innermostParamFrame("no more frames to append to");
  frame.paramValues.append(values.begin(), values.end());
  if (frame.numParamsPerScope.empty())
    frame.numParamsPerScope.emplace_back(scope, values.size());
  else
    frame.numParamsPerScope.back().second += values.size();
}

// Removes the innermost scope's values from the end of the list and returns its operation. With
// the counts 2 and 3 it cuts five values back to the first two.
Operation *ParametricIREvaluator::popParamScope() {
  const char *wrongCount = "popParamValues has wrong number of param values "
                           "to pop";
  FrameParamInfo &frame = innermostParamFrame(wrongCount);
  if (frame.numParamsPerScope.empty())
    llvm::report_fatal_error(wrongCount);
  auto [scope, count] = frame.numParamsPerScope.pop_back_val();
  if (count > frame.paramValues.size())
    llvm::report_fatal_error(
        "popParamValues has not enough param values to pop");
  frame.paramValues.truncate(frame.paramValues.size() - count);
  return scope;
}

// Drops a whole call frame, a single scope, or the scopes down to and including the one opened for
// the given operation. Dropping a frame from an empty stack is accepted, while popping a scope
// that is not there aborts.
void ParametricIREvaluator::popParamValues(bool popFrame, Operation *,
                                           Operation *until) {
  if (popFrame) {
    if (!frameParamInfos.empty())
      frameParamInfos.pop_back();
    return;
  }
  if (!until) {
    popParamScope();
    return;
  }
  // An operation that opened no scope in this frame empties it and then aborts in popParamScope,
  // so the loop cannot run into the caller's frame.
  while (popParamScope() != until) {
  }
}

//===----------------------------------------------------------------------===//
// Declaration bindings
//===----------------------------------------------------------------------===//

void ParametricIREvaluator::setDeclBinding(Attribute decl, TypedAttr value,
                                           bool overwrite) {
  innermostFrame().setDeclBinding(cast<ParamDeclAttr>(decl), value, overwrite);
}

bool ParametricIREvaluator::overwriteDeclBinding(Attribute decl,
                                                 TypedAttr value) {
  return innermostFrame().overwriteDeclBinding(cast<ParamDeclAttr>(decl),
                                               value);
}

void ParametricIREvaluator::setDeclBindings(
    const llvm::DenseMap<StringAttr, TypedAttr> &bindings) {
  // Index bindings and base depth carry over into the replacement. The assignment covers the base
  // part of the frame, so the context is set again afterwards.
  ParameterEvaluatorFrame &frame = innermostFrame();
  // Rewrites made under the old bindings do not hold under the new ones.
  static_cast<ParameterEvaluator &>(frame) = ParameterEvaluator(
      bindings, frame.getIndexBindings(), frame.getBaseDepth());
  frame.setContext(this);
}

void ParametricIREvaluator::setDeclBindings(Operation *op,
                                            ArrayRef<TypedAttr> values) {
  // A null operation, which lookupParametricFunctionBody returns for a concrete function, binds
  // nothing. For a generator, an inherited binding of the same declaration is replaced, and zip
  // stops at the shorter of the two lists.
  auto generator = dyn_cast_or_null<GeneratorOpInterface>(op);
  if (!generator)
    return;
  ParameterEvaluatorFrame &frame = innermostFrame();
  for (auto [decl, value] : llvm::zip(generator.getInputParams(), values))
    frame.overwriteDeclBinding(decl, value);
}

//===----------------------------------------------------------------------===//
// Rebinding
//===----------------------------------------------------------------------===//

Type ParametricIREvaluator::getReboundType(Type type) {
  // An operation that does not depend on parameters has nothing to rebind, so the replacement walk
  // is skipped for it.
  return isCurrOpParam ? getReboundTypeAlways(type) : type;
}

Type ParametricIREvaluator::getReboundTypeAlways(Type type) {
  if (!type)
    return type;
  // A null replacement falls back to the type as it was, so the caller cannot tell a failed
  // rewrite from one that changed nothing.
  Type rebound = innermostFrame().replaceImpl(type, 0);
  return rebound ? rebound : type;
}

Attribute ParametricIREvaluator::getReboundAttribute(Attribute attr) {
  if (!isCurrOpParam || !attr)
    return attr;
  Attribute rebound = innermostFrame().replaceImpl(attr, 0);
  return rebound ? rebound : attr;
}

TypedAttr ParametricIREvaluator::getReboundAttribute(TypedAttr attr) {
  if (!isCurrOpParam || !attr)
    return attr;
  TypedAttr rebound = innermostFrame().replace(attr);
  return rebound ? rebound : attr;
}

// Unlike getReboundAttribute, this returns null when the replacement fails or is no typed
// attribute, so the caller can notice it.
TypedAttr ParametricIREvaluator::getFailableReboundAttribute(TypedAttr attr) {
  if (!isCurrOpParam || !attr)
    return attr;
  return dyn_cast_if_present<TypedAttr>(
      innermostFrame().replaceImpl(static_cast<Attribute>(attr), 0));
}

//===----------------------------------------------------------------------===//
// Hooks of the interpreter's call frames
//===----------------------------------------------------------------------===//

const ParametricInterpreterState::ParamOpSet *
ParametricIREvaluator::getParamOps(Operation *function, std::string &) {
  if (!function)
    llvm::report_fatal_error("getParamOps of a null operation");
  // A concrete function has no set of parametric operations. setIsCurrOpParam reads a null set as
  // a reason to rebind every operation.
  if (!isa<GeneratorOpInterface>(function))
    return nullptr;
  const FunctionParameterUseDefGraph *graph =
      elaborator->lookupUseDefGraph(function);
  if (!graph)
    llvm::report_fatal_error("map.contains(gen)");
  return &graph->getAllParamOps();
}

// Decides whether the rebinding methods do any work for the operation about to run. Operations of
// the parameter interface count without a look at the frame's set.
void ParametricIREvaluator::setIsCurrOpParam(Operation *op) {
  if (isa<ParamOpInterface>(op)) {
    isCurrOpParam = true;
    return;
  }
  const ParamOpSet *paramOps = topFrame().paramOps;
  isCurrOpParam = !paramOps || paramOps->contains(op);
}

void ParametricIREvaluator::resetExecutor() {
  ParametricIRInterpreter::resetExecutor();
  // Whatever the last operation of the abandoned run decided, handlers that
  // concretise afterwards must rebind.
  isCurrOpParam = true;
}

//===----------------------------------------------------------------------===//
// Concretisation
//===----------------------------------------------------------------------===//

template <typename T>
ErrorTreeOr<T> ParametricIREvaluator::concretizeOrWait(PImplNode *node,
                                                       Location loc, T value) {
  // Nested compile-time calls look up their functions on behalf of this node, so it has to be set
  // before the expression is evaluated.
  parentNode = node;
  // evaluateApplyLike raises this flag during the evaluation when a callee is not ready; a value
  // left from an earlier request would turn a finished result into a wait.
  pending = false;
  ErrorTreeOr<T> result = concretizeWith(innermostFrame(), loc, value);
  if (!pending)
    return result;
  // Rewrites cached during an unfinished evaluation may rest on the missing value, and a retry
  // that found them would not ask for the callee again.
  innermostFrame().clearRewritten();
  if (!result)
    return result;
  // Success with a null value tells the caller to wait and retry. An error found in the same
  // evaluation takes precedence over waiting.
  return T();
}

ErrorTreeOr<Attribute>
ParametricIREvaluator::concretizeParameterExpr(PImplNode *node, Location loc,
                                               Attribute expr) {
  return concretizeOrWait(node, loc, expr);
}

ErrorTreeOr<Type>
ParametricIREvaluator::concretizeParameterExpr(PImplNode *node, Location loc,
                                               Type type) {
  return concretizeOrWait(node, loc, type);
}
