// Prefaulting through madvise(MADV_POPULATE_WRITE), Linux 5.14 and later;
// older kernels refuse the advice and the pages fault in as they are touched.
#include "office/page_prefault.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace tarvo::office {

void prefault_for_writing(const void* data, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    // Below a megabyte the faults cost less than the call.
    if (bytes < (size_t{1} << 20)) return;
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = reinterpret_cast<uintptr_t>(data);
    const uintptr_t start = (begin + page - 1) & ~(page - 1);
    const uintptr_t end = (begin + bytes) & ~(page - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace tarvo::office
