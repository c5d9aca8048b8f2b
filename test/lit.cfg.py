# -*- Python -*-
import os
import shutil
import subprocess

import lit.formats

config.name = "kelvo"
config.test_format = lit.formats.ShTest(execute_external=False)
config.suffixes = [".test", ".mlir", ".zarn"]
config.excludes = ["Inputs", "lib", "CMakeLists.txt", "lit.cfg.py", "lit.site.cfg.py"]
config.test_source_root = os.path.dirname(__file__)
config.test_exec_root = os.path.join(config.kelvo_obj_root, "test")

# Our tools first, then LLVM's (FileCheck, not, split-file), then the system.
path = os.pathsep.join([config.kelvo_tools_dir, config.kelvo_test_tools_dir,
                        config.llvm_tools_dir, config.environment.get("PATH", os.environ["PATH"])])
config.environment["PATH"] = path

# Hermetic: no test sees the user's folders or configuration.
for name in list(os.environ):
    if name.startswith("VANTREL_") or name.startswith("KELVO_"):
        config.environment.pop(name, None)
for name in ["HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "TEST_TMPDIR"]:
    config.environment.pop(name, None)
# The folder all users share, last on every search, is one of the suite's
# own: a test whose folders do not exist yet must never read or fill the
# machine's.
config.environment["VANTREL_SHARED_FOLDER"] = os.path.join(
    config.test_exec_root, "shared-folder")

config.substitutions.append(("%kelvo_src", config.kelvo_src_root))
config.substitutions.append(("%kelvo_bin", config.kelvo_tools_dir))
config.substitutions.append(("%kelvo_lib", config.kelvo_lib_dir))
config.substitutions.append(("%kelvo_obj", config.kelvo_obj_root))
config.substitutions.append(("%cmake", config.cmake_command))

# The debugger end-to-end tests run only where gdb is installed, the
# terminal tests only where tmux is.
if shutil.which("gdb"):
    config.available_features.add("gdb")
if shutil.which("tmux"):
    config.available_features.add("tmux")
# A build instrumented by a sanitizer or for fuzzing links its runtime
# libraries against the shared C++ library, which the instrumentation
# replaces.
if not config.kelvo_instrumented:
    config.available_features.add("uninstrumented")
# Tests that need a file system no process may write, even one run as root,
# make it in a mount namespace of their own.
if shutil.which("unshare") and subprocess.call(
        ["unshare", "-rm", "true"], stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL) == 0:
    config.available_features.add("private-mounts")

# The installed headers of the MLIR C API, which the link anchor's list is
# generated from.
config.substitutions.append(
    ("%mlirc_include",
     os.path.join(os.path.dirname(config.llvm_tools_dir), "include", "mlir-c")))
