#include "vector/VectorVorn.h"

#include <memory>
#include <utility>

#include "core/Error.h"
#include "vector/LaneCode.h"
#include "vector/VectorDiscretizedFile.h"

namespace zelvora {

// Refuses to run an implementation whose instructions this processor lacks.
static void requireProcessorFor(int implementation) {
  if (processorHas(implementation == 1 ? kAVXVornNeeds : kAVX2VornNeeds)) return;
  throw ZelvoraError(implementation == 1
                         ? "zelvora: implementation 1 needs a processor with AVX"
                         : "zelvora: implementation 2 needs a processor with AVX2 and FMA");
}

// Builds the W-lane copy of the classes and runs the target-compiled search
// on it; the copy is released when the search returns or throws.
template <int W>
static void searchLanes(int implementation, AlgInfo info, DiscretizedFile* file,
                        VORNOutput& output,
                        void (*search)(AlgInfo, VectorDiscretizedFile<W>*, VORNOutput&)) {
  requireProcessorFor(implementation);
  const std::unique_ptr<VectorDiscretizedFile<W>> lanes(new VectorDiscretizedFile<W>(*file));
  search(std::move(info), lanes.get(), output);
}

void AVXVorn(AlgInfo info, DiscretizedFile* file, VORNOutput& output) {
#if defined(__x86_64__) || defined(__i386__)
  searchLanes<4>(1, std::move(info), file, output, avx::search);
#else
  (void)info, (void)file, (void)output;
  requireProcessorFor(1);
#endif
}

void AVX2Vorn(AlgInfo info, DiscretizedFile* file, VORNOutput& output) {
#if defined(__x86_64__) || defined(__i386__)
  searchLanes<8>(2, std::move(info), file, output, avx2::search);
#else
  (void)info, (void)file, (void)output;
  requireProcessorFor(2);
#endif
}

}  // namespace zelvora
