#include <gtest/gtest.h>
#if defined(__linux__)
#include <sys/resource.h>
#endif

#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "core/OpenMP.h"
#include "output/VORNOutput.h"
#include "scalar/ScalarVORN.h"
#include "search_fixtures.h"
#include "vector_fixtures.h"

using namespace zelvora;

namespace {

// One vector implementation: its number, lane count and entry.
struct Engine {
  int implementation;
  int W;
  void (*run)(AlgInfo, DiscretizedFile*, VORNOutput&);
};

void PrintTo(const Engine& e, std::ostream* os) { *os << "implementation " << e.implementation; }

// The tests run once per vector implementation; one that this processor
// cannot run is skipped. They run on two threads, as tests on shared
// machines should.
struct VectorVorn : testing::TestWithParam<Engine> {
  int previous = omp_get_max_threads();
  void SetUp() override {
    SKIP_WITHOUT_PROCESSOR_FOR(GetParam().implementation);
    omp_set_num_threads(2);
  }
  void TearDown() override { omp_set_num_threads(previous); }
};

std::vector<double> maxIGs(void (*run)(AlgInfo, DiscretizedFile*, VORNOutput&), const AlgInfo& info,
                           DiscretizedFile* file) {
  VORNOutput out(MaxIGs, file->info.variables);
  run(info, file, out);
  return out.maxIGs;
}

std::vector<VORNTuple> gainTuples(void (*run)(AlgInfo, DiscretizedFile*, VORNOutput&),
                                  const AlgInfo& info, DiscretizedFile* file) {
  VORNOutput out(GainTuples, file->info.variables);
  run(info, file, out);
  return std::move(out.tuples);
}

// The vector and the scalar sums round differently; gains agree to 1e-4 of
// their size, or to 1e-4 bits for gains below one bit.
bool closeGains(double vector, double scalar) {
  return std::fabs(vector - scalar) <= 1e-4 * std::max(1.0, std::fabs(scalar));
}

// Both searches on `file`; the vector one must give the scalar results, with
// negative maxima raised to 0.
void expectScalarResults(const Engine& e, const AlgInfo& info, DiscretizedFile* vectorFile,
                         DiscretizedFile* scalarFile, const std::string& context) {
  const std::vector<double> got = maxIGs(e.run, info, vectorFile);
  const std::vector<double> want = maxIGs(ScalarVORN, info, scalarFile);
  for (std::size_t v = 0; v < want.size(); ++v) {
    EXPECT_PRED2(closeGains, got[v], want[v]) << context << " MaxIGs variable " << v;
  }
  AlgInfo everything = info;
  everything.gainThreshold = -1e9f;
  const std::vector<VORNTuple> tuples = gainTuples(e.run, everything, vectorFile);
  const std::vector<VORNTuple> wanted = gainTuples(ScalarVORN, everything, scalarFile);
  ASSERT_EQ(tuples.size(), wanted.size()) << context;
  for (std::size_t i = 0; i < tuples.size(); ++i) {
    EXPECT_EQ(tuples[i].variable, wanted[i].variable) << context << " tuple " << i;
    EXPECT_EQ(tuples[i].vars, wanted[i].vars) << context << " tuple " << i;
    const double scalar = info.gainReduction == 0 ? std::max(wanted[i].ig, 0.0) : wanted[i].ig;
    EXPECT_PRED2(closeGains, tuples[i].ig, scalar) << context << " tuple " << i;
  }
}

TEST_P(VectorVorn, AgreesWithTheScalarSearch) {
  // With 331 objects the small counters are counted by pairs of objects, one
  // of them left over; with 91 object by object.
  struct Case {
    int objects, tupleSize, thresholds, reduction;
    float pseudo;
    std::vector<int> focus;
  };
  std::vector<Case> cases;
  for (int objects : {91, 331}) {
    for (int tupleSize : {0, 1, 2, 3}) {
      for (int thresholds : {1, 2}) {
        for (int reduction : {0, 1}) {
          for (const std::vector<int>& focus : {std::vector<int>{}, std::vector<int>{1, 4}}) {
            cases.push_back(
                {objects, tupleSize, thresholds, reduction, reduction ? 0.5f : 0.0f, focus});
          }
        }
      }
    }
  }
  for (const Case& c : cases) {
    const std::string context = testing::PrintToString(
        std::vector<int>{c.objects, c.tupleSize, c.thresholds, c.reduction, int(c.focus.size())});
    const auto file =
        randomFile(c.objects, 6, 16, c.thresholds, 31 + c.tupleSize * 7 + c.thresholds);
    const AlgInfo info =
        algInfo(c.tupleSize, c.thresholds, 16, c.pseudo, c.reduction, 0.0f, c.focus);
    expectScalarResults(GetParam(), info, file.get(), file.get(), context);
  }
}

TEST_P(VectorVorn, ExactGainsEqualTheScalarOnesBitForBit) {
  // Both compute every lane's gains with the same double kernels from the
  // same integer counts; only the maximum's start at 0 differs.
  for (int objects : {91, 331}) {
    for (int tupleSize : {1, 2, 3}) {
      for (int reduction : {0, 1}) {
        const std::string context =
            testing::PrintToString(std::vector<int>{objects, tupleSize, reduction});
        const auto file = randomFile(objects, 5, 16, 2, 7 + tupleSize);
        AlgInfo info = algInfo(tupleSize, 2, 16, 0.75f, reduction, -1e9f);
        info.arithmetic = Arithmetic::Double;
        const std::vector<VORNTuple> got = gainTuples(GetParam().run, info, file.get());
        const std::vector<VORNTuple> want = gainTuples(ScalarVORN, info, file.get());
        ASSERT_EQ(got.size(), want.size()) << context;
        for (std::size_t i = 0; i < got.size(); ++i) {
          const double scalar = reduction == 0 ? std::max(want[i].ig, 0.0) : want[i].ig;
          EXPECT_EQ(got[i].ig, scalar) << context << " tuple " << i;
        }
        AlgInfo floats = info;
        floats.arithmetic = Arithmetic::Single;
        const std::vector<VORNTuple> rounded = gainTuples(ScalarVORN, floats, file.get());
        for (std::size_t i = 0; i < got.size(); ++i) {
          EXPECT_PRED2(closeGains, rounded[i].ig, want[i].ig) << context << " tuple " << i;
        }
      }
    }
  }
}

TEST_P(VectorVorn, OnlyWholeLaneBlocksAreSearched) {
  // The discretizations past the last whole block of W are left out, also
  // from the mean's divisor: the result is the scalar one on the rest.
  const Engine& e = GetParam();
  for (int D : {10, 12, 20}) {
    const int searched = D / e.W * e.W;
    const auto file = randomFile(70, 5, D, 2, 40 + D);
    const auto searchedPart = firstDiscretizations(*file, searched);
    for (int reduction : {0, 1}) {
      AlgInfo info = algInfo(2, 2, D, 1.0f, reduction);
      AlgInfo scalarInfo = info;
      scalarInfo.discretizationCount = searched;
      const std::string context = testing::PrintToString(std::vector<int>{D, reduction});
      const std::vector<double> got = maxIGs(e.run, info, file.get());
      const std::vector<double> want = maxIGs(ScalarVORN, scalarInfo, searchedPart.get());
      for (std::size_t v = 0; v < want.size(); ++v) {
        EXPECT_PRED2(closeGains, got[v], want[v]) << context << " variable " << v;
      }
    }
  }
}

TEST_P(VectorVorn, FewerDiscretizationsThanLanesGiveZero) {
  const Engine& e = GetParam();
  for (int D = 1; D < e.W; D += 2) {
    const auto file = randomFile(40, 4, D, 1, 60 + D);
    for (int reduction : {0, 1}) {
      const AlgInfo info = algInfo(2, 1, D, 0.5f, reduction, -1.0f);
      const std::string context = testing::PrintToString(std::vector<int>{D, reduction});
      EXPECT_EQ(maxIGs(e.run, info, file.get()), std::vector<double>(4, 0.0)) << context;
      const std::vector<VORNTuple> tuples = gainTuples(e.run, info, file.get());
      EXPECT_EQ(tuples.size(), 12u) << context;
      for (const VORNTuple& t : tuples) EXPECT_EQ(t.ig, 0.0f) << context;
    }
  }
}

// Address-space limits as Linux has them; AddressSanitizer reserves more
// address space than any such limit leaves.
#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
// Lowers the address-space limit of this process to what it uses now plus
// `spare` bytes for as long as it lives.
struct AddressSpaceLimit {
  rlimit saved{};
  explicit AddressSpaceLimit(std::size_t spare) {
    getrlimit(RLIMIT_AS, &saved);
    std::size_t pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%zu", &pages) != 1) pages = 0;
      std::fclose(f);
    }
    rlimit lowered = saved;
    lowered.rlim_cur = pages * 4096 + spare;
    setrlimit(RLIMIT_AS, &lowered);
  }
  ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &saved); }
};

