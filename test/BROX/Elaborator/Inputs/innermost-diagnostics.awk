# What failed in each report, its severity dropped: the report's error,
# which stands at the innermost place that failed, whatever the notes the
# two roads put below it.
/^[^ ].*:[0-9]+:[0-9]+: error: / {
  line = $0
  sub(/: error: /, ": ", line)
  print line
}
/^\/\/ -----/ { print }
