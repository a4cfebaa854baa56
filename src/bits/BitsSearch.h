#pragma once

#include "bits/BitMasks.h"
#include "bits/CutKernels.h"
#include "bits/Popcount.h"
#include "data/DataFile.h"
#include "data/Discretization.h"
#include "driver/AlgInfo.h"
#include "output/VORNOutput.h"

namespace zelvora {

// The bit-sliced search: every tuple's contingency counts come from
// popcounts of ANDed class masks, 64 objects a word, and every x log2 x term
// from tables indexed by the integer count, in double precision. Tuple sizes
// 1 to 3; every discretization is searched.

// Largest tuple size and threshold count the engine handles.
constexpr int kBitsMaxTupleSize = 3;
constexpr int kBitsMaxThresholds = 7;

// Triples read the counts of all pairs from one table while it takes at most
// this many bytes (the engine's memory estimate counts it).
constexpr double kBitsPairTableBytes = 256.0 * (1 << 20);

// The fewest triples a 3D search must walk for the table of all pairs to pay
// off (four per pair), or 0 where the table would take more than
// kBitsPairTableBytes; `parts` are the decision classes past the first,
// `pairCells` the cells of every pair (each its members' classes
// multiplied) summed over the pairs. The search, its memory estimate and the
// time estimate all decide by it.
double bitsPairTableTuples(double variables, double discretizations, double parts,
                           double pairCells);

// Triples of binary and 0/1/2 measurements (variables of at most
// kBitsFewClassings distinct classings over the discretizations) beside
// the table of all pairs keep per pair of such variables blocks of
// bitsFewPairBytes bytes: the reduced terms of the fewMost^2 combinations
// of their classings, and for the liveMost^2 combinations of classings of
// more than one class the pair's tables and the terms of the triples with
// a member of one class (of constantClasses such classes). They do where
// the blocks take at most kBitsFewBlocksPerTable times the table's memory.
constexpr int kBitsFewClassings = 4;
constexpr double kBitsFewBlocksPerTable = 2;
double bitsFewPairBytes(double fewMost, double liveMost, double classes,
                        double constantClasses);
// The most bytes that one thread takes for tuples of such variables of
// `classes` classes, at most `live` classings of more than one class each,
// masks of `words` words.
double bitsFewThreadBytes(int tupleSize, double variables, double classes, double live,
                          double words);

// A focused 3D search without the table of all pairs keeps the pairs that
// hold a focus variable in a table of at most this many bytes (the engine's
// memory estimate counts it).
constexpr double kBitsFocusPairBytes = 64.0 * (1 << 20);

// Whether a focused 3D walk of `tuples` tuples keeps the pairs of its
// `focusVariables` focus variables: they fit in kBitsFocusPairBytes and the
// walk holds at least four tuples per such pair.
bool bitsFocusPairsPay(double variables, double discretizations, double parts, double classes,
                       double focusVariables, double tuples);

// Triples sweep the third members with several pairs (a, b) of one first
// member at once where the kernels count such triples together, at most as
// many as keep their ANDed masks, `pairMaskBytes` each, within
// kBitsPairBlockBytes (one pair where a single one takes more). A thread
// holds that many pairs' masks; the memory estimate counts them by it.
constexpr int kBitsMostPairBlock = kTripleBlockMost;
constexpr double kBitsPairBlockBytes = 64.0 * (1 << 10);
int bitsPairBlock(double pairMaskBytes);

// The bytes of the table of every cell's x log2 x terms that a search of
// `tuples` tuples of `tupleSize` members of `classes` classes each, of a
// decision of `parts` + 1 classes, builds, or 0 for none: tuples of two
// decision classes but pairs of two classes, where the walk has eight
// cells for each of the table's entries and the table takes at most 8 MB
// (a larger one leaves the caches less room). The search and its memory estimate
// both decide by it.
double bitsCellTableBytes(double objects, double tuples, int tupleSize, int classes, int parts,
                          double discretizations);

// Searches the masks with the given popcount path, on teamSize() threads, in
// one parallel region. Throws what a thread met first (AllocationFailure for
// memory) or Interrupted. With `oneLane` the path's kernels finish the cells
// one discretization at a time (the reference for its lane kernels).
void bitsSearch(const AlgInfo& info, const BitMasks& masks, PopcountPath path, VORNOutput& output,
                bool oneLane = false);

// The gains of every variable one at a time, as bitsSearch finds them,
// against each of `count` other decisions (a shuffled copy of the masks'
// own decision, count objects per decision, one after another), into
// gains[b * variables + v]: the masks, their counts and the x log2 x tables
// are shared, only the decision's masks are new. Variables outside the focus
// get 0. Throws ZelvoraError for a decision that holds other class counts
// than the masks' own.
void bitsShuffledSingles(const AlgInfo& info, const BitMasks& masks, PopcountPath path,
                         const int* decisions, int count, double* gains);

// The gains of every variable in pairs, as bitsSearch finds them with the
// masks' decision replaced by each of `count` others (as
// bitsShuffledSingles takes them), into gains[b * variables + v], without
// moving the masks: each pair's classes are ANDed once and counted against
// all the decisions. Only for masks whose variables all have few distinct
// classings (binary and 0/1/2 measurements, or few discretizations), one
// class count and two decision classes, over the whole walk: returns false
// otherwise, and writes nothing.
bool bitsShuffledPairs(const AlgInfo& info, const BitMasks& masks, PopcountPath path,
                       const int* decisions, int count, double* gains);

// Discretizes `data` straight into masks and searches them with the fastest
// popcount path of this processor.
void BitsVORN(const AlgInfo& info, const DataFile& data, DiscretizationInfo cuts,
              VORNOutput& output);

}  // namespace zelvora
