//===- BROXAttrsEnv.cpp - Defines and the module environment -------------===//
//
// The -D defines of the command line become one environment attribute;
// compile-time code queries it by name as an index, a string or a flag.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXEnv.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "mlir/IR/Builders.h"
#include "llvm/ADT/APInt.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/raw_ostream.h"

using namespace mlir;

namespace Q::BROX {

namespace {

/// Whether `text` is a decimal number as a define writes one: digits only,
/// no sign, no blanks, no prefix.
bool isDecimal(llvm::StringRef text) {
  return !text.empty() &&
         llvm::all_of(text, [](char c) { return llvm::isDigit(c); });
}

std::string printedAttr(Attribute attr) {
  std::string text;
  llvm::raw_string_ostream(text) << attr;
  return text;
}

} // namespace

ErrorOr<EnvAttr> EnvAttr::parseDefines(MLIRContext *context,
                                       llvm::ArrayRef<std::string> defines) {
  // Callers hold a context that may not have seen the dialect yet.
  context->getOrLoadDialect<BROXDialect>();
  Builder builder(context);
  NamedAttrList entries;
  for (const std::string &define : defines) {
    llvm::StringRef text = define;
    auto [name, valueText] = text.split('=');
    bool hasValue = name.size() != text.size();
    if (name.empty())
      return Error("define '" + text +
                   "' has an empty name; write it as NAME or NAME=VALUE");
    Attribute value = builder.getUnitAttr();
    if (hasValue) {
      if (isDecimal(valueText)) {
        llvm::APInt number;
        // Digits only, so the parse cannot fail; the width grows to fit.
        (void)valueText.getAsInteger(10, number);
        if (number.getActiveBits() > 63)
          return Error("define '" + text +
                       "' has a value of 2^63 or more; give a smaller number "
                       "or a non-decimal text");
        value = builder.getIndexAttr(
            static_cast<int64_t>(number.getLimitedValue()));
      } else {
        value = StringAttr::get(valueText, StringType::get(context));
      }
    }
    if (entries.set(name, value))
      return Error("'" + text + "' was defined more than once");
  }
  return EnvAttr::get(context, entries.getDictionary(context));
}

EnvAttr EnvAttr::extend(EnvAttr other) const {
  NamedAttrList entries(getValues());
  for (NamedAttribute entry : other.getValues())
    entries.set(entry.getName(), entry.getValue());
  return EnvAttr::get(getContext(), entries.getDictionary(getContext()));
}

ErrorOr<TypedAttr> EnvAttr::queryValue(llvm::StringRef name, Type type) const {
  Attribute stored = getValues().get(name);
  bool asIndex = isa<IndexType>(type);
  bool asString = isa<StringType>(type);
  if (!asIndex && !asString) {
    if (!type.isSignlessInteger(1))
      return Error("an environment value cannot be queried as '" +
                   printedAttr(TypeAttr::get(type)) +
                   "'; query it as index, '!brox.string' or i1");
    return TypedAttr(BoolAttr::get(getContext(), stored != nullptr));
  }
  if (!stored)
    return Error("define '" + name +
                 "' does not exist, please provide it via -D");
  // -DNAME alone says only that NAME is defined.
  if (isa<UnitAttr>(stored))
    return Error("define '" + name + "' has no value; give it one with -D" +
                 name + "=VALUE");
  if (asIndex) {
    if (auto integer = dyn_cast<IntegerAttr>(stored))
      return TypedAttr(integer);
    // A text given with -D reads as the user wrote it, quoted.
    if (auto text = dyn_cast<StringAttr>(stored)) {
      std::string quoted;
      llvm::raw_string_ostream os(quoted);
      os << '"';
      llvm::printEscapedString(text.getValue(), os);
      os << '"';
      return Error("define '" + name + "' is not an integer, got " + quoted);
    }
    return Error("define '" + name + "' is not an integer, got " +
                 printedAttr(stored));
  }
  if (auto string = dyn_cast<StringAttr>(stored))
    return TypedAttr(string);
  if (auto integer = dyn_cast<IntegerAttr>(stored)) {
    llvm::SmallString<24> digits;
    integer.getValue().toString(digits, 10, /*Signed=*/true);
    return TypedAttr(StringAttr::get(digits, type));
  }
  return Error("define '" + name + "' is not a string, got " +
               printedAttr(stored));
}

EnvAttr getVantrelEnvAttr(MLIRContext *context,
                          const CompilationDefines *defines) {
  context->getOrLoadDialect<BROXDialect>();
  Builder builder(context);
  Type stringType = StringType::get(context);
  NamedAttrList entries;
  entries.set("VANTREL_PRODUCTION", builder.getIndexAttr(1));
  entries.set("BUILD_TYPE", StringAttr::get("relwithdebinfo", stringType));
  entries.set("VANTREL_KORVO_MAX_PROFILING_LEVEL", builder.getIndexAttr(0));
  if (defines) {
    for (const auto &define : *defines) {
      llvm::StringRef name = define.getKey();
      // Production builds stay production builds whatever a define says.
      if (name == "VANTREL_PRODUCTION")
        continue;
      const CompilationDefine &value = define.getValue();
      if (const bool *flag = std::get_if<bool>(&value)) {
        if (*flag)
          entries.set(name, builder.getUnitAttr());
      } else if (const int32_t *number = std::get_if<int32_t>(&value)) {
        entries.set(name, builder.getIndexAttr(*number));
      } else {
        entries.set(name,
                    StringAttr::get(std::get<std::string>(value), stringType));
      }
    }
  }
  return EnvAttr::get(context, entries.getDictionary(context));
}

void extendWithVantrelEnvAttr(ModuleOp module,
                              const CompilationDefines *defines) {
  MLIRContext *context = module.getContext();
  EnvAttr computed = getVantrelEnvAttr(context, defines);
  auto own = dyn_cast_or_null<EnvAttr>(module->getAttr("brox.env"));
  if (!own)
    own = EnvAttr::get(context, DictionaryAttr::get(context));
  module->setAttr("brox.env", computed.extend(own));
}

} // namespace Q::BROX
