//===- LowerLITAttributes.cpp - Attributes and types after declarations ---===//
//
// Once declarations are flat core symbols, the attributes and types of the
// module still speak the front end's language: nested symbol references,
// generators that list the singleton parameters their functions lost,
// references that pass values for them, sugar, discharge masks, source
// argument metadata and origin equalities. One memoising replacer rewrites
// them all in one walk.
//
//===----------------------------------------------------------------------===//

#include "LITLowerer.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/DebugInfo/IR/DebugInfoDialect.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/Transforms/ConcreteBindings.h"
#include "IR/Support/OpAttributes.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Builders.h"

using namespace mlir;

namespace Q::BROX::LIT {

namespace {

// Rewrites each attribute and type through one shared replacer, so equal elements get one cached
// answer. addRules installs the rules, which call back into the replacer for their parts, and run
// feeds it first the operations and then the struct records. A rule has three answers: nothing,
// which passes the element to the rules added earlier and then to the plain walk of its parts; a
// result with advance, whose parts are still walked; and a result with skip, which is final. A
// null result means failure and makes the enclosing element null too.
class AttributeRewriter {
public:
  AttributeRewriter(ModuleOp module, SingletonTypeHelper &singletons,
                    const RemovedParams &removed)
      : context(module.getContext()), singletons(singletons), removed(removed),
        location(module.getLoc()) {
    // The rules capture `this`, so the object must stay where it was built for as long as the
    // replacer is used.
    addRules();
  }

  LogicalResult run(ModuleOp module, StructDecls &decls);

private:
  using AttrResult = std::optional<std::pair<Attribute, WalkResult>>;
  using TypeResult = std::optional<std::pair<Type, WalkResult>>;

  void addRules();
  // T is also the return type, so callers convert to Attribute or Type first: the answer may be of
  // another class than the element. It is null when a rule gave up.
  template <typename T> T rewrite(T element) {
    return replacer.replace(element);
  }
  // Null also when the replacement is no typed attribute. That alone does not set `failed`; the
  // caller decides what a null means.
  TypedAttr rewriteValue(TypedAttr value) {
    return dyn_cast_if_present<TypedAttr>(rewrite(Attribute(value)));
  }
  /// The values of a reference to `symbol` whose bits are clear in its
  /// removed-parameter mask, rewritten; none when the reference does not
  /// match the mask.
  std::optional<SmallVector<TypedAttr>> keptValues(SymbolRefAttr symbol,
                                                   ArrayRef<TypedAttr> values);
  AttrResult rewriteTypedValue(TypedAttr value);
  // The deduced return type requires the definition to stand above addRules, which calls it.
  template <typename Generator> auto removeSingletonParams(Generator generator);

