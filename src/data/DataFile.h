#pragma once

#include <cstddef>
#include <vector>

// Number of elements of a container shape; throws std::bad_array_new_length
// when a factor is negative or the product exceeds what an array can hold.
std::size_t elementCount(long long a, long long b, long long c = 1);

// Shape of the raw data.
struct DataFileInfo {
  int objects;
  int variables;
  DataFileInfo(int objects, int variables);
};

// Measurements narrowed to float (variable by variable) and decisions.
struct DataFile {
  DataFileInfo info;
  float* data = nullptr;
  int* decision = nullptr;

  explicit DataFile(DataFileInfo info);
  DataFile(DataFileInfo info, const double* values, const int* decisions);
  ~DataFile();
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;

  void allocate();
  float* getV(int variable) const {
    return data + static_cast<std::ptrdiff_t>(variable) * info.objects;
  }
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
  std::vector<int> classes;
  std::vector<int> decisions;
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
