#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "bits/CutKernels.h"
#include "core/AlignedMemory.h"
#include "data/DataFile.h"
#include "data/Discretization.h"

namespace zelvora {

// The classes of every (variable, discretization) as bit masks, 64 objects a
// word: one mask per class but the last, which is the complement of the
// others, plus the objects of every class and, for each decision class but
// class 0 (the complement of the others), its objects of every class. Each
// variable has masks and counts for its own classes only, one variable
// after another, so that a tuple of binary variables reads and counts as
// few masks beside a factor of many levels as without it.
//
// The masks hold the objects ordered by decision class, each class from a
// whole vector of words (kWordBlock) on: a mask's objects of decision class
// p + 1 are the words classWords(p), so that one popcount of a word range
// gives a cell's count of a class, the whole mask its count, and no mask of
// the decision enters the tuple kernels. Where only counts are built (no
// masks), every object keeps its own place.
struct BitMasks {
  int objects = 0;
  int variables = 0;
  int discretizations = 0;
  int classes = 0;  // the most classes of any variable
  int words = 0;    // per mask, a multiple of kWordBlock; bits of no object are 0
  int c0 = 0;       // objects of decision 0
  int c1 = 0;       // objects of decision 1
  int decisionClasses = 2;
  std::vector<int> decisionCounts;  // objects of each decision class
  std::vector<int> slot;             // object o's bit in every mask
  std::vector<int> classStart;       // the first word of each decision class, and `words`
  std::vector<std::uint64_t> filled;  // per word: the bits that hold an object
  std::unique_ptr<std::uint64_t[], AlignedRelease> masks;  // (v, d, class) masks from maskStart
  // The objects of decision 1, 2, ...: one mask per decision part.
  std::unique_ptr<std::uint64_t[], AlignedRelease> decision;
  CountedVector<std::int32_t> all;   // (v, d, class) at countIndex: objects of the class
  CountedVector<std::int32_t> ones;  // (part, v, d, class): the part's objects of the class
  // Discretizations of a variable that give the same classes: each (v, d)'s
  // number among the distinct classings of v, in order of first appearance,
  // and their count per variable. Empty: every discretization counts as
  // distinct.
  CountedVector<std::int32_t> cutRank;       // (v, d)
  CountedVector<std::int32_t> distinctCuts;  // v
  // The discretizations of each distinct classing (v, rank) as a set of
  // bits, cutSetWords() words from cutSetOf(v, rank), for the variables of
  // at most kMostSharedClassings classings (the others have no sets), and
  // the first discretization of each classing.
  CountedVector<std::uint64_t> cutSets;
  CountedVector<std::int64_t> cutSetStart;  // v: where its sets begin in cutSets, or -1
  CountedVector<std::int32_t> rankFirst;    // (v, rank)
  // The class that holds every object in classing (v, rank), or -1.
  CountedVector<std::int32_t> rankConstant;  // (v, rank)
  bool missingValues = false;        // some value is NaN (which passes no threshold)

  // Every variable's own class count (at most `classes`), and where its
  // masks (in words) and its class counts begin.
  std::vector<int> variableClasses;
  std::vector<std::size_t> maskStart, countStart;

