#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Nesting depth of CountAllocations on this thread, or a mark that stays.
thread_local int t_counting = 0;
std::atomic<std::size_t> g_allocations{0};

void* countedAllocation(std::size_t size) {
  if (t_counting > 0)
    g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}

void* throwingAllocation(std::size_t size) {
  if (void* p = countedAllocation(size))
    return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
  return throwingAllocation(size);
}
void* operator new[](std::size_t size) {
  return throwingAllocation(size);
}
// The nothrow forms too (std::stable_sort's temporary buffer uses them): left to
// the run-time, they would allocate with its operator new and free with ours.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return countedAllocation(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return countedAllocation(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace rskavi_test {

CountAllocations::CountAllocations() : m_start(g_allocations.load()) {
  ++t_counting;
}

CountAllocations::~CountAllocations() {
  --t_counting;
}

std::size_t CountAllocations::count() const {
  return g_allocations.load() - m_start;
}

void countAllocationsOnThisThread() {
  t_counting = 1 << 20;
}

std::size_t countedAllocations() {
  return g_allocations.load();
}

}  // namespace rskavi_test
