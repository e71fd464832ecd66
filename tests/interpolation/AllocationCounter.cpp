// Replaced global operator new/delete that count allocations while a
// CountAllocations window is open. They allocate through malloc and free
// through free, so sanitizers still see matching pairs.
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<int> windows{0};
std::atomic<std::size_t> allocations{0};

void* allocate(std::size_t size) {
  if (windows.load(std::memory_order_relaxed) > 0)
    allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

void* operator new(std::size_t size) {
  void* p = allocate(size);
  if (p == nullptr)
    throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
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

namespace interp_test {

CountAllocations::CountAllocations() : start_(allocations.load()) {
  windows.fetch_add(1);
}
CountAllocations::~CountAllocations() {
  windows.fetch_sub(1);
}
std::size_t CountAllocations::count() const {
  return allocations.load() - start_;
}

}  // namespace interp_test
