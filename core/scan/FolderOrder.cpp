#include "core/scan/FolderOrder.h"

#include "core/text/Collator.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <thread>

namespace vaultry {

FolderOrder::FolderOrder(const Collator& collator, size_t parallelFrom)
    : m_collator(collator), m_parallelFrom(parallelFrom) {}

FolderOrder::~FolderOrder() = default;

bool FolderOrder::makeKeys(const std::vector<Item>& items, size_t from, size_t to, bool ascii,
                           uint16_t maker) {
    KeyMaker& m = m_makers[maker];
    m.bytes.clear();
    for (size_t i = from; i < to; ++i) {
        const size_t start = m.bytes.size();
        if (ascii) {
            if (!m_collator.appendAsciiKey(items[i].text, m.bytes))
                return false;
        } else {
            if (!m.collator)
                m.collator = m_collator.clone();
            m.collator->appendSortKey(items[i].text, m.bytes);
        }
        Key& k = m_keys[i];
        k.offset = uint32_t(start);
        k.length = uint32_t(m.bytes.size() - start);
        k.index = uint32_t(i);
        k.rank = items[i].folder ? 0 : 1;
        k.maker = maker;
        // Keys hold no zero byte, so the zero padding of a short key orders it
        // before every longer key it begins.
        k.prefix = 0;
        for (uint32_t b = 0; b < 8; ++b)
            k.prefix = (k.prefix << 8) |
                       (b < k.length ? static_cast<unsigned char>(m.bytes[start + b]) : 0u);
    }
    return true;
}

void FolderOrder::sort(const std::vector<Item>& items, std::vector<uint32_t>& order) {
    const size_t n = items.size();
    order.resize(n);
    if (n < 2) {
        for (size_t i = 0; i < n; ++i)
            order[i] = uint32_t(i);
        return;
    }
    const auto before = [this, &items](const Key& a, const Key& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        int cmp =
            std::string_view(m_makers[a.maker].bytes.data() + a.offset, a.length)
                .compare(std::string_view(m_makers[b.maker].bytes.data() + b.offset, b.length));
        if (cmp == 0) // equal to the collation: the bytes keep catalogs stable
            cmp = items[a.index].text.compare(items[b.index].text);
        if (cmp != 0)
            return cmp < 0;
        return a.index < b.index;
    };
    m_keys.resize(n);
    // Short rank keys when every name is printable ASCII (most folders); else the
    // collator's own sort keys for all of them, since the two kinds of key order
    // alike only among their own kind.
    const auto keysAndSort = [&](size_t from, size_t to, bool ascii, uint16_t maker) {
        if (!makeKeys(items, from, to, ascii, maker))
            return false;
        std::sort(m_keys.begin() + long(from), m_keys.begin() + long(to), before);
        return true;
    };

    if (m_parallelFrom == 0 || n < m_parallelFrom) {
        if (!keysAndSort(0, n, true, 0))
            keysAndSort(0, n, false, 0);
    } else {
        // Each half on a thread of its own, then one merge: the order is total
        // (the listing index breaks every tie), so the result is the same.
        const size_t half = n / 2;
        const auto bothHalves = [&](bool ascii) {
            bool firstDone = false;
            std::exception_ptr failure;
            std::thread helper([&] {
                try {
                    firstDone = keysAndSort(0, half, ascii, 1);
                } catch (...) {
                    failure = std::current_exception();
                }
            });
            bool secondDone = false;
            try {
                secondDone = keysAndSort(half, n, ascii, 0);
            } catch (...) {
                helper.join();
                throw;
            }
            helper.join();
            if (failure)
                std::rethrow_exception(failure);
            return firstDone && secondDone;
        };
        if (!bothHalves(true))
            bothHalves(false);
        std::inplace_merge(m_keys.begin(), m_keys.begin() + long(half), m_keys.end(), before);
    }
    for (size_t i = 0; i < n; ++i)
        order[i] = m_keys[i].index;
}

} // namespace vaultry
