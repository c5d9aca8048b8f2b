//===- ParametricOffloadTest.cpp - Offload requests of parametric runs ----===//
//
// The parametric elaborator files each recorded `brox.compile_offload`
// request into the group of its target and option texts: kernel ids dense
// per group in filing order, one per distinct kernel, further output forms
// joining a kernel's; option texts that concatenate alike in different
// groups; struct instances filed as their generators with values; and an
// unresolvable request recording nothing.
//
//===----------------------------------------------------------------------===//

#include "ParametricTestFixture.h"

#include "Dialect/BROX/IR/BROXOps.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Builders.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using Q::BROX::Testing::ParametricTestFixture;
using ::testing::ElementsAre;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

namespace {

// Each generator gives the tests a different kind of kernel: @plain has no parameters, @n takes an
// index value, and @k takes a type, which a test binds to an instance of @S. Requests name these
// symbols, so renaming one here means changing the request texts and the expected exports.
constexpr StringLiteral kOffloadProgram = R"mlir(
  module attributes {brox.env = #brox.env<{}>} {
    brox.generator @plain() {
      brox.return
    }
    brox.generator @n<N: index>() {
      brox.return
    }
    brox.generator @k<T: !brox.type>() {
      brox.return
    }
    brox.struct.generator @S<N: index> = !brox.struct_inst<"S"(a: i64)> {
    }
  }
)mlir";

// Every request carries this same target text, so all of them land under one target entry and
// differ only in their options and kernels. It is spliced into the operation's text as a typed
// attribute, hence the trailing type.
constexpr StringLiteral kTarget =
    "#brox.target<#Q.target<triple = \"x86_64-unknown-linux-gnu\", arch = "
    "\"\", data_layout = \"e\", index_bit_width = 64>> : !brox.target";

// A test builds requests from text, files them one by one through the elaborator, then compares
// the id written on each operation with a plain-string snapshot of the groups. Filing order
// matters throughout, since ids are handed out in that order.
class ParametricOffloadTest : public ParametricTestFixture {
protected:
  // The base constructor has to run first: it loads the dialects into the context that parseModule
  // uses here.
  ParametricOffloadTest() : ParametricTestFixture(kOffloadProgram) {
    requests = parseModule("module {}");
  }

  /// A request of `func` for `kind` with the two option texts, in a module
  /// of its own: only the elaborator's symbol table resolves it.
  CompileOffloadOp request(StringRef func, EmitAs kind, StringRef option = "",
                           StringRef link = "") {
    // The operation is spelled in MLIR's generic form, with the emission kind as its integer
    // value. The option texts go between quotes unescaped, so a caller must not pass a quote or a
    // backslash.
    std::string text = "\"brox.compile_offload\"() <{emission_kind = " +
                       std::to_string(static_cast<int>(kind)) +
                       " : index, emission_link_option = \"" + link.str() +
                       "\" : !brox.string, emission_option = \"" +
                       option.str() +
                       "\" : !brox.string, func = " + func.str() +
                       ", target_type = " + kTarget.str() + "}> : () -> i32";
    // The wrapping module holds nothing but the request, so the front operation of its body is the
    // one wanted.
    OwningOpRef<ModuleOp> parsed = parseModule("module {\n" + text + "\n}");
    EXPECT_TRUE(parsed);
    auto op = cast<CompileOffloadOp>(parsed->getBody()->front());
    // The local module destroys whatever it still holds on return. Moving the operation into the
    // long-lived module keeps the returned handle valid for the rest of the test.
    op->moveBefore(requests->getBody(), requests->getBody()->end());
    return op;
  }

  /// Files `op` as the bundling would, under the name of its instance.
  void file(CompileOffloadOp op, StringRef name) {
    // The assertion leaves only this helper when filing fails; the calling test runs on and its
    // later expectations fail as well.
    ErrorTreeOrSuccess filed =
        elaborator->bundleCompileOffloadOp(op, StringAttr::get(&context, name));
    ASSERT_TRUE(bool(filed)) << filed.getError()->getMessage().str();
  }

  // Reads the id that filing stored on the operation. A missing id records a failure and yields
  // the largest 64-bit value, which no test expects, instead of dereferencing a null attribute.
  static uint64_t kernelId(CompileOffloadOp op) {
    auto id = dyn_cast_or_null<IntegerAttr>(op.getKernelIDAttr());
    EXPECT_TRUE(id);
    return id ? id.getValue().getZExtValue() : ~uint64_t(0);
  }

