#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/AlignedMemory.h"
#include "data/DataFile.h"
#include "data/Discretization.h"

namespace zelvora {

// The classes of every (variable, discretization) as bit masks, 64 objects a
// word: one mask per class but the last, which is the complement of the
// others, plus the objects and decision-1 objects of every class.
struct BitMasks {
  int objects = 0;
  int variables = 0;
  int discretizations = 0;
  int classes = 0;  // thresholdCount + 1
  int words = 0;    // per mask, a multiple of kWordBlock; bits past `objects` are 0
  int c0 = 0;       // objects of decision 0
  int c1 = 0;       // objects of decision 1
  std::unique_ptr<std::uint64_t[], AlignedRelease> masks;     // (v, d, class) masks
  std::unique_ptr<std::uint64_t[], AlignedRelease> decision;  // decision-1 objects
  CountedVector<std::int32_t> all;                            // (v, d, class): objects of the class
  CountedVector<std::int32_t> ones;  // (v, d, class): decision-1 objects of the class

  int masksPerCut() const { return classes - 1; }
  std::size_t cutIndex(int v, int d) const {
    return static_cast<std::size_t>(v) * discretizations + d;
  }
  // The classes - 1 masks of variable v in discretization d, one after another.
  const std::uint64_t* of(int v, int d) const {
    return masks.get() + cutIndex(v, d) * masksPerCut() * words;
  }
  const std::int32_t* allOf(int v, int d) const { return all.data() + cutIndex(v, d) * classes; }
  const std::int32_t* onesOf(int v, int d) const { return ones.data() + cutIndex(v, d) * classes; }
};

// Words of one mask of `objects` objects, padded for whole vector loads.
int maskWords(int objects);

// Discretizes every variable of `data` and packs its classes into masks, one
// variable at a time through a scratch buffer of its discretizations, so that
// no array of all classes exists. Variables are shared out over threads;
// throws std::bad_alloc when memory is short.
void buildBitMasks(const DataFile& data, DiscretizationInfo info, BitMasks& out);

// Packs the classes of one (variable, discretization) into `masks`
// (classes - 1 masks of `words` words) and counts them into `all` and `ones`
// (`classes` entries each); `decision` is the decision mask.
void packClasses(const int* classOf, const std::uint64_t* decision, int objects, int classes,
                 int words, std::uint64_t* masks, std::int32_t* all, std::int32_t* ones);

// Packs the classes that `thresholds` (classes - 1 of them) give the values
// of one (variable, discretization) into masks and counts, as packClasses.
void packCuts(const double* values, const double* thresholds, const std::uint64_t* decision,
              int objects, int classes, int words, std::uint64_t* masks, std::int32_t* all,
              std::int32_t* ones);

// Masks of classes already discretized (tests and benchmarks compare the
// engines on the same classes).
void masksOfFile(const DiscretizedFile& file, int thresholdCount, BitMasks& out);

}  // namespace zelvora
