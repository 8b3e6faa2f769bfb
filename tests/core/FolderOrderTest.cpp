// The order of one folder's entries as the count pass sorts them: a large folder
// sorted by two threads, half each and a merge, gets the very order one thread
// gives, with names of printable ASCII only and with other names in either half.
#include "core/scan/FolderOrder.h"
#include "core/text/Collator.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace vaultry;

namespace {

// Names drawn from a small alphabet, so that many collide or differ in case only.
std::vector<std::string> RandomNames(size_t count, bool withOthers, unsigned seed) {
    static const std::vector<std::string> pieces = {"a",  "B", "b", "c",  "-", "_", "1",
                                                    "10", " ", "?", "ch", "Z", "z"};
    static const std::vector<std::string> others = {"\xc3\xa9", "\xc3\x89", "\xc3\x9f",
                                                    "\xe6\x97\xa5", "\xff"};
    std::mt19937 random(seed);
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i) {
        std::string name;
        const size_t length = 1 + random() % 4;
        for (size_t p = 0; p < length; ++p)
            name += pieces[random() % pieces.size()];
        if (withOthers && random() % 7 == 0)
            name += others[random() % others.size()];
        names.push_back(name);
    }
    return names;
}

std::vector<uint32_t> Order(const Collator& collator, const std::vector<std::string>& names,
                            size_t parallelFrom) {
    std::vector<FolderOrder::Item> items;
    for (size_t i = 0; i < names.size(); ++i)
        items.push_back({names[i], i % 3 == 0});
    FolderOrder order(collator, parallelFrom);
    std::vector<uint32_t> places;
    order.sort(items, places);
    return places;
}

} // namespace

TEST(FolderOrder, TwoThreadsGiveTheOrderOfOne) {
    const Collator collator("");
    const struct {
        const char* what;
        bool withOthers;
        size_t count;
    } cases[] = {
        {"printable ASCII only", false, 5000},
        {"other names in both halves", true, 5000},
        {"an odd count", true, 4999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> names = RandomNames(c.count, c.withOthers, 7);
        const std::vector<uint32_t> one = Order(collator, names, 0);
        EXPECT_EQ(Order(collator, names, 1000), one);
        // Every entry once; folders first; the order of one thread is the order.
        std::vector<bool> seen(names.size());
        for (const uint32_t i : one)
            seen[i] = true;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), true), long(names.size()));
        for (size_t place = 1; place < one.size(); ++place) {
            const uint32_t a = one[place - 1], b = one[place];
            if ((a % 3 == 0) != (b % 3 == 0)) {
                EXPECT_TRUE(a % 3 == 0) << "a file before a folder at " << place;
                continue;
            }
            int cmp = collator.compare(names[a], names[b]);
            if (cmp == 0)
                cmp = names[a].compare(names[b]);
            EXPECT_TRUE(cmp < 0 || (cmp == 0 && a < b)) << "at " << place;
        }
    }
}

// Other names only in the second half: the first half's short keys are made
// again as the collator's, so that both halves merge in one order.
TEST(FolderOrder, OtherNamesInOneHalfOnly) {
    const Collator collator("");
    std::vector<std::string> names = RandomNames(3000, false, 3);
    names[2500] += "\xc3\xa9";
    EXPECT_EQ(Order(collator, names, 100), Order(collator, names, 0));
}
