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
    uint64_t size;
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
                            found.push_back(
                                {keyHash(a.size, tree->text(node)), a.size, uint32_t(i), node});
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
    const auto sizeOf = [&](uint32_t c) { return all[c].size; };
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
    // Vaultry wrote them, each line its indent, its name and CR LF. One pass over
    // each catalog that has members.
    {
        std::vector<std::vector<uint32_t>> memberAt(search.catalogs.size());
        for (uint32_t m = 0; m < search.members.size(); ++m) {
            const DuplicateMember& member = search.members[m];
            std::vector<uint32_t>& at = memberAt[member.catalog];
            if (at.empty())
                at.assign(size_t(search.trees[member.catalog]->count()), kEmpty);
            at[member.line] = m; // a node is a member of one group at most
        }
        for (size_t i = 0; i < memberAt.size(); ++i) {
            if (memberAt[i].empty())
                continue;
            const CatalogTree& tree = *search.trees[i];
            uint64_t offset = 0;
            for (NodeId node = 0; node < NodeId(tree.count()); ++node) {
                if (memberAt[i][node] != kEmpty)
                    search.members[memberAt[i][node]].offset = offset;
                offset += tree.level(node) + tree.text(node).size() + 2;
            }
        }
        poll();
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

MemberPaths::MemberPaths(const DuplicateSearch& search) : m_search(search) {
    m_folders.resize(search.trees.size());
    std::vector<uint8_t> needed(search.trees.size(), 0);
    for (const DuplicateMember& member : search.members)
        needed[member.catalog] = 1;
    std::atomic<uint32_t> next{0};
    const auto work = [&] {
        for (uint32_t i; (i = next.fetch_add(1)) < needed.size();) {
            if (needed[i] && search.trees[i])
                build(i);
        }
    };
    const int threads = std::max(1, std::min(searchThreadCount(), int(search.trees.size())));
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& thread : pool)
        thread.join();
}

void MemberPaths::build(uint32_t catalog) {
    // Every folder's path, built once along the pre-order: a folder's path is its
    // parent's and its name.
    Folders& folders = m_folders[catalog];
    const CatalogTree& tree = *m_search.trees[catalog];
    folders.index.assign(size_t(tree.count()), kEmpty);
    std::vector<uint32_t> atLevel; // the path index of the folder at each level
    for (NodeId node = 0; node < NodeId(tree.count()); ++node) {
        const uint32_t level = tree.level(node);
        const bool hasChildren = node + 1 < NodeId(tree.count()) && tree.level(node + 1) > level;
        if (!hasChildren)
            continue;
        atLevel.resize(level + 1);
        std::string path = level == 0 ? std::string() : folders.paths[atLevel[level - 1]];
        path += '/';
        path += tree.text(node);
        atLevel[level] = uint32_t(folders.paths.size());
        folders.index[node] = atLevel[level];
        folders.paths.push_back(std::move(path));
    }
    // The parents, derived now, so that later lookups only read.
    tree.prepareParents();
}

void MemberPaths::append(std::string& out, const DuplicateMember& member) const {
    if (member.catalog >= m_search.trees.size() || !m_search.trees[member.catalog])
        return;
    const CatalogTree& tree = *m_search.trees[member.catalog];
    const Folders& folders = m_folders[member.catalog];
    const NodeId parent = tree.parent(member.line);
    if (parent != kNoNode && parent < folders.index.size() && folders.index[parent] != kEmpty)
        out += folders.paths[folders.index[parent]];
    out += '/';
    out += tree.text(member.line);
}

std::string memberPath(const DuplicateSearch& search, const DuplicateMember& member) {
    std::string path;
    MemberPaths(search).append(path, member);
    return path;
}

} // namespace vaultry
