// The test binary's operator new, counting what it holds for testing/heap.hpp. Each block
// carries its size in front of it; the aligned forms are left to the library.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "library_client/testing/heap.hpp"

namespace {

constexpr std::size_t kFront = alignof(std::max_align_t);

std::atomic<std::size_t> g_held{0};
std::atomic<std::size_t> g_peak{0};
std::atomic<std::size_t> g_largest{0};

void raise_to(std::atomic<std::size_t>& mark, std::size_t value) {
  std::size_t seen = mark.load(std::memory_order_relaxed);
  while (seen < value && !mark.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
  }
}

void* counted(std::size_t n) noexcept {
  void* block = std::malloc(n + kFront);
  if (block == nullptr) return nullptr;
  *static_cast<std::size_t*>(block) = n;
  raise_to(g_peak, g_held.fetch_add(n, std::memory_order_relaxed) + n);
  raise_to(g_largest, n);
  return static_cast<char*>(block) + kFront;
}

void* counted_or_throw(std::size_t n) {
  void* p = counted(n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void uncounted(void* p) noexcept {
  if (p == nullptr) return;
  void* block = static_cast<char*>(p) - kFront;
  g_held.fetch_sub(*static_cast<std::size_t*>(block), std::memory_order_relaxed);
  std::free(block);
}

}  // namespace

void* operator new(std::size_t n) { return counted_or_throw(n); }
void* operator new[](std::size_t n) { return counted_or_throw(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { uncounted(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { uncounted(p); }

namespace library_client::testing::heap {

std::size_t held() { return g_held.load(std::memory_order_relaxed); }
std::size_t peak() { return g_peak.load(std::memory_order_relaxed); }
std::size_t largest() { return g_largest.load(std::memory_order_relaxed); }
void reset() {
  g_peak.store(held(), std::memory_order_relaxed);
  g_largest.store(0, std::memory_order_relaxed);
}

}  // namespace library_client::testing::heap

namespace {

TEST(CountedHeap, SeesABlockWhileItIsHeldAndAfter) {
  library_client::testing::heap::reset();
  const std::size_t before = library_client::testing::heap::held();
  {
    std::vector<char> block(3 << 20);
    EXPECT_GE(library_client::testing::heap::held(), before + (3 << 20));
  }
  EXPECT_LT(library_client::testing::heap::held(), before + (1 << 20));
  EXPECT_GE(library_client::testing::heap::peak(), before + (3 << 20));
  EXPECT_GE(library_client::testing::heap::largest(), std::size_t{3} << 20);
}

}  // namespace
