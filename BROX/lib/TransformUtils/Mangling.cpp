//===- Mangling.cpp - Names of generator instances ------------------------===//

#include "BROX/TransformUtils/Mangling.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypeSyntax.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/BROXUtils.h"

#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringExtras.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

/// One piece of a mangled name. Names (of symbols, structs and printed
/// types) and text (punctuation, parameter names, values) escape
/// differently; raw pieces are markers that no escaped piece can spell.
struct Fragment {
  enum Kind : int32_t { Text = 0, Name = 1, Raw = 2 };
  Kind kind;
  std::string text;
};

using Fragments = SmallVector<Fragment, 16>;

void appendText(Fragments &out, StringRef text) {
  out.push_back({Fragment::Text, text.str()});
}

void appendName(Fragments &out, StringRef name) {
  name.consume_front("@");
  out.push_back({Fragment::Name, name.str()});
}

std::string joinAndEncode(ArrayRef<Fragment> fragments) {
  size_t worstCase = 0;
  for (const Fragment &fragment : fragments)
    worstCase += fragment.text.size() + 1;
  std::string result;
  result.reserve(2 * worstCase);
  for (const Fragment &fragment : fragments) {
    StringRef text = fragment.text;
    if (fragment.kind == Fragment::Raw) {
      result += text;
      continue;
    }
    for (size_t i = 0, e = text.size(); i != e; ++i) {
      char c = text[i];
      if (c == '"') {
        result += "~Q";
      } else if (c == '@') {
        result += "~A";
      } else if (c == '~') {
        // A name keeps a tilde before a digit; every other tilde is doubled
        // so that `~Q`, `~A` and `~~` only ever come from an escape.
        bool keep = fragment.kind == Fragment::Name && i + 1 != e &&
                    llvm::isDigit(text[i + 1]);
        result += keep ? "~" : "~~";
      } else {
        result += c;
      }
    }
  }
  return result;
}

void collectParameterFragments(TypedAttr value, Fragments &out);
void collectTypeForMangling(Type type, Fragments &out);

void collectSymbolRef(SymbolRefAttr symbol, Fragments &out) {
  appendName(out, symbol.getRootReference().getValue());
  for (FlatSymbolRefAttr nested : symbol.getNestedReferences()) {
    appendText(out, "::");
    appendName(out, nested.getValue());
  }
}

void collectList(ArrayRef<TypedAttr> values, StringRef separator,
                 Fragments &out) {
  llvm::interleave(
      values, [&](TypedAttr value) { collectParameterFragments(value, out); },
      [&] { appendText(out, separator); });
}

void collectParameterFragments(TypedAttr value, Fragments &out) {
  if (auto list = dyn_cast<ParamListAttr>(value)) {
    appendText(out, "[");
    collectList(list.getValues(), ",", out);
    appendText(out, "]");
    return;
  }
  if (auto symbol = dyn_cast<SymbolConstantAttr>(value)) {
    collectSymbolRef(symbol.getSymbol(), out);
    if (!symbol.getParamValues().empty()) {
      appendText(out, "<");
      collectList(symbol.getParamValues(), ", ", out);
      appendText(out, ">");
    }
    return;
  }
  if (auto ref = dyn_cast<TypeGeneratorRefAttr>(value)) {
    appendText(out, "#brox.genref<");
    collectSymbolRef(ref.getSymbol(), out);
    if (!ref.getParamValues().empty()) {
      appendText(out, "<");
      collectList(ref.getParamValues(), ", ", out);
      appendText(out, ">");
    }
    appendText(out, ">");
    return;
  }
  if (auto ref = dyn_cast<TypeInstanceRefAttr>(value)) {
    appendText(out, "#brox.instref<");
    collectSymbolRef(ref.getSymbol(), out);
    appendText(out, ">");
    return;
  }
  if (auto typeValue = dyn_cast<TypeParamAttr>(value)) {
    if (typeValue.hasIdenticalRepresentation()) {
      collectTypeForMangling(typeValue.getTypeValue(), out);
      return;
    }
    appendText(out, "[");
    collectTypeForMangling(typeValue.getTypeValue(), out);
    appendText(out, ", ");
    collectTypeForMangling(typeValue.getMlirType(), out);
    appendText(out, "]");
    return;
  }
  StringRef text;
  std::string printed = getParamAsString(value);
  text = printed;
  text.consume_front("@");
  appendText(out, text);
}

void collectTypeForMangling(Type type, Fragments &out) {
  if (auto typeValue = dyn_cast<TypeValueType>(type)) {
    appendText(out, "typevalue<");
    collectParameterFragments(typeValue.getTypeValue(), out);
    appendText(out, ">");
    return;
  }
  if (auto instance = dyn_cast<StructInstanceType>(type)) {
    appendName(out, instance.getName().getValue());
    if (!instance.getParamValues().empty()) {
      appendText(out, "[");
      collectList(instance.getParamValues(), ",", out);
      appendText(out, "]");
    }
    return;
  }
  std::string printed;
  llvm::raw_string_ostream os(printed);
  printBROXType(os, type);
  appendName(out, printed);
}

} // namespace

std::string Q::BROX::mangleParameterValues(GeneratorOpInterface generator,
                                           ArrayRef<TypedAttr> values) {
  Fragments fragments;
  appendName(fragments, SymbolTable::getSymbolName(generator).getValue());
  if (values.empty())
    return joinAndEncode(fragments);
  ArrayRef<ParamDeclAttr> decls =
      cast<DeclInterface>(generator.getOperation()).getInputParams();
  for (auto [index, value] : llvm::enumerate(values)) {
    if (index < decls.size()) {
      appendText(fragments, ",");
      appendText(fragments, decls[index].getName().getValue());
      appendText(fragments, "=");
    } else {
      // No declaration names this value: its position does, in a form that
      // no parameter name can take.
      fragments.push_back(
          {Fragment::Raw, (",~" + llvm::Twine(index) + "=").str()});
    }
    collectParameterFragments(value, fragments);
  }
  return joinAndEncode(fragments);
}

static StringRef leafName(SymbolRefAttr symbol) {
  return symbol.getLeafReference().getValue();
}

static void prettyPrintList(ArrayRef<TypedAttr> values,
                            llvm::raw_ostream &stream) {
  if (values.empty())
    return;
  stream << '[';
  llvm::interleave(
      values, stream,
      [&](TypedAttr value) { prettyPrintParameter(value, stream); }, ",");
  stream << ']';
}

void Q::BROX::prettyPrintParameter(TypedAttr value, llvm::raw_ostream &stream) {
  if (auto typeValue = dyn_cast<TypeParamAttr>(value)) {
    if (auto instance =
            dyn_cast<StructInstanceType>(typeValue.getTypeValue())) {
      stream << instance.getName().getValue();
      prettyPrintList(instance.getParamValues(), stream);
      return;
    }
    if (auto carried = dyn_cast<TypeValueType>(typeValue.getTypeValue())) {
      prettyPrintParameter(carried.getTypeValue(), stream);
      return;
    }
  }
  if (auto ref = dyn_cast<TypeGeneratorRefAttr>(value)) {
    stream << leafName(ref.getSymbol());
    prettyPrintList(ref.getParamValues(), stream);
    return;
  }
  if (auto ref = dyn_cast<TypeInstanceRefAttr>(value)) {
    stream << leafName(ref.getSymbol());
    return;
  }
  stream << getParamAsString(value);
}
