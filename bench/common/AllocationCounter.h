#pragma once
#include <cstddef>

// Calls of the global operator new since the start of the process (all forms).
std::size_t AllocationCount();
