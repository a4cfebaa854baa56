#pragma once

namespace zelvora {

// Thread counts of the core's parallel regions.
//
// GNU OpenMP's pool of threads does not survive fork(): a child that opens a
// parallel region of more than one thread waits forever for threads that
// exist only in its parent. The core therefore notes a fork in a child
// handler and runs single-threaded in the child.

// The core never changes the OpenMP runtime's thread counts, which other
// OpenMP code in the same process (other R packages) reads: every region
// names its team with num_threads(teamSize()), read on the calling thread.

// Registers the fork handler (once). Cheap; called on the calling thread
// before the core opens a parallel region.
void prepareThreads();

// True in a process forked from one in which prepareThreads() ran.
bool inForkedChild();

// The most threads one region may ask for: the OpenMP thread limit
// (OMP_THREAD_LIMIT), no more than kThreadsPerProcessor per logical
// processor, and no more than addressSpaceThreads(), since each thread needs
// a stack and a counter of its own and the runtime ends the process when it
// cannot create one. 1 in a forked child, and when the runtime's threads
// would get a stack (OMP_STACKSIZE) below kMinThreadStackBytes: the core's
// deepest thread was measured to need between 16 and 32 KB, and the calling
// thread, which then does all the work, has the process's own stack.
constexpr int kThreadsPerProcessor = 4;
constexpr double kMinThreadStackBytes = 256.0 * 1024;
int threadLimit();

// Under an address-space limit (RLIMIT_AS, `ulimit -v`, as batch schedulers
// set it): the most threads whose stacks and malloc arenas fit in three
// quarters of the room left, counting the threads that exist already as
// free. A large number where there is no limit or it cannot be read
// (outside Linux).
// kArenaBytes is the address space each new thread was measured to take
// beyond its stack (glibc reserves a heap of 64 MB per arena, and a
// searching thread's arena grew to two).
constexpr double kArenaBytes = 128.0 * 1024 * 1024;
int addressSpaceThreads();

// The thread count when the caller names none: the library's default if one
// was set (setDefaultThreads), else the runtime's (OMP_NUM_THREADS, else
// every logical processor), within threadLimit().
int defaultThreads();

// Sets the library's default thread count (0: the runtime's) for calls that
// name none, the .C entry's included; returns the previous default.
int setDefaultThreads(int threads);

// The team of a region that the calling thread opens: the count of the
// innermost ThreadCountScope on this thread, else defaultThreads().
int teamSize();

// The team for a job of about `nanoseconds` of work in all: teamSize(), but
// no more threads than give each kWorkPerThread, so that a small job does
// not wait on threads that start late on a busy machine. A region's end
// waits for every thread of its team, even one that arrives after all the
// work is done: on a 15-core machine with other work running, an empty
// region of 15 threads was measured to take up to 9 ms (threads of the last
// region still spinning in the runtime took the cores), of 8 threads 0.5 ms;
// at a millisecond of work per thread, such a wait costs no more than the
// threads gain. On Windows it is always teamSize().
constexpr double kWorkPerThread = 1e6;
int teamForWork(double nanoseconds);

// Sets the team of the calling thread's regions for one call: `threads`, or
// defaultThreads() for 0, never above threadLimit(); restores the previous
// count when it goes out of scope, on error too.
struct ThreadCountScope {
  int previous;  // 0: no scope was open
  explicit ThreadCountScope(int threads);
  ~ThreadCountScope();
  ThreadCountScope(const ThreadCountScope&) = delete;
  ThreadCountScope& operator=(const ThreadCountScope&) = delete;
};

}  // namespace zelvora
