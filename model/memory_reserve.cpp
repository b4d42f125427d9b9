#include "memory_reserve.h"

#include <atomic>
#include <cstddef>
#include <new>

namespace netrel {

namespace {

// Enough for the largest value a report destroys while it unwinds: the
// nesting of a JSON value is taken apart on a stack of its elements.
constexpr std::size_t kReserveBytes = 8 * 1024 * 1024;

std::atomic<char*> reserve{nullptr};

void give_back_reserve() {
    char* block = reserve.exchange(nullptr);
    delete[] block;
    throw std::bad_alloc();
}

}  // namespace

void reserve_memory_for_errors() {
    std::set_new_handler(give_back_reserve);
    if (reserve.load() != nullptr) return;
    char* block = new (std::nothrow) char[kReserveBytes];
    char* expected = nullptr;
    if (block != nullptr && !reserve.compare_exchange_strong(expected, block)) delete[] block;
}

}  // namespace netrel
