# The parametric road reports a failed instance as "function instantiation
# failed 1" (or "2"), and a failed root twice, once under each heading.
# This gives its diagnostics in the elaborator's form: the numbers dropped,
# a report that repeats the one just before it dropped.
function flush() {
  if (report != "" && report != last)
    printf "%s", report
  last = report
  report = ""
}
/ error: / { flush() }
{
  sub(/function instantiation failed [12]$/, "function instantiation failed")
  report = report $0 "\n"
}
END { flush() }
