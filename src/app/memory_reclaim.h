#pragma once

namespace pathwick {

// Hands memory that the allocator keeps in reserve back to the system.
void return_free_memory_to_system();

}  // namespace pathwick