  /// The one target's groups: key, then (kernel name, id, forms) per kernel.
  struct Filed {
    std::string key;
    std::string option;
    std::string link;
    std::vector<std::string> kernels;
    std::vector<std::pair<std::string, ExportKind>> exports;
  };
  // Flattens the recorded groups into owned strings while the callback runs, so the result holds
  // no reference to the map once read returns.
  std::vector<Filed> filed() {
    return elaborator->getOffloadRequests().read(
        [](const OffloadInfoMap &infos) {
          std::vector<Filed> result;
          // The entries do not say which target they came from, so a second target would mix its
          // groups into the same list unnoticed.
          EXPECT_LE(infos.size(), 1u);
          for (auto &target : infos)
            for (auto &[key, group] : target.second.groups) {
              Filed &entry = result.emplace_back();
              entry.key = key;
              entry.option = group.emissionOption;
              entry.link = group.emissionLinkOption;
              for (auto &generator : group.kernels)
                for (auto &[constant, info] : generator.second) {
                  // One string describes one kernel: name, id, then each form followed by a comma.
                  // The kernel "plain" with id 0, requested as assembly and as object, reads
                  // "plain#0:asm,object,".
                  std::string text = info.name.str() + "#" +
                                     std::to_string(info.kernelId) + ":";
                  // Walking the enum values upwards lists forms in enum order, whatever order they
                  // were filed in. A form with a value above 5 would not appear in the text.
                  for (int kind = 0; kind <= 5; ++kind)
                    if (info.emitKinds.contains(static_cast<EmitAs>(kind)))
                      text += stringifyEmitAs(static_cast<EmitAs>(kind)).str() +
                              ",";
                  entry.kernels.push_back(text);
                }
              // Symbols are copied in the group's own iteration order, which the ElementsAre
              // expectations rely on.
              for (auto &[symbol, kind] : group.symbols)
                entry.exports.emplace_back(symbol.str(), kind);
            }
          return result;
        });
  }

  // Owns every request operation until the fixture is destroyed; the handles in the tests own
  // nothing.
  OwningOpRef<ModuleOp> requests;
};

constexpr StringLiteral kPlain =
    "#brox.symbol.constant<@plain> : !brox.generator<() -> ()>";

TEST_F(ParametricOffloadTest, KernelIdsAreDensePerGroupAndFormsJoinAKernel) {
  // All four requests share the option text "-O3" and an empty link text, which puts them in one
  // group.
  CompileOffloadOp first = request(kPlain, EmitAs::Object, "-O3");
  CompileOffloadOp second =
      request("#brox.symbol.constant<@n<2>> : !brox.generator<() -> ()>",
              EmitAs::Object, "-O3");
  // Another form of the first kernel, from another request.
  CompileOffloadOp again = request(kPlain, EmitAs::Asm, "-O3");
  // Filed after the repeated kernel on purpose: it gets id 2, not 3, which shows that joining
  // another form to a kernel uses up no id.
  CompileOffloadOp third =
      request("#brox.symbol.constant<@n<3>> : !brox.generator<() -> ()>",
              EmitAs::Object, "-O3");
  file(first, "plain");
  file(second, "n,N=2");
  file(again, "plain");
  file(third, "n,N=3");

  EXPECT_EQ(kernelId(first), 0u);
  EXPECT_EQ(kernelId(second), 1u);
  EXPECT_EQ(kernelId(again), 0u);
  EXPECT_EQ(kernelId(third), 2u);
  std::vector<Filed> groups = filed();
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].key, offloadGroupKey("-O3", ""));
  EXPECT_EQ(groups[0].option, "-O3");
  EXPECT_EQ(groups[0].link, "");
  // The first kernel carries both forms under one id although they came from two requests. The
  // match is unordered because the ids already tell the filing order.
  EXPECT_THAT(groups[0].kernels,
              UnorderedElementsAre("plain#0:asm,object,", "n,N=2#1:object,",
                                   "n,N=3#2:object,"));
  // @n is listed once although two of its instantiations were filed: exports are per symbol,
  // kernels per set of values.
  EXPECT_THAT(groups[0].exports,
              ElementsAre(Pair("plain", ExportKind::exported),
                          Pair("n", ExportKind::exported)));
}

TEST_F(ParametricOffloadTest, OptionTextsThatJoinAlikeStayApart) {
  // "a" + "bc" and "ab" + "c" read "abc" both: two groups all the same,
  // each counting from 0.
  struct Case {
    StringRef option;
    StringRef link;
  };
  // All three pairs concatenate to "abc", so a key made by plain joining would give one group
  // instead of three.
  const std::vector<Case> cases = {{"a", "bc"}, {"ab", "c"}, {"abc", ""}};
  std::vector<CompileOffloadOp> ops;
  for (const Case &c : cases)
    ops.push_back(request(kPlain, EmitAs::Object, c.option, c.link));
  for (CompileOffloadOp op : ops)
    file(op, "plain");
  std::vector<Filed> groups = filed();
  // This count is what tells the groups apart. The ids alone could not, since the same kernel
  // filed three times into one group would also read 0 each time. It also guards the indexing
  // below.
  ASSERT_EQ(groups.size(), cases.size());
  for (auto [index, c] : llvm::enumerate(cases)) {
    SCOPED_TRACE(index);
    EXPECT_EQ(kernelId(ops[index]), 0u);
    // Comparing by index assumes that groups are iterated in the order in which they were first
    // filed.
    EXPECT_EQ(groups[index].key, offloadGroupKey(c.option, c.link));
    EXPECT_EQ(groups[index].option, c.option.str());
    EXPECT_EQ(groups[index].link, c.link.str());
    EXPECT_THAT(groups[index].kernels, ElementsAre("plain#0:object,"));
  }
}

