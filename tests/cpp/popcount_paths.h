#pragma once

#include <initializer_list>
#include <iostream>
#include <vector>

#include "bits/Popcount.h"

// The popcount paths of `wanted` that this processor runs; each of the others
// is reported as skipped, not failed.
inline std::vector<zelvora::PopcountPath> popcountPathsHere(
    std::initializer_list<zelvora::PopcountPath> wanted) {
  std::vector<zelvora::PopcountPath> here;
  for (zelvora::PopcountPath path : wanted) {
    if (zelvora::popcountPathSupported(path)) {
      here.push_back(path);
    } else {
      std::cout << "[ SKIPPED  ] " << zelvora::popcountPathName(path)
                << ": not on this processor\n";
    }
  }
  return here;
}
