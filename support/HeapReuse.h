#pragma once

// A run frees its large work buffers (the line list's text, the line table,
// the diagnostic texts) and allocates them again for the next panel. When
// the C library hands each back to the system, every page of them faults in
// anew, which costs more than reading a list of thousands of lines. Called
// once at the start of a program: freed memory up to a bound is kept for
// reuse.
namespace HeapReuse {

void keepFreedMemory();

} // namespace HeapReuse