  MLIRContext *context;
  SingletonTypeHelper &singletons;
  const RemovedParams &removed;
  // Where the rules report errors. Attributes carry no location, so run sets this before each
  // operation or record; as answers are cached, an error appears at the first place that reaches
  // the element.
  Location location;
  // Once set it stays set, so the walk can go on and report more errors before run fails. Inside
  // this class the name hides mlir::failed.
  bool failed = false;
  AttrTypeReplacer replacer;
};

std::optional<SmallVector<TypedAttr>>
AttributeRewriter::keptValues(SymbolRefAttr symbol,
                              ArrayRef<TypedAttr> values) {
  // The masks are keyed by the flat name, so callers must pass a symbol that is already rewritten.
  auto mask = removed.find(symbol.getLeafReference());
  if (mask == removed.end())
    return std::nullopt;
  // Dropping values by a mask of another length would bind the rest to the
  // wrong parameters.
  if (mask->second.size() != values.size()) {
    emitError(location) << "reference to '"
                        << symbol.getLeafReference().getValue() << "' passes "
                        << values.size() << " parameter values but it has "
                        << mask->second.size();
    failed = true;
    return std::nullopt;
  }
  SmallVector<TypedAttr> kept;
  // With bit 1 set in a mask of three, the values [a, s, c] become [a, c], in their old order.
  for (auto [index, value] : llvm::enumerate(values)) {
    if (mask->second.test(index))
      continue;
    kept.push_back(rewriteValue(value));
    if (!kept.back())
      return std::nullopt;
  }
  return kept;
}

AttributeRewriter::AttrResult
AttributeRewriter::rewriteTypedValue(TypedAttr value) {
  // Debug attributes skip the singleton and reference handling here and go on to the other rules.
  if (isa<DebugInfo::DebugInfoDialect>(value.getDialect()))
    return std::nullopt;
  // This comes before the cases by class: whatever expression computes a value of a singleton
  // type, the type's one value stands for it. Advance walks only the parts of the replacement and
  // does not offer it to the rules again, so a value that is already the single one does not loop.
  if (TypedAttr only = singletons.getSingletonValue(value.getType()))
    return std::make_pair(Attribute(only), WalkResult::advance());
  // The parts of these results are already rewritten. Walking them again would meet nested
  // references that have lost their values: one cut from three values to two would no longer match
  // its mask of three and be reported as an error.
  auto stop = [](Attribute attr) -> AttrResult {
    return std::make_pair(attr, WalkResult::skip());
  };
  auto symbolOf = [&](SymbolRefAttr symbol) {
    return dyn_cast_if_present<SymbolRefAttr>(rewrite(Attribute(symbol)));
  };
  if (auto constant = dyn_cast<SymbolConstantAttr>(value)) {
    SymbolRefAttr symbol = symbolOf(constant.getSymbol());
    if (!symbol)
      return std::nullopt;
    // The type is rewritten along with the values, since its generator loses the same singleton
    // parameters. Without a mask the reference falls through, and the plain walk rewrites its
    // parts.
    if (auto kept = keptValues(symbol, constant.getParamValues()))
      if (auto type = dyn_cast_if_present<FuncTypeGeneratorType>(
              rewrite(Type(constant.getType()))))
        return stop(SymbolConstantAttr::get(symbol, type, *kept));
    return std::nullopt;
  }
  if (auto function = dyn_cast<FuncSymbolAttr>(value)) {
    SymbolRefAttr symbol = symbolOf(function.getSymbol());
    if (!symbol)
      return std::nullopt;
    if (auto kept = keptValues(symbol, function.getParamValues()))
      if (auto type =
              dyn_cast_if_present<FuncType>(rewrite(Type(function.getType()))))
        return stop(FuncSymbolAttr::get(symbol, type, *kept));
    return std::nullopt;
  }
  if (auto ref = dyn_cast<TypeGeneratorRefAttr>(value)) {
    SymbolRefAttr symbol = symbolOf(ref.getSymbol());
    if (!symbol)
      return std::nullopt;
    if (auto kept = keptValues(symbol, ref.getParamValues()))
      return stop(
          TypeGeneratorRefAttr::get(context, symbol, *kept, ref.getType()));
    return std::nullopt;
  }
  if (auto bind = dyn_cast<BindParamsAttr>(value)) {
    // A bound generator may be any expression, not just a named symbol, so there is no mask to
    // look up; the singleton parameters are found from the generator's own input types. Sugar is
    // stripped first because it would hide the generator type from the cast.
    auto generator = dyn_cast<GeneratorType>(
        SugarAttr::strip(bind.getGenerator().getType()));
    if (!generator)
      return std::nullopt;
    ArrayRef<Type> inputs = generator.getInputParamTypes();
    ArrayRef<TypedAttr> values = bind.getParamValues();
    SmallVector<TypedAttr> kept;
    size_t paired = std::min(inputs.size(), values.size());
    for (size_t i = 0; i != paired; ++i) {
      // The input is tested in its rewritten form, the same form removeSingletonParams tests, so
      // that both drop the same positions.
      Type input = rewrite(inputs[i]);
      if (input && singletons.isSingletonType(input))
        continue;
      kept.push_back(rewriteValue(values[i]));
      if (!kept.back())
        return std::nullopt;
    }
    // Nothing was dropped, so the rule that clears discharge masks, or the plain walk, takes over.
    if (kept.size() == values.size())
      return std::nullopt;
    TypedAttr rewritten = rewriteValue(bind.getGenerator());
    if (!rewritten)
      return std::nullopt;
    return stop(BindParamsAttr::get(context, rewritten, kept, nullptr));
  }
  return std::nullopt;
}

// Rebuilds the generator from rewritten parts and then binds each singleton input to its only
// value. Binding, rather than just erasing the input, also replaces the uses of that parameter in
// the body. For inputs [A, S, B] with S a singleton, the bindings are [unbound, value of S,
// unbound] and the result takes [A, B]. The result is the base class because a generator left
// without inputs may collapse to its body.
template <typename Generator>
auto AttributeRewriter::removeSingletonParams(Generator generator) {
  using Result = std::conditional_t<std::is_same_v<Generator, GeneratorType>,
                                    Type, Attribute>;
  SmallVector<Type> inputs;
  for (Type input : generator.getInputParamTypes()) {
    inputs.push_back(rewrite(input));
    if (!inputs.back())
      return Result();
  }
  Generator rebuilt;
  if constexpr (std::is_same_v<Generator, GeneratorType>) {
    // A generator type may have no body, so a null is a failure only when there was a body to
    // rewrite.
    Type body = generator.getBody() ? rewrite(generator.getBody()) : Type();
    if (generator.getBody() && !body)
      return Result();
    rebuilt = GeneratorType::get(context, inputs, body, PogListAttr());
  } else {
    TypedAttr body = rewriteValue(generator.getBody());
    if (!body)
      return Result();
    rebuilt = GeneratorAttr::get(context, body, inputs, PogListAttr());
  }
  SmallVector<TypedAttr> bindings;
  bool anySingleton = false;
  for (Type input : rebuilt.getInputParamTypes()) {
    if (TypedAttr only = singletons.getSingletonValue(input)) {
      bindings.push_back(only);
      anySingleton = true;
    } else {
      bindings.push_back(UnboundAttr::get(input));
    }
  }
  // A generator that had no inputs to begin with also returns here and keeps its form; only one
  // emptied by the removal can collapse below.
  if (!anySingleton)
    return Result(rebuilt);
  Generator specialized = getSpecializedWithConcreteBindings(rebuilt, bindings);
  if (!specialized) {
    emitError(location) << "internal error: didn't replace singletons "
                           "correctly";
    failed = true;
    return Result();
  }
  if (!specialized.getInputParamTypes().empty())
    return Result(specialized);
  if constexpr (std::is_same_v<Generator, GeneratorType>) {
    // A function keeps its generator even with no parameters left; any other body stands alone.
    if (isa_and_nonnull<FuncType>(specialized.getBody()))
      return Result(specialized);
    return Result(specialized.getBody());
  } else {
    if (isa<FuncType>(specialized.getBody().getType()))
      return Result(specialized);
    return Result(specialized.getBody());
  }
}

void AttributeRewriter::addRules() {
  // The replacer asks the rule added last first: typed values, then sugar,
  // discharge masks, generator values, symbol references and origin
  // equalities for attributes; struct instances, generators, then function
  // types for types.
  replacer.addReplacement(
      [this](OriginEqAttr) -> AttrResult {
        emitError(location)
            << "origin equality may only be tested in 'where' clauses";
        failed = true;
        // A constant false stands in so that the walk can continue past the error.
        return std::make_pair(
            Attribute(IntegerAttr::get(IntegerType::get(context, 1), 0)),
            WalkResult::skip());
      });
  replacer.addReplacement([](SymbolRefAttr symbol) -> AttrResult {
    return std::make_pair(Attribute(flattenSymbolRefAttr(symbol)),
                          WalkResult::advance());
  });
  // Only the argument and result types are rewritten; conventions and effects carry over, and the
  // two attributes after them are dropped.
  replacer.addReplacement([this](FuncType type) -> TypeResult {
    auto values =
        dyn_cast_if_present<FunctionType>(rewrite(Type(type.getValues())));
    if (!values)
      return std::make_pair(Type(), WalkResult::skip());
    return std::make_pair(
        Type(FuncType::get(values, type.getArgConventions(),
                           type.getFnEffects(), Attribute(), Attribute())),
        WalkResult::skip());
  });
  replacer.addReplacement([this](GeneratorType type) -> TypeResult {
    return std::make_pair(removeSingletonParams(type), WalkResult::skip());
  });
  replacer.addReplacement([this](GeneratorAttr attr) -> AttrResult {
    return std::make_pair(removeSingletonParams(attr), WalkResult::skip());
  });
  // Reached only when rewriteTypedValue left the binding alone, so here all the values stay and
  // just the mask goes.
  replacer.addReplacement([this](BindParamsAttr bind) -> AttrResult {
    DenseBoolArrayAttr mask = bind.getDischarged();
    if (!mask || mask.empty())
      return std::nullopt;
    TypedAttr generator = rewriteValue(bind.getGenerator());
    SmallVector<TypedAttr> values;
    for (TypedAttr value : bind.getParamValues())
      values.push_back(rewriteValue(value));
    if (!generator || llvm::is_contained(values, TypedAttr()))
      return std::make_pair(Attribute(), WalkResult::skip());
    return std::make_pair(
        Attribute(BindParamsAttr::get(context, generator, values, nullptr)),
        WalkResult::skip());
  });
  replacer.addReplacement([this](StructInstanceType type) -> TypeResult {
    auto mask = removed.find(type.getName());
    // Unlike in keptValues, a length mismatch is no error: an instance whose parameters are
    // already gone passes through, with only its parts rewritten.
    if (mask == removed.end() ||
        mask->second.size() != type.getParamValues().size())
      return std::make_pair(Type(type), WalkResult::advance());
    SmallVector<StringAttr> names;
    SmallVector<TypedAttr> values;
    for (auto [index, name, value] :
         llvm::enumerate(type.getParamNames(), type.getParamValues())) {
      if (mask->second.test(index))
        continue;
      names.push_back(name);
      values.push_back(rewriteValue(value));
    }
    SmallVector<StructDefFieldAttr> fields;
    // Fields are never dropped, even when their type is a singleton; the mask speaks of parameters
    // only.
    for (StructDefFieldAttr field : type.getFields())
      fields.push_back(StructDefFieldAttr::get(
          context, field.getName(), rewriteValue(field.getTypeValue())));
    return std::make_pair(
        Type(StructInstanceType::get(context, type.getName(), names, values,
                                     fields, type.getIsMemoryOnly())),
        WalkResult::skip());
  });
  replacer.addReplacement([this](SugarAttr sugar) -> AttrResult {
    // The canonical value comes back whole: walking into it again would
    // drop the removed parameters of its references a second time.
    return std::make_pair(rewrite(Attribute(sugar.getCanonical())),
                          WalkResult::skip());
  });
  replacer.addReplacement([this](TypedAttr value) -> AttrResult {
    return rewriteTypedValue(value);
  });
}

// Rewrites the operations in place and then the struct records, which live in a table outside the
// module and would otherwise keep the old names and types for the lowering that reads them next.
LogicalResult AttributeRewriter::run(ModuleOp module, StructDecls &decls) {
  // The replacer answers each value once and then from its cache, so an op
  // like one replaced before gets what that one got and would raise no
  // diagnostic again. The replay leaves the location alone.
  Q::ReplacedOps replayed;
  module->walk<WalkOrder::PostOrder>([&](Operation *op) {
    location = op->getLoc();
    // The rules change no attribute name, so the attributes are replaced
    // one by one without a dictionary built for each op; an op's own file
    // range holds nothing they change.
    bool locs = op->getNumRegions() || !isa<FileLineColRange>(op->getLoc());
    auto replace = [&](Operation *op) {
      Q::replaceElementsIn(replacer, op, /*replaceAttrs=*/true, locs,
                           /*replaceTypes=*/true);
    };
    // After a replay only the location is left to do, so the second call has attributes and types
    // switched off.
    if (replayed.replace(op, replace) && locs)
      Q::replaceElementsIn(replacer, op, /*replaceAttrs=*/false, locs,
                           /*replaceTypes=*/false);
  });
  for (auto &[name, decl] : decls) {
    location = decl.loc;
    // Used for a null answer as well as for one of another class; the record then keeps its old
    // value and the run fails.
    auto kindChanged = [&](StringRef what) {
      emitError(decl.loc) << "internal error: the " << what << " of struct '"
                          << name.getValue() << "' changed kind";
      failed = true;
    };
    if (decl.params) {
      auto params = dyn_cast_if_present<ParamDeclArrayAttr>(
          rewrite(Attribute(decl.params)));
      if (params)
        decl.params = params;
      else
        kindChanged("parameters");
    }
    for (StructDecl::Field &field : decl.fields)
      if (Type type = rewrite(field.second))
        field.second = type;
    // The alignment and the parameters are optional, while each record is expected to hold a
    // memory-only condition.
    if (decl.minAlignment) {
      if (TypedAttr alignment = rewriteValue(decl.minAlignment))
        decl.minAlignment = alignment;
      else
        kindChanged("alignment");
    }
    if (TypedAttr memoryOnly = rewriteValue(decl.memoryOnly))
      decl.memoryOnly = memoryOnly;
    else
      kindChanged("memory-only condition");
  }
  return success(!failed);
}

} // namespace

LogicalResult lowerAttributesAndTypes(ModuleOp module,
                                      SingletonTypeHelper &singletons,
                                      const RemovedParams &removed,
                                      StructDecls &decls) {
  return AttributeRewriter(module, singletons, removed).run(module, decls);
}

} // namespace Q::BROX::LIT
