#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/Threads.h"
#include "data/DataFile.h"
#include "data/Discretization.h"
#include "driver/Analysis.h"
#include "driver/Engines.h"
#include "output/VORNOutput.h"

using namespace zelvora;

namespace {

// Columns a reader of sparse columns could get wrong, beside each other in
// one matrix: no stored value, every value stored, stored zeros among
// negatives, runs of tied zeros, a NaN among few stored values, an
// unordered variable whose code 0 is not stored, and NaN in a variable whose
// missing values have a class of their own. Also the same values dense.
struct SparseFixture {
  int objects = 0;
  int variables = 7;
  std::vector<double> dense;
  std::vector<int> p{0}, i;
  std::vector<double> x;
  std::vector<int> levels{0, 0, 0, 0, 0, 4, 0};
  std::vector<int> missingClass{0, 0, 0, 0, 0, 0, 1};
  std::vector<int> decision;

  SparseColumns columns() const { return SparseColumns{p.data(), i.data(), x.data()}; }
};

SparseFixture sparseFixture(int objects) {
  SparseFixture f;
  f.objects = objects;
  f.dense.assign(static_cast<std::size_t>(objects) * f.variables, 0.0);
  for (int o = 0; o < objects; ++o) {
    double* row = f.dense.data() + o;
    row[1 * objects] = 1.0 + (o * 37 % 11) / 7.0;                  // all stored
    row[2 * objects] = o % 3 == 0 ? -1.0 - o % 4 : 0.0;           // zeros stored too
    row[3 * objects] = (o % 6 < 2) ? 0.0 : (o % 6 < 5 ? 2.0 : 5.0);  // tied zeros
    row[4 * objects] = o == 1 ? NAN : (o % 9 == 4 ? 1.5 : 0.0);
    row[5 * objects] = o % 5 == 0 ? 0.0 : o % 4;                  // codes 0 to 3
    row[6 * objects] = o % 7 == 3 ? NAN : (o % 2 ? 0.25 * o : 0.0);
    f.decision.push_back(row[3 * objects] == 5.0 ? 2 : (o * 5 + o / 3) % 2);
  }
  for (int v = 0; v < f.variables; ++v) {
    for (int o = 0; o < objects; ++o) {
      const double value = f.dense[static_cast<std::size_t>(v) * objects + o];
      if (value != 0.0 || v == 2) {
        f.i.push_back(o);
        f.x.push_back(value);
      }
    }
    f.p.push_back(static_cast<int>(f.i.size()));
  }
  return f;
}

// The same request on the fixture, dense or sparse.
SearchRequest requestOf(const SparseFixture& f, bool sparse, int thresholds, int D) {
  SearchRequest r;
  r.objects = f.objects;
  r.variables = f.variables;
  r.thresholdCount = thresholds;
  r.discretizationCount = D;
  r.seed = 17;
  r.spread = 0.5;
  r.pseudoCount = 0.5;
  r.decisionClasses = 3;
  r.valueSource = ValueSource::ReadInPlace;
  r.cutRule = CutRule::TiesToNearerEnd;
  r.levels = f.levels.data();
  r.missingClass = f.missingClass.data();
  if (sparse) r.sparse = f.columns();
  return r;
}

struct Shape {
  int objects, thresholds, D;
};

// Few objects, one threshold in one discretization (the single rank found by
// buckets), and many ranks (found by narrowing and selection).
const Shape kShapes[] = {{1, 1, 2}, {7, 2, 3}, {130, 1, 1}, {300, 3, 9}};

std::string contextOf(const Shape& s) {
  return "objects " + std::to_string(s.objects) + ", thresholds " +
         std::to_string(s.thresholds) + ", D " + std::to_string(s.D);
}

TEST(SparseColumns, ExpandOneVariableAtATimeAndFindMissingValues) {
  const SparseFixture f = sparseFixture(30);
  DataFile file(DataFileInfo(f.objects, f.variables), f.columns(), f.decision.data());
  EXPECT_EQ(file.data, nullptr);
  CountedVector<double> column;
  for (int v = 0; v < f.variables; ++v) {
    const double* values = file.valuesOf(v, column);
    for (int o = 0; o < f.objects; ++o) {
      const double expected = f.dense[static_cast<std::size_t>(v) * f.objects + o];
      if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(values[o])) << "v " << v << ", o " << o;
      } else {
        EXPECT_EQ(values[o], expected) << "v " << v << ", o " << o;
      }
    }
    EXPECT_EQ(file.anyMissingIn(v), v == 4 || v == 6) << "v " << v;
  }
  EXPECT_TRUE(file.anyMissing());
  DataFile complete(DataFileInfo(f.objects, 4), f.columns(), f.decision.data());
  EXPECT_FALSE(complete.anyMissing());
}

