#pragma once
// Giving memory back to the system.

namespace platform {

// Returns the pages of freed heap memory to the system, so that what start-up needed only for a
// moment (decoded pictures, parsed files) does not stay resident for the whole session.
void ReturnFreedMemory();

} // namespace platform
