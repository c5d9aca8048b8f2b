//===- CodegenSessionUtils.h - Parallel codegen, end to end -----*- C++ -*-===//
//
// A test driver for parallel code generation and the machine-code linker:
// an object compiler on a Korvo pool of any size, the splits of an LLVM IR
// text lowered to machine code in memory, joined and printed into one
// object, and the tools that look at that object or link it with C.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_BROX_COMPILER_CODEGENSESSIONUTILS_H
#define UNITTESTS_BROX_COMPILER_CODEGENSESSIONUTILS_H

#include "CompilerTestUtils.h"
#include "SplitTestUtils.h"

#include "BROX/Compiler/MCLinker.h"
#include "BROX/Compiler/ObjectCompiler.h"
#include "BROX/KorvoBridge/MLIRBridge.h"
#include "BROX/KorvoBridge/MLIRBridgeTestSupport.h"
#include "Korvo/Runtime/CPUDevice.h"
#include "Korvo/Runtime/WorkQueue.h"

#include "TestUtils/ScopedEnvironment.h"
#include "TestUtils/ScopedTempDir.h"

#include "mlir/IR/Location.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Program.h"
#include "llvm/Support/raw_ostream.h"
#include "llvm/Target/TargetMachine.h"

#include "gtest/gtest.h"

#include <optional>
#include <string>
#include <vector>

namespace Q::BROX::CodegenTesting {

/// How the driver cuts a module into splits before code generation.
enum class Split { Whole, PerExported, PerFunction };

/// One object compiler whose code generation runs on `workers` workers,
/// with the shared target machine its splits are compiled against.
class Session {
public:
  Session(size_t workers, CompilationOptions options)
      : pool(workers), process(Korvo::MLIRBridgeTesting::makeProcessContext(
                           pool.device.getPointer())),
        mlirContext(mlir::MLIRContext::Threading::DISABLED) {
    registerContext(mlirContext, process, /*installThreadPool=*/false);
    env.set("VANTREL_ZARN_QEL_LLD_PATH", "/opt/none/ld.lld-22");
    auto made = ObjectCompiler::create(dir.path().str() + "/.zarn_cache",
                                       options, false, mlirContext, {});
    EXPECT_TRUE(made) << (made ? "" : made.getError());
    if (made)
      compiler = made.takeValue();
    auto machine = createTargetMachine(options, false);
    EXPECT_TRUE(machine) << (machine ? "" : machine.getError());
    if (machine)
      shared = machine.takeValue();
  }

  mlir::Location location() {
    return mlir::FileLineColLoc::get(&mlirContext, "unit.zn", 3, 7);
  }

  Korvo::AsyncValueRef<SymbolAndMCInfo>
  lower(LLVMSplitFactory factory, bool perFunction,
        std::optional<uint64_t> splitIndex = std::nullopt, uint32_t base = 0) {
    return compiler->lowerLLVMModuleToObjects(
        std::move(factory), location(), *shared, perFunction, splitIndex, base);
  }

  template <typename ValuesT> void await(const ValuesT &values) {
    std::vector<Korvo::AnyAsyncValueRef> waiting;
    for (const auto &value : values)
      waiting.push_back(value.Korvo::AnyAsyncValueRef::copy());
    pool.queue().await(waiting);
  }

  Korvo::RuntimeTesting::PoolDevice pool;
  RCRef<Context> process;
  mlir::MLIRContext mlirContext;
  Testing::ScopedTempDir dir{"pcg"};
  Testing::ScopedEnvironment env;
  std::unique_ptr<ObjectCompiler> compiler;
  std::unique_ptr<llvm::TargetMachine> shared;
};

/// The parts of one module, ready, in split order, with the record of the
/// per-function splitter when it cut the module.
struct Lowered {
  std::vector<Korvo::AsyncValueRef<SymbolAndMCInfo>> parts;
  llvm::StringMap<llvm::GlobalValue::LinkageTypes> record;

