// No include guard: included by a vector popcount path inside its namespace
// and target region, after its own kernels (CutKernelsBody.h). The same
// kernels in namespace `onelane`, on the same popcount, with the cells
// finished one discretization at a time: the reference that the lane
// kernels are measured and tested against.
namespace onelane {

struct Lanes {
  static constexpr int width = 1;
};

#include "bits/CutKernelsBody.h"

}  // namespace onelane
