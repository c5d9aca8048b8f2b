"""The environment the kernel tests share: `kelvo` from the installed test
prefix, a kernelspec "zarn" in a temporary JUPYTER_PATH, and every folder a
client or the kernel writes to inside one temporary folder.

Kernels and clients talk over local sockets in that folder: TCP ports a
client picks as free may be taken by another test before its kernel binds
them, a socket file of the test's own cannot.

KELVO_TEST_PREFIX names the prefix (`ninja kelvo-test-prefix` installs it).
"""

import json
import os
import shutil
import tempfile
import uuid

from jupyter_client import KernelManager
from traitlets.config import Config

KERNEL_NAME = "zarn"

def emit_print(text, fd=1):
    """A cell that prints `text` to descriptor `fd` through the session's
    print hook, `kelvo_emit_print`."""
    escaped = text.replace("\n", "\\0A")
    return (
        "def emit():\n"
        f'    var text = __mlir_attr.`"{escaped}" : !brox.string`\n'
        "    __mlir_op.`pop.external_call`[\n"
        '        func=__mlir_attr.`"kelvo_emit_print" : !brox.string`, _type=None\n'
        "    ](\n"
        "        __mlir_op.`pop.string.address`(text),\n"
        "        __mlir_op.`pop.string.size`(text),\n"
        f"        __mlir_attr.`#brox.simd<{fd}> : !brox.scalar<si32>`,\n"
        "    )\n"
        "\n"
        "emit()\n"
    )


def write_fd(text, fd=1):
    """A cell that writes `text` to descriptor `fd` with the system's
    write call, past the session's hooks."""
    escaped = text.replace("\n", "\\0A")
    return (
        "def write_raw():\n"
        f'    var text = __mlir_attr.`"{escaped}" : !brox.string`\n'
        "    _ = __mlir_op.`pop.external_call`[\n"
        '        func=__mlir_attr.`"write" : !brox.string`,\n'
        "        _type=__mlir_type.`!brox.scalar<si64>`,\n"
        "    ](\n"
        f"        __mlir_attr.`#brox.simd<{fd}> : !brox.scalar<si32>`,\n"
        "        __mlir_op.`pop.string.address`(text),\n"
        "        __mlir_op.`pop.string.size`(text),\n"
        "    )\n"
        "\n"
        "write_raw()\n"
    )


def display(mime, data, kind=0):
    """A cell that displays `data` as `mime`: display data for kind 0, an
    execution result for kind 1."""
    return (
        "def show():\n"
        f'    var mime = __mlir_attr.`"{mime}" : !brox.string`\n'
        f'    var data = __mlir_attr.`"{data}" : !brox.string`\n'
        "    __mlir_op.`pop.external_call`[\n"
        '        func=__mlir_attr.`"kelvo_display_begin" : !brox.string`, _type=None\n'
        f"    ](__mlir_attr.`#brox.simd<{kind}> : !brox.scalar<si32>`)\n"
        "    __mlir_op.`pop.external_call`[\n"
        '        func=__mlir_attr.`"kelvo_display_add" : !brox.string`, _type=None\n'
        "    ](\n"
        "        __mlir_op.`pop.string.address`(mime),\n"
        "        __mlir_op.`pop.string.size`(mime),\n"
        "        __mlir_op.`pop.string.address`(data),\n"
        "        __mlir_op.`pop.string.size`(data),\n"
        "    )\n"
        "    __mlir_op.`pop.external_call`[\n"
        '        func=__mlir_attr.`"kelvo_display_end" : !brox.string`, _type=None\n'
        "    ]()\n"
        "\n"
        "show()\n"
    )


