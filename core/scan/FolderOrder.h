// The catalog order of one folder's entries: folders before files, then the node
// texts by the user's collation with letter case ignored, texts the collation
// finds equal by their bytes, and entries with the very same text in listing
// order. Each entry's collation key is made once, so the sort itself compares
// bytes and never calls the collator.
#pragma once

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
    // are not printable ASCII come from a copy of the collator of this object's
    // own (made at the first such name), so one FolderOrder serves one thread.
    explicit FolderOrder(const Collator& collator);
    ~FolderOrder();
    FolderOrder(const FolderOrder&) = delete;
    FolderOrder& operator=(const FolderOrder&) = delete;

    // Fills order with the indexes of the items in catalog order, the first place
    // first.
    void sort(const std::vector<Item>& items, std::vector<uint32_t>& order);

private:
    struct Key {
        uint64_t prefix; // the first eight key bytes: most comparisons end there
        uint32_t offset; // the whole key: m_keys[offset, offset + length)
        uint32_t length;
        uint32_t index;
        uint32_t rank; // 0 for a folder, 1 for a file
    };

    const Collator& m_collator;
    std::unique_ptr<Collator> m_ownCollator; // for ICU keys; made when first needed
    std::string m_keyBytes;
    std::vector<Key> m_keys;
};

} // namespace vaultry