TEST(SparseColumns, DiscretizeAsTheSameValuesDense) {
  for (const Shape& s : kShapes) {
    const SparseFixture f = sparseFixture(s.objects);
    std::vector<std::vector<int>> classes;
    for (bool sparse : {false, true}) {
      const SearchRequest r = requestOf(f, sparse, s.thresholds, s.D);
      std::unique_ptr<DataFile> raw = hostData(r, f.dense.data(), f.decision.data());
      DiscretizedFile out(DiscretizedFileInfo(s.D, s.objects, f.variables));
      out.allocate();
      discretizeFile(raw.get(), &out, cutsOf(r));
      classes.emplace_back(out.classes.begin(), out.classes.end());
    }
    EXPECT_EQ(classes[0], classes[1]) << contextOf(s);
  }
}

// A search's tuples, or the message it failed with.
struct Outcome {
  std::vector<VORNTuple> tuples;
  std::string failure;
};

Outcome searched(const SearchRequest& r, const double* data, const SparseFixture& f,
                 const std::vector<int>& focus) {
  Outcome outcome;
  try {
    VORNOutput out(GainTuples, f.variables);
    runEngineSearch(r, data, f.decision.data(), focus, out);
    outcome.tuples = out.tuples;
  } catch (const ZelvoraError& e) {
    outcome.failure = e.what();
  }
  return outcome;
}

// Every engine this processor runs, at every tuple size, with and without a
// focus, gives the sparse columns the dense matrix's results.
TEST(SparseColumns, EveryEngineSearchesAsTheSameValuesDense) {
  const ThreadCountScope threads(2);
  int compared = 0;
  for (const Shape& s : kShapes) {
    const SparseFixture f = sparseFixture(s.objects);
    for (int e = 0; e < engineCount; ++e) {
      if (!processorSupports(e)) continue;
      for (int k = 1; k <= 3; ++k) {
        for (const std::vector<int>& focus : {std::vector<int>{}, std::vector<int>{3}}) {
          const std::string context = contextOf(s) + ", engine " + engineTable[e].name +
                                      ", tuple size " + std::to_string(k) +
                                      (focus.empty() ? "" : ", focus");
          SearchRequest dense =
              requestOf(f, false, s.thresholds, std::max(s.D, engineTable[e].lanes));
          dense.implementation = e;
          dense.tupleSize = k;
          SearchRequest sparse = dense;
          sparse.sparse = f.columns();
          const Outcome a = searched(dense, f.dense.data(), f, focus);
          const Outcome b = searched(sparse, nullptr, f, focus);
          EXPECT_EQ(a.failure, b.failure) << context;
          ASSERT_EQ(a.tuples.size(), b.tuples.size()) << context;
          compared += !a.tuples.empty();
          for (std::size_t t = 0; t < a.tuples.size(); ++t) {
            EXPECT_EQ(a.tuples[t].variable, b.tuples[t].variable) << context;
            EXPECT_EQ(a.tuples[t].ig, b.tuples[t].ig) << context;
            EXPECT_EQ(a.tuples[t].vars, b.tuples[t].vars) << context;
          }
        }
      }
    }
  }
  EXPECT_GT(compared, 20);
}

// A missing value among the stored values is refused as in the dense matrix,
// by the engines that check in their own pass and by the others.
TEST(SparseColumns, MissingValuesRefusedAsInTheDenseMatrix) {
  const SparseFixture f = sparseFixture(40);
  for (int e = 0; e < engineCount; ++e) {
    if (!processorSupports(e)) continue;
    for (int k = 1; k <= 2; ++k) {
      SearchRequest r = requestOf(f, true, 1, std::max(2, engineTable[e].lanes));
      r.implementation = e;
      r.tupleSize = k;
      r.missingClass = nullptr;
      r.refuseMissing = true;
      VORNOutput out(MaxIGs, f.variables);
      EXPECT_THROW(runEngineSearch(r, nullptr, f.decision.data(), {}, out), ZelvoraError)
          << engineTable[e].name << ", tuple size " << k;
    }
  }
}

}  // namespace
