#!/bin/sh
# Runs a link command with each argument that names the shared MLIR library
# replaced by a response file of MLIR's static archives.
#   link-static-mlir.sh SHARED-LIBRARY RESPONSE-FILE -- LINK-COMMAND...
shared=$1
archives=$2
shift 3
for argument; do
  shift
  if [ "$argument" = "$shared" ]; then
    set -- "$@" "@$archives"
  else
    set -- "$@" "$argument"
  fi
done
exec "$@"
