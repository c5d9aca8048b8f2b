//===- ElifChainBench.cpp - Parsing cost per arm of an if chain -----------===//
//
// A function body holding one `if` with N `elif` arms, from 10 to 100,000,
// read by the statement parser into one `hlcf.elif`. Each run reports arms
// per second; a flat cost per arm shows as the same rate at every N. The
// peer is the same body with every arm a separate `if`, whose cost is
// linear by construction: the ratio of the two rates is what the chain
// itself costs per arm.
//
// The conditions name a run-time boolean variable, the one condition the
// emitter reads without the standard library.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Lex/Lexer.h"
#include "BROX/ZarnParser/Parse/StmtParser.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "BROX/ToolCommon/InitAllDialects.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/IR/OwningOpRef.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

using namespace Q::BROX::LIT;

namespace {

std::string generateBody(int64_t arms, bool chained) {
  std::string body = "    if c:\n        pass\n";
  const char *arm =
      chained ? "    elif c:\n        pass\n" : "    if c:\n        pass\n";
  for (int64_t i = 1; i < arms; ++i)
    body += arm;
  return body;
}

/// One run: a module with a function `g` whose scope binds `c` to a
/// boolean variable, and the body text to read into it.
class Run {
public:
  Run(mlir::MLIRContext &context, const std::string &text) {
    sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(text, "body.zarn"), {});
    // Reports would only slow the run; the body has none.
    sourceMgr.setDiagHandler([](const llvm::SMDiagnostic &, void *) {});
    ParserConfig config;
    config.context = &context;
    config.enableBuiltins = false;
    state = std::make_unique<SharedState>(sourceMgr, config);
    DeclResolver &resolver = state->getDeclResolver();
    llvm::SMLoc loc = llvm::SMLoc::getFromPointer(
        sourceMgr.getMemoryBuffer(1)->getBufferStart());

    mlir::OpBuilder builder(&context);
    module = mlir::ModuleOp::create(builder.getUnknownLoc());
    ASTDecl *top =
        resolver.addDecl(module->getOperation(), loc, {}, nullptr, {}, {}, -1);
    state->initialize(top);
    builder.setInsertionPointToEnd(module->getBody());
    auto file = FileModuleOp::create(builder, builder.getUnknownLoc(),
                                     builder.getStringAttr("main"));
    ASTDecl *fileDecl =
        resolver.addDecl(file.getOperation(), loc,
                         builder.getStringAttr("main"), top, {}, {}, -1);
    fileDecl->setResolvedness(DeclResolvedness::body);

    auto generator = llvm::cast<Q::BROX::FuncTypeGeneratorType>(
        mlir::parseType("!brox.generator<<>!lit.fn<() -> ()> metadata "
                        "#brox.pog_list<[]>>",
                        &context));
    mlir::OpBuilder inFile = fileDecl->getDeclEndBuilder();
    auto fn =
        FnOp::create(inFile, inFile.getUnknownLoc(), builder.getStringAttr("g"),
                     builder.getStringAttr("g"), generator);
    mlir::Region &region = fn.getBodyRegion();
    if (region.empty())
      region.emplaceBlock();
    mlir::OpBuilder inBody = mlir::OpBuilder::atBlockEnd(&region.front());
    auto var = VarDeclOp::create(inBody, fn.getLoc(),
                                 Q::BROX::SIMDType::getScalarBoolType(&context),
                                 "c", "c`0", VarDeclKind::var);
    EndFnOp::create(inBody, fn.getLoc(), /*unresolved=*/false);
    fnDecl = resolver.addDecl(fn.getOperation(), loc,
                              builder.getStringAttr("g"), fileDecl, {}, {}, -1);
    fnDecl->setResolvedness(DeclResolvedness::body);
    resolver.addFullyResolvedDecl(var.getOperation(),
                                  builder.getStringAttr("c"), loc, fnDecl);
  }

  bool read() {
    Lexer lexer(*state, sourceMgr.getMemoryBuffer(1));
    StmtParser parser(ParserBase(*state, lexer), fnDecl);
    return parser.parseSuite(0) && !state->hadError();
  }

private:
  llvm::SourceMgr sourceMgr;
  mlir::OwningOpRef<mlir::ModuleOp> module;
  std::unique_ptr<SharedState> state;
  ASTDecl *fnDecl = nullptr;
};

void readArms(benchmark::State &bench, bool chained) {
  int64_t arms = bench.range(0);
  std::string text = generateBody(arms, chained);
  mlir::DialectRegistry registry;
  Q::registerAllBROXDialects(registry);
  mlir::MLIRContext context(registry, mlir::MLIRContext::Threading::DISABLED);
  context.loadAllAvailableDialects();
  for (auto _ : bench) {
    bench.PauseTiming();
    auto run = std::make_unique<Run>(context, text);
    bench.ResumeTiming();
    if (!run->read()) {
      bench.SkipWithError("the generated body does not parse");
      break;
    }
    bench.PauseTiming();
    run.reset();
    bench.ResumeTiming();
  }
  bench.SetItemsProcessed(bench.iterations() * arms);
}

void BM_ElifChain(benchmark::State &bench) { readArms(bench, true); }
void BM_SeparateIfs(benchmark::State &bench) { readArms(bench, false); }

} // namespace

BENCHMARK(BM_ElifChain)->RangeMultiplier(10)->Range(10, 100'000);
BENCHMARK(BM_SeparateIfs)->RangeMultiplier(10)->Range(10, 100'000);

BENCHMARK_MAIN();
