//===- TargetListings.cpp - What `build` can target -----------------------===//

#include "BROX/ZarnDriver/TargetListings.h"

#include "BROX/Compiler/TargetBackend.h"
#include "Support/MArchTarget/TargetTraits.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/MC/TargetRegistry.h"
#include "llvm/TargetParser/Triple.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

using namespace Q;

// Prints what a build can target: the registered LLVM targets, the accelerator architectures, and
// one resolved target configuration. The target listing walks LLVM's registry and keeps an entry
// only if the backend registry finds a backend for its triple, so the targets have to be
// initialized before the loop. The accelerator listing has one form that takes traits and a
// stream, and one that feeds it the registered traits and standard output. The effective target is
// written as command-line options, its triple passing through normalizeTriple. Both int-returning
// functions return 0 in every case, even for an empty list.
int Q::printSupportedTargets() {
  // The listings only ask about the architectures code is generated for.
  BROX::initializeGeneratedTargets();
  std::vector<std::pair<std::string, std::string>> targets;
  for (const llvm::Target &target : llvm::TargetRegistry::targets()) {
    // Registry names are LLVM's spellings ("x86-64"), which the triple
    // parser alone does not know.
    llvm::Triple triple;
    llvm::Triple::ArchType arch =
        llvm::Triple::getArchTypeForLLVMName(target.getName());
    if (arch != llvm::Triple::UnknownArch)
      triple.setArch(arch);
    else
      triple.setArchName(target.getName());
    ErrorOr<const BROX::TargetBackend *> backend =
        BROX::TargetBackendRegistry::get().lookup(triple);
    // A failed lookup is not an error here: it means no backend takes this architecture, so the
    // entry is left out.
    if (!backend)
      continue;
    targets.emplace_back(target.getName(), target.getShortDescription());
  }
  // Pairs compare by name first, so the output does not depend on registration order.
  llvm::sort(targets);

  llvm::raw_ostream &os = llvm::outs();
  os << "Registered Targets:\n";
  if (targets.empty())
    os << "  No targets found.\n";
  for (const auto &[name, description] : targets)
    os << "  " << name << " - " << description << "\n";
  return 0;
}

void Q::printSupportedAccelerators(
    llvm::raw_ostream &os, llvm::ArrayRef<const BROX::TargetTraits *> traits) {
  os << "Supported Accelerator Architectures:\n\n#\n";
  std::vector<const BROX::TargetTraits *> sections;
  for (const BROX::TargetTraits *target : traits)
    if (!target->acceleratorSectionTitle().empty())
      sections.push_back(target);
  // The order follows name(), not the section title that is printed.
  llvm::sort(sections,
             [](const BROX::TargetTraits *a, const BROX::TargetTraits *b) {
               return a->name() < b->name();
             });

  bool first = true;
  for (const BROX::TargetTraits *target : sections) {
    if (!first)
      os << "\n";
    first = false;
    os << target->acceleratorSectionTitle() << "\n";
    std::vector<std::pair<std::string, std::string>> entries =
        target->supportedAcceleratorArchs();
    // Names are padded to at least 12 columns, or to the longest name plus 2. With names of 6 and
    // 14 characters the width is 16, so they get 10 and 2 spaces. The width exceeds every name, so
    // the unsigned subtraction below cannot wrap.
    size_t width = 12;
    for (const auto &entry : entries)
      width = std::max(width, entry.first.size() + 2);
    for (const auto &[name, description] : entries) {
      os << "  " << name;
      os.indent(width - name.size());
      os << "- " << description << "\n";
    }
  }
  os << "#\n\nUsage: zarn build --target-accelerator <arch> file.zarn\n";
}

int Q::printSupportedAccelerators() {
  std::vector<const BROX::TargetTraits *> traits;
  for (const auto &target : BROX::TargetTraitsRegistry::get().getTargets())
    traits.push_back(target.get());
  printSupportedAccelerators(llvm::outs(), traits);
  return 0;
}

// Spells out a missing vendor or OS as `unknown` but adds an environment only if there is one:
// `wasm32` becomes `wasm32-unknown-unknown`.
std::string Q::normalizeTriple(llvm::StringRef text) {
  llvm::Triple triple(llvm::Triple::normalize(text));
  std::string result = triple.getArchName().str();
  llvm::StringRef vendor = triple.getVendorName();
  llvm::StringRef os = triple.getOSName();
  result += "-";
  result += vendor.empty() ? "unknown" : vendor.str();
  result += "-";
  result += os.empty() ? "unknown" : os.str();
  if (llvm::StringRef environment = triple.getEnvironmentName();
      !environment.empty()) {
    result += "-";
    result += environment.str();
  }
  return result;
}

void Q::printEffectiveTarget(TargetInfoAttr target) {
  llvm::raw_ostream &os = llvm::outs();
  os << "Effective target configuration:\n";
  os << "  --target-triple " << normalizeTriple(target.getTriple().normalize())
     << "\n";
  os << "  --target-cpu " << target.getArch() << "\n";
  if (!target.getFeatures().empty())
    os << "  --target-features " << target.getFeatures() << "\n";
  if (!target.getAbi().empty())
    os << "  --target-abi " << target.getAbi() << "\n";
  if (!target.getAcceleratorArch().empty())
    os << "  --target-accelerator " << target.getAcceleratorArch() << "\n";
}
