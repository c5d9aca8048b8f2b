//===- DataLayout.cpp - Parsing LLVM data layout strings ------------------===//
//
// Reads the specifiers that size and align values; the ones that only matter
// to LLVM's code generator are skipped, anything unknown is an error.
//
//===----------------------------------------------------------------------===//

#include "Dialect/Q/IR/DataLayout.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/MathExtras.h"

#include <algorithm>
#include <optional>

using namespace Q;

namespace {

/// A piece of text cut at the first separator; `tail` is absent when there
/// was none.
struct Split {
  llvm::StringRef head;
  std::optional<llvm::StringRef> tail;
};

// Cuts at the first separator only, so a caller that wants later fields splits the tail again:
// "p:64:64" gives "p" and "64:64". A nonempty text never yields an empty head or an empty tail,
// and parse relies on that when it looks at the first letter of a token.
ErrorOr<Split> checkedSplit(llvm::StringRef text, char separator) {
  size_t position = text.find(separator);
  if (position == llvm::StringRef::npos)
    return Split{text, std::nullopt};
  // Tested before the empty-head case, so a text that is just the separator is reported as
  // trailing.
  if (position + 1 == text.size())
    return Error("trailing separator in datalayout string");
  if (position == 0)
    return Error("expected token before separator in data layout string");
  return Split{text.take_front(position), text.drop_front(position + 1)};
}

ErrorOr<int32_t> getInt(llvm::StringRef text) {
  int32_t value;
  // getAsInteger takes an optional '-' and decimal digits only, and refuses
  // overflow.
  if (text.getAsInteger(10, value))
    return Error("not an integer");
  return value;
}

ErrorOr<int32_t> getIntInBytes(llvm::StringRef text) {
  ErrorOr<int32_t> bits = getInt(text);
  if (!bits)
    return bits.takeError();
  // 64 bits become 8 bytes and 12 bits are refused. Zero and negative multiples of 8 pass, so
  // callers check the sign and the power of two themselves.
  if (*bits % 8 != 0)
    return Error("number of bits must be a byte width multiple");
  return *bits / 8;
}

/// The number after a specifier's letter; a bare letter means 0.
ErrorOr<int32_t> getLetterSuffix(llvm::StringRef specifier) {
  // "p:64:64" therefore names address space 0, and "p1:32:32" goes on to read the 1.
  if (specifier.size() == 1)
    return 0;
  return getInt(specifier.drop_front());
}

/// The ABI alignment in bytes from the fields "abi[:pref]"; the preferred
/// alignment is not read.
ErrorOr<int32_t> getABIAlignField(llvm::StringRef fields) {
  ErrorOr<Split> abiField = checkedSplit(fields, ':');
  if (!abiField)
    return abiField.takeError();
  return getIntInBytes(abiField->head);
}

/// The first entry of `table` whose width is not below `bitWidth`.
template <typename TableT> auto findWidth(TableT &table, int32_t bitWidth) {
  return llvm::lower_bound(table, bitWidth,
                           [](const DataLayout::AlignEntry &entry,
                              int32_t width) { return entry.first < width; });
}

void setABIAlignment(DataLayout::AlignTable &table, int32_t bitWidth,
                     int32_t abiAlign) {
  // Inserting at the lower bound keeps the table sorted with one entry per width, which the binary
  // search in findWidth depends on. With entries for 16 and 32, a width of 24 goes between them; a
  // width already present is overwritten, so the last specifier for it wins.
  auto *it = findWidth(table, bitWidth);
  if (it != table.end() && it->first == bitWidth)
    it->second = abiAlign;
  else
    table.insert(it, {bitWidth, abiAlign});
}

bool isPowerOf2(int32_t value) {
  // The sign test has to come first: the smallest int32_t, cast to unsigned, is 0x80000000, which
  // has a single bit set.
  return value > 0 && llvm::isPowerOf2_32(static_cast<uint32_t>(value));
}

} // namespace

DataLayout::DataLayout() : pointerLayouts(16) {}

