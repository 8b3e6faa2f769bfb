#include "core/catalog/Duplicates.h"

#include "core/catalog/CatalogAttributes.h"
#include "core/search/CatalogFileSearch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <string_view>
#include <thread>

namespace vaultry {

namespace {

constexpr uint32_t kEmpty = UINT32_MAX;

// A file that may have duplicates: the hash of its size and name, and where it is.
struct Candidate {
    uint64_t hash;
    uint32_t catalog;
    uint32_t node;
};

[[nodiscard]] uint64_t keyHash(uint64_t size, std::string_view name) {
    const uint64_t h = std::hash<std::string_view>{}(name);
    // The size is mixed in with a multiply, so that names of one size and sizes
    // of one name spread over the table alike.
    return h ^ ((size + 0x9E3779B97F4A7C15ull) * 0xBF58476D1CE4E5B9ull);
}

// Reads the catalogs on a few threads while the calling thread polls. Each
// catalog's tree and stamp go to their slots.
void readCatalogs(DuplicateSearch& search, const DuplicateOptions& options,
                  std::vector<std::vector<Candidate>>& candidates) {
    const size_t n = search.catalogs.size();
    search.trees.resize(n);
    search.stamps.resize(n);
    candidates.resize(n);
    std::vector<uint8_t> attributed(n, 0);
    const int wanted = options.threads > 0 ? options.threads : searchThreadCount();
    const size_t threadCount = std::max<size_t>(1, std::min<size_t>(size_t(wanted), n));

    std::atomic<size_t> nextCatalog{0};
    std::atomic<bool> stop{false};
    std::mutex failureMutex;
    std::exception_ptr failure;
    size_t failedAt = n;
    const auto work = [&] {
        for (;;) {
            const size_t i = nextCatalog.fetch_add(1);
            if (i >= n || stop.load())
                return;
            try {
                auto tree = std::make_unique<CatalogTree>();
                attributed[i] =
                    loadCatalogWithAttributes(*tree, search.catalogs[i], &search.stamps[i]) ? 1 : 0;
                std::vector<Candidate>& found = candidates[i];
                if (attributed[i]) {
                    for (NodeId node = 0; node < NodeId(tree->count()); ++node) {
                        const EntryAttributes a = tree->attributes(node);
                        if (a.kind == EntryKind::File && a.size > 0)
                            found.push_back({keyHash(a.size, tree->text(node)), uint32_t(i), node});
                    }
                }
                search.trees[i] = std::move(tree);
            } catch (...) {
                const std::lock_guard lock(failureMutex);
                // The first catalog in the given order that failed is the one told.
                if (i < failedAt) {
                    failedAt = i;
                    failure = std::current_exception();
                }
                stop.store(true);
                return;
            }
        }
    };
    std::vector<std::future<void>> threads;
    for (size_t t = 0; t < threadCount; ++t)
        threads.push_back(std::async(std::launch::async, work));
    try {
        for (std::future<void>& thread : threads) {
            while (thread.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
                if (options.poll)
                    options.poll();
            }
        }
    } catch (...) {
        stop.store(true);
        for (std::future<void>& thread : threads)
            thread.wait();
        throw;
    }
    if (failure)
        std::rethrow_exception(failure);
    for (size_t i = 0; i < n; ++i) {
        if (!attributed[i])
            search.withoutAttributes.push_back(uint32_t(i));
    }
}

} // namespace

DuplicateSearch findDuplicates(const std::vector<std::string>& catalogFiles,
                               const DuplicateOptions& options) {
    DuplicateSearch search;
    search.catalogs = catalogFiles;
    std::vector<std::vector<Candidate>> candidates;
    readCatalogs(search, options, candidates);
    const auto poll = [&] {
        if (options.poll)
            options.poll();
    };
    poll();

    std::vector<Candidate> all;
    {
        size_t total = 0;
        for (const auto& found : candidates)
            total += found.size();
        all.reserve(total);
        for (auto& found : candidates) {
            all.insert(all.end(), found.begin(), found.end());
            std::vector<Candidate>().swap(found);
        }
    }
    const auto sizeOf = [&](uint32_t c) {
        return search.trees[all[c].catalog]->attributes(all[c].node).size;
    };
    const auto nameOf = [&](uint32_t c) { return search.trees[all[c].catalog]->text(all[c].node); };

    // An open-addressing table of keys: each slot holds the last candidate of its
    // key so far, and each candidate the one of its key before it.
    size_t slots = 16;
    while (slots < all.size() * 2)
        slots *= 2;
    const size_t mask = slots - 1;
    std::vector<uint32_t> last(slots, kEmpty);
    std::vector<uint32_t> count(slots, 0);
    std::vector<uint32_t> before(all.size(), kEmpty);
    for (uint32_t c = 0; c < all.size(); ++c) {
        const uint64_t hash = all[c].hash;
        for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const uint32_t held = last[slot];
            if (held == kEmpty) {
                last[slot] = c;
                count[slot] = 1;
                break;
            }
            if (all[held].hash == hash && sizeOf(held) == sizeOf(c) && nameOf(held) == nameOf(c)) {
                before[c] = held;
                last[slot] = c;
                ++count[slot];
                break;
            }
        }
        if ((c & 0xFFFF) == 0)
            poll();
    }

