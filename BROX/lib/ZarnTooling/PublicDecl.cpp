//===- PublicDecl.cpp - The public view of a declaration ------------------===//

#include "BROX/ZarnTooling/PublicDecl.h"

#include "BROX/ZarnParser/AST/StabilityMarkers.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/FormatVariadic.h"

using namespace Q;

PublicDecl::~PublicDecl() = default;

std::string PublicDecl::getMarkdownDocString() const { return {}; }

std::string
PublicDecl::getFullMarkdownString(const ZarnParserContext &ctx) const {
  std::string text;
  llvm::raw_string_ostream os(text);
  os << llvm::formatv("### {0} `{1}`\n", getKindName(kind), name);
  std::string documentation = getMarkdownDocString();
  if (!documentation.empty())
    os << llvm::formatv("\n---\n\n###\n{0}\n", documentation);
  os << llvm::formatv("\n---\n\n###\n```zarn\n{0}\n```",
                      getDeclarationSnippet(ctx));
  return text;
}

llvm::StringRef Q::getKindName(PublicDecl::Kind kind) {
  switch (kind) {
  case PublicDecl::Kind::Alias:
    return "alias";
  case PublicDecl::Kind::Argument:
    return "argument";
  case PublicDecl::Kind::Function:
    return "function";
  case PublicDecl::Kind::Module:
    return "module";
  case PublicDecl::Kind::Package:
    return "package";
  case PublicDecl::Kind::Parameter:
    return "parameter";
  case PublicDecl::Kind::Struct:
    return "struct";
  case PublicDecl::Kind::StructField:
    return "field";
  case PublicDecl::Kind::Trait:
    return "trait";
  case PublicDecl::Kind::Variable:
    return "variable";
  }
  llvm::report_fatal_error("invalid kind");
}

void Q::dumpMarkdownDocumentationHeader(llvm::raw_ostream &os,
                                        llvm::StringRef summary,
                                        llvm::StringRef description) {
  if (!summary.empty())
    os << summary << "\n";
  if (!description.empty())
    os << "\n" << description << "\n";
}

llvm::json::Value Q::toJSONText(llvm::StringRef text) {
  if (llvm::json::isUTF8(text))
    return text.str();
  return llvm::json::fixUTF8(text);
}

StableInfo Q::computeStableInfo(BROX::LIT::StabilityDecoratorInterface op) {
  StableInfo info;
  for (mlir::Operation *scope = op->getParentOp(); scope;
       scope = scope->getParentOp()) {
    auto package = llvm::dyn_cast<BROX::LIT::PackageOp>(scope);
    if (package &&
        BROX::LIT::isPackageOptedIntoStabilityMarkers(package.getSymName())) {
      info.isStabilityTracked = true;
      break;
    }
  }
  if (op.getHasStableDecorator()) {
    info.isStable = true;
    if (mlir::StringAttr version = op.getStableSinceVersionAttr())
      info.sinceVersion = version.getValue().str();
  }
  return info;
}
