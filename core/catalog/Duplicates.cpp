#include "core/catalog/Duplicates.h"

#include "core/catalog/CatalogAttributes.h"
#include "core/search/CatalogFileSearch.h"

#include "core/Errors.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <functional>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

namespace vaultry {

namespace {

constexpr uint32_t kEmpty = UINT32_MAX;

// The files are split by the top bits of their hash into this many parts, each
// grouped on its own: the parts spread over the threads, and each part's table
// stays in the processor's cache.
constexpr unsigned kPartBits = 8;
constexpr size_t kParts = size_t(1) << kPartBits;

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

[[nodiscard]] size_t partOf(uint64_t hash) {
    return size_t(hash >> (64 - kPartBits));
}

// What one catalog gives: its files of a size, part by part (in each part in the
// order of their lines), where each part begins, and where each line begins in
// the file (the catalogs with attributes are as Vaultry wrote them, each line its
// indent, its name and CR LF).
struct CatalogCandidates {
    std::vector<Candidate> byPart;
    std::array<uint32_t, kParts + 1> partStart{};
    std::vector<uint64_t> lineStart;
};

void collectCandidates(const CatalogTree& tree, uint32_t catalog, CatalogCandidates& out) {
    const auto count = NodeId(tree.count());
    std::vector<Candidate> found;
    std::array<uint32_t, kParts> inPart{};
    out.lineStart.resize(size_t(count));
    uint64_t offset = 0;
    for (NodeId node = 0; node < count; ++node) {
        out.lineStart[node] = offset;
        const std::string_view text = tree.text(node);
        offset += tree.level(node) + text.size() + 2;
        const EntryAttributes a = tree.attributes(node);
        if (a.kind != EntryKind::File || a.size == 0)
            continue;
        const uint64_t hash = keyHash(a.size, text);
        ++inPart[partOf(hash)];
        found.push_back({hash, a.size, catalog, node});
    }
    // Placed part by part, each in the order of the lines.
    for (size_t p = 0; p < kParts; ++p)
        out.partStart[p + 1] = out.partStart[p] + inPart[p];
    std::array<uint32_t, kParts> at{};
    std::copy(out.partStart.begin(), out.partStart.end() - 1, at.begin());
    out.byPart.resize(found.size());
    for (const Candidate& c : found)
        out.byPart[at[partOf(c.hash)]++] = c;
}

// Runs item(0) .. item(count - 1) on up to threads threads while the calling
// thread polls every few milliseconds. The first item in their order that threw
// is what passes on, once every thread has ended; so does a poll that throws,
// which stops the items not begun.
void forEachItem(size_t count, size_t threads, const std::function<void(size_t)>& item,
                 const std::function<void()>& poll) {
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable ended;
    size_t running = 0;
    std::exception_ptr failure;
    size_t failedAt = count;
    const auto work = [&] {
        for (;;) {
            const size_t i = next.fetch_add(1);
            if (i >= count || stop.load())
                break;
            try {
                item(i);
            } catch (...) {
                const std::lock_guard lock(mutex);
                if (i < failedAt) {
                    failedAt = i;
                    failure = std::current_exception();
                }
                stop.store(true);
                break;
            }
        }
        const std::lock_guard lock(mutex);
        --running;
        ended.notify_all();
    };
    std::vector<std::thread> pool;
    const size_t wanted = std::max<size_t>(1, std::min(threads, count));
    struct Joiner {
        std::vector<std::thread>& pool;
        std::atomic<bool>& stop;
        ~Joiner() {
            stop.store(true);
            for (std::thread& thread : pool)
                thread.join();
        }
    } joiner{pool, stop};
    for (size_t t = 0; t < wanted; ++t) {
        {
            const std::lock_guard lock(mutex);
            ++running;
        }
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            // No more threads to be had: those there are do the items.
            const std::lock_guard lock(mutex);
            --running;
            if (pool.empty())
                throw;
            break;
        }
    }
    std::unique_lock lock(mutex);
    while (running > 0) {
        ended.wait_for(lock, std::chrono::milliseconds(5));
        if (running > 0 && poll) {
            lock.unlock();
            try {
                poll();
            } catch (...) {
                stop.store(true);
                throw;
            }
            lock.lock();
        }
    }
    lock.unlock();
    if (failure)
        std::rethrow_exception(failure);
}

// The groups of one part, each with its members in the order of the catalogs,
// then of their lines.
struct PartGroups {
    std::vector<DuplicateGroup> groups; // firstMember into members
    std::vector<DuplicateMember> members;
};

void groupPart(const DuplicateSearch& search, const std::vector<CatalogCandidates>& found,
               size_t part, PartGroups& out) {
    // Scratch of this thread, kept from part to part.
    thread_local std::vector<Candidate> all;
    thread_local std::vector<uint32_t> last;
    thread_local std::vector<uint32_t> count;
    thread_local std::vector<uint32_t> before;
    thread_local std::vector<uint32_t> chain;
    all.clear();
    for (const CatalogCandidates& c : found)
        all.insert(all.end(), c.byPart.begin() + c.partStart[part],
                   c.byPart.begin() + c.partStart[part + 1]);
    if (all.size() < 2)
        return;
    const auto nameOf = [&](uint32_t c) { return search.trees[all[c].catalog]->text(all[c].node); };

    // An open-addressing table of keys: each slot holds the last candidate of its
    // key so far, and each candidate the one of its key before it.
    size_t slots = 16;
    while (slots < all.size() * 2)
        slots *= 2;
    const size_t mask = slots - 1;
    last.assign(slots, kEmpty);
    count.assign(slots, 0);
    before.assign(all.size(), kEmpty);
    for (uint32_t c = 0; c < all.size(); ++c) {
        const uint64_t hash = all[c].hash;
        for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const uint32_t held = last[slot];
            if (held == kEmpty) {
                last[slot] = c;
                count[slot] = 1;
                break;
            }
            if (all[held].hash == hash && all[held].size == all[c].size &&
                nameOf(held) == nameOf(c)) {
                before[c] = held;
                last[slot] = c;
                ++count[slot];
                break;
            }
        }
    }
    for (size_t slot = 0; slot < slots; ++slot) {
        if (count[slot] < 2)
            continue;
        chain.clear();
        for (uint32_t c = last[slot]; c != kEmpty; c = before[c])
            chain.push_back(c);
        DuplicateGroup group;
        group.name = std::string(nameOf(chain.front()));
        group.size = all[chain.front()].size;
        group.firstMember = uint32_t(out.members.size());
        group.memberCount = uint32_t(chain.size());
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const Candidate& c = all[*it];
            out.members.push_back({c.catalog, c.node, found[c.catalog].lineStart[c.node]});
        }
        out.groups.push_back(std::move(group));
    }
}

} // namespace