  int classesOf(int v) const { return variableClasses[static_cast<std::size_t>(v)]; }
  // Whether every variable has `classes` classes.
  bool uniform() const {
    for (int c : variableClasses) {
      if (c != classes) return false;
    }
    return true;
  }
  // Masks of variable v per discretization, and their words.
  int masksOf(int v) const { return classesOf(v) - 1; }
  std::size_t maskStride(int v) const { return static_cast<std::size_t>(masksOf(v)) * words; }
  // Decision part p holds the objects of decision class p + 1.
  int decisionParts() const { return decisionClasses - 1; }
  WordRange classWords(int part) const { return {classStart[part + 1], classStart[part + 2]}; }
  const std::uint64_t* decisionOf(int part) const {
    return decision.get() + static_cast<std::size_t>(part) * words;
  }
  std::size_t cutIndex(int v, int d) const {
    return static_cast<std::size_t>(v) * discretizations + d;
  }
  // Where the class counts of variable v in discretization d begin.
  std::size_t countIndex(int v, int d) const {
    return countStart[static_cast<std::size_t>(v)] + static_cast<std::size_t>(d) * classesOf(v);
  }
  // The masksOf(v) masks of variable v in discretization d, one after another.
  const std::uint64_t* of(int v, int d) const {
    return masks.get() + maskStart[static_cast<std::size_t>(v)] + d * maskStride(v);
  }
  std::uint64_t* of(int v, int d) {
    return masks.get() + maskStart[static_cast<std::size_t>(v)] + d * maskStride(v);
  }
  const std::int32_t* allOf(int v, int d) const { return all.data() + countIndex(v, d); }
  const std::int32_t* onesOf(int v, int d, int part = 0) const {
    return ones.data() + static_cast<std::size_t>(part) * onesStride() + countIndex(v, d);
  }
  int cutSetWords() const { return (discretizations + 63) / 64; }
  bool hasCutSets(int v) const { return cutSetStart[v] >= 0; }
  const std::uint64_t* cutSetOf(int v, int rank) const {
    return cutSets.data() + cutSetStart[v] + static_cast<std::size_t>(rank) * cutSetWords();
  }
  std::size_t onesStride() const { return all.size(); }
};

// Whether every discretization of variable v leaves all the objects in one
// class: its gain is then 0 alone and in every tuple, whatever the decision.
inline bool oneClassEverywhere(const BitMasks& m, int v) {
  for (int d = 0; d < m.discretizations; ++d) {
    const std::int32_t* all = m.allOf(v, d);
    if (std::find(all, all + m.classesOf(v), m.objects) == all + m.classesOf(v)) return false;
  }
  return true;
}

// The most classings of a variable for which the search looks for repeated
// combinations: a variable of more repeats little, and its sets would take
// as much memory as its masks where there are many discretizations.
constexpr int kMostSharedClassings = 64;

// Numbers the distinct classings of variable v's discretizations (cutRank,
// distinctCuts, rankFirst, rankConstant), from masks already packed; the
// arrays are sized already.
void rankCuts(BitMasks& m, int v);

// The sets of discretizations of every classing (cutSets, cutSetStart),
// once every variable is ranked.
void collectCutSets(BitMasks& m);

// Words of one mask of `objects` objects, padded for whole vector loads.
int maskWords(int objects);

// Discretizes every variable of `data` and packs its classes into masks, one
// variable at a time through a scratch buffer of its discretizations, so that
// no array of all classes exists. Variables are shared out over threads;
// throws std::bad_alloc when memory is short. The decision's values are 0 ..
// decisionClasses - 1.
void buildBitMasks(const DataFile& data, DiscretizationInfo info, BitMasks& out,
                   int decisionClasses = 2);

// The class counts of every (variable, discretization), `all` and `ones`,
// without masks (`masks` stays empty): all that a search one variable at a
// time reads. An ordered variable is cut once for all its discretizations
// and its values counted in one pass, each by its rank among the distinct
// thresholds; sets `missingValues` when a value is NaN. `visit`, if set, is
// called with each variable on the thread that cuts it (below teamSize()),
// just before, so that another pass over its values reads them in cache.
using VariableVisit = std::function<void(int thread, int variable)>;
void buildCutCounts(const DataFile& data, DiscretizationInfo info, BitMasks& out,
                    int decisionClasses = 2, const VariableVisit& visit = VariableVisit());

// Where the class counts of one (variable, discretization) go: `classes`
// entries of all objects, and as many of each decision part's objects from
// ones + part * onesStride; the `parts` decision masks one after another.
struct CutCounts {
  const std::uint64_t* decision;
  int parts;
  std::int32_t* all;
  std::int32_t* ones;
  std::size_t onesStride;
};

// Values of the objects at their bits of the masks (words * 64 of them,
// `none` at the bits of no object).
template <class T>
void toSlots(const BitMasks& m, const T* byObject, T none, T* bySlot) {
  std::fill(bySlot, bySlot + static_cast<std::size_t>(m.words) * 64, none);
  for (int o = 0; o < m.objects; ++o) bySlot[m.slot[o]] = byObject[o];
}

// Packs the classes of one (variable, discretization), one per bit of the
// masks (words * 64 of them, -1 at the bits of no object), into `masks`
// (classes - 1 masks of `words` words) and counts them into `counts`.
void packClasses(const int* classOf, int objects, int classes, int words, std::uint64_t* masks,
                 const CutCounts& counts);

// Packs the classes that `thresholds` (classes - 1 of them) give the values
// of one (variable, discretization), one per bit of the masks (words * 64),
// into masks and counts, as packClasses; `filled` holds per word the bits of
// objects, the others' values are ignored.
void packCuts(const double* values, const double* thresholds, int objects, int classes, int words,
              const std::uint64_t* filled, std::uint64_t* masks, const CutCounts& counts);

// Puts `decision` (0 .. decisionClasses - 1, as many objects of each class
// as the masks' own decision) in place of the masks' decision: the class
// masks' bits moved to the order of the new decision (whose classes keep
// their words), its masks, and every class's objects of each decision part.
void replaceDecision(BitMasks& masks, const int* decision);

// Masks of classes already discretized (tests and benchmarks compare the
// engines on the same classes): thresholdCount + 1 classes for every
// variable, or each variable's own `variableClasses`.
void masksOfFile(const DiscretizedFile& file, int thresholdCount, BitMasks& out,
                 int decisionClasses = 2, const std::vector<int>& variableClasses = {});

}  // namespace zelvora
