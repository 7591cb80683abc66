// Large buffers the office writers are about to fill (the cells of a big
// import, the bytes of a package).  Their pages are asked for in one call
// instead of one fault each: on a virtual machine every first touch of a
// page traps, and for tens of megabytes the traps cost more than the work.
#pragma once

#include <cstddef>

namespace tarvo::office {

// Maps the whole pages inside [data, data + bytes) for writing, without
// changing their content.  A hint: nothing happens for a small range or
// where the system cannot do it.
void prefault_for_writing(const void* data, size_t bytes);

}  // namespace tarvo::office
