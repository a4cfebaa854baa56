#pragma once

#include <vector>

#include "driver/AlgInfo.h"
#include "output/VORNOutput.h"
#include "scalar/VarsTuple.h"

// Pieces of the tuple loop shared by the scalar and the vector searches.

// Pseudo-counts added to every cell of the decision-0 and decision-1 halves.
struct PseudoCounts {
  float zero;
  float one;
};
PseudoCounts pseudoCounts(float pseudoCount, int c0, int c1, int cells);

// The tuple's members that are focus variables (both lists ascending).
void focusMembersOf(const VarsTuple& tuple, const std::vector<int>& focusVars,
                    std::vector<int>& focusMembers);

// Feeds the reduced gains of one tuple to the collector.
void handOver(const AlgInfo& info, const VarsTuple& tuple, const float* memberGains,
              const std::vector<int>& focusMembers, VORNOutput& output);

// Polls the host for an interrupt every so much work; throws Interrupted.
struct InterruptPoll {
  double workSinceCheck = 0;
  void afterTuple(double work);
};

// Thrown on the calling thread when the user interrupts a search.
struct Interrupted {};

// Raised after a parallel region in which a worker could not allocate.
void throwIfAnyFailed(const std::vector<unsigned char>& failed);
