#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/AlignedMemory.h"
#include "data/DataFile.h"
#include "driver/Engines.h"
#include "vector/VectorVorn.h"

// Skips the current test when this processor cannot run `implementation`.
#define SKIP_WITHOUT_PROCESSOR_FOR(implementation) \
  if (!zelvora::processorSupports(implementation)) \
  GTEST_SKIP() << "this processor cannot run implementation " << (implementation)

namespace zelvora {

// `count` floats aligned for 8-lane vectors.
inline std::unique_ptr<float, AlignedRelease> alignedFloats(std::size_t count) {
  std::unique_ptr<float, AlignedRelease> p(
      static_cast<float*>(alignedAllocate(count * sizeof(float), 32)));
  if (!p) throw std::bad_alloc();
  return p;
}

// A file with the first `count` discretizations of `source`.
inline std::unique_ptr<DiscretizedFile> firstDiscretizations(const DiscretizedFile& source,
                                                             int count) {
  auto file = std::make_unique<DiscretizedFile>(
      DiscretizedFileInfo(count, source.info.objects, source.info.variables));
  file->allocate();
  std::copy(source.decision, source.decision + source.info.objects, file->decision);
  for (int v = 0; v < source.info.variables; ++v) {
    for (int d = 0; d < count; ++d) {
      std::copy(source.getVD(v, d), source.getVD(v, d) + source.info.objects, file->getVD(v, d));
    }
  }
  return file;
}

}  // namespace zelvora
