//===- ZarnParserBench.cpp - Lexing and parsing cost per byte -------------===//
//
// Generated Zarn source from 10 KB to 10 MB, lexed alone and read as simple
// statements. Each run reports bytes per second; a flat cost per byte shows
// as the same rate at every size. The floor is a scan that touches every
// byte once (counting line ends with memchr), which no lexer can beat.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Lex/Lexer.h"
#include "BROX/ZarnParser/Parse/ParserBase.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "mlir/IR/MLIRContext.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <iterator>
#include <string>

using namespace Q::BROX::LIT;

namespace {

/// About `size` bytes of statements that lex and parse without errors,
/// with every kind of token and expression form in the mix.
std::string generateSource(size_t size) {
  static const char *const lines[] = {
      "total = total + values[i] * 3 - (offset // 2) ** 2\n",
      "result = f(a, b=1, *rest, **options).field[1:n:2]\n",
      "if_ready = x < y <= z and not done or flag if cond else other\n",
      "name: List[Int] = [v for v in items if v % 2 == 0]\n",
      "table = {\"key\": 0x_ff, 'other': 1_000.5e-3, r'raw\\d': 0b1010}\n",
      "message = t\"value {x + 1} of {count}\" + \"plain\\n\" \"joined\"\n",
      "callback = lambda (x: Int) -> Int: x + 1  # trailing comment\n",
      "kind = def(x: Int, /, *, y: Int = 2) raises -> Int\n",
      "moved = buffer^ ; shifted = mask << 3 | bits & 7 ^ flags\n",
  };
  std::string source;
  source.reserve(size + 128);
  for (size_t i = 0; source.size() < size; ++i) {
    source += lines[i % std::size(lines)];
  }
  return source;
}

struct Input {
  explicit Input(size_t size) {
    sourceMgr.AddNewSourceBuffer(llvm::MemoryBuffer::getMemBufferCopy(
                                     generateSource(size), "bench.zarn"),
                                 {});
    config.context = &context;
  }
  const llvm::MemoryBuffer *buffer() const {
    return sourceMgr.getMemoryBuffer(1);
  }

  mlir::MLIRContext context;
  llvm::SourceMgr sourceMgr;
  ParserConfig config;
};

void BM_ScanBytes(benchmark::State &bench) {
  Input input(bench.range(0));
  llvm::StringRef text = input.buffer()->getBuffer();
  for (auto _ : bench) {
    size_t lines = 0;
    const char *p = text.begin(), *end = text.end();
    while ((p = static_cast<const char *>(std::memchr(p, '\n', end - p)))) {
      ++lines;
      ++p;
    }
    benchmark::DoNotOptimize(lines);
  }
  bench.SetBytesProcessed(bench.iterations() * text.size());
}

void BM_Lex(benchmark::State &bench) {
  Input input(bench.range(0));
  SharedState state(input.sourceMgr, input.config);
  for (auto _ : bench) {
    Lexer lexer(state, input.buffer());
    size_t tokens = 0;
    while (lexer.getToken().isNot(Token::eof)) {
      lexer.lexToken();
      ++tokens;
    }
    benchmark::DoNotOptimize(tokens);
  }
  if (state.hadError())
    bench.SkipWithError("the generated source does not lex");
  bench.SetBytesProcessed(bench.iterations() * input.buffer()->getBufferSize());
}

void BM_LexAndParse(benchmark::State &bench) {
  Input input(bench.range(0));
  for (auto _ : bench) {
    // A fresh state per run: nodes live as long as their state.
    SharedState state(input.sourceMgr, input.config);
    Lexer lexer(state, input.buffer());
    ParserBase parser(state, lexer);
    size_t statements = 0;
    while (parser.getToken().isNot(Token::eof)) {
      uint64_t column = parser.getToken().getIndentation();
      ExprNode *node;
      if (failed(parser.parseSimpleStmtExprs(node, column)))
        break;
      if (parser.getToken().is(Token::semicolon))
        parser.consumeToken();
      ++statements;
    }
    benchmark::DoNotOptimize(statements);
    if (state.hadError()) {
      bench.SkipWithError("the generated source does not parse");
      break;
    }
  }
  bench.SetBytesProcessed(bench.iterations() * input.buffer()->getBufferSize());
}

} // namespace

BENCHMARK(BM_ScanBytes)->RangeMultiplier(10)->Range(10'000, 10'000'000);
BENCHMARK(BM_Lex)->RangeMultiplier(10)->Range(10'000, 10'000'000);
BENCHMARK(BM_LexAndParse)->RangeMultiplier(10)->Range(10'000, 10'000'000);

BENCHMARK_MAIN();
