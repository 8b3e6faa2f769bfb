#include "core/scan/FolderOrder.h"

#include "core/text/Collator.h"

#include <algorithm>
#include <cstring>

namespace vaultry {

FolderOrder::FolderOrder(const Collator& collator) : m_collator(collator) {}

FolderOrder::~FolderOrder() = default;

void FolderOrder::sort(const std::vector<Item>& items, std::vector<uint32_t>& order) {
    const size_t n = items.size();
    order.resize(n);
    if (n < 2) {
        for (size_t i = 0; i < n; ++i)
            order[i] = uint32_t(i);
        return;
    }
    // Short rank keys when every name is printable ASCII (most folders); else the
    // collator's own sort keys for all of them, since the two kinds of key order
    // alike only among their own kind.
    m_keyBytes.clear();
    m_keys.resize(n);
    bool ascii = true;
    for (size_t i = 0; i < n && ascii; ++i) {
        const size_t start = m_keyBytes.size();
        ascii = m_collator.appendAsciiKey(items[i].text, m_keyBytes);
        m_keys[i].offset = uint32_t(start);
        m_keys[i].length = uint32_t(m_keyBytes.size() - start);
    }
    if (!ascii) {
        if (!m_ownCollator)
            m_ownCollator = m_collator.clone();
        m_keyBytes.clear();
        for (size_t i = 0; i < n; ++i) {
            const size_t start = m_keyBytes.size();
            m_ownCollator->appendSortKey(items[i].text, m_keyBytes);
            m_keys[i].offset = uint32_t(start);
            m_keys[i].length = uint32_t(m_keyBytes.size() - start);
        }
    }
    const char* bytes = m_keyBytes.data();
    for (size_t i = 0; i < n; ++i) {
        Key& k = m_keys[i];
        k.index = uint32_t(i);
        k.rank = items[i].folder ? 0 : 1;
        // Keys hold no zero byte, so the zero padding of a short key orders it
        // before every longer key it begins.
        k.prefix = 0;
        for (uint32_t b = 0; b < 8; ++b)
            k.prefix = (k.prefix << 8) |
                       (b < k.length ? static_cast<unsigned char>(bytes[k.offset + b]) : 0u);
    }

    std::sort(m_keys.begin(), m_keys.end(), [&](const Key& a, const Key& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        int order = std::string_view(bytes + a.offset, a.length)
                        .compare(std::string_view(bytes + b.offset, b.length));
        if (order == 0) // equal to the collation: the bytes keep catalogs stable
            order = items[a.index].text.compare(items[b.index].text);
        if (order != 0)
            return order < 0;
        return a.index < b.index;
    });
    for (size_t i = 0; i < n; ++i)
        order[i] = m_keys[i].index;
}

} // namespace vaultry
