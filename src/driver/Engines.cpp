#include "driver/Engines.h"

#include <memory>

#include "bits/BitsSearch.h"
#include "driver/Analysis.h"
#include "vector/VectorVorn.h"

namespace zelvora {

// A counting engine: the classes as one int array, then the implementation.
template <int Implementation>
static void countingSearch(const AlgInfo& info, DataFile& data, DiscretizationInfo cuts,
                           VORNOutput& output) {
  std::unique_ptr<DiscretizedFile> classes(new DiscretizedFile(
      DiscretizedFileInfo(cuts.discretizationCount, data.info.objects, data.info.variables)));
  classes->allocate();
  discretizeFile(&data, classes.get(), cuts);
  implementations[Implementation](info, classes.get(), output);
}

static void bitsEngine(const AlgInfo& info, DataFile& data, DiscretizationInfo cuts,
                       VORNOutput& output) {
  BitsVORN(info, data, cuts, output);
}

static bool always() { return true; }
static bool hasAVX() { return processorSupports(1); }
static bool hasAVX2() { return processorSupports(2); }

const Engine engineTable[] = {
    {"scalar", 1, "", -1, -1, always, countingSearch<0>},
    {"avx", 4, "AVX", -1, -1, hasAVX, countingSearch<1>},
    {"avx2", 8, "AVX2 and FMA", -1, -1, hasAVX2, countingSearch<2>},
    {"bits", 1, "", kBitsMaxThresholds, kBitsMaxTupleSize, always, bitsEngine},
};
const int engineCount = sizeof engineTable / sizeof engineTable[0];

bool engineHandles(int index, int thresholdCount, int tupleSize, int discretizationCount) {
  if (index < 0 || index >= engineCount) return false;
  const Engine& e = engineTable[index];
  return e.supported() && discretizationCount % e.lanes == 0 &&
         (e.maxThresholds < 0 || thresholdCount <= e.maxThresholds) &&
         (e.maxTupleSize < 0 || tupleSize <= e.maxTupleSize);
}

}  // namespace zelvora
