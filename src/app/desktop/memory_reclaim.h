#pragma once

namespace pathwick {

// Hands memory that the allocator keeps in reserve back to the system.
void return_free_memory_to_system();
// Every thread of the program allocates from one heap, set before main() and
// so before any thread starts: the tree's rows are read on the database
// thread and freed on the GUI thread, and in a heap of the database thread's
// own what a hide frees would not go back to the system.

}  // namespace pathwick
