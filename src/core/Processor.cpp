/*
 * Checks a mask of required extensions against the running x86 processor; elsewhere only an empty
 * mask passes.
 */
#include "core/Processor.h"

namespace zelvora {

bool processorHas(unsigned features) {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  // A feature the mask leaves out counts as present, so kAVX2 | kFMA depends on those two probes
  // alone.
  const bool has[] = {
      !(features & kAVX) || __builtin_cpu_supports("avx"),
      !(features & kAVX2) || __builtin_cpu_supports("avx2"),
      !(features & kFMA) || __builtin_cpu_supports("fma"),
      !(features & kPOPCNT) || __builtin_cpu_supports("popcnt"),
      !(features & kAVX512F) || __builtin_cpu_supports("avx512f"),
      !(features & kAVX512VPOPCNTDQ) || __builtin_cpu_supports("avx512vpopcntdq"),
  };
  for (bool h : has) {
    if (!h) return false;
  }
  return true;
#else
  return features == 0;
#endif
}

}  // namespace zelvora