  /// The first part's error text, in part order, or empty.
  std::string firstError() const {
    for (const auto &part : parts)
      if (part.isError())
        return part.getDiagnostic().getMessage().get();
    return "";
  }
};

/// Lowers `text` the way the archive emission does: with one worker as one
/// part, else cut per exported symbol (each part possibly per function) or
/// per function (the parts then compiled whole).
inline Lowered lowerModule(Session &session, llvm::StringRef text, Split split,
                           bool perFunctionCodegen) {
  Lowered out;
  LLVMModuleAndContext module = SplitTesting::parseHeld(text);
  auto add = [&](LLVMSplitFactory factory, std::optional<int64_t> index,
                 unsigned base, bool perFunction) {
    std::optional<uint64_t> splitIndex;
    if (index)
      splitIndex = static_cast<uint64_t>(*index);
    out.parts.push_back(
        session.lower(std::move(factory), perFunction, splitIndex, base));
  };
  if (split == Split::Whole || session.pool.queue().getParallelismLevel() < 2) {
    add(forwardModule(std::move(module)), std::nullopt, 0, perFunctionCodegen);
  } else if (split == Split::PerFunction) {
    splitPerFunction(
        std::move(module),
        [&](LLVMSplitFactory factory, std::optional<int64_t> index,
            unsigned base) { add(std::move(factory), index, base, false); },
        out.record, 0, 0);
  } else {
    splitPerExported(std::move(module),
                     [&](LLVMSplitFactory factory, std::optional<int64_t> index,
                         unsigned base) {
                       add(std::move(factory), index, base, perFunctionCodegen);
                     });
  }
  session.await(out.parts);
  return out;
}

inline std::vector<SymbolAndMCInfo *> partPointers(Lowered &lowered) {
  std::vector<SymbolAndMCInfo *> parts;
  for (auto &part : lowered.parts)
    parts.push_back(&part.get());
  return parts;
}

/// Joins and prints the parts through a printing target machine of its own.
inline ErrorOr<RCRef<WriteableBuffer>>
linkParts(Lowered &lowered, const CompilationOptions &options,
          bool emitAssembly = false, llvm::StringRef name = "joined") {
  if (std::string error = lowered.firstError(); !error.empty())
    return Error(error);
  auto machine = createTargetMachine(options, false);
  if (!machine)
    return machine.takeError();
  std::vector<SymbolAndMCInfo *> parts = partPointers(lowered);
  MCLinker linker(parts, **machine, options, lowered.record, {});
  return linker.linkAndPrint(name, emitAssembly);
}

inline std::string writeFile(llvm::StringRef path, llvm::StringRef bytes) {
  std::error_code error;
  llvm::raw_fd_ostream out(path, error);
  EXPECT_FALSE(error) << path.str();
  out << bytes;
  return path.str();
}

inline std::string readFile(llvm::StringRef path) {
  auto read = llvm::MemoryBuffer::getFile(path);
  return read ? (*read)->getBuffer().str() : "";
}

/// Runs `args` (the program first) and returns its exit code; its standard
/// output goes to `output` when given.
inline int runProgram(llvm::ArrayRef<std::string> args,
                      std::optional<std::string> output = std::nullopt) {
  std::vector<llvm::StringRef> refs(args.begin(), args.end());
  std::optional<llvm::StringRef> redirects[] = {std::nullopt, std::nullopt,
                                                std::nullopt};
  if (output)
    redirects[1] = llvm::StringRef(*output);
  std::string message;
  int code = llvm::sys::ExecuteAndWait(args.front(), refs, std::nullopt,
                                       redirects, 0, 0, &message);
  EXPECT_GE(code, 0) << args.front() << ": " << message;
  return code;
}

/// The lines `llvm-nm-22` prints for the object with `flags`, sorted.
inline std::vector<std::string> symbols(llvm::StringRef object,
                                        std::vector<std::string> flags) {
  std::string output = object.str() + ".nm";
  // The redirection does not truncate what an earlier run left.
  llvm::sys::fs::remove(output);
  std::vector<std::string> args = {"/usr/bin/llvm-nm-22"};
  args.insert(args.end(), flags.begin(), flags.end());
  args.push_back(object.str());
  EXPECT_EQ(runProgram(args, output), 0);
  std::vector<std::string> lines;
  llvm::SmallVector<llvm::StringRef> split;
  std::string text = readFile(output);
  llvm::StringRef(text).split(split, '\n', -1, false);
  for (llvm::StringRef line : split)
    lines.push_back(line.trim().str());
  std::sort(lines.begin(), lines.end());
  return lines;
}

/// The defined global symbols of the object, by name.
inline std::vector<std::string> definedGlobals(llvm::StringRef object) {
  return symbols(object, {"--extern-only", "--defined-only", "-j"});
}

/// Links the objects with the C text `main` by `clang-22 -fuse-ld=lld`
/// and runs the program: its exit code, or -1 when it did not link.
inline int linkWithCAndRun(llvm::StringRef folder, llvm::StringRef main,
                           llvm::ArrayRef<std::string> objects) {
  std::string source = writeFile((folder + "/main.c").str(), main);
  std::string program = (folder + "/program").str();
  std::vector<std::string> args = {"/usr/bin/clang-22", "-fuse-ld=lld", source};
  args.insert(args.end(), objects.begin(), objects.end());
  args.push_back("-o");
  args.push_back(program);
  if (runProgram(args) != 0)
    return -1;
  return runProgram({program});
}

inline bool haveTools() {
  return llvm::sys::fs::can_execute("/usr/bin/clang-22") &&
         llvm::sys::fs::can_execute("/usr/bin/llvm-nm-22");
}

} // namespace Q::BROX::CodegenTesting

#endif // UNITTESTS_BROX_COMPILER_CODEGENSESSIONUTILS_H
