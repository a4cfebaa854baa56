#include "vector/VectorVorn.h"

void AVXVorn(AlgInfo, DiscretizedFile*, VORNOutput&) {}
void AVX2Vorn(AlgInfo, DiscretizedFile*, VORNOutput&) {}
bool processorSupports(int) { return true; }
