#include "core/TupleReport.h"

#include <algorithm>
#include <utility>

namespace zelvora {

namespace {

bool earlier(const ReportRow& a, const ReportRow& b) {
  return a.tuple != b.tuple ? a.tuple < b.tuple : a.member < b.member;
}

// Whether a row of this gain and place ranks before row b.
bool ranksBefore(double gain, TupleNumber tuple, int member, const ReportRow& b) {
  if (gain != b.row.ig) return gain > b.row.ig;
  return tuple != b.tuple ? tuple < b.tuple : member < b.member;
}

bool better(const ReportRow& a, const ReportRow& b) {
  return ranksBefore(a.row.ig, a.tuple, a.member, b);
}

}  // namespace

void ThreadReport::add(TupleNumber tuple, int member, int variable, double gain,
                       const int* members, int k) {
  ++passed;
  if (limit == 0) return;
  const bool full = limit > 0 && static_cast<std::int64_t>(rows.size()) >= limit;
  if (full) {
    // Only a row better than the worst kept one enters, before any copy.
    if (!ranksBefore(gain, tuple, member, rows.front())) return;
    std::pop_heap(rows.begin(), rows.end(), better);
    rows.pop_back();
  }
  rows.push_back({tuple, member, VORNTuple(variable, gain, std::vector<int>(members, members + k))});
  if (limit > 0) std::push_heap(rows.begin(), rows.end(), better);
}

void mergeReports(std::vector<ThreadReport>& reports, std::int64_t limit, VORNOutput& output) {
  std::vector<ReportRow> all;
  std::size_t total = 0;
  std::int64_t passed = 0;
  for (const ThreadReport& r : reports) {
    total += r.rows.size();
    passed += r.passed;
  }
  all.reserve(total);
  for (ThreadReport& r : reports) {
    std::move(r.rows.begin(), r.rows.end(), std::back_inserter(all));
    r.rows.clear();
    r.rows.shrink_to_fit();
  }
  if (limit >= 0 && static_cast<std::int64_t>(all.size()) > limit) {
    std::nth_element(all.begin(), all.begin() + limit, all.end(), better);
    all.erase(all.begin() + limit, all.end());
  }
  std::sort(all.begin(), all.end(), earlier);
  output.tuples.reserve(output.tuples.size() + all.size());
  for (ReportRow& r : all) output.tuples.push_back(std::move(r.row));
  output.passed += passed;
}

}  // namespace zelvora
