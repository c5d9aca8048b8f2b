# Writes a program of N lines that append to one `String` and one `List[Int]`
# in turn, and what it prints. Every value starts from the argument count,
# which the compiler does not know. The form says where the lines stand:
# `main` (in `main`'s own body, with an `if` between some of them), `method`
# (in a method changing its receiver's fields) or `loop` (in the body of a
# loop of three turns). With `--run` the program calls `main` itself.
import sys

form, n, program, expected = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
s, xs, v = "", [], 1


def body(indent, text, items):
    global s, v
    out = []
    for i in range(n):
        if i % 3 == 0:
            out.append(f"{text} += String(v % 10)")
            s += str(v % 10)
        elif i % 3 == 1:
            out.append(f"{items}.append(v % 97)")
            xs.append(v % 97)
        else:
            out += [f"if v % 2 == 0:", f"    v += {i}", "else:", "    v += 1"]
            v += i if v % 2 == 0 else 1
    return [indent + line for line in out]


lines = ["from std.sys import argv", ""]
if form == "main":
    lines += ["def main():", "    var v = len(argv())", "    var s = String()",
              "    var xs = List[Int]()"]
    lines += body("    ", "s", "xs")
    lines += ["    var total = 0", "    for x in xs:", "        total += x",
              "    print(len(s), len(xs), total, s[len(s) - 5:])"]
elif form == "method":
    lines += ["struct Log(Movable):", "    var text: String", "    var items: List[Int]", "",
              "    def __init__(out self):", "        self.text = String()",
              "        self.items = List[Int]()", "",
              "    def fill(mut self, start: Int):", "        var v = start"]
    lines += body("        ", "self.text", "self.items")
    lines += ["", "def main():", "    var log = Log()", "    log.fill(len(argv()))",
              "    var total = 0", "    for x in log.items:", "        total += x",
              "    print(len(log.text), len(log.items), total, log.text[len(log.text) - 5:])"]
elif form == "loop":
    lines += ["def main():", "    var v = len(argv())", "    var s = String()",
              "    var xs = List[Int]()", "    for turn in range(3):", "        v += turn"]
    start = (s, list(xs), v)
    for turn in range(3):
        v += turn
        turn_lines = body("        ", "s", "xs")
    lines += turn_lines
    lines += ["    var total = 0", "    for x in xs:", "        total += x",
              "    print(len(s), len(xs), total, s[len(s) - 5:])"]
else:
    sys.exit(f"unknown form {form}")
if "--run" in sys.argv[5:]:
    lines += ["", "main()"]
with open(program, "w") as out:
    out.write("\n".join(lines) + "\n")
with open(expected, "w") as out:
    out.write(f"{len(s)} {len(xs)} {sum(xs)} {s[-5:]}\n")
