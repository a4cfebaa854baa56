#pragma once

namespace zelvora {

// Instruction-set extensions that a kernel may need, as bits of one mask.
enum ProcessorFeature : unsigned {
  kAVX = 1u << 0,
  kAVX2 = 1u << 1,
  kFMA = 1u << 2,
  kPOPCNT = 1u << 3,
  kAVX512F = 1u << 4,
  kAVX512VPOPCNTDQ = 1u << 5,
};

// Whether this processor has every feature of the mask (0: none needed). The
// one place where the library asks the processor.
bool processorHas(unsigned features);

}  // namespace zelvora
