// Each operation meets an expired entry in one fixed way: the reading ones
// remove it and answer as for a missing key, the creating ones reset it to
// their fresh value without expiry, SREM answers as missing and leaves it,
// SET and DEL never look.  Nothing sweeps in the background.
#include "zovizavav/cache/cache.hpp"

#include "zovizavav/cache/numbers.hpp"

#include <chrono>
#include <limits>

namespace tarvo::db {

namespace {

using EntryMap = decltype(CacheEntries::map);

// An entry expires at its expires_at second itself, not after it; an entry without expires_at
// never expires.
bool is_expired(const CacheEntry& e, uint64_t now) { return e.expires_at && now >= *e.expires_at; }

// The reading pattern: the entry's value of kind T, or none (missing, of
// another kind, or expired, which is then removed).
template <typename T>
T* read_slot(EntryMap& m, std::string_view key, uint64_t now) {
    auto it = m.find(key);
    if (it == m.end()) return nullptr;
    // Expired entries are erased here, so even a read can shrink the map.
    if (is_expired(it->second, now)) {
        m.erase(it);
        return nullptr;
    }
    // get_if gives null when a live entry holds another kind, and the entry stays in place.
    return std::get_if<T>(&it->second.value);
}

// The creating pattern: a missing key gets a fresh T, an expired one is
// reset to a fresh T without expiry; none when the key holds another kind.
template <typename T>
T* create_slot(EntryMap& m, std::string_view key, uint64_t now) {
    auto it = m.find(key);
    if (it == m.end()) {
        // A new entry holds a default-constructed T with no expiry.
        it = m.emplace(std::string(key), CacheEntry{CacheValue{std::in_place_type<T>}, std::nullopt}).first;
    } else if (is_expired(it->second, now)) {
        // Resetting in place keeps the map node but drops both the old value and its expiry.
        it->second.value.template emplace<T>();
        it->second.expires_at.reset();
    }
    // For a live key of another kind this is null and the entry is untouched; callers turn that
    // into false, 0 or an empty result.
    return std::get_if<T>(&it->second.value);
}

int64_t wrapping_add(int64_t a, int64_t b) {
    // Adding as unsigned wraps instead of overflowing a signed value: INT64_MAX plus 1 gives
    // INT64_MIN.
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

}  // namespace

uint64_t cache_now_secs() {
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
    // A clock before the epoch reads as 0.
    return secs < 0 ? 0 : static_cast<uint64_t>(secs);
}

CacheEngine cache_engine_new() {
    // Entries and channels sit behind shared pointers, so copies of one engine act on the same
    // data, and const methods can still change it.
    return CacheEngine{std::make_shared<CacheEntries>(), std::make_shared<CacheChannels>()};
}

void cache_subscriber_deliver(const CacheSubscriber& subscriber, std::string message) {
    // Only the subscriber's own queue lock is taken here; it is separate from the entries and
    // channels locks.
    std::lock_guard lock(subscriber.queue->lock);
    subscriber.queue->messages.push_back(std::move(message));
}

void CacheEngine::cache_set(std::string_view key, std::string_view value, std::optional<uint64_t> ttl) const {
    const uint64_t now = cache_now_secs();
    std::optional<uint64_t> expires;
    // A TTL is stored as an absolute second. No TTL means no expiry and clears any earlier one.
    if (ttl) expires = now + *ttl;
    std::unique_lock lock(entries->lock);
    auto it = entries->map.find(key);
    CacheEntry fresh{CacheValue{std::in_place_type<std::string>, value}, expires};
    // A previous value of any kind is overwritten.
    if (it == entries->map.end()) entries->map.emplace(std::string(key), std::move(fresh));
    else it->second = std::move(fresh);
}

std::optional<std::string> CacheEngine::cache_get(std::string_view key) const {
    const uint64_t now = cache_now_secs();
    std::unique_lock lock(entries->lock);
    auto it = entries->map.find(key);
    if (it == entries->map.end()) return std::nullopt;
    if (is_expired(it->second, now)) {
        entries->map.erase(it);
        return std::nullopt;
    }
    if (const auto* text = std::get_if<std::string>(&it->second.value)) return *text;
    // Integers written by INCR read back as decimal text; hashes, lists and sets give none and
    // stay in the map.
    if (const auto* n = std::get_if<int64_t>(&it->second.value)) return std::to_string(*n);
    return std::nullopt;
}

bool CacheEngine::cache_del(std::string_view key) const {
    std::unique_lock lock(entries->lock);
    auto it = entries->map.find(key);
    // An expired entry that has not been swept is still found and reported as deleted.
    if (it == entries->map.end()) return false;
    entries->map.erase(it);
    return true;
}

bool CacheEngine::cache_expire(std::string_view key, uint64_t seconds) const {
    const uint64_t now = cache_now_secs();
    std::unique_lock lock(entries->lock);
    auto it = entries->map.find(key);
    if (it == entries->map.end()) return false;
    if (is_expired(it->second, now)) {
        entries->map.erase(it);
        return false;
    }
    // Seconds 0 makes the entry expire at once, and the next read removes it.
    it->second.expires_at = now + seconds;
    return true;
}

int64_t CacheEngine::cache_ttl(std::string_view key) const {
    const uint64_t now = cache_now_secs();
    std::unique_lock lock(entries->lock);
    auto it = entries->map.find(key);
    if (it == entries->map.end()) return -2;
    // -1 means a key without expiry; -2 means a missing or expired key.
    if (!it->second.expires_at) return -1;
    // expires_at equal to now already counts as expired and is erased.
    if (*it->second.expires_at > now) {
        const uint64_t left = *it->second.expires_at - now;
        // Remaining seconds beyond the int64 range are clamped to its maximum.
        return left > uint64_t(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                     : static_cast<int64_t>(left);
    }
    entries->map.erase(it);
    return -2;
}

Result<int64_t, std::string> CacheEngine::cache_incr(std::string_view key, int64_t delta) const {
    const uint64_t now = cache_now_secs();
    std::unique_lock lock(entries->lock);
    auto it = entries->map.find(key);
    if (it == entries->map.end()) {
        // A missing or expired key counts as 0, so the result is delta itself.
        entries->map.emplace(std::string(key), CacheEntry{CacheValue{delta}, std::nullopt});
        return delta;
    }
    CacheEntry& e = it->second;
    if (is_expired(e, now)) {
        e.value = delta;
        e.expires_at.reset();
        return delta;
    }
    if (auto* n = std::get_if<int64_t>(&e.value)) {
        *n = wrapping_add(*n, delta);
        return *n;
    }
    // A text value is parsed and stored back as an integer, keeping its expiry. Text that fails to
    // parse leaves the entry unchanged.
    if (const auto* text = std::get_if<std::string>(&e.value)) {
        auto p = parse_i64_decimal(*text);
        if (p.is_err()) return Err(std::string("Nilai bukan integer"));
        const int64_t sum = wrapping_add(p.value(), delta);
        e.value = sum;
        return sum;
    }
    return Err(std::string("Tipe nilai tidak dapat di-increment"));
}

bool CacheEngine::cache_hset(std::string_view key, std::string_view field, std::string_view value) const {
    const uint64_t now = cache_now_secs();
    std::unique_lock lock(entries->lock);
    CacheHash* h = create_slot<CacheHash>(entries->map, key, now);
    if (!h) return false;
    auto it = h->find(field);
    if (it != h->end()) {
        // Overwriting an existing field returns false; true means a field was added.
        it->second.assign(value);
        return false;
    }
    h->emplace(std::string(field), std::string(value));
    return true;
}

std::optional<std::string> CacheEngine::cache_hget(std::string_view key, std::string_view field) const {
    const uint64_t now = cache_now_secs();
    std::unique_lock lock(entries->lock);
    const CacheHash* h = read_slot<CacheHash>(entries->map, key, now);
    if (!h) return std::nullopt;
    auto it = h->find(field);
    if (it == h->end()) return std::nullopt;
    return it->second;
}

CacheHash CacheEngine::cache_hgetall(std::string_view key) const {
    const uint64_t now = cache_now_secs();
    std::unique_lock lock(entries->lock);
    const CacheHash* h = read_slot<CacheHash>(entries->map, key, now);
    return h ? *h : CacheHash{};
}

uint64_t CacheEngine::cache_lpush(std::string_view key, std::string_view value) const {
    return push_end(key, value, true);
}

uint64_t CacheEngine::cache_rpush(std::string_view key, std::string_view value) const {
    return push_end(key, value, false);
}

uint64_t CacheEngine::push_end(std::string_view key, std::string_view value, bool front) const {
    const uint64_t now = cache_now_secs();
    std::unique_lock lock(entries->lock);
    CacheList* l = create_slot<CacheList>(entries->map, key, now);
    // 0 marks a key of another kind, since a successful push always leaves at least one element.
    if (!l) return 0;
    if (front) l->emplace_front(value);
    else l->emplace_back(value);
    return l->size();
}

std::optional<std::string> CacheEngine::cache_lpop(std::string_view key) const { return pop_end(key, true); }

std::optional<std::string> CacheEngine::cache_rpop(std::string_view key) const { return pop_end(key, false); }

std::optional<std::string> CacheEngine::pop_end(std::string_view key, bool front) const {
    const uint64_t now = cache_now_secs();
    std::unique_lock lock(entries->lock);
    CacheList* l = read_slot<CacheList>(entries->map, key, now);
    // A list emptied by pops stays in the map as an empty list.
    if (!l || l->empty()) return std::nullopt;
    std::string v = std::move(front ? l->front() : l->back());
    if (front) l->pop_front();
    else l->pop_back();
    return v;
}

std::vector<std::string> CacheEngine::cache_lrange(std::string_view key, int64_t start, int64_t stop) const {
    const uint64_t now = cache_now_secs();
    std::unique_lock lock(entries->lock);
    const CacheList* l = read_slot<CacheList>(entries->map, key, now);
    if (!l || l->empty()) return {};
    const int64_t n = static_cast<int64_t>(l->size());
    // Negative indices count from the end and are clamped to 0, and a start past the end gives
    // nothing. With 5 elements, start -2 and stop -1 become 3 and 4.
    if (start < 0) start = std::max<int64_t>(start + n, 0);
    else if (start >= n) return {};
    if (stop < 0) stop = std::max<int64_t>(stop + n, 0);
    else stop = std::min(stop, n - 1);
    if (stop < start) return {};
    return std::vector<std::string>(l->begin() + start, l->begin() + stop + 1);
}

bool CacheEngine::cache_sadd(std::string_view key, std::string_view member) const {
    const uint64_t now = cache_now_secs();
    std::unique_lock lock(entries->lock);
    CacheMemberSet* s = create_slot<CacheMemberSet>(entries->map, key, now);
    if (!s) return false;
    // True only when the member was not there already.
    return s->emplace(member).second;
}

std::vector<std::string> CacheEngine::cache_smembers(std::string_view key) const {
    const uint64_t now = cache_now_secs();
    std::unique_lock lock(entries->lock);
    const CacheMemberSet* s = read_slot<CacheMemberSet>(entries->map, key, now);
    if (!s) return {};
    // Members come out in the set's own iteration order.
    return std::vector<std::string>(s->begin(), s->end());
}

bool CacheEngine::cache_srem(std::string_view key, std::string_view member) const {
    const uint64_t now = cache_now_secs();
    std::unique_lock lock(entries->lock);
    auto it = entries->map.find(key);
    // Unlike the reading pattern, an expired entry is left in place and answered as missing.
    if (it == entries->map.end() || is_expired(it->second, now)) return false;
    auto* s = std::get_if<CacheMemberSet>(&it->second.value);
    if (!s) return false;
    auto m = s->find(member);
    if (m == s->end()) return false;
    s->erase(m);
    return true;
}

bool CacheEngine::cache_zadd(std::string_view key, int64_t score, std::string_view member) const {
    const uint64_t now = cache_now_secs();
    std::unique_lock lock(entries->lock);
    CacheSortedSet* z = create_slot<CacheSortedSet>(entries->map, key, now);
    if (!z) return false;
    // Members are grouped per score, and a member is refused only when it is already listed under
    // this same score.
    std::vector<std::string>& members = (*z)[score];
    for (const std::string& m : members)
        if (m == member) return false;
    members.emplace_back(member);
    return true;
}

std::vector<std::pair<std::string, int64_t>> CacheEngine::cache_zrange(std::string_view key, uint64_t start,
                                                                        uint64_t stop) const {
    const uint64_t now = cache_now_secs();
    std::unique_lock lock(entries->lock);
    const CacheSortedSet* z = read_slot<CacheSortedSet>(entries->map, key, now);
    if (!z) return {};
    std::vector<std::pair<std::string, int64_t>> all;
    // Flattened in the set's score order, with the members of one score in insertion order.
    for (const auto& [score, members] : *z)
        for (const std::string& m : members) all.emplace_back(m, score);
    uint64_t count = 1;
    // The count is inclusive. The UINT64_MAX test keeps stop - start + 1 from wrapping when start
    // is 0 and stop is UINT64_MAX.
    if (stop >= start) count = stop - start == UINT64_MAX ? UINT64_MAX : stop - start + 1;
    if (start >= all.size()) return {};
    // The end is clamped to the list: 5 members with start 1 and stop 10 give count 10 and end 5,
    // so members 1 to 4.
    const uint64_t end = start + std::min<uint64_t>(count, all.size() - start);
    return std::vector<std::pair<std::string, int64_t>>(std::make_move_iterator(all.begin() + start),
                                                        std::make_move_iterator(all.begin() + end));
}

uint64_t CacheEngine::cache_publish(std::string_view channel, std::string_view message) const {
    // Only a shared lock on channels is held, so publishers run alongside each other; each
    // delivery takes the subscriber's queue lock inside it.
    std::shared_lock lock(channels->lock);
    auto it = channels->map.find(channel);
    if (it == channels->map.end()) return 0;
    for (const auto& subscriber : it->second) cache_subscriber_deliver(*subscriber, std::string(message));
    // The count is of the channel's subscribers, each of which was handed the message.
    return it->second.size();
}

}  // namespace tarvo::db
