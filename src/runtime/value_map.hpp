// An insertion-ordered map from texts to values, kept small: the members sit
// in one vector, and the header is that vector plus one pointer.  A map of a
// few members (most records) has no hash index at all and is searched by
// comparing keys, which for short keys costs less than hashing them.  Past
// kLinearLimit members the map builds an open-addressing index of 32-bit
// positions, each stored with 32 bits of its key's hash so that a probe
// rarely compares keys.
//
// Erasing keeps the order of the remaining members (it shifts them down), as
// the language's maps always have.  Lookups take std::string_view and never
// allocate.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace tarvo {

namespace value_map_index {

// `pos` is the member's position plus one; 0 marks a free bucket.  The first
// bucket of an index holds its mask in `pos`; the table starts after it.
struct Bucket {
    uint32_t pos;
    uint32_t hash;
};

inline uint32_t mask_of(const Bucket* index) noexcept { return index[0].pos; }
inline Bucket* table_of(Bucket* index) noexcept { return index + 1; }
inline const Bucket* table_of(const Bucket* index) noexcept { return index + 1; }
// Linear probing stays short up to three quarters full.
inline bool over_load_limit(size_t members, size_t buckets) noexcept { return members * 4 > buckets * 3; }

// A zeroed index with room for `members` members below its load limit.
Bucket* make(size_t members);
Bucket* copy(const Bucket* index);
void destroy(Bucket* index) noexcept;
// Records member `pos` under `hash`, growing the index first when `members`
// (the count including the new one) passes the load limit.
void put(Bucket*& index, uint32_t hash, uint32_t pos, size_t members);
// Forgets the member in bucket `slot` (position `pos`) and moves every later
// position down by one, as the members themselves move.
void remove(Bucket* index, uint32_t slot, uint32_t pos, size_t members_before) noexcept;

}  // namespace value_map_index

template <class V, class Hash, class Alloc = std::allocator<std::pair<std::string, V>>>
class BasicValueMap {
public:
    using key_type = std::string;
    using mapped_type = V;
    using value_type = std::pair<std::string, V>;
    using values_container_type = std::vector<value_type, Alloc>;
    using size_type = size_t;
    using difference_type = std::ptrdiff_t;

    // Members up to this count are found by comparing keys, with no index.
    static constexpr size_t kLinearLimit = 8;

    template <bool Const>
    class Iter {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = BasicValueMap::value_type;
        using difference_type = std::ptrdiff_t;
        using pointer = const value_type*;
        using reference = const value_type&;

        Iter() noexcept = default;
        explicit Iter(value_type* p) noexcept : p_(p) {}
        template <bool C = Const, class = std::enable_if_t<C>>
        Iter(const Iter<false>& other) noexcept : p_(other.raw()) {}

        reference operator*() const noexcept { return *p_; }
        pointer operator->() const noexcept { return p_; }
        reference operator[](difference_type n) const noexcept { return p_[n]; }
        const std::string& key() const noexcept { return p_->first; }
        std::conditional_t<Const, const V&, V&> value() const noexcept { return p_->second; }

        Iter& operator++() noexcept { ++p_; return *this; }
        Iter operator++(int) noexcept { Iter t = *this; ++p_; return t; }
        Iter& operator--() noexcept { --p_; return *this; }
        Iter operator--(int) noexcept { Iter t = *this; --p_; return t; }
        Iter& operator+=(difference_type n) noexcept { p_ += n; return *this; }
        Iter& operator-=(difference_type n) noexcept { p_ -= n; return *this; }
        friend Iter operator+(Iter it, difference_type n) noexcept { return it += n; }
        friend Iter operator+(difference_type n, Iter it) noexcept { return it += n; }
        friend Iter operator-(Iter it, difference_type n) noexcept { return it -= n; }
        friend difference_type operator-(const Iter& a, const Iter& b) noexcept { return a.p_ - b.p_; }
        friend bool operator==(const Iter& a, const Iter& b) noexcept { return a.p_ == b.p_; }
        friend auto operator<=>(const Iter& a, const Iter& b) noexcept { return a.p_ <=> b.p_; }

        value_type* raw() const noexcept { return p_; }

    private:
        value_type* p_ = nullptr;
    };
    using iterator = Iter<false>;
    using const_iterator = Iter<true>;