DataLayout::DataLayout(llvm::StringRef layoutString)
    : intAbiAlign({{1, 1}, {8, 1}, {16, 2}, {32, 4}, {64, 4}}),
      floatAbiAlign({{16, 2}, {32, 4}, {64, 8}, {128, 16}}),
      vectorAbiAlign({{64, 8}, {128, 16}}), layoutString(layoutString.str()),
      pointerLayouts(16) {
  // The pair holds a width in bits and an ABI alignment in bytes, the units parsePointer stores.
  // Like the tables above, it is a default that stays in force unless the string overrides it.
  pointerLayouts[0] = {64, 8};
}

ErrorOr<DataLayout> DataLayout::parse(llvm::StringRef layoutString) {
  // The constructor fills in the defaults and keeps the text; parse then overwrites single
  // entries. If it fails midway, the partly updated layout is dropped and only the error is
  // returned.
  DataLayout layout(layoutString);
  if (ErrorOrSuccess parsed = layout.parse(); !parsed)
    return parsed.takeError();
  return layout;
}

ErrorOrSuccess DataLayout::parse() {
  // Shared by the integer, float and vector specifiers, which differ only in the table they
  // update. "i64:64:128" turns into width 64 with an alignment of 8 bytes, replacing the default
  // of 4; the 128 is ignored.
  auto parseAlignment =
      [&](char letter, llvm::StringRef specifier,
          std::optional<llvm::StringRef> fields) -> ErrorOrSuccess {
    ErrorOr<int32_t> bitWidth = getLetterSuffix(specifier);
    if (!bitWidth)
      return bitWidth.takeError();
    if (!fields)
      return Error("missing alignment specification");
    ErrorOr<int32_t> abiAlign = getABIAlignField(*fields);
    if (!abiAlign)
      return abiAlign.takeError();
    // Zero would also fail the power-of-two test; testing it first gives it a message of its own.
    if (*abiAlign == 0)
      return Error("ABI alignment specification cannot be zero");
    if (!isPowerOf2(*abiAlign))
      return Error("ABI alignment must be a power of 2");
    // The alignment is in bytes by now, so "i8:8" passes and "i8:16" is refused.
    if (letter == 'i' && *bitWidth == 8 && *abiAlign != 1)
      return Error("i8 must be naturally aligned");
    AlignTable &table = letter == 'i'   ? intAbiAlign
                        : letter == 'f' ? floatAbiAlign
                                        : vectorAbiAlign;
    setABIAlignment(table, *bitWidth, *abiAlign);
    return SuccessType();
  };

  // Takes "p1:32:32:64" apart in two cuts: address space 1 from the specifier, size "32" from the
  // first field, then an alignment of 4 bytes from "32:64". The size and the ABI alignment are
  // both required.
  auto parsePointer =
      [&](llvm::StringRef specifier,
          std::optional<llvm::StringRef> fields) -> ErrorOrSuccess {
    ErrorOr<int32_t> addrSpace = getLetterSuffix(specifier);
    if (!addrSpace)
      return addrSpace.takeError();
    // The table grows to the address space named, so it must stay small.
    if (*addrSpace < 0 || *addrSpace > kMaxAddressSpace)
      return Error("pointer address space must be between 0 and 65535");
    if (!fields)
      return Error("missing pointer size specification");
    ErrorOr<Split> sizeField = checkedSplit(*fields, ':');
    if (!sizeField)
      return sizeField.takeError();
    ErrorOr<int32_t> bitWidth = getInt(sizeField->head);
    if (!bitWidth)
      return bitWidth.takeError();
    if (*bitWidth == 0)
      return Error("invalid pointer size of 0 bytes");
    if (!sizeField->tail)
      return Error("missing pointer ABI alignment specification");
    ErrorOr<int32_t> abiAlign = getABIAlignField(*sizeField->tail);
    if (!abiAlign)
      return abiAlign.takeError();
    if (!isPowerOf2(*abiAlign))
      return Error("pointer ABI alignment must be a power of 2");
    // The table only grows, so naming a low address space after a high one keeps the entries
    // already read. "p20:32:32" extends 16 entries to 21, and the ones between are
    // value-initialized.
    if (pointerLayouts.size() <= static_cast<size_t>(*addrSpace))
      pointerLayouts.resize(*addrSpace + 1);
    pointerLayouts[*addrSpace] = {*bitWidth, *abiAlign};
    return SuccessType();
  };

  auto parseToken = [&](llvm::StringRef token) -> ErrorOrSuccess {
    ErrorOr<Split> parts = checkedSplit(token, ':');
    if (!parts)
      return parts.takeError();
    llvm::StringRef specifier = parts->head;
    // front() needs a nonempty specifier; parse returns early for an empty string, and
    // checkedSplit yields no empty pieces for the rest.
    switch (char letter = specifier.front()) {
    case 'E':
      littleEndian = false;
      return SuccessType();
    case 'e':
      littleEndian = true;
      return SuccessType();
    case 'A': {
      // The number is mandatory here: getInt fails on the empty text a bare "A" leaves, whereas
      // getLetterSuffix would have read it as 0.
      ErrorOr<int32_t> addrSpace = getInt(specifier.drop_front());
      if (!addrSpace)
        return addrSpace.takeError();
      allocaAddrSpace = *addrSpace;
      return SuccessType();
    }
    case 'i':
    case 'f':
    case 'v':
      return parseAlignment(letter, specifier, parts->tail);
    case 'p':
      return parsePointer(specifier, parts->tail);
    // Only LLVM's code generator needs these.
    case 'F':
    case 'G':
    case 'P':
    case 'S':
    case 'a':
    case 'm':
    case 'n':
      return SuccessType();
    default:
      return Error("unknown specifier in data layout string");
    }
  };

  // The pieces are views into the `layoutString` member, so that member must not change while the
  // loop runs.
  std::optional<llvm::StringRef> rest = llvm::StringRef(layoutString);
  if (rest->empty())
    return SuccessType();
  // Each round handles one token and moves on to the tail, which is absent after the last one.
  // "e-p:64:64-i64:64" takes three rounds, and a doubled '-' fails as an empty token.
  while (rest) {
    ErrorOr<Split> token = checkedSplit(*rest, '-');
    if (!token)
      return token.takeError();
    if (ErrorOrSuccess parsed = parseToken(token->head); !parsed)
      return parsed;
    rest = token->tail;
  }
  return SuccessType();
}

