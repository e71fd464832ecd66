// Counts the C++ heap allocations of a test program. A program that links
// rskavi_alloc_counter replaces the global operator new and delete (through
// malloc and free, so sanitizers still see matching pairs) and counts the
// allocations of the threads that count: the thread of a live
// CountAllocations, or one that called countAllocationsOnThisThread().
#ifndef RSKAVI_TEST_ALLOCATION_COUNTER_H
#define RSKAVI_TEST_ALLOCATION_COUNTER_H

#include <cstddef>

namespace rskavi_test {

// Counts this thread's allocations while it lives.
class CountAllocations {
 public:
  CountAllocations();
  ~CountAllocations();
  CountAllocations(const CountAllocations&) = delete;
  CountAllocations& operator=(const CountAllocations&) = delete;
  // Allocations counted (on any counting thread) since construction.
  std::size_t count() const;

 private:
  std::size_t m_start;
};

// From now on, every allocation of the calling thread counts (for a thread the
// test does not run itself, such as a receive thread, marked from a callback).
void countAllocationsOnThisThread();
// Allocations counted so far, on every counting thread.
std::size_t countedAllocations();

}  // namespace rskavi_test

#endif
