#pragma once

namespace netrel {

inline constexpr const char* kOutOfMemoryMessage = "Недостаточно памяти для выполнения команды";

// Sets a block of memory aside, once or again after it has been used: the
// first allocation that then fails gives the block back and fails itself
// (std::bad_alloc), so that the unwinding that follows, whose destructors
// may allocate, and the message the user is shown have memory to work with.
// Safe to call from any thread, and repeatedly.
void reserve_memory_for_errors();

}  // namespace netrel