int32_t DataLayout::getIntegerABIAlign(int32_t bitWidth) const {
  assert(!intAbiAlign.empty() && "data layout has no integer alignments");
  // A width without an entry takes the alignment of the next wider one, and a width beyond the
  // table takes that of the widest. With the default table, i24 uses the entry for 32 and gets 4
  // bytes; i128 uses the entry for 64 and also gets 4.
  const auto *it = findWidth(intAbiAlign, bitWidth);
  if (it == intAbiAlign.end())
    return intAbiAlign.back().second;
  return it->second;
}

int32_t DataLayout::getFloatABIAlign(int32_t bitWidth) const {
  assert(bitWidth > 0 && "float width must be positive");
  // Unlike integers, floats use only an exact match. Otherwise the size in bytes is rounded up to
  // a power of two: 80 bits are 10 bytes, which gives an alignment of 16.
  const auto *it = findWidth(floatAbiAlign, bitWidth);
  if (it != floatAbiAlign.end() && it->first == bitWidth)
    return it->second;
  return static_cast<int32_t>(
      llvm::PowerOf2Ceil(llvm::divideCeil(static_cast<uint32_t>(bitWidth), 8)));
}

// The order must follow the values of llvm::Reloc::Model, because both functions below convert
// between name and enumerator by position.
static constexpr llvm::StringLiteral relocationModelNames[] = {
    "static", "pic", "dynamic-no-pic", "ropi", "rwpi", "ropi-rwpi"};

llvm::StringRef Q::stringifyRelocationModel(llvm::Reloc::Model model) {
  auto index = static_cast<size_t>(model);
  // A value outside the table can't come from text, so it ends the process, while an unknown name
  // in symbolizeRelocationModel is returned as an error.
  if (index >= std::size(relocationModelNames))
    llvm::report_fatal_error("invalid relocation model");
  return relocationModelNames[index];
}

ErrorOr<llvm::Reloc::Model> Q::symbolizeRelocationModel(llvm::StringRef name) {
  const auto *it = llvm::find(relocationModelNames, name);
  if (it == std::end(relocationModelNames))
    return Error("invalid relocation-model '" + name +
                 "', expected one of: `static`, `pic`, `dynamic-no-pic`, "
                 "`ropi`, `rwpi`, or `ropi-rwpi`");
  return static_cast<llvm::Reloc::Model>(it - std::begin(relocationModelNames));
}
