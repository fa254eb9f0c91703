// The cache's former hand-written table, kept only to be measured against
// the library table in one benchmark run.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// A name-keyed table: open addressing over a power-of-two array of slots,
// entries kept in insertion order beside it.
//
// A lookup hashes the name once, masks the hash into a slot and walks on
// until an empty slot: no division, no string built, and with at most half
// the slots in use a miss ends after a slot or two. Each slot keeps the upper
// half of its entry's hash, so a name is compared only when that matches.
// Iterators are pointers into the entries; find() gives end() for a name
// that is not there. insert_or_assign gives the strong guarantee: when an
// allocation throws, the table is as it was.
template <class T> class NameMap {
  public:
    struct Entry {
        std::string first;
        T second;
    };
    using const_iterator = const Entry*;

    const_iterator begin() const noexcept { return entries.data(); }
    const_iterator end() const noexcept { return entries.data() + entries.size(); }
    std::size_t size() const noexcept { return entries.size(); }
    bool empty() const noexcept { return entries.empty(); }
    std::size_t count(std::string_view name) const noexcept {
        return Index(name, Hash(name)) != 0 ? 1 : 0;
    }

    const_iterator find(std::string_view name) const noexcept {
        const std::uint32_t k = Index(name, Hash(name));
        return k != 0 ? &entries[k - 1] : end();
    }

    void insert_or_assign(std::string_view name, const T& value) {
        const std::size_t hash = Hash(name);
        if (const std::uint32_t k = Index(name, hash); k != 0) {
            entries[k - 1].second = value;
            return;
        }
        // Everything that can throw comes first: the key, the room for the
        // entry, a larger slot array
        std::string key(name);
        if (entries.size() == entries.capacity())
            entries.reserve(entries.empty() ? 8 : 2 * entries.size());
        if (2 * (entries.size() + 1) > slots.size())
            Grow(slots.empty() ? 16 : 2 * slots.size());
        entries.push_back(Entry{std::move(key), value});
        Place(hash, static_cast<std::uint32_t>(entries.size()));
    }

  private:
    struct Slot {
        std::uint32_t tag;   // upper half of the entry's hash
        std::uint32_t index; // entry + 1; 0 is an empty slot
    };

    // Names are short and hashed on every draw: eight bytes at a time, the
    // last bytes read as one overlapping word, then murmur3's final mix so
    // that the low bits (the slot) and the high ones (the tag) both depend
    // on every byte
    static std::uint64_t Word(const char* p) noexcept {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    }
    static std::size_t Hash(std::string_view name) noexcept {
        const char* p = name.data();
        const std::size_t size = name.size();
        std::uint64_t h = 0x9e3779b97f4a7c15u ^ size;
        std::size_t left = size;
        for (; left >= 8; left -= 8, p += 8) {
            h = (h ^ Word(p)) * 0xff51afd7ed558ccdu;
            h ^= h >> 32;
        }
        if (left > 0) {
            std::uint64_t w;
            if (size >= 8) {
                w = Word(name.data() + size - 8);
            } else {
                unsigned char b[8] = {};
                std::memcpy(b, p, left);
                std::memcpy(&w, b, sizeof w);
            }
            h = (h ^ w) * 0xff51afd7ed558ccdu;
        }
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53u;
        h ^= h >> 33;
        return static_cast<std::size_t>(h);
    }
    static std::uint32_t Tag(std::size_t hash) noexcept {
        return static_cast<std::uint32_t>(static_cast<std::uint64_t>(hash) >> 32);
    }

    // The entry + 1 holding the name whose hash is `hash`, or 0
    std::uint32_t Index(std::string_view name, std::size_t hash) const noexcept {
        if (slots.empty())
            return 0;
        const std::uint32_t tag = Tag(hash);
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot slot = slots[i];
            if (slot.index == 0)
                return 0;
            if (slot.tag == tag) {
                const Entry& e = entries[slot.index - 1];
                if (e.first.size() == name.size() &&
                    std::memcmp(e.first.data(), name.data(), name.size()) == 0)
                    return slot.index;
            }
        }
    }

    void Place(std::size_t hash, std::uint32_t index) noexcept {
        std::size_t i = hash & mask;
        while (slots[i].index != 0)
            i = (i + 1) & mask;
        slots[i] = Slot{Tag(hash), index};
    }

    // A slot array of `capacity` (a power of two) holding every entry
    void Grow(std::size_t capacity) {
        std::vector<Slot> larger(capacity, Slot{0, 0});
        slots.swap(larger);
        mask = capacity - 1;
        for (std::size_t k = 0; k < entries.size(); ++k)
            Place(Hash(entries[k].first), static_cast<std::uint32_t>(k + 1));
    }

    std::vector<Entry> entries;
    std::vector<Slot> slots;
    std::size_t mask = 0;
};
