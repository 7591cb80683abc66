/*
 * Keeps each replica's characters sorted by identifier, so every placement can use a binary
 * search. Local inserts build a path between the visible neighbours and insert at the sorted
 * position, and deletes only set the flag. A remote character is either inserted by its identifier
 * or merged into the copy already held. crdt_simulate_convergence runs two replicas through this
 * cycle and compares their texts.
 */
#include "office/crdt.hpp"

#include <algorithm>

#include "office/office_text.hpp"

namespace tarvo::office {

namespace {

constexpr uint32_t kCrdtMaxDigit = 4294967295U;
constexpr size_t kCrdtMaxDepth = 100;

// This needs characters in crdt_index_less order, and every insertion goes through this search to
// keep that order.
std::vector<CrdtChar>::iterator crdt_lower_bound(TextCrdt& replica, const FractionalIndex& id) {
    return std::lower_bound(replica.characters.begin(), replica.characters.end(), id,
                            [](const CrdtChar& c, const FractionalIndex& key) { return crdt_index_less(c.id, key); });
}

}  // namespace

bool crdt_index_less(const FractionalIndex& a, const FractionalIndex& b) {
    if (a.path != b.path) return a.path < b.path;
    return std::string_view(a.client_id) < std::string_view(b.client_id);
}

// At each depth, l is the left digit (0 past its end) and r the right digit (the maximum past its
// end). A gap of two or more ends the path at the midpoint; otherwise l is kept and the search
// goes one digit deeper. Left [3] and right [7] give [5]; left [5] and right [6] give [5,
// 2147483647].
std::vector<uint32_t> crdt_path_between(const std::vector<uint32_t>* left, const std::vector<uint32_t>* right) {
    std::vector<uint32_t> path;
    for (size_t depth = 0;; ++depth) {
        const uint64_t l = left != nullptr && depth < left->size() ? (*left)[depth] : 0;
        // Widening to 64 bits keeps l + 2 from overflowing.
        const uint64_t r = right != nullptr && depth < right->size() ? (*right)[depth] : kCrdtMaxDigit;
        if (r >= l + 2) {
            path.push_back(static_cast<uint32_t>(l + (r - l) / 2));
            return path;
        }
        path.push_back(static_cast<uint32_t>(l));
        if (depth == kCrdtMaxDepth) {
            path.push_back(50);
            return path;
        }
    }
}

CrdtChar crdt_insert_char(TextCrdt& replica, uint64_t index, char32_t character) {
    // An index past the end is clamped so that the character is appended
    // rather than placed where a neighbourless path happens to sort.
    const CrdtChar* left = nullptr;
    const CrdtChar* right = nullptr;
    uint64_t seen = 0;
    for (const CrdtChar& c : replica.characters) {
        if (c.is_deleted) continue;
        // left ends as the last visible character before the index and right as the one at it.
        // Tombstones are skipped, so the new path may sort among them.
        if (seen < index) left = &c;
        else {
            right = &c;
            break;
        }
        ++seen;
    }
    CrdtChar made;
    made.id.path = crdt_path_between(left != nullptr ? &left->id.path : nullptr,
                                     right != nullptr ? &right->id.path : nullptr);
    // The client id breaks the tie when two replicas pick the same path.
    made.id.client_id = replica.client_id;
    made.character = character;
    made.lamport = ++replica.clock.counter;
    replica.characters.insert(crdt_lower_bound(replica, made.id), made);
    return made;
}

void crdt_insert_text(TextCrdt& replica, uint64_t index, std::string_view text) {
    for (const char32_t c : decode_chars(text)) crdt_insert_char(replica, index++, c);
}

std::optional<CrdtChar> crdt_delete_at(TextCrdt& replica, uint64_t index) {
    uint64_t seen = 0;
    for (CrdtChar& c : replica.characters) {
        if (c.is_deleted) continue;
        if (seen++ == index) {
            ++replica.clock.counter;
            c.is_deleted = true;
            return c;
        }
    }
    return std::nullopt;
}

void crdt_apply_remote_char(TextCrdt& replica, CrdtChar operation) {
    // Lamport rule: the clock becomes one past the larger of the two clocks.
    replica.clock.counter = std::max(replica.clock.counter, operation.lamport) + 1;
    const auto at = crdt_lower_bound(replica, operation.id);
    // Neither being less means the identifier is already held. The deleted flag can only be set
    // here, never cleared, and the stored character is kept.
    if (at != replica.characters.end() && !crdt_index_less(operation.id, at->id)) {
        if (operation.is_deleted) at->is_deleted = true;
        return;
    }
    replica.characters.insert(at, std::move(operation));
}

void crdt_visible_text(const std::vector<CrdtChar>& characters, std::string& out) {
    std::u32string chars;
    for (const CrdtChar& c : characters) {
        if (!c.is_deleted) chars += c.character;
    }
    out += encode_chars(chars);
}

ConvergenceReport crdt_simulate_convergence(std::string_view base_text, const CrdtEdit& edit_a,
                                            const CrdtEdit& edit_b) {
    TextCrdt a;
    a.client_id = "peer-alpha";
    TextCrdt b;
    b.client_id = "peer-beta";
    if (!base_text.empty()) {
        crdt_insert_text(a, 0, base_text);
        for (const CrdtChar& c : a.characters) crdt_apply_remote_char(b, c);
    }
    crdt_insert_text(a, edit_a.position, edit_a.text);
    crdt_insert_text(b, edit_b.position, edit_b.text);
    ConvergenceReport report;
    crdt_visible_text(a.characters, report.peer_a_initial);
    crdt_visible_text(b.characters, report.peer_b_initial);
    // The snapshots include the shared base, which the other side finds already held, and
    // total_ops_exchanged still counts it: base "ab" with edits "x" and "y" gives 3 + 3 = 6.
    const std::vector<CrdtChar> ops_a = a.characters;
    const std::vector<CrdtChar> ops_b = b.characters;
    for (const CrdtChar& c : ops_b) crdt_apply_remote_char(a, c);
    for (const CrdtChar& c : ops_a) crdt_apply_remote_char(b, c);
    crdt_visible_text(a.characters, report.peer_a_converged);
    crdt_visible_text(b.characters, report.peer_b_converged);
    report.total_ops_exchanged = ops_a.size() + ops_b.size();
    report.causal_lamport_clock = std::max(a.clock.counter, b.clock.counter);
    report.converged = report.peer_a_converged == report.peer_b_converged;
    return report;
}

}  // namespace tarvo::office
