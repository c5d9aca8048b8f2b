//===- LITOriginPrinter.cpp - Origins as users read them ------------------===//

#include "Dialect/LIT/IR/LITOriginPrinter.h"

#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/BROXUtils.h"
#include "Dialect/Q/IR/StreamAsmPrinter.h"

#include "llvm/ADT/StringSet.h"

using llvm::raw_ostream;
using mlir::TypedAttr;
using Q::BROX::ParamDeclRefAttr;
using Q::BROX::ParamIndexRefAttr;
using Q::BROX::SugarAttr;
using namespace Q::BROX::LIT;

OriginPrinter::~OriginPrinter() = default;

// With true, print() wraps an outermost origin in `origin_of(...)` and drops mutability casts.
// With false it puts unions in braces, writes the casts out and quotes declaration names.
bool OriginPrinter::isPrettyPrint() const { return true; }

void OriginPrinter::printParam(raw_ostream &os, TypedAttr value) const {
  Q::StreamAsmPrinter printer(os);
  Q::BROX::printParamValue(printer, value);
}

// The pretty form cuts the name at its first backtick, so "x`2" reads as `x`, and two names that
// differ only after the backtick look the same. The other form keeps the whole name, escaped and
// in quotes.
void OriginPrinter::printDeclRef(raw_ostream &os, ParamDeclRefAttr ref) const {
  llvm::StringRef name = ref.getName().getValue();
  if (isPrettyPrint()) {
    os << name.take_until([](char c) { return c == '`'; });
    return;
  }
  os << '"';
  Q::BROX::printAsZarnStringLiteral(name, os);
  os << '"';
}

// A null result means that no declaration is known. print() then goes on and writes the positional
// reference itself through printParam.
ParamDeclRefAttr OriginPrinter::resolveIndexRef(raw_ostream &,
                                                ParamIndexRefAttr) const {
  return {};
}

// Without a text from here, print() falls back to the `*[depth,index]` form.
std::optional<std::string>
OriginPrinter::resolveImplicitOriginRef(raw_ostream &,
                                        ImplicitOriginRefAttr) const {
  return std::nullopt;
}

// print() calls itself on the result, so returning the same sugar attribute would recurse without
// end.
TypedAttr OriginPrinter::prepareSugarParam(raw_ostream &,
                                           SugarAttr sugar) const {
  return sugar.getExpanded();
}

// With false, print() writes an interior or subtree origin as its base and removes the repeated
// texts this causes in unions.
bool OriginPrinter::showsInteriors() const { return true; }

/// The mutability of the origin type of `origin` when it is a constant.
static std::optional<bool> getKnownMutability(TypedAttr origin) {
  auto type = llvm::dyn_cast<OriginType>(SugarAttr::strip(origin.getType()));
  if (!type)
    return std::nullopt;
  // Both values have to be asked for, since isMutableKnown(true) answers false for a known
  // immutable origin and for an unknown one alike.
  if (type.isMutableKnown(true))
    return true;
  if (type.isMutableKnown(false))
    return false;
  return std::nullopt;
}

/// The spelling of a leaf origin by its known mutability.
static llvm::StringRef spellByMutability(std::optional<bool> isMutable,
                                         llvm::StringRef mut,
                                         llvm::StringRef imm,
                                         llvm::StringRef unknown) {
  if (!isMutable)
    return unknown;
  return *isMutable ? mut : imm;
}

// The last comparison is between an optional and false. An unknown mutability is an empty
// optional, which does not equal false, so such a field is not matched.
static bool isConstantsOfStaticOrigin(OriginFieldAttr field) {
  return llvm::isa<StaticOriginAttr>(SugarAttr::strip(field.getBase())) &&
         field.getField().getValue() == "__constants__" &&
         getKnownMutability(field) == false;
}

namespace {
/// Writes "origin_of(" when made with the flag set, and the closing
/// parenthesis when it goes.
class ParenPrinter {
public:
  ParenPrinter(raw_ostream &os, bool wrap) : os(os), wrap(wrap) {
    if (wrap)
      os << "origin_of(";
  }
  ~ParenPrinter() {
    if (wrap)
      os << ')';
  }
  // A copy would write a second closing parenthesis when destroyed.
  ParenPrinter(const ParenPrinter &) = delete;
  ParenPrinter &operator=(const ParenPrinter &) = delete;

private:
  raw_ostream &os;
  bool wrap;
};
} // namespace

