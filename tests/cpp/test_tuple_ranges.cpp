/*
 * Checks that the tuples of a walk can be numbered, and that a search can therefore be cut into
 * ranges and merged again without changing a bit. The first tests compare seeking, counting and
 * positions with plain walking, for full walks and for walks restricted to focus variables. The
 * later ones run engines on ranges set by firstTuple and tupleCount, then check progress reports,
 * interruption and the refusal of malformed ranges.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "HostStandIn.h"
#include "core/Error.h"
#include "core/OpenMP.h"
#include "core/TupleSearch.h"
#include "core/VarsTuple.h"
#include "output/VORNOutput.h"
#include "scalar/ScalarVORN.h"
#include "search_fixtures.h"
#include "vector_fixtures.h"

using namespace zelvora;

namespace {

// Number of `members` (ascending, among `variables`) in walk order, from the
// count of the tuples that follow it.
TupleNumber numberOf(const std::vector<int>& members, int variables) {
  const int k = members.size();
  TupleNumber after = 0;
  // Counts the tuples that agree with this one before position i and have a larger member there.
  // For {0, 2} among 4 variables that is C(3, 2) = 3 plus C(1, 1) = 1, so 4 tuples follow and the
  // number is 6 - 1 - 4 = 1, right after {0, 1}.
  for (int i = 0; i < k; ++i) after += tupleCountOf(variables - 1 - members[i], k - i);
  return tupleCountOf(variables, k) - 1 - after;
}

TEST(TupleNumbers, SeekingFindsTheWalkedTuple) {
  // Includes the edges: size 0 has exactly one tuple, the empty one, and 4 of 4 has a single full
  // tuple.
  const struct { int k, n; } walks[] = {{0, 3}, {1, 6}, {2, 7}, {3, 8}, {5, 9}, {4, 4}, {3, 4}};
  for (const auto& w : walks) {
    TupleNumber number = 0;
    for (VarsTuple walked(w.k, w.n); !walked.done(); walked.next(), ++number) {
      VarsTuple sought(w.k, w.n);
      seekTuple(sought, number);
      EXPECT_EQ(sought.vars, walked.vars) << w.k << " of " << w.n << ", tuple " << number;
      // A walk from a sought tuple visits the rest of the walk.
      TupleNumber rest = 0;
      for (; !sought.done(); sought.next()) ++rest;
      EXPECT_EQ(rest, tupleCountOf(w.n, w.k) - number) << w.k << " of " << w.n;
    }
    EXPECT_EQ(number, tupleCountOf(w.n, w.k)) << w.k << " of " << w.n;
    // One past the end, further past it and negative: each must leave the tuple in its done state
    // instead of on a wrong tuple.
    for (TupleNumber outside : {number, number + 5, TupleNumber{-1}}) {
      VarsTuple t(w.k, w.n);
      seekTuple(t, outside);
      EXPECT_TRUE(t.done()) << w.k << " of " << w.n << ", tuple " << outside;
    }
  }
}

TEST(TupleNumbers, CountsAreBinomialsIn64Bits) {
  // A count too large for 64 bits must come back as kTupleCountLimit. A wrapped product could look
  // like a small, valid count.
  const struct {
    int n, k;
    TupleNumber count;
  } rows[] = {{5, 0, 1},
              {5, 6, 0},
              {100000, 2, 4999950000},
              {100000, 3, 166661666700000},
              {66, 33, 7219428434016265740},       // the largest C(2m, m) below 2^63
              {67, 33, kTupleCountLimit},          // 1.4e19 saturates
              {2000000000, 3, kTupleCountLimit}};  // 1.3e27
  for (const auto& r : rows) {
    EXPECT_EQ(tupleCountOf(r.n, r.k), r.count) << "C(" << r.n << ", " << r.k << ")";
  }
}

TEST(TupleNumbers, SeekingFarIntoALongWalk) {
  const int n = 100000;
  const TupleNumber total = tupleCountOf(n, 3);
  // Tuples {0, 1, x} take the numbers 0 to 99997, so 99997 is the last one before the second
  // member moves on.
  for (TupleNumber number :
       {TupleNumber{0}, TupleNumber{99997}, total / 3, total / 2 + 12345, total - 2, total - 1}) {
    VarsTuple t(3, n);
    seekTuple(t, number);
    ASSERT_FALSE(t.done()) << number;
    const std::vector<int> members(t.begin(), t.end());
    // numberOf needs ascending members, so the order is checked before the number is computed
    // back.
    EXPECT_TRUE(members[0] < members[1] && members[1] < members[2]) << number;
    EXPECT_EQ(numberOf(members, n), number);
  }
  VarsTuple last(3, n);
  seekTuple(last, total - 1);
  EXPECT_EQ(std::vector<int>(last.begin(), last.end()), (std::vector<int>{n - 3, n - 2, n - 1}));
  // C(67, 33) saturates, so this walk has no exact count and seeking throws even for a number as
  // small as 5.
  VarsTuple huge(33, 67);
  EXPECT_THROW(seekTuple(huge, 5), std::overflow_error);
}

// A focused walk is the full walk without the tuples that hold no focus
// variable, numbered on its own: walking, seeking, positions and counts agree.
TEST(TupleNumbers, AFocusedWalkIsTheFilteredFullWalk) {
  // The focus lists are ascending, as the binary search below needs. An empty list means the full
  // walk, while size 0 with a focus gives an empty walk, since the empty tuple holds no variable.
  const struct {
    int k, n;
    std::vector<int> focus;
  } walks[] = {{3, 9, {0}},       {3, 9, {8}},    {3, 9, {4}},        {3, 9, {1, 2, 7}},
               {2, 7, {0, 6}},    {1, 6, {2, 5}}, {4, 10, {3}},       {3, 6, {0, 1, 2, 3, 4, 5}},
               {3, 3, {1}},       {2, 5, {}},     {0, 4, {2}},        {5, 12, {11}}};
  for (const auto& w : walks) {
    const std::string context = std::to_string(w.k) + " of " + std::to_string(w.n) +
                                ", focus " + std::to_string(w.focus.size());
    const TupleWalk walk = tupleWalkOf(w.k, w.n, w.focus);
    std::vector<std::vector<int>> expected;
    TupleNumber before = 0;  // walk tuples before the current full-walk tuple
    for (VarsTuple all(w.k, w.n); !all.done(); all.next()) {
      // Tuples outside the focused walk have a position too: the number of the next walk tuple.
      // With 3 of 9 and focus 8, {0, 1, 2} and {0, 1, 8} are both at 0, and {0, 2, 3} is at 1.
      EXPECT_EQ(walkPositionOf(walk, all.begin()), before) << context;
      const bool holds = w.focus.empty() ||
                         std::any_of(all.begin(), all.end(), [&](int v) {
                           return std::binary_search(w.focus.begin(), w.focus.end(), v);
                         });
      EXPECT_EQ(walk.holds(all.begin()), holds) << context;
      if (holds) {
        expected.emplace_back(all.begin(), all.end());
        ++before;
      }
    }
    // Asserted, not just expected, because the loop below indexes expected with numbers up to this
    // count.
    ASSERT_EQ(walkCountOf(walk), static_cast<TupleNumber>(expected.size())) << context;
    for (TupleNumber number = 0; number < walkCountOf(walk); ++number) {
      VarsTuple sought(w.k, w.n);
      seekTuple(walk, sought, number);
      ASSERT_FALSE(sought.done()) << context << ", tuple " << number;
      EXPECT_EQ(std::vector<int>(sought.begin(), sought.end()), expected[number])
          << context << ", tuple " << number;
      // Walking on from any tuple visits the rest of the walk in order.
      TupleNumber next = number;
      for (; !sought.done(); nextTuple(walk, sought), ++next) {
        // Stops a walk that runs too long before it indexes past the end of expected.
        ASSERT_LT(next, walkCountOf(walk)) << context;
        EXPECT_EQ(std::vector<int>(sought.begin(), sought.end()), expected[next]) << context;
      }
      EXPECT_EQ(next, walkCountOf(walk)) << context << ", from tuple " << number;
    }
    VarsTuple past(w.k, w.n);
    seekTuple(walk, past, walkCountOf(walk));
    EXPECT_TRUE(past.done()) << context;
  }
}

// One focus variable among many: a walk of C(n - 1, 2) triples, found far in
// without walking there.
TEST(TupleNumbers, SeekingFarIntoALongFocusedWalk) {
  const int n = 100000;
  for (int focus : {0, n / 2, n - 1}) {
    const TupleWalk walk = tupleWalkOf(3, n, {focus});
    const TupleNumber total = walkCountOf(walk);
    // With the focus variable fixed, the other two members are free among the remaining 99999:
    // C(99999, 2) = 4999850001 triples.
    ASSERT_EQ(total, tupleCountOf(n - 1, 2)) << focus;
    for (TupleNumber number : {TupleNumber{0}, total / 3, total / 2 + 777, total - 1}) {
      VarsTuple t(3, n);
      seekTuple(walk, t, number);
      ASSERT_FALSE(t.done()) << number;
      EXPECT_TRUE(walk.holds(t.begin())) << number;
      EXPECT_EQ(walkPositionOf(walk, t.begin()), number) << focus;
      // The step must respect the focus. With focus 0 the last triple is {0, 99998, 99999}; the
      // full walk would go on to {1, 2, 3}, but this one has to end.
      nextTuple(walk, t);
      if (number + 1 < total) {
        EXPECT_EQ(walkPositionOf(walk, t.begin()), number + 1) << focus;
      } else {
        EXPECT_TRUE(t.done()) << focus;
      }
    }
  }
}

using Engine = void (*)(AlgInfo, DiscretizedFile*, VORNOutput&);
// Pairs an engine function with the number that processorSupports knows it by, so that unsupported
// engines are skipped before they run.
struct EngineCase {
  int implementation;
  Engine run;
};

// Per-variable maxima and the tuple report, both merged over `cuts`-bounded
// ranges the way the R layer merges shards.
struct Merged {
  std::vector<double> maxIGs;
  std::vector<VORNTuple> tuples;
};

// Takes info by value, so the range set for each search does not reach the caller. Neighbouring
// cuts bound one range, and equal neighbours give an empty one.
Merged searchInRanges(Engine run, AlgInfo info, DiscretizedFile* file,
                      const std::vector<TupleNumber>& cuts) {
  const int variables = file->info.variables;
  Merged merged{std::vector<double>(variables, 0.0), {}};
  for (std::size_t r = 0; r + 1 < cuts.size(); ++r) {
    info.firstTuple = cuts[r];
    // A closing cut of -1 leaves the range open to the end of the walk, so {0, -1} is the whole
    // search. Only the last cut may be -1, since anywhere else it would become the first tuple of
    // the next range.
    info.tupleCount = cuts[r + 1] < 0 ? -1 : cuts[r + 1] - cuts[r];
    VORNOutput maxima(MaxIGs, variables);
    run(info, file, maxima);
    for (int v = 0; v < variables; ++v) {
      // Taking a maximum picks one of its operands and rounds nothing, so the merged values can
      // match a single search bit for bit.
      merged.maxIGs[v] = std::max(merged.maxIGs[v], maxima.maxIGs[v]);
    }
    VORNOutput report(GainTuples, variables);
    run(info, file, report);
    // Ranges are appended in ascending order, which the index-by-index comparison with the whole
    // search relies on.
    for (VORNTuple& t : report.tuples) merged.tuples.push_back(std::move(t));
  }
  return merged;
}

TEST(TupleRanges, MergedRangesGiveTheWholeSearchBitForBit) {
  const EngineCase engines[] = {{0, ScalarVORN}, {1, AVXVorn}, {2, AVX2Vorn}};
  const int variables = 9, D = 8;
  const auto file = randomFile(70, variables, D, 2, 31);
  omp_set_num_threads(2);
  for (const EngineCase& e : engines) {
    if (!processorSupports(e.implementation)) continue;
    for (int k = 1; k <= 3; ++k) {
      for (const std::vector<int>& focus :
           {std::vector<int>{}, std::vector<int>{2, 6}, std::vector<int>{0}}) {
        AlgInfo info = algInfo(k, 2, D, 0.5f, 0, -1e9f, focus);
        const TupleNumber total = walkCountOf(tupleWalkOf(info, variables));
        // Uneven ranges, an empty one, one of a single tuple, one past the end.
        std::vector<TupleNumber> cuts = {0, 1, total / 3, total / 3, total / 2 + 1, total - 1};
        for (TupleNumber& cut : cuts) cut = std::clamp<TupleNumber>(cut, 0, total);
        // Short walks put the cuts out of order: a total of 2 gives 0, 1, 0, 0, 2, 1. Unsorted, a
        // range could get a negative count.
        std::sort(cuts.begin(), cuts.end());
        // Added after the sort, which would otherwise move it to the front.
        cuts.push_back(-1);
        const Merged whole = searchInRanges(e.run, info, file.get(), {0, -1});
        const Merged split = searchInRanges(e.run, info, file.get(), cuts);
        const std::string context = "implementation " + std::to_string(e.implementation) +
                                    ", tuple size " + std::to_string(k) + ", focus " +
                                    std::to_string(focus.size());
        EXPECT_EQ(0,
                  std::memcmp(whole.maxIGs.data(), split.maxIGs.data(), variables * sizeof(double)))
            << context;
        ASSERT_EQ(whole.tuples.size(), split.tuples.size()) << context;
        for (std::size_t i = 0; i < whole.tuples.size(); ++i) {
          EXPECT_EQ(whole.tuples[i].variable, split.tuples[i].variable) << context << " " << i;
          EXPECT_EQ(whole.tuples[i].vars, split.tuples[i].vars) << context << " " << i;
          EXPECT_EQ(0, std::memcmp(&whole.tuples[i].ig, &split.tuples[i].ig, sizeof(double)))
              << context << " " << i;
        }
      }
    }
  }
  omp_set_num_threads(omp_get_num_procs());
}

// What the progress hook saw.
struct ProgressLog {
  std::thread::id caller;
  bool elsewhere = false;
  std::vector<std::int64_t> done;
  std::int64_t total = -1;
};

bool logProgress(void* context, std::int64_t done, std::int64_t total) {
  ProgressLog* log = static_cast<ProgressLog*>(context);
  // The thread id alone is not enough: the calling thread is also a member of the team it starts,
  // so a report from inside the parallel region could carry the right id.
  if (std::this_thread::get_id() != log->caller || omp_in_parallel()) log->elsewhere = true;
  log->done.push_back(done);
  log->total = total;
  return true;
}

TEST(TupleRanges, ProgressCountsTheRangeOnTheCallingThread) {
  const auto file = randomFile(2000, 40, 8, 1, 9);
  omp_set_num_threads(2);
  for (const std::vector<int>& focus : {std::vector<int>{}, std::vector<int>{3, 30}}) {
    ProgressLog log;
    log.caller = std::this_thread::get_id();
    AlgInfo info = algInfo(3, 1, 8, 1.0f, 0, 0.0f, focus);
    // A focused walk counts only its own 1,444 triples.
    info.firstTuple = focus.empty() ? 100 : 44;
    // Both ranges end inside their walks: 100 + 5000 is below C(40, 3) = 9880, and 44 + 1000 is
    // below 9880 - C(38, 3) = 1444. The reported total must therefore be exactly the count asked
    // for.
    info.tupleCount = focus.empty() ? 5000 : 1000;
    const TupleNumber total = info.tupleCount;
    info.progress = {logProgress, &log};
    VORNOutput out(MaxIGs, 40);
    ScalarVORN(info, file.get(), out);
    EXPECT_FALSE(log.elsewhere);
    EXPECT_EQ(log.total, total);
    ASSERT_GE(log.done.size(), 2u) << "the start and the end";
    EXPECT_EQ(log.done.front(), 0);
    EXPECT_EQ(log.done.back(), total);
    // Repeated values are accepted, but the count must not go back.
    EXPECT_TRUE(std::is_sorted(log.done.begin(), log.done.end()));
  }
  omp_set_num_threads(omp_get_num_procs());
}

// Asks for an interrupt once the search has started.
bool interruptOnceStarted(void* context, std::int64_t, std::int64_t) {
  int* reports = static_cast<int*>(context);
  // The first report marks the start with nothing done, so the second is the earliest that comes
  // from a search under way. Testing for equality makes the request only once.
  if (++*reports == 2) requestInterrupt();
  return true;
}

// Asks to stop once the search has started.
bool stopOnceStarted(void* context, std::int64_t, std::int64_t) {
  int* reports = static_cast<int*>(context);
  // Stops through the return value instead of a request: true for the first report, false from the
  // second on.
  return ++*reports < 2;
}

TEST(TupleRanges, AnInterruptStopsEveryThreadPromptly) {
  // Over ten seconds of counting on two threads if nothing stopped it.
  const auto file = randomFile(4000, 120, 8, 1, 4);
  omp_set_num_threads(2);
  // The bound below is a share of a time measured here, so it scales with the speed of the
  // machine.
  const double whole = wholeWalkSeconds(algInfo(3, 1, 8), 120, 50, [&](const AlgInfo& slice) {
    VORNOutput sliceOut(MaxIGs, 120);
    ScalarVORN(slice, file.get(), sliceOut);
  });
  // Both ways of stopping, the request and the returned false, must end in the same Interrupted
  // exception.
  for (auto hook : {interruptOnceStarted, stopOnceStarted}) {
    int reports = 0;
    AlgInfo info = algInfo(3, 1, 8);
    info.progress = {hook, &reports};
    VORNOutput out(MaxIGs, 120);
    const double seconds =
        secondsOf([&] { EXPECT_THROW(ScalarVORN(info, file.get(), out), Interrupted); });
    EXPECT_LT(seconds, whole / 2) << "the threads went on after the interrupt: " << seconds
                                << " s, against " << whole << " s for the whole walk";
    // The maxima still hold their initial zeros, so an interrupted search hands over no partial
    // result.
    EXPECT_EQ(out.maxIGs, std::vector<double>(120, 0.0)) << "nothing reaches the collector";
  }
  omp_set_num_threads(omp_get_num_procs());
}

TEST(TupleRanges, RefusesARangeThatIsNoRange) {
  const auto file = randomFile(10, 4, 1, 1, 3);
  AlgInfo info = algInfo(2, 1, 1);
  VORNOutput out(MaxIGs, 4);
  info.firstTuple = -1;
  EXPECT_THROW(ScalarVORN(info, file.get(), out), std::invalid_argument);
  // Made valid again, so that the second refusal is due to the count alone. The count tried is -2
  // because -1 stands for the rest of the walk.
  info.firstTuple = 0;
  info.tupleCount = -2;
  EXPECT_THROW(ScalarVORN(info, file.get(), out), std::invalid_argument);
}

}  // namespace
