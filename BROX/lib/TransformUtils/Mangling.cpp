//===- Mangling.cpp - Names of generator instances ------------------------===//

#include "BROX/TransformUtils/Mangling.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypeSyntax.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/BROXUtils.h"
#include "Dialect/Q/IR/StreamAsmPrinter.h"

#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/StringMap.h"
#include "llvm/Support/Format.h"
#include "llvm/Support/xxhash.h"

#include <limits>
#include <memory>
#include <mutex>
#include <optional>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

/// A value spelled longer than this is named by a digest of its spelling:
/// an instance names the instances its values name, so a type nested N deep
/// would otherwise spell every level below it at each of its N levels.
constexpr size_t kLongestSpelledValue = 1024;

/// One piece of a mangled name. Names (of symbols, structs and printed
/// types) and text (punctuation, parameter names, values) escape
/// differently; raw pieces are markers that no escaped piece can spell, or
/// text already escaped. An instance is the name of an instance symbol,
/// escaped as a name.
struct Fragment {
  enum Kind : int32_t { Text = 0, Name = 1, Raw = 2, Instance = 3 };
  Kind kind;
  std::string text;
};

using Fragments = SmallVector<Fragment, 16>;

void appendText(Fragments &out, StringRef text) {
  out.push_back({Fragment::Text, text.str()});
}

void appendName(Fragments &out, StringRef name,
                Fragment::Kind kind = Fragment::Name) {
  name.consume_front("@");
  out.push_back({kind, name.str()});
}

/// Whether the byte at `i` of a fragment's text is written as two.
bool isEscaped(const Fragment &fragment, size_t i) {
  StringRef text = fragment.text;
  char c = text[i];
  if (c == '"' || c == '@')
    return true;
  if (c != '~')
    return false;
  // A name keeps a tilde before a digit; every other tilde is doubled so
  // that `~Q`, `~A` and `~~` only ever come from an escape.
  return fragment.kind == Fragment::Text || i + 1 == text.size() ||
         !llvm::isDigit(text[i + 1]);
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
      if (!isEscaped(fragment, i))
        result += c;
      else
        result += c == '"' ? "~Q" : c == '@' ? "~A" : "~~";
    }
  }
  return result;
}

/// Gathers the fragments of one name. Leaf values and types are printed
/// through one printer, so that a name printing many of them builds the
/// printer's state once.
class FragmentCollector {
public:
  explicit FragmentCollector(Fragments &out) : out(out) {}

  void collectParameter(TypedAttr value);
  void collectList(ArrayRef<TypedAttr> values, StringRef separator);
  void collectType(Type type);

private:
  void collectSymbolRef(SymbolRefAttr symbol);
  /// The printer's text, taken out for the next one.
  std::string takePrinted() {
    std::string text = std::move(printed);
    printed.clear();
    return text;
  }

  Fragments &out;
  std::string printed;
  llvm::raw_string_ostream stream{printed};
  StreamAsmPrinter printer{stream};
};

void FragmentCollector::collectSymbolRef(SymbolRefAttr symbol) {
  appendName(out, symbol.getRootReference().getValue());
  for (FlatSymbolRefAttr nested : symbol.getNestedReferences()) {
    appendText(out, "::");
    appendName(out, nested.getValue());
  }
}

void FragmentCollector::collectList(ArrayRef<TypedAttr> values,
                                    StringRef separator) {
  llvm::interleave(
      values, [&](TypedAttr value) { collectParameter(value); },
      [&] { appendText(out, separator); });
}