int duplicateThreadCount(int threads) {
    if (threads > 0)
        return threads;
    // VAULTRY_THREADS, when set, as for the search; else one per processor.
    if (std::getenv("VAULTRY_THREADS"))
        return searchThreadCount();
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
}

DuplicateSearch findDuplicates(const std::vector<std::string>& catalogFiles,
                               const DuplicateOptions& options) {
    DuplicateSearch search;
    search.catalogs = catalogFiles;
    const size_t n = catalogFiles.size();
    const size_t threads = size_t(duplicateThreadCount(options.threads));
    const auto poll = [&] {
        if (options.poll)
            options.poll();
    };

    // The catalogs, read on a few threads.
    search.trees.resize(n);
    search.stamps.resize(n);
    std::vector<CatalogCandidates> found(n);
    std::vector<uint8_t> attributed(n, 0);
    forEachItem(
        n, threads,
        [&](size_t i) {
            auto tree = std::make_unique<CatalogTree>();
            attributed[i] =
                loadCatalogWithAttributes(*tree, search.catalogs[i], &search.stamps[i]) ? 1 : 0;
            if (attributed[i])
                collectCandidates(*tree, uint32_t(i), found[i]);
            search.trees[i] = std::move(tree);
        },
        options.poll);
    for (size_t i = 0; i < n; ++i) {
        if (!attributed[i])
            search.withoutAttributes.push_back(uint32_t(i));
    }
    poll();

    // The groups of each part, on a few threads.
    std::vector<PartGroups> parts(kParts);
    forEachItem(
        kParts, threads, [&](size_t p) { groupPart(search, found, p, parts[p]); }, options.poll);
    std::vector<CatalogCandidates>().swap(found);
    poll();

    // All groups in one list, their members in one.
    std::vector<size_t> firstOfPart(kParts + 1, 0);
    size_t groupCount = 0;
    for (size_t p = 0; p < kParts; ++p) {
        firstOfPart[p + 1] = firstOfPart[p] + parts[p].members.size();
        groupCount += parts[p].groups.size();
    }
    if (firstOfPart[kParts] > UINT32_MAX)
        throw VaultryError("Too many duplicates to list");
    search.groups.reserve(groupCount);
    for (size_t p = 0; p < kParts; ++p) {
        for (DuplicateGroup& group : parts[p].groups) {
            group.firstMember += uint32_t(firstOfPart[p]);
            search.groups.push_back(std::move(group));
        }
        std::vector<DuplicateGroup>().swap(parts[p].groups);
    }
    search.members.resize(firstOfPart[kParts]);
    forEachItem(
        kParts, threads,
        [&](size_t p) {
            std::copy(parts[p].members.begin(), parts[p].members.end(),
                      search.members.begin() + std::ptrdiff_t(firstOfPart[p]));
            std::vector<DuplicateMember>().swap(parts[p].members);
        },
        options.poll);
    poll();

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
    const int threads = std::max(1, std::min(duplicateThreadCount(), int(search.trees.size())));
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& thread : pool)
        thread.join();
}

