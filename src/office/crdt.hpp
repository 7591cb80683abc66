// A sequence CRDT for plain text: every character a replica has seen stays in
// its list, ordered by a position identifier that never changes, so replicas
// that exchange their characters in any order end with the same text.
// Deletion only marks a character; a Lamport clock counts operations.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::office {

struct LogicalClock {
    uint64_t counter = 0;
};

// Ordered by path digit by digit (a proper prefix first), then by client id
// byte by byte.
struct FractionalIndex {
    std::vector<uint32_t> path;
    std::string client_id;
};

bool crdt_index_less(const FractionalIndex& a, const FractionalIndex& b);

struct CrdtChar {
    FractionalIndex id;
    char32_t character = 0;
    bool is_deleted = false;
    uint64_t lamport = 0;
};

struct TextCrdt {
    std::string client_id;
    LogicalClock clock;
    std::vector<CrdtChar> characters;  // ascending identifier order, tombstones included
};

struct ConvergenceReport {
    std::string peer_a_initial;
    std::string peer_b_initial;
    std::string peer_a_converged;
    std::string peer_b_converged;
    uint64_t total_ops_exchanged = 0;
    uint64_t causal_lamport_clock = 0;
    bool converged = false;
};

struct CrdtEdit {
    uint64_t position = 0;
    std::string text;
};

// A path strictly between the two neighbours' paths (absent: the start or the
// end of the text); never ends in the digit 0.
std::vector<uint32_t> crdt_path_between(const std::vector<uint32_t>* left, const std::vector<uint32_t>* right);

// Makes the character visible character number `index` (an index past the
// visible length appends) and returns the operation to send.
CrdtChar crdt_insert_char(TextCrdt& replica, uint64_t index, char32_t character);
// The characters of the text at consecutive visible indices from `index`.
void crdt_insert_text(TextCrdt& replica, uint64_t index, std::string_view text);
// Marks visible character number `index`; absent (clock unchanged) when there
// is none.
std::optional<CrdtChar> crdt_delete_at(TextCrdt& replica, uint64_t index);
void crdt_apply_remote_char(TextCrdt& replica, CrdtChar operation);

// Appends the characters that are not tombstones.
void crdt_visible_text(const std::vector<CrdtChar>& characters, std::string& out);

// Two replicas "peer-alpha" and "peer-beta" share the base text, edit it
// concurrently and exchange every character.
ConvergenceReport crdt_simulate_convergence(std::string_view base_text, const CrdtEdit& edit_a,
                                            const CrdtEdit& edit_b);

}  // namespace tarvo::office
