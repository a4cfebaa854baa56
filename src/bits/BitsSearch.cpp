#include "bits/BitsSearch.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bits/CutKernels.h"
#include "core/Counter.h"
#include "core/Scheduler.h"
#include "core/Threads.h"
#include "core/TupleSearch.h"
#include "core/VarsTuple.h"

namespace zelvora {

namespace {

// x log2 x of every integer count plus a pseudo-count, for one decision half
// (`zero`, `one`) and for both (`both`), so that a cell's term needs no
// logarithm: zero[n0] + one[n1] - both[n0 + n1].
// With `cell`, each cell's whole term (TermTables::cell).
struct EntropyTerms {
  CountedVector<double> zero, one, both, cell;
};

double xlog2x(double x) { return x > 0 ? x * std::log2(x) : 0.0; }

TermTables tablesOf(const EntropyTerms& t) {
  return {t.zero.data(), t.one.data(), t.both.data(), t.cell.empty() ? nullptr : t.cell.data()};
}

// Gives the terms of the tuple's counter the table of cell terms.
void addCellTable(EntropyTerms& t, int objects) {
  allocating("the x log2 x terms of every cell", 8.0 * cellTableSize(objects), [&] {
    t.cell.resize(static_cast<std::size_t>(cellTableSize(objects)));
    fillCellTable(tablesOf(t), objects, t.cell.data());
  });
}

EntropyTerms entropyTerms(int objects, double pseudo0, double pseudo1) {
  EntropyTerms t;
  t.zero.resize(objects + 1);
  t.one.resize(objects + 1);
  t.both.resize(objects + 1);
  for (int n = 0; n <= objects; ++n) {
    t.zero[n] = xlog2x(n + pseudo0);
    t.one[n] = xlog2x(n + pseudo1);
    t.both[n] = xlog2x(n + (pseudo0 + pseudo1));
  }
  return t;
}

// The count-weighted conditional-entropy sum of a counter: all[i] objects in
// cell i, ones[i] of them of decision 1.
double counterTerm(const TermTables& t, const std::int32_t* all, const std::int32_t* ones,
                   int cells) {
  double sum = 0;
  for (int i = 0; i < cells; ++i) {
    sum += t.zero[all[i] - ones[i]] + t.one[ones[i]] - t.both[all[i]];
  }
  return sum;
}

// x log2 x of every integer count plus each decision class's pseudo-count
// (`of`, one table per class) and plus their sum (`both`), for decisions of
// more than two classes: a cell's term is the sum over classes of
// of[y][n_y] less both[n].
struct ClassTerms {
  std::vector<CountedVector<double>> of;
  CountedVector<double> both;
};

ClassTerms classTerms(int objects, const std::vector<double>& pseudo) {
  ClassTerms t;
  double total = 0;
  for (double p : pseudo) total += p;
  t.of.assign(pseudo.size(), CountedVector<double>(objects + 1));
  t.both.resize(objects + 1);
  for (int n = 0; n <= objects; ++n) {
    for (std::size_t y = 0; y < pseudo.size(); ++y) t.of[y][n] = xlog2x(n + pseudo[y]);
    t.both[n] = xlog2x(n + total);
  }
  return t;
}

// The conditional-entropy sum of a counter of a many-class decision: all[i]
// objects in cell i, ones[p * stride + i] of them of decision class p + 1
// for the `parts` classes past class 0, which has the rest.
double classCounterTerm(const ClassTerms& t, const std::int32_t* all, const std::int32_t* ones,
                        std::size_t stride, int parts, int cells) {
  double sum = 0;
  for (int i = 0; i < cells; ++i) {
    std::int32_t rest = all[i];
    double cell = -t.both[all[i]];
    for (int p = 0; p < parts; ++p) {
      const std::int32_t n = ones[p * stride + i];
      cell += t.of[p + 1][n];
      rest -= n;
    }
    sum += cell + t.of[0][rest];
  }
  return sum;
}

// Variables of different class counts: the terms of a tuple whose counter
// has `cells` cells, over which its pseudo-count is spread.
struct ShapeTerms {
  EntropyTerms two;
  ClassTerms many;
};

// The most classings of a variable that the search of few classings takes.
constexpr int kFewClassings = kBitsFewClassings;

// One distinct classing of a variable: the discretizations that have it, the
// first of them, the class that holds every object (-1: none), and in 2D the
// term of the variable's counter in it as a pair's marginal.
// A variable's classings of more than one class come first, so that the
// number of such a classing is also its number among them.
struct Classing {
  std::uint64_t set;
  int first, constant;
  double reduced;
  int rank;  // among all the variable's distinct classings
};

// Results the kernel counts in one call for tuples of few classings.
constexpr int kFewBatch = 256;

// A tuple of few classings waiting for its counts: its members, each
// member's best gain over the combinations of classings whose terms are
// known, and those that wait for the kernel, combos[first .. first + count).
struct FewTuple {
  int members[kBitsMaxTupleSize];
  int first, count;
  double best[kBitsMaxTupleSize];
};

// A combination of a tuple's members' classings whose term is the slot-th
// result of the kernel call to come (-1: `term`, known already), the
// reduced term that each member's gain drops, and the members' classings
// (i, j, l) as (i * kFewClassings + j) * kFewClassings + l, where a mean
// looks the term up for each discretization.
struct FewCombo {
  int slot;
  int classings;
  double term;
  double reduced[kBitsMaxTupleSize];
};

// Takes a combination's gains into each member's best: the maximum over
// the distinct combinations is that over the discretizations.
inline void foldGains(int k, double term, const double* reduced, double* best) {
  for (int m = 0; m < k; ++m) {
    const double gain = term - reduced[m];
    best[m] = gain > best[m] ? gain : best[m];
  }
}

// A piece of the tuple walk that one thread does at a time: first members
// a0 .. a1 - 1 with second members b0 .. b1 - 1 (1D: variables a0 .. a1 - 1);
// `inside` when all its tuples lie in the searched range.
struct Unit {
  int a0, a1, b0, b1;
  bool inside = false;
};

// Everything a search shares read-only among its threads.
struct Search {
  const AlgInfo& info;
  const BitMasks& m;
  const CutKernels& kernels;
  // The most classes of any variable, and their masks; each tuple is counted
  // with its members' own.
  int k, c, M, D, words, V;
  EntropyTerms full;               // terms of the tuple's counter
  EntropyTerms reduced;            // terms of a counter marginalised over one member
  // Decisions of more than two classes: one kernel pass per decision part
  // (class 1, 2, ...; class 0 is what they leave), the terms from the cells.
  int parts = 1;
  ClassTerms fullClasses, reducedClasses;
  bool many() const { return parts > 1; }
  std::vector<double> reducedCut;  // 2D: reduced term of every (variable, discretization)
  TupleWalk walk;  // the tuples searched: all, or those that hold a focus variable
  // 2D, two decision classes: the counter term of a pair in a discretization
  // where one member has every object in class i0, which the other member's
  // classing alone decides: alone[((v * D + rank) * 2 + position) * c + i0]
  // with the constant member at `position` (0 first); both constant,
  // bothConstant[i0 * c + j0]. Empty where no member is ever constant.
  std::vector<double> alone{}, bothConstant{};
  std::vector<char> hasConstant{};  // per variable: some classing is constant
  // At most 64 discretizations: per variable, the discretizations whose
  // classing an earlier one has (bit d), and those whose classing has every
  // object in one class; empty otherwise. A tuple whose members repeat no
  // discretization all together has no combination to share.
  std::vector<std::uint64_t> repeatedCuts{}, constantCuts{};
  // 2D: every variable of two classes, two decision classes, a maximum and
  // the sets above: a pair of members that repeat no discretization both
  // and are constant in none is counted straight, each discretization its
  // own combination, its job made for each second member.
  bool directPairs = false;
  std::size_t aloneIndex(int v, int rank, int position, int i0) const {
    return ((static_cast<std::size_t>(v) * D + rank) * 2 + position) * c + i0;
  }
  double reducedTotal = 0;  // 1D: the term of the class totals
  TupleRange range{0, 0};   // tuple numbers searched
  bool wholeWalk = true;
  // 3D: the full tables and reduced terms of every pair, when they fit;
  // else every unit derives those that it needs.
  bool pairTable = false;
  // pair, d, cell of the pair's own; pairOnes one such table per decision part
  mutable CountedVector<std::int32_t> pairAll{}, pairOnes{};
  mutable CountedVector<double> pairTerm{};                   // pair, d
  std::size_t cutWords() const { return static_cast<std::size_t>(M) * words; }
  std::vector<std::size_t> pairRow{};  // pair (x, y) is number pairRow[x] + y
  std::size_t pairSlot(int x, int y) const { return (pairRow[x] + y) * D; }
  std::vector<std::size_t> pairStart{};  // by pair number: where its tables begin in pairAll
  std::size_t pairCellsAt(int x, int y) const { return pairStart[pairRow[x] + y]; }
  std::size_t pairOnesStride() const { return pairAll.size(); }
  // The classes of the variables before each: a row of pairs (x, y) of one
  // first member x holds y's tables from D * classesOf(x) * classesBefore[y].
  std::vector<std::size_t> classesBefore{};
  // 3D focused walks without the pair table: the tables of every pair that
  // holds a focus variable, as the pair table keeps them, so that a pair
  // (x, f) is counted once, not once for every triple that holds it.
  bool focusPairs = false;
  std::vector<int> focusSlot{};  // per variable: its place among the focus variables, or -1
  mutable CountedVector<std::int32_t> focusAll{}, focusOnes{};
  mutable CountedVector<double> focusTerm{};
  // The pair of focus variable f with x (x != f).
  std::size_t focusPairSlot(int f, int x) const {
    return (static_cast<std::size_t>(focusSlot[f]) * V + x) * D;
  }
  // Variables of different class counts with a pseudo-count: the terms of
  // every tuple shape, by its cells (shapeIndex[cells], -1 for none).
  bool mixed = false;
  std::vector<ShapeTerms> shapes{};
  std::vector<int> shapeIndex{};
  int classesOf(int v) const { return m.classesOf(v); }
  const ShapeTerms& shape(int cells) const { return shapes[shapeIndex[cells]]; }
  double meanM = 0;  // masks of a variable per discretization, on average (sizes the units)
  // Variables of few classings (binary and 0/1/2 measurements), with two
  // decision classes, one class count and at most 64 discretizations: each
  // classing as a record (fewClassings[v] of them from classings + v *
  // kFewClassings, 0 for a variable of more), so that a tuple of such
  // members lists its combinations of classings from these, and the kernel
  // counts those of many tuples in one call. For a mean, classingAt[v * D +
  // d] is the number of v's classing in discretization d.
  std::vector<Classing> classings{};
  std::vector<int> fewClassings{};
  std::vector<std::uint8_t> classingAt{};
  const Classing* classingsOf(int v) const {
    return classings.data() + static_cast<std::size_t>(v) * kFewClassings;
  }
  bool few(int v) const { return !fewClassings.empty() && fewClassings[v] > 0; }
  // Triples of few classings, from the table of all pairs: each live
  // classing's masks (those of more than one class, which come first), M
  // masks each, the variables' one after another from liveStart[v] (in
  // classings; liveStart[V] closes the last), so that one kernel call
  // counts a pair's ANDed masks against every third member's; and per pair
  // of such variables, in a block of its own that consecutive third members
  // read in turn: the reduced term of each combination (i, j) of its
  // members' classings, and for those of two live classings the full
  // tables and the terms of the triples whose third member (at `position`)
  // has every object in one class. fewMost and liveMost are the most
  // classings and live classings of a variable.
  int fewMost = 0, liveMost = 0;
  // Every variable has few classings: no triple reads the cells of the
  // table of all pairs, which holds only their terms.
  bool fewOnly = false;
  double pairTableBytes = 0;  // of the table of all pairs with its cells
  // The classes that hold every object of some classing, numbered in
  // constantSlot (-1: none), and their count.
  std::vector<int> constantSlot{};
  int constantClasses = 0;
  std::vector<int> liveStart{};
  CountedVector<std::uint64_t> fewMasks{};
  mutable CountedVector<double> fewReduced{}, fewConstant{};
  mutable CountedVector<std::int32_t> fewCells{};
  // The terms of triples in which two members have every object in one
  // class (k1, k2, in member order) and the live one, at `position`, has
  // classing i; and those in which all three have (k0, k1, k2).
  std::vector<double> twoConstant{}, allConstant{};
  std::size_t pairNumber(int x, int y) const { return pairRow[x] + y; }
  std::size_t fewReducedAt(int x, int y, int i, int j) const {
    return pairNumber(x, y) * fewMost * fewMost + i * fewMost + j;
  }
  std::size_t liveComboOf(int x, int y, int i, int j) const {
    return pairNumber(x, y) * liveMost * liveMost + i * liveMost + j;
  }
  // The full tables (all, then ones) of live combination `combo`.
  const std::int32_t* fewCellsOf(std::size_t combo) const {
    return fewCells.data() + combo * 2 * c * c;
  }
  // The term with the pair of live combination `combo` in the other two
  // positions, in member order, and class k at `position`.
  double fewConstantOf(std::size_t combo, int position, int k) const {
    return fewConstant[(combo * 3 + position) * constantClasses + constantSlot[k]];
  }
  double twoConstantOf(int v, int i, int position, int k1, int k2) const {
    return twoConstant[((((static_cast<std::size_t>(v) * liveMost + i) * 3 + position) * c + k1) *
                        c) +
                       k2];
  }
  const std::uint64_t* liveMasksOf(int v, int i) const {
    return fewMasks.data() + static_cast<std::size_t>(liveStart[v] + i) * cutWords();
  }
};

// The number of a tuple of the walk.
TupleNumber numberOf(const Search& s, const int* members) {
  return walkPositionOf(s.walk, members);
}

// Whether a tuple of the walk, met in unit u, lies in the searched range.
bool inRange(const Search& s, const Unit& u, const int* members) {
  if (s.wholeWalk || u.inside) return true;
  const TupleNumber n = numberOf(s, members);
  return n >= s.range.first && n < s.range.end;
}

// Whether a unit holds no tuple of the range (false), only such tuples (true,
// as u.inside), or some: its tuples' numbers lie between those of its first
// and its last tuple.
bool outsideRange(const Search& s, Unit& u) {
  if (s.wholeWalk) return false;
  int first[3], last[3];
  if (s.k == 1) {
    first[0] = u.a0;
    last[0] = u.a1 - 1;
  } else if (s.k == 2) {
    first[0] = u.a0, first[1] = std::max(u.b0, u.a0 + 1);
    last[0] = std::min(u.a1 - 1, u.b1 - 2), last[1] = u.b1 - 1;
  } else {
    first[0] = last[0] = u.a0;
    first[1] = u.b0, first[2] = u.b0 + 1;
    last[1] = u.b1 - 1, last[2] = s.V - 1;
  }
  // The walk's tuples before the first, and up to and including the last.
  const TupleNumber from = walkPositionOf(s.walk, first);
  const TupleNumber to = walkPositionOf(s.walk, last) + (s.walk.holds(last) ? 1 : 0);
  u.inside = from >= s.range.first && to <= s.range.end;
  return to <= s.range.first || from >= s.range.end;
}

// Memory of one thread; sized once, before its first unit.
struct Worker {
  std::vector<double> best;   // per-variable maxima (-inf: none yet)
  std::vector<double> gains;  // member m, discretization d at m * D + d
  // The tuple's counter term per discretization, at `terms`: on a whole
  // cache line, so that the kernels' vector stores of it forward their data
  // to the loads that follow them.
  std::vector<double> full;
  double* terms = nullptr;
  // Triples counted together: the terms of the i-th at terms + i * termStride.
  std::size_t termStride = 0;
  // 3D: A_i AND B_j for every discretization, of pairBlock pairs (a, b)
  // one after another.
  std::uint64_t* ab = nullptr;
  int pairBlock = 1;
  // 3D without the pair table: the pairs (a, x) for the current a, and (b, t).
  CountedVector<std::int32_t> rowAll, rowOnes, bcAll, bcOnes;
  CountedVector<double> rowTerm, bcTerm;
  // Many classes: the full tables of the tuple being evaluated, per
  // discretization, and of each decision part.
  CountedVector<std::int32_t> cellsAll, cellsOnes;
  std::vector<double> ignored;  // the kernels' two-class terms, not used then
  // The tuple's distinct combinations of classes (sharedCuts): the first
  // discretization of each, the combination of every discretization, the
  // discretizations of the members' classings in the counted ones, and
  // which combinations those are.
  std::vector<int> cuts, combo, memberCuts, evalSlot, pairCuts;
  std::vector<double> known, evalTerms;  // terms of the combinations, of those counted
  std::vector<std::uint64_t> sets;  // the discretizations not yet in a combination
  std::vector<char> rowHas;  // 3D without the pair table: which pairs (rowA, x) are derived
  // Tuples of few classings waiting for the kernel, their combinations, and
  // the kernel's cut lists (pairs: a's and b's; triples: (a, b)'s, (a, t)'s,
  // (b, t)'s and t's) and results.
  CountedVector<FewTuple> fewTuples;
  CountedVector<FewCombo> fewCombos;
  CountedVector<int> fewCuts;  // list i from i * kFewBatch
  CountedVector<double> fewTerms;
  int fewTupleCount = 0, fewComboCount = 0, fewSlots = 0;
  // Triples of few classings: a pair's ANDed masks in each live
  // combination of its classings (i * liveMost + j, M * M masks each), and
  // their counts with every third member's live masks.
  CountedVector<std::uint64_t> fewAb;
  CountedVector<std::int32_t> fewAll, fewOnes;
  int rowA = -1;
  TupleNumber tuplesDone = 0;  // of the range, in this thread's units so far