// Tries the special spellings first and recurses into bases and operands. `nested` says that the
// text already stands inside an outer origin, so the wrapper is written once: field `f` of `x`
// prints `origin_of(`, then `x` with nested set, then `.f)`.
void OriginPrinter::print(raw_ostream &os, TypedAttr origin,
                          bool nested) const {
  assert(origin && "printing a null origin");
  bool pretty = isPrettyPrint();

  // Must precede the general field case further down, which would print the base and
  // `.__constants__` instead.
  if (auto field = llvm::dyn_cast<OriginFieldAttr>(origin);
      field && isConstantsOfStaticOrigin(field)) {
    os << "ImmStaticOrigin";
    return;
  }

  if (auto uni = llvm::dyn_cast<OriginUnionAttr>(origin)) {
    llvm::ArrayRef<TypedAttr> operands = uni.getOperands();
    // An empty union has no operand to show, so it is named by its mutability. If that is not a
    // constant, the flag's value goes in brackets after `UntrackedOrigin`.
    if (operands.empty()) {
      std::optional<bool> isMutable = getKnownMutability(uni);
      if (isMutable) {
        os << spellByMutability(isMutable, "MutUntrackedOrigin",
                                "ImmUntrackedOrigin", "");
        return;
      }
      os << "UntrackedOrigin[";
      printParam(os, uni.getType().getIsMutable());
      os << ']';
      return;
    }
    // Operands `a` and `b` give `{a, b}` in the plain form, `origin_of(a, b)` when pretty and
    // outermost, and a bare `a, b` when pretty and nested.
    if (!pretty)
      os << '{';
    else if (!nested)
      os << "origin_of(";
    if (showsInteriors()) {
      llvm::interleave(
          operands, os, [&](TypedAttr operand) { print(os, operand, true); },
          ", ");
    } else {
      // With interiors written as their bases, `x` and `x["*"]` read alike:
      // each text once.
      llvm::StringSet<> seen;
      // The set decides whether a text is new, and the vector keeps first-seen order, which a hash
      // set does not. Operands `x`, `x["*"]` and `y` come out as `x, y`.
      llvm::SmallVector<std::string, 4> texts;
      for (TypedAttr operand : operands) {
        std::string text;
        llvm::raw_string_ostream textOs(text);
        print(textOs, operand, true);
        if (seen.insert(text).second)
          texts.push_back(std::move(text));
      }
      llvm::interleave(texts, os, ", ");
    }
    if (!pretty)
      os << '}';
    else if (!nested)
      os << ')';
    return;
  }

  if (auto cast = llvm::dyn_cast<OriginMutCastAttr>(origin)) {
    if (pretty) {
      print(os, cast.getOperand(), nested);
      return;
    }
    // Only a result known to be immutable is written as `muttoimm`; an unknown one takes
    // `mutcast`, like a mutable one.
    os << (getKnownMutability(cast) == false ? "(muttoimm " : "(mutcast ");
    print(os, cast.getOperand(), nested);
    os << ')';
    return;
  }

  if (llvm::isa<AnyOriginAttr>(origin)) {
    os << spellByMutability(getKnownMutability(origin), "MutUnsafeAnyOrigin",
                            "ImmUnsafeAnyOrigin", "SomeUnsafeAnyOrigin");
    return;
  }

  if (llvm::isa<ComptimeOriginAttr>(origin)) {
    os << "ComptimeOrigin";
    return;
  }

  if (llvm::isa<Q::BROX::UnknownAttr, Q::BROX::UnboundAttr,
                Q::BROX::SingletonAttr>(origin)) {
    os << '_';
    return;
  }

  if (auto sugar = llvm::dyn_cast<SugarAttr>(origin)) {
    print(os, prepareSugarParam(os, sugar), nested);
    return;
  }

  if (auto expr = llvm::dyn_cast<Q::BROX::ParamOperatorAttr>(origin)) {
    // Only a rebind keeps an origin an origin; any other expression is shown
    // as it stands rather than stopping a diagnostic half-written.
    if (expr.getOpcode() == Q::BROX::POC::rebind && !expr.getOperands().empty())
      print(os, expr.getOperands().front(), nested);
    else
      printParam(os, origin);
    return;
  }

  if (auto implicit = llvm::dyn_cast<ImplicitOriginRefAttr>(origin)) {
    if (std::optional<std::string> text =
            resolveImplicitOriginRef(os, implicit)) {
      os << *text;
      return;
    }
    os << "*[" << implicit.getDepth() << ',' << implicit.getIndex() << ']';
    return;
  }

  // A resolved positional reference is its declaration, wrapped once.
  if (auto indexRef = llvm::dyn_cast<ParamIndexRefAttr>(origin)) {
    if (ParamDeclRefAttr declRef = resolveIndexRef(os, indexRef)) {
      print(os, declRef, nested);
      return;
    }
  }

  // Has to run before the general case below, which would write the `[...]` and `.subtree`
  // suffixes.
  if (!showsInteriors()) {
    if (auto interior = llvm::dyn_cast<InteriorOriginAttr>(origin)) {
      print(os, interior.getBase(), nested);
      return;
    }
    if (auto subtree = llvm::dyn_cast<OriginSubtreeAttr>(origin)) {
      print(os, subtree.getBase(), nested);
      return;
    }
    // A field of an element has no path in the source: it is shown as the
    // value holding the element, as the element itself is.
    if (auto field = llvm::dyn_cast<OriginFieldAttr>(origin)) {
      // Climbs through the fields to the value that holds them. For `x["*"].a.b` the holder is
      // `x["*"]`, which prints as `x`. For `x.a.b` the holder is `x` itself, so the test below
      // fails and the full path is printed.
      TypedAttr holder = field.getBase();
      while (auto outer =
                 llvm::dyn_cast<OriginFieldAttr>(SugarAttr::strip(holder)))
        holder = outer.getBase();
      if (llvm::isa<InteriorOriginAttr, OriginSubtreeAttr>(
              SugarAttr::strip(holder))) {
        print(os, holder, nested);
        return;
      }
    }
  }

  if (llvm::isa<OriginFieldAttr, InteriorOriginAttr, ParamDeclRefAttr,
                ParamIndexRefAttr, OriginSubtreeAttr>(origin)) {
    // The closing parenthesis is written when this object leaves the scope, after whichever branch
    // below has run.
    ParenPrinter paren(os, pretty && !nested);
    if (auto field = llvm::dyn_cast<OriginFieldAttr>(origin)) {
      print(os, field.getBase(), true);
      os << '.' << field.getField().getValue();
    } else if (auto interior = llvm::dyn_cast<InteriorOriginAttr>(origin)) {
      auto name = llvm::dyn_cast<mlir::StringAttr>(
          SugarAttr::strip(interior.getUserName()));
      // An interior with the reserved name reads the same as an OriginSubtreeAttr. The base is
      // printed with nested false to give it a wrapper of its own, so a subtree of `x` comes out
      // as `origin_of(origin_of(x).subtree)`.
      if (name && name.getValue() == kSubtreeInteriorOriginName) {
        print(os, interior.getBase(), false);
        os << ".subtree";
      } else {
        print(os, interior.getBase(), true);
        os << '[';
        printParam(os, interior.getUserName());
        os << ']';
      }
    } else if (auto declRef = llvm::dyn_cast<ParamDeclRefAttr>(origin)) {
      printDeclRef(os, declRef);
    } else if (auto subtree = llvm::dyn_cast<OriginSubtreeAttr>(origin)) {
      print(os, subtree.getBase(), false);
      os << ".subtree";
    } else {
      printParam(os, origin);
    }
    return;
  }

  // Set unions, the static origin by itself and any other value: no
  // source-level spelling exists, so the value is shown as it stands.
  printParam(os, origin);
}

// Expresses a subtree origin as an interior origin under the reserved name. The subtree's own type
// is passed on, so the result has exactly that type. With interiors shown, print() gives both the
// same text.
InteriorOriginAttr
Q::BROX::LIT::getInteriorForSubtreeOrigin(OriginSubtreeAttr subtree) {
  mlir::MLIRContext *context = subtree.getContext();
  TypedAttr name = mlir::StringAttr::get(kSubtreeInteriorOriginName,
                                         Q::BROX::StringType::get(context));
  return InteriorOriginAttr::getFromBytecode(subtree.getBase(), name,
                                             subtree.getType());
}

// Joins the path without sigils or quotes: root `a` with nested `b` and `c` gives `a::b::c`.
void Q::BROX::LIT::printNestedSymbolReference(raw_ostream &os,
                                              mlir::SymbolRefAttr ref) {
  os << ref.getRootReference().getValue();
  for (mlir::FlatSymbolRefAttr nested : ref.getNestedReferences())
    os << "::" << nested.getValue();
}
