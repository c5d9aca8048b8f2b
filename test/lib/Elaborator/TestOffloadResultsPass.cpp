//===- TestOffloadResultsPass.cpp - Elaboration with fake device compilers ===//
//
// Developer tooling: runs elaborate-generators with an offload compiler
// that compiles nothing and answers from the table of the "results"
// option, entries separated by ';':
//   OPTION:LINK:ID:COUNT:SIZES  a result for kernel ID of the group with
//                               these option texts, for every requested
//                               target: COUNT captures of the sizes SIZES
//                               (separated by '+', maybe none);
//   none                        no result at all, not even a target;
//   fail                        the compilation fails;
//   describe                    a remark per requested group: its kernels
//                               with their ids, names and emission kinds,
//                               and the symbols they need.
// Each result's texts name its kernel and emission kind; its capture
// writer is named after the kernel and returns at once.
//
// Its cross-device compiler answers "compile_assembly" from the option
// "asm-result=TEXT:COUNT": the artefact "TEXT of NAME as KIND with [O]..."
// (each option in brackets) with COUNT captures and a capture writer named
// after the instance; or, with "asm-fail=MESSAGE", it warns at the
// generator (with a note) and fails with MESSAGE. With neither it fails.
// "use-parametric-interpret" elaborates with the parametric interpreter.
//
//===----------------------------------------------------------------------===//

#include "Elaborator/TestPasses.h"

#include "BROX/Elaborator/ElaborateGeneratorsPass.h"
#include "BROX/Elaborator/OffloadInfo.h"

#include "Dialect/BROX/IR/BROXEnums.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/Pass/Pass.h"
#include "mlir/Pass/PassManager.h"
#include "mlir/Pass/PassRegistry.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/StringExtras.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

using namespace mlir;

