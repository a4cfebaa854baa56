#pragma once

// A region of functions compiled for the instruction sets that `isa` names (a
// string as the target attribute takes it, e.g. "avx2,fma"), so that only the
// files of one processor path need them and the rest of the library runs on
// any x86-64 processor. Intrinsic headers are included before the region.
#define ZELVORA_PRAGMA(...) _Pragma(#__VA_ARGS__)
#if defined(__clang__)
#define ZELVORA_TARGET_BEGIN(isa) \
  ZELVORA_PRAGMA(clang attribute push(__attribute__((target(isa))), apply_to = function))
#define ZELVORA_TARGET_END ZELVORA_PRAGMA(clang attribute pop)
#else
#define ZELVORA_TARGET_BEGIN(isa) ZELVORA_PRAGMA(GCC push_options) ZELVORA_PRAGMA(GCC target(isa))
#define ZELVORA_TARGET_END ZELVORA_PRAGMA(GCC pop_options)
#endif
