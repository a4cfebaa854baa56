/*
 * Gathers a search's gains in a form fixed at construction, either one maximum per variable or a
 * list of records, and prints whichever form the type selects.
 */
#include "output/VORNOutput.h"

#include <new>

#include "core/Host.h"

namespace zelvora {

VORNTuple::VORNTuple(int variable, double ig, std::vector<int>&& vars)
    : variable(variable), ig(ig), vars(std::move(vars)) {}

void VORNTuple::Print() const {
  hostPrint("%d:%f:", variable, ig);
  for (std::size_t i = 0; i < vars.size(); ++i) hostPrint(i == 0 ? "%d" : ",%d", vars[i]);
  hostPrint("\n");
}

VORNOutput::VORNOutput(VORNOutputType type, int variables) : type(type) {
  if (type == MaxIGs) {
    // Converted to assign's unsigned size, a negative count would become huge.
    if (variables < 0) throw std::bad_alloc();
    // Since maxima start at zero, a variable whose gains are all negative reports 0.
    maxIGs.assign(variables, 0.0);
  }
}

void VORNOutput::AddTuple(int variable, double gain, const VarsTuple& tuple) {
  tuples.emplace_back(variable, gain, std::vector<int>(tuple.begin(), tuple.end()));
}

void VORNOutput::Print() const {
  if (type == MaxIGs) {
    // A collector for no variables has no line to print.
    if (maxIGs.empty()) return;
    hostPrint("%f", maxIGs[0]);
    for (std::size_t v = 1; v < maxIGs.size(); ++v) {
      hostPrint("\t%f", maxIGs[v]);
    }
    hostPrint("\n");
  } else if (type == GainTuples) {
    for (const VORNTuple& t : tuples) t.Print();
  }
}

// Writes maxIGs.size() doubles, so out needs that much room; a GainTuples collector writes
// nothing.
void VORNOutput::CopyMaxIGsAsDouble(double* out) const {
  for (std::size_t v = 0; v < maxIGs.size(); ++v) out[v] = maxIGs[v];
}

}  // namespace zelvora
