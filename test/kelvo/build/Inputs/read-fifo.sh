#!/bin/bash
# read-fifo.sh FIFO COPY COMMAND...: runs COMMAND while a reader copies what
# arrives through FIFO into COPY. Fails when FIFO is no longer a pipe
# afterwards, that is when COMMAND replaced it instead of writing through it.
fifo=$1 copy=$2
shift 2
cat "$fifo" > "$copy" &
reader=$!
"$@"
status=$?
if [ ! -p "$fifo" ]; then
  kill "$reader"
  echo "read-fifo.sh: '$fifo' is no longer a pipe" >&2
  exit 1
fi
# A reader still waiting for a writer (the command never opened the pipe)
# gets one that closes at once, so it ends with what it has.
exec 3<> "$fifo"
exec 3>&-
wait "$reader"
exit $status
