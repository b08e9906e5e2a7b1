#pragma once

namespace quivra_desktop_lib::support {

// Overwrites the calling thread's stack below the caller's frame, so nothing that the functions it
// called left there (text in short strings, local buffers, spilled registers) outlives the work.
// Call at the end of each unit of work that handled user text, on the thread that did it, and
// before such a thread ends. The pages beyond the nearest 64 KB are handed back to the
// kernel, so the cost does not grow with how deep the stack once went (the main thread, whose
// stack has no fixed end, is overwritten to a fixed depth instead). Any thread; never fails.
void wipe_stack_below() noexcept;

}  // namespace quivra_desktop_lib::support
