/*
 * Holds the raw measurements with their decisions, and the class indices that discretization
 * writes from them. Raw values are either owned here or read from the host's arrays, which must
 * then outlive the object, while decisions are copied by the constructors that take them. Readers
 * go through a pointer that is null until a dense constructor or an allocation sets it, and stays
 * null for sparse data. Array sizes go through one checked product, so an impossible shape throws
 * before memory is requested.
 */
#include "data/DataFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>

namespace zelvora {

std::size_t elementCount(long long a, long long b, long long c) {
  if (a < 0 || b < 0 || c < 0) throw std::bad_array_new_length();
  // Stay below the largest byte count an array of 8-byte elements may have.
  const long long limit = PTRDIFF_MAX / 8;
  long long n = a;
  for (long long f : {b, c}) {
    // Dividing the limit instead of multiplying first keeps the test itself from overflowing; a
    // zero factor skips the division and makes the count 0.
    if (f != 0 && n > limit / f) throw std::bad_array_new_length();
    n *= f;
  }
  return static_cast<std::size_t>(n);
}

DataFileInfo::DataFileInfo(int objects, int variables)
    : objects(objects), variables(variables) {}

DataFile::DataFile(DataFileInfo info) : info(info) {}

DataFile::DataFile(DataFileInfo info, const double* values, const int* decisions,
                   ValueSource source)
    : info(info) {
  // Computed for both sources, so a bad shape also throws when the values are read in place.
  const std::size_t n = elementCount(info.objects, info.variables);
  if (source == ValueSource::ReadInPlace) {
    data = values;
  } else {
    owned.resize(n);
    for (std::size_t i = 0; i < n; ++i) owned[i] = static_cast<float>(values[i]);
    data = owned.data();
  }
  decision.assign(decisions, decisions + elementCount(info.objects, 1));
}

DataFile::DataFile(DataFileInfo info, SparseColumns columns, const int* decisions)
    : info(info), sparse(columns) {
  decision.assign(decisions, decisions + elementCount(info.objects, 1));
}

const double* DataFile::valuesOf(int variable, CountedVector<double>& column) const {
  if (!isSparse()) return getV(variable);
  // Zeroing the whole column first clears what an earlier variable left in the reused buffer.
  column.assign(elementCount(info.objects, 1), 0.0);
  for (int k = sparse.p[variable]; k < sparse.p[variable + 1]; ++k) {
    column[static_cast<std::size_t>(sparse.i[k])] = sparse.x[k];
  }
  return column.data();
}

// Whether any of the values of variables [first, end) is missing; a sparse
// file's values that are not stored are zeros.
static bool anyMissingOf(const DataFile& file, int first, int end) {
  const auto nan = [](double x) { return std::isnan(x); };
  if (file.isSparse()) {
    const double* x = file.sparse.x;
    // Adjacent variables store their values back to back, so one scan covers the whole range.
    return std::any_of(x + file.sparse.p[first], x + file.sparse.p[end], nan);
  }
  const double* values = file.getV(first);
  return std::any_of(values, values + elementCount(file.info.objects, end - first), nan);
}

bool DataFile::anyMissing() const { return anyMissingOf(*this, 0, info.variables); }

bool DataFile::anyMissingIn(int variable) const {
  return anyMissingOf(*this, variable, variable + 1);
}

int DataFile::classCountOf(int variable, int common) const {
  const int t = std::max(thresholdsOf(variable, common), 0);
  const int levels = levelsOf(variable);
  // Levels cannot fill more groups than there are levels: with 3 thresholds, an ordered variable
  // has 4 classes and one of 2 levels has 2, or 3 with a missing class.
  const int cut = levels > 0 ? std::min(t + 1, levels) : t + 1;
  return cut + (missingClassOf(variable) ? 1 : 0);
}

bool DataFile::uniformClasses(int common) const {
  // Variable 0 is the reference, so a file with no variables or just one is uniform.
  for (int v = 1; v < info.variables; ++v) {
    if (classCountOf(v, common) != classCountOf(0, common)) return false;
  }
  return true;
}

void DataFile::allocate() {
  owned.resize(elementCount(info.objects, info.variables));
  decision.resize(elementCount(info.objects, 1));
  // Set after the resize, which may move the storage.
  data = owned.data();
}

DiscretizedFileInfo::DiscretizedFileInfo(int discretizationCount, int objects,
                                         int variables)
    : discretizationCount(discretizationCount), objects(objects), variables(variables) {}

DiscretizedFile::DiscretizedFile(DiscretizedFileInfo info) : info(info) {}

// Sized before the views are set, so a failed allocation leaves both null.
void DiscretizedFile::allocate() {
  classes.resize(elementCount(info.discretizationCount, info.objects, info.variables));
  decisions.resize(elementCount(info.objects, 1));
  data = classes.data();
  decision = decisions.data();
}

static int countDecision(const int* decision, int objects, int value) {
  int n = 0;
  // Decisions other than 0 and 1 enter neither c0() nor c1().
  for (int o = 0; o < objects; ++o) n += decision[o] == value;
  return n;
}

int DiscretizedFile::c0() const { return countDecision(decision, info.objects, 0); }
int DiscretizedFile::c1() const { return countDecision(decision, info.objects, 1); }

}  // namespace zelvora
