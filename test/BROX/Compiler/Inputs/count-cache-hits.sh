#!/bin/bash
# count-cache-hits.sh LOG: how many cache hits the cache log LOG records.
# Lines of parallel lookups may interleave, so the hits are counted, not the
# lines that hold them.
set -eu
echo "cache hits: $(grep -o 'findSyncImpl: cache hit' "$1" | wc -l)"
