// Allocation counter of the alloc_test executable, which replaces malloc,
// calloc, realloc, the aligned allocators and every global operator new with
// counting versions that hand on to glibc. Only allocations made while
// counting is on are counted; frees never are.
//
// LUAHOST_ALLOC_TRACE=1 in the environment writes a backtrace on standard
// error for every counted allocation (addresses resolve with addr2line, or
// by name: the executable is linked with -rdynamic).
#pragma once

namespace alloc_shim {

// Sets the count to zero and starts counting
void start();
// Stops counting and gives the number of allocations since start()
long stop();

} // namespace alloc_shim
