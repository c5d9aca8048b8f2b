//===- ImportPathCheck.cpp - The cells' modules on the path ---------------===//

#include "BROX/Interactive/ImportPathCheck.h"

#include "BROX/Support/ZarnConfig.h"
#include "BROX/ZarnParser/Modules/ModuleSearch.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/FileSystem.h"

using namespace kelvo;
namespace fs = llvm::sys::fs;
using ModuleSpec = Q::BROX::LIT::SharedState::ModuleSpec;

namespace {

/// Whether an import of `name` finds a module of that name in `folder`, as
/// the import search classifies its entries. A plain folder of that name is
/// a namespace only and holds none of the module's declarations.
bool holdsModule(llvm::StringRef folder, llvm::StringRef name) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::optional<ModuleSpec> spec = ModuleSpec::classify(it->path(), name);
    if (spec && spec->kind != ModuleSpec::Kind::Namespace)
      return true;
  }
  return false;
}

} // namespace

std::optional<std::string>
kelvo::findImportPathProblem(const SessionOptions &options) {
  Q::ErrorOr<Q::BROX::ZarnConfig> config = Q::BROX::ZarnConfig::open();
  if (!config)
    return std::nullopt; // the session reports the broken configuration
  llvm::SmallVector<std::string, 4> folders;
  config->getParserImportPaths(folders);
  if (folders.empty() && options.importPaths.empty())
    return std::string(
        "VANTREL_ZARN_QEL_IMPORT_PATH is not set, so no folder is searched "
        "for the modules 'std' and 'kelvo'; source etc/kelvo/env.sh of the "
        "installation, or set it to the folder that holds them");
  for (const std::string &folder : folders) {
    if (fs::is_directory(folder))
      continue;
    std::string problem = "VANTREL_ZARN_QEL_IMPORT_PATH names the folder '" +
                          folder +
                          "', which does not exist; set it to the folders "
                          "that hold the modules 'std' and 'kelvo'";
    llvm::SmallVector<llvm::StringRef, 4> pieces;
    llvm::StringRef(folder).split(pieces, ':', -1, /*KeepEmpty=*/false);
    if (pieces.size() > 1)
      problem += ", separated by ',' (not ':')";
    return problem;
  }
  // Folders the session adds of its own are searched too, but only the
  // variable's can be named.
  if (folders.empty())
    return std::nullopt;
  llvm::SmallVector<std::string, 4> searched(folders.begin(), folders.end());
  searched.append(options.importPaths.begin(), options.importPaths.end());
  for (llvm::StringRef name : {"std", "kelvo"}) {
    if (llvm::any_of(searched, [&](const std::string &folder) {
          return holdsModule(folder, name);
        }))
      continue;
    std::string problem = "VANTREL_ZARN_QEL_IMPORT_PATH names ";
    if (folders.size() == 1) {
      problem += "the folder '" + folders.front() +
                 "', which holds no module '" + name.str() + "'";
    } else {
      problem += "the folders ";
      for (size_t i = 0; i < folders.size(); ++i)
        problem += (i ? ", '" : "'") + folders[i] + "'";
      problem += ", none of which holds a module '" + name.str() + "'";
    }
    problem += "; set it to the folders that hold the modules 'std' and "
               "'kelvo'";
    return problem;
  }
  return std::nullopt;
}
