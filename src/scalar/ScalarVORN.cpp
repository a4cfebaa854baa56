#include "scalar/ScalarVORN.h"

#include <omp.h>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "scalar/Counter.h"
#include "scalar/Search.h"

void ScalarVORN(AlgInfo info, DiscretizedFile* file, VORNOutput& output) {
  const int c1 = file->c1();
  const int c0 = file->c0();
  vorn_scheme(info, file, output, c0, c1);
}

// Counts the objects of every class combination of the tuple in one
// discretization; member 0 is the least significant digit of a cell index.
static void fillCounter(const DiscretizedFile* file, const VarsTuple& tuple, int d,
                        int classes, int cells, float* counter) {
  const int objects = file->info.objects;
  const int* decision = file->decision;
  const int k = tuple.tupleSize;
  const int* runs[8];
  std::vector<const int*> manyRuns;
  const int** run = runs;
  if (k > 8) {
    manyRuns.resize(k);
    run = manyRuns.data();
  }
  for (int m = 0; m < k; ++m) run[m] = file->getVD(tuple.get(m), d);
  for (int j = 0; j < objects; ++j) {
    int index = 0;
    for (int m = k - 1; m >= 0; --m) index = index * classes + run[m][j];
    counter[index + cells * decision[j]] += 1.0f;
  }
}

void vorn_scheme(AlgInfo info, DiscretizedFile* file, VORNOutput& output, int c0, int c1) {
  const int classes = info.thresholdCount + 1;
  const int cells = powerCells(classes, info.tupleSize);
  const int reducedCells = cells / classes;
  const PseudoCounts pseudo = pseudoCounts(info.pseudoCount, c0, c1, cells);
  const int D = info.discretizationCount;
  const int k = info.tupleSize;

  std::unique_ptr<float[]> gains(new float[elementCount(k, D)]);
  std::unique_ptr<float[]> memberGains(new float[elementCount(k, 1)]());
  std::vector<unsigned char> failed(std::max(file->info.discretizationCount, 0), 0);
  std::vector<int> focusMembers;
  VarsTuple tuple(k, file->info.variables);
  InterruptPoll poll;

  while (!tuple.done()) {
    focusMembersOf(tuple, info.focusVars, focusMembers);
    if (!info.focusVars.empty() && focusMembers.empty()) {
      tuple.next();
      continue;
    }

#pragma omp parallel
    {
      const int fileD = file->info.discretizationCount;
      const int T = omp_get_num_threads();
      const int t = omp_get_thread_num();
      const int q = fileD / T;
      const int r = fileD % T;
      const int first = t < r ? t * (q + 1) : t * q + r;
      const int last = first + (t < r ? q + 1 : q);
      for (int i = first; i < last; ++i) {
        std::unique_ptr<float[]> counter(new (std::nothrow)
                                             float[2 * (cells + reducedCells)]);
        if (!counter) {
          failed[i] = 1;
          break;
        }
        float* reduced = counter.get() + 2 * cells;
        std::fill(counter.get(), counter.get() + 2 * cells, 0.0f);
        fillCounter(file, tuple, i, classes, cells, counter.get());
        for (int c = 0; c < cells; ++c) {
          counter[c] += pseudo.zero;
          counter[cells + c] += pseudo.one;
        }
        const float full = informationGain(cells, counter.get(), counter.get() + cells);
        for (int m = 0; m < k; ++m) {
          reduceCounter(info.thresholdCount, counter.get(), k, reduced, m + 1);
          reduceCounter(info.thresholdCount, counter.get() + cells, k,
                        reduced + reducedCells, m + 1);
          const float part = informationGain(reducedCells, reduced, reduced + reducedCells);
          gains[i + m * D] = full - part;
        }
      }
    }
    throwIfAnyFailed(failed);

    for (int m = 0; m < k; ++m) {
      const float* g = gains.get() + static_cast<std::ptrdiff_t>(m) * D;
      if (info.gainReduction == 0) {
        float best = D > 0 ? g[0] : 0.0f;
        for (int i = 1; i < D; ++i) best = g[i] > best ? g[i] : best;
        memberGains[m] = best;
      } else if (info.gainReduction == 1) {
        double sum = 0.0;
        for (int i = 0; i < D; ++i) sum += g[i];
        memberGains[m] = static_cast<float>(sum / D);
      }
    }
    handOver(info, tuple, memberGains.get(), focusMembers, output);
    poll.afterTuple(static_cast<double>(file->info.objects) * D * std::max(k, 1));
    tuple.next();
  }
}
