/*
 * Checks how a DiscretizedFile is rearranged into blocks of W lanes. In the copy, one object's
 * values for W neighbouring discretizations lie side by side, followed by the next object, the
 * next block and then the next variable. Source entries hold their own positions, so a misplaced
 * value tells where it came from.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>

#include "vector/VectorDiscretizedFile.h"
#include "vector_fixtures.h"

using namespace zelvora;

namespace {

// A file whose entry i holds i, so that every copied entry names its source.
std::unique_ptr<DiscretizedFile> numberedFile(int D, int objects, int variables) {
  auto file = std::make_unique<DiscretizedFile>(DiscretizedFileInfo(D, objects, variables));
  file->allocate();
  std::iota(file->data, file->data + static_cast<std::ptrdiff_t>(D) * objects * variables, 0);
  for (int o = 0; o < objects; ++o) file->decision[o] = o % 3 == 0;
  return file;
}

// Checks every entry of the lane copy against its source; returns the copy.
template <int W>
std::unique_ptr<VectorDiscretizedFile<W>> checkedCopy(const DiscretizedFile& source) {
  auto copy = std::make_unique<VectorDiscretizedFile<W>>(source);
  // Integer division drops an incomplete block: D = 10 with W = 8 gives 1, and D = 3 gives 0,
  // which leaves the entry loops nothing to compare.
  const int B = source.info.discretizationCount / W;
  const int objects = source.info.objects;
  EXPECT_EQ(copy->blocks(), B);
  EXPECT_EQ(copy->info.discretizationCount, source.info.discretizationCount);
  EXPECT_EQ(copy->info.objects, objects);
  EXPECT_EQ(copy->info.variables, source.info.variables);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(copy->data) % (4 * W), 0u);
  for (int o = 0; o < objects; ++o) EXPECT_EQ(copy->decision[o], source.decision[o]);
  for (int v = 0; v < source.info.variables; ++v) {
    EXPECT_EQ(copy->block(v, 0), copy->data + static_cast<std::ptrdiff_t>(v) * B * W * objects);
    for (int j = 0; j < B; ++j) {
      for (int k = 0; k < objects; ++k) {
        for (int l = 0; l < W; ++l) {
          // For D = 8, W = 4 and 2 objects, v = 1, j = 1, k = 0, l = 3 reads copy entry 27, which
          // must hold source entry (8 + 7) * 2 = 30.
          EXPECT_EQ(copy->data[((v * B + j) * objects + k) * W + l], source.getVD(v, j * W + l)[k])
              << "W " << W << " variable " << v << " block " << j << " object " << k << " lane "
              << l;
        }
      }
    }
  }
  return copy;
}

TEST(VectorDiscretizedFile, ObjectsOfNeighbouringDiscretizationsBecomeAdjacent) {
  const auto source = numberedFile(8, 2, 2);
  const auto copy = checkedCopy<4>(*source);
  // Object 1, discretization 2, variable 1: source entry (1*8 + 2)*2 + 1.
  EXPECT_EQ(copy->data[((1 * 2 + 0) * 2 + 1) * 4 + 2], 21);
}

TEST(VectorDiscretizedFile, EveryShapeIsCopiedEntryByEntry) {
  struct Case {
    int D, objects, variables;
  };
  // 10 leaves a remainder at both widths, 12 only at 8 lanes; 7 fills one block of 4 but none of
  // 8. The last two have no objects or no variables.
  const Case cases[] = {{8, 2, 2}, {16, 5, 3}, {10, 4, 3}, {12, 3, 2},
                        {3, 4, 2}, {7, 2, 1},  {8, 0, 2},  {8, 3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "D " << c.D << " objects " << c.objects << " variables " << c.variables);
    const auto source = numberedFile(c.D, c.objects, c.variables);
    checkedCopy<4>(*source);
    checkedCopy<8>(*source);
  }
}

TEST(VectorDiscretizedFile, DiscretizationsPastTheLastWholeBlockAreAbsent) {
  const int objects = 3, variables = 2;
  const auto source = numberedFile(10, objects, variables);
  const auto copy = checkedCopy<8>(*source);
  ASSERT_EQ(copy->blocks(), 1);
  for (int i = 0; i < 8 * objects * variables; ++i) {
    const int value = copy->data[i];
    // Undoes the source numbering: value 50 gives 50 / 3 = 16, hence discretization 6 of variable
    // 1.
    const int discretization = value / objects % 10;
    EXPECT_LT(discretization, 8) << "entry " << i;
  }
}

}  // namespace