  Worker() = default;
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  ~Worker() { alignedRelease(ab); }
};

// First members per 2D unit: their masks stay in cache while they meet a
// run of second members (of the variables' masks on average); up to 32,
// which a second member's masks then serve in turn.
int firstBlock(const Search& s) {
  const double bytes = 2.0 * sizeof(std::uint64_t) * s.D * s.meanM * s.words;
  return static_cast<int>(std::clamp(std::floor((256 << 10) / std::max(bytes, 1.0)), 1.0, 32.0));
}

// About a millisecond of one thread's work per unit, with at least 16 units
// per thread where the walk is long enough, so that threads that the machine
// slows down leave their share to the others.
double unitTarget(double totalCost) {
  const double perThread = totalCost / (16.0 * teamSize());
  return std::clamp(perThread, 2e4, 2e6);
}

// The first member of tuple number n.
int firstMemberOf(const Search& s, TupleNumber n) {
  VarsTuple tuple(s.k, s.V);
  seekTuple(s.walk, tuple, n);
  return tuple.get(0);
}

// The units that hold tuples of the range, sized for the range's work: a
// shard of a long walk builds only its own units, from the first member of
// its first tuple to that of its last.
std::vector<Unit> unitsOf(const Search& s) {
  std::vector<Unit> units;
  const int V = s.V;
  if (s.range.end <= s.range.first) return units;
  const int aFirst = firstMemberOf(s, s.range.first);
  const int aLast = firstMemberOf(s, s.range.end - 1);
  const double tuples = static_cast<double>(s.range.end - s.range.first);
  auto add = [&](Unit u) {
    if (!outsideRange(s, u)) units.push_back(u);
  };
  if (s.k == 1) {
    const int block = 256;
    for (int a = aFirst - aFirst % block; a <= aLast; a += block) {
      add({a, std::min(V, a + block), 0, 0});
    }
    return units;
  }
  const double words = s.words;
  if (s.k == 2) {
    const double m = s.meanM, pairCost = s.D * (m * m * words + 4.0 * (m + 1) * (m + 1));
    const double target = unitTarget(pairCost * tuples);
    const int block = firstBlock(s);
    for (int a0 = aFirst - aFirst % block; a0 <= aLast && a0 < V - 1; a0 += block) {
      const int a1 = std::min(V - 1, a0 + block);
      // Runs of second members with about the target's work in the walk.
      double cost = 0;
      for (int b0 = a0 + 1, b = b0; b < V; ++b) {
        const int firsts = std::min(a1, b) - a0;
        cost += pairCost * (s.walk.isFocus(b) ? firsts : s.walk.focusBetween(a0, a0 + firsts));
        if (cost < target && b < V - 1) continue;
        if (cost > 0) add({a0, a1, b0, b + 1});
        b0 = b + 1;
        cost = 0;
      }
    }
    return units;
  }
  const double m = s.meanM;
  const double tripleCost = s.D * ((m * m * m + m * m) * words + 4.0 * (m + 1) * (m + 1) * (m + 1));
  const double target = unitTarget(tripleCost * tuples);
  for (int a = aFirst; a <= aLast && a < V - 2; ++a) {
    // Runs of second members with about the target's work in the walk.
    double cost = 0;
    for (int b0 = a + 1, b = b0; b < V - 1; ++b) {
      const bool held = s.walk.isFocus(a) || s.walk.isFocus(b);
      cost += tripleCost * (held ? V - 1 - b : s.walk.focusBetween(b + 1, V));
      if (cost < target && b < V - 2) continue;
      if (cost > 0) add({a, a + 1, b0, b + 1});
      b0 = b + 1;
      cost = 0;
    }
  }
  return units;
}

// The discretizations that a tuple's counts are evaluated in: `count` of
// them, cuts[i] the first of the i-th distinct combination of the members'
// classes (in the order of the discretizations), and where asked for
// combo[d], the combination of discretization d. Without `cuts` every
// discretization is its own. The kernel counts `evaluated` of the
// combinations, member m's classes in the e-th those of its discretization
// memberCuts[m][e] (the first with them); with `known`, the terms of the
// others are known[i] already, and the e-th counted is combination
// evalSlot[e].
struct Shared {
  int count;
  const int* cuts;
  const int* combo;
  int evaluated;
  const int* memberCuts[kBitsMaxTupleSize];
  double* known;
  const int* evalSlot;
  // Triples: the e-th counted combination's pairs of members (0, 1), (0, 2)
  // and (1, 2) have their classes of it in discretization pairCuts[p][e],
  // the first with them.
  const int* pairCuts[kBitsMaxTupleSize];
};

// Discretizations in which every member has the same classes as in an
// earlier one give that one's counts again: each combination of the
// members' classes is counted once. The discretizations of a combination
// are those that all the members' sets of their classings have; a member
// whose discretizations are all distinct makes every combination distinct.
// With `useAlone` (pairs), combinations in which a member has every object
// in one class take their term from Search::alone and are not counted, so
// that such a member is worth the search even beside one whose
// discretizations are all distinct.
Shared sharedCuts(const Search& s, Worker& w, const int* members, int size, bool withCombo,
                  bool useAlone = false) {
  const Shared each{s.D,     nullptr, nullptr, s.D, {nullptr, nullptr, nullptr}, nullptr,
                    nullptr, {nullptr, nullptr, nullptr}};
  if (s.m.distinctCuts.empty()) return each;
  useAlone = useAlone && !s.alone.empty();
  if (!s.repeatedCuts.empty()) {
    // No discretization that every member repeats, none in which a member
    // is constant: every discretization is its own combination.
    std::uint64_t repeated = ~std::uint64_t{0}, constant = 0;
    for (int m = 0; m < size; ++m) {
      repeated &= s.repeatedCuts[members[m]];
      if (useAlone) constant |= s.constantCuts[members[m]];
    }
    if (!repeated && !constant) return each;
  }
  bool allDistinct = false, constant = false;
  for (int m = 0; m < size; ++m) {
    allDistinct = allDistinct || s.m.distinctCuts[members[m]] == s.D;
    constant = constant || (useAlone && s.hasConstant[members[m]]);
  }
  if (allDistinct && !constant) return each;
  // Each member's ranks, sets and first discretizations of its classings,
  // and the class that holds every object in each, read through pointers
  // set once (the stores below could alias them).
  const int words = s.m.cutSetWords();
  const std::int32_t *rank[kBitsMaxTupleSize], *firstOf[kBitsMaxTupleSize],
      *constantOf[kBitsMaxTupleSize];
  const std::uint64_t* sets[kBitsMaxTupleSize];
  for (int m = 0; m < size; ++m) {
    if (!s.m.hasCutSets(members[m])) return each;
    rank[m] = s.m.cutRank.data() + s.m.cutIndex(members[m], 0);
    firstOf[m] = s.m.rankFirst.data() + s.m.cutIndex(members[m], 0);
    constantOf[m] = s.m.rankConstant.data() + s.m.cutIndex(members[m], 0);
    sets[m] = s.m.cutSetOf(members[m], 0);
  }
  // The discretizations not yet in a combination; the first of them starts
  // the next one, so that the combinations come in the order of their first
  // discretizations.
  std::uint64_t* left = w.sets.data();
  std::fill_n(left, words, ~std::uint64_t{0});
  if (s.D % 64) left[words - 1] = (std::uint64_t{1} << (s.D % 64)) - 1;
  const std::size_t slots = s.D;
  int count = 0, evaluated = 0, word = 0;
  bool anyKnown = false;
  while (true) {
    while (word < words && !left[word]) ++word;
    if (word == words) break;
    const int d = 64 * word + __builtin_ctzll(left[word]);
    int ranks[kBitsMaxTupleSize];
    const std::uint64_t* set[kBitsMaxTupleSize];
    for (int m = 0; m < size; ++m) {
      ranks[m] = rank[m][d];
      set[m] = sets[m] + static_cast<std::size_t>(ranks[m]) * words;
    }
    for (int x = word; x < words; ++x) {
      std::uint64_t in = left[x];
      for (int m = 0; m < size; ++m) in &= set[m][x];
      left[x] &= ~in;
      if (!withCombo) continue;
      for (; in; in &= in - 1) w.combo[64 * x + __builtin_ctzll(in)] = count;
    }
    w.cuts[count] = d;
    // The class that holds every object of each member, or -1.
    const int ca = useAlone ? constantOf[0][ranks[0]] : -1;
    const int cb = useAlone ? constantOf[1][ranks[1]] : -1;
    if (ca >= 0 || cb >= 0) {
      w.known[count] = ca >= 0 && cb >= 0 ? s.bothConstant[ca * s.c + cb]
                       : ca >= 0          ? s.alone[s.aloneIndex(members[1], ranks[1], 0, ca)]
                                          : s.alone[s.aloneIndex(members[0], ranks[0], 1, cb)];
      anyKnown = true;
    } else {
      for (int m = 0; m < size; ++m) {
        w.memberCuts[m * slots + evaluated] = firstOf[m][ranks[m]];
      }
      // A triple's pairs: the first discretization that both members' sets have.
      for (int p = 0; size == 3 && p < 3; ++p) {
        const int x = p == 2 ? 1 : 0, y = p == 0 ? 1 : 2;
        int at = 0;
        while (!(set[x][at] & set[y][at])) ++at;
        w.pairCuts[p * slots + evaluated] =
            64 * at + __builtin_ctzll(set[x][at] & set[y][at]);
      }
      w.evalSlot[evaluated++] = count;
    }
    ++count;
  }
  if (count == s.D && !anyKnown) return each;
  return {count,
          w.cuts.data(),
          withCombo ? w.combo.data() : nullptr,
          evaluated,
          {w.memberCuts.data(), w.memberCuts.data() + slots, w.memberCuts.data() + 2 * slots},
          anyKnown ? w.known.data() : nullptr,
          w.evalSlot.data(),
          {w.pairCuts.data(), w.pairCuts.data() + slots, w.pairCuts.data() + 2 * slots}};
}

// Writes every member's gains into w.gains (member m's from m * D on): the
// tuple's counter term per evaluation `full` less the counter term without
// the member per discretization, reduced[m][d]. Returns the gains per member:
// a maximum is that of the distinct gains alone, a mean sums every
// discretization's in order.
int memberGains(const Search& s, Worker& w, const Shared& shared, const double* full,
                const double* const* reduced, const int* const* reducedCuts = nullptr) {
  double* gains = w.gains.data();
  const int D = s.D;
  if (!shared.cuts) {
    // Every discretization its own: one pass, as the members' gains share full[d].
    for (int d = 0; d < D; ++d) {
      for (int m = 0; m < s.k; ++m) gains[m * D + d] = full[d] - reduced[m][d];
    }
    return D;
  }
  const bool distinctOnly = s.info.gainReduction == 0;
  for (int m = 0; m < s.k; ++m, gains += D) {
    if (distinctOnly) {
      const int* at = reducedCuts ? reducedCuts[m] : shared.cuts;
      for (int i = 0; i < shared.count; ++i) gains[i] = full[i] - reduced[m][at[i]];
    } else {
      for (int d = 0; d < D; ++d) gains[d] = full[shared.combo[d]] - reduced[m][d];
    }
  }
  return distinctOnly ? shared.count : D;
}

// Records member m's gain, reduced over the discretizations.
[[gnu::always_inline]] inline void recordGain(const Search& s, Worker& w, const int* members,
                                              int m, double reduced, ThreadReport* report) {
  const double gain = withoutNoise(s.info, reduced);
  const int v = members[m];
  if (!report) {
    if (gain > w.best[v]) w.best[v] = gain;
  } else if (gain > reportThreshold(s.info) && s.walk.isFocus(v)) {
    report->add(numberOf(s, members), m, v, gain, members, s.k);
  }
}

// Records a tuple's maximum gains where every discretization is its own
// combination: each of the K members' from full[d] - reduced[m][d] as it
// goes, the maximum that reduceGains takes of those gains in the same
// order, the members side by side so that their comparisons do not wait
// for each other.
template <int K>
[[gnu::always_inline]] inline void recordMaxima(const Search& s, Worker& w, const int* members,
                                                ThreadReport* report, const double* full,
                                                const double* const* reduced) {
  double best[K];
  for (int m = 0; m < K; ++m) best[m] = full[0] - reduced[m][0];
  int d = 1;
#if defined(__SSE2__)
  // Two discretizations at a time: no gain is NaN or -0, so that the
  // greatest is the same in any order.
  if (s.D >= 3) {
    __m128d most[K];
    for (int m = 0; m < K; ++m) most[m] = _mm_set1_pd(best[m]);
    for (; d + 1 < s.D; d += 2) {
      const __m128d terms = _mm_loadu_pd(full + d);
      for (int m = 0; m < K; ++m) {
        most[m] = _mm_max_pd(_mm_sub_pd(terms, _mm_loadu_pd(reduced[m] + d)), most[m]);
      }
    }
    for (int m = 0; m < K; ++m) {
      const double high = _mm_cvtsd_f64(_mm_unpackhi_pd(most[m], most[m]));
      const double low = _mm_cvtsd_f64(most[m]);
      best[m] = high > low ? high : low;
    }
  }
#endif
  for (; d < s.D; ++d) {
    for (int m = 0; m < K; ++m) {
      const double gain = full[d] - reduced[m][d];
      best[m] = gain > best[m] ? gain : best[m];
    }
  }
  for (int m = 0; m < K; ++m) recordGain(s, w, members, m, best[m], report);
}

// Reduces the tuple's gains over the discretizations (`count` per member)
// and records them.
void finishTuple(const Search& s, Worker& w, const int* members, ThreadReport* report,
                 int count) {
  const GainReduction how{s.info.gainReduction, false, 1, false};
  for (int m = 0; m < s.k; ++m) {
    recordGain(s, w, members, m,
               reduceGains(w.gains.data() + static_cast<std::size_t>(m) * s.D, count, how),
               report);
  }
}

// The counter term of variable v alone from its class counts `all` and each
// decision part's `ones` (part p's from ones + p * onesStride): as a tuple of
// its own, or as a pair's marginal (`reduced`).
double singleTerm(const Search& s, int v, const std::int32_t* all, const std::int32_t* ones,
                  std::size_t onesStride, bool reduced) {
  const int cells = s.classesOf(v);
  if (s.mixed) {
    const ShapeTerms& t = s.shape(cells);
    return s.many() ? classCounterTerm(t.many, all, ones, onesStride, s.parts, cells)
                    : counterTerm(tablesOf(t.two), all, ones, cells);
  }
  return s.many() ? classCounterTerm(reduced ? s.reducedClasses : s.fullClasses, all, ones,
                                     onesStride, s.parts, cells)
                  : counterTerm(tablesOf(reduced ? s.reduced : s.full), all, ones, cells);
}

// The same for discretization d of the masks.
double singleTerm(const Search& s, int v, int d, bool reduced) {
  return singleTerm(s, v, s.m.allOf(v, d), s.m.onesOf(v, d), s.m.onesStride(), reduced);
}

// The cells of the pair (a, b)'s own counter, 0 when all tuples share one shape.
int pairCellsOf(const Search& s, int a, int b) {
  return s.mixed ? s.classesOf(a) * s.classesOf(b) : 0;
}

// Writes a counted tuple's cells of result r where the caller wants them.
void keepCells(const std::int32_t* all, const std::int32_t* ones, int cells, int r,
               std::int32_t* cellsAll, std::int32_t* cellsOnes) {
  if (!cellsAll) return;
  std::copy_n(all, cells, cellsAll + static_cast<std::size_t>(r) * cells);
  std::copy_n(ones, cells, cellsOnes + static_cast<std::size_t>(r) * cells);
}

// The pair kernels' work for members of different class counts (a of ca,
// b of cb): every pair of their masks counted with the path's kernel, the
// cells completed and summed at the pair's own shape.
void mixedPairTerms(const Search& s, const PairJob& job, int ca, int cb, double* terms,
                    std::int32_t* cellsAll, std::int32_t* cellsOnes) {
  constexpr int most = kCutKernelMaxClasses * kCutKernelMaxClasses;
  std::int32_t innerAll[most], innerOnes[most], all[most], ones[most];
  const int cells = ca * cb;
  for (int r = 0; r < job.D; ++r) {
    const int da = job.aCuts ? job.aCuts[r] : r, db = job.bCuts ? job.bCuts[r] : r;
    s.kernels.rangeCounts(job.a + da * job.aStride, ca - 1, job.b + db * job.bStride, cb - 1,
                          job.words, job.ones, innerAll, innerOnes);
    completeMixedPair(innerAll, ca, cb, job.aAll + da * ca, job.bAll + db * cb, all);
    completeMixedPair(innerOnes, ca, cb, job.aOnes + da * ca, job.bOnes + db * cb, ones);
    terms[r] = counterTerm(job.terms, all, ones, cells);
    keepCells(all, ones, cells, r, cellsAll, cellsOnes);
  }
}

// The same for a triple of members of ca, cb and cc classes.
void mixedTripleTerms(const Search& s, const TripleJob& job, int ca, int cb, int cc,
                      double* terms, std::int32_t* cellsAll, std::int32_t* cellsOnes) {
  constexpr int most = kCutKernelMaxClasses * kCutKernelMaxClasses * kCutKernelMaxClasses;
  std::int32_t innerAll[most], innerOnes[most], all[most], ones[most];
  const int cells = ca * cb * cc;
  for (int r = 0; r < job.D; ++r) {
    const int dab = job.abCuts ? job.abCuts[r] : r, dac = job.acCuts ? job.acCuts[r] : r;
    const int dbc = job.bcCuts ? job.bcCuts[r] : r, dc = job.cCuts ? job.cCuts[r] : r;
    s.kernels.rangeCounts(job.ab + dab * job.abStride, (ca - 1) * (cb - 1),
                          job.c + dc * job.cStride, cc - 1, job.words, job.ones, innerAll,
                          innerOnes);
    completeMixedTriple(innerAll, ca, cb, cc, job.abAll + dab * job.abCellsStride,
                        job.acAll + dac * job.acCellsStride, job.bcAll + dbc * job.bcCellsStride,
                        all);
    completeMixedTriple(innerOnes, ca, cb, cc, job.abOnes + dab * job.abCellsStride,
                        job.acOnes + dac * job.acCellsStride, job.bcOnes + dbc * job.bcCellsStride,
                        ones);
    terms[r] = counterTerm(job.terms, all, ones, cells);
    keepCells(all, ones, cells, r, cellsAll, cellsOnes);
  }
}

// Counts the pair (a, b) with the kernel of its members' class count, or
// mask by mask where their class counts differ: terms per result and, where
// cellsAll is not null, the pair's own cells (i * cb + j) per result.
void countPair(const Search& s, const PairJob& job, int a, int b, double* terms,
               std::int32_t* cellsAll, std::int32_t* cellsOnes) {
  const int ca = s.classesOf(a), cb = s.classesOf(b);
  if (ca == cb && ca >= 2) {
    s.kernels.pair[ca](job, terms, cellsAll, cellsOnes);
  } else {
    mixedPairTerms(s, job, ca, cb, terms, cellsAll, cellsOnes);
  }
}

// The same for the triple of `members`.
void countTriple(const Search& s, const TripleJob& job, const int* members, double* terms,
                 std::int32_t* cellsAll, std::int32_t* cellsOnes) {
  const int ca = s.classesOf(members[0]), cb = s.classesOf(members[1]);
  const int cc = s.classesOf(members[2]);
  if (ca == cb && cb == cc && ca >= 2) {
    s.kernels.triple[ca](job, terms, cellsAll, cellsOnes);
  } else {
    mixedTripleTerms(s, job, ca, cb, cc, terms, cellsAll, cellsOnes);
  }
}

void searchSingles(const Search& s, Worker& w, const Unit& u, ThreadReport* report) {
  for (int a = s.walk.nextMember(false, u.a0); a < u.a1; a = s.walk.nextMember(false, a + 1)) {
    if (!inRange(s, u, &a)) continue;
    ++w.tuplesDone;
    for (int d = 0; d < s.D; ++d) w.gains[d] = singleTerm(s, a, d, false) - s.reducedTotal;
    finishTuple(s, w, &a, report, s.D);
  }
}

// The pair (a, b), a < b, over every discretization, for decision part
// `part`.
PairJob pairJob(const Search& s, int a, int b, const EntropyTerms& t, const Shared& shared,
                int part = 0) {
  return {s.m.of(a, 0),
          s.m.maskStride(a),
          s.m.of(b, 0),
          s.m.maskStride(b),
          s.m.allOf(a, 0),
          s.m.onesOf(a, 0, part),
          s.m.allOf(b, 0),
          s.m.onesOf(b, 0, part),
          shared.evaluated,
          s.words,
          s.m.classWords(part),
          tablesOf(t),
          shared.memberCuts[0],
          shared.memberCuts[1]};
}

// Many classes: the pair's full tables for every decision part into `all`
// and `ones` (part p's from ones + p * onesStride), and its counter's term
// with `terms` into term[d].
void pairCells(const Search& s, int a, int b, const ClassTerms& terms,
               double* term, std::int32_t* all, std::int32_t* ones, std::size_t onesStride,
               std::vector<double>& ignored, const Shared& shared) {
  const int cells = s.classesOf(a) * s.classesOf(b);
  for (int p = 0; p < s.parts; ++p) {
    countPair(s, pairJob(s, a, b, s.full, shared, p), a, b, ignored.data(), all,
              ones + p * onesStride);
  }
  for (int i = 0; i < shared.evaluated; ++i) {
    term[i] = classCounterTerm(terms, all + i * cells, ones + i * cells, onesStride, s.parts, cells);
  }
}

// The reduced term and the full tables of the pair (x, y), x < y, in every
// discretization d at term[d], all + d * cells and ones + p * onesStride + d
// * cells for decision part p. Each distinct
// combination is counted once, at its own place, and copied to the later
// discretizations that repeat it (from the last down, each combination
// lying at or before the first discretization that has it).
void pairTables(const Search& s, Worker& w, int x, int y, double* term, std::int32_t* all,
                std::int32_t* ones, std::size_t onesStride) {
  const int members[2] = {x, y};
  const Shared shared = sharedCuts(s, w, members, 2, true);
  const int own = pairCellsOf(s, x, y);
  if (s.many()) {
    pairCells(s, x, y, own ? s.shape(own).many : s.reducedClasses, term, all, ones, onesStride,
              w.ignored, shared);
  } else {
    countPair(s, pairJob(s, x, y, own ? s.shape(own).two : s.reduced, shared), x, y, term, all,
              ones);
  }
  const int cells = s.classesOf(x) * s.classesOf(y);
  for (int d = s.D - 1; shared.combo && d >= 0; --d) {
    const int from = shared.combo[d];
    if (from == d) continue;
    term[d] = term[from];
    std::copy_n(all + from * cells, cells, all + d * cells);
    for (int p = 0; p < s.parts; ++p) {
      std::int32_t* part = ones + p * onesStride;
      std::copy_n(part + from * cells, cells, part + d * cells);
    }
  }
}

// Takes a combination whose term is known into the tuple: into each
// member's best for a maximum, as a combination to look up for a mean.
void takeKnownCombo(const Search& s, Worker& w, FewTuple& tuple, int classings, double term,
                    const double* reduced) {
  if (s.info.gainReduction == 0) {
    foldGains(s.k, term, reduced, tuple.best);
    return;
  }
  w.fewCombos[w.fewComboCount++] = {-1, classings, term, {}};
  ++tuple.count;
}

// Queues a combination of the tuple's k members to be counted, with the
// terms that each member's gain drops.
FewCombo& queueCombo(Worker& w, FewTuple& tuple, int classings, const double* reduced, int k) {
  FewCombo& combo = w.fewCombos[w.fewComboCount++];
  std::copy_n(reduced, k, combo.reduced);
  combo.classings = classings;
  ++tuple.count;
  return combo;
}

// Records the mean gains of a tuple of few classings from the terms of
// its combinations (terms[classings], FewCombo's numbering): each member's
// sums its gain of every discretization in order, the tuple's term read
// from the combination of the members' classings in it, as the search of
// every discretization sums them; the bits are the same.
void recordFewMeans(const Search& s, Worker& w, const int* members, const double* terms,
                    ThreadReport* report) {
  const int D = s.D;
  const std::uint8_t* at[kBitsMaxTupleSize];
  for (int m = 0; m < s.k; ++m) at[m] = s.classingAt.data() + static_cast<std::size_t>(members[m]) * D;
  // Each member's gain drops the term of the others: in pairs the other's
  // marginal, in triples the pair of the other two.
  const double* reduced[kBitsMaxTupleSize];
  if (s.k == 2) {
    reduced[0] = s.reducedCut.data() + s.m.cutIndex(members[1], 0);
    reduced[1] = s.reducedCut.data() + s.m.cutIndex(members[0], 0);
  } else {
    reduced[0] = s.pairTerm.data() + s.pairSlot(members[1], members[2]);
    reduced[1] = s.pairTerm.data() + s.pairSlot(members[0], members[2]);
    reduced[2] = s.pairTerm.data() + s.pairSlot(members[0], members[1]);
  }
  double total[kBitsMaxTupleSize] = {};
  if (s.k == 2) {
    for (int d = 0; d < D; ++d) {
      const double term = terms[at[0][d] * kFewClassings + at[1][d]];
      total[0] += term - reduced[0][d];
      total[1] += term - reduced[1][d];
    }
  } else {
    for (int d = 0; d < D; ++d) {
      const double term = terms[(at[0][d] * kFewClassings + at[1][d]) * kFewClassings + at[2][d]];
      for (int m = 0; m < 3; ++m) total[m] += term - reduced[m][d];
    }
  }
  for (int m = 0; m < s.k; ++m) recordGain(s, w, members, m, total[m] / D, report);
}

// Records the gains of the waiting tuples of few classings once the kernel
// has counted their results: for a maximum each member's is the most of its
// combinations' gains, as the maximum over the distinct combinations is
// that over the discretizations.
void finishFewTuples(const Search& s, Worker& w, ThreadReport* report) {
  for (int i = 0; i < w.fewTupleCount; ++i) {
    FewTuple& tuple = w.fewTuples[i];
    if (s.info.gainReduction != 0) {
      double terms[kFewClassings * kFewClassings * kFewClassings];
      for (int c = tuple.first; c < tuple.first + tuple.count; ++c) {
        const FewCombo& combo = w.fewCombos[c];
        terms[combo.classings] = combo.slot < 0 ? combo.term : w.fewTerms[combo.slot];
      }
      recordFewMeans(s, w, tuple.members, terms, report);
      continue;
    }
    for (int c = tuple.first; c < tuple.first + tuple.count; ++c) {
      const FewCombo& combo = w.fewCombos[c];
      foldGains(s.k, w.fewTerms[combo.slot], combo.reduced, tuple.best);
    }
    for (int m = 0; m < s.k; ++m) recordGain(s, w, tuple.members, m, tuple.best[m], report);
  }
  w.fewTupleCount = w.fewComboCount = w.fewSlots = 0;
}

// A tuple of few classings with no combination yet.
FewTuple& newFewTuple(Worker& w, const int* members, int k) {
  FewTuple& tuple = w.fewTuples[w.fewTupleCount++];
  std::copy_n(members, k, tuple.members);
  std::fill_n(tuple.best, k, -std::numeric_limits<double>::infinity());
  tuple.first = w.fewComboCount;
  tuple.count = 0;
  return tuple;
}

// Whether `combos` more combinations, or one more tuple, would not fit in a
// batch (a tuple whose combinations all take their terms from one member
// adds none, but takes a place of its own).
bool fewBatchFull(const Worker& w, int combos) {
  return w.fewComboCount + combos > kFewBatch || w.fewTupleCount >= kFewBatch;
}

// Counts the waiting pairs of few classings of unit u in one kernel call
// (their members' masks and class counts read from the unit's first ones:
// all variables have as many of them) and records their gains.
void countFewPairs(const Search& s, Worker& w, const Unit& u, ThreadReport* report) {
  if (w.fewSlots > 0) {
    const PairJob job{s.m.of(u.a0, 0),
                      s.m.maskStride(u.a0),
                      s.m.of(u.b0, 0),
                      s.m.maskStride(u.b0),
                      s.m.allOf(u.a0, 0),
                      s.m.onesOf(u.a0, 0),
                      s.m.allOf(u.b0, 0),
                      s.m.onesOf(u.b0, 0),
                      w.fewSlots,
                      s.words,
                      s.m.classWords(0),
                      tablesOf(s.full),
                      w.fewCuts.data(),
                      w.fewCuts.data() + kFewBatch};
    s.kernels.pair[s.c](job, w.fewTerms.data(), nullptr, nullptr);
  }
  finishFewTuples(s, w, report);
}

// Lists the combinations of classings that the pair (a, b) of few classings
// meets: those in which a member has every object in one class take their
// term from Search::alone, the others wait for the kernel.
void addFewPair(const Search& s, Worker& w, const Unit& u, int a, int b, ThreadReport* report) {
  const int na = s.fewClassings[a], nb = s.fewClassings[b];
  if (fewBatchFull(w, na * nb)) countFewPairs(s, w, u, report);
  const Classing* ca = s.classingsOf(a);
  const Classing* cb = s.classingsOf(b);
  const int members[2] = {a, b};
  FewTuple& tuple = newFewTuple(w, members, 2);
  for (int i = 0; i < na; ++i) {
    for (int j = 0; j < nb; ++j) {
      if (!(ca[i].set & cb[j].set)) continue;
      // Member a's gain drops b's term, and b's drops a's.
      const double reduced[2] = {cb[j].reduced, ca[i].reduced};
      const int ka = ca[i].constant, kb = cb[j].constant;
      const int classings = i * kFewClassings + j;
      if (ka >= 0 || kb >= 0) {
        const double term = ka >= 0 && kb >= 0 ? s.bothConstant[ka * s.c + kb]
                            : ka >= 0          ? s.alone[s.aloneIndex(b, cb[j].rank, 0, ka)]
                                               : s.alone[s.aloneIndex(a, ca[i].rank, 1, kb)];
        takeKnownCombo(s, w, tuple, classings, term, reduced);
        continue;
      }
      FewCombo& combo = queueCombo(w, tuple, classings, reduced, 2);
      combo.slot = w.fewSlots++;
      w.fewCuts[combo.slot] = (a - u.a0) * s.D + ca[i].first;
      w.fewCuts[kFewBatch + combo.slot] = (b - u.b0) * s.D + cb[j].first;
    }
  }
}

void searchPairs(const Search& s, Worker& w, const Unit& u, ThreadReport* report) {
  const std::size_t cellsStride = static_cast<std::size_t>(s.D) * s.c * s.c;
  const Shared each{s.D, nullptr, nullptr, s.D, {}, nullptr, nullptr, {}};
  for (int b = u.b0; b < u.b1; ++b) {
    // With b not a focus variable, the walk's first members are.
    const bool held = s.walk.isFocus(b);
    // The direct pairs' jobs: b's part made once, a's set per first member.
    PairJob direct = pairJob(s, b, b, s.full, each);
    const double* reducedB = s.reducedCut.data() + s.m.cutIndex(b, 0);
    for (int a = s.walk.nextMember(held, u.a0); a < std::min(u.a1, b);
         a = s.walk.nextMember(held, a + 1)) {
      const int members[2] = {a, b};
      if (!inRange(s, u, members)) continue;
      ++w.tuplesDone;
      if (s.directPairs && !s.few(a) && !(s.repeatedCuts[a] & s.repeatedCuts[b]) &&
          !(s.constantCuts[a] | s.constantCuts[b])) {
        direct.a = s.m.of(a, 0);
        direct.aAll = s.m.allOf(a, 0);
        direct.aOnes = s.m.onesOf(a, 0);
        s.kernels.pair[2](direct, w.terms, nullptr, nullptr);
        // Member a's gain drops b's term, and b's drops a's.
        const double* reduced[2] = {reducedB, s.reducedCut.data() + s.m.cutIndex(a, 0)};
        recordMaxima<2>(s, w, members, report, w.terms, reduced);
        continue;
      }
      if (s.few(a) && s.few(b)) {
        addFewPair(s, w, u, a, b, report);
        continue;
      }
      const int own = pairCellsOf(s, a, b);
      const EntropyTerms& terms = own ? s.shape(own).two : s.full;
      const Shared shared = sharedCuts(s, w, members, 2, s.info.gainReduction != 0, true);
      const double* full = w.terms;
      if (s.many()) {
        pairCells(s, a, b, own ? s.shape(own).many : s.fullClasses, w.terms,
                  w.cellsAll.data(), w.cellsOnes.data(), cellsStride, w.ignored, shared);
      } else if (shared.known) {
        countPair(s, pairJob(s, a, b, terms, shared), a, b, w.evalTerms.data(), nullptr,
                  nullptr);
        for (int e = 0; e < shared.evaluated; ++e) shared.known[shared.evalSlot[e]] = w.evalTerms[e];
        full = shared.known;
      } else {
        countPair(s, pairJob(s, a, b, terms, shared), a, b, w.terms, nullptr, nullptr);
      }
      // Member a's gain drops b's term, and b's drops a's.
      const double* reduced[2] = {s.reducedCut.data() + s.m.cutIndex(b, 0),
                                  s.reducedCut.data() + s.m.cutIndex(a, 0)};
      if (!shared.cuts && s.info.gainReduction == 0) {
        recordMaxima<2>(s, w, members, report, full, reduced);
      } else {
        finishTuple(s, w, members, report, memberGains(s, w, shared, full, reduced));
      }
    }
  }
  countFewPairs(s, w, u, report);
}

// Tables and reduced terms of one pair over every discretization, `cells`
// (the pair's own) per discretization. Decision part p's ones at ones + p *
// onesStride.
struct PairView {
  const std::int32_t* all;
  const std::int32_t* ones;
  const double* term;
  std::size_t onesStride;
  std::size_t cells;
};

PairView tableView(const Search& s, int x, int y) {
  const std::size_t at = s.pairCellsAt(x, y);
  return {s.pairAll.data() + at, s.pairOnes.data() + at, s.pairTerm.data() + s.pairSlot(x, y),
          s.pairOnesStride(), static_cast<std::size_t>(s.classesOf(x)) * s.classesOf(y)};
}

// Asks for the tables of the pair (x, y) in the table of all pairs before
// they are read: at each third member, a block of pairs (a, b) reads the
// tables (b, t) from rows of the table far apart, which the processor does
// not fetch ahead by itself once the table leaves its caches.
[[gnu::always_inline]] inline void prefetchPair(const Search& s, int x, int y) {
  const std::size_t at = s.pairCellsAt(x, y);
  const std::size_t bytes = 4 * static_cast<std::size_t>(s.D) * s.classesOf(x) * s.classesOf(y);
  const char* all = reinterpret_cast<const char*>(s.pairAll.data() + at);
  const char* ones = reinterpret_cast<const char*>(s.pairOnes.data() + at);
  for (std::size_t line = 0; line < bytes; line += 64) {
    __builtin_prefetch(all + line);
    for (int p = 0; p < s.parts; ++p) __builtin_prefetch(ones + p * 4 * s.pairOnesStride() + line);
  }
  __builtin_prefetch(s.pairTerm.data() + s.pairSlot(x, y));
}

// Variables per unit of the focus pairs' build.
constexpr int kFocusPairBlock = 64;

int focusPairBlocks(const Search& s) { return (s.V + kFocusPairBlock - 1) / kFocusPairBlock; }

// Fills the focus pairs of one focus variable with a block of others.
void fillFocusPairs(const Search& s, Worker& w, std::int64_t unit) {
  const int blocks = focusPairBlocks(s);
  const int f = s.info.focusVars[static_cast<std::size_t>(unit / blocks)];
  const int x0 = static_cast<int>(unit % blocks) * kFocusPairBlock;
  const int x1 = std::min(s.V, x0 + kFocusPairBlock);
  const int cells = s.c * s.c;
  const std::size_t stride = s.focusAll.size();
  for (int x = x0; x < x1; ++x) {
    if (x == f) continue;
    const std::size_t slot = s.focusPairSlot(f, x);
    double* term = s.focusTerm.data() + slot;
    std::int32_t* all = s.focusAll.data() + slot * cells;
    std::int32_t* ones = s.focusOnes.data() + slot * cells;
    if (x < f) {
      pairTables(s, w, x, f, term, all, ones, stride);
    } else {
      pairTables(s, w, f, x, term, all, ones, stride);
    }
  }
}

// The focus pair (x, y), x < y, one of them a focus variable.
PairView focusView(const Search& s, int x, int y) {
  const bool yFocus = s.focusSlot[y] >= 0;
  const std::size_t slot = s.focusPairSlot(yFocus ? y : x, yFocus ? x : y);
  const int cells = s.c * s.c;
  return {s.focusAll.data() + slot * cells, s.focusOnes.data() + slot * cells,
          s.focusTerm.data() + slot, s.focusAll.size(),
          static_cast<std::size_t>(s.classesOf(x)) * s.classesOf(y)};
}

// A counter's term summed as the kernels sum it (four partial sums, cell i
// into sum i % 4, then (0 + 1) + (2 + 3)), so that a term of cells put
// together here has the bits of the same cells counted by a kernel;
// inlined into the loops of few classings, which call it for every cell
// table they put together.
template <int Cells>
[[gnu::always_inline]] inline double kernelTerm(const TermTables& t, const std::int32_t* all,
                                                const std::int32_t* ones) {
  double sum[4] = {0, 0, 0, 0};
  for (int i = 0; i < Cells; ++i) {
    sum[i % 4] += t.zero[all[i] - ones[i]] + t.one[ones[i]] - t.both[all[i]];
  }
  return (sum[0] + sum[1]) + (sum[2] + sum[3]);
}

double kernelTerm(const TermTables& t, const std::int32_t* all, const std::int32_t* ones,
                  int cells) {
  // The pairs and triples of two and three classes, unrolled.
  switch (cells) {
    case 4:
      return kernelTerm<4>(t, all, ones);
    case 8:
      return kernelTerm<8>(t, all, ones);
    case 9:
      return kernelTerm<9>(t, all, ones);
    case 27:
      return kernelTerm<27>(t, all, ones);
    default:
      break;
  }
  double sum[4] = {0, 0, 0, 0};
  for (int i = 0; i < cells; ++i) {
    sum[i % 4] += t.zero[all[i] - ones[i]] + t.one[ones[i]] - t.both[all[i]];
  }
  return (sum[0] + sum[1]) + (sum[2] + sum[3]);
}

// The term of a triple whose member at `position` has every object in
// class k and the other two the pair's cells, whose terms (with the
// triple's tables) are `pairTerms` (c x c): summed as kernelTerm sums the
// triple's cells, the empty ones' term in their places, so the bits are
// those of the triple's cells counted.
double constantMemberTerm(const Search& s, const double* pairTerms, int position, int k) {
  const int c = s.c;
  const TermTables t = tablesOf(s.full);
  const double empty = t.zero[0] + t.one[0] - t.both[0];
  double sum[4] = {0, 0, 0, 0};
  for (int x = 0, cell = 0; x < c; ++x) {
    for (int y = 0; y < c; ++y) {
      for (int z = 0; z < c; ++z, ++cell) {
        const int held = position == 0 ? x : position == 1 ? y : z;
        const int u = position == 0 ? y : x, v = position == 2 ? y : z;
        sum[cell % 4] += held == k ? pairTerms[u * c + v] : empty;
      }
    }
  }
  return (sum[0] + sum[1]) + (sum[2] + sum[3]);
}

// The pair (x, y) of few classings in the table of all pairs and in its
// blocks (Search::fewReduced, fewCells, fewConstant): each combination of
// its members' classings counted once, by the path's kernel, its term
// summed as the pair kernels sum it, and written to every discretization
// that has it.
void fewPairTables(const Search& s, int x, int y) {
  constexpr int most = kCutKernelMaxClasses * kCutKernelMaxClasses;
  const Classing* cx = s.classingsOf(x);
  const Classing* cy = s.classingsOf(y);
  const int c = s.c, M = s.M, cells = c * c;
  std::int32_t* tableAll = s.fewOnly ? nullptr : s.pairAll.data() + s.pairCellsAt(x, y);
  std::int32_t* tableOnes = s.fewOnly ? nullptr : s.pairOnes.data() + s.pairCellsAt(x, y);
  double* term = s.pairTerm.data() + s.pairSlot(x, y);
  for (int i = 0; i < s.fewClassings[x]; ++i) {
    for (int j = 0; j < s.fewClassings[y]; ++j) {
      const std::uint64_t set = cx[i].set & cy[j].set;
      if (!set) continue;
      const int dx = cx[i].first, dy = cy[j].first, kx = cx[i].constant, ky = cy[j].constant;
      const std::int32_t *xAll = s.m.allOf(x, dx), *xOnes = s.m.onesOf(x, dx);
      const std::int32_t *yAll = s.m.allOf(y, dy), *yOnes = s.m.onesOf(y, dy);
      std::int32_t all[most], ones[most];
      if (kx < 0 && ky < 0) {
        std::int32_t innerAll[most], innerOnes[most];
        s.kernels.rangeCounts(s.m.of(x, dx), M, s.m.of(y, dy), M, s.words, s.m.classWords(0),
                              innerAll, innerOnes);
        completeMixedPair(innerAll, c, c, xAll, yAll, all);
        completeMixedPair(innerOnes, c, c, xOnes, yOnes, ones);
      } else {
        // A member of one class: the other's class counts in that row or column.
        std::fill_n(all, cells, 0);
        std::fill_n(ones, cells, 0);
        for (int u = 0; u < c; ++u) {
          const int at = kx >= 0 ? kx * c + u : u * c + ky;
          all[at] = kx >= 0 ? yAll[u] : xAll[u];
          ones[at] = kx >= 0 ? yOnes[u] : xOnes[u];
        }
      }
      const double reduced = kernelTerm(tablesOf(s.reduced), all, ones, cells);
      for (std::uint64_t left = set; left; left &= left - 1) {
        const int d = __builtin_ctzll(left);
        term[d] = reduced;
        if (s.fewOnly) continue;
        for (int cell = 0; cell < cells; ++cell) {
          tableAll[d * cells + cell] = all[cell];
          tableOnes[d * cells + cell] = ones[cell];
        }
      }
      s.fewReduced[s.fewReducedAt(x, y, i, j)] = reduced;
      if (cx[i].constant >= 0 || cy[j].constant >= 0) continue;
      const std::size_t combo = s.liveComboOf(x, y, i, j);
      std::int32_t* kept = s.fewCells.data() + combo * 2 * cells;
      std::copy_n(all, cells, kept);
      std::copy_n(ones, cells, kept + cells);
      const TermTables t = tablesOf(s.full);
      double cellTerms[most];
      for (int cell = 0; cell < cells; ++cell) {
        cellTerms[cell] = t.zero[all[cell] - ones[cell]] + t.one[ones[cell]] - t.both[all[cell]];
      }
      for (int position = 0; position < 3; ++position) {
        for (int k = 0; k < c; ++k) {
          if (s.constantSlot[k] < 0) continue;
          s.fewConstant[(combo * 3 + position) * s.constantClasses + s.constantSlot[k]] =
              constantMemberTerm(s, cellTerms, position, k);
        }
      }
    }
  }
}

// Fills the pair table's rows of first member x (pairs (x, y), y > x).
void fillPairRow(const Search& s, Worker& w, int x) {
  for (int y = x + 1; y < s.V; ++y) {
    if (s.few(x) && s.few(y)) {
      fewPairTables(s, x, y);
      continue;
    }
    const std::size_t at = s.pairCellsAt(x, y);
    pairTables(s, w, x, y, s.pairTerm.data() + s.pairSlot(x, y), s.pairAll.data() + at,
               s.pairOnes.data() + at, s.pairOnesStride());
  }
}

// The pair (a, b) of a triple of few classings: the combinations of its
// members' classings (i, j) that some discretization has, each with its set
// of discretizations, its reduced term and, for two live classings, its
// number among live combinations and its full tables; its ANDed masks in
// those are in Worker::fewAb. Where `zCount` > 0, Worker::fewAll and
// fewOnes hold their counts with the live masks of every third member from
// `firstThird` on (zCount masks; combination e's from e * M * M * zCount).
struct FewPair {
  struct Combo {
    int i, j, live;
    std::uint64_t set;
    double reduced;
    const std::int32_t* cells;
    // The term of the triples whose third member has every object in one
    // class, by that class's number in Search::constantSlot.
    double third[kCutKernelMaxClasses];
  };
  Combo combos[kFewClassings * kFewClassings];
  int count = 0, firstThird = 0, zCount = 0;
};

// Whether triples of few classings wait for the kernel's lanes: where they
// have more than two classes and their variables up to
// kFewClassings classings of more than one (0/1/2 measurements with two
// thresholds), where the lanes measured faster than finishing them one at
// a time; binary ones and those of two classes finish faster here.
bool fewTriplesInKernel(const Search& s) { return s.c > 2 && s.liveMost == kFewClassings; }

// Lists the pair (a, b)'s combinations and ANDs its masks in the live ones;
// counts them against the third members' masks in one kernel call each
// where every third member from firstThird on is walked and the counts fit.
void prepareFewPair(const Search& s, Worker& w, int a, int b, int firstThird, bool everyThird,
                    FewPair& pair) {
  const Classing* ca = s.classingsOf(a);
  const Classing* cb = s.classingsOf(b);
  const int M = s.M, words = s.words, L = s.liveMost;
  pair.count = 0;
  pair.firstThird = firstThird;
  const int zCount = (s.liveStart[s.V] - s.liveStart[firstThird]) * M;
  pair.zCount = !fewTriplesInKernel(s) && everyThird &&
                        static_cast<std::size_t>(L) * L * M * M * zCount <= w.fewAll.size()
                    ? zCount
                    : 0;
  for (int i = 0; i < s.fewClassings[a]; ++i) {
    for (int j = 0; j < s.fewClassings[b]; ++j) {
      const std::uint64_t set = ca[i].set & cb[j].set;
      if (!set) continue;
      FewPair::Combo& combo = pair.combos[pair.count++];
      combo = {i, j, -1, set, s.fewReduced[s.fewReducedAt(a, b, i, j)], nullptr, {}};
      const int ka = ca[i].constant, kb = cb[j].constant;
      for (int k = 0; k < s.c; ++k) {
        const int slot = s.constantSlot[k];
        if (slot < 0) continue;
        combo.third[slot] = ka < 0 && kb < 0 ? s.fewConstantOf(s.liveComboOf(a, b, i, j), 2, k)
                            : ka < 0         ? s.twoConstantOf(a, i, 0, kb, k)
                            : kb < 0         ? s.twoConstantOf(b, j, 1, ka, k)
                                             : s.allConstant[(ka * s.c + kb) * s.c + k];
      }
      if (ka >= 0 || kb >= 0) continue;
      combo.live = i * L + j;
      combo.cells = s.fewCellsOf(s.liveComboOf(a, b, i, j));
      const std::uint64_t* A = s.liveMasksOf(a, i);
      const std::uint64_t* B = s.liveMasksOf(b, j);
      std::uint64_t* ab = w.fewAb.data() + static_cast<std::size_t>(combo.live) * M * M * words;
      for (int p = 0; p < M; ++p) {
        for (int q = 0; q < M; ++q) {
          std::uint64_t* out = ab + (p * M + q) * words;
          for (int x = 0; x < words; ++x) out[x] = A[p * words + x] & B[q * words + x];
        }
      }
      if (pair.zCount == 0) continue;
      const std::size_t from = static_cast<std::size_t>(combo.live) * M * M * pair.zCount;
      s.kernels.rangeCounts(ab, M * M, s.liveMasksOf(firstThird, 0), pair.zCount, words,
                            s.m.classWords(0), w.fewAll.data() + from, w.fewOnes.data() + from);
    }
  }
}

// Records the gains of the triple (a, b, t) of few classings, pair (a, b)
// prepared: the term of each combination of the members' classings that
// some discretization has, from the counts where all three have more than
// one class, else from the terms of the members that have.
// Counts the waiting triples of few classings of the pair (a, b), whose
// live combinations' ANDed masks Worker::fewAb holds, in one call of the
// path's kernel, which finishes their cells in vector lanes, and records
// their gains. The kernel reads each result's masks and tables from the
// blocks: the pair's masks and tables by live combination, those of (a, t)
// and (b, t) by their numbers among all live combinations, t's masks by its
// live classing's number.
void countFewTriples(const Search& s, Worker& w, int a, int b, ThreadReport* report) {
  if (w.fewSlots > 0) {
    const std::size_t cells = static_cast<std::size_t>(s.c) * s.c;
    const std::int32_t* ab =
        s.fewCellsOf(s.pairNumber(a, b) * s.liveMost * s.liveMost);
    const int* cuts = w.fewCuts.data();
    const TripleJob job{w.fewAb.data(),
                        static_cast<std::size_t>(s.M) * s.M * s.words,
                        s.fewMasks.data(),
                        s.cutWords(),
                        ab,
                        ab + cells,
                        s.fewCells.data(),
                        s.fewCells.data() + cells,
                        s.fewCells.data(),
                        s.fewCells.data() + cells,
                        2 * cells,
                        2 * cells,
                        2 * cells,
                        w.fewSlots,
                        s.words,
                        s.m.classWords(0),
                        tablesOf(s.full),
                        cuts,
                        cuts + kFewBatch,
                        cuts + 2 * kFewBatch,
                        cuts + 3 * kFewBatch};
    s.kernels.triple[s.c](job, w.fewTerms.data(), nullptr, nullptr);
  }
  finishFewTuples(s, w, report);
}

// Records the gains of the triple (a, b, t) of few classings, pair (a, b)
// prepared: the term of each combination of the members' classings that
// some discretization has, from the counts where all three have more than
// one class, else from the terms of the members that have. The counted
// cells are finished here, or with InKernel wait for the kernel, whose
// vector lanes finish them faster where a triple has many (countFewTriples
// records those triples).
// With Binary, the variables have at most two classings, one of them of
// more than one class (binary measurements with one threshold), which the
// compiler then knows.
template <int C, bool InKernel, bool Binary = false>
void fewTriple(const Search& s, Worker& w, const FewPair& pair, const int* members,
               ThreadReport* report) {
  constexpr int M = C - 1, CC = C * C;
  constexpr bool inKernel = InKernel;
  const int a = members[0], b = members[1], t = members[2], nt = s.fewClassings[t];
  const Classing* ca = s.classingsOf(a);
  const Classing* cb = s.classingsOf(b);
  const Classing* ct = s.classingsOf(t);
  const int F = Binary ? 2 : s.fewMost, L = Binary ? 1 : s.liveMost;
  // The blocks of the pairs (a, t) and (b, t).
  const std::size_t at = s.pairNumber(a, t), bt = s.pairNumber(b, t);
  const double* atReduced = s.fewReduced.data() + at * F * F;
  const double* btReduced = s.fewReduced.data() + bt * F * F;
  const std::size_t atLive = at * L * L, btLive = bt * L * L;
  // Where t's counts lie: mask q of t's live ones at base + q, stride apart
  // for each of the pair's masks.
  std::size_t base = 0, stride = pair.zCount;
  if (pair.zCount > 0) {
    base = static_cast<std::size_t>(s.liveStart[t] - s.liveStart[pair.firstThird]) * M;
  } else if (!inKernel) {
    stride = static_cast<std::size_t>(s.liveStart[t + 1] - s.liveStart[t]) * M;
    for (int e = 0; e < pair.count; ++e) {
      const FewPair::Combo& combo = pair.combos[e];
      if (combo.live < 0) continue;
      const std::size_t from = static_cast<std::size_t>(combo.live) * M * M * stride;
      s.kernels.rangeCounts(w.fewAb.data() + static_cast<std::size_t>(combo.live) * M * M * s.words,
                            M * M, s.liveMasksOf(t, 0), static_cast<int>(stride), s.words,
                            s.m.classWords(0), w.fewAll.data() + from, w.fewOnes.data() + from);
    }
  }
  FewTuple* queued = nullptr;
  if (inKernel) {
    if (fewBatchFull(w, pair.count * nt)) countFewTriples(s, w, a, b, report);
    queued = &newFewTuple(w, members, 3);
  }
  const bool mean = s.info.gainReduction != 0;
  double terms[kFewClassings * kFewClassings * kFewClassings];
  // Each member's best gain, in registers: the maximum over the distinct
  // combinations is that over the discretizations.
  double bestA = -std::numeric_limits<double>::infinity(), bestB = bestA, bestT = bestA;
  constexpr int most = Binary ? 2 : kFewClassings;
  for (int e = 0; e < (Binary ? 4 : pair.count); ++e) {
    if (Binary && e >= pair.count) break;
    const FewPair::Combo& pc = pair.combos[e];
    const int i = pc.i, j = pc.j, ka = ca[i].constant, kb = cb[j].constant;
    for (int l = 0; l < most; ++l) {
      if (l >= nt) break;
      if (!(pc.set & ct[l].set)) continue;
      const int kt = ct[l].constant;
      double term;
      if (kt >= 0) {
        term = pc.third[s.constantSlot[kt]];
      } else if (pc.live < 0) {
        term = kb >= 0 && ka < 0 ? s.fewConstantOf(atLive + i * L + l, 1, kb)
               : ka >= 0 && kb < 0 ? s.fewConstantOf(btLive + j * L + l, 0, ka)
                                   : s.twoConstantOf(t, l, 2, ka, kb);
      } else if (inKernel) {
        const double reduced[3] = {btReduced[j * F + l], atReduced[i * F + l], pc.reduced};
        FewCombo& combo =
            queueCombo(w, *queued, (i * kFewClassings + j) * kFewClassings + l, reduced, 3);
        combo.slot = w.fewSlots++;
        int* cuts = w.fewCuts.data() + combo.slot;
        cuts[0] = pc.live;
        cuts[kFewBatch] = static_cast<int>(atLive + i * L + l);
        cuts[2 * kFewBatch] = static_cast<int>(btLive + j * L + l);
        cuts[3 * kFewBatch] = s.liveStart[t] + l;
        continue;
      } else {
        std::int32_t innerAll[M * M * M], innerOnes[M * M * M], all[CC * C], ones[CC * C];
        const std::size_t from = pc.live * M * M * stride + base + l * M;
        for (int p = 0; p < M * M; ++p) {
          for (int q = 0; q < M; ++q) {
            innerAll[p * M + q] = w.fewAll[from + p * stride + q];
            innerOnes[p * M + q] = w.fewOnes[from + p * stride + q];
          }
        }
        const std::int32_t* ac = s.fewCellsOf(atLive + i * L + l);
        const std::int32_t* bc = s.fewCellsOf(btLive + j * L + l);
        completeTriple<C>(innerAll, pc.cells, ac, bc, all);
        completeTriple<C>(innerOnes, pc.cells + CC, ac + CC, bc + CC, ones);
        term = kernelTerm<CC * C>(tablesOf(s.full), all, ones);
      }
      if (mean) {
        const int classings = (i * kFewClassings + j) * kFewClassings + l;
        terms[classings] = term;
        if (inKernel) w.fewCombos[w.fewComboCount++] = {-1, classings, term, {}}, ++queued->count;
        continue;
      }
      // Each member's gain drops the term of the pair of the other two.
      bestA = std::max(bestA, term - btReduced[j * F + l]);
      bestB = std::max(bestB, term - atReduced[i * F + l]);
      bestT = std::max(bestT, term - pc.reduced);
    }
  }
  if (inKernel) {
    queued->best[0] = bestA, queued->best[1] = bestB, queued->best[2] = bestT;
    return;
  }
  if (mean) {
    recordFewMeans(s, w, members, terms, report);
    return;
  }
  recordGain(s, w, members, 0, bestA, report);
  recordGain(s, w, members, 1, bestB, report);
  recordGain(s, w, members, 2, bestT, report);
}

using FewTripleFn = void (*)(const Search&, Worker&, const FewPair&, const int*, ThreadReport*);

// Whether the variables of few classings have at most two, one of more
// than one class, of two classes (binary measurements, one threshold), and
// some have two.
bool fewBinary(const Search& s) { return s.c == 2 && s.fewMost == 2 && s.liveMost == 1; }
constexpr FewTripleFn fewTripleOf[2][kCutKernelMaxClasses + 1] = {
    {nullptr, nullptr, fewTriple<2, false>, fewTriple<3, false>, fewTriple<4, false>,
     fewTriple<5, false>, fewTriple<6, false>, fewTriple<7, false>, fewTriple<8, false>},
    {nullptr, nullptr, fewTriple<2, true>, fewTriple<3, true>, fewTriple<4, true>,
     fewTriple<5, true>, fewTriple<6, true>, fewTriple<7, true>, fewTriple<8, true>}};


// One pair (a, b) of a sweep over the third members: its ANDed masks in
// every discretization (`masks`, ANDed once a third member of more
// classings meets them) and its tables.
struct PairSweep {
  int b;
  bool held;  // a or b is a focus variable: every third member is walked
  bool fewPair, bFocus, everyCut;
  std::uint64_t* masks;
  std::size_t abMasks;  // words of the pair's masks per discretization
  PairView ab;
};

// How many third members ahead a pair's tables are asked for, from a table
// of all pairs of more than kPrefetchTableBytes (one that the caches keep
// gains nothing from the requests).
constexpr int kPrefetchThirds = 2;
constexpr double kPrefetchTableBytes = 16.0 * (1 << 20);

void searchTriples(const Search& s, Worker& w, const Unit& u, ThreadReport* report) {
  const int a = u.a0;
  const int c = s.c, D = s.D, cells = c * c;
  // Decision part p's pair tables of the rows and of (b, t) from p times these.
  const std::size_t rowStride = static_cast<std::size_t>(s.V) * D * cells;
  const std::size_t bcStride = static_cast<std::size_t>(D) * cells;
  // Without the pair table, the unit derives the pairs (a, x) that it meets
  // (kept while the thread's units have this a), and every (b, t) as it meets
  // it.
  if (!s.pairTable && w.rowA != a) {
    std::fill(w.rowHas.begin(), w.rowHas.end(), 0);
    w.rowA = a;
  }
  auto rowView = [&](int x) {
    const std::size_t slot = static_cast<std::size_t>(x) * D;
    const std::size_t at = D * s.classesOf(a) * s.classesBefore[x];
    if (!w.rowHas[x]) {
      pairTables(s, w, a, x, w.rowTerm.data() + slot, w.rowAll.data() + at,
                 w.rowOnes.data() + at, rowStride);
      w.rowHas[x] = 1;
    }
    return PairView{w.rowAll.data() + at, w.rowOnes.data() + at, w.rowTerm.data() + slot,
                    rowStride, static_cast<std::size_t>(s.classesOf(a)) * s.classesOf(x)};
  };
  // The most cells of a triple: the stride of the decision parts' tables.
  const std::size_t tripleCells = static_cast<std::size_t>(cells) * c;
  const std::size_t pairWords = s.cutWords() * s.D * s.M;
  FewPair fewCombos;
  const bool prefetching = s.pairTable && !s.fewOnly && s.pairTableBytes > kPrefetchTableBytes;
  // The tables of a triple's pairs (a, t) and (b, t).
  struct Views {
    PairView ac, bc;
  };
  // Begins the triple (a, p.b, t): false where it lies outside the range or
  // is one of few classings (recorded then); else ANDs the pair's masks
  // once and gives the triple's tables.
  auto begin = [&](PairSweep& p, int t, Views& v) __attribute__((always_inline)) {
    const int b = p.b;
    const int members[3] = {a, b, t};
    if (!inRange(s, u, members)) return false;
    ++w.tuplesDone;
    if (p.fewPair && s.few(t)) {
      if (fewBinary(s)) {
        fewTriple<2, false, true>(s, w, fewCombos, members, report);
      } else {
        fewTripleOf[fewTriplesInKernel(s)][c](s, w, fewCombos, members, report);
      }
      return false;
    }
    if (!p.everyCut) {
      const int ma = s.m.masksOf(a), mb = s.m.masksOf(b);
      for (int d = 0; d < D; ++d) {
        const std::uint64_t* A = s.m.of(a, d);
        const std::uint64_t* B = s.m.of(b, d);
        std::uint64_t* ab = p.masks + d * p.abMasks;
        for (int i = 0; i < ma; ++i) {
          for (int j = 0; j < mb; ++j) {
            std::uint64_t* out = ab + (i * mb + j) * s.words;
            for (int x = 0; x < s.words; ++x) out[x] = A[i * s.words + x] & B[j * s.words + x];
          }
        }
      }
      p.ab = s.pairTable ? tableView(s, a, b) : rowView(b);
      p.everyCut = true;
    }
    v.ac = s.pairTable ? tableView(s, a, t) : rowView(t);
    if (s.pairTable) {
      v.bc = tableView(s, b, t);
      // The third members ahead: their tables with b, and where those lie.
      if (prefetching && t + kPrefetchThirds < s.V) prefetchPair(s, b, t + kPrefetchThirds);
      if (prefetching && t + 4 * kPrefetchThirds < s.V) {
        __builtin_prefetch(s.pairStart.data() + s.pairNumber(b, t + 4 * kPrefetchThirds));
      }
    } else if (p.bFocus || (s.focusPairs && s.focusSlot[t] >= 0)) {
      v.bc = focusView(s, b, t);
    } else {
      pairTables(s, w, b, t, w.bcTerm.data(), w.bcAll.data(), w.bcOnes.data(), bcStride);
      v.bc = {w.bcAll.data(), w.bcOnes.data(), w.bcTerm.data(), bcStride,
              static_cast<std::size_t>(s.classesOf(b)) * s.classesOf(t)};
    }
    return true;
  };
  auto jobOf = [&](const PairSweep& p, int t, const Views& v, const Shared& shared, int part) {
    const int own = s.mixed ? s.classesOf(a) * s.classesOf(p.b) * s.classesOf(t) : 0;
    return TripleJob{p.masks,
                     p.abMasks,
                     s.m.of(t, 0),
                     s.m.maskStride(t),
                     p.ab.all,
                     p.ab.ones + part * p.ab.onesStride,
                     v.ac.all,
                     v.ac.ones + part * v.ac.onesStride,
                     v.bc.all,
                     v.bc.ones + part * v.bc.onesStride,
                     p.ab.cells,
                     v.ac.cells,
                     v.bc.cells,
                     shared.evaluated,
                     s.words,
                     s.m.classWords(part),
                     tablesOf(own && !s.many() ? s.shape(own).two : s.full),
                     shared.pairCuts[0],
                     shared.pairCuts[1],
                     shared.pairCuts[2],
                     shared.memberCuts[2]};
  };
  // Each member's gain drops the term of the pair of the other two.
  auto reducedOf = [](const PairSweep& p, const Views& v, const double* (&reduced)[3]) {
    reduced[0] = v.bc.term, reduced[1] = v.ac.term, reduced[2] = p.ab.term;
  };
  // Counts and records a triple begun.
  auto count = [&](const PairSweep& p, int t, const Views& v,
                   const Shared& shared) __attribute__((always_inline)) {
    const int members[3] = {a, p.b, t};
    const int tupleCells = s.classesOf(a) * s.classesOf(p.b) * s.classesOf(t);
    const int own = s.mixed ? tupleCells : 0;
    for (int part = 0; part < s.parts; ++part) {
      const TripleJob job = jobOf(p, t, v, shared, part);
      if (s.many()) {
        countTriple(s, job, members, w.ignored.data(), w.cellsAll.data(),
                    w.cellsOnes.data() + part * D * tripleCells);
      } else {
        countTriple(s, job, members, w.terms, nullptr, nullptr);
      }
    }
    for (int i = 0; s.many() && i < shared.evaluated; ++i) {
      w.terms[i] = classCounterTerm(own ? s.shape(own).many : s.fullClasses,
                                   w.cellsAll.data() + i * tupleCells,
                                   w.cellsOnes.data() + i * tupleCells, D * tripleCells,
                                   s.parts, tupleCells);
    }
    const double* reduced[3];
    reducedOf(p, v, reduced);
    const int* reducedCuts[3] = {shared.pairCuts[2], shared.pairCuts[1], shared.pairCuts[0]};
    if (!shared.cuts && s.info.gainReduction == 0) {
      recordMaxima<3>(s, w, members, report, w.terms, reduced);
    } else {
      finishTuple(s, w, members, report,
                  memberGains(s, w, shared, w.terms, reduced, reducedCuts));
    }
  };
  auto triple = [&](PairSweep& p, int t) __attribute__((always_inline)) {
    Views v;
    if (!begin(p, t, v)) return;
    const int members[3] = {a, p.b, t};
    count(p, t, v, sharedCuts(s, w, members, 3, s.info.gainReduction != 0));
  };
  // The triples of a block (of a worker whose search has blocks) at one
  // third member t: those of one class count, every discretization their
  // own, whose tables (b, t) stay where they are, are counted in one call
  // of the block kernel, which loads t's masks once for all; the others one
  // by one.
  auto tripleOfBlock = [&](PairSweep* block, int n, int t) {
    if (s.classesOf(a) != c || s.classesOf(t) != c) {
      for (int i = 0; i < n; ++i) triple(block[i], t);
      return;
    }
    int queued = 0;
    int which[kBitsMostPairBlock];
    Views views[kBitsMostPairBlock];
    Shared shared[kBitsMostPairBlock];
    for (int i = 0; i < n; ++i) {
      PairSweep& p = block[i];
      Views& v = views[queued];
      if (!begin(p, t, v)) continue;
      const int members[3] = {a, p.b, t};
      shared[queued] = sharedCuts(s, w, members, 3, false);
      // (b, t)'s tables in the table of all pairs or of the focus pairs,
      // not in the worker's, which the next pair's would take.
      const bool kept = s.pairTable || p.bFocus || s.focusSlot[t] >= 0;
      if (shared[queued].cuts || !kept || s.classesOf(p.b) != c) {
        count(p, t, v, shared[queued]);
        continue;
      }
      which[queued++] = i;
    }
    if (queued <= 1) {
      if (queued == 1) count(block[which[0]], t, views[0], shared[0]);
      return;
    }
    TripleJob jobs[kBitsMostPairBlock];
    double* terms[kBitsMostPairBlock];
    for (int q = 0; q < queued; ++q) {
      jobs[q] = jobOf(block[which[q]], t, views[q], shared[q], 0);
      terms[q] = w.terms + q * w.termStride;
    }
    s.kernels.tripleBlock[c](jobs, queued, terms);
    for (int q = 0; q < queued; ++q) {
      const PairSweep& p = block[which[q]];
      const int members[3] = {a, p.b, t};
      const double* reduced[3];
      reducedOf(p, views[q], reduced);
      recordMaxima<3>(s, w, members, report, terms[q], reduced);
    }
  };
  // Second members in blocks of w.pairBlock that sweep the third members
  // together, so that a third member's masks and its tables with a stay in
  // cache for every pair of the block: each pair alone over the third
  // members up to the block's last second member, then every pair at each
  // third member after it. A pair of few classings sweeps alone, as its
  // combinations are listed once for all its triples.
  PairSweep block[kBitsMostPairBlock];
  for (int b = u.b0; b < u.b1;) {
    int n = 0;
    for (; b < u.b1 && n < w.pairBlock; ++b) {
      const bool held = s.walk.isFocus(a) || s.walk.isFocus(b);
      // Unless a or b is a focus variable, the walk's third members are.
      const int firstThird = s.walk.nextMember(held, b + 1);
      if (firstThird >= s.V) continue;
      const bool fewPair = s.few(a) && s.few(b);
      if (n > 0 && (fewPair || held != block[0].held)) break;
      PairSweep& p = block[n];
      p = {b, held, fewPair, s.focusPairs && s.focusSlot[b] >= 0, false,
           w.ab + n * pairWords,
           static_cast<std::size_t>(s.m.masksOf(a)) * s.m.masksOf(b) * s.words, PairView{}};
      ++n;
      // Pairs of few classings list their combinations once for all their
      // triples of few classings, and count them against the third members'
      // live masks; the masks of every discretization are ANDed only for
      // other third members.
      if (fewPair) {
        prepareFewPair(s, w, a, b, firstThird, held, fewCombos);
        ++b;
        break;
      }
    }
    if (n == 0) continue;
    const bool held = block[0].held;
    const int last = block[n - 1].b;
    for (int i = 0; i < n; ++i) {
      const int end = n == 1 ? s.V : last + 1;
      for (int t = s.walk.nextMember(held, block[i].b + 1); t < end;
           t = s.walk.nextMember(held, t + 1)) {
        triple(block[i], t);
      }
    }
    for (int t = n == 1 ? s.V : s.walk.nextMember(held, last + 1); t < s.V;
         t = s.walk.nextMember(held, t + 1)) {
      tripleOfBlock(block, n, t);
    }
    if (block[0].fewPair && w.fewTupleCount > 0) countFewTriples(s, w, a, block[0].b, report);
  }
}

// Fills Search::alone and bothConstant (2D, two decision classes) where
// some member has every object in one class in some discretization. The
// kernel counts the pair with a member of that constant classing, whose
// masks and counts are those of every constant classing of that class, so
// that the terms are those it would count in the walk.
void aloneTerms(Search& s) {
  const BitMasks& m = s.m;
  s.hasConstant.assign(s.V, 0);
  bool any = false;
  for (int v = 0; v < s.V; ++v) {
    for (int r = 0; r < m.distinctCuts[v]; ++r) {
      if (m.rankConstant[m.cutIndex(v, r)] >= 0) {
        s.hasConstant[v] = 1;
        any = true;
      }
    }
  }
  if (!any) return;
  const int c = s.c, M = s.M, words = s.words;
  const std::size_t cut = s.cutWords();
  // The constant classing of each class i0 and its counts.
  std::vector<std::uint64_t> masks(c * cut, 0);
  std::vector<std::int32_t> all(c * c, 0), ones(c * c, 0);
  for (int i0 = 0; i0 < c; ++i0) {
    all[i0 * c + i0] = m.objects;
    ones[i0 * c + i0] = m.decisionCounts[1];
    if (i0 == M) continue;  // the last class has no mask: all are empty
    std::copy_n(m.filled.data(), words, &masks[i0 * cut + i0 * words]);
  }
  auto term = [&](const std::uint64_t* a, const std::int32_t* aAll, const std::int32_t* aOnes,
                  const std::uint64_t* b, const std::int32_t* bAll, const std::int32_t* bOnes) {
    double t = 0;
    const PairJob job{a,     0,     b, 0, aAll, aOnes, bAll, bOnes, 1, words, m.classWords(0),
                      tablesOf(s.full)};
    s.kernels.pair[c](job, &t, nullptr, nullptr);
    return t;
  };
  s.alone.assign(static_cast<std::size_t>(s.V) * s.D * 2 * c, 0.0);
  for (int v = 0; v < s.V; ++v) {
    for (int r = 0; r < m.distinctCuts[v]; ++r) {
      const int d = m.rankFirst[m.cutIndex(v, r)];
      for (int i0 = 0; i0 < c; ++i0) {
        s.alone[s.aloneIndex(v, r, 0, i0)] = term(&masks[i0 * cut], &all[i0 * c], &ones[i0 * c],
                                                  m.of(v, d), m.allOf(v, d), m.onesOf(v, d));
        s.alone[s.aloneIndex(v, r, 1, i0)] = term(m.of(v, d), m.allOf(v, d), m.onesOf(v, d),
                                                  &masks[i0 * cut], &all[i0 * c], &ones[i0 * c]);
      }
    }
  }
  s.bothConstant.assign(c * c, 0.0);
  for (int i0 = 0; i0 < c; ++i0) {
    for (int j0 = 0; j0 < c; ++j0) {
      s.bothConstant[i0 * c + j0] = term(&masks[i0 * cut], &all[i0 * c], &ones[i0 * c],
                                         &masks[j0 * cut], &all[j0 * c], &ones[j0 * c]);
    }
  }
}

// Triples of few classings: the most counts of a pair's live combinations
// with the third members' live masks that a thread keeps, so that each
// combination is counted against all of them in one kernel call.
constexpr std::size_t kFewCountsMost = std::size_t{1} << 17;

// The entries of Worker::fewAll: the counts with every third member's
// masks where they fit, else with one third member's.
std::size_t fewCountEntries(const Search& s) {
  const std::size_t perMask = static_cast<std::size_t>(s.liveMost) * s.liveMost * s.M * s.M;
  const std::size_t every = perMask * s.liveStart[s.V] * s.M;
  return every <= kFewCountsMost ? every : perMask * s.liveMost * s.M;
}

// A thread's batch of waiting tuples of few classings.
double fewBatchBytes() {
  return kFewBatch * (sizeof(FewTuple) + sizeof(FewCombo) + sizeof(double) + 4.0 * sizeof(int));
}

// A thread's memory for tuples of few classings: the waiting tuples
// (pairs, and triples of more than two classes) and for triples a pair's
// ANDed masks and their counts.
double fewBytes(const Search& s) {
  const double batch = fewBatchBytes();
  if (s.k == 2) return batch;
  return (fewTriplesInKernel(s) ? batch : 0.0) + 8.0 * s.liveMost * s.liveMost * s.M * s.M * s.words +
         8.0 * fewCountEntries(s);
}

// Sizes a thread's memory for the search; throws AllocationFailure.
void prepareWorker(const Search& s, Worker& w) {
  // 3D: the ANDed masks of a pair (a, b) in every discretization.
  const std::size_t parts = s.parts;
  const std::size_t pairWords = s.k == 3 ? s.cutWords() * s.D * s.M : 0;
  // Blocks of pairs where their triples can go to the block kernel: two
  // decision classes, the maximum gain, tables (b, t) kept for the walk.
  const bool blocked =
      s.k == 3 && !s.many() && s.info.gainReduction == 0 && (s.pairTable || s.focusPairs);
  w.pairBlock =
      blocked ? std::min(bitsPairBlock(8.0 * pairWords), s.kernels.tripleBlockMost[s.c]) : 1;
  const std::size_t words = pairWords * w.pairBlock;
  const std::size_t cells = static_cast<std::size_t>(s.c) * s.c;
  const std::size_t slots = s.k == 3 && !s.pairTable ? static_cast<std::size_t>(s.V) * s.D : 0;
  // Many classes: the full tables of one tuple, and the kernels' unused terms.
  const std::size_t tupleCells =
      s.many() && s.k > 1 ? static_cast<std::size_t>(s.D) * powerCells(s.c, s.k) : 0;
  const std::size_t termStride = (static_cast<std::size_t>(s.D) + 7) / 8 * 8;
  const double bytes = 8.0 * (s.V + (s.k + 1.0) * s.D + 8 + words) +
                       8.0 * termStride * w.pairBlock +
                       (4.0 * (1 + parts) * cells + 8.0) * (static_cast<double>(slots) + s.D) +
                       4.0 * (1 + parts) * tupleCells +
                       52.0 * s.D + 8.0 * s.m.cutSetWords() +
                       (s.fewClassings.empty() ? 0.0
                                               : fewBytes(s));
  allocating("the masks and pair tables of one thread", bytes, [&] {
    w.best.assign(s.V, -std::numeric_limits<double>::infinity());
    w.gains.assign(static_cast<std::size_t>(s.k) * s.D, 0.0);
    w.termStride = termStride;
    w.full.assign(w.termStride * w.pairBlock + 8, 0.0);
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(w.full.data());
    w.terms = w.full.data() + ((64 - at % 64) % 64) / sizeof(double);
    if (words > 0) {
      w.ab = static_cast<std::uint64_t*>(alignedAllocate(words * sizeof(std::uint64_t), 64));
      if (!w.ab) throw std::bad_alloc();
    }
    if (slots > 0) {
      w.rowAll.assign(slots * cells, 0);
      w.rowOnes.assign(slots * cells * parts, 0);
      w.rowTerm.assign(slots, 0.0);
      w.bcAll.assign(s.D * cells, 0);
      w.bcOnes.assign(s.D * cells * parts, 0);
      w.bcTerm.assign(s.D, 0.0);
      w.rowHas.assign(s.V, 0);
    }
    w.cellsAll.assign(tupleCells, 0);
    w.cellsOnes.assign(tupleCells * parts, 0);
    w.ignored.assign(s.D, 0.0);
    w.cuts.assign(s.D, 0);
    w.memberCuts.assign(kBitsMaxTupleSize * s.D, 0);
    w.pairCuts.assign(kBitsMaxTupleSize * s.D, 0);
    w.evalSlot.assign(s.D, 0);
    w.known.assign(s.D, 0.0);
    w.evalTerms.assign(s.D, 0.0);
    w.combo.assign(s.D, 0);
    w.sets.assign(s.m.cutSetWords(), 0);
    if (!s.fewClassings.empty() && (s.k == 2 || fewTriplesInKernel(s))) {
      w.fewTuples.resize(kFewBatch);
      w.fewCombos.resize(kFewBatch);
      w.fewCuts.assign((2 * s.k - 2) * static_cast<std::size_t>(kFewBatch), 0);
      w.fewTerms.assign(kFewBatch, 0.0);
    }
    if (!s.fewClassings.empty() && s.k == 3) {
      w.fewAb.assign(static_cast<std::size_t>(s.liveMost) * s.liveMost * s.M * s.M * s.words, 0);
      w.fewAll.assign(fewCountEntries(s), 0);
      w.fewOnes.assign(w.fewAll.size(), 0);
    }
  });
}

// The terms of every shape that a tuple or a tuple's marginal can have:
// the products of k and of k - 1 of the variables' class counts.
void setShapes(Search& s, const BitMasks& masks) {
  s.mixed = true;
  std::vector<int> counts(masks.variableClasses);
  std::sort(counts.begin(), counts.end());
  counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
  std::vector<int> products{1};
  std::vector<char> wanted(powerCells(s.c, s.k) + 1, 0);
  for (int members = 1; members <= s.k; ++members) {
    std::vector<int> next;
    for (int p : products) {
      for (int n : counts) next.push_back(p * n);
    }
    std::sort(next.begin(), next.end());
    next.erase(std::unique(next.begin(), next.end()), next.end());
    products.swap(next);
    if (members >= s.k - 1) {
      for (int p : products) wanted[p] = 1;
    }
  }
  const double n = static_cast<double>(masks.objects);
  s.shapeIndex.assign(wanted.size(), -1);
  for (std::size_t cells = 1; cells < wanted.size(); ++cells) {
    if (!wanted[cells]) continue;
    s.shapeIndex[cells] = static_cast<int>(s.shapes.size());
    s.shapes.emplace_back();
    ShapeTerms& t = s.shapes.back();
    if (s.many()) {
      std::vector<double> pseudo(masks.decisionClasses);
      for (int y = 0; y < masks.decisionClasses; ++y) {
        pseudo[y] = masks.decisionCounts[y] / n * s.info.pseudoCount / cells;
      }
      t.many = classTerms(masks.objects, pseudo);
    } else {
      t.two = entropyTerms(masks.objects, masks.c0 / n * s.info.pseudoCount / cells,
                           masks.c1 / n * s.info.pseudoCount / cells);
    }
  }
}


// Triples of few classings: Search's masks of the live classings, the
// blocks of every pair and the terms of triples in which two or three
// members have every object in one class, where the pair blocks take at
// most kBitsFewBlocksPerTable times the memory of the table of all pairs
// (else such triples take the way of the others).
void fewTriplesOf(Search& s) {
  const BitMasks& m = s.m;
  const int c = s.c, V = s.V;
  s.liveStart.assign(V + 1, 0);
  s.constantSlot.assign(c, -1);
  for (int v = 0; v < V; ++v) {
    int live = 0;
    const Classing* own = s.classingsOf(v);
    for (int i = 0; i < s.fewClassings[v]; ++i) {
      live += own[i].constant < 0;
      if (own[i].constant >= 0 && s.constantSlot[own[i].constant] < 0) {
        s.constantSlot[own[i].constant] = s.constantClasses++;
      }
    }
    s.liveStart[v + 1] = s.liveStart[v] + live;
    s.fewMost = std::max(s.fewMost, s.fewClassings[v]);
  }
  const double pairs = V * (V - 1.0) / 2;
  const double blocks = pairs * bitsFewPairBytes(s.fewMost, s.liveMost, c, s.constantClasses);
  const double table = s.pairTableBytes;
  // The kernel reads the blocks' tables by their number among the live
  // combinations times their entries, which must fit an int.
  const double liveEntries = pairs * s.liveMost * s.liveMost * 2.0 * c * c;
  if (blocks > kBitsFewBlocksPerTable * table || liveEntries >= std::numeric_limits<int>::max()) {
    s.fewClassings.clear();
    return;
  }
  s.fewOnly = std::count(s.fewClassings.begin(), s.fewClassings.end(), 0) == 0;
  const std::size_t liveCombos = static_cast<std::size_t>(pairs) * s.liveMost * s.liveMost;
  const std::size_t cut = s.cutWords();
  allocating("the tables of triples of binary and 0/1/2 measurements",
             blocks + 8.0 * s.liveStart[V] * cut, [&] {
               s.fewMasks.assign(static_cast<std::size_t>(s.liveStart[V]) * cut, 0);
               s.fewReduced.assign(static_cast<std::size_t>(pairs) * s.fewMost * s.fewMost, 0.0);
               s.fewCells.assign(liveCombos * 2 * c * c, 0);
               s.fewConstant.assign(liveCombos * 3 * s.constantClasses, 0.0);
             });
  s.twoConstant.assign(static_cast<std::size_t>(V) * s.liveMost * 3 * c * c, 0.0);
  constexpr int most = kCutKernelMaxClasses * kCutKernelMaxClasses * kCutKernelMaxClasses;
  const int cells = c * c * c;
  for (int v = 0; v < V; ++v) {
    const Classing* own = s.classingsOf(v);
    for (int i = 0; i < s.liveStart[v + 1] - s.liveStart[v]; ++i) {
      std::copy_n(m.of(v, own[i].first), cut, s.fewMasks.data() + (s.liveStart[v] + i) * cut);
      const std::int32_t* all = m.allOf(v, own[i].first);
      const std::int32_t* ones = m.onesOf(v, own[i].first);
      for (int position = 0; position < 3; ++position) {
        for (int k1 = 0; k1 < c; ++k1) {
          for (int k2 = 0; k2 < c; ++k2) {
            std::int32_t tripleAll[most], tripleOnes[most];
            std::fill_n(tripleAll, cells, 0);
            std::fill_n(tripleOnes, cells, 0);
            for (int u = 0; u < c; ++u) {
              const int at = position == 0   ? (u * c + k1) * c + k2
                             : position == 1 ? (k1 * c + u) * c + k2
                                             : (k1 * c + k2) * c + u;
              tripleAll[at] = all[u];
              tripleOnes[at] = ones[u];
            }
            s.twoConstant[(((static_cast<std::size_t>(v) * s.liveMost + i) * 3 + position) * c +
                           k1) *
                              c +
                          k2] = kernelTerm(tablesOf(s.full), tripleAll, tripleOnes, cells);
          }
        }
      }
    }
  }
  s.allConstant.assign(cells, 0.0);
  for (int cell = 0; cell < cells; ++cell) {
    std::int32_t tripleAll[most], tripleOnes[most];
    std::fill_n(tripleAll, cells, 0);
    std::fill_n(tripleOnes, cells, 0);
    tripleAll[cell] = m.objects;
    tripleOnes[cell] = m.decisionCounts[1];
    s.allConstant[cell] = kernelTerm(tablesOf(s.full), tripleAll, tripleOnes, cells);
  }
}

// Fills Search::classings and fewClassings where tuples of few classings
// can be listed by their combinations: pairs (after reducedCut and
// aloneTerms), and triples that read the table of all pairs. The kernel's
// cut lists number a variable's discretizations from the first variable of
// a unit on, so these numbers times a pair's cells must fit an int.
void fewClassingsOf(Search& s) {
  const BitMasks& m = s.m;
  if (s.many() || !m.uniform() || m.distinctCuts.empty() || m.cutSetStart.empty() || s.D > 64 ||
      (s.k == 3 && !s.pairTable) || s.k < 2) {
    return;
  }
  if (static_cast<double>(s.V) * s.D * s.c * s.c >= std::numeric_limits<int>::max()) return;
  s.fewClassings.assign(s.V, 0);
  s.classings.assign(static_cast<std::size_t>(s.V) * kFewClassings, Classing{0, 0, -1, 0.0, 0});
  const bool mean = s.info.gainReduction != 0;
  if (mean) s.classingAt.assign(static_cast<std::size_t>(s.V) * s.D, 0);
  bool any = false;
  for (int v = 0; v < s.V; ++v) {
    const int n = m.distinctCuts[v];
    if (n > kFewClassings || !m.hasCutSets(v)) continue;
    Classing* c = s.classings.data() + static_cast<std::size_t>(v) * kFewClassings;
    int live = 0;
    for (int r = 0; r < n; ++r) live += m.rankConstant[m.cutIndex(v, r)] < 0;
    for (int r = 0, at = 0, last = live; r < n; ++r) {
      const int first = m.rankFirst[m.cutIndex(v, r)];
      const int constant = m.rankConstant[m.cutIndex(v, r)];
      c[constant < 0 ? at++ : last++] = {m.cutSetOf(v, r)[0], first, constant,
                                         s.k == 2 ? s.reducedCut[m.cutIndex(v, first)] : 0.0, r};
    }
    for (int i = 0; mean && i < n; ++i) {
      for (std::uint64_t set = c[i].set; set; set &= set - 1) {
        s.classingAt[static_cast<std::size_t>(v) * s.D + __builtin_ctzll(set)] =
            static_cast<std::uint8_t>(i);
      }
    }
    s.liveMost = std::max(s.liveMost, live);
    s.fewClassings[v] = n;
    any = true;
  }
  if (!any) s.fewClassings.clear();
  if (any && s.k == 3) fewTriplesOf(s);
}

// Fills Search::repeatedCuts and constantCuts from the ranks of the
// classings, where there are at most 64 discretizations.
void repeatedCutsOf(Search& s) {
  const BitMasks& m = s.m;
  if (m.distinctCuts.empty() || s.D > 64) return;
  s.repeatedCuts.assign(s.V, 0);
  s.constantCuts.assign(s.V, 0);
  for (int v = 0; v < s.V; ++v) {
    const std::int32_t* rank = m.cutRank.data() + m.cutIndex(v, 0);
    for (int d = 0; d < s.D; ++d) {
      const std::uint64_t bit = std::uint64_t{1} << d;
      if (m.rankFirst[m.cutIndex(v, rank[d])] != d) s.repeatedCuts[v] |= bit;
      if (m.rankConstant[m.cutIndex(v, rank[d])] >= 0) s.constantCuts[v] |= bit;
    }
  }
}

// The search's shared record with its x log2 x tables, before any
// per-tuple-size work.
Search searchOf(const AlgInfo& info, const BitMasks& masks, PopcountPath path,
                bool oneLane = false) {
  Search s{info,
           masks,
           cutKernels(path, oneLane),
           info.tupleSize,
           masks.classes,
           masks.classes - 1,
           masks.discretizations,
           masks.words,
           masks.variables,
           {},
           {},
           1,
           {},
           {},
           {},
           {}};
  // Pseudo-counts spread evenly over the cells of the tuple's counter; a
  // counter marginalised over one member holds c of them per cell.
  const double n = static_cast<double>(masks.c0) + masks.c1;
  const double cells = std::pow(static_cast<double>(s.c), s.k);
  const double p0 = masks.c0 / n * info.pseudoCount / cells;
  const double p1 = masks.c1 / n * info.pseudoCount / cells;
  s.full = entropyTerms(masks.objects, p0, p1);
  s.reduced = entropyTerms(masks.objects, s.c * p0, s.c * p1);
  s.reducedTotal =
      s.reduced.zero[masks.c0] + s.reduced.one[masks.c1] - s.reduced.both[masks.objects];
  s.parts = masks.decisionParts();
  if (s.many()) {
    // Each class's share of the pseudo-count, as for two classes.
    std::vector<double> pseudo(masks.decisionClasses);
    for (int y = 0; y < masks.decisionClasses; ++y) {
      pseudo[y] = masks.decisionCounts[y] / n * info.pseudoCount / cells;
    }
    s.fullClasses = classTerms(masks.objects, pseudo);
    for (double& p : pseudo) p *= s.c;
    s.reducedClasses = classTerms(masks.objects, pseudo);
    s.reducedTotal = -s.reducedClasses.both[masks.objects];
    for (int y = 0; y < masks.decisionClasses; ++y) {
      s.reducedTotal += s.reducedClasses.of[y][masks.decisionCounts[y]];
    }
  }
  if (!masks.uniform() && info.pseudoCount > 0) setShapes(s, masks);
  for (int c : masks.variableClasses) s.meanM += (c - 1.0) / std::max(s.V, 1);
  s.walk = tupleWalkOf(info, s.V);
  repeatedCutsOf(s);
  return s;
}

// Whether a search of these masks can run at all.
bool searchable(const Search& s) {
  return s.k >= 1 && s.k <= kBitsMaxTupleSize && s.V >= s.k && s.D >= 1 && s.c >= 2 &&
         s.c <= kCutKernelMaxClasses;
}

// The counter term of a pair's cells, summed as the pair kernels sum them
// (four partial sums), so that the bits are theirs.
double pairCellTerm(const TermTables& t, const std::int32_t* all, const std::int32_t* ones,
                    int cells) {
  double sum[4] = {0, 0, 0, 0};
  for (int i = 0; i < cells; ++i) {
    sum[i % 4] += t.zero[all[i] - ones[i]] + t.one[ones[i]] - t.both[all[i]];
  }
  return (sum[0] + sum[1]) + (sum[2] + sum[3]);
}

// Shuffled decisions that one pass over the pairs counts together: each
// pair's masks are ANDed once for them all.
constexpr int kShuffledPairPass = 16;

// ANDed masks of the waiting pairs' combinations that a thread counts
// against the decisions of a pass in one call of the path's kernel, at
// least: as many as one pair may need (each of its combinations of
// classings (c - 1)^2 masks) where that is more.
constexpr int kShuffledPairMasks = 64;
int shuffledPairMasks(const Search& s) {
  return std::max(kShuffledPairMasks, kFewClassings * kFewClassings * s.M * s.M);
}

// A combination of the classings i and j of a waiting pair's members, its
// (c - 1)^2 ANDed masks from the batch's mask `slot` on.
struct ShuffledCombo {
  int i, j, slot;
};

// A pair waiting for its counts, its combinations combos[first .. first + count).
struct ShuffledPair {
  int a, b, first, count;
};

// What the threads of a pass over the pairs share: per classing i of
// variable v and decision r, at (v * kFewClassings + i) * decisions + r, the
// classing's objects of decision 1 in each of its classes (c entries from
// there times c) and its term as a pair's marginal; the masks counted
// against (all objects, then each decision's), `decisions` of them.
struct ShuffledPass {
  AndCountKernel andCount;
  int decisions = 0;
  std::vector<std::int32_t> classOnes;
  std::vector<double> marginal;
  std::unique_ptr<std::uint64_t[], AlignedRelease> against;
  // Rows (two classes, few discretizations): every variable's mask in
  // discretization d at (d * V + v) * words, and the number of its classing
  // there at v * D + d.
  const std::uint64_t* byCut = nullptr;
  const std::uint8_t* classingOf = nullptr;
  std::size_t at(int v, int i, int r) const {
    return (static_cast<std::size_t>(v) * kFewClassings + i) * decisions + r;
  }
};

// A thread's memory for the pairs of a pass: its best gains of every
// decision (r * V + v), the waiting pairs, their ANDed masks and counts.
struct alignas(64) ShuffledWorker {
  std::vector<double> best;
  std::vector<ShuffledPair> pairs;
  std::vector<ShuffledCombo> combos;
  std::unique_ptr<std::uint64_t[], AlignedRelease> masks;
  std::vector<std::int32_t> firstCounts, secondCounts;
  int masksUsed = 0, half = 0;
  // Rows: the row variable's mask and its ANDs with the decisions, and the
  // counts of every partner against them in each discretization.
  std::unique_ptr<std::uint64_t[], AlignedRelease> row;
  std::vector<std::int32_t> rowCounts, rowUnused;
  std::vector<double> rowTerms, totalA, totalB;
};

// The count of waiting mask `slot` against mask q of the pass.
inline std::int32_t shuffledCount(const ShuffledWorker& w, int slot, int q, int columns) {
  return slot < w.half ? w.firstCounts[static_cast<std::size_t>(slot) * columns + q]
                       : w.secondCounts[static_cast<std::size_t>(slot - w.half) * columns + q];
}

// The terms of a pair of two classes each in R decisions, as
// completeMixedPair and pairCellTerm give them: n objects in both members'
// class 0, n1[r] of them of decision 1 in decision r; each member's class
// counts `all` and its objects of decision 1 in each class, two per
// decision (`ones`).
inline void twoClassPairTerms(const TermTables& t, std::int32_t n, const std::int32_t* n1,
                              const std::int32_t* aAll, const std::int32_t* bAll,
                              const std::int32_t* aOnes, const std::int32_t* bOnes, int R,
                              double* terms) {
  const std::int32_t all0 = n, all1 = aAll[0] - n, all2 = bAll[0] - n, all3 = aAll[1] - all2;
  const double both0 = t.both[all0], both1 = t.both[all1], both2 = t.both[all2],
               both3 = t.both[all3];
  for (int r = 0; r < R; ++r) {
    const std::int32_t one0 = n1[r], one1 = aOnes[2 * r] - one0, one2 = bOnes[2 * r] - one0,
                       one3 = aOnes[2 * r + 1] - one2;
    // Each partial sum starts from 0, as pairCellTerm's do.
    const double s0 = 0.0 + (t.zero[all0 - one0] + t.one[one0] - both0);
    const double s1 = 0.0 + (t.zero[all1 - one1] + t.one[one1] - both1);
    const double s2 = 0.0 + (t.zero[all2 - one2] + t.one[one2] - both2);
    const double s3 = 0.0 + (t.zero[all3 - one3] + t.one[one3] - both3);
    terms[r] = (s0 + s1) + (s2 + s3);
  }
}

// Records the gains of the waiting pairs in every decision of the pass, as
// the search of few classings finds them (addFewPair, finishFewTuples,
// recordFewMeans): each combination's cells completed from its counted
// inner ones and the members' class counts, its term summed as the kernels
// sum it.
void finishShuffledPairs(const Search& s, const ShuffledPass& pass, ShuffledWorker& w) {
  const int columns = pass.decisions + 1, words = s.words;
  if (w.masksUsed > 0) {
    // The first half of the masks as the kernel's first operand, the rest
    // (with a zero mask where they are odd) as its second.
    w.half = (w.masksUsed + 1) / 2;
    std::memset(w.masks.get() + static_cast<std::size_t>(w.masksUsed) * words, 0,
                static_cast<std::size_t>(2 * w.half - w.masksUsed) * words * sizeof(std::uint64_t));
    pass.andCount(w.masks.get(), w.masks.get() + static_cast<std::size_t>(w.half) * words, w.half,
                  pass.against.get(), columns, words, w.firstCounts.data(), w.secondCounts.data());
  }
  const int V = s.V, D = s.D, c = s.c, M = s.M, R = pass.decisions;
  const bool mean = s.info.gainReduction != 0;
  const TermTables t = tablesOf(s.full);
  constexpr int most = kCutKernelMaxClasses * kCutKernelMaxClasses;
  std::int32_t innerAll[most], innerOnes[most], all[most], ones[most];
  // A combination's term in each decision of the pass.
  double terms[kFewClassings * kFewClassings][kShuffledPairPass];
  for (const ShuffledPair& pair : w.pairs) {
    const int a = pair.a, b = pair.b;
    const Classing* ca = s.classingsOf(a);
    const Classing* cb = s.classingsOf(b);
    for (int e = pair.first; e < pair.first + pair.count; ++e) {
      const ShuffledCombo& combo = w.combos[e];
      const std::int32_t* aAll = s.m.allOf(a, ca[combo.i].first);
      const std::int32_t* bAll = s.m.allOf(b, cb[combo.j].first);
      const std::int32_t* aOnes = &pass.classOnes[pass.at(a, combo.i, 0) * c];
      const std::int32_t* bOnes = &pass.classOnes[pass.at(b, combo.j, 0) * c];
      double* term = terms[combo.i * kFewClassings + combo.j];
      if (c == 2) {
        twoClassPairTerms(t, shuffledCount(w, combo.slot, 0, columns),
                          &(combo.slot < w.half ? w.firstCounts : w.secondCounts)
                              [static_cast<std::size_t>(combo.slot < w.half ? combo.slot
                                                                            : combo.slot - w.half) *
                                   columns + 1],
                          aAll, bAll, aOnes, bOnes, R, term);
        continue;
      }
      for (int r = 0; r < R; ++r) {
        for (int p = 0; p < M * M; ++p) {
          innerAll[p] = shuffledCount(w, combo.slot + p, 0, columns);
          innerOnes[p] = shuffledCount(w, combo.slot + p, 1 + r, columns);
        }
        completeMixedPair(innerAll, c, c, aAll, bAll, all);
        completeMixedPair(innerOnes, c, c, aOnes + r * c, bOnes + r * c, ones);
        term[r] = pairCellTerm(t, all, ones, c * c);
      }
    }
    double* keptA = w.best.data() + a;
    double* keptB = w.best.data() + b;
    const auto keep = [&](int r, double gainA, double gainB) {
      gainA = withoutNoise(s.info, gainA);
      gainB = withoutNoise(s.info, gainB);
      if (gainA > keptA[static_cast<std::size_t>(r) * V]) keptA[static_cast<std::size_t>(r) * V] = gainA;
      if (gainB > keptB[static_cast<std::size_t>(r) * V]) keptB[static_cast<std::size_t>(r) * V] = gainB;
    };
    if (mean) {
      // Each member's gain summed over the discretizations in order.
      const std::uint8_t* atA = s.classingAt.data() + static_cast<std::size_t>(a) * D;
      const std::uint8_t* atB = s.classingAt.data() + static_cast<std::size_t>(b) * D;
      double totalA[kShuffledPairPass], totalB[kShuffledPairPass];
      for (int d = 0; d < D; ++d) {
        const double* term = terms[atA[d] * kFewClassings + atB[d]];
        const double* marginalA = &pass.marginal[pass.at(a, atA[d], 0)];
        const double* marginalB = &pass.marginal[pass.at(b, atB[d], 0)];
        for (int r = 0; r < R; ++r) {
          // The sums start from 0, as the search's do.
          totalA[r] = (d == 0 ? 0.0 : totalA[r]) + (term[r] - marginalB[r]);
          totalB[r] = (d == 0 ? 0.0 : totalB[r]) + (term[r] - marginalA[r]);
        }
      }
      // Dividing by a power of two is multiplying by its inverse, exactly.
      if ((D & (D - 1)) == 0) {
        const double inverse = 1.0 / D;
        for (int r = 0; r < R; ++r) keep(r, totalA[r] * inverse, totalB[r] * inverse);
      } else {
        for (int r = 0; r < R; ++r) keep(r, totalA[r] / D, totalB[r] / D);
      }
      continue;
    }
    // The most over the combinations: member a's gain drops b's term, and
    // b's drops a's.
    for (int r = 0; r < R; ++r) {
      double best[2] = {-std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity()};
      for (int e = pair.first; e < pair.first + pair.count; ++e) {
        const ShuffledCombo& combo = w.combos[e];
        const double reduced[2] = {pass.marginal[pass.at(b, combo.j, r)],
                                   pass.marginal[pass.at(a, combo.i, r)]};
        foldGains(2, terms[combo.i * kFewClassings + combo.j][r], reduced, best);
      }
      keep(r, best[0], best[1]);
    }
  }
  w.pairs.clear();
  w.combos.clear();
  w.masksUsed = 0;
}

// Lists the combinations of classings that the pair (a, b) meets and ANDs
// their masks into the batch, which is counted first where they would not fit.
void addShuffledPair(const Search& s, const ShuffledPass& pass, ShuffledWorker& w, int a, int b) {
  const int na = s.fewClassings[a], nb = s.fewClassings[b], inner = s.M * s.M;
  if (w.masksUsed + na * nb * inner > shuffledPairMasks(s)) finishShuffledPairs(s, pass, w);
  const Classing* ca = s.classingsOf(a);
  const Classing* cb = s.classingsOf(b);
  ShuffledPair pair{a, b, static_cast<int>(w.combos.size()), 0};
  const int words = s.words;
  for (int i = 0; i < na; ++i) {
    for (int j = 0; j < nb; ++j) {
      if (!(ca[i].set & cb[j].set)) continue;
      w.combos.push_back({i, j, w.masksUsed});
      ++pair.count;
      const std::uint64_t* x = s.m.of(a, ca[i].first);
      const std::uint64_t* y = s.m.of(b, cb[j].first);
      std::uint64_t* __restrict to = w.masks.get() + static_cast<std::size_t>(w.masksUsed) * words;
      w.masksUsed += s.M * s.M;
      for (int p = 0; p < s.M; ++p) {
        for (int q = 0; q < s.M; ++q, to += words) {
          const std::uint64_t* __restrict xp = x + static_cast<std::size_t>(p) * words;
          const std::uint64_t* __restrict yq = y + static_cast<std::size_t>(q) * words;
          // Whole blocks of words, which the compiler keeps in vectors.
          for (int k = 0; k < words; k += kWordBlock) {
            for (int l = 0; l < kWordBlock; ++l) to[k + l] = xp[k + l] & yq[k + l];
          }
        }
      }
    }
  }
  w.pairs.push_back(pair);
}

// Discretizations up to which pairs of two classes each are counted by
// rows: all of a variable's partners in one discretization against its
// mask, which costs a pair each discretization even where it repeats a
// classing.
constexpr int kRowCuts = 4;

// The pairs of row variable f (a focus variable, or any without a focus)
// in every decision of the pass: with each partner after it, and with each
// partner before it that is not a focus variable (the walk's pairs that
// hold it and no earlier focus variable). In each discretization the
// partners' masks are counted against f's and f's ANDed with each decision
// in one call of the path's kernel; the gains are those of the search of few
// classings, each pair's cells oriented by its members' order.
void searchShuffledRow(const Search& s, const ShuffledPass& pass, ShuffledWorker& w, int f) {
  const int V = s.V, D = s.D, words = s.words, R = pass.decisions, columns = R + 1;
  const bool focused = s.walk.focused();
  const int lo = focused ? 0 : f + 1, n = V - lo;
  if (n <= 0) return;
  const int half = n / 2;
  const std::size_t perCut = static_cast<std::size_t>(n) * columns;
  for (int d = 0; d < D; ++d) {
    const std::uint64_t* __restrict own = s.m.of(f, d);
    std::uint64_t* __restrict z = w.row.get();
    std::copy_n(own, words, z);
    for (int r = 0; r < R; ++r) {
      const std::uint64_t* __restrict y = pass.against.get() + static_cast<std::size_t>(1 + r) * words;
      std::uint64_t* __restrict to = z + static_cast<std::size_t>(1 + r) * words;
      for (int k = 0; k < words; k += kWordBlock) {
        for (int l = 0; l < kWordBlock; ++l) to[k + l] = own[k + l] & y[k + l];
      }
    }
    const std::uint64_t* x = pass.byCut + (static_cast<std::size_t>(d) * V + lo) * words;
    std::int32_t* counts = w.rowCounts.data() + d * perCut;
    if (half > 0) {
      pass.andCount(x, x + static_cast<std::size_t>(half) * words, half, z, columns, words,
                    counts, counts + static_cast<std::size_t>(half) * columns);
    }
    if (n % 2 == 1) {
      const std::uint64_t* last = x + static_cast<std::size_t>(n - 1) * words;
      pass.andCount(last, last, 1, z, columns, words, counts + static_cast<std::size_t>(n - 1) * columns,
                    w.rowUnused.data());
    }
  }
  const bool mean = s.info.gainReduction != 0;
  const TermTables t = tablesOf(s.full);
  double* term = w.rowTerms.data();
  double* totalA = w.totalA.data();
  double* totalB = w.totalB.data();
  const bool power = (D & (D - 1)) == 0;
  const double inverse = 1.0 / D;
  for (int g = lo; g < V; ++g) {
    if (g == f || (g < f && s.walk.isFocus(g))) continue;
    const int a = std::min(f, g), b = std::max(f, g);
    for (int d = 0; d < D; ++d) {
      const std::int32_t* counted = w.rowCounts.data() + d * perCut +
                                    static_cast<std::size_t>(g - lo) * columns;
      const int i = pass.classingOf[static_cast<std::size_t>(a) * D + d];
      const int j = pass.classingOf[static_cast<std::size_t>(b) * D + d];
      twoClassPairTerms(t, counted[0], counted + 1, s.m.allOf(a, d), s.m.allOf(b, d),
                        &pass.classOnes[pass.at(a, i, 0) * 2],
                        &pass.classOnes[pass.at(b, j, 0) * 2], R, term);
      // Member a's gain drops b's term, and b's drops a's.
      const double* marginalA = &pass.marginal[pass.at(a, i, 0)];
      const double* marginalB = &pass.marginal[pass.at(b, j, 0)];
      for (int r = 0; r < R; ++r) {
        const double gainA = term[r] - marginalB[r], gainB = term[r] - marginalA[r];
        if (mean) {
          // The sums start from 0, as the search's do.
          totalA[r] = (d == 0 ? 0.0 : totalA[r]) + gainA;
          totalB[r] = (d == 0 ? 0.0 : totalB[r]) + gainB;
        } else {
          totalA[r] = d == 0 || gainA > totalA[r] ? gainA : totalA[r];
          totalB[r] = d == 0 || gainB > totalB[r] ? gainB : totalB[r];
        }
      }
    }
    double* keptA = w.best.data() + a;
    double* keptB = w.best.data() + b;
    for (int r = 0; r < R; ++r) {
      double gainA = totalA[r], gainB = totalB[r];
      if (mean) {
        // Dividing by a power of two is multiplying by its inverse, exactly.
        gainA = power ? gainA * inverse : gainA / D;
        gainB = power ? gainB * inverse : gainB / D;
      }
      gainA = withoutNoise(s.info, gainA);
      gainB = withoutNoise(s.info, gainB);
      const std::size_t at = static_cast<std::size_t>(r) * V;
      if (gainA > keptA[at]) keptA[at] = gainA;
      if (gainB > keptB[at]) keptB[at] = gainB;
    }
  }
}

// Every decision's masks of its parts in the masks' order of objects,
// decision b's part p at b * parts + p, `words` words each; each decision must
// hold the classes of the masks' own decision, which the tables of x log2 x
// assume.
std::unique_ptr<std::uint64_t[], AlignedRelease> shuffledDecisionMasks(const BitMasks& masks,
                                                                       const int* decisions,
                                                                       int count) {
  const int objects = masks.objects, parts = masks.decisionParts(), words = masks.words;
  const std::size_t columns = static_cast<std::size_t>(count) * parts;
  std::unique_ptr<std::uint64_t[], AlignedRelease> shuffled;
  allocating("the masks of the shuffled decisions", 8.0 * columns * words, [&] {
    void* memory = alignedAllocate(std::max<std::size_t>(columns * words, 1) *
                                       sizeof(std::uint64_t), 64);
    if (!memory) throw std::bad_alloc();
    std::memset(memory, 0, columns * words * sizeof(std::uint64_t));
    shuffled.reset(static_cast<std::uint64_t*>(memory));
  });
  std::vector<int> classCounts(masks.decisionClasses);
  for (int b = 0; b < count; ++b) {
    std::fill(classCounts.begin(), classCounts.end(), 0);
    const int* y = decisions + static_cast<std::size_t>(b) * objects;
    for (int o = 0; o < objects; ++o) {
      if (y[o] < 0 || y[o] >= masks.decisionClasses) {
        throw ZelvoraError("zelvora: a shuffled decision holds a class the decision has not");
      }
      ++classCounts[y[o]];
      if (y[o] > 0) {
        const int at = masks.slot[o];
        shuffled[(static_cast<std::size_t>(b) * parts + y[o] - 1) * words + at / 64] |=
            std::uint64_t{1} << (at % 64);
      }
    }
    if (classCounts != masks.decisionCounts) {
      throw ZelvoraError(
          "zelvora: every shuffled decision must hold as many objects of each class as the "
          "decision");
    }
  }
  return shuffled;
}

}  // namespace

void bitsSearch(const AlgInfo& info, const BitMasks& masks, PopcountPath path, VORNOutput& output,
                bool oneLane) {
  Search s = searchOf(info, masks, path, oneLane);
  if (!searchable(s)) return;
  if (s.k == 2) {
    s.reducedCut.resize(static_cast<std::size_t>(s.V) * s.D);
    for (int v = 0; v < s.V; ++v) {
      for (int d = 0; d < s.D; ++d) {
        s.reducedCut[masks.cutIndex(v, d)] = singleTerm(s, v, d, true);
      }
    }
    // The terms of a member alone are those of one shape.
    if (!s.many() && masks.uniform() && !masks.distinctCuts.empty()) aloneTerms(s);
    s.directPairs = !s.many() && masks.uniform() && s.c == 2 && info.gainReduction == 0 &&
                    !s.repeatedCuts.empty();
    fewClassingsOf(s);
  }
  s.range = tupleRangeOf(info, s.walk);
  s.wholeWalk = s.range.first == 0 && s.range.end == walkCountOf(s.walk);
  if (s.k == 3) {
    s.classesBefore.resize(s.V);
    std::size_t classes = 0;
    double pairCells = 0;
    for (int v = 0; v < s.V; ++v) {
      s.classesBefore[v] = classes;
      pairCells += static_cast<double>(s.classesOf(v)) * classes;
      classes += s.classesOf(v);
    }
    const double least = bitsPairTableTuples(s.V, s.D, s.parts, pairCells);
    s.pairTable = least > 0 && static_cast<double>(s.range.end - s.range.first) >= least;
    if (s.pairTable) {
      // Pairs (x', y) with x' < x come before the pairs (x, y), y > x; each
      // pair's tables hold its own cells.
      s.pairRow.resize(s.V);
      std::size_t before = 0;
      for (int x = 0; x < s.V; ++x) {
        s.pairRow[x] = before - (x + 1);
        before += s.V - 1 - x;
      }
      const std::size_t slots = static_cast<std::size_t>(before) * s.D;
      const std::size_t cells = static_cast<std::size_t>(pairCells) * s.D;
      s.pairTableBytes = 4.0 * (1 + s.parts) * cells + 8.0 * (slots + before);
      // Binary and 0/1/2 measurements alone keep no cells in it.
      fewClassingsOf(s);
      const std::size_t kept = s.fewOnly ? 0 : cells;
      allocating("the table of all pairs", 4.0 * (1 + s.parts) * kept + 8.0 * (slots + before),
                 [&] {
        s.pairStart.resize(before);
        std::size_t at = 0;
        for (int x = 0; x < s.V; ++x) {
          for (int y = x + 1; y < s.V; ++y) {
            s.pairStart[s.pairRow[x] + y] = at;
            at += static_cast<std::size_t>(s.D) * s.classesOf(x) * s.classesOf(y);
          }
        }
        s.pairAll.resize(kept);
        s.pairOnes.resize(kept * s.parts);
        s.pairTerm.resize(slots);
      });
    }
    const double focusCount = static_cast<double>(info.focusVars.size());
    s.focusPairs = !s.pairTable && focusCount > 0 &&
                   bitsFocusPairsPay(s.V, s.D, s.parts, s.c, focusCount,
                                     static_cast<double>(s.range.end - s.range.first));
    if (s.focusPairs) {
      s.focusSlot.assign(s.V, -1);
      for (std::size_t i = 0; i < info.focusVars.size(); ++i) {
        s.focusSlot[info.focusVars[i]] = static_cast<int>(i);
      }
      const std::size_t slots = info.focusVars.size() * static_cast<std::size_t>(s.V) * s.D;
      allocating("the tables of the pairs with a focus variable",
                 slots * (4.0 * (1 + s.parts) * s.c * s.c + 8.0), [&] {
                   s.focusAll.resize(slots * s.c * s.c);
                   s.focusOnes.resize(slots * s.c * s.c * s.parts);
                   s.focusTerm.resize(slots);
                 });
    }
  }

  // Tuples of one shape finish their cells from the table of cell terms.
  const double walked = static_cast<double>(s.range.end - s.range.first);
  if (!s.mixed && bitsCellTableBytes(masks.objects, walked, s.k, s.c, s.parts, s.D) > 0) {
    addCellTable(s.full, masks.objects);
  }
  const std::vector<Unit> units = unitsOf(s);
  const bool reporting = output.type == GainTuples;
  std::atomic<bool> stop{false};
  std::atomic<TupleNumber> tuplesDone{0};
  UnitJob job;
  // No more threads than the work pays for: one variable at a time, a tuple
  // is a few table lookups per discretization; in pairs and triples, each
  // word of masks counts 64 objects with a few popcounts.
  const double work = s.k == 1 ? 16.0 * s.V * s.D * s.c * s.parts
                               : static_cast<double>(s.range.end - s.range.first) *
                                     masks.objects * s.k * s.D * s.parts / 32.0;
  job.threads = teamForWork(work);
  // The pair table's rows (or the focus pairs) first, when there are any;
  // then the units.
  const std::int64_t tableUnits =
      s.pairTable    ? s.V - 1
      : s.focusPairs ? static_cast<std::int64_t>(info.focusVars.size()) * focusPairBlocks(s)
                     : 0;
  job.phases = {tableUnits, static_cast<std::int64_t>(units.size())};
  job.workPerThread = work / job.threads;
  job.progress = [&] { return reportProgress(info, s.range, s.range.first + tuplesDone.load()); };
  std::vector<Worker> workers(job.threads);
  std::vector<ThreadReport> reports(reporting ? job.threads : 0);
  for (ThreadReport& r : reports) r.limit = info.maxRows;
  auto run = [&](int thread, int phase, std::int64_t unit) {
    Worker& w = workers[thread];
    if (phase == 0) {
      if (s.pairTable) fillPairRow(s, w, static_cast<int>(unit));
      if (s.focusPairs) fillFocusPairs(s, w, unit);
      return;
    }
    const std::size_t i = static_cast<std::size_t>(unit);
    ThreadReport* report = reporting ? &reports[thread] : nullptr;
    w.tuplesDone = 0;
    if (s.k == 1) searchSingles(s, w, units[i], report);
    if (s.k == 2) searchPairs(s, w, units[i], report);
    if (s.k == 3) searchTriples(s, w, units[i], report);
    tuplesDone += w.tuplesDone;
  };
  runUnits(job, stop, [&](int thread) { prepareWorker(s, workers[thread]); }, run);
  reportProgress(info, s.range, s.range.end);

  if (!reporting) {
    for (const Worker& w : workers) {
      for (int v = 0; v < static_cast<int>(w.best.size()); ++v) {
        if (w.best[v] > -std::numeric_limits<double>::infinity()) {
          output.UpdateMaxIG(v, w.best[v]);
        }
      }
    }
    return;
  }
  mergeReports(reports, info.maxRows, info.tupleSize, output);
}

void bitsShuffledSingles(const AlgInfo& info, const BitMasks& masks, PopcountPath path,
                         const int* decisions, int count, double* gains) {
  AlgInfo single = info;
  single.tupleSize = 1;
  const Search s = searchOf(single, masks, path);
  const std::size_t V = std::max(s.V, 0);
  std::fill(gains, gains + V * std::max(count, 0), 0.0);
  if (!searchable(s) || count <= 0) return;
  const int parts = s.parts, words = s.words;
  const std::size_t columns = static_cast<std::size_t>(count) * parts;
  const auto shuffled = shuffledDecisionMasks(masks, decisions, count);
  // Variables in blocks whose masks are counted against every shuffled
  // decision in one call of the path's kernel: the first half of the
  // block's masks as its first operand, the second half as the one it also
  // counts (a lone last mask as both).
  const AndCountKernel andCount = andCountKernel(path);
  const int perVariable = s.D * s.M;
  const int block = std::max(1, std::min(s.V, 64 / std::max(perVariable, 1)));
  const int blocks = (s.V + block - 1) / block;
  const GainReduction how{info.gainReduction, false, 1, false};
  std::atomic<bool> stop{false};
  UnitJob job;
  const double work = static_cast<double>(V) * columns *
                      (perVariable * (words / 4.0 + 2.0) + s.D * s.c * 4.0);
  job.threads = teamForWork(work);
  job.phases = {blocks};
  job.workPerThread = work / job.threads;
  struct Scratch {
    CountedVector<std::int32_t> first, second, ones;
    std::vector<double> perCut;
    // Where classings repeat: the block's distinct masks one after another,
    // and per variable of the block and discretization the first of its own.
    CountedVector<std::uint64_t> gathered;
    std::vector<int> maskAt;
  };
  std::vector<Scratch> scratch(job.threads);
  auto run = [&](int thread, int, std::int64_t unit) {
    Scratch& w = scratch[thread];
    const int v0 = static_cast<int>(unit) * block, v1 = std::min(s.V, v0 + block);
    // Mask i of the block is the i-th from variable v0's first, each
    // variable's masks of its own classes in turn.
    const auto firstMask = [&](int v) {
      return static_cast<int>((s.m.maskStart[v] - s.m.maskStart[v0]) / words);
    };
    int total = 0, focus = 0;
    bool repeats = false;
    for (int v = v0; v < v1; ++v) {
      total += s.D * s.m.masksOf(v);
      focus += s.walk.isFocus(v);
      repeats = repeats || s.m.distinctCuts[v] < s.D;
    }
    if (focus == 0) return;
    const std::uint64_t* first = s.m.of(v0, 0);
    // Only the focus variables' masks are counted, and a repeated classing
    // once (few whole numbers give few).
    w.maskAt.resize(static_cast<std::size_t>(v1 - v0) * s.D);
    if (repeats || focus < v1 - v0) {
      total = 0;
      w.gathered.clear();
      for (int v = v0; v < v1; ++v) {
        if (!s.walk.isFocus(v)) continue;
        const std::int32_t* rank = s.m.cutRank.data() + s.m.cutIndex(v, 0);
        const std::int32_t* firstOf = s.m.rankFirst.data() + s.m.cutIndex(v, 0);
        int* at = w.maskAt.data() + static_cast<std::size_t>(v - v0) * s.D;
        for (int d = 0; d < s.D; ++d) {
          const int same = firstOf[rank[d]];
          if (same < d) {
            at[d] = at[same];
            continue;
          }
          at[d] = total;
          w.gathered.insert(w.gathered.end(), s.m.of(v, d), s.m.of(v, d) + s.m.maskStride(v));
          total += s.m.masksOf(v);
        }
      }
      first = w.gathered.data();
    } else {
      for (int v = v0; v < v1; ++v) {
        for (int d = 0; d < s.D; ++d) {
          w.maskAt[static_cast<std::size_t>(v - v0) * s.D + d] = firstMask(v) + d * s.m.masksOf(v);
        }
      }
    }
    const int half = total / 2;
    const std::size_t z = columns;
    w.first.resize(static_cast<std::size_t>(std::max(half, 1)) * z);
    w.second.resize(w.first.size());
    // counted(i, q): mask i of the block against decision mask q.
    if (half > 0) {
      andCount(first, first + static_cast<std::size_t>(half) * words, half, shuffled.get(),
               static_cast<int>(z), words, w.first.data(), w.second.data());
    }
    std::vector<std::int32_t> lone;
    if (total % 2 == 1) {
      lone.resize(z);
      std::vector<std::int32_t> again(z);
      const std::uint64_t* last = first + static_cast<std::size_t>(total - 1) * words;
      andCount(last, last, 1, shuffled.get(), static_cast<int>(z), words, lone.data(),
               again.data());
    }
    const auto counted = [&](int i, std::size_t q) {
      if (i < half) return w.first[i * z + q];
      if (i < 2 * half) return w.second[(i - half) * z + q];
      return lone[q];
    };
    w.ones.resize(static_cast<std::size_t>(parts) * s.c);
    w.perCut.resize(s.D);
    for (int v = v0; v < v1; ++v) {
      if (!s.walk.isFocus(v)) continue;
      // A discretization of the same classes as an earlier one has its term.
      const std::int32_t* rank = s.m.cutRank.data() + s.m.cutIndex(v, 0);
      const std::int32_t* firstOf = s.m.rankFirst.data() + s.m.cutIndex(v, 0);
      for (int b = 0; b < count; ++b) {
        for (int d = 0; d < s.D; ++d) {
          const int first = firstOf[rank[d]];
          if (first < d) {
            w.perCut[d] = w.perCut[first];
            continue;
          }
          const int kept = s.m.masksOf(v);
          const int i0 = w.maskAt[static_cast<std::size_t>(v - v0) * s.D + d];
          for (int p = 0; p < parts; ++p) {
            std::int32_t* ones = w.ones.data() + static_cast<std::size_t>(p) * s.c;
            std::int32_t rest = masks.decisionCounts[p + 1];
            for (int k = 0; k < kept; ++k) {
              ones[k] = counted(i0 + k, static_cast<std::size_t>(b) * parts + p);
              rest -= ones[k];
            }
            ones[kept] = rest;
          }
          w.perCut[d] =
              singleTerm(s, v, s.m.allOf(v, d), w.ones.data(), s.c, false) - s.reducedTotal;
        }
        const double gain = withoutNoise(info, reduceGains(w.perCut.data(), s.D, how));
        // As the search's maxima, which start at 0.
        gains[static_cast<std::size_t>(b) * V + v] = std::max(gain, 0.0);
      }
    }
  };
  runUnits(job, stop, [](int) {}, run);
}

bool bitsShuffledPairs(const AlgInfo& info, const BitMasks& masks, PopcountPath path,
                       const int* decisions, int count, double* gains) {
  Search s = searchOf(info, masks, path);
  if (!searchable(s) || s.k != 2 || s.many() || count <= 0) return false;
  s.range = tupleRangeOf(info, s.walk);
  if (s.range.first != 0 || s.range.end != walkCountOf(s.walk)) return false;
  // The classings' terms as marginals are each decision's own (ShuffledPass).
  s.reducedCut.assign(static_cast<std::size_t>(s.V) * s.D, 0.0);
  fewClassingsOf(s);
  if (s.fewClassings.empty() ||
      std::find(s.fewClassings.begin(), s.fewClassings.end(), 0) != s.fewClassings.end()) {
    return false;
  }
  const int V = s.V, c = s.c, M = s.M, words = s.words;
  const std::size_t variables = static_cast<std::size_t>(V);
  const AndCountKernel andCount = andCountKernel(path);
  // Two classes and few discretizations: by rows, one a unit (see
  // searchShuffledRow). Otherwise units of a few first members, each with
  // its partners after it (only focus variables, unless it is one).
  const bool byRows = c == 2 && s.D <= kRowCuts;
  std::vector<int> rows;
  for (int v = 0; byRows && v < V; ++v) {
    if (s.walk.isFocus(v)) rows.push_back(v);
  }
  constexpr int kFirstMembers = 4;
  const int units = byRows ? static_cast<int>(rows.size()) : (V + kFirstMembers - 1) / kFirstMembers;
  const double pairs = static_cast<double>(walkCountOf(s.walk));
  const int D = s.D;
  std::unique_ptr<std::uint64_t[], AlignedRelease> byCut;
  std::vector<std::uint8_t> classingOf;
  if (byRows) {
    allocating("the masks of every discretization in turn", 8.0 * D * V * words, [&] {
      void* memory = alignedAllocate(static_cast<std::size_t>(D) * V * words * 8, 64);
      if (!memory) throw std::bad_alloc();
      byCut.reset(static_cast<std::uint64_t*>(memory));
      classingOf.assign(static_cast<std::size_t>(V) * D, 0);
    });
    for (int v = 0; v < V; ++v) {
      const Classing* cv = s.classingsOf(v);
      for (int i = 0; i < s.fewClassings[v]; ++i) {
        for (std::uint64_t set = cv[i].set; set; set &= set - 1) {
          classingOf[static_cast<std::size_t>(v) * D + __builtin_ctzll(set)] =
              static_cast<std::uint8_t>(i);
        }
      }
      for (int d = 0; d < D; ++d) {
        std::copy_n(s.m.of(v, d), words, byCut.get() + (static_cast<std::size_t>(d) * V + v) * words);
      }
    }
  }
  for (int from = 0; from < count; from += kShuffledPairPass) {
    ShuffledPass pass;
    pass.andCount = andCount;
    pass.decisions = std::min(kShuffledPairPass, count - from);
    const int columns = pass.decisions + 1;
    const auto shuffled =
        shuffledDecisionMasks(masks, decisions + static_cast<std::size_t>(from) * masks.objects,
                              pass.decisions);
    const std::size_t classings = static_cast<std::size_t>(pass.decisions) * V * kFewClassings;
    allocating("the counts of the classings in the shuffled decisions",
               classings * (4.0 * c + 8.0) + 8.0 * columns * words, [&] {
                 pass.classOnes.assign(classings * c, 0);
                 pass.marginal.assign(classings, 0.0);
                 void* memory =
                     alignedAllocate(static_cast<std::size_t>(columns) * words * 8, 64);
                 if (!memory) throw std::bad_alloc();
                 pass.against.reset(static_cast<std::uint64_t*>(memory));
               });
    pass.byCut = byCut.get();
    pass.classingOf = classingOf.data();
    std::copy_n(masks.filled.data(), words, pass.against.get());
    std::copy_n(shuffled.get(), static_cast<std::size_t>(pass.decisions) * words,
                pass.against.get() + words);
    // Each classing's objects of decision 1 per class, and its marginal term.
    std::vector<std::int32_t> counted(static_cast<std::size_t>(M) * pass.decisions),
        again(counted.size());
    for (int v = 0; v < V; ++v) {
      const Classing* cv = s.classingsOf(v);
      for (int i = 0; i < s.fewClassings[v]; ++i) {
        const int d = cv[i].first;
        andCount(s.m.of(v, d), s.m.of(v, d), M, shuffled.get(), pass.decisions, words,
                 counted.data(), again.data());
        for (int r = 0; r < pass.decisions; ++r) {
          std::int32_t* ones = &pass.classOnes[pass.at(v, i, r) * c];
          std::int32_t rest = masks.c1;
          for (int k = 0; k < M; ++k) rest -= ones[k] = counted[k * pass.decisions + r];
          ones[M] = rest;
          pass.marginal[pass.at(v, i, r)] = singleTerm(s, v, s.m.allOf(v, d), ones, c, true);
        }
      }
    }
    std::atomic<bool> stop{false};
    UnitJob job;
    const double work = pairs * (2.0 * words + pass.decisions * (words / 4.0 + 8.0 * c * c));
    job.threads = teamForWork(work);
    job.phases = {units};
    job.workPerThread = work / job.threads;
    std::vector<ShuffledWorker> workers(job.threads);
    const int batch = shuffledPairMasks(s);
    auto prepare = [&](int thread) {
      ShuffledWorker& w = workers[thread];
      allocating("the pairs of one thread in the shuffled decisions",
                 8.0 * pass.decisions * V + 8.0 * batch * (words + columns), [&] {
                   w.best.assign(static_cast<std::size_t>(pass.decisions) * V,
                                 -std::numeric_limits<double>::infinity());
                   void* memory = alignedAllocate(
                       static_cast<std::size_t>(batch) * words * 8, 64);
                   if (!memory) throw std::bad_alloc();
                   w.masks.reset(static_cast<std::uint64_t*>(memory));
                   w.firstCounts.assign(static_cast<std::size_t>(batch / 2) * columns, 0);
                   w.secondCounts.assign(w.firstCounts.size(), 0);
                   w.pairs.reserve(batch);
                   w.combos.reserve(batch);
                   if (!byRows) return;
                   void* row = alignedAllocate(static_cast<std::size_t>(columns) * words * 8, 64);
                   if (!row) throw std::bad_alloc();
                   w.row.reset(static_cast<std::uint64_t*>(row));
                   w.rowCounts.assign(static_cast<std::size_t>(D) * V * columns, 0);
                   w.rowUnused.assign(columns, 0);
                   w.rowTerms.assign(pass.decisions, 0.0);
                   w.totalA.assign(pass.decisions, 0.0);
                   w.totalB.assign(pass.decisions, 0.0);
                 });
    };
    auto run = [&](int thread, int, std::int64_t unit) {
      ShuffledWorker& w = workers[thread];
      if (byRows) {
        searchShuffledRow(s, pass, w, rows[static_cast<std::size_t>(unit)]);
        return;
      }
      const int a0 = static_cast<int>(unit) * kFirstMembers;
      for (int a = a0; a < std::min(V, a0 + kFirstMembers); ++a) {
        const bool held = s.walk.isFocus(a);
        for (int b = s.walk.nextMember(held, a + 1); b < V; b = s.walk.nextMember(held, b + 1)) {
          addShuffledPair(s, pass, w, a, b);
        }
      }
      finishShuffledPairs(s, pass, w);
    };
    runUnits(job, stop, prepare, run);
    // As the search's maxima, which start at 0.
    for (int r = 0; r < pass.decisions; ++r) {
      double* out = gains + static_cast<std::size_t>(from + r) * variables;
      for (int v = 0; v < V; ++v) {
        double most = 0.0;
        for (const ShuffledWorker& w : workers) {
          const double gain = w.best[static_cast<std::size_t>(r) * V + v];
          if (gain > most) most = gain;
        }
        out[v] = most;
      }
    }
  }
  return true;
}

void BitsVORN(const AlgInfo& info, const DataFile& data, DiscretizationInfo cuts,
              VORNOutput& output) {
  BitMasks masks;
  // One variable at a time reads only the class counts.
  if (info.tupleSize == 1) {
    buildCutCounts(data, cuts, masks, info.decisionClasses);
  } else {
    buildBitMasks(data, cuts, masks, info.decisionClasses);
  }
  if (masks.missingValues && info.refuseMissing) throw ZelvoraError(kMissingValuesMessage);
  bitsSearch(info, masks, fastestPopcountPath(), output);
}

int bitsPairBlock(double pairMaskBytes) {
  const double fit = std::floor(kBitsPairBlockBytes / std::max(pairMaskBytes, 1.0));
  return static_cast<int>(std::clamp(fit, 1.0, static_cast<double>(kBitsMostPairBlock)));
}

double bitsFewPairBytes(double fewMost, double liveMost, double classes,
                        double constantClasses) {
  return 8.0 * fewMost * fewMost + liveMost * liveMost * (8.0 * classes * classes +
                                                          24.0 * constantClasses);
}

double bitsFewThreadBytes(int tupleSize, double variables, double classes, double live,
                          double words) {
  if (tupleSize != 3) return fewBatchBytes();
  // As fewCountEntries.
  const double perMask = live * live * (classes - 1) * (classes - 1);
  const double every = perMask * variables * live * (classes - 1);
  const double counts = every <= kFewCountsMost ? every : perMask * live * (classes - 1);
  return fewBatchBytes() + 8.0 * perMask * words + 8.0 * counts;
}

double bitsPairTableTuples(double variables, double discretizations, double parts,
                           double pairCells) {
  const double pairs = variables * (variables - 1) / 2;
  const double bytes = discretizations * (4.0 * (1 + parts) * pairCells + 8.0 * pairs);
  return bytes <= kBitsPairTableBytes ? 4 * pairs : 0;
}

// An entry costs about what a cell's three reads do, and each cell read
// from the table saves two of them; the walk's cells are counted as if
// every discretization were its own, which repeated cuts make fewer, hence
// eight of them per entry. With pairs of two classes the three small
// tables stay in the nearest cache and the table's reads cost more than
// they save.
double bitsCellTableBytes(double objects, double tuples, int tupleSize, int classes, int parts,
                          double discretizations) {
  const double entries = static_cast<double>(cellTableSize(static_cast<std::int64_t>(objects)));
  const double cells = std::pow(static_cast<double>(classes), tupleSize);
  const bool pays = tupleSize >= 2 && parts == 1 && (tupleSize == 3 || classes > 2) &&
                    tuples * discretizations * cells >= 8.0 * entries;
  return pays && 8.0 * entries <= 8.0 * (1 << 20) ? 8.0 * entries : 0.0;
}

bool bitsFocusPairsPay(double variables, double discretizations, double parts, double classes,
                       double focusVariables, double tuples) {
  const double pairs = focusVariables * variables;
  const double bytes = pairs * discretizations * (4.0 * (1 + parts) * classes * classes + 8.0);
  return bytes <= kBitsFocusPairBytes && tuples >= 4 * pairs;
}

}  // namespace zelvora
