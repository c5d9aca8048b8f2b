//===- DiagTest.h - The commands of kelvo-diag-test -------------*- C++ -*-===//

#ifndef KELVO_DIAGTEST_DIAGTEST_H
#define KELVO_DIAGTEST_DIAGTEST_H

namespace diagtest {

/// `emit [options] <source> <script>`: runs a diagnostics script.
int runEmitCommand(int argc, char **argv);

/// `driver <subcommand> [arguments]`: runs a stand-in subcommand.
int runDriverCommand(int argc, char **argv);

} // namespace diagtest

#endif // KELVO_DIAGTEST_DIAGTEST_H