    BasicValueMap() noexcept = default;
    BasicValueMap(std::initializer_list<value_type> init) {
        reserve(init.size());
        for (const value_type& e : init) insert(e);
    }
    // Takes over `members`, whose keys must all differ, without looking for
    // duplicates: for maps of a fixed shape that are made by the thousand.
    static BasicValueMap adopt_distinct(values_container_type&& members) {
        BasicValueMap m;
        m.entries_ = std::move(members);
        if (m.entries_.size() > kLinearLimit) m.build_index(m.entries_.size());
        return m;
    }
    BasicValueMap(const BasicValueMap& other)
        : entries_(other.entries_), index_(other.index_ ? value_map_index::copy(other.index_) : nullptr) {}
    BasicValueMap(BasicValueMap&& other) noexcept
        : entries_(std::move(other.entries_)), index_(std::exchange(other.index_, nullptr)) {}
    BasicValueMap& operator=(const BasicValueMap& other) {
        if (this != &other) {
            BasicValueMap copy(other);
            swap(copy);
        }
        return *this;
    }
    BasicValueMap& operator=(BasicValueMap&& other) noexcept {
        if (this != &other) {
            BasicValueMap gone(std::move(*this));
            swap(other);
        }
        return *this;
    }
    ~BasicValueMap() { value_map_index::destroy(index_); }

    void swap(BasicValueMap& other) noexcept {
        entries_.swap(other.entries_);
        std::swap(index_, other.index_);
    }
    friend void swap(BasicValueMap& a, BasicValueMap& b) noexcept { a.swap(b); }

    size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    iterator begin() noexcept { return iterator(entries_.data()); }
    iterator end() noexcept { return iterator(entries_.data() + entries_.size()); }
    const_iterator begin() const noexcept { return const_iterator(mut_data()); }
    const_iterator end() const noexcept { return const_iterator(mut_data() + entries_.size()); }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    const values_container_type& values_container() const noexcept { return entries_; }

    iterator nth(size_t i) noexcept { return begin() + static_cast<difference_type>(i); }
    const_iterator nth(size_t i) const noexcept { return begin() + static_cast<difference_type>(i); }
    const value_type& front() const noexcept { return entries_.front(); }
    const value_type& back() const noexcept { return entries_.back(); }

    void clear() noexcept {
        entries_.clear();
        value_map_index::destroy(std::exchange(index_, nullptr));
    }
    void reserve(size_t n) {
        entries_.reserve(n);
        if (n > kLinearLimit && index_ == nullptr) build_index(n);
    }

    iterator find(std::string_view key) noexcept { return at_position(locate(key)); }
    const_iterator find(std::string_view key) const noexcept { return at_position(locate(key)); }
    iterator find(std::string_view key, size_t hash) noexcept { return at_position(locate(key, hash)); }
    const_iterator find(std::string_view key, size_t hash) const noexcept { return at_position(locate(key, hash)); }
    bool contains(std::string_view key) const noexcept { return locate(key) != kAbsent; }
    bool contains(std::string_view key, size_t hash) const noexcept { return locate(key, hash) != kAbsent; }
    size_t count(std::string_view key) const noexcept { return contains(key) ? 1 : 0; }
    size_t count(std::string_view key, size_t hash) const noexcept { return contains(key, hash) ? 1 : 0; }

    V& at(std::string_view key) { return checked(locate(key)); }
    const V& at(std::string_view key) const { return const_cast<BasicValueMap*>(this)->checked(locate(key)); }

    V& operator[](std::string_view key) { return try_emplace(key).first.value(); }

    template <class K, class... Args>
    std::pair<iterator, bool> try_emplace(K&& key, Args&&... args) {
        const std::string_view k(key);
        if (index_ == nullptr) {
            const size_t found = find_linear(k);
            if (found != kAbsent) return {at_position(found), false};
            append_unindexed(std::string(std::forward<K>(key)), std::forward<Args>(args)...);
            return {std::prev(end()), true};
        }
        const size_t h = Hash{}(k);
        const uint32_t slot = probe(k, h);
        const uint32_t pos = value_map_index::table_of(index_)[slot].pos;
        if (pos != 0) return {at_position(pos - 1), false};
        append_indexed(std::string(std::forward<K>(key)), h, slot, std::forward<Args>(args)...);
        return {std::prev(end()), true};
    }
    template <class K, class M>
    std::pair<iterator, bool> insert_or_assign(K&& key, M&& value) {
        auto [it, added] = try_emplace(std::forward<K>(key), std::forward<M>(value));
        if (!added) it.value() = std::forward<M>(value);
        return {it, added};
    }
    template <class K, class M>
    std::pair<iterator, bool> emplace(K&& key, M&& value) {
        return try_emplace(std::forward<K>(key), std::forward<M>(value));
    }
    std::pair<iterator, bool> insert(const value_type& e) { return try_emplace(e.first, e.second); }
    std::pair<iterator, bool> insert(value_type&& e) { return try_emplace(std::move(e.first), std::move(e.second)); }

