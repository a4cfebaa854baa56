#pragma once

#include "data/DataFile.h"
#include "driver/AlgInfo.h"
#include "output/VORNOutput.h"

namespace zelvora {

// Implementation 0: the exhaustive tuple search, one discretization at a time.
void ScalarVORN(AlgInfo info, DiscretizedFile* file, VORNOutput& output);

// The tuple loop; c0 and c1 count the objects of decision 0 and 1.
void vorn_scheme(AlgInfo info, DiscretizedFile* file, VORNOutput& output, int c0, int c1);

}  // namespace zelvora
