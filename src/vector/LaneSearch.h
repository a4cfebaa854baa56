#pragma once

// Everything that vector/LaneSearchBody.h uses, included by each lane width's
// file before its target region, so that the inline functions and library
// templates these define are compiled for any x86-64 processor; only what the
// region itself defines uses the wider instructions.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "core/AlignedMemory.h"
#include "core/Counter.h"
#include "core/TupleSearch.h"
#include "vector/LaneCode.h"
#include "vector/VectorDiscretizedFile.h"
