// `profile`: runs a program statement by statement, records each statement's
// result in an allocation model, looks for reference cycles in that model and
// prints a memory report.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

class Value;  // runtime/value.hpp

struct AllocationRecord {
    std::string type_name;
    uint64_t size = 0;
    std::vector<uint64_t> references;
};

struct ProfileSummary {
    // Bytes per type name, in the order the types were first recorded.
    std::vector<std::pair<std::string, uint64_t>> bytes_per_type;
    uint64_t current_bytes = 0;
    uint64_t objects = 0;
    uint64_t peak_bytes = 0;
    uint64_t cycles = 0;
};

// The model only grows: nothing is ever freed, so at the end the current size
// is also the peak.
class MemoryProfiler {
public:
    uint64_t track_allocation(const Value& value, uint64_t size);
    // Appends `to` to the references of `from`; nothing when `from` has no record.
    void add_reference(uint64_t from, uint64_t to);
    // Depth-first over the reference graph, records in id order; each cycle is
    // the slice of the search path from the id that closes it.
    std::vector<std::vector<uint64_t>> detect_cycles() const;
    ProfileSummary profile_summary() const;
    std::string render_profile_report() const;

private:
    std::map<uint64_t, AllocationRecord> allocations_;
    uint64_t next_id_ = 1;
    uint64_t current_bytes_ = 0;
    uint64_t peak_bytes_ = 0;
};

// The model's size estimate of one statement result.
uint64_t estimate_value_size(const Value& value);

// The whole command; returns the exit status.
int run_memory_profile(const std::string& path);

}  // namespace tarvo
