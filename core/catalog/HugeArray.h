// A growable array of plain values over anonymous memory that asks the kernel
// for huge pages. Fresh 4 KiB pages are slow to fault in; a million-node tree
// grows its arrays in huge pages instead, and growing moves pages (mremap)
// rather than copying them, so the array never needs twice its size.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace vaultry {

namespace detail {
// Maps, grows and unmaps anonymous memory; throws std::bad_alloc on failure.
void* hugeMap(size_t bytes);
void* hugeRemap(void* old, size_t oldBytes, size_t newBytes);
void hugeUnmap(void* p, size_t bytes);
} // namespace detail

template <typename T> class HugeArray {
    static_assert(std::is_trivially_copyable_v<T>, "HugeArray holds plain values");

public:
    HugeArray() = default;
    ~HugeArray() { release(); }
    HugeArray(const HugeArray&) = delete;
    HugeArray& operator=(const HugeArray&) = delete;
    HugeArray(HugeArray&& other) noexcept { swap(other); }
    HugeArray& operator=(HugeArray&& other) noexcept {
        if (this != &other) {
            release();
            swap(other);
        }
        return *this;
    }

    [[nodiscard]] size_t size() const { return m_size; }
    [[nodiscard]] bool empty() const { return m_size == 0; }
    [[nodiscard]] size_t capacity() const { return m_capacity; }
    [[nodiscard]] T* data() { return m_data; }
    [[nodiscard]] const T* data() const { return m_data; }
    T& operator[](size_t i) { return m_data[i]; }
    const T& operator[](size_t i) const { return m_data[i]; }
    T& back() { return m_data[m_size - 1]; }

    void push_back(const T& value) {
        if (m_size == m_capacity)
            grow(m_size + 1);
        m_data[m_size++] = value;
    }
    // Appends n values copied from src.
    void append(const T* src, size_t n) {
        if (m_size + n > m_capacity)
            grow(m_size + n);
        std::memcpy(m_data + m_size, src, n * sizeof(T));
        m_size += n;
    }
    // Appends n values left as they are and returns where they start; the caller
    // fills them.
    T* extend(size_t n) {
        if (m_size + n > m_capacity)
            grow(m_size + n);
        T* at = m_data + m_size;
        m_size += n;
        return at;
    }
    void pop_back() { --m_size; }
    void resize(size_t n) {
        if (n > m_capacity)
            grow(n);
        m_size = n;
    }
    void reserve(size_t n) {
        if (n > m_capacity)
            grow(n);
    }
    // Empties the array but keeps its memory for the next fill.
    void clear() { m_size = 0; }
    // Empties the array and gives its memory back.
    void release() {
        if (m_data)
            detail::hugeUnmap(m_data, m_capacity * sizeof(T));
        m_data = nullptr;
        m_size = m_capacity = 0;
    }
    void swap(HugeArray& other) noexcept {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
    }

private:
    void grow(size_t needed) {
        size_t cap = m_capacity ? m_capacity : (size_t(64) << 10) / sizeof(T);
        while (cap < needed)
            cap *= 2;
        if (m_data)
            m_data =
                static_cast<T*>(detail::hugeRemap(m_data, m_capacity * sizeof(T), cap * sizeof(T)));
        else
            m_data = static_cast<T*>(detail::hugeMap(cap * sizeof(T)));
        m_capacity = cap;
    }

    T* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

} // namespace vaultry
