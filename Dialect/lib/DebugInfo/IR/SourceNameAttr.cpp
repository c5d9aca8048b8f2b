//===- SourceNameAttr.cpp - Source-level names ----------------------------===//
//
// The textual syntax of source names and their compact encoding. The
// encoding is read by tools outside the compiler, so its every character is
// fixed.
//
//===----------------------------------------------------------------------===//

#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"

#include "Dialect/DebugInfo/IR/DebugInfoDialect.h"

#include "mlir/IR/DialectImplementation.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/raw_ostream.h"

using namespace mlir;
using namespace Q::DebugInfo;

namespace {

/// ASCII letters, digits and '_' only (the C locale's classification: no
/// byte of 0x80 or above qualifies). The empty text qualifies.
bool isPlainIdentifier(StringRef text) {
  return llvm::all_of(text, [](char c) {
    return llvm::isAlnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

/// A text as is when it is a plain identifier, else between backquotes,
/// unescaped.
void writeIdentifier(llvm::raw_ostream &os, StringRef text) {
  // One character outside the plain set quotes the whole text: a_1 is written bare, while a+b
  // comes out between backquotes. An empty text is written as nothing at all.
  if (isPlainIdentifier(text))
    os << text;
  else
    os << '`' << text << '`';
}

// Writes the elements with a bare comma between them, without a space, through the caller's
// element writer. The textual form in print separates with a comma and a space instead, so the two
// must not share a helper.
template <typename T, typename WriteFn>
void writeList(llvm::raw_ostream &os, ArrayRef<T> elements, StringRef open,
               StringRef close, WriteFn &&write) {
  // An empty list leaves no trace, not even its punctuation.
  if (elements.empty())
    return;
  os << open;
  llvm::interleave(elements, os, write, ",");
  os << close;
}

// Accepts a nested name either in the short form that print emits, starting at its '<', or as a
// full attribute with its dialect prefix. The short form goes back through SourceNameAttr::parse,
// so names nest to any depth.
FailureOr<SourceNameAttr> parseNested(AsmParser &parser) {
  SourceNameAttr nested;
  if (failed(parser.parseCustomAttributeWithFallback(nested)))
    return failure();
  return nested;
}

/// Reads the elements of a list whose opening punctuation was read, up to
/// and with `parseClose`. Every list holds at least one element.
template <typename T, typename ParseElementFn, typename ParseCloseFn>
LogicalResult parseListBody(AsmParser &parser, StringRef parameter,
                            StringRef cppType, SmallVectorImpl<T> &elements,
                            ParseElementFn &&parseElement,
                            ParseCloseFn &&parseClose) {
  // The body runs before any test for a comma, so an empty pair of brackets fails on its missing
  // element, and so does a trailing comma.
  do {
    FailureOr<T> element = parseElement();
    if (failed(element))
      return parser.emitError(parser.getCurrentLocation())
             << "failed to parse SourceNameAttr parameter '" << parameter
             << "' which is to be a `" << cppType << "`";
    elements.push_back(*element);
  } while (succeeded(parser.parseOptionalComma()));
  return parseClose();
}

} // namespace

// Writes the outermost ancestor first by recursing into the parent before anything of its own. A
// name f in parent m with one argument type i, all of unknown kind, gives m::f(i).
void SourceNameAttr::encode(llvm::raw_ostream &os) const {
  if (SourceNameAttr parent = getParent()) {
    parent.encode(os);
    os << "::";
  }
  // The kind follows the parent's prefix and stands directly before the name it belongs to; an
  // unknown kind writes nothing.
  if (getKind() != SourceNameKind::unknown)
    os << stringifySourceNameKind(getKind()) << ' ';
  writeIdentifier(os, getName().getValue());
  // Elements are encoded in full, with their own parents, kinds and lists.
  auto encodeName = [&](SourceNameAttr name) { name.encode(os); };
  writeList(os, getParamTypes(), "[", "]", encodeName);
  writeList(os, getArgTypes(), "(", ")", encodeName);
  // Parameter values are strings, not names, so they take only the quoting rule: 4 stays bare, -1
  // gets backquotes.
  writeList(os, getParamValues(), "<", ">",
            [&](StringAttr value) { writeIdentifier(os, value.getValue()); });
  writeList(os, getDecorators(), " @[", "]", encodeName);
}

StringAttr SourceNameAttr::encode() const {
  std::string text;
  llvm::raw_string_ostream os(text);
  encode(os);
  // The string stream is unbuffered, so text is complete here without a flush.
  return StringAttr::get(getContext(), text);
}

// Must stay in step with parse, which reads the parts in exactly this order. Unlike in the
// encoding, the parent comes last: the name that encodes as m::f(i) prints as <"f"(<"i">) from
// <"m">>.
void SourceNameAttr::print(AsmPrinter &printer) const {
  llvm::raw_ostream &os = printer.getStream();
  os << '<';
  if (getKind() != SourceNameKind::unknown)
    os << '(' << stringifySourceNameKind(getKind()) << ')';
  printer.printAttribute(getName());
  auto printNames = [&](ArrayRef<SourceNameAttr> names, StringRef open,
                        StringRef close) {
    // Printing empty brackets would yield text that parse rejects, since its lists need at least
    // one element.
    if (names.empty())
      return;
    os << open;
    llvm::interleaveComma(names, os, [&](SourceNameAttr name) {
      printer.printStrippedAttrOrType(name);
    });
    os << close;
  };
  printNames(getParamTypes(), "[", "]");
  printNames(getArgTypes(), "(", ")");
  if (!getParamValues().empty()) {
    os << '<';
    llvm::interleaveComma(getParamValues(), os, [&](StringAttr value) {
      printer.printAttribute(value);
    });
    os << '>';
  }
  printNames(getDecorators(), " decorators<", ">");
  if (SourceNameAttr parent = getParent()) {
    os << " from ";
    printer.printStrippedAttrOrType(parent);
  }
  os << '>';
}

Attribute SourceNameAttr::parse(AsmParser &parser, Type) {
  MLIRContext *context = parser.getContext();
  // Returns a null attribute so that a failing step can report and leave parse in one statement.
  auto fieldError = [&](StringRef parameter, StringRef cppType) {
    parser.emitError(parser.getCurrentLocation())
        << "failed to parse SourceNameAttr parameter '" << parameter
        << "' which is to be a `" << cppType << "`";
    return Attribute();
  };

  if (failed(parser.parseLess()))
    return {};

  SourceNameKind kind = SourceNameKind::unknown;
  // A parenthesis here can only open the kind, because argument types come after the name. Without
  // one the kind stays unknown, which is what print leaves out.
  if (succeeded(parser.parseOptionalLParen())) {
    FailureOr<SourceNameKind> parsedKind =
        FieldParser<SourceNameKind>::parse(parser);
    if (failed(parsedKind))
      return fieldError("kind", "SourceNameKind");
    kind = *parsedKind;
    if (failed(parser.parseRParen()))
      return {};
  }

  StringAttr name;
  if (failed(parser.parseAttribute(name)))
    return fieldError("name", "StringAttr");

  auto parseName = [&] { return parseNested(parser); };
  SmallVector<SourceNameAttr> paramTypes, argTypes, decorators;
  SmallVector<StringAttr> paramValues;
  // The list body is read only once its opening bracket has been consumed; a missing list just
  // leaves its vector empty. The same holds for the lists below, and since each is tried once, in
  // this order, a list out of place ends in an error.
  if (succeeded(parser.parseOptionalLSquare()) &&
      failed(parseListBody(parser, "paramTypes",
                           "::llvm::ArrayRef<SourceNameAttr>", paramTypes,
                           parseName, [&] { return parser.parseRSquare(); })))
    return {};
  if (succeeded(parser.parseOptionalLParen()) &&
      failed(parseListBody(parser, "argTypes",
                           "::llvm::ArrayRef<SourceNameAttr>", argTypes,
                           parseName, [&] { return parser.parseRParen(); })))
    return {};
  if (succeeded(parser.parseOptionalLess()) &&
      failed(parseListBody(
          parser, "paramValues", "::llvm::ArrayRef<StringAttr>", paramValues,
          [&]() -> FailureOr<StringAttr> {
            StringAttr value;
            if (failed(parser.parseAttribute(value)))
              return failure();
            return value;
          },
          [&] { return parser.parseGreater(); })))
    return {};
  if (succeeded(parser.parseOptionalKeyword("decorators")) &&
      (failed(parser.parseLess()) ||
       failed(parseListBody(parser, "decorators",
                            "::llvm::ArrayRef<SourceNameAttr>", decorators,
                            parseName, [&] { return parser.parseGreater(); }))))
    return {};

  SourceNameAttr parent;
  // The nested parse consumes the parent's own closing '>', so the one expected afterwards belongs
  // to this name. Without the keyword the parent stays null, marking an outermost name.
  if (succeeded(parser.parseOptionalKeyword("from"))) {
    FailureOr<SourceNameAttr> parsedParent = parseNested(parser);
    if (failed(parsedParent))
      return fieldError("parent", "SourceNameAttr");
    parent = *parsedParent;
  }

  if (failed(parser.parseGreater()))
    return {};
  // The argument order differs from the textual order: parent and kind go between the parameter
  // values and the decorators.
  return get(context, name, paramTypes, argTypes, paramValues, parent, kind,
             decorators);
}
