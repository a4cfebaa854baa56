#pragma once

#include <cstddef>
#include <vector>

#include "core/AlignedMemory.h"

namespace zelvora {

// Number of elements of a container shape; throws std::bad_array_new_length
// when a factor is negative or the product exceeds what an array can hold.
std::size_t elementCount(long long a, long long b, long long c = 1);

// Shape of the raw data.
struct DataFileInfo {
  int objects;
  int variables;
  DataFileInfo(int objects, int variables);
};

// How the array-taking DataFile constructor takes the host's values.
enum class ValueSource : int {
  NarrowedCopy = 0,  // a copy of every value rounded to float (the .C entry)
  ReadInPlace = 1,   // the host's doubles as they are, read without copying
};

// A column-compressed sparse matrix as the host holds it, read in place:
// variable v's stored values x[p[v] .. p[v + 1] - 1] lie in the 0-based rows
// i[...], and every other value is 0.
struct SparseColumns {
  const int* p = nullptr;
  const int* i = nullptr;
  const double* x = nullptr;
};

// Measurements (variable by variable) and decisions. Values are held as
// doubles; values narrowed to float keep exactly their float value, so both
// sources cut the same way when the host's values are floats. Sparse
// measurements are never expanded as a whole: each variable's values are
// expanded by valuesOf() when they are read.
struct DataFile {
  DataFileInfo info;
  const double* data = nullptr;  // `owned`, or the host's array; null when sparse
  std::vector<double> owned;
  SparseColumns sparse;  // set (p not null) for sparse measurements
  std::vector<int> decision;
  // Level count of each unordered variable, whose values are the codes
  // 0 .. levels - 1; 0 marks a variable cut by its order. Empty: every
  // variable is cut by its order.
  std::vector<int> levels;
  // Threshold count of each variable; empty: the discretization's for all.
  std::vector<int> thresholds;
  // Per variable, nonzero when its missing values (NaN) form a class of
  // their own, after its other classes; empty: none does.
  std::vector<unsigned char> missingClass;

  explicit DataFile(DataFileInfo info);
  DataFile(DataFileInfo info, const double* values, const int* decisions,
           ValueSource source = ValueSource::NarrowedCopy);
  // Sparse measurements, read in place as doubles.
  DataFile(DataFileInfo info, SparseColumns columns, const int* decisions);
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;

  void allocate();
  bool isSparse() const { return sparse.p != nullptr; }
  // A dense file's values of one variable (see valuesOf() for any file).
  const double* getV(int variable) const {
    return data + static_cast<std::ptrdiff_t>(variable) * info.objects;
  }
  // The values of one variable: a dense file's own, or a sparse file's
  // column expanded into `column`, which they stay in until it changes.
  const double* valuesOf(int variable, CountedVector<double>& column) const;
  // Whether any value, or any of one variable, is missing (NaN).
  bool anyMissing() const;
  bool anyMissingIn(int variable) const;
  int levelsOf(int variable) const {
    return levels.empty() ? 0 : levels[static_cast<std::size_t>(variable)];
  }
  int thresholdsOf(int variable, int common) const {
    return thresholds.empty() ? common : thresholds[static_cast<std::size_t>(variable)];
  }
  bool missingClassOf(int variable) const {
    return !missingClass.empty() && missingClass[static_cast<std::size_t>(variable)] != 0;
  }
  // Classes of the variable under `common` thresholds: its cut classes, or
  // its levels' groups, and the class of its missing values.
  int classCountOf(int variable, int common) const;
  // Whether every variable has the same class count under `common` thresholds.
  bool uniformClasses(int common) const;
};

// Shape of the discretized data.
struct DiscretizedFileInfo {
  int discretizationCount;
  int objects;
  int variables;
  DiscretizedFileInfo(int discretizationCount, int objects, int variables);
};

// Class indices: objects fastest, then discretizations, then variables.
// `data` and `decision` point into the two vectors once allocated.
struct DiscretizedFile {
  DiscretizedFileInfo info;
  CountedVector<int> classes;
  CountedVector<int> decisions;
  int* data = nullptr;
  int* decision = nullptr;

  explicit DiscretizedFile(DiscretizedFileInfo info);
  DiscretizedFile(const DiscretizedFile&) = delete;
  DiscretizedFile& operator=(const DiscretizedFile&) = delete;

  void allocate();
  int* getVD(int variable, int discretization) const {
    return data + (static_cast<std::ptrdiff_t>(variable) * info.discretizationCount +
                   discretization) * info.objects;
  }
  int c0() const;
  int c1() const;
};

}  // namespace zelvora
