#include "core/Counter.h"

#include <cmath>
#include <cstring>

void reduceCounter(int thresholdCount, const float* counter, int tupleSize, float* out,
                   int member) {
  const int c = thresholdCount + 1;
  const int stride = powerCells(c, member - 1);
  const int total = powerCells(c, tupleSize);
  const int outCells = powerCells(c, tupleSize - 1);
  std::memset(out, 0, static_cast<std::size_t>(outCells) * sizeof(float));
  const int block = stride * c;
  for (int b = 0;; ++b) {
    const float* in = counter + static_cast<std::ptrdiff_t>(b) * block;
    float* o = out + static_cast<std::ptrdiff_t>(b) * stride;
    for (int i = 0; i < stride; ++i) {
      float s = o[i];
      for (int j = 0; j < c; ++j) s += in[j * stride + i];
      o[i] = s;
    }
    if (static_cast<long long>(b + 1) * block >= total) break;
  }
}

float informationGain(int cells, const float* counts0, const float* counts1) {
  float sum = 0.0f;
  for (int i = 0; i < cells; ++i) {
    const float a = counts0[i];
    const float b = counts1[i];
    const float tot = a + b;
    if (a != 0.0f) sum += a * std::log2(a / tot);
    if (b != 0.0f) sum += b * std::log2(b / tot);
  }
  return sum;
}
