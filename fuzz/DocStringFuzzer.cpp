//===- DocStringFuzzer.cpp - Doc-string parsing, formatting and checks ----===//
//
// The input is a doc string's text, parsed, formatted and checked against
// fixed signatures: a function of arguments a and b with parameters T
// (inferred) and n, with results, that throws, so that every section is
// asked for; a struct and an alias with the same parameters; and a trait or
// field, whose summary alone is checked. The description must view the
// text, and every reported place must lie in it.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "BROX/ZarnParser/DocStrings.h"

#include "llvm/Support/ErrorHandling.h"

using namespace Q::BROX::LIT;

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