    // The groups, each of its members in the order they were seen: the order of
    // the catalogs, then of their lines.
    std::vector<uint32_t> chain;
    for (size_t slot = 0; slot < slots; ++slot) {
        if (count[slot] < 2)
            continue;
        chain.clear();
        for (uint32_t c = last[slot]; c != kEmpty; c = before[c])
            chain.push_back(c);
        DuplicateGroup group;
        group.name = std::string(nameOf(chain.front()));
        group.size = sizeOf(chain.front());
        group.firstMember = uint32_t(search.members.size());
        group.memberCount = uint32_t(chain.size());
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            search.members.push_back({all[*it].catalog, all[*it].node, 0});
        search.groups.push_back(std::move(group));
    }
    poll();

    // Where each member's line starts: the catalogs with attributes are as
    // Vaultry wrote them, each line its indent, its name and CR LF.
    {
        std::vector<std::vector<uint32_t>> byCatalog(search.catalogs.size());
        for (uint32_t m = 0; m < search.members.size(); ++m)
            byCatalog[search.members[m].catalog].push_back(m);
        for (size_t i = 0; i < byCatalog.size(); ++i) {
            std::vector<uint32_t>& ms = byCatalog[i];
            if (ms.empty())
                continue;
            std::sort(ms.begin(), ms.end(), [&](uint32_t a, uint32_t b) {
                return search.members[a].line < search.members[b].line;
            });
            const CatalogTree& tree = *search.trees[i];
            uint64_t offset = 0;
            size_t k = 0;
            for (NodeId node = 0; node < NodeId(tree.count()) && k < ms.size(); ++node) {
                while (k < ms.size() && search.members[ms[k]].line == node)
                    search.members[ms[k++]].offset = offset;
                offset += tree.level(node) + tree.text(node).size() + 2;
            }
        }
    }

    // Largest waste first; then larger files; then by name; the same each time.
    std::sort(search.groups.begin(), search.groups.end(),
              [](const DuplicateGroup& a, const DuplicateGroup& b) {
                  if (a.wasted() != b.wasted())
                      return a.wasted() > b.wasted();
                  if (a.size != b.size)
                      return a.size > b.size;
                  if (a.name != b.name)
                      return a.name < b.name;
                  return a.firstMember < b.firstMember;
              });
    if (!options.keepTrees)
        search.trees.clear();
    return search;
}

std::string memberPath(const DuplicateSearch& search, const DuplicateMember& member) {
    if (member.catalog >= search.trees.size() || !search.trees[member.catalog])
        return {};
    const CatalogTree& tree = *search.trees[member.catalog];
    std::vector<std::string_view> names;
    for (NodeId node = member.line; node != kNoNode; node = tree.parent(node))
        names.push_back(tree.text(node));
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        path += '/';
        path += *it;
    }
    return path;
}

} // namespace vaultry
