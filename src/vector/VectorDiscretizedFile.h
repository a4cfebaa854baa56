#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include "core/AlignedMemory.h"
#include "data/DataFile.h"

namespace zelvora {

// Copy of a DiscretizedFile in which the classes of one object in W
// neighbouring discretizations are adjacent: lane block j of variable v holds
// discretizations j*W .. j*W + W - 1, object by object, one W-int vector each.
// Only the first (D / W) * W discretizations are present.
template <int W>
struct VectorDiscretizedFile {
  DiscretizedFileInfo info;    // as in the source; D is the full count
  int* data = nullptr;         // aligned to 4*W bytes; variables x blocks x objects x W
  std::vector<int> decisions;  // a copy of the source's decisions
  int* decision = nullptr;     // decisions.data()

  explicit VectorDiscretizedFile(const DiscretizedFile& source);
  ~VectorDiscretizedFile() { alignedRelease(data); }
  VectorDiscretizedFile(const VectorDiscretizedFile&) = delete;
  VectorDiscretizedFile& operator=(const VectorDiscretizedFile&) = delete;

  // Number of lane blocks per variable.
  int blocks() const { return info.discretizationCount / W; }

  // The `objects` lane vectors of variable v in lane block j.
  const int* block(int v, int j) const {
    return data + (static_cast<std::ptrdiff_t>(v) * blocks() + j) * info.objects * W;
  }
};

template <int W>
VectorDiscretizedFile<W>::VectorDiscretizedFile(const DiscretizedFile& source) : info(source.info) {
  const std::size_t entries = elementCount(info.discretizationCount, info.objects, info.variables);
  std::unique_ptr<int, AlignedRelease> lanes(
      static_cast<int*>(alignedAllocate(entries * sizeof(int), 4 * W)));
  if (!lanes) throw std::bad_alloc();
  decisions.assign(source.decision, source.decision + elementCount(info.objects, 1));
  decision = decisions.data();
  data = lanes.release();

  const int objects = info.objects;
  const int B = blocks();
  int* out = data;
  for (int v = 0; v < info.variables; ++v) {
    for (int j = 0; j < B; ++j) {
      const int* in[W];
      for (int l = 0; l < W; ++l) in[l] = source.getVD(v, j * W + l);
      for (int k = 0; k < objects; ++k) {
        for (int l = 0; l < W; ++l) *out++ = in[l][k];
      }
    }
  }
}

}  // namespace zelvora