namespace Q::BROX {

namespace {

struct FakeKernel {
  std::string option;
  std::string linkOption;
  uint64_t id = 0;
  int64_t numCaptures = 0;
  std::vector<int64_t> sizes;
};

struct FakeTable {
  bool noTargets = false;
  bool fail = false;
  bool describe = false;
  std::vector<FakeKernel> kernels;
};

/// What the fake cross-device compiler answers.
struct FakeAssembly {
  std::string text;
  uint32_t numCaptures = 0;
  std::optional<std::string> failure;
};

/// The tables of the running pass. The callbacks are plain functions, so
/// they find the tables here; the pass runs one elaboration at a time.
const FakeTable *activeTable = nullptr;
const FakeAssembly *activeAssembly = nullptr;

/// The table `text` describes, or the entry that is not understood.
std::variant<FakeTable, std::string> parseTable(StringRef text) {
  FakeTable table;
  SmallVector<StringRef> entries;
  text.split(entries, ';', /*MaxSplit=*/-1, /*KeepEmpty=*/false);
  for (StringRef entry : entries) {
    if (entry == "none") {
      table.noTargets = true;
      continue;
    }
    if (entry == "fail") {
      table.fail = true;
      continue;
    }
    if (entry == "describe") {
      table.describe = true;
      continue;
    }
    SmallVector<StringRef, 5> fields;
    entry.split(fields, ':');
    FakeKernel kernel;
    if (fields.size() != 5 || fields[2].getAsInteger(10, kernel.id) ||
        fields[3].getAsInteger(10, kernel.numCaptures))
      return entry.str();
    kernel.option = fields[0].str();
    kernel.linkOption = fields[1].str();
    SmallVector<StringRef> sizes;
    fields[4].split(sizes, '+', /*MaxSplit=*/-1, /*KeepEmpty=*/false);
    for (StringRef size : sizes) {
      int64_t value = 0;
      if (size.getAsInteger(10, value))
        return entry.str();
      kernel.sizes.push_back(value);
    }
    table.kernels.push_back(std::move(kernel));
  }
  return table;
}

void describeRequests(ModuleOp module, OffloadInfoMap &requests) {
  for (auto [targetIndex, target] : llvm::enumerate(requests))
    for (auto &[key, group] : target.second.groups) {
      std::string text;
      llvm::raw_string_ostream os(text);
      os << "target " << targetIndex << " group \"" << key << "\" options \""
         << group.emissionOption << "\" \"" << group.emissionLinkOption
         << "\":";
      for (auto &generator : group.kernels)
        for (auto &kernel : generator.second) {
          const OffloadInfo::KernelInfo &info = kernel.second;
          SmallVector<int> kinds;
          for (EmitAs kind : info.emitKinds)
            kinds.push_back(static_cast<int>(kind));
          llvm::sort(kinds);
          os << " kernel " << info.kernelId << " '" << info.name.getValue()
             << "' [";
          llvm::interleaveComma(kinds, os, [&](int kind) {
            os << stringifyEmitAs(static_cast<EmitAs>(kind));
          });
          os << "]";
        }
      os << "; symbols";
      for (auto &[symbol, kind] : group.symbols)
        os << ' ' << symbol.getValue() << '='
           << (kind == ExportKind::exported ? "exported" : "not_exported");
      module.emitRemark() << text;
    }
}

/// The name of the kernel `id` in the group `key` of `info`, or a made-up
/// one when no request has that id.
std::string kernelName(OffloadInfo &info, StringRef key, uint64_t id) {
  auto group = info.groups.find(key.str());
  if (group != info.groups.end())
    for (auto &generator : group->second.kernels)
      for (auto &kernel : generator.second)
        if (kernel.second.kernelId == id)
          return kernel.second.name.str();
  return "kernel" + std::to_string(id);
}

/// A capture writer for the kernel `name` that writes nothing.
OwningOpRef<FuncOp> makeCaptureWriter(MLIRContext *context, Location loc,
                                      StringRef name) {
  OpBuilder builder(context);
  FuncType type = getOffloadLaunchType(context).getBody();
  OwningOpRef<FuncOp> writer = FuncOp::create(
      builder, loc, builder.getStringAttr(name.str() + "_populate_captures"),
      type, InlineLevel::AlwaysInline, ExportKind::not_exported,
      /*external=*/false,
      /*convergent=*/false, LinkageNameAttr(), /*decorators=*/{});
  Block *body = builder.createBlock(&writer->getBodyRegion(), {},
                                    type.getArguments(), {loc});
  builder.setInsertionPointToEnd(body);
  Value none = ParamConstantOp::create(builder, loc,
                                       cast<TypedAttr>(NoneAttr::get(context)));
  ReturnOp::create(builder, loc, ValueRange{none});
  return writer;
}

ErrorOr<CrossDeviceFunction>
compileFakeAssembly(GeneratorOp generator, SymbolConstantAttr, StringAttr name,
                    const SymbolTable &, TargetInfoAttr, EmitAs emitAs,
                    ArrayRef<StringRef> options, CompilationOptions,
                    ElaborateGeneratorsOptions) {
  if (!activeAssembly)
    llvm::report_fatal_error("fake cross-device compiler without an answer");
  const FakeAssembly &answer = *activeAssembly;
  if (answer.failure) {
    InFlightDiagnostic warning = emitWarning(generator.getLoc())
                                 << "fake compilation of '" << name.getValue()
                                 << "' warns";
    warning.attachNote(generator.getLoc()) << "fake note";
    warning.report();
    return Error(*answer.failure);
  }
  std::string text;
  llvm::raw_string_ostream os(text);
  os << answer.text << " of " << name.getValue() << " as "
     << stringifyEmitAs(emitAs) << " with ";
  for (StringRef option : options)
    os << '[' << option << ']';
  MLIRContext *context = generator.getContext();
  CrossDeviceFunction compiled;
  compiled.artefact = StringAttr::get(text, StringType::get(context));
  compiled.numCaptures = answer.numCaptures;
  compiled.populateCaptures =
      makeCaptureWriter(context, generator.getLoc(), name.getValue());
  return std::move(compiled);
}

ElaboratorCompileOffloadRetType
compileFakeOffloads(ModuleOp module, OffloadInfoMap &requests,
                    const SymbolTable &, CompilationOptions,
                    ElaborateGeneratorsOptions) {
  if (!activeTable)
    llvm::report_fatal_error("fake offload compiler without a table");
  const FakeTable &table = *activeTable;
  if (table.describe)
    describeRequests(module, requests);
  if (table.fail)
    return Error("fake offload compilation failed");
  OffloadCompilationResults results;
  if (table.noTargets)
    return std::move(results);
  MLIRContext *context = module.getContext();
  Type stringType = StringType::get(context);
  for (auto &target : requests) {
    auto &groups = results[target.first];
    for (const FakeKernel &kernel : table.kernels) {
      std::string key = offloadGroupKey(kernel.option, kernel.linkOption);
      std::string name = kernelName(target.second, key, kernel.id);
      OffloadCompilationResult &result = groups[key][kernel.id];
      result.captureWriter = makeCaptureWriter(context, module.getLoc(), name);
      result.captureWriterSymbol = SymbolConstantAttr::get(
          FlatSymbolRefAttr::get(result.captureWriter->getSymNameAttr()),
          result.captureWriter->getFuncTypeGenerator(), {});
      result.captureCount =
          IntegerAttr::get(IndexType::get(context), kernel.numCaptures);
      result.captureSizes = DenseI64ArrayAttr::get(context, kernel.sizes);
      for (int kind = 0; kind <= 5; ++kind) {
        auto emitAs = static_cast<EmitAs>(kind);
        result.binaries[emitAs] = StringAttr::get(
            "bin:" + name + ":" + stringifyEmitAs(emitAs).str(), stringType);
        result.binaryHashes[emitAs] =
            StringAttr::get("hash:" + std::to_string(kernel.id), stringType);
      }
    }
  }
  return std::move(results);
}

struct TestOffloadResultsPass
    : PassWrapper<TestOffloadResultsPass, OperationPass<ModuleOp>> {
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(TestOffloadResultsPass)

  TestOffloadResultsPass() = default;
  TestOffloadResultsPass(const TestOffloadResultsPass &other)
      : PassWrapper(other) {}

  StringRef getArgument() const final { return "brox-test-offload-results"; }
  StringRef getDescription() const final {
    return "Elaborate generators with fake offload and cross-device "
           "compilers";
  }

  void runOnOperation() override {
    ModuleOp module = getOperation();
    std::variant<FakeTable, std::string> parsed = parseTable(results);
    if (auto *bad = std::get_if<std::string>(&parsed)) {
      module.emitError() << "entry '" << *bad
                         << "' of the results is not understood; use "
                            "OPTION:LINK:ID:COUNT:SIZES, none, fail or "
                            "describe";
      return signalPassFailure();
    }
    FakeTable table = std::get<FakeTable>(std::move(parsed));
    FakeAssembly assembly;
    if (asmFailure.hasValue()) {
      assembly.failure = asmFailure.getValue();
    } else if (asmResult.hasValue()) {
      auto [text, count] = StringRef(asmResult).rsplit(':');
      if (count.getAsInteger(10, assembly.numCaptures)) {
        module.emitError() << "asm-result '" << asmResult
                           << "' is not understood; use TEXT:COUNT";
        return signalPassFailure();
      }
      assembly.text = text.str();
    } else {
      assembly.failure = "the fake cross-device compiler has no answer";
    }
    CompilationOptions compilationOptions = hostCompilationOptions();
    compilationOptions.elaborationErrorLimit = errorLimit;
    ElaborateGeneratorsOptions elaborationOptions;
    elaborationOptions.useParametricInterpret = useParametricInterpret;
    OpPassManager pipeline(ModuleOp::getOperationName());
    pipeline.addPass(createElaborateGenerators(
        TargetInfoAttr(), elaborationOptions, compilationOptions,
        compileFakeAssembly, compileFakeOffloads));
    activeTable = &table;
    activeAssembly = &assembly;
    LogicalResult ran = runPipeline(pipeline, module);
    activeTable = nullptr;
    activeAssembly = nullptr;
    if (failed(ran))
      signalPassFailure();
  }

  Option<std::string> results{*this, "results",
                              llvm::cl::desc("What the offload compiler "
                                             "answers"),
                              llvm::cl::init("")};
  Option<std::string> asmResult{
      *this, "asm-result",
      llvm::cl::desc("What compile_assembly compiles to, as TEXT:COUNT")};
  Option<std::string> asmFailure{
      *this, "asm-fail",
      llvm::cl::desc("The message with which compile_assembly fails")};
  Option<bool> useParametricInterpret{
      *this, "use-parametric-interpret",
      llvm::cl::desc("Elaborate with the parametric interpreter"),
      llvm::cl::init(false)};
  Option<int> errorLimit{*this, "error-limit",
                         llvm::cl::desc("The elaboration error limit"),
                         llvm::cl::init(0)};
};

} // namespace

void Testing::registerTestOffloadResultsPass() {
  PassRegistration<TestOffloadResultsPass>();
}

} // namespace Q::BROX
