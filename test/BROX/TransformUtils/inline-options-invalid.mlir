// Options the test pass does not know are refused with a message.
// RUN: not zarn-opt -brox-test-inline=debuginfo=later %s 2>&1 | FileCheck %s --check-prefix=MODE
// RUN: not zarn-opt '-brox-test-inline=debuginfo=mark marker=' %s 2>&1 | FileCheck %s --check-prefix=MARKER
// MODE: error: unknown debug-info update 'later'; use 'none', 'mark', 'deferred' or 'immediate'
// MARKER: error: the marker name is empty; give a name such as 'inliner_debuginfo_update'
brox.func @f() {
  brox.return
}
