#pragma once

#include <cstdint>
#include <vector>

#include "core/VarsTuple.h"

namespace zelvora {

// Result kinds; the host passes them as plain ints, so every int is valid.
enum VORNOutputType : int { MaxIGs = 0, GainTuples = 1 };

// One reported member: its gain and all members of its tuple. Gains are held
// as doubles: float gains convert exactly, and exact gains keep their digits.
struct VORNTuple {
  int variable;
  double ig;
  std::vector<int> vars;
  VORNTuple(int variable, double ig, std::vector<int>&& vars);
  void Print() const;
};

// Collects per-variable maxima (MaxIGs) or reported tuples (GainTuples).
struct VORNOutput {
  std::vector<double> maxIGs;     // MaxIGs only: one entry per variable
  std::vector<VORNTuple> tuples;  // GainTuples only: in order of addition
  VORNOutputType type;
  // GainTuples only: the members that passed the threshold, also those left
  // out when a search keeps only its best rows (AlgInfo::maxRows).
  std::int64_t passed = 0;

  VORNOutput(VORNOutputType type, int variables);
  VORNOutput(const VORNOutput&) = delete;
  VORNOutput& operator=(const VORNOutput&) = delete;

  void UpdateMaxIG(int variable, double gain) {
    if (gain > maxIGs[variable]) maxIGs[variable] = gain;
  }
  void AddTuple(int variable, double gain, const VarsTuple& tuple);
  void Print() const;
  void CopyMaxIGsAsDouble(double* out) const;
};

}  // namespace zelvora