TEST_F(ParametricOffloadTest, AStructInstanceIsFiledAsItsGenerator) {
  Location loc = UnknownLoc::get(&context);
  // The request names the instances elaboration made of @S, as a
  // concretised request does.
  auto instanceOf = [&](int64_t n) {
    // Parses the reference to @S with its value, then has the elaborator turn it into a reference
    // to the concrete instance. On failure the expectation is recorded and a null attribute
    // returned.
    auto ref = cast<TypeGeneratorRefAttr>(
        parseAttr("#brox.genref<@S<" + std::to_string(n) + ">> : !brox.type"));
    ErrorTreeOr<TypeInstanceRefAttr> instance =
        elaborator->getConcreteStructTypeReference(nullptr, loc, ref);
    EXPECT_TRUE(bool(instance));
    return instance ? *instance : TypeInstanceRefAttr();
  };
  auto kernelOf = [&](int64_t n) {
    // The request is first written with the generator reference; the instance takes its place only
    // after parsing.
    std::string text = "#brox.symbol.constant<@k<:!brox.type #brox.genref<@S<" +
                       std::to_string(n) + ">>>> : !brox.generator<() -> ()>";
    CompileOffloadOp op = request(text, EmitAs::Object, "k");
    TypeInstanceRefAttr instance = instanceOf(n);
    AttrTypeReplacer replacer;
    // The same instance is returned for whichever generator reference is met, which is enough
    // because the text contains a single one.
    replacer.addReplacement(
        [&](TypeGeneratorRefAttr) -> Attribute { return instance; });
    op.setFuncAttr(cast<TypedAttr>(replacer.replace(op.getFuncAttr())));
    return op;
  };
  CompileOffloadOp four = kernelOf(4);
  CompileOffloadOp five = kernelOf(5);
  // The instances' bodies are elaborated by node tasks; they end before the
  // elaborator does.
  drain();
  std::string printed;
  llvm::raw_string_ostream(printed) << four.getFuncAttr();
  // Confirms that the request really names an instance before it is filed. Otherwise the later
  // check that the keys hold no instance would prove nothing.
  ASSERT_NE(printed.find("instref"), std::string::npos) << printed;
  file(four, "k,T=S4");
  file(five, "k,T=S5");

  EXPECT_EQ(kernelId(four), 0u);
  EXPECT_EQ(kernelId(five), 1u);
  std::vector<Filed> groups = filed();
  ASSERT_EQ(groups.size(), 1u);
  // The struct is recorded beside the kernel's own symbol but not exported, and once only for both
  // of its instances.
  EXPECT_THAT(groups[0].exports,
              ElementsAre(Pair("k", ExportKind::exported),
                          Pair("S", ExportKind::not_exported)));
  // The kernels are keyed by the generator reference with its values.
  std::vector<std::string> keys =
      elaborator->getOffloadRequests().read([](const OffloadInfoMap &infos) {
        std::vector<std::string> result;
        for (auto &target : infos)
          for (auto &group : target.second.groups)
            for (auto &generator : group.second.kernels)
              for (auto &kernel : generator.second) {
                // The key is printed inside the callback, so only text leaves it.
                std::string text;
                llvm::raw_string_ostream(text) << Attribute(kernel.first);
                result.push_back(text);
              }
        return result;
      });
  // zip stops at the shorter range, so a missing key would go unnoticed without this check.
  ASSERT_EQ(keys.size(), 2u);
  for (auto [key, n] : llvm::zip(keys, std::vector<int>{4, 5})) {
    // The first key must contain "#brox.genref<@S<4>>" and the second the same with 5, so the
    // pairing depends on kernels iterating in filing order.
    EXPECT_NE(key.find("#brox.genref<@S<" + std::to_string(n) + ">>"),
              std::string::npos)
        << key;
    EXPECT_EQ(key.find("instref"), std::string::npos) << key;
  }
}

TEST_F(ParametricOffloadTest, AnUnresolvableRequestRecordsNothing) {
  // Nothing recorded: nothing to file.
  EXPECT_TRUE(bool(elaborator->bundleOffloadOps()));
  EXPECT_TRUE(filed().empty());

  // @n is named without a value for N, and its type still shows the open index parameter.
  CompileOffloadOp op =
      request("#brox.symbol.constant<@n> : !brox.generator<<index>() -> ()>",
              EmitAs::Object);
  // Called directly because the file helper treats an error as a test failure.
  ErrorTreeOrSuccess result =
      elaborator->bundleCompileOffloadOp(op, StringAttr::get(&context, "n"));
  // Stops the test here if filing succeeded, as there would be no error to read below.
  ASSERT_TRUE(result.isError());
  EXPECT_EQ(result.getError()->getMessage(),
            "'compile_offload' func is not fully bound: n missing 1 parameter "
            "binding(s)");
  EXPECT_EQ(result.getError()->getLocation(), op.getLoc());
  // A failed request leaves no trace on either side: no id on the operation and no group in the
  // record.
  EXPECT_FALSE(op.getKernelIDAttr());
  EXPECT_TRUE(filed().empty());
}

} // namespace
