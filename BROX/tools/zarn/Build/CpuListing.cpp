//===- CpuListing.cpp - The CPUs clang knows for a triple -----------------===//
//
// The one listing that asks clang's target information, apart from the
// others so that a program can take it from a module it opens on first use
// and start without loading clang.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnDriver/TargetListings.h"

#include "BROX/Compiler/TargetBackend.h"

#include "clang/Basic/DiagnosticIDs.h"
#include "clang/Basic/DiagnosticOptions.h"
#include "clang/Basic/TargetInfo.h"
#include "clang/Basic/TargetOptions.h"
#include "llvm/ADT/IntrusiveRefCntPtr.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/SmallVector.h"

#include <memory>

using namespace Q;

static constexpr llvm::StringLiteral kSeeSupportedTargets =
    "Use --print-supported-targets to see available architectures.\n";

int Q::printSupportedCpus(llvm::StringRef triple) {
  llvm::raw_ostream &err = llvm::errs();
  if (triple.empty()) {
    err << "error: --print-supported-cpus requires --target-triple to be "
           "specified\n"
        << kSeeSupportedTargets;
    return 1;
  }
  // The listings only ask about the architectures code is generated for.
  BROX::initializeGeneratedTargets();
  std::string normalized = normalizeTriple(triple);

  clang::DiagnosticOptions diagOptions;
  StderrDiagConsumer consumer;
  clang::DiagnosticsEngine diags(clang::DiagnosticIDs::create(), diagOptions,
                                 &consumer, /*ShouldOwnClient=*/false);
  auto targetOptions = std::make_shared<clang::TargetOptions>();
  targetOptions->Triple = normalized;
  llvm::IntrusiveRefCntPtr<clang::TargetInfo> info(
      clang::TargetInfo::CreateTargetInfo(diags, *targetOptions));

  llvm::SmallVector<llvm::StringRef, 64> cpus;
  if (info)
    info->fillValidCPUList(cpus);
  if (cpus.empty()) {
    err << kSeeSupportedTargets;
    return 1;
  }
  llvm::raw_ostream &os = llvm::outs();
  os << "Available CPUs for target " << normalized << ":\n";
  for (llvm::StringRef cpu : cpus)
    os << "  " << cpu << "\n";
  return 0;
}

void StderrDiagConsumer::HandleDiagnostic(clang::DiagnosticsEngine::Level level,
                                          const clang::Diagnostic &info) {
  if (level < clang::DiagnosticsEngine::Error)
    return;
  llvm::SmallString<256> text;
  info.FormatDiagnostic(text);
  llvm::errs() << "error: " << text << "\n";
}
