"""`kelvo kernel` through Jupyter's own clients: the protocol test suite of
jupyter_kernel_test, then what it does not cover (types of completions,
markdown of inspections, silent requests, interrupts, shutdown)."""

import datetime
import os
import queue
import resource
import signal
import subprocess
import sys
import time
import unittest
import uuid

sys.path.insert(0, os.path.dirname(__file__))

import jupyter_kernel_test
from jupyter_client import BlockingKernelClient
from jupyter_client.connect import write_connection_file

import zarn_kernel

TIMEOUT = 60
environment = None


def setUpModule():
    global environment
    environment = zarn_kernel.Environment()
    # Cells compile in-process: give the first ones time.
    jupyter_kernel_test.TIMEOUT = TIMEOUT


def tearDownModule():
    environment.remove()


def run_cell(client, code, silent=False):
    """The execute reply and the messages the request published, besides
    its status and input echo."""
    msg_id = client.execute(code, silent=silent)
    reply = client.get_shell_msg(timeout=TIMEOUT)
    # wait_for_ready asks for the kernel's info once a second until one
    # answer comes: a kernel that took longer to start answers the other
    # requests too, and those answers arrive after it.
    while reply["msg_type"] == "kernel_info_reply":
        reply = client.get_shell_msg(timeout=TIMEOUT)
    assert reply["parent_header"]["msg_id"] == msg_id
    published = []
    while True:
        msg = client.get_iopub_msg(timeout=TIMEOUT)
        if msg["parent_header"].get("msg_id") != msg_id:
            continue
        if msg["msg_type"] == "status":
            if msg["content"]["execution_state"] == "idle":
                break
            continue
        if msg["msg_type"] != "execute_input":
            published.append(msg)
    return reply, published


