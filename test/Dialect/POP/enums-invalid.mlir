// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s

// expected-error @+2 {{expected ::Q::BROX::POP::AtomicOrdering to be one of: not_atomic, unordered, monotonic, acquire, release, acq_rel, seq_cst}}
// expected-error @+1 {{failed to parse POP_AtomicOrderingAttr parameter 'value' which is to be a `::Q::BROX::POP::AtomicOrdering`}}
"test.op"() {a = #pop<atomic_ordering consume>} : () -> ()

// -----

// expected-error @+2 {{expected Q::BROX::POP::FloatLiteralBinKind to be one of: add, sub, mul, truediv, floordiv}}
// expected-error @+1 {{failed to parse POP_FloatLiteralBinKindAttr parameter 'value' which is to be a `Q::BROX::POP::FloatLiteralBinKind`}}
"test.op"() {a = #pop<float_literal.bin_kind mod>} : () -> ()

// -----

// expected-error @+2 {{expected valid keyword or string}}
// expected-error @+1 {{failed to parse POP_FastmathFlagsAttr parameter 'value' which is to be a `::Q::BROX::POP::FastmathFlags`}}
"test.op"() {a = #pop<fmf nnan|>} : () -> ()

// -----

// expected-error @+2 {{expected valid keyword or string}}
// expected-error @+1 {{failed to parse POP_FastmathFlagsAttr parameter 'value' which is to be a `::Q::BROX::POP::FastmathFlags`}}
"test.op"() {a = #pop<fmf>} : () -> ()

// -----

// Inside one string "none" is not a flag.
// expected-error @+2 {{expected ::Q::BROX::POP::FastmathFlags to be one of: none, nnan, ninf, nsz, arcp, contract, afn, reassoc, fast}}
// expected-error @+1 {{failed to parse POP_FastmathFlagsAttr parameter 'value' which is to be a `::Q::BROX::POP::FastmathFlags`}}
"test.op"() {a = #pop<fmf "none|nnan">} : () -> ()

// -----

// expected-error @+2 {{expected ::Q::BROX::POP::FastmathFlags to be one of: none, nnan, ninf, nsz, arcp, contract, afn, reassoc, fast}}
// expected-error @+1 {{failed to parse POP_FastmathFlagsAttr parameter 'value' which is to be a `::Q::BROX::POP::FastmathFlags`}}
"test.op"() {a = #pop<fmf "nnan||ninf">} : () -> ()

// -----

// expected-error @+2 {{expected ::Q::BROX::POP::FastmathFlags to be one of: none, nnan, ninf, nsz, arcp, contract, afn, reassoc, fast}}
// expected-error @+1 {{failed to parse POP_FastmathFlagsAttr parameter 'value' which is to be a `::Q::BROX::POP::FastmathFlags`}}
"test.op"() {a = #pop<fmf NNAN>} : () -> ()

// -----

// The pretty form is not the enumerations' form.
// expected-error @+2 {{expected valid keyword or string}}
// expected-error @+1 {{failed to parse POP_FastmathFlagsAttr parameter 'value' which is to be a `::Q::BROX::POP::FastmathFlags`}}
"test.op"() {a = #pop.fmf<nnan>} : () -> ()

// -----

// expected-error @+1 {{unknown attribute `Union` in dialect `pop`}}
"test.op"() {a = #pop.Union<5>} : () -> ()

// -----

// expected-error @+1 {{expected valid keyword}}
"test.op"() {a = #pop<"fmf">} : () -> ()