void FragmentCollector::collectParameter(TypedAttr value) {
  if (auto list = dyn_cast<ParamListAttr>(value)) {
    appendText(out, "[");
    collectList(list.getValues(), ",");
    appendText(out, "]");
    return;
  }
  if (auto symbol = dyn_cast<SymbolConstantAttr>(value)) {
    collectSymbolRef(symbol.getSymbol());
    if (!symbol.getParamValues().empty()) {
      appendText(out, "<");
      collectList(symbol.getParamValues(), ", ");
      appendText(out, ">");
    }
    return;
  }
  if (auto ref = dyn_cast<TypeGeneratorRefAttr>(value)) {
    appendText(out, "#brox.genref<");
    collectSymbolRef(ref.getSymbol());
    if (!ref.getParamValues().empty()) {
      appendText(out, "<");
      collectList(ref.getParamValues(), ", ");
      appendText(out, ">");
    }
    appendText(out, ">");
    return;
  }
  if (auto ref = dyn_cast<TypeInstanceRefAttr>(value)) {
    appendText(out, "#brox.instref<");
    appendName(out, ref.getSymbol().getRootReference().getValue(),
               Fragment::Instance);
    for (FlatSymbolRefAttr nested : ref.getSymbol().getNestedReferences()) {
      appendText(out, "::");
      appendName(out, nested.getValue());
    }
    appendText(out, ">");
    return;
  }
  if (auto typeValue = dyn_cast<TypeParamAttr>(value)) {
    if (typeValue.hasIdenticalRepresentation()) {
      collectType(typeValue.getTypeValue());
      return;
    }
    appendText(out, "[");
    collectType(typeValue.getTypeValue());
    appendText(out, ", ");
    collectType(typeValue.getMlirType());
    appendText(out, "]");
    return;
  }
  printParamValue(printer, value);
  std::string text = takePrinted();
  StringRef spelled = text;
  spelled.consume_front("@");
  appendText(out, spelled);
}

void FragmentCollector::collectType(Type type) {
  if (auto typeValue = dyn_cast<TypeValueType>(type)) {
    appendText(out, "typevalue<");
    collectParameter(typeValue.getTypeValue());
    appendText(out, ">");
    return;
  }
  if (auto instance = dyn_cast<StructInstanceType>(type)) {
    appendName(out, instance.getName().getValue());
    if (!instance.getParamValues().empty()) {
      appendText(out, "[");
      collectList(instance.getParamValues(), ",");
      appendText(out, "]");
    }
    return;
  }
  printBROXType(printer, type);
  appendName(out, takePrinted());
}

} // namespace

/// The escaped length of `fragment`.
static size_t getEscapedSize(const Fragment &fragment) {
  size_t size = fragment.text.size();
  if (fragment.kind != Fragment::Raw)
    for (size_t i = 0, e = fragment.text.size(); i != e; ++i)
      size += isEscaped(fragment, i);
  return size;
}

/// `a` + `b`, or the largest size when that overflows.
static size_t addSaturating(size_t a, size_t b) {
  return b > std::numeric_limits<size_t>::max() - a
             ? std::numeric_limits<size_t>::max()
             : a + b;
}

struct Q::BROX::SpellingMemo::Entry {
  /// One instance that the value names, and how often it does.
  struct Instance {
    std::string symbol;
    /// The length of its symbol as the value writes it.
    size_t size;
    size_t count;
  };

  /// The value as a name writes it: its spelling, or the digest of it when
  /// it is spelled too long.
  std::string written;
  /// The length of the spelling but for the instances it names.
  size_t ownSize = 0;
  /// The instances it names, each once.
  SmallVector<Instance, 0> instances;
};

using NamedInstance = SpellingMemo::Entry::Instance;

/// How `value` is written in a name, spelled now by `collector`, which
/// gathers into `parts`.
static std::unique_ptr<SpellingMemo::Entry>
spellValue(TypedAttr value, Fragments &parts, FragmentCollector &collector) {
  parts.clear();
  collector.collectParameter(value);
  auto entry = std::make_unique<SpellingMemo::Entry>();
  std::string spelled = joinAndEncode(parts);
  size_t instanceSize = 0;
  llvm::StringMap<size_t> indexOf;
  for (const Fragment &fragment : parts) {
    if (fragment.kind != Fragment::Instance)
      continue;
    size_t size = getEscapedSize(fragment);
    instanceSize += size;
    auto [at, added] =
        indexOf.try_emplace(fragment.text, entry->instances.size());
    if (added)
      entry->instances.push_back({fragment.text, size, 0});
    ++entry->instances[at->second].count;
  }
  entry->ownSize = spelled.size() - instanceSize;
  if (spelled.size() > kLongestSpelledValue) {
    // No escape spells `~H`. Two different spellings sharing a digest
    // would share the name, which the elaborator reports as a collision.
    llvm::XXH128_hash_t digest =
        llvm::xxh3_128bits(llvm::arrayRefFromStringRef(spelled));
    spelled = "~H";
    llvm::raw_string_ostream os(spelled);
    os << llvm::format_hex_no_prefix(digest.high64, 16)
       << llvm::format_hex_no_prefix(digest.low64, 16);
  }
  entry->written = std::move(spelled);
  return entry;
}