void MemberPaths::build(uint32_t catalog) {
    // Every folder's path, built once along the pre-order: a folder's path is its
    // parent's and its name; and for every node, its parent's path.
    Folders& folders = m_folders[catalog];
    const CatalogTree& tree = *m_search.trees[catalog];
    const auto count = NodeId(tree.count());
    folders.parentPath.assign(size_t(count), kEmpty);
    folders.bytes.clear();
    folders.starts.assign(1, 0);
    std::vector<uint32_t> atLevel; // the path of the folder open at each level
    for (NodeId node = 0; node < count; ++node) {
        const uint32_t level = tree.level(node);
        if (level > 0 && level <= atLevel.size())
            folders.parentPath[node] = atLevel[level - 1];
        const bool hasChildren = node + 1 < count && tree.level(node + 1) > level;
        if (!hasChildren)
            continue;
        const uint32_t path = uint32_t(folders.starts.size() - 1);
        if (level > 0 && level <= atLevel.size()) {
            const uint32_t parent = atLevel[level - 1];
            folders.bytes.append(folders.bytes, folders.starts[parent],
                                 folders.starts[parent + 1] - folders.starts[parent]);
        }
        folders.bytes += '/';
        folders.bytes += tree.text(node);
        folders.starts.push_back(folders.bytes.size());
        atLevel.resize(level + 1);
        atLevel[level] = path;
    }
}

void MemberPaths::append(std::string& out, const DuplicateMember& member) const {
    if (member.catalog >= m_search.trees.size() || !m_search.trees[member.catalog])
        return;
    const CatalogTree& tree = *m_search.trees[member.catalog];
    const Folders& folders = m_folders[member.catalog];
    if (member.line < folders.parentPath.size()) {
        if (const uint32_t path = folders.parentPath[member.line]; path != kEmpty)
            out.append(folders.bytes, folders.starts[path],
                       folders.starts[path + 1] - folders.starts[path]);
    }
    out += '/';
    out += tree.text(member.line);
}

std::string memberPath(const DuplicateSearch& search, const DuplicateMember& member) {
    std::string path;
    MemberPaths(search).append(path, member);
    return path;
}

} // namespace vaultry