class ZarnKernelProtocolTests(jupyter_kernel_test.KernelTests):
    kernel_name = zarn_kernel.KERNEL_NAME
    language_name = "zarn"
    file_extension = ".zarn"

    code_hello_world = 'print("hello, world")\n'
    code_stderr = 'print("complaint", file=stderr)\n'
    # A compile failure and a raised error each publish one error message.
    code_generate_error = "undeclared_name\n"
    code_execute_result = [
        {"code": "foo + 1", "result": "2"},
        {"code": "40 + 2", "result": "42"},
    ]
    code_display_data = [
        {"code": zarn_kernel.display("text/html", "<b>bold</b>"),
         "mime": "text/html"},
    ]
    completion_samples = [{"text": "fo"}]
    complete_code_samples = ["x = 1", "", "# only a comment", "f(1)"]
    incomplete_code_samples = ["def f():", "(1 +", "x = 'open"]
    invalid_code_samples = ["(]", ")"]
    code_inspect_sample = "foo"
    code_history_pattern = "40*"
    supported_history_operations = ("tail", "range", "search")

    @classmethod
    def setUpClass(cls):
        # The kernel the shared tests start, on sockets of its own.
        cls.km = environment.kernel_manager()
        cls.km.start_kernel()
        cls.kc = cls.km.client()
        cls.kc.start_channels()
        cls.kc.wait_for_ready(timeout=TIMEOUT)
        reply, _ = run_cell(cls.kc, "var foo = 1\n")
        assert reply["content"]["status"] == "ok", reply["content"]

    def test_kernel_info_fields(self):
        self.flush_channels()
        reply = self.kc.kernel_info(reply=True, timeout=TIMEOUT)["content"]
        self.assertEqual(reply["implementation"], "kelvo")
        self.assertEqual(reply["implementation_version"],
                         "0.0.2026082005.post3")
        self.assertEqual(reply["banner"], "kelvo ORC Zarn kernel")
        self.assertEqual(reply["help_links"], [])
        self.assertTrue(reply["protocol_version"].startswith("5."))
        self.assertEqual(reply["language_info"], {
            "name": "zarn",
            "version": "nightly",
            "mimetype": "text/x-zarn",
            "file_extension": ".zarn",
            "pygments_lexer": "zarn",
            "codemirror_mode": "text/x-zarn",
            "nbconvert_exporter": "",
        })

    def test_print_is_a_stdout_stream(self):
        self.flush_channels()
        reply, published = run_cell(self.kc, "print(1)\n")
        self.assertEqual(reply["content"]["status"], "ok")
        outputs = [dict(m["content"], output_type=m["msg_type"])
                   for m in published]
        self.assertEqual(
            zarn_kernel.shown(outputs),
            [{"output_type": "stream", "name": "stdout", "text": "1\n"}])

    def test_print_of_a_thousand_values(self):
        # One long but linear function: its build must not overflow the
        # stack LLVM's analyses run on.
        self.flush_channels()
        values = [str(i) if i % 2 else f'"t{i}"' for i in range(1000)]
        reply, published = run_cell(
            self.kc, f"print({', '.join(values)})\n")
        self.assertEqual(reply["content"]["status"], "ok")
        outputs = [dict(m["content"], output_type=m["msg_type"])
                   for m in published]
        text = " ".join(str(i) if i % 2 else f"t{i}" for i in range(1000))
        self.assertEqual(
            zarn_kernel.shown(outputs),
            [{"output_type": "stream", "name": "stdout", "text": text + "\n"}])

    def test_execute_result_counts(self):
        self.flush_channels()
        reply, published = run_cell(self.kc, "foo + 1\n")
        self.assertEqual(reply["content"]["status"], "ok")
        self.assertEqual(len(published), 1)
        self.assertEqual(published[0]["msg_type"], "execute_result")
        self.assertEqual(published[0]["content"]["data"], {"text/plain": "2"})
        self.assertEqual(published[0]["content"]["execution_count"],
                         reply["content"]["execution_count"])

    def test_errors(self):
        self.flush_channels()
        reply, published = run_cell(self.kc, "undeclared_name\n")
        content = reply["content"]
        self.assertEqual(content["status"], "error")
        self.assertEqual(content["ename"], "ZarnError")
        self.assertIn("use of unknown declaration 'undeclared_name'",
                      content["evalue"])
        self.assertEqual(content["traceback"], [content["evalue"]])
        self.assertEqual([m["msg_type"] for m in published], ["error"])

        reply, published = run_cell(self.kc, "raise Error()\n")
        content = reply["content"]
        place = "at Zarn cell %d:1:1" % content["execution_count"]
        self.assertEqual(
            (content["status"], content["ename"], content["evalue"],
             content["traceback"]),
            ("error", "ZarnError", "Error", ["ZarnError: Error", place]))
        self.assertEqual(published[-1]["content"]["traceback"],
                         ["ZarnError: Error", place])

    def test_a_function_is_called_after_its_cells_code_was_freed(self):
        # The cell's own code goes among the prints after it, each of which
        # holds nothing but its own code; the function still runs, and
        # fails at its cell's line.
        self.flush_channels()
        reply, _ = run_cell(
            self.kc, "def freed_pick(var xs: List[Int], at: Int) -> Int:\n"
                     "    return xs[at]\n")
        self.assertEqual(reply["content"]["status"], "ok")
        declared = reply["content"]["execution_count"]
        for i in range(96):
            digits = (i % 9 + 1, i // 9 % 9 + 1, i // 81 + 1)
            reply, published = run_cell(
                self.kc, "print(%d, %d, %d)\n" % digits)
            self.assertEqual(reply["content"]["status"], "ok")
            self.assertEqual(
                [m["content"].get("text") for m in published],
                ["%d %d %d\n" % digits])
        reply, published = run_cell(self.kc, "print(freed_pick([5, 6], 1))\n")
        self.assertEqual(reply["content"]["status"], "ok")
        self.assertEqual([m["content"].get("text") for m in published],
                         ["6\n"])
        reply, _ = run_cell(self.kc, "print(freed_pick([1], 3))\n")
        content = reply["content"]
        self.assertEqual(content["status"], "error")
        self.assertEqual(
            content["traceback"],
            ["ZarnError: list index 3 is out of range for a length of 1",
             "at Zarn cell %d:2:14" % declared])

    def test_a_function_cannot_read_a_session_variable(self):
        self.flush_channels()
        reply, published = run_cell(
            self.kc, "def read_foo() -> Int:\n    return foo\n")
        content = reply["content"]
        self.assertEqual(content["status"], "error")
        self.assertIn(
            "2:12: error: use of unknown declaration 'foo': a function "
            "cannot read a variable of the session, as global variables are "
            "not supported; pass 'foo' to the function as an argument",
            content["evalue"])
        self.assertEqual([m["msg_type"] for m in published], ["error"])

    def test_a_borrowing_closure_ends_with_its_cell(self):
        self.flush_channels()
        reply, published = run_cell(
            self.kc, "var base = 5\n"
                     "var plus = lambda () {imm base} -> Int: base + 1\n"
                     "print(plus())\n")
        self.assertEqual(reply["content"]["status"], "ok", reply["content"])
        self.assertEqual([m["content"].get("text") for m in published],
                         ["6\n"])
        made = reply["content"]["execution_count"]
        reply, published = run_cell(self.kc, "plus()\n")
        content = reply["content"]
        self.assertEqual(content["status"], "error")
        self.assertIn(
            "error: use of unknown declaration 'plus': its value borrowed, "
            "so it ended with Zarn cell %d; make it again in the cell that "
            "uses it" % made, content["evalue"])
        # What the cell kept beside it is the session's.
        reply, published = run_cell(self.kc, "base\n")
        self.assertEqual(published[0]["content"]["data"],
                         {"text/plain": "5"})

    def test_a_reference_into_an_earlier_cells_list_is_checked(self):
        self.flush_channels()
        reply, _ = run_cell(self.kc, "var kept = [10, 20]\n")
        self.assertEqual(reply["content"]["status"], "ok")
        reply, published = run_cell(
            self.kc, "ref first = kept[0]\nkept.append(30)\nfirst = 9\n")
        content = reply["content"]
        self.assertEqual(content["status"], "error")
        cell = "Zarn cell %d" % content["execution_count"]
        self.assertIn(
            cell + ":3:1: error: use of invalidated interior reference 'kept'",
            content["evalue"])
        self.assertIn(cell + ":2:12: note: origin was invalidated here",
                      content["evalue"])
        self.assertEqual([m["msg_type"] for m in published], ["error"])
        # Nothing of the refused cell ran.
        reply, published = run_cell(self.kc, "kept\n")
        self.assertEqual(published[0]["content"]["data"],
                         {"text/plain": "[10, 20]"})

    def test_a_struct_declared_again_warns_of_the_variables_it_leaves(self):
        self.flush_channels()
        struct = ("struct Tally:\n"
                  "    var n: Int\n"
                  "    def __init__(out self, n: Int):\n"
                  "        self.n = n\n")
        for cell in [struct, "var tally = Tally(3)\n"]:
            reply, published = run_cell(self.kc, cell)
            self.assertEqual(reply["content"]["status"], "ok")
            self.assertEqual(published, [])
        reply, published = run_cell(self.kc, struct)
        self.assertEqual(reply["content"]["status"], "ok")
        self.assertEqual([(m["msg_type"], m["content"]["name"])
                          for m in published], [("stream", "stderr")])
        self.assertIn(
            "1:8: warning: struct 'Tally' hides the one an earlier cell "
            "declared, whose type the session's variable 'tally' keeps; make "
            "values of the new struct under new names",
            published[0]["content"]["text"])
        reply, published = run_cell(self.kc, "tally.n\n")
        self.assertEqual(published[0]["content"]["data"], {"text/plain": "3"})

    def test_a_function_declared_again_warns_of_its_earlier_callers(self):
        self.flush_channels()
        for cell in ["def scaled(x: Int) -> Int:\n    return x * 10\n"
                     "def scaled(x: String) -> Int:\n    return 5\n"
                     "def scaled_user(x: Int) -> Int:\n"
                     "    return scaled(x)\n"]:
            reply, published = run_cell(self.kc, cell)
            self.assertEqual(reply["content"]["status"], "ok")
            self.assertEqual(published, [])
        reply, published = run_cell(
            self.kc, "def scaled(x: Int) -> Int:\n    return x * 100\n")
        self.assertEqual(reply["content"]["status"], "ok")
        self.assertEqual([(m["msg_type"], m["content"]["name"])
                          for m in published], [("stream", "stderr")])
        self.assertIn(
            "1:5: warning: function 'scaled' replaces the one an earlier "
            "cell declared with its signature, which the earlier cells' "
            "function 'scaled_user' keeps calling; declare it again to call "
            "the new one",
            published[0]["content"]["text"])
        # The new overload, the kept one, and the earlier caller's own.
        for cell, shown in [("scaled(2)\n", "200"), ('scaled("a")\n', "5"),
                            ("scaled_user(2)\n", "20")]:
            reply, published = run_cell(self.kc, cell)
            self.assertEqual(reply["content"]["status"], "ok",
                             reply["content"])
            self.assertEqual(published[0]["content"]["data"],
                             {"text/plain": shown})

    def test_extensions_in_separate_cells_add_up(self):
        self.flush_channels()
        for cell in ["@fieldwise_init\n"
                     "struct Pane(Copyable, Movable):\n"
                     "    var side: Int\n"
                     "trait Framed:\n"
                     "    def frame_width(self) -> Int: ...\n"
                     "def framed[T: Framed](x: T) -> Int:\n"
                     "    return x.frame_width()\n",
                     "__extension Pane(Framed):\n"
                     "    def frame_width(self) -> Int:\n"
                     "        return self.side * 10\n",
                     "__extension Pane:\n"
                     "    def frame_height(self) -> Int:\n"
                     "        return self.side + 1\n",
                     "var pane = Pane(2)\n"]:
            reply, published = run_cell(self.kc, cell)
            self.assertEqual(reply["content"]["status"], "ok",
                             reply["content"])
            self.assertEqual(published, [])
        # The later extension leaves the earlier one's method and
        # conformance in place.
        for cell, shown in [("pane.frame_width()\n", "20"),
                            ("pane.frame_height()\n", "3"),
                            ("framed(pane)\n", "20"),
                            ("conforms_to(Pane, Framed)\n", "True")]:
            reply, published = run_cell(self.kc, cell)
            self.assertEqual(reply["content"]["status"], "ok",
                             reply["content"])
            self.assertEqual(published[0]["content"]["data"],
                             {"text/plain": shown})
        # Completion offers what both extensions added, and inspection
        # shows it.
        reply = self.kc.complete("pane.", 5, reply=True,
                                 timeout=TIMEOUT)["content"]
        self.assertEqual(reply["status"], "ok")
        for name in ["side", "frame_width", "frame_height"]:
            self.assertIn(name, reply["matches"])
        self.assertNotIn("pane", reply["matches"])
        reply = self.kc.inspect("pane.frame_height()", 8, reply=True,
                                timeout=TIMEOUT)["content"]
        self.assertTrue(reply["found"], reply)
        self.assertIn("def frame_height(self: Pane) -> Int",
                      reply["data"]["text/markdown"])

    def test_library_struct_extended_in_a_cell(self):
        self.flush_channels()
        # (cell, status, shown): the extension of a library struct counts
        # from the next cell on; run again, it replaces its earlier self; a
        # cell that fails leaves the session as it was.
        cases = [
            ("trait Doubled:\n"
             "    def doubled(self) -> Int: ...\n"
             "def doubled_of[T: Doubled](x: T) -> Int:\n"
             "    return x.doubled()\n", "ok", None),
            ("__extension Int(Doubled):\n"
             "    def doubled(self) -> Int:\n"
             "        return self * 2\n", "ok", None),
            ("doubled_of(Int(21))\n", "ok", "42"),
            ("__extension Int(Doubled):\n"
             "    def doubled(self) -> Int:\n"
             "        return self * 20\n", "ok", None),
            ("__extension Bool:\n"
             "    def flipped(self) -> Bool:\n"
             "        return self.no_such_field\n", "error", None),
            ("doubled_of(Int(2)) + Int(3).doubled()\n", "ok", "100"),
            ("True.flipped()\n", "error", None),
            ("conforms_to(Int, Doubled)\n", "ok", "True"),
            ("var twenty_one = Int(21)\n", "ok", None),
        ]
        for cell, status, shown in cases:
            with self.subTest(cell=cell):
                reply, published = run_cell(self.kc, cell)
                self.assertEqual(reply["content"]["status"], status,
                                 reply["content"])
                if shown is not None:
                    self.assertEqual(published[-1]["content"]["data"],
                                     {"text/plain": shown})
        # The completion context reads the same cells again, and the kernel
        # goes on after it.
        reply = self.kc.complete("twenty_o", 8, reply=True,
                                 timeout=TIMEOUT)["content"]
        self.assertEqual(reply["status"], "ok")
        self.assertIn("twenty_one", reply["matches"])
        reply, published = run_cell(self.kc, "twenty_one.doubled()\n")
        self.assertEqual(reply["content"]["status"], "ok", reply["content"])
        self.assertEqual(published[-1]["content"]["data"],
                         {"text/plain": "420"})
        # Completion and inspection see the methods the extensions added,
        # after a variable, a literal and a value: not the failed cell's,
        # nor a session variable after the dot.
        for code, offered, absent in [
                ("twenty_one.dou", ["doubled"], []),
                ("(5).", ["doubled", "__add__"], ["twenty_one"]),
                ("Int(2).", ["doubled"], ["twenty_one", "foo"]),
                ("True.fl", [], ["flipped"])]:
            with self.subTest(code=code):
                reply = self.kc.complete(code, len(code), reply=True,
                                         timeout=TIMEOUT)["content"]
                self.assertEqual(reply["status"], "ok")
                for name in offered:
                    self.assertIn(name, reply["matches"])
                for name in absent:
                    self.assertNotIn(name, reply["matches"])
        for code, found in [("twenty_one.doubled()", True),
                            ("True.flipped()", False)]:
            with self.subTest(code=code):
                reply = self.kc.inspect(code, code.index(".") + 2, reply=True,
                                        timeout=TIMEOUT)["content"]
                self.assertEqual(reply["status"], "ok")
                self.assertEqual(reply["found"], found, reply)
                if found:
                    self.assertIn("def doubled(self: Int) -> Int",
                                  reply["data"]["text/markdown"])

    def test_a_trait_declared_again_warns_at_the_cells_that_leave_it(self):
        self.flush_channels()
        # (cell, the warning it publishes, or None)
        cases = [
            ("trait Told:\n"
             "    def told(self) -> Int: ...\n"
             "def told_of[T: Told](x: T) -> Int:\n"
             "    return x.told()\n", None),
            ("__extension Int(Told):\n"
             "    def told(self) -> Int:\n"
             "        return self + 1\n", None),
            ("trait Told:\n"
             "    def told(self) -> Int: ...\n",
             "1:7: warning: trait 'Told' hides the one an earlier cell "
             "declared, which the earlier cells' function 'told_of' "
             "requires; declare it again to take the new trait"),
            ("__extension Int(Told):\n"
             "    def told(self) -> Int:\n"
             "        return self + 2\n",
             "1:13: warning: extension of 'Int' conforms to the new trait "
             "'Told' in place of the earlier one, which the earlier cells' "
             "function 'told_of' requires; declare it again to take the new "
             "trait"),
        ]
        for cell, warning in cases:
            with self.subTest(cell=cell):
                reply, published = run_cell(self.kc, cell)
                self.assertEqual(reply["content"]["status"], "ok",
                                 reply["content"])
                stderr = [m["content"]["text"] for m in published
                          if m["msg_type"] == "stream"
                          and m["content"]["name"] == "stderr"]
                if warning is None:
                    self.assertEqual(stderr, [])
                else:
                    self.assertIn(warning, "".join(stderr))
        # The earlier function refuses the struct at the call; declared
        # again, it takes the new trait.
        for cell, status, shown in [
                ("told_of(Int(1))\n", "error", None),
                ("def told_of[T: Told](x: T) -> Int:\n"
                 "    return x.told() * 10\n", "ok", None),
                ("told_of(Int(1))\n", "ok", "30"),
                ("Int(1).told()\n", "ok", "3")]:
            with self.subTest(cell=cell):
                reply, published = run_cell(self.kc, cell)
                self.assertEqual(reply["content"]["status"], status,
                                 reply["content"])
                if shown is not None:
                    self.assertEqual(published[-1]["content"]["data"],
                                     {"text/plain": shown})
        # Inspecting the struct lists the trait its extension cell added.
        reply = self.kc.inspect("Int(1)", 1, reply=True,
                                timeout=TIMEOUT)["content"]
        self.assertTrue(reply["found"], reply)
        traits = [line for line in
                  reply["data"]["text/markdown"].splitlines()
                  if line.startswith("# Traits: ")]
        self.assertEqual(len(traits), 1, reply)
        self.assertIn("Told", traits[0])

    def test_completion_offers_what_continues_the_partial_name(self):
        self.flush_channels()
        for cell in ["var counter_total = 1\nvar counter_max = 2\n",
                     "struct Compass:\n"
                     "    var north: Int\n"
                     "    var east: Int\n"
                     "    var nothing: Int\n"
                     "    def __init__(out self, n: Int):\n"
                     "        self.north = n\n"
                     "        self.east = n\n"
                     "        self.nothing = n\n",
                     "var compass = Compass(1)\n"]:
            reply, _ = run_cell(self.kc, cell)
            self.assertEqual(reply["content"]["status"], "ok",
                             reply["content"])
        variables = ["counter_total", "counter_max", "compass"]
        # (cell, cursor, cursor_start, names offered, names left out); the
        # session's variables that continue the partial name come last.
        cases = [
            ("counter_", 8, 0, ["counter_total", "counter_max"], ["print"]),
            ("counter_ + 1", 8, 0, ["counter_total", "counter_max"], []),
            ("print(counter_t", 15, 6, ["counter_total"], ["counter_max"]),
            # Inside a call being typed, what a line's start offers.
            ("Comp", 4, 0, ["Compass"], ["compass"]),
            ("print(Comp", 10, 6, ["Compass"], ["compass"]),
            ("ab", 2, 0, ["abs", "abort"], []),
            ("print(ab", 8, 6, ["abs", "abort"], []),
            ("x = [1, abs(ab", 14, 12, ["abs", "abort"], []),
            ("compass.no", 10, 8, ["north", "nothing"], ["east"]),
            ("from std.ti", 11, 9, ["time"], ["collections"]),
            ("from std.collections import Li", 30, 28, ["List"], ["Dict"]),
            ("from std.collections import ", 28, 28,
             ["List", "Dict", "Set"] + variables, []),
        ]
        for code, cursor, start, offered, left in cases:
            with self.subTest(code=code):
                reply = self.kc.complete(code, cursor, reply=True,
                                         timeout=TIMEOUT)["content"]
                self.assertEqual(reply["status"], "ok")
                self.assertEqual((reply["cursor_start"], reply["cursor_end"]),
                                 (start, cursor))
                partial = code[start:cursor]
                matches = reply["matches"]
                for name in matches:
                    self.assertTrue(name.startswith(partial), name)
                for name in offered:
                    self.assertIn(name, matches)
                for name in left:
                    self.assertNotIn(name, matches)
                offered_variables = [m for m in matches if m in variables]
                self.assertEqual(
                    matches[len(matches) - len(offered_variables):],
                    offered_variables)

    def test_completion_types(self):
        self.flush_channels()
        reply = self.kc.complete("x = fo", 6, reply=True,
                                 timeout=TIMEOUT)["content"]
        self.assertEqual((reply["cursor_start"], reply["cursor_end"]), (4, 6))
        self.assertIn("foo", reply["matches"])
        types = reply["metadata"]["_jupyter_types_experimental"]
        self.assertEqual(len(types), len(reply["matches"]))
        self.assertIn({"start": 4, "end": 6, "text": "foo", "type": "instance",
                       "signature": "var foo: Int"}, types)

        # Cursors count code points: "é" is two bytes but one position.
        reply = self.kc.complete("\u00e9 = fo", 6, reply=True,
                                 timeout=TIMEOUT)["content"]
        self.assertEqual((reply["cursor_start"], reply["cursor_end"]), (4, 6))
        self.assertIn("foo", reply["matches"])

    def test_inspection_markdown(self):
        self.flush_channels()
        reply = self.kc.inspect("foo + 1", 1, reply=True,
                                timeout=TIMEOUT)["content"]
        self.assertEqual(reply["status"], "ok")
        self.assertTrue(reply["found"])
        self.assertEqual(reply["data"], {
            "text/markdown":
            "### argument `foo`\n\n---\n\n###\n```zarn\nmut foo: Int\n```"
        })
        self.assertEqual(reply["metadata"], {})

        reply = self.kc.inspect("foo    + 1", 5, reply=True,
                                timeout=TIMEOUT)["content"]
        self.assertFalse(reply["found"])
        self.assertEqual(reply["data"], {})

    def test_is_complete_indent(self):
        self.flush_channels()
        reply = self.kc.is_complete("def f():")
        reply = self.kc.get_shell_msg(timeout=TIMEOUT)["content"]
        self.assertEqual(reply, {"status": "incomplete", "indent": "  "})

    def test_silent_execution_publishes_nothing(self):
        self.flush_channels()
        code = 'print("quiet")\nprint("quieter", file=stderr)\n1 + 1\n'
        reply, published = run_cell(self.kc, code, silent=True)
        self.assertEqual(reply["content"]["status"], "ok")
        self.assertEqual(published, [])
        reply, published = run_cell(self.kc, "undeclared_name\n", silent=True)
        self.assertEqual(reply["content"]["status"], "error")
        self.assertEqual(published, [])

        # The next request publishes again.
        reply, published = run_cell(self.kc, "1 + 2\n")
        self.assertEqual([m["content"]["data"] for m in published],
                         [{"text/plain": "3"}])

    def test_a_character_split_between_prints_arrives_whole(self):
        self.flush_channels()
        # `typed[i]` is the text of one byte: "é" is typed[1] and typed[2].
        reply, _ = run_cell(self.kc, 'var typed = "d\u00e9j\u00e0 vu"\n')
        self.assertEqual(reply["content"]["status"], "ok", reply["content"])
        show = zarn_kernel.display("text/html", "<i>x</i>").replace(
            "show()\n", "")
        # (what splits the character, cell, the outputs shown); the text
        # before the split is published before the rest is printed.
        cases = [
            ("the other stream",
             "for i in range(len(typed)):\n"
             '    print(typed[i], end="")\n'
             '    print(".", end="", file=stderr)\n',
             [("stdout", "d"), ("stderr", ".."), ("stdout", "\u00e9"),
              ("stderr", "."), ("stdout", "j"), ("stderr", ".."),
              ("stdout", "\u00e0"), ("stderr", "."), ("stdout", " "),
              ("stderr", "."), ("stdout", "v"), ("stderr", "."),
              ("stdout", "u"), ("stderr", ".")]),
            # A message holds at most 64 KiB.
            ("the size of a message",
             'print("a" * 65535, end="")\n'
             'print(typed[1], end="")\n'
             "print(typed[2])\n",
             [("stdout", "a" * 65535 + "\u00e9\n")]),
            ("a display",
             show + 'print(typed[3], typed[1], sep="", end="")\n'
             "show()\n"
             "print(typed[2])\n",
             [("stdout", "j"), ("display", {"text/html": "<i>x</i>"}),
              ("stdout", "\u00e9\n")]),
            # Never completed within its cell, the byte is shown as what it
            # is, and the next cell does not complete it.
            ("the end of the cell", 'print(typed[1], end="")\n',
             [("stdout", "\ufffd")]),
            ("the start of the cell", "print(typed[2])\n",
             [("stdout", "\ufffd\n")]),
        ]
        for name, code, expected in cases:
            with self.subTest(split_by=name):
                reply, published = run_cell(self.kc, code)
                self.assertEqual(reply["content"]["status"], "ok",
                                 reply["content"])
                outputs = [dict(m["content"], output_type=m["msg_type"])
                           for m in published]
                seen = [(o["name"], o["text"]) if o["output_type"] == "stream"
                        else ("display", o["data"])
                        for o in zarn_kernel.shown(outputs)]
                self.assertEqual(seen, expected)
                if name == "the size of a message":
                    # The split fell between two messages.
                    self.assertEqual(published[0]["content"]["text"],
                                     "a" * 65535)

    def test_a_task_printing_after_its_cell_replied_is_published(self):
        self.flush_channels()
        # The kept task prints once its cell has replied, on a worker of the
        # runtime; printed sooner, the text would be the cell's all the same.
        code = ("from std.task import spawn\n"
                "from std.time import sleep\n"
                "async def later(var typed: String) -> Int:\n"
                "    sleep(0.5)\n"
                '    print("late", 1)\n'
                '    print("late", 2, file=stderr)\n'
                # The two bytes of "\u00e9", printed one at a time.
                '    print(typed[1], end="")\n'
                "    print(typed[2])\n"
                "    return 0\n"
                'var late_task = spawn(later("d\u00e9j\u00e0"))\n')
        msg_id = self.kc.execute(code)
        reply = self.kc.get_shell_msg(timeout=TIMEOUT)
        self.assertEqual(reply["content"]["status"], "ok", reply["content"])
        expected = {"stdout": "late 1\n\u00e9\n", "stderr": "late 2\n"}
        texts = {"stdout": "", "stderr": ""}
        deadline = time.monotonic() + TIMEOUT
        while texts != expected and time.monotonic() < deadline:
            try:
                msg = self.kc.get_iopub_msg(timeout=1)
            except queue.Empty:
                continue
            if msg["msg_type"] != "stream":
                continue
            # Published as ipykernel does: as the output of the cell that
            # was executed last.
            self.assertEqual(msg["parent_header"].get("msg_id"), msg_id)
            texts[msg["content"]["name"]] += msg["content"]["text"]
        self.assertEqual(texts, expected)
        # The next cell's output is its own.
        reply, published = run_cell(self.kc, "print(3)\n")
        self.assertEqual([(m["msg_type"], m["content"].get("text"))
                          for m in published], [("stream", "3\n")])

    def test_a_failing_task_ends_alone_and_the_kernel_lives(self):
        self.flush_channels()
        # The kept task fails on a worker once its cell has replied: its
        # failure arrives as a stderr stream, in the words of its cell, and
        # the kernel goes on with the session's variables.
        reply, _ = run_cell(
            self.kc,
            "from std.task import spawn, run\n"
            "from std.time import sleep\n"
            "var failures_kept = 5\n"
            "async def fails_late(var xs: List[Int], at: Int) -> Int:\n"
            "    sleep(0.3)\n"
            "    return xs[at]\n"
            "var failing_task = spawn(fails_late([1], failures_kept))\n")
        self.assertEqual(reply["content"]["status"], "ok", reply["content"])
        cell = reply["content"]["execution_count"]
        message = ("list index 5 is out of range for a length of 1")
        expected = "Zarn cell %d:6:14: %s\n" % (cell, message)
        text = ""
        deadline = time.monotonic() + TIMEOUT
        while text != expected and time.monotonic() < deadline:
            try:
                msg = self.kc.get_iopub_msg(timeout=1)
            except queue.Empty:
                continue
            if msg["msg_type"] == "stream":
                self.assertEqual(msg["content"]["name"], "stderr")
                text += msg["content"]["text"]
        self.assertEqual(text, expected)
        reply, published = run_cell(self.kc, "print(failures_kept + 1)\n")
        self.assertEqual(reply["content"]["status"], "ok", reply["content"])
        self.assertEqual([(m["msg_type"], m["content"].get("text"))
                          for m in published], [("stream", "6\n")])
        # A cell that awaits a failing task fails itself, with what the task
        # failed with, after the task's own words; the next cell runs.
        reply, published = run_cell(
            self.kc,
            "async def awaits_failure() -> Int:\n"
            "    var inner = spawn(fails_late([2], 5))\n"
            "    return await inner^\n"
            "print(run(awaits_failure()))\n")
        cell = reply["content"]["execution_count"]
        content = reply["content"]
        self.assertEqual(
            (content["status"], content["ename"], content["evalue"]),
            ("error", "ZarnError", "the awaited task failed: " + message))
        self.assertEqual(
            [(m["msg_type"], m["content"].get("name"),
              m["content"].get("text")) for m in published],
            [("stream", "stderr",
              "Zarn cell %d:6:14: %s\n" % (cell - 2, message)),
             ("error", None, None)])
        reply, published = run_cell(self.kc, "print(failures_kept)\n")
        self.assertEqual([(m["msg_type"], m["content"].get("text"))
                          for m in published], [("stream", "5\n")])

    def test_interrupt_leaves_the_session(self):
        self.flush_channels()
        request = self.kc.session.msg("interrupt_request", {})
        self.kc.control_channel.send(request)
        reply = self.kc.get_control_msg(timeout=TIMEOUT)
        # xeus 2.4 also publishes an "interrupt" message between a busy and
        # an idle status, which the protocol's schemas do not know: take it
        # off the channel before the next test validates what is there.
        while True:
            msg = self.kc.get_iopub_msg(timeout=TIMEOUT)
            if (msg["parent_header"].get("msg_id")
                    != request["header"]["msg_id"]):
                continue
            if (msg["msg_type"] == "status"
                    and msg["content"]["execution_state"] == "idle"):
                break
        # xeus 2.4 answers with an empty content, without "status".
        self.assertEqual(reply["msg_type"], "interrupt_reply")
        self.assertEqual(reply["parent_header"]["msg_id"],
                         request["header"]["msg_id"])
        self.assertEqual(reply["content"].get("status", "ok"), "ok")
        reply, published = run_cell(self.kc, "foo + 1\n")
        self.assertEqual([m["content"]["data"] for m in published],
                         [{"text/plain": "2"}])


class KernelByHand(unittest.TestCase):
    """A kernel started by hand, so that its exit code is ours to read."""

    def start_kernel(self, name, key, changes=None, memory=None, stack=None):
        """Starts `kelvo kernel` on a connection file of its own, its
        environment with `changes`, its address space capped at `memory`
        bytes and its stack at `stack` bytes if given, and returns it with a
        client that has read the file; a kernel still running at the test's
        end is killed."""
        connection_file = os.path.join(environment.root, name)
        write_connection_file(connection_file, transport="ipc",
                              ip=environment.socket_prefix(), key=key)
        env = dict(os.environ, **environment.kernel_environment())
        env.update(changes or {})
        cap = None
        if memory or stack:
            def cap():
                if memory:
                    resource.setrlimit(resource.RLIMIT_AS, (memory, memory))
                if stack:
                    _, hard = resource.getrlimit(resource.RLIMIT_STACK)
                    soft = stack
                    if hard != resource.RLIM_INFINITY:
                        soft = min(soft, hard)
                    resource.setrlimit(resource.RLIMIT_STACK, (soft, hard))
        kernel = subprocess.Popen(environment.argv(connection_file), env=env,
                                  stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, preexec_fn=cap)
        self.addCleanup(self.kill_if_running, kernel)
        client = BlockingKernelClient(connection_file=connection_file)
        client.load_connection_file()
        return kernel, client

    def shut_down(self, kernel, client):
        """Ends the kernel as a client does, which removes its session's
        folder."""
        client.shutdown()
        client.get_control_msg(timeout=TIMEOUT)
        client.stop_channels()
        _, err = kernel.communicate(timeout=TIMEOUT)
        self.assertEqual(kernel.returncode, 0, err.decode(errors="replace"))

    @staticmethod
    def kill_if_running(kernel):
        if kernel.poll() is None:
            kernel.kill()
        kernel.communicate()


class ZarnKernelOutOfMemoryTests(KernelByHand):

    # Each million awaits start a chain of their own, within the bound of
    # awaits, while all of them wait on one another: the heap runs out.
    EXHAUSTING_CELL = (
        "from std.task import run\n"
        "async def deep(n: Int) -> Int:\n"
        "    if n % 1000000 == 0:\n"
        "        return again(n + 1)\n"
        "    return await deep(n + 1) + 1\n"
        "def again(n: Int) -> Int:\n"
        "    return run(deep(n))\n"
        "\n"
        "print(run(deep(1)))\n")

    def test_running_out_of_memory_is_told_in_the_kernels_log(self):
        # The line the process ends with goes to the kernel's own standard
        # error, not to the pipe that a cell's output goes through, which
        # nobody reads any more; the session's folder goes too. With few
        # heap arenas, whose reserved space grows with the number of cores,
        # the cap is about memory in use.
        folder = environment.folder("out-of-memory.tmp")
        kernel, client = self.start_kernel(
            "out-of-memory.json", uuid.uuid4().hex.encode(),
            {"MALLOC_ARENA_MAX": "2", "TMPDIR": folder}, memory=3 << 30)
        client.start_channels()
        self.addCleanup(client.stop_channels)
        client.wait_for_ready(timeout=TIMEOUT)
        client.execute(self.EXHAUSTING_CELL)
        _, err = kernel.communicate(timeout=120)
        self.assertEqual(kernel.returncode, 1)
        self.assertEqual(err.decode(errors="replace").splitlines()[-1:],
                         ["out of memory"])
        self.assertEqual(os.listdir(folder), [])


class ZarnKernelLifetimeTests(KernelByHand):

    def test_shutdown_exits_cleanly_and_removes_the_session_folder(self):
        kernel, client = self.start_kernel("lifetime.json",
                                           uuid.uuid4().hex.encode())
        client.start_channels()
        client.wait_for_ready(timeout=TIMEOUT)
        self.assertEqual(len(environment.session_folders()), 1)

        # A variable whose destructor prints when the session ends,
        # after the server has stopped.
        noisy = zarn_kernel.emit_print("bye\n").replace(
            "emit()\n", "") + (
            "struct Noisy(Movable):\n"
            "    var value: Int\n\n"
            "    def __init__(out self, value: Int):\n"
            "        self.value = value\n\n"
            "    def __init__(out self, *, deinit move: Self):\n"
            "        self.value = move.value\n\n"
            "    def __deinit__(deinit self):\n"
            "        emit()\n")
        reply, _ = run_cell(client, noisy)
        self.assertEqual(reply["content"]["status"], "ok")
        reply, _ = run_cell(client, "var kept = Noisy(1)\n")
        self.assertEqual(reply["content"]["status"], "ok")

        msg_id = client.shutdown()
        reply = client.get_control_msg(timeout=TIMEOUT)
        self.assertEqual(reply["parent_header"]["msg_id"], msg_id)
        self.assertEqual(reply["content"]["restart"], False)
        client.stop_channels()
        out, err = kernel.communicate(timeout=TIMEOUT)
        self.assertEqual(kernel.returncode, 0, err.decode(errors="replace"))
        self.assertEqual(environment.session_folders(), [])

    def test_quit_removes_the_session_folder_without_a_crash_report(self):
        # SIGQUIT (Ctrl-\) is the user's wish to quit, not a crash: the
        # session's folder goes, the signal's default action ends the kernel
        # and no stack dump is printed. Before, the folder stayed.
        previous = signal.signal(signal.SIGQUIT, signal.SIG_DFL)
        self.addCleanup(signal.signal, signal.SIGQUIT, previous)
        core = resource.getrlimit(resource.RLIMIT_CORE)
        resource.setrlimit(resource.RLIMIT_CORE, (0, core[1]))
        self.addCleanup(resource.setrlimit, resource.RLIMIT_CORE, core)
        kernel, client = self.start_kernel("quit.json",
                                           uuid.uuid4().hex.encode())
        client.start_channels()
        client.wait_for_ready(timeout=TIMEOUT)
        reply, _ = run_cell(client, "var x = 41\n")
        self.assertEqual(reply["content"]["status"], "ok")
        self.assertEqual(len(environment.session_folders()), 1)
        kernel.send_signal(signal.SIGQUIT)
        client.stop_channels()
        _, err = kernel.communicate(timeout=TIMEOUT)
        self.assertEqual(kernel.returncode, -signal.SIGQUIT,
                         err.decode(errors="replace"))
        self.assertNotIn(b"Stack dump", err)
        self.assertEqual(environment.session_folders(), [])

    def test_an_empty_key_turns_signing_off(self):
        # The client then signs nothing and checks nothing; a kernel that
        # still checked would refuse every request and never answer.
        kernel, client = self.start_kernel("unsigned.json", b"")
        self.assertEqual(client.session.key, b"")
        client.start_channels()
        client.wait_for_ready(timeout=TIMEOUT)
        reply, _ = run_cell(client, "var x = 41\n")
        self.assertEqual(reply["content"]["status"], "ok")
        reply, published = run_cell(client, "x + 1\n")
        self.assertEqual(reply["content"]["status"], "ok")
        self.assertEqual(
            [m["content"]["data"] for m in published
             if m["msg_type"] == "execute_result"],
            [{"text/plain": "42"}])

        client.shutdown()
        client.get_control_msg(timeout=TIMEOUT)
        client.stop_channels()
        out, err = kernel.communicate(timeout=TIMEOUT)
        self.assertEqual(kernel.returncode, 0, err.decode(errors="replace"))
        self.assertNotIn(b"Signatures don't match", out + err)

    def test_command_line(self):
        run = subprocess.run([environment.kelvo, "kernel", "--version"],
                             capture_output=True, text=True)
        self.assertEqual((run.returncode, run.stdout),
                         (0, "kelvo 0.0.2026082005.post3\n"))
        run = subprocess.run([environment.kelvo, "kernel"],
                             capture_output=True, text=True)
        self.assertEqual(
            (run.returncode, run.stderr),
            (2, "usage: kelvo kernel -f CONNECTION_FILE\n"))
        missing = os.path.join(environment.root, "missing.json")
        malformed = os.path.join(environment.root, "malformed.json")
        with open(malformed, "w") as f:
            f.write('{"ip": ')
        for connection_file in [missing, malformed]:
            with self.subTest(connection_file=connection_file):
                run = subprocess.run(
                    environment.argv(connection_file), capture_output=True,
                    text=True,
                    env=dict(os.environ, **environment.kernel_environment()))
                self.assertEqual(run.returncode, 1)
                self.assertTrue(
                    run.stderr.startswith(
                        "kelvo: cannot read the connection file "
                        f"'{connection_file}': "), run.stderr)
        self.assertEqual(environment.session_folders(), [])


def stamped(msg):
    """The message with the time it was received, in UTC."""
    return msg, datetime.datetime.now(datetime.timezone.utc)


class ZarnKernelDeepFormTests(KernelByHand):
    """Deep forms in cells of a kernel whose stack is 2 MiB (long chains of
    operators, blocks nested in blocks, a long `comptime if` chain): the
    compiler runs on a stack of its own, so each cell gets its value or one
    error at its line, and the kernel lives on. Blocks nest as deep as in a
    built program, and one level more is the build's error."""

    def test_deep_forms_get_a_value_or_one_error(self):
        kernel, client = self.start_kernel("deep.json",
                                           uuid.uuid4().hex.encode(),
                                           stack=2 << 20)
        client.start_channels()
        client.wait_for_ready(timeout=TIMEOUT)
        reply, _ = run_cell(client, "var t = True\nvar l = [1, 2]\n")
        self.assertEqual(reply["content"]["status"], "ok", reply["content"])
        constants = "".join("comptime C%d = C%d + %d\n" % (i, i - 1, i)
                            for i in range(999, 0, -1))

        # Each cell declares names of its own.
        def ifs(depth):
            x = "x%d" % depth
            return "var %s = 0\n" % x + "".join(
                " " * i + "if t:\n" + " " * (i + 1) + x + " += 1\n"
                for i in range(depth)) + x + "\n"

        def comptime_chain(elifs):
            n, y = "N%d" % elifs, "y%d" % elifs
            return ("comptime %s = %d\nvar %s = 0\ncomptime if %s == 0:\n"
                    " %s = 0\n" % (n, elifs, y, n, y)) + "".join(
                "elif %s == %d:\n %s = %d\n" % (n, i, y, i)
                for i in range(1, elifs + 1)) + y + "\n"

        fitting = [
            (" and ".join(["t"] * 4000) + "\n", "True"),
            (" + ".join(["1"] * 4000) + "\n", "4000"),
            (constants + "comptime C0 = 0\nC999\n", "499500"),
            (ifs(250), "250"),
            # As deep as the same blocks in a built program's `main`: the
            # cell's wrapper adds no level of its own.
            (ifs(254), "254"),
            (comptime_chain(1000), "1000"),
        ]
        for code, value in fitting:
            reply, published = run_cell(client, code)
            self.assertEqual(reply["content"]["status"], "ok",
                             reply["content"])
            self.assertEqual([m["content"]["data"] for m in published],
                             [{"text/plain": value}])

        too_deep = "error: expression is too deep; the limit is 4096 nested"
        nesting = "error: nesting is too deep; the limit is 256 nested blocks"
        arms = ("error: 'if' statement has too many 'elif' arms; the limit "
                "is 1000")
        for chain, line, message in (
                (" and ".join(["t"] * 5000) + "\n", 1, too_deep),
                ("len(l" + ".copy()" * 3000 + ")\n", 1, too_deep),
                (ifs(255), 511, nesting),
                (ifs(5000), 511, nesting),
                (comptime_chain(1001), 2005, arms)):
            reply, published = run_cell(client, chain)
            content = reply["content"]
            self.assertEqual(content["status"], "error")
            self.assertIn("Zarn cell %d:%d:" % (content["execution_count"],
                                                line), content["evalue"])
            self.assertEqual(content["evalue"].count("error:"), 1,
                             content["evalue"])
            self.assertIn(message, content["evalue"])
            self.assertEqual([m["msg_type"] for m in published], ["error"])

        reply, published = run_cell(client, "40 + 2\n")
        self.assertEqual([m["content"]["data"] for m in published],
                         [{"text/plain": "42"}])
        self.shut_down(kernel, client)
        self.assertEqual(environment.session_folders(), [])


def resident_anonymous(pid):
    """The process's anonymous resident memory (RssAnon) in bytes."""
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            name, _, value = line.partition(":")
            if name == "RssAnon":
                return int(value.split()[0]) * 1024
    raise AssertionError("no RssAnon in the kernel's status")


class ZarnKernelToolingRequestTests(KernelByHand):
    """Completion, inspection and completeness requests of texts an editor
    sends. Those of a large cell being typed, asked again and again as an
    editor asks, are answered the same each time, and the kernel's memory
    does not grow with them. Each of these
    requests kept about 15 MB of a cell this size (a copy of the text for
    the completeness check), which 10 requests of each kind would show many
    times over the tolerance."""

    REQUESTS = 10
    TOLERANCE = 24 << 20

    def test_repeated_requests_of_a_large_cell_keep_nothing(self):
        kernel, client = self.start_kernel("tooling.json",
                                           uuid.uuid4().hex.encode())
        client.start_channels()
        client.wait_for_ready(timeout=TIMEOUT)
        reply, _ = run_cell(client, "var total = 3\n")
        self.assertEqual(reply["content"]["status"], "ok", reply["content"])
        functions = "".join(
            "def g_%d(x: Int) -> Int:\n    var y = x + %d\n"
            "    return y * 2\n\n" % (i, i) for i in range(5000))
        self.assertGreater(len(functions), 256 << 10)
        code = functions + "print(g_4999(total))\n"
        # In `to|tal`, and on the `4` of the called function.
        complete_at = code.index("total))") + 2
        inspect_at = code.index("g_4999(total") + 2

        def ask(send, *args):
            msg_id = send(*args)
            while True:
                reply = client.get_shell_msg(timeout=TIMEOUT)
                if reply["parent_header"].get("msg_id") == msg_id:
                    # A completeness reply's status is its answer.
                    self.assertNotEqual(reply["content"]["status"], "error",
                                        reply["content"])
                    return reply["content"]

        def ask_each():
            completed = ask(client.complete, code, complete_at)
            inspected = ask(client.inspect, code, inspect_at)
            checked = ask(client.is_complete, code)
            return (completed["matches"], completed["cursor_start"],
                    inspected["found"], inspected["data"],
                    checked["status"], checked["indent"])

        # The first requests read what the tooling context imports.
        first = ask_each()
        self.assertIn("total", first[0])
        self.assertEqual(first[1], complete_at - 2)
        self.assertTrue(first[2])
        self.assertIn("def g_4999(x: Int) -> Int",
                      first[3]["text/markdown"])
        self.assertEqual(first[4:], ("complete", ""))
        before = resident_anonymous(kernel.pid)
        for _ in range(self.REQUESTS):
            self.assertEqual(ask_each(), first)
        grown = resident_anonymous(kernel.pid) - before
        self.assertLess(grown, self.TOLERANCE,
                        "%d requests of each kind grew the kernel by %d "
                        "bytes" % (self.REQUESTS, grown))
        self.shut_down(kernel, client)

    def test_hostile_texts_get_one_reply_each(self):
        """Deep brackets, a line of 1 MB, cursors past either end, a syntax
        error and a library struct: each request gets its reply, and the
        session goes on."""
        kernel, client = self.start_kernel("hostile.json",
                                           uuid.uuid4().hex.encode())
        client.start_channels()
        client.wait_for_ready(timeout=TIMEOUT)
        reply, _ = run_cell(client, "var fooo = 1\n")
        self.assertEqual(reply["content"]["status"], "ok", reply["content"])
        long_line = "x = 1" + " + 1" * (1 << 18) + " + fo"
        # (text, cursor in code points, the cursor's place after clamping,
        # whether the partial name there is `fo`)
        cases = [
            ("(" * 256 + "fo", 258, 258, True),
            ("[" * 256 + "fo" + "]" * 256, 258, 258, True),
            (long_line, len(long_line), len(long_line), True),
            ("\u00e9\u00e9 = fo", 1000, 7, True),
            ("fo", -5, 0, False),
            ("def f(:\n    fo", 14, 14, True),
            ("x = 'fo", 7, 7, False),
        ]
        for code, cursor, place, offers in cases:
            with self.subTest(code=code[:40], cursor=cursor):
                completed = client.complete(code, cursor, reply=True,
                                            timeout=TIMEOUT)["content"]
                self.assertEqual(completed["status"], "ok", completed)
                self.assertEqual(completed["cursor_end"], place)
                if offers:
                    self.assertEqual(completed["cursor_start"], place - 2)
                    self.assertIn("fooo", completed["matches"])
                inspected = client.inspect(code, cursor, reply=True,
                                           timeout=TIMEOUT)["content"]
                self.assertEqual(inspected["status"], "ok", inspected)
                self.assertEqual(inspected["found"], bool(inspected["data"]))
                msg_id = client.is_complete(code)
                while True:
                    checked = client.get_shell_msg(timeout=TIMEOUT)
                    if checked["parent_header"].get("msg_id") == msg_id:
                        break
                self.assertIn(checked["content"]["status"],
                              ("complete", "incomplete", "invalid"))
        code = "from std.collections import Dict\nDict"
        inspected = client.inspect(code, len(code) - 2, reply=True,
                                   timeout=TIMEOUT)["content"]
        self.assertTrue(inspected["found"], inspected)
        self.assertIn("### struct `Dict`", inspected["data"]["text/markdown"])
        reply, published = run_cell(client, "fooo + 1\n")
        self.assertEqual([m["content"]["data"] for m in published],
                         [{"text/plain": "2"}])
        self.shut_down(kernel, client)


class ZarnKernelUnreadableRequestTests(KernelByHand):
    """Requests whose parts are no JSON, or whose fields are of the wrong
    kind: each gets its statuses and one error reply saying what is wrong,
    where xeus only logged them and the client waited for ever."""

    def send_raw(self, client, channel, msg_type, content, sign=True):
        """Sends a request of `msg_type` whose content frame is the bytes
        `content`, signed unless `sign` is false, and returns its id."""
        request = client.session.msg(msg_type, {})
        parts = [client.session.pack(request["header"]),
                 client.session.pack({}), client.session.pack({}), content]
        socket = getattr(client, channel + "_channel").socket
        if sign:
            client.session.send_raw(socket, parts)
        else:
            socket.send_multipart([b"<IDS|MSG>", b"0" * 64] + parts)
        return request["header"]["msg_id"]

    def answers_to(self, client, channel, msg_id, timeout=TIMEOUT):
        """The replies to `msg_id` on `channel` and the states its statuses
        publish, once it is idle or `timeout` seconds passed."""
        replies, states = [], []
        deadline = time.monotonic() + timeout
        get_reply = getattr(client, f"get_{channel}_msg")
        while time.monotonic() < deadline and "idle" not in states:
            try:
                msg = client.get_iopub_msg(timeout=0.2)
                if (msg["parent_header"].get("msg_id") == msg_id
                        and msg["msg_type"] == "status"):
                    states.append(msg["content"]["execution_state"])
            except queue.Empty:
                pass
        # The reply comes before the idle status; whatever else is waiting
        # on the channel comes with it.
        while True:
            try:
                msg = get_reply(timeout=0.5)
            except queue.Empty:
                break
            if msg["parent_header"].get("msg_id") == msg_id:
                replies.append(msg)
        return replies, states

    def test_each_unreadable_request_gets_one_error_reply(self):
        kernel, client = self.start_kernel("unreadable.json",
                                           uuid.uuid4().hex.encode())
        client.start_channels()
        client.wait_for_ready(timeout=TIMEOUT)
        cannot = "cannot read the '%s' message: "
        cases = [
            ("shell", "is_complete_request", b'{"code": "\xff\xfe"}',
             "its content is not UTF-8: byte 10 is not part of a character"),
            ("shell", "complete_request", b'{"code": "pr\xc3", "cursor_pos": 3}',
             "its content is not UTF-8: byte 12 is not part of a character"),
            ("shell", "inspect_request", b'{"code": "\\udc80", "cursor_pos": 1}',
             "its content is not JSON: it goes wrong at byte 15"),
            ("shell", "execute_request",
             b'{"code": "print(\\"\xff\\")\\n", "silent": false}',
             "its content is not UTF-8: byte 18 is not part of a character"),
            ("control", "kernel_info_request", b'{"x": ',
             "its content is not JSON: it goes wrong at byte 6"),
            ("shell", "complete_request", b'{"code": "x", "cursor_pos": 1e999}',
             "its content is not JSON that can be read: a number in it is too "
             "large"),
            # Fields xeus could not read.
            ("shell", "complete_request", b'{"code": 5, "cursor_pos": 1}',
             "its field 'code' is a number, where the protocol has a text"),
            ("shell", "execute_request", b'{"code": "1\\n", "silent": "no"}',
             "its field 'silent' is a text, where the protocol has true or "
             "false"),
            ("shell", "is_complete_request", b'[1, 2]',
             "its content is a list, not an object"),
        ]
        for channel, msg_type, content, why in cases:
            with self.subTest(msg_type=msg_type, content=content):
                msg_id = self.send_raw(client, channel, msg_type, content)
                replies, states = self.answers_to(client, channel, msg_id,
                                                  timeout=15)
                self.assertEqual(states, ["busy", "idle"])
                self.assertEqual(len(replies), 1, replies)
                reply = replies[0]
                self.assertEqual(reply["msg_type"],
                                 msg_type.replace("_request", "_reply"))
                evalue = cannot % msg_type + why
                self.assertEqual(reply["content"], {
                    "status": "error", "ename": "InvalidRequest",
                    "evalue": evalue, "traceback": [evalue]})
                self.assertIsNone(kernel.poll())

        # Requests of kinds the kernel does not serve are told so; other
        # messages get no reply, as before.
        for channel, msg_type, content, replied in [
                ("control", "debug_request", b'{"command": "initialize"}',
                 True),
                ("shell", "usage_request", b"{}", True),
                ("shell", "comm_msg", b'{"comm_id": 5}', False)]:
            with self.subTest(msg_type=msg_type):
                msg_id = self.send_raw(client, channel, msg_type, content)
                replies, states = self.answers_to(client, channel, msg_id,
                                                  timeout=15)
                self.assertEqual(states, ["busy", "idle"])
                evalue = f"the kernel does not serve '{msg_type}' messages"
                self.assertEqual(
                    [r["content"] for r in replies],
                    [{"status": "error", "ename": "InvalidRequest",
                      "evalue": evalue, "traceback": [evalue]}]
                    if replied else [])

        # A message whose signature does not hold is dropped unanswered.
        msg_id = self.send_raw(client, "shell", "is_complete_request",
                               b'{"code": "\xff"}', sign=False)
        replies, states = self.answers_to(client, "shell", msg_id, timeout=2)
        self.assertEqual((replies, states), ([], []))

        # Readable requests are answered as before.
        msg_id = client.is_complete("def f():")
        replies, states = self.answers_to(client, "shell", msg_id)
        self.assertEqual([r["content"]["status"] for r in replies],
                         ["incomplete"])
        reply, published = run_cell(client, "40 + 2\n")
        self.assertEqual([m["content"]["data"] for m in published],
                         [{"text/plain": "42"}])
        self.shut_down(kernel, client)
        self.assertEqual(environment.session_folders(), [])


class ZarnKernelImportPathTests(KernelByHand):

    def test_a_folder_without_the_cells_modules_is_named_once_per_cell(self):
        # Every cell imports 'std' and 'kelvo': an import path without one
        # answers each cell with that, naming the variable and the folder,
        # instead of the dozen failures of code the user never wrote, and
        # the kernel goes on.
        library = os.path.join(environment.prefix, "lib", "zarn")
        no_std = environment.folder("import-path-empty")
        no_kelvo = environment.folder("import-path-std-only")
        os.symlink(os.path.join(library, "std"),
                   os.path.join(no_kelvo, "std"))
        cases = [
            (no_std, f"the folder '{no_std}', which holds no module 'std'"),
            (no_kelvo,
             f"the folder '{no_kelvo}', which holds no module 'kelvo'"),
            (f"{no_std},{no_kelvo}",
             f"the folders '{no_std}', '{no_kelvo}', none of which holds a "
             "module 'kelvo'"),
        ]
        for number, (path, named) in enumerate(cases):
            with self.subTest(path=path):
                kernel, client = self.start_kernel(
                    f"import-path-{number}.json", uuid.uuid4().hex.encode(),
                    {"VANTREL_ZARN_QEL_IMPORT_PATH": path})
                client.start_channels()
                client.wait_for_ready(timeout=TIMEOUT)
                problem = ("VANTREL_ZARN_QEL_IMPORT_PATH names " + named +
                           "; set it to the folders that hold the modules "
                           "'std' and 'kelvo'")
                for _ in range(2):
                    reply, published = run_cell(client, "print(1)\n")
                    self.assertEqual(
                        (reply["content"]["status"], reply["content"]["ename"],
                         reply["content"]["evalue"]),
                        ("error", "ZarnInfrastructureError", problem))
                    self.assertEqual(
                        [(m["msg_type"], m["content"].get("evalue"))
                         for m in published],
                        [("error", problem)])
                self.shut_down(kernel, client)


class ZarnKernelRunningCellTests(KernelByHand):
    """What a client sees while a cell runs: the cell blocks until the test
    creates a file, so every check is about the order of messages."""

    def setUp(self):
        self.kernel, self.client = self.start_kernel(
            f"running-{uuid.uuid4().hex}.json", uuid.uuid4().hex.encode())
        self.client.start_channels()
        self.client.wait_for_ready(timeout=TIMEOUT)
        reply, _ = run_cell(self.client, zarn_kernel.WAIT_HELPER)
        self.assertEqual(reply["content"]["status"], "ok", reply["content"])
        self.go = os.path.join(environment.root, f"go-{uuid.uuid4().hex}")

    def tearDown(self):
        self.shut_down(self.kernel, self.client)

    def iopub_of(self, msg_id):
        """The next message published for the request `msg_id`."""
        while True:
            msg = self.client.get_iopub_msg(timeout=TIMEOUT)
            if msg["parent_header"].get("msg_id") == msg_id:
                return msg

    def control(self, msg_type):
        request = self.client.session.msg(msg_type, {})
        self.client.control_channel.send(request)
        reply = self.client.get_control_msg(timeout=TIMEOUT)
        self.assertEqual(reply["parent_header"]["msg_id"],
                         request["header"]["msg_id"])
        return reply

    def test_output_and_control_while_the_cell_runs(self):
        code = ('print("first")\n'
                'print("warned", file=stderr)\n'
                'print("partial", end="")\n'
                + zarn_kernel.wait_for_file(self.go) +
                'print(" rest")\n'
                'print("second")\n')
        msg_id = self.client.execute(code)
        # Until the file exists the cell waits: whatever arrives now was
        # sent while it ran.
        streams = []
        while len(streams) < 3:
            msg = self.iopub_of(msg_id)
            if msg["msg_type"] == "stream":
                streams.append((msg["content"]["name"],
                                msg["content"]["text"]))
        self.assertEqual(streams, [("stdout", "first\n"),
                                   ("stderr", "warned\n"),
                                   ("stdout", "partial")])
        # The control channel answers the running kernel.
        info = self.control("kernel_info_request")
        self.assertEqual(info["msg_type"], "kernel_info_reply")
        self.assertEqual(info["content"]["implementation"], "kelvo")
        interrupted = self.control("interrupt_request")
        self.assertEqual(interrupted["msg_type"], "interrupt_reply")

        open(self.go, "w").close()
        later = []
        while True:
            msg = self.iopub_of(msg_id)
            if msg["msg_type"] == "stream":
                later.append((msg["content"]["name"], msg["content"]["text"]))
            if (msg["msg_type"] == "status"
                    and msg["content"]["execution_state"] == "idle"):
                break
        self.assertEqual("".join(text for _, text in later), " rest\nsecond\n")
        reply = self.client.get_shell_msg(timeout=TIMEOUT)
        self.assertEqual(reply["parent_header"]["msg_id"], msg_id)
        # The interrupt did not stop the cell.
        self.assertEqual(reply["content"]["status"], "ok")

    def test_dates_are_the_times_messages_are_sent(self):
        msg_id = self.client.execute(
            'print("one")\n' + zarn_kernel.wait_for_file(self.go) +
            'print("two")\n40 + 2\n')
        received = [stamped(self.iopub_of(msg_id))]
        # Sent before the file exists, received after it was created.
        while received[-1][0]["msg_type"] != "stream":
            received.append(stamped(self.iopub_of(msg_id)))
        created = datetime.datetime.now(datetime.timezone.utc)
        open(self.go, "w").close()
        while not (received[-1][0]["msg_type"] == "status"
                   and received[-1][0]["content"]["execution_state"]
                   == "idle"):
            received.append(stamped(self.iopub_of(msg_id)))
        reply = stamped(self.client.get_shell_msg(timeout=TIMEOUT))
        self.assertEqual(reply[0]["parent_header"]["msg_id"], msg_id)

        kinds = [msg["msg_type"] for msg, _ in received]
        self.assertEqual(kinds[0], "status")
        self.assertEqual(received[0][0]["content"]["execution_state"], "busy")
        self.assertIn("execute_result", kinds)
        dates = [msg["header"]["date"] for msg, _ in received]
        for (msg, at), date in zip(received + [reply],
                                   dates + [reply[0]["header"]["date"]]):
            with self.subTest(msg_type=msg["msg_type"]):
                self.assertEqual(date.utcoffset(), datetime.timedelta(0))
                self.assertLessEqual(date, at)
        # In the order they were published; the first stream was sent
        # before the cell could go on, everything after it afterwards.
        self.assertEqual(dates, sorted(dates))
        first_stream = kinds.index("stream")
        self.assertLessEqual(dates[first_stream], created)
        self.assertGreaterEqual(dates[first_stream + 1], created)
        self.assertGreaterEqual(reply[0]["header"]["date"], created)
        self.assertLessEqual(dates[0], reply[0]["header"]["date"])


def lines_of(texts):
    """The lines `texts` hold together, each with its line feed."""
    return "".join(texts).splitlines(keepends=True)


class ZarnKernelFloodTests(KernelByHand):
    """Cells that print far faster than a client reads: everything arrives,
    in order, before the request's idle status."""

    def setUp(self):
        self.kernel, self.client = self.start_kernel(
            f"flood-{uuid.uuid4().hex}.json", uuid.uuid4().hex.encode())
        self.client.start_channels()
        self.client.wait_for_ready(timeout=TIMEOUT)

    def tearDown(self):
        self.shut_down(self.kernel, self.client)

    def outputs_until_idle(self, msg_id):
        """What the request published, as notebook outputs, up to its idle
        status; a message lost on the way leaves the wait without one."""
        outputs = []
        while True:
            msg = self.client.get_iopub_msg(timeout=TIMEOUT)
            if msg["parent_header"].get("msg_id") != msg_id:
                continue
            kind = msg["msg_type"]
            if kind == "status":
                if msg["content"]["execution_state"] == "idle":
                    return outputs
                continue
            if kind != "execute_input":
                outputs.append(dict(msg["content"], output_type=kind))

    def test_a_flood_of_prints_arrives_whole(self):
        count = 20000
        msg_id = self.client.execute(
            f'for i in range({count}):\n    print("line", i)\n')
        outputs = self.outputs_until_idle(msg_id)
        self.assertEqual({(o["output_type"], o["name"]) for o in outputs},
                         {("stream", "stdout")})
        self.assertEqual(lines_of(o["text"] for o in outputs),
                         [f"line {i}\n" for i in range(count)])
        reply = self.client.get_shell_msg(timeout=TIMEOUT)
        self.assertEqual(reply["parent_header"]["msg_id"], msg_id)
        self.assertEqual(reply["content"]["status"], "ok")

    def test_a_flood_from_a_task_after_its_cell_arrives_whole(self):
        count = 20000
        msg_id = self.client.execute(
            "from std.task import spawn\n"
            "from std.time import sleep\n"
            "async def flood(count: Int) -> Int:\n"
            "    sleep(0.5)\n"
            "    for i in range(count):\n"
            '        print("line", i)\n'
            "    return count\n"
            f"var flooding = spawn(flood({count}))\n")
        reply = self.client.get_shell_msg(timeout=TIMEOUT)
        self.assertEqual(reply["content"]["status"], "ok", reply["content"])
        texts = []
        deadline = time.monotonic() + TIMEOUT
        while (len(lines_of(texts)) < count
               and time.monotonic() < deadline):
            try:
                msg = self.client.get_iopub_msg(timeout=1)
            except queue.Empty:
                continue
            if msg["msg_type"] != "stream":
                continue
            self.assertEqual(msg["parent_header"].get("msg_id"), msg_id)
            self.assertEqual(msg["content"]["name"], "stdout")
            texts.append(msg["content"]["text"])
        self.assertEqual(lines_of(texts),
                         [f"line {i}\n" for i in range(count)])

    def test_tasks_printing_into_the_next_cell_lose_no_line(self):
        # Three tasks of one cell, one of them on the standard error, print
        # after their cell replied, while the next cell prints and after it
        # ended: every line arrives once and whole, each task's in order on
        # its stream, as the output of the cell that started them until the
        # next cell runs, and of that cell from then on.
        count = 3000
        first = self.client.execute(
            "from std.task import spawn\n"
            "from std.time import sleep\n"
            "async def chatty(var tag: String, to_stderr: Bool) -> Int:\n"
            f"    for i in range({count}):\n"
            "        if i % 100 == 0:\n"
            "            sleep(0.05)\n"
            "        if to_stderr:\n"
            "            print(tag, i, file=stderr)\n"
            "        else:\n"
            "            print(tag, i)\n"
            "    return 0\n"
            "var a = spawn(chatty('A', False))\n"
            "var b = spawn(chatty('B', False))\n"
            "var e = spawn(chatty('E', True))\n")
        second = None
        texts = {}
        parents = []
        deadline = time.monotonic() + TIMEOUT
        while (sum(t.count("\n") for t in texts.values()) < 4 * count
               and time.monotonic() < deadline):
            try:
                msg = self.client.get_iopub_msg(timeout=1)
            except queue.Empty:
                continue
            if msg["msg_type"] != "stream":
                continue
            parent = msg["parent_header"].get("msg_id")
            self.assertIn(parent, (first, second))
            if not parents or parents[-1] != parent:
                parents.append(parent)
            name = msg["content"]["name"]
            texts[name] = texts.get(name, "") + msg["content"]["text"]
            if second is None:
                # The tasks have begun: the next cell runs among them.
                second = self.client.execute(
                    f"for i in range({count}):\n"
                    "    if i % 1000 == 0:\n"
                    "        sleep(0.05)\n"
                    "    print('C', i)\n")
        self.assertEqual(parents, [first, second])
        lines = {}
        for name, text in texts.items():
            self.assertTrue(text.endswith("\n"), name)
            for line in text.splitlines():
                tag, number = line.split(" ")
                lines.setdefault((tag, name), []).append(int(number))
        self.assertEqual(lines, {(tag, name): list(range(count))
                                 for tag, name in [("A", "stdout"),
                                                   ("B", "stdout"),
                                                   ("C", "stdout"),
                                                   ("E", "stderr")]})
        for msg_id in (first, second):
            reply = self.client.get_shell_msg(timeout=TIMEOUT)
            self.assertEqual(reply["parent_header"]["msg_id"], msg_id)
            self.assertEqual(reply["content"]["status"], "ok",
                             reply["content"])

    def test_output_keeps_its_order_with_results_and_errors(self):
        # Alternating streams cannot share a message: this cell publishes
        # twenty thousand of them, all before the client reads the first.
        rounds = 10000
        shown_result = zarn_kernel.display("text/plain", "shown", kind=1)
        shown_html = zarn_kernel.display("text/html", "<b>shown</b>")
        code = (shown_result.replace("show()\n", "").replace(
                    "def show(", "def result(")
                + shown_html.replace("show()\n", "")
                + f"for i in range({rounds}):\n"
                "    print(\"out\", i)\n"
                "    print(\"err\", i, file=stderr)\n"
                "show()\n"
                "print(\"between\")\n"
                "result()\n"
                "for i in range(3000):\n"
                "    print(\"tail\", i)\n"
                'raise Error("stopped")\n')
        msg_id = self.client.execute(code)
        reply = self.client.get_shell_msg(timeout=TIMEOUT)
        self.assertEqual(reply["parent_header"]["msg_id"], msg_id)
        self.assertEqual(reply["content"]["status"], "error")
        outputs = self.outputs_until_idle(msg_id)
        interleaved = []
        for i in range(rounds):
            interleaved += [("stream", "stdout", f"out {i}\n"),
                            ("stream", "stderr", f"err {i}\n")]
        expected = interleaved + [
            ("display_data", {"text/html": "<b>shown</b>"}),
            ("stream", "stdout", "between\n"),
            ("execute_result", {"text/plain": "shown"}),
            ("stream", "stdout",
             "".join(f"tail {i}\n" for i in range(3000))),
            ("error", "ZarnError", "stopped"),
        ]
        seen = []
        for output in zarn_kernel.shown(outputs):
            kind = output["output_type"]
            if kind == "stream":
                seen.append((kind, output["name"], output["text"]))
            elif kind == "error":
                seen.append((kind, output["ename"], output["evalue"]))
            else:
                seen.append((kind, output["data"]))
        # Compared as texts first, so that a failure shows where the two part.
        self.assertEqual("\n".join(map(repr, seen)),
                         "\n".join(map(repr, expected)))


def kernel_pids(connection_file):
    """The processes running `kelvo kernel` on `connection_file` that have
    not ended; a zombie that nobody reaps has ended."""
    pids = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/cmdline", "rb") as f:
                argv = f.read().split(b"\0")
            with open(f"/proc/{name}/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            continue
        if (argv[:1] == [os.fsencode(environment.kelvo)]
                and os.fsencode(connection_file) in argv
                and state not in ("Z", "X")):
            pids.append(int(name))
    return pids


class ZarnKernelClientDeathTests(unittest.TestCase):
    """A kernel whose client dies without shutting it down ends too."""

    # A client that names itself to the kernel as Jupyter's clients do,
    # starts it (directly, or behind a shell that stays its parent) and
    # waits for it.
    CLIENT = ("import os, subprocess, sys\n"
              "env = dict(os.environ, JPY_PARENT_PID=str(os.getpid()))\n"
              "argv = sys.argv[2:]\n"
              "if sys.argv[1] == 'behind a shell':\n"
              "    argv = ['/bin/sh', '-c', '\"$@\"; exit $?', 'sh'] + argv\n"
              "subprocess.Popen(argv, env=env).wait()\n")

    def test_the_kernel_ends_with_its_client(self):
        for how in ["directly", "behind a shell"]:
            with self.subTest(how=how):
                connection_file = os.path.join(
                    environment.root, f"orphan-{uuid.uuid4().hex}.json")
                write_connection_file(connection_file, transport="ipc",
                                      ip=environment.socket_prefix(),
                                      key=uuid.uuid4().hex.encode())
                # Its session's folder is not the other tests' business.
                env = dict(os.environ, **environment.kernel_environment())
                env["TMPDIR"] = environment.folder(
                    os.path.basename(connection_file) + ".tmp")
                client_process = subprocess.Popen(
                    [sys.executable, "-c", self.CLIENT, how]
                    + environment.argv(connection_file), env=env)
                self.addCleanup(self.end, client_process, connection_file)
                client = BlockingKernelClient(connection_file=connection_file)
                client.load_connection_file()
                client.start_channels()
                self.addCleanup(client.stop_channels)
                client.wait_for_ready(timeout=TIMEOUT)
                reply, _ = run_cell(client, "var kept = 1\n")
                self.assertEqual(reply["content"]["status"], "ok")
                self.assertEqual(len(kernel_pids(connection_file)), 1)

                client_process.kill()
                client_process.wait()
                # Only a bound on the wait: the kernel may end at once.
                deadline = time.monotonic() + TIMEOUT
                while (kernel_pids(connection_file)
                       and time.monotonic() < deadline):
                    time.sleep(0.1)
                self.assertEqual(kernel_pids(connection_file), [])

    @staticmethod
    def end(client_process, connection_file):
        if client_process.poll() is None:
            client_process.kill()
            client_process.wait()
        for pid in kernel_pids(connection_file):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


class ZarnKernelExitTests(KernelByHand):
    """`exit` in a cell ends the kernel with the cell's code, as it ends
    the REPL; what the cell printed before reaches the client first."""

    def test_exit_ends_the_kernel_after_its_output(self):
        for code in [0, 3]:
            with self.subTest(code=code):
                kernel, client = self.start_kernel(
                    f"exit-{code}.json", uuid.uuid4().hex.encode())
                client.start_channels()
                self.addCleanup(client.stop_channels)
                client.wait_for_ready(timeout=TIMEOUT)
                # Printed, written past the hooks to descriptor 1, and
                # printed to the standard error.
                msg_id = client.execute(
                    'from std.sys import exit\nprint("bye")\n'
                    + zarn_kernel.write_fd("written\n")
                    + 'print("to stderr", file=stderr)\n'
                    f'exit({code})\nprint("not reached")\n')
                said = (f"exit({code}) called in an interactive session; "
                        f"the session ends with exit status {code}\n")
                # No reply comes: the kernel is gone. Output that never
                # arrives ends the wait with an error.
                outputs = []
                while not (outputs and outputs[-1]["text"].endswith(said)):
                    msg = client.get_iopub_msg(timeout=TIMEOUT)
                    if (msg["parent_header"].get("msg_id") == msg_id
                            and msg["msg_type"] == "stream"):
                        outputs = zarn_kernel.shown(outputs + [
                            dict(msg["content"], output_type="stream")])
                self.assertEqual(outputs, [
                    {"output_type": "stream", "name": "stdout",
                     "text": "bye\nwritten\n"},
                    {"output_type": "stream", "name": "stderr",
                     "text": "to stderr\n" + said}])
                _, err = kernel.communicate(timeout=TIMEOUT)
                self.assertEqual(kernel.returncode, code,
                                 err.decode(errors="replace"))
                self.assertEqual(environment.session_folders(), [])


    def test_exit_of_the_cells_own_code_publishes_what_it_wrote(self):
        """C's `exit`, called by the cell's own code, says nothing and
        flushes nothing first: what the cell left in C's buffered standard
        output and in the pipe of its descriptors still reaches the client,
        and the kernel ends with the status."""
        kernel, client = self.start_kernel("c-exit.json",
                                           uuid.uuid4().hex.encode())
        client.start_channels()
        self.addCleanup(client.stop_channels)
        client.wait_for_ready(timeout=TIMEOUT)
        msg_id = client.execute(
            "from std.sys import _terminated\n"
            'print("printed")\n'
            + zarn_kernel.write_fd("written\n", fd=2)
            + "_ = __mlir_op.`pop.external_call`[\n"
            '    func=__mlir_attr.`"puts" : !brox.string`,\n'
            "    _type=__mlir_type.`!brox.scalar<si32>`,\n"
            '](_terminated("buffered by C"))\n'
            "__mlir_op.`pop.external_call`[\n"
            '    func=__mlir_attr.`"exit" : !brox.string`, _type=None\n'
            "](__mlir_attr.`#brox.simd<5> : !brox.scalar<si32>`)\n")
        # The streams are read off two pipes: each keeps its order, not
        # their interleaving.
        expected = {"stdout": "printed\nbuffered by C\n",
                    "stderr": "written\n"}
        texts = {"stdout": "", "stderr": ""}
        while texts != expected:
            try:
                msg = client.get_iopub_msg(timeout=TIMEOUT)
            except queue.Empty:
                break
            if (msg["parent_header"].get("msg_id") == msg_id
                    and msg["msg_type"] == "stream"):
                texts[msg["content"]["name"]] += msg["content"]["text"]
        self.assertEqual(texts, expected)
        _, err = kernel.communicate(timeout=TIMEOUT)
        self.assertEqual(kernel.returncode, 5, err.decode(errors="replace"))
        self.assertEqual(environment.session_folders(), [])


class ZarnKernelFailureTests(KernelByHand):
    """Cells that fail at run time, through a kernel manager that can
    restart the kernel."""

    def start_managed_kernel(self):
        """Starts the kernel through a kernel manager and returns it with a
        ready client."""
        env = dict(os.environ, **environment.kernel_environment())
        manager = environment.kernel_manager()
        manager.start_kernel(env=env)
        client = manager.client()
        client.start_channels()
        client.wait_for_ready(timeout=TIMEOUT)
        return manager, client

    def test_a_crash_answers_and_a_restart_gives_a_new_session(self):
        manager, client = self.start_managed_kernel()
        # A kernel ended as a client ends it leaves no session folder.
        self.addCleanup(manager.shutdown_kernel)
        self.addCleanup(client.stop_channels)

        reply, _ = run_cell(client, "var kept = [1, 2, 3]\n")
        self.assertEqual(reply["content"]["status"], "ok")
        reply, published = run_cell(client, "kept[3]\n")
        self.assertEqual(
            (reply["content"]["ename"], reply["content"]["evalue"]),
            ("ZarnError", "list index 3 is out of range for a length of 3"))
        reply, published = run_cell(client, "kept[2]\n")
        self.assertEqual([m["content"]["data"] for m in published],
                         [{"text/plain": "3"}])

        # A fault of the cell's own code ends the session, not the kernel.
        crash = ("from std.memory import UnsafePointer\n"
                 "var nowhere = UnsafePointer[Int]()\n"
                 "print(nowhere[])\n")
        reply, _ = run_cell(client, crash)
        self.assertEqual(
            (reply["content"]["ename"], reply["content"]["evalue"]),
            ("ZarnInfrastructureError",
             "Zarn cell execution crashed; restart the interactive session"))
        reply, _ = run_cell(client, "kept[2]\n")
        self.assertEqual(
            reply["content"]["evalue"],
            "interactive session is unusable after a native JIT failure; "
            "restart it")
        self.assertTrue(manager.is_alive())

        manager.restart_kernel(now=False)
        client.wait_for_ready(timeout=TIMEOUT)
        reply, published = run_cell(client, "var kept = 7\nkept * 6\n")
        self.assertEqual(reply["content"]["status"], "ok", reply["content"])
        self.assertEqual([m["content"]["data"] for m in published],
                         [{"text/plain": "42"}])
        # The restart ended the first kernel as a shutdown does.
        self.assertEqual(len(environment.session_folders()), 1)

    def test_a_forced_restart_leaves_no_folder_behind(self):
        # A forced restart kills the kernel, which cannot remove its session
        # folder; the next kernel's session removes it, and only it.
        manager, client = self.start_managed_kernel()
        self.addCleanup(manager.shutdown_kernel)
        self.addCleanup(client.stop_channels)
        for restart in range(3):
            reply, published = run_cell(client, f"{restart} * 6\n")
            self.assertEqual([m["content"]["data"] for m in published],
                             [{"text/plain": str(restart * 6)}])
            self.assertEqual(len(environment.session_folders()), 1)
            manager.restart_kernel(now=True)
            client.wait_for_ready(timeout=TIMEOUT)
        reply, _ = run_cell(client, "1\n")
        self.assertEqual(reply["content"]["status"], "ok", reply["content"])
        self.assertEqual(len(environment.session_folders()), 1)

    def with_a_stack_of_8_mib(self, test):
        """Runs `test` with kernels whose stack is 8 MiB, whatever this
        machine's limit is."""
        soft, hard = resource.getrlimit(resource.RLIMIT_STACK)
        limit = 8 << 20
        if hard != resource.RLIM_INFINITY:
            limit = min(limit, hard)
        resource.setrlimit(resource.RLIMIT_STACK, (limit, hard))
        try:
            test()
        finally:
            resource.setrlimit(resource.RLIMIT_STACK, (soft, hard))

    def test_a_stack_overflow_is_named_and_the_kernel_lives(self):
        self.with_a_stack_of_8_mib(self.overflow_a_cell)

    # A recursion of calls, and one of awaits, whose frames are on the heap
    # and bounded as the stack is; then recursions whose every frame
    # allocates, so that most of the stack's last calls are inside the
    # heap's allocator, holding its lock.
    OVERFLOWING_CELLS = {
        "calls": (
            'print("before")\n'
            "def deep(n: Int) -> Int:\n"
            "    if n == 0:\n"
            "        return 0\n"
            "    return deep(n - 1) * 3 + n\n"
            "\n"
            "print(deep(1000000000))\n"),
        "awaits": (
            'print("before")\n'
            "from std.task import run\n"
            "async def deep(n: Int) -> Int:\n"
            "    return await deep(n + 1) + 1\n"
            "\n"
            "print(run(deep(0)))\n"),
        "list": (
            'print("before")\n'
            "def deep(n: Int) -> Int:\n"
            "    var local = [n, n]\n"
            "    return deep(n + 1) * 2 + local[1]\n"
            "\n"
            "print(deep(0))\n"),
        "string": (
            'print("before")\n'
            "def deep(n: Int) -> Int:\n"
            '    var local = String("level ") + String(n)\n'
            "    return deep(n + 1) * 2 + len(local)\n"
            "\n"
            "print(deep(0))\n"),
        "dict": (
            'print("before")\n'
            "def deep(n: Int) raises -> Int:\n"
            "    var local = {n: n}\n"
            "    return deep(n + 1) * 2 + local[n]\n"
            "\n"
            "print(deep(0))\n"),
    }

    def overflow_a_cell(self):
        for kind, code in self.OVERFLOWING_CELLS.items():
            with self.subTest(kind=kind):
                manager, client = self.start_managed_kernel()
                self.addCleanup(manager.shutdown_kernel)
                self.addCleanup(client.stop_channels)

                reply, published = run_cell(client, code)
                self.assertEqual(
                    (reply["content"]["ename"], reply["content"]["evalue"]),
                    ("ZarnInfrastructureError",
                     "stack overflow in the cell; restart the interactive "
                     "session"))
                self.assertIn("before\n", "".join(
                    m["content"].get("text", "") for m in published
                    if m["msg_type"] == "stream"))
                self.assertTrue(manager.is_alive())
                # The kernel answers the next cell, as after any crash.
                reply, _ = run_cell(client, "1\n")
                self.assertEqual(
                    reply["content"]["evalue"],
                    "interactive session is unusable after a native JIT "
                    "failure; restart it")

    # Overflows that no run of the cell can be returned to: in a library
    # the cell called, which may hold a lock (the C library's compiler of
    # regular expressions recurses once per parenthesis), and in a task that
    # one of the runtime's workers took, whose frames allocate.
    SESSION_ENDING_OVERFLOWS = {
        "library": (
            "from std.memory import UnsafePointer\n"
            'print("before")\n'
            "var depth = 1000000\n"
            "var pattern = UnsafePointer[UInt8].alloc(2 * depth + 2)\n"
            "for i in range(depth):\n"
            "    pattern[i] = UInt8(40)\n"
            "    pattern[depth + 1 + i] = UInt8(41)\n"
            "pattern[depth] = UInt8(97)\n"
            "pattern[2 * depth + 1] = UInt8(0)\n"
            "var compiled = UnsafePointer[UInt8].alloc(256)\n"
            "_ = __mlir_op.`pop.external_call`["
            'func=__mlir_attr.`"regcomp" : !brox.string`, '
            "_type=__mlir_type.`!brox.scalar<si32>`]("
            "compiled._address, pattern._address, "
            "__mlir_op.`pop.cast`[_type=__mlir_type.`!brox.scalar<si32>`]("
            "__mlir_op.`pop.cast_from_builtin`["
            "_type=__mlir_type.`!brox.scalar<index>`](Int(1)._mlir_value)))\n"
            'print("after")\n'),
        "worker": (
            "from std.memory import UnsafePointer\n"
            "from std.task import run, spawn\n"
            "from std.time import sleep\n"
            'print("before")\n'
            "def deep(n: Int) -> Int:\n"
            "    var local = [n, n]\n"
            "    return deep(n + 1) * 2 + local[1]\n"
            "async def far(started: UnsafePointer[Int]) -> Int:\n"
            "    started[] = 1\n"
            "    return deep(0)\n"
            "async def start() -> Int:\n"
            "    var started = UnsafePointer[Int].alloc(1)\n"
            "    started[] = 0\n"
            "    var task = spawn(far(started))\n"
            # Awaited at once, the task would run in place, on the cell's
            # thread.
            "    while started[] == 0:\n"
            "        sleep(0.001)\n"
            "    return await task^\n"
            "\n"
            "print(run(start()))\n"),
    }

    def test_an_overflow_outside_the_cells_thread_or_code_ends_the_kernel(self):
        self.with_a_stack_of_8_mib(self.end_the_kernel_by_overflow)

    def end_the_kernel_by_overflow(self):
        # The kernel ends as one whose heap ran out: the line on its own
        # standard error, the status 1 and its session's folder removed.
        for kind, code in self.SESSION_ENDING_OVERFLOWS.items():
            with self.subTest(kind=kind):
                folder = environment.folder(f"overflow-{kind}.tmp")
                kernel, client = self.start_kernel(
                    f"overflow-{kind}.json", uuid.uuid4().hex.encode(),
                    {"TMPDIR": folder})
                client.start_channels()
                self.addCleanup(client.stop_channels)
                client.wait_for_ready(timeout=TIMEOUT)
                client.execute(code)
                _, err = kernel.communicate(timeout=TIMEOUT)
                self.assertEqual(kernel.returncode, 1)
                self.assertEqual(
                    err.decode(errors="replace").splitlines()[-1:],
                    ["kelvo: stack overflow in the cell; restart the "
                     "interactive session"])
                self.assertEqual(os.listdir(folder), [])


class ZarnKernelModuleFailureTests(KernelByHand):

    def test_a_module_function_that_failed_fails_again(self):
        # A function of an imported module that failed to compile fails
        # again in a later cell with its error in the module, also after the
        # file was fixed, which the session says it does not read again;
        # before, the later cell ran the function without its bad line or
        # said "return expected" at its name. The module's sound functions
        # still run.
        folder = environment.folder("module-failures")
        module = os.path.join(folder, "brittle.zarn")
        with open(module, "w") as f:
            f.write("def answer() -> Int:\n    return nope\n\n"
                    "def sound() -> Int:\n    return 7\n")
        library = os.path.join(environment.prefix, "lib", "zarn")
        kernel, client = self.start_kernel(
            f"module-failures-{uuid.uuid4().hex}.json",
            uuid.uuid4().hex.encode(),
            {"VANTREL_ZARN_QEL_IMPORT_PATH": f"{library},{folder}"})
        client.start_channels()
        client.wait_for_ready(timeout=TIMEOUT)
        error = (module + ":2:12: error: use of unknown declaration 'nope'")
        changed = (module + ":1:5: note: this file changed on disk after the "
                   "session read it, and the session keeps the text it read; "
                   "restart the session to read the file again")
        cell = "import brittle\nbrittle.answer()\n"
        for fixed in [False, False, True]:
            if fixed:
                with open(module, "w") as f:
                    f.write("def answer() -> Int:\n    return 42\n\n"
                            "def sound() -> Int:\n    return 7\n")
            with self.subTest(fixed=fixed):
                reply, published = run_cell(client, cell)
                content = reply["content"]
                self.assertEqual(content["status"], "error")
                self.assertIn(error, content["evalue"])
                self.assertNotIn("return expected", content["evalue"])
                self.assertEqual(changed in content["evalue"], fixed)
                self.assertEqual([m["msg_type"] for m in published],
                                 ["error"])
        reply, published = run_cell(client, "import brittle\nbrittle.sound()\n")
        self.assertEqual(reply["content"]["status"], "ok", reply["content"])
        self.assertEqual(published[0]["content"]["data"], {"text/plain": "7"})
        self.shut_down(kernel, client)


if __name__ == "__main__":
    unittest.main()