SpellingMemo::SpellingMemo() = default;
SpellingMemo::~SpellingMemo() = default;

const SpellingMemo::Entry &SpellingMemo::lookup(TypedAttr value) {
  {
    std::shared_lock<std::shared_mutex> reading(lock);
    auto found = entries.find(value);
    if (found != entries.end())
      return *found->second;
  }
  // Spelled outside the lock; a thread that spelled the same value first
  // wrote what this one did.
  Fragments parts;
  FragmentCollector collector(parts);
  std::unique_ptr<Entry> entry = spellValue(value, parts, collector);
  size_t size = entry->ownSize;
  for (const NamedInstance &instance : entry->instances)
    size += instance.size * instance.count;
  std::unique_lock<std::shared_mutex> writing(lock);
  auto [at, added] = entries.try_emplace(value, std::move(entry));
  if (added) {
    numSpelled.fetch_add(1, std::memory_order_relaxed);
    bytesSpelled.fetch_add(size, std::memory_order_relaxed);
  }
  return *at->second;
}

/// Calls `eachValue` with each value's entry, from `memo` or spelled for
/// this call alone, after the fragments that name it are in `out`.
static void forEachNamedValue(
    GeneratorOpInterface generator, ArrayRef<TypedAttr> values,
    SpellingMemo *memo, Fragments &out,
    llvm::function_ref<void(const SpellingMemo::Entry &)> eachValue) {
  appendName(out, SymbolTable::getSymbolName(generator).getValue());
  if (values.empty())
    return;
  ArrayRef<ParamDeclAttr> decls =
      cast<DeclInterface>(generator.getOperation()).getInputParams();
  // Without a memo, the values of one name share one printer.
  Fragments parts;
  std::optional<FragmentCollector> collector;
  for (auto [index, value] : llvm::enumerate(values)) {
    if (index < decls.size()) {
      appendText(out, ",");
      appendText(out, decls[index].getName().getValue());
      appendText(out, "=");
    } else {
      // No declaration names this value: its position does, in a form that
      // no parameter name can take.
      out.push_back({Fragment::Raw, (",~" + llvm::Twine(index) + "=").str()});
    }
    if (memo) {
      eachValue(memo->lookup(value));
      continue;
    }
    if (!collector)
      collector.emplace(parts);
    eachValue(*spellValue(value, parts, *collector));
  }
}

std::string Q::BROX::mangleParameterValues(GeneratorOpInterface generator,
                                           ArrayRef<TypedAttr> values,
                                           SpellingMemo *memo) {
  Fragments fragments;
  forEachNamedValue(generator, values, memo, fragments,
                    [&](const SpellingMemo::Entry &entry) {
                      fragments.push_back({Fragment::Raw, entry.written});
                    });
  return joinAndEncode(fragments);
}

size_t Q::BROX::getSpelledNameSize(
    GeneratorOpInterface generator, ArrayRef<TypedAttr> values,
    llvm::function_ref<size_t(StringRef)> spelledSizeOf, SpellingMemo *memo) {
  Fragments fragments;
  size_t size = 0;
  forEachNamedValue(
      generator, values, memo, fragments,
      [&](const SpellingMemo::Entry &entry) {
        size = addSaturating(size, entry.ownSize);
        for (const NamedInstance &instance : entry.instances) {
          size_t each = spelledSizeOf ? spelledSizeOf(instance.symbol) : 0;
          if (!each)
            each = instance.size;
          size_t all =
              instance.count > 1 &&
                      each > std::numeric_limits<size_t>::max() / instance.count
                  ? std::numeric_limits<size_t>::max()
                  : each * instance.count;
          size = addSaturating(size, all);
        }
      });
  for (const Fragment &fragment : fragments)
    size = addSaturating(size, getEscapedSize(fragment));
  return size;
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
