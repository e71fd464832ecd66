// Counts the C++ heap allocations of this test program while a
// CountAllocations object is alive (the program replaces the global
// operator new for that).
#ifndef ALLOCATION_COUNTER_H
#define ALLOCATION_COUNTER_H

#include <cstddef>

namespace interp_test {

class CountAllocations {
 public:
  CountAllocations();
  ~CountAllocations();
  CountAllocations(const CountAllocations&) = delete;
  CountAllocations& operator=(const CountAllocations&) = delete;
  // Allocations since construction.
  std::size_t count() const;

 private:
  std::size_t start_;
};

}  // namespace interp_test

#endif
