//===- PublicFields.cpp - Public struct fields ----------------------------===//

#include "BROX/ZarnTooling/PublicFields.h"

#include "BROX/ZarnTooling/DocSections.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/AST/SignatureModel.h"

#include "Dialect/LIT/IR/LITOps.h"

#include "llvm/Support/ErrorHandling.h"

using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::LIT;

PublicStructFieldDecl::PublicStructFieldDecl(ZarnASTDeclRef decl)
    : PublicDecl(Kind::StructField,
                 decl.getName().value_or(llvm::StringRef())) {
  auto field = llvm::dyn_cast_if_present<StructFieldOp>(decl.getIfOperation());
  if (!field)
    llvm::report_fatal_error("a public field needs a lit.struct.field");
  ASTTypePrinterContext printer;
  printer.sharedState = decl.getShared();
  typeText = ASTType(field.getType()).getAsString(printer);
  if (std::optional<DocString> doc = getParsedDocString(*decl.get())) {
    summary = doc->getSummary();
    description = DocString::formatDescription(doc->getDescription());
  }
}

std::string
PublicStructFieldDecl::getDeclarationSnippet(const ZarnParserContext &) const {
  std::string text = "var ";
  llvm::raw_string_ostream os(text);
  dumpIdentifierWithType(os, getName(), typeText, VariadicKind::not_vararg,
                         /*omitType=*/false);
  return text;
}

std::string PublicStructFieldDecl::getMarkdownDocString() const {
  std::string text;
  llvm::raw_string_ostream os(text);
  dumpMarkdownDocumentationHeader(os, summary, description);
  return text;
}

llvm::json::Object
PublicStructFieldDecl::toJSON(const ZarnParserContext &) const {
  return llvm::json::Object{{"description", toJSONText(description)},
                            {"kind", getKindName(getKind())},
                            {"name", toJSONText(getName())},
                            {"summary", toJSONText(summary)},
                            {"type", toJSONText(typeText)}};
}
