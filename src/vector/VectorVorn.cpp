#include "vector/VectorVorn.h"

#include <memory>
#include <utility>

#include "driver/Analysis.h"
#include "vector/LaneCode.h"
#include "vector/VectorDiscretizedFile.h"

bool processorSupports(int implementation) {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  if (implementation == 1) return __builtin_cpu_supports("avx");
  if (implementation == 2) return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return true;
#else
  return implementation != 1 && implementation != 2;
#endif
}

// Refuses to run an implementation whose instructions this processor lacks.
static void requireProcessorFor(int implementation) {
  if (processorSupports(implementation)) return;
  throw ZelvoraError(implementation == 1
                         ? "zelvora: implementation 1 needs a processor with AVX"
                         : "zelvora: implementation 2 needs a processor with AVX2 and FMA");
}

void AVXVorn(AlgInfo info, DiscretizedFile* file, VORNOutput& output) {
  requireProcessorFor(1);
#if defined(__x86_64__) || defined(__i386__)
  const std::unique_ptr<VectorDiscretizedFile<4>> lanes(new VectorDiscretizedFile<4>(*file));
  vectorVornAVX(std::move(info), lanes.get(), output);
#else
  (void)info, (void)file, (void)output;
#endif
}

void AVX2Vorn(AlgInfo info, DiscretizedFile* file, VORNOutput& output) {
  requireProcessorFor(2);
#if defined(__x86_64__) || defined(__i386__)
  const std::unique_ptr<VectorDiscretizedFile<8>> lanes(new VectorDiscretizedFile<8>(*file));
  vectorVornAVX2(std::move(info), lanes.get(), output);
#else
  (void)info, (void)file, (void)output;
#endif
}
