// The catalog order of one folder's entries: folders before files, then the node
// texts by the user's collation with letter case ignored, texts the collation
// finds equal by their bytes, and entries with the very same text in listing
// order. Each entry's collation key is made once, so the sort itself compares
// bytes and never calls the collator. A large folder is ordered by two threads:
// each makes the keys of one half and sorts it, then the halves are merged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vaultry {

class Collator;

class FolderOrder {
public:
    // One entry of a folder: its node text and whether it is a folder.
    struct Item {
        std::string_view text;
        bool folder;
    };

    // Orders by the collator, which must outlive this object. Keys of names that
    // are not printable ASCII come from copies of the collator of this object's
    // own (made at the first such name), so one FolderOrder serves one thread.
    // A folder of at least parallelFrom entries is ordered with a second thread;
    // 0 never does so.
    explicit FolderOrder(const Collator& collator, size_t parallelFrom = 0);
    ~FolderOrder();
    FolderOrder(const FolderOrder&) = delete;
    FolderOrder& operator=(const FolderOrder&) = delete;

    // Fills order with the indexes of the items in catalog order, the first place
    // first.
    void sort(const std::vector<Item>& items, std::vector<uint32_t>& order);

private:
    struct Key {
        uint64_t prefix; // the first eight key bytes: most comparisons end there
        uint32_t offset; // the whole key: in m_makers[maker].bytes
        uint32_t length;
        uint32_t index;
        uint16_t rank; // 0 for a folder, 1 for a file
        uint16_t maker;
    };
    // What one thread needs to make keys: their bytes and a collator of its own.
    struct KeyMaker {
        std::string bytes;
        std::unique_ptr<Collator> collator; // made at the first name that needs it
    };

    // Makes the keys of items [from, to) with the maker: short ASCII keys when
    // ascii, else the collator's sort keys. Returns false, making nothing more,
    // when ascii and a name is not printable ASCII.
    bool makeKeys(const std::vector<Item>& items, size_t from, size_t to, bool ascii,
                  uint16_t maker);

    const Collator& m_collator;
    const size_t m_parallelFrom;
    KeyMaker m_makers[2];
    std::vector<Key> m_keys;
};

} // namespace vaultry
