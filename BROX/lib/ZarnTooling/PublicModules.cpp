//===- PublicModules.cpp - Public modules and packages --------------------===//

#include "BROX/ZarnTooling/PublicModules.h"

#include "BROX/ZarnTooling/PublicAliases.h"
#include "BROX/ZarnTooling/PublicFunctions.h"
#include "BROX/ZarnTooling/PublicStructs.h"
#include "BROX/ZarnTooling/PublicTraits.h"
#include "BROX/ZarnTooling/ZarnParserContext.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Parse/DocStrings.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/LIT/IR/LITOps.h"

#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::LIT;

//===----------------------------------------------------------------------===//
// Modules and packages
//===----------------------------------------------------------------------===//

// Modules and packages separate no sections: their doc string is a summary
// and one description text.
PublicNamespaceDecl::PublicNamespaceDecl(Kind kind, ZarnASTDeclRef declRef)
    : PublicDecl(kind, declRef.getName().value_or("")), declRef(declRef) {
  DocStringAttr attr = declRef->getDocString();
  if (!attr)
    return;
  DocString doc(attr);
  summary = doc.getSummary();
  description = DocString::formatDescription(doc.getDescription());
}

PublicNamespaceDecl::~PublicNamespaceDecl() = default;

std::string
PublicNamespaceDecl::getDeclarationSnippet(const ZarnParserContext &) const {
  return {};
}

std::string PublicNamespaceDecl::getMarkdownDocString() const {
  std::string text;
  llvm::raw_string_ostream os(text);
  dumpMarkdownDocumentationHeader(os, summary, description);
  return text;
}

//===----------------------------------------------------------------------===//
// Modules
//===----------------------------------------------------------------------===//

PublicModuleDecl::PublicModuleDecl(ZarnASTDeclRef declRef)
    : PublicNamespaceDecl(Kind::Module, declRef) {}

/// The JSON objects of `decls`, in order.
template <typename T>
static llvm::json::Array toCompleteJSON(const ZarnParserContext &ctx,
                                        llvm::ArrayRef<T> decls) {
  llvm::json::Array array;
  for (const T &decl : decls)
    array.push_back(decl.toJSON(ctx));
  return array;
}

llvm::json::Object
PublicModuleDecl::toJSON(const ZarnParserContext &ctx) const {
  auto aliases =
      extractChildDecls<PublicAliasDecl, AliasDeclOp>(*declRef.get());
  auto structs =
      extractChildDecls<PublicStructDecl, StructDeclOp>(*declRef.get());
  auto traits = extractChildDecls<PublicTraitDecl, TraitDeclOp>(*declRef.get());
  llvm::json::Array setList = FunctionDeclOverloadSet::toJSONArray(
      ctx, extractChildDecls<PublicFunctionDecl, FnOp>(*declRef.get()));
  return llvm::json::Object{
      {"aliases", toJSONArray(ctx, aliases)},
      {"description", toJSONText(description)},
      {"functions", std::move(setList)},
      {"kind", getKindName(getKind())},
      {"name", toJSONText(getName())},
      {"structs", toCompleteJSON<PublicStructDecl>(ctx, structs)},
      {"traits", toCompleteJSON<PublicTraitDecl>(ctx, traits)},
      {"summary", toJSONText(summary)},
  };
}

//===----------------------------------------------------------------------===//
// Packages
//===----------------------------------------------------------------------===//

PublicPackageDecl::PublicPackageDecl(ZarnASTDeclRef declRef)
    : PublicNamespaceDecl(Kind::Package, declRef) {}

/// The public form of `decl`, which must be of class `T`.
template <typename T> static T makeChild(ASTDecl *decl) {
  std::unique_ptr<PublicDecl> made = ZarnASTDeclRef(decl).getDecl();
  if (!made || !T::classof(made.get()))
    llvm::report_fatal_error("a package member has no public form of its kind");
  return static_cast<const T &>(*made);
}

llvm::json::Object
PublicPackageDecl::toJSON(const ZarnParserContext &ctx) const {
  llvm::SmallVector<PublicModuleDecl, 2> modules;
  llvm::SmallVector<PublicPackageDecl, 2> packages;
  if (auto package =
          llvm::dyn_cast_if_present<PackageOp>(declRef.getIfOperation())) {
    for (ASTDecl *child : ctx.getSharedState().getNestedModuleDecls(package)) {
      ZarnASTDeclRef childRef(child);
      if (shouldHideDeclInDocGen(*child, childRef.getName().value_or("")) ||
          child->getParent() != declRef.get() || !child->getOp())
        continue;
      if (llvm::isa<FileModuleOp>(child->getOp()))
        modules.push_back(makeChild<PublicModuleDecl>(child));
      else if (llvm::isa<PackageOp>(child->getOp()))
        packages.push_back(makeChild<PublicPackageDecl>(child));
    }
  }
  sortChildDecls(modules);
  sortChildDecls(packages);
  return llvm::json::Object{
      {"description", toJSONText(description)},
      {"kind", getKindName(getKind())},
      {"name", toJSONText(getName())},
      {"summary", toJSONText(summary)},
      {"modules", toCompleteJSON<PublicModuleDecl>(ctx, modules)},
      {"packages", toCompleteJSON<PublicPackageDecl>(ctx, packages)},
  };
}
