/*
 * Collects reported rows per thread, then merges them into one output. While a report is limited,
 * add() keeps its keys as a heap ordered by `better`, which puts the worst kept row at the front.
 * mergeReports() ranks the keys of all threads to choose the rows, then sorts them by walk
 * position.
 */
#include "core/TupleReport.h"

#include <algorithm>

#include "core/Error.h"

namespace zelvora {

namespace {

bool earlier(const ReportKey& a, const ReportKey& b) {
  return a.tuple != b.tuple ? a.tuple < b.tuple : a.member < b.member;
}

// Whether row a ranks before row b.
bool better(const ReportKey& a, const ReportKey& b) {
  return a.gain != b.gain ? a.gain > b.gain : earlier(a, b);
}

}  // namespace

void ThreadReport::add(TupleNumber tuple, int member, int variable, double gain,
                       const int* tupleMembers, int k) {
  // Counted before the limit applies, so a limit of 0 still yields the number of passing rows.
  ++passed;
  if (limit == 0) return;
  ReportKey row{gain, tuple, member, variable, keys.size(), 0};
  if (limit > 0 && static_cast<std::int64_t>(keys.size()) >= limit) {
    // Only a row better than the worst kept one enters, in the worst's slot.
    if (!better(row, keys.front())) return;
    std::pop_heap(keys.begin(), keys.end(), better);
    // The new row takes over the evicted row's slot, so `members` does not grow: with k = 3, slot
    // 4 is overwritten at 12 to 14.
    row.slot = keys.back().slot;
    keys.back() = row;
  } else {
    // Growth doubles what is held; a report of every member (max_rows = Inf)
    // can outgrow memory.
    const double bytes =
        2.0 * (keys.capacity() * sizeof(ReportKey) + members.capacity() * sizeof(int));
    allocating("the rows of the tuple report", bytes, [&] {
      keys.push_back(row);
      members.resize(members.size() + k);
    });
  }
  std::copy(tupleMembers, tupleMembers + k, members.begin() + row.slot * k);
  if (limit > 0) std::push_heap(keys.begin(), keys.end(), better);
}

void mergeReports(std::vector<ThreadReport>& reports, std::int64_t limit, int k,
                  VORNOutput& output) {
  std::vector<ReportKey> all;
  std::int64_t passed = 0;
  std::size_t total = 0;
  for (const ThreadReport& r : reports) {
    total += r.keys.size();
    passed += r.passed;
  }
  all.reserve(total);
  for (std::size_t t = 0; t < reports.size(); ++t) {
    for (ReportKey key : reports[t].keys) {
      key.thread = t;
      all.push_back(key);
    }
    // Only the copied keys are freed; the member lists are still read through key.thread and
    // key.slot below.
    reports[t].keys = std::vector<ReportKey>();
  }
  if (limit >= 0 && static_cast<std::int64_t>(all.size()) > limit) {
    // Selection only parts the `limit` best rows from the rest, in no particular order, so the
    // sort by position must follow.
    std::nth_element(all.begin(), all.begin() + limit, all.end(), better);
    all.resize(static_cast<std::size_t>(limit));
  }
  std::sort(all.begin(), all.end(), earlier);
  output.tuples.reserve(output.tuples.size() + all.size());
  for (const ReportKey& key : all) {
    const int* first = reports[key.thread].members.data() + key.slot * k;
    output.tuples.emplace_back(key.variable, key.gain, std::vector<int>(first, first + k));
  }
  output.passed += passed;
}

}  // namespace zelvora
