"""A small notebook run through nbclient against `kelvo kernel`, its
outputs compared with what each cell must show."""

import json
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))

import nbformat
from nbclient import NotebookClient

import zarn_kernel

environment = None


def setUpModule():
    global environment
    environment = zarn_kernel.Environment()


def tearDownModule():
    environment.remove()


def zarn_notebook():
    """An empty notebook whose kernel is kelvo's."""
    notebook = nbformat.v4.new_notebook()
    notebook.metadata["kernelspec"] = {
        "name": zarn_kernel.KERNEL_NAME,
        "display_name": "Zarn",
        "language": "zarn",
    }
    return notebook


class ZarnNotebookTests(unittest.TestCase):
    def test_outputs(self):
        cells = [
            ("var foo = 1\n", []),
            ("foo + 1\n", [{
                "output_type": "execute_result",
                "execution_count": 2,
                "data": {"text/plain": "2"},
                "metadata": {},
            }]),
            ('print("hello")\n', [{
                "output_type": "stream",
                "name": "stdout",
                "text": "hello\n",
            }]),
            (zarn_kernel.display("text/html", "<i>x</i>"), [{
                "output_type": "display_data",
                "data": {"text/html": "<i>x</i>"},
                "metadata": {},
            }]),
            ("raise Error()\n", [{
                "output_type": "error",
                "ename": "ZarnError",
                "evalue": "Error",
                "traceback": ["ZarnError: Error", "at Zarn cell 5:1:1"],
            }]),
            ("foo * 10\n", [{
                "output_type": "execute_result",
                "execution_count": 6,
                "data": {"text/plain": "10"},
                "metadata": {},
            }]),
            # A coroutine function in one cell, awaited in the next; the
            # text forms of the library's values.
            ("async def twice(x: Int) -> Int:\n"
             "    return x * 2\n", []),
            ("await twice(21)\n", [{
                "output_type": "execute_result",
                "execution_count": 8,
                "data": {"text/plain": "42"},
                "metadata": {},
            }]),
            ("print(1 < 2, 2.5 * 2.0, String(\"text\"))\n"
             "var xs = [1, 2, 3]\nxs\n", [{
                "output_type": "stream",
                "name": "stdout",
                "text": "True 5.0 text\n",
            }, {
                "output_type": "execute_result",
                "execution_count": 9,
                "data": {"text/plain": "[1, 2, 3]"},
                "metadata": {},
            }]),
            # A struct in one cell, an extension of it in the next.
            ("struct Point:\n"
             "    var x: Int\n"
             "    def __init__(out self, x: Int):\n"
             "        self.x = x\n", []),
            ("__extension Point:\n"
             "    def twice(self) -> Int:\n"
             "        return self.x * 2\n"
             "\n"
             "print(Point(21).twice())\n"
             "Point(5).twice()\n", [{
                "output_type": "stream",
                "name": "stdout",
                "text": "42\n",
            }, {
                "output_type": "execute_result",
                "execution_count": 11,
                "data": {"text/plain": "10"},
                "metadata": {},
            }]),
        ]
        notebook = zarn_notebook()
        notebook.cells = [nbformat.v4.new_code_cell(code) for code, _ in cells]
        client = NotebookClient(notebook, kernel_name=zarn_kernel.KERNEL_NAME,
                                config=environment.kernel_config(),
                                timeout=120, allow_errors=True)
        client.execute()

        for cell, (code, expected) in zip(notebook.cells, cells):
            with self.subTest(code=code):
                outputs = zarn_kernel.shown(json.loads(json.dumps(cell.outputs)))
                self.assertEqual(outputs, expected)
        self.assertEqual(notebook.metadata["language_info"]["name"], "zarn")
        self.assertEqual(environment.session_folders(), [])


    def test_a_flood_of_prints_reaches_the_notebook(self):
        """Every line a fast loop prints is in the cell's outputs, in
        order, and the next cell's output is its own."""
        count = 20000
        notebook = zarn_notebook()
        notebook.cells = [
            nbformat.v4.new_code_cell(
                f'for i in range({count}):\n    print("line", i)\n'),
            nbformat.v4.new_code_cell('print("next")\n'),
        ]
        NotebookClient(notebook, kernel_name=zarn_kernel.KERNEL_NAME,
                       config=environment.kernel_config(),
                       timeout=120).execute()
        flood, after = [zarn_kernel.shown(json.loads(json.dumps(cell.outputs)))
                        for cell in notebook.cells]
        self.assertEqual([(o["output_type"], o["name"]) for o in flood],
                         [("stream", "stdout")])
        self.assertEqual(flood[0]["text"].splitlines(keepends=True),
                         [f"line {i}\n" for i in range(count)])
        self.assertEqual(after, [{"output_type": "stream", "name": "stdout",
                                  "text": "next\n"}])

    def test_nbconvert_execute(self):
        """A notebook run by `jupyter nbconvert --execute`, as a user runs
        one from the shell, keeps what its cells printed."""
        notebook = zarn_notebook()
        notebook.cells = [
            nbformat.v4.new_code_cell('print("printed")\n'),
            nbformat.v4.new_code_cell("var n = 20\nprint(n)\nn + 22\n"),
        ]
        path = os.path.join(environment.folder("nbconvert"), "cells.ipynb")
        nbformat.write(notebook, path)
        subprocess.run(
            ["jupyter", "nbconvert", "--to", "notebook", "--execute",
             "--inplace", path],
            check=True, capture_output=True, timeout=300)
        executed = nbformat.read(path, as_version=4)
        self.assertEqual(
            [zarn_kernel.shown(json.loads(json.dumps(cell.outputs)))
             for cell in executed.cells],
            [[{"output_type": "stream", "name": "stdout",
               "text": "printed\n"}],
             [{"output_type": "stream", "name": "stdout", "text": "20\n"},
              {"output_type": "execute_result", "execution_count": 2,
               "data": {"text/plain": "42"}, "metadata": {}}]])


    def test_failing_cells_leave_the_kernel_running(self):
        """Run-time failures of the library end their cell, as errors with
        the library's message and the cell's line and column they were made
        at; the cells after them run in the same session. `jupyter nbconvert
        --execute --allow-errors` writes the notebook."""
        failures = [
            ('print("before")\nprint(kept[7])\nprint("after")\n',
             "list index 7 is out of range for a length of 3", "2:2:11",
             [{"output_type": "stream", "name": "stdout",
               "text": "before\n"}]),
            ("print(10 // (kept[0] - 1))\n", "integer division by zero",
             "3:1:10", []),
            ("assert kept[0] == 2\n", "assertion failed", "4:1:16", []),
            ('assert len(kept) > 5, "too few"\n',
             "assertion failed: too few", "5:1:18", []),
            ("from std.collections import Optional\n"
             "var nothing: Optional[Int] = None\nprint(nothing.value())\n",
             "'value' called on an empty 'Optional'; test the optional "
             "before taking its value", "6:3:20", []),
            ('abort("given up")\n', "given up", "7:1:6", []),
            ('print(String("text").split(""))\n',
             "an empty separator was given to 'split'; pass a non-empty "
             "separator, or call 'split()' to split on blanks", "8:1:27", []),
        ]
        notebook = zarn_notebook()
        notebook.cells = (
            [nbformat.v4.new_code_cell("var kept = [1, 2, 3]\n")]
            + [nbformat.v4.new_code_cell(code) for code, _, _, _ in failures]
            + [nbformat.v4.new_code_cell(
                "kept.append(4)\nprint(len(kept), kept[3])\n")])
        path = os.path.join(environment.folder("failures"), "cells.ipynb")
        nbformat.write(notebook, path)
        subprocess.run(
            ["jupyter", "nbconvert", "--to", "notebook", "--execute",
             "--allow-errors", "--inplace", path],
            check=True, capture_output=True, timeout=300)
        executed = nbformat.read(path, as_version=4)
        outputs = [zarn_kernel.shown(json.loads(json.dumps(cell.outputs)))
                   for cell in executed.cells]
        self.assertEqual(outputs[0], [])
        for (code, message, place, before), shown in zip(failures,
                                                          outputs[1:]):
            with self.subTest(code=code):
                self.assertEqual(shown, before + [{
                    "output_type": "error",
                    "ename": "ZarnError",
                    "evalue": message,
                    "traceback": ["ZarnError: " + message,
                                  "at Zarn cell " + place],
                }])
        self.assertEqual(outputs[-1], [{"output_type": "stream",
                                        "name": "stdout", "text": "4 4\n"}])

    def test_failing_tasks_leave_the_kernel_running(self):
        """A task that fails at run time ends alone: a kept one says its
        failure as a stderr stream of the cell executed last, one that a
        cell awaits fails that cell too, and the cells after them run. The
        kernel ends cleanly with the failed task still kept."""
        message = "list index %d is out of range for a length of 1"
        notebook = zarn_notebook()
        notebook.cells = [nbformat.v4.new_code_cell(code) for code in [
            "from std.task import spawn, run\n"
            "async def bad(var xs: List[Int], at: Int) -> Int:\n"
            "    return xs[at]\n"
            "var kept = 5\n",
            "var failed = spawn(bad([1], kept))\n"
            "var never = [run(bad([1], 0))]\n"
            "async def awaits(at: Int) -> Int:\n"
            "    var inner = spawn(bad([1], at))\n"
            "    return await inner^\n"
            "print(run(awaits(0)) + never[0])\n",
            "print(run(awaits(7)))\n",
            "print(kept + 1)\n",
        ]]
        path = os.path.join(environment.folder("task-failures"), "cells.ipynb")
        nbformat.write(notebook, path)
        ran = subprocess.run(
            ["jupyter", "nbconvert", "--to", "notebook", "--execute",
             "--allow-errors", "--inplace", path],
            check=True, capture_output=True, timeout=300)
        # What the kernel itself wrote: its banner, and no report of a
        # damaged heap or a crash as it ended.
        self.assertEqual(
            [line for line in ran.stderr.decode(errors="replace").splitlines()
             if not line.startswith("[NbConvertApp]")],
            ["Run with XEUS 2.4.1"])
        executed = nbformat.read(path, as_version=4)
        outputs = [zarn_kernel.shown(json.loads(json.dumps(cell.outputs)))
                   for cell in executed.cells]
        # The kept task's failure is published as it happens, most often
        # within its own cell; one that comes after the last cell is the
        # kernel's log's.
        kept = {"output_type": "stream", "name": "stderr",
                "text": "Zarn cell 1:3:14: " + message % 5 + "\n"}
        self.assertLessEqual(sum(cell.count(kept) for cell in outputs), 1)
        outputs = [[o for o in cell if o != kept] for cell in outputs]
        self.assertEqual(outputs[1], [{"output_type": "stream",
                                       "name": "stdout", "text": "2\n"}])
        self.assertEqual(outputs[2], [
            {"output_type": "stream", "name": "stderr",
             "text": "Zarn cell 1:3:14: " + message % 7 + "\n"},
            {"output_type": "error", "ename": "ZarnError",
             "evalue": "the awaited task failed: " + message % 7,
             "traceback": ["ZarnError: the awaited task failed: "
                           + message % 7]}])
        self.assertEqual(outputs[3], [{"output_type": "stream",
                                       "name": "stdout", "text": "6\n"}])

    def test_integer_literals_are_exact(self):
        """Operators between integer literals are exact; a literal that
        its type cannot hold fails its cell at the cell's line, and the
        session goes on."""
        notebook = zarn_notebook()
        notebook.cells = [nbformat.v4.new_code_cell(code) for code in [
            "print(10000000000000000000 > 0, 2**64 // 2**62, "
            "UInt64(18446744073709551615), UInt8(-1))\n",
            "print(UInt8(300))\n",
            "2**70 // 2**68 + 1\n",
        ]]
        NotebookClient(notebook, kernel_name=zarn_kernel.KERNEL_NAME,
                       config=environment.kernel_config(), timeout=120,
                       allow_errors=True).execute()
        exact, refused, after = [
            zarn_kernel.shown(json.loads(json.dumps(cell.outputs)))
            for cell in notebook.cells]
        self.assertEqual(exact, [{"output_type": "stream", "name": "stdout",
                                  "text": "True 4 18446744073709551615 255\n"}])
        self.assertEqual([o["output_type"] for o in refused], ["error"])
        self.assertRegex(
            refused[0]["evalue"],
            r"Zarn cell 2:1:[0-9]+: error: constraint failed: integer "
            r"literal does not fit in UInt8, which holds 0 to 255; a "
            r"negative one down to -128 gives its two's-complement bits\n"
            r"print\(UInt8\(300\)\)\n")
        self.assertEqual(after, [{"output_type": "execute_result",
                                  "execution_count": 3,
                                  "data": {"text/plain": "5"},
                                  "metadata": {}}])

    def test_console(self):
        """`jupyter console --kernel zarn`, as the README shows it."""
        console = subprocess.run(
            ["jupyter", "console", "--kernel", zarn_kernel.KERNEL_NAME,
             "--simple-prompt"],
            input='print("hello")\n40 + 2\n', capture_output=True,
            text=True, timeout=300)
        self.assertIn("In [1]: hello\n", console.stdout)
        self.assertIn("Out[2]: 42\n", console.stdout)


if __name__ == "__main__":
    unittest.main()