TEST_P(VectorVorn, FailedAllocationsRaiseBadAlloc) {
  const Engine& e = GetParam();
  // A lane counter of 2 * 8192^2 cells needs 2 GB (4 lanes) or 4 GB; it is
  // allocated inside the parallel region. A file of 512 MB needs a lane copy
  // as large, allocated before the search.
  const auto small = randomFile(50, 3, 16, 1, 5);
  auto large = std::make_unique<DiscretizedFile>(DiscretizedFileInfo(16, 1 << 20, 8));
  large->allocate();
  std::fill(large->decision, large->decision + large->info.objects, 0);
  // Start every thread before the limit, so that none must be created under it.
  maxIGs(e.run, algInfo(1, 1, 16), small.get());
  const AddressSpaceLimit limit(std::size_t(1) << 28);
  EXPECT_THROW(maxIGs(e.run, algInfo(2, 8191, 16), small.get()), std::bad_alloc);
  EXPECT_THROW(maxIGs(e.run, algInfo(1, 1, 16), large.get()), std::bad_alloc);
}
#endif

// A processor without an implementation's instructions (any but x86-64, or an
// x86-64 without AVX) refuses it with a message instead of faulting.
TEST(VectorVornRefusal, ProcessorWithoutTheInstructionsRefuses) {
  const auto file = randomFile(50, 3, 8, 1, 5);
  int refused = 0;
  for (const Engine& e : {Engine{1, 4, AVXVorn}, Engine{2, 8, AVX2Vorn}}) {
    if (processorSupports(e.implementation)) continue;
    ++refused;
    try {
      maxIGs(e.run, algInfo(1, 1, 8), file.get());
      ADD_FAILURE() << "implementation " << e.implementation << " ran";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find("needs a processor with"), std::string::npos)
          << error.what();
    }
  }
  if (refused == 0) GTEST_SKIP() << "this processor runs every vector implementation";
}

INSTANTIATE_TEST_SUITE_P(Implementations, VectorVorn,
                         testing::Values(Engine{1, 4, AVXVorn}, Engine{2, 8, AVX2Vorn}),
                         [](const testing::TestParamInfo<Engine>& info) {
                           return info.param.W == 4 ? std::string("AVXVorn")
                                                    : std::string("AVX2Vorn");
                         });

}  // namespace