class Environment:
    """Folders of one test module; `remove` deletes them all."""

    def __init__(self):
        prefix = os.environ.get("KELVO_TEST_PREFIX")
        if not prefix:
            raise RuntimeError("KELVO_TEST_PREFIX is not set")
        self.prefix = os.path.abspath(prefix)
        self.kelvo = os.path.join(self.prefix, "bin", "kelvo")
        if not os.access(self.kelvo, os.X_OK):
            raise RuntimeError(
                f"no {self.kelvo}: run `ninja -C build kelvo-test-prefix`")
        self.root = tempfile.mkdtemp(prefix="kelvo-kernel-test.")
        self.tmp = self.folder("tmp")
        self._saved = dict(os.environ)

        # Hermetic: no setting of the user's reaches the kernel or the
        # client.
        for name in list(os.environ):
            if name.startswith(("VANTREL_", "KELVO_", "JUPYTER_", "XDG_")):
                del os.environ[name]
        os.environ["HOME"] = self.folder("home")
        for name, sub in [("XDG_CONFIG_HOME", "config"),
                          ("XDG_DATA_HOME", "data"),
                          ("XDG_CACHE_HOME", "cache"),
                          ("JUPYTER_CONFIG_DIR", "jupyter-config"),
                          ("JUPYTER_DATA_DIR", "jupyter-data"),
                          ("JUPYTER_RUNTIME_DIR", "jupyter-runtime"),
                          ("JUPYTER_PATH", "jupyter")]:
            os.environ[name] = self.folder(sub)
        os.environ["JUPYTER_PLATFORM_DIRS"] = "1"
        # The folder all users share is the test's own, and absent.
        os.environ["VANTREL_SHARED_FOLDER"] = os.path.join(self.root, "shared")

        # What `jupyter nbconvert` and `jupyter console` start, one at a
        # time, listens on sockets of its own in the test's folder.
        with open(os.path.join(os.environ["JUPYTER_CONFIG_DIR"],
                               "jupyter_config.json"), "w") as f:
            json.dump({"KernelManager": {"transport": "ipc",
                                         "ip": self.socket_prefix("app")}}, f)

        spec = self.folder(os.path.join("jupyter", "kernels", KERNEL_NAME))
        with open(os.path.join(spec, "kernel.json"), "w") as f:
            json.dump(
                {
                    "argv": self.argv("{connection_file}"),
                    "display_name": "Zarn",
                    "language": "zarn",
                    # Interrupts arrive as messages on the control channel.
                    "interrupt_mode": "message",
                    "env": self.kernel_environment(),
                },
                f,
            )

    def folder(self, name):
        path = os.path.join(self.root, name)
        os.makedirs(path, exist_ok=True)
        return path

    def socket_prefix(self, name=None):
        """The path a kernel's sockets are named after (`PREFIX-PORT`), one
        of its own unless `name` is given; short, as a socket's path must
        be."""
        return os.path.join(self.folder("s"), name or uuid.uuid4().hex[:8])

    def kernel_config(self):
        """The configuration that puts a kernel manager's kernel on sockets
        of its own."""
        return Config({"KernelManager": {"transport": "ipc",
                                         "ip": self.socket_prefix()}})

    def kernel_manager(self):
        """A kernel manager for the "zarn" kernel on sockets of its own."""
        return KernelManager(kernel_name=KERNEL_NAME,
                             config=self.kernel_config())

    def argv(self, connection_file):
        return [self.kelvo, "kernel", "-f", connection_file]

    def kernel_environment(self):
        """What the kernel's environment adds to the client's; the session
        folder lands in `tmp`."""
        return {
            "VANTREL_ZARN_QEL_IMPORT_PATH": os.path.join(
                self.prefix, "lib", "zarn"),
            "TMPDIR": self.tmp,
        }

    def session_folders(self):
        return [name for name in os.listdir(self.tmp)
                if name.startswith("kelvo-session.")]

    def remove(self):
        os.environ.clear()
        os.environ.update(self._saved)
        shutil.rmtree(self.root, ignore_errors=True)


def shown(outputs):
    """Notebook outputs as a notebook shows them: text that one stream
    delivered in several messages, as the kernel read it off the cell's
    descriptor, is one text."""
    merged = []
    for output in outputs:
        if (merged and output["output_type"] == "stream"
                and merged[-1]["output_type"] == "stream"
                and merged[-1]["name"] == output["name"]):
            merged[-1] = dict(merged[-1], text=merged[-1]["text"] + output["text"])
        else:
            merged.append(output)
    return merged



# A cell that defines `missing(path)`, for cells that block until the test
# creates a file: the test says when such a cell goes on, so that nothing
# depends on how long anything takes.
WAIT_HELPER = (
    "from std.sys import _terminated\n"
    "from std.time import sleep, _as_int\n"
    "\n"
    "def missing(path: String) -> Bool:\n"
    "    var status = __mlir_op.`pop.external_call`[\n"
    '        func=__mlir_attr.`"access" : !brox.string`,\n'
    "        _type=__mlir_type.`!brox.scalar<si32>`,\n"
    "    ](_terminated(path), __mlir_attr.`#brox.simd<0> : !brox.scalar<si32>`)\n"
    "    return _as_int(status) != 0\n"
)


def wait_for_file(path):
    """Cell lines that wait until `path` exists (after `WAIT_HELPER`)."""
    return f'while missing("{path}"):\n    sleep(0.005)\n'
