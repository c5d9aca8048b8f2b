# The innermost diagnostic of each report, its severity dropped: where and
# what failed, whatever the wrappers the two roads put above it.
function flush() { if (leaf != "") print leaf; leaf = "" }
/^[^ ].*:[0-9]+:[0-9]+: error: / { flush() }
/^[^ ].*:[0-9]+:[0-9]+: (error|note): / {
  line = $0
  sub(/: (error|note): /, ": ", line)
  leaf = line
}
/^\/\/ -----/ { flush(); print }
END { flush() }
