//===- Passes.td - Passes over front-end output ------------*- tablegen -*-===//
//
// The module passes that take the front end's `lit` output to the input of
// the elaborator.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_TRANSFORMS_PASSES_TD
#define DIALECT_LIT_TRANSFORMS_PASSES_TD

include "mlir/Pass/PassBase.td"

def LowerSemanticCF : Pass<"lower-semantic-cf", "::mlir::ModuleOp"> {
  let summary = "Lower lexical terminators and prune unreachable code.";
  let description = [{
    Replaces the statement markers of `lit` function bodies (`lit.return`,
    `lit.raise`, `lit.break`, `lit.continue`), raising calls, `lit.loop` and
    the finally regions of `lit.try` by structured control flow, erases the
    code that can never run and reports it, together with `break` and
    `continue` outside loops, bodies whose end is reachable, self calls that
    come before every return and except or else clauses that never run.
  }];
  let constructor = "::Q::BROX::createLowerSemanticCF()";
}

def CheckLifetimes : Pass<"check-lifetimes"> {
  let summary = "Check and lower value lifetime invariants.";
  let description = [{
    Follows, through every `lit.fn` body in structured form, which values
    are initialised and which interior references are valid at each point.
    Reports uses of uninitialised, moved-from and partly initialised
    values, values a return leaves in the wrong state, misused ownership
    markers and uses of invalidated interior references; warns about local
    variables that are never used and removes the variables nothing but
    lifetime bookkeeping refers to.
  }];
  let options = [
    Option<"extendTrivialDebugLifetimes", "extend-trivial-debug-lifetimes",
           "bool", /*default=*/"false",
           "At -O0, suppress debuginfo.kill markers for variables whose type "
           "has no destructor, keeping them visible in the debugger through "
           "the end of their lexical scope.">
  ];
}

def LowerLIT : Pass<"lower-lit", "::mlir::ModuleOp"> {
  let summary = "Lower the `lit` dialects to the `brox` dialect.";
  let description = [{
    Turns the declarations of front-end modules into flat core symbols named
    after their enclosing scopes (`m::S::f`): structs become struct
    generators, functions generators, LIT calls core calls; compile-time
    parameters whose type has one value disappear; then every LIT type,
    attribute and value operation is lowered to core and `pop` forms.
  }];
  let dependentDialects = ["::Q::BROX::BROXDialect", "::Q::HLCF::HLCFDialect",
                           "::Q::BROX::POP::POPDialect"];
  let options = [
    Option<"debugInfoLanguage", "debug-info-language",
           "::llvm::dwarf::SourceLanguage",
           /*default=*/"::llvm::dwarf::SourceLanguage("
                       "::Q::DebugInfo::kDwarfLanguageZarn)",
           "The DWARF language to specify in the debug info, either `C` or "
           "`Zarn`. Defaults to `Zarn`.",
           [{::llvm::cl::values(
               clEnumValN(::llvm::dwarf::DW_LANG_C, "C", "C language."),
               clEnumValN(::llvm::dwarf::SourceLanguage(
                              ::Q::DebugInfo::kDwarfLanguageZarn),
                          "Zarn", "Zarn language"))}]>
  ];
}

#endif // DIALECT_LIT_TRANSFORMS_PASSES_TD
