#!/bin/sh
# Fails when a function outside the vector engines contains AVX (VEX-encoded)
# instructions: the library must run on any x86-64 processor until a vector
# implementation is chosen. Code compiled for a wider target lives in that
# target's namespace (avx, avx2, bitsavx2, bitsavx512, freshavx2, freshavx512), or
# takes vector types.
# Usage: plain_code.sh OBJDUMP LIBRARY
objdump="$1"
library="$2"
"$objdump" -d --no-show-raw-insn -C "$library" | awk '
  /^[0-9a-f]+ <.*>:$/ { name = substr($0, index($0, "<") + 1); sub(/>:$/, "", name); next }
  /^[ \t]+[0-9a-f]+:[ \t]+v[a-z]/ {
    if (name ~ /__vector\(|(^| )(zelvora::)?(avx2?|bitsavx(2|512)|freshavx(2|512))::/) next
    if (!(name in seen)) { seen[name] = 1; print "AVX instructions in: " name; bad = 1 }
  }
  END { exit bad }'