    size_t erase(std::string_view key) {
        const size_t pos = locate(key);
        if (pos == kAbsent) return 0;
        erase_at(pos);
        return 1;
    }
    iterator erase(const_iterator it) {
        const size_t pos = static_cast<size_t>(it.raw() - entries_.data());
        erase_at(pos);
        return at_position(pos);
    }
    iterator erase(iterator it) { return erase(const_iterator(it)); }
    void pop_back() { erase_at(entries_.size() - 1); }

private:
    static constexpr size_t kAbsent = static_cast<size_t>(-1);

    value_type* mut_data() const noexcept { return const_cast<value_type*>(entries_.data()); }
    iterator at_position(size_t pos) const noexcept {
        return iterator(mut_data() + (pos == kAbsent ? entries_.size() : pos));
    }
    V& checked(size_t pos) {
        if (pos == kAbsent) throw std::out_of_range("no such key in the map");
        return entries_[pos].second;
    }

    size_t find_linear(std::string_view key) const noexcept {
        const value_type* e = entries_.data();
        for (size_t i = 0, n = entries_.size(); i < n; ++i) {
            if (e[i].first.size() == key.size() && std::char_traits<char>::compare(e[i].first.data(), key.data(), key.size()) == 0) return i;
        }
        return kAbsent;
    }
    // The bucket holding `key`, or the free bucket where the probe ended.
    uint32_t probe(std::string_view key, size_t hash) const noexcept {
        const uint32_t mask = value_map_index::mask_of(index_);
        const value_map_index::Bucket* table = value_map_index::table_of(index_);
        const auto h = static_cast<uint32_t>(hash);
        for (uint32_t slot = h & mask;; slot = (slot + 1) & mask) {
            const value_map_index::Bucket& b = table[slot];
            if (b.pos == 0) return slot;
            if (b.hash == h && entries_[b.pos - 1].first == key) return slot;
        }
    }
    size_t find_indexed(std::string_view key, size_t hash) const noexcept {
        const uint32_t pos = value_map_index::table_of(index_)[probe(key, hash)].pos;
        return pos == 0 ? kAbsent : pos - 1;
    }
    size_t locate(std::string_view key) const noexcept {
        return index_ ? find_indexed(key, Hash{}(key)) : find_linear(key);
    }
    size_t locate(std::string_view key, size_t hash) const noexcept {
        return index_ ? find_indexed(key, hash) : find_linear(key);
    }

    // `slot` is the free bucket where the probe for the new key ended; it
    // stays the right place unless the index has to grow first.
    template <class... Args>
    void append_indexed(std::string&& key, size_t hash, uint32_t slot, Args&&... args) {
        const size_t pos = entries_.size();
        entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(std::move(key)),
                              std::forward_as_tuple(std::forward<Args>(args)...));
        if (value_map_index::over_load_limit(pos + 1, size_t{value_map_index::mask_of(index_)} + 1)) {
            value_map_index::put(index_, static_cast<uint32_t>(hash), static_cast<uint32_t>(pos), pos + 1);
        } else {
            value_map_index::table_of(index_)[slot] = {static_cast<uint32_t>(pos + 1), static_cast<uint32_t>(hash)};
        }
    }
    template <class... Args>
    void append_unindexed(std::string&& key, Args&&... args) {
        entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(std::move(key)),
                              std::forward_as_tuple(std::forward<Args>(args)...));
        if (entries_.size() > kLinearLimit) build_index(entries_.size());
    }
    void build_index(size_t room) {
        value_map_index::Bucket* index = value_map_index::make(room);
        for (size_t i = 0; i < entries_.size(); ++i) {
            value_map_index::put(index, static_cast<uint32_t>(Hash{}(entries_[i].first)), static_cast<uint32_t>(i), i + 1);
        }
        index_ = index;
    }
    void erase_at(size_t pos) {
        if (index_) {
            const uint32_t slot = probe(entries_[pos].first, Hash{}(entries_[pos].first));
            value_map_index::remove(index_, slot, static_cast<uint32_t>(pos), entries_.size());
        }
        entries_.erase(entries_.begin() + static_cast<difference_type>(pos));
    }

    values_container_type entries_;
    value_map_index::Bucket* index_ = nullptr;
};

}  // namespace tarvo
