//===- DocStringFuzzer.cpp - Doc-string parsing, formatting and checks ----===//
//
// The input is a doc string's text, parsed, formatted and checked against
// fixed signatures: a function of arguments a and b with parameters T
// (inferred) and n, with results, that throws, so that every section is
// asked for; a struct and an alias with the same parameters; and a trait or
// field, whose summary alone is checked. The description must view the
// text, and every reported place must lie in it.
//
// The description lines are then taken apart into sections as the public
// declarations of a function, an alias and a struct do, and each section
// parser is started on every line: cursors stay in bounds, what is made
// holds no more than the lines, and every text reaches JSON as UTF-8.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "BROX/ZarnTooling/DocSections.h"
#include "BROX/ZarnTooling/ZarnParserContext.h"

#include "BROX/ZarnParser/Parse/DocStrings.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "mlir/IR/MLIRContext.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/SourceMgr.h"

using namespace Q::BROX::LIT;

namespace {

/// The parser context the public declarations are made in, once: they read
/// no declaration here, so nothing accumulates in it.
Q::ZarnParserContext &getParserContext() {
  static mlir::MLIRContext context;
  static llvm::SourceMgr sourceMgr;
  static ParserConfig config = [] {
    ParserConfig made;
    made.context = &context;
    made.enableBuiltins = false;
    return made;
  }();
  static Q::ZarnParserContext parser(sourceMgr, config);
  return parser;
}

void requireJSONText(llvm::StringRef text) {
  llvm::json::Value value = Q::toJSONText(text);
  if (!llvm::json::isUTF8(*value.getAsString()))
    llvm::report_fatal_error("a text reached JSON as no UTF-8");
}

/// The sections of `lines` as a function (with or without a result and
/// raising), an alias and a struct take them, and each parser on its own
/// from every line.
void checkSections(llvm::ArrayRef<llvm::StringRef> lines, size_t bound) {
  Q::ZarnParserContext &parser = getParserContext();
  SharedState &state = parser.getSharedState();
  llvm::SmallVector<Q::PublicArgumentDecl, 2> arguments;
  llvm::SmallVector<Q::PublicParameterDecl, 2> parameters;
  for (const char *name : {"a", "b"}) {
    Q::BROX::ArgumentInfo info;
    info.name = name;
    arguments.emplace_back(std::move(info), state, nullptr);
  }
  for (const char *name : {"T", "n"}) {
    Q::BROX::ParameterInfo info;
    info.name = name;
    parameters.emplace_back(std::move(info), state, nullptr);
  }
  std::string returns, constraints, raises;
  for (int shape = 0; shape < 4; ++shape) {
    Q::DocSectionTargets targets;
    targets.parameters = llvm::MutableArrayRef(parameters);
    if (shape < 2) {
      targets.isFunction = true;
      targets.arguments = llvm::MutableArrayRef(arguments);
      targets.constraints = &constraints;
      if (shape == 0)
        targets.returns = &returns, targets.raises = &raises;
    } else if (shape == 2) {
      targets.constraints = &constraints;
    }
    std::string description = Q::applyDocStringSections(lines, targets);
    for (const std::string *made :
         {&description, &returns, &constraints, &raises}) {
      if (made->size() > bound)
        llvm::report_fatal_error("a section grew past its lines");
      requireJSONText(*made);
    }
  }
  for (const Q::PublicArgumentDecl &argument : arguments) {
    if (argument.getDescription().size() > bound)
      llvm::report_fatal_error("an entry grew past its lines");
    (void)llvm::json::Value(argument.toJSON(parser));
  }
  for (const Q::PublicParameterDecl &parameter : parameters)
    (void)llvm::json::Value(parameter.toJSON(parser));

  uint64_t end = lines.size();
  for (uint64_t start = 0; start <= end; ++start) {
    uint64_t cursor = start;
    std::string text = Q::parseDocStringSection(lines, cursor, end);
    if (cursor < start || (start < end && cursor >= end) ||
        (start >= end && cursor != start) || text.size() > bound)
      llvm::report_fatal_error("a free-text section left its lines");
    cursor = start;
    llvm::SmallVector<std::string> out;
    Q::maybeParseDocStringAdHocSection(out, lines, cursor, end);
    if (cursor < start || (start < end && cursor > end))
      llvm::report_fatal_error("an informal section left its lines");
    if (start < end) {
      cursor = start;
      Q::augmentDeclsWithDocumentation(lines, cursor, end,
                                       llvm::MutableArrayRef(parameters));
      if (cursor <= start || cursor > end)
        llvm::report_fatal_error("an entry list left its lines");
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  llvm::StringRef text = Q::Fuzz::asText(data, size);
  DocString doc(text);
  for (llvm::StringRef line : doc.getDescription())
    if (line.begin() < text.begin() || line.end() > text.end())
      llvm::report_fatal_error("a description line lies outside the text");
  std::string formatted = DocString::formatDescription(doc.getDescription());
  size_t described = 0;
  for (llvm::StringRef line : doc.getDescription())
    described += line.size() + 1;
  if (formatted.size() > described)
    llvm::report_fatal_error("formatting grew the description");
  checkSections(doc.getDescription(), described);

  DocStringSubject function;
  function.kind = DocStringSubject::Kind::function;
  function.arguments = {"a", "b"};
  function.hasResults = function.throws = true;
  DocStringSubject subjects[] = {function, {}, {}, {}};
  subjects[1].kind = DocStringSubject::Kind::structDecl;
  subjects[2].kind = DocStringSubject::Kind::alias;
  for (DocStringSubject &subject : subjects) {
    if (subject.kind != DocStringSubject::Kind::other) {
      subject.parameters = {"T", "n"};
      subject.inferredParameters = {"T"};
    }
    subject.requiresDocString = subject.diagnoseMissing = true;
    checkDocString(text, subject, [&](DocStringFinding &&finding) {
      if (finding.message.empty())
        llvm::report_fatal_error("a finding without a message");
      if ((finding.offset && *finding.offset >= text.size()) ||
          (finding.noteOffset && *finding.noteOffset >= text.size()) ||
          (finding.fixItOffset && *finding.fixItOffset > text.size()))
        llvm::report_fatal_error("a finding outside the text");
    });
  }
  return 0;
}
