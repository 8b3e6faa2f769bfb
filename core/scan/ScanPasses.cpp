#include "core/scan/ScanPasses.h"

#include "core/scan/FolderWalk.h"
#include "core/text/Collator.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <string>
#include <vector>

namespace vaultry {

ScanRecord::ScanRecord() = default;
ScanRecord::~ScanRecord() = default;

void ScanRecord::clear() {
    m_root.clear();
    m_top = Entry{};
    m_arenas.clear();
    m_found.store(0, std::memory_order_relaxed);
    m_threads.store(0, std::memory_order_relaxed);
    m_sorted = false;
    m_denied.clear();
    m_deniedCount = 0;
    m_readErrors.clear();
    m_readErrorCount = 0;
}

std::string scanProblemPath(const std::string& root, const ScanProblem& problem) {
    if (problem.path.empty())
        return root;
    std::string path = root;
    if (path.empty() || path.back() != '/')
        path += '/';
    return path + problem.path;
}

std::string scanProblemMessage(const std::string& root, const ScanProblem& problem) {
    return std::string(problem.folder ? "Cannot read folder " : "Cannot read ") +
           scanProblemPath(root, problem) + ": " + std::strerror(problem.error);
}

void assignNodeText(std::string_view rawName, std::string& text) {
    size_t begin = 0;
    size_t end = rawName.size();
    while (begin < end && static_cast<unsigned char>(rawName[begin]) <= 32)
        ++begin;
    while (end > begin && static_cast<unsigned char>(rawName[end - 1]) <= 32)
        --end;
    text.assign(rawName.data() + begin, end - begin);
    // A control byte inside a name would break the one-line-per-entry file.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32)
            c = '?';
}

std::string_view nodeTextView(std::string_view rawName, std::string& scratch) {
    bool clean = !rawName.empty() && static_cast<unsigned char>(rawName.front()) > 32 &&
                 static_cast<unsigned char>(rawName.back()) > 32;
    for (size_t i = 0; clean && i < rawName.size(); ++i)
        clean = static_cast<unsigned char>(rawName[i]) >= 32;
    if (clean)
        return rawName;
    assignNodeText(rawName, scratch);
    return scratch;
}

std::string nodeTextOfName(std::string_view rawName) {
    std::string text;
    assignNodeText(rawName, text);
    return text;
}

unsigned scanThreadsFromEnvironment() {
    if (const char* value = std::getenv("VAULTRY_THREADS")) {
        unsigned n = 0;
        const char* end = value + std::char_traits<char>::length(value);
        const auto [at, ec] = std::from_chars(value, end, n);
        if (ec == std::errc() && at == end && n >= 1 && n <= 64)
            return n;
    }
    return 0;
}

unsigned scanThreadCount() {
    if (const unsigned fixed = scanThreadsFromEnvironment())
        return fixed;
    // Reading a warm drive is the kernel's work on every entry, which spreads over
    // the processors (on fifteen, a reader each read a tree of 983k entries in
    // 0.77 of the time eight took); a small machine keeps the eight it always
    // had. A cold drive is waited for: there the pass adds readers as it sees
    // them wait.
    unsigned processors = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        processors = unsigned(CPU_COUNT(&set));
    return std::clamp(processors, kDefaultScanThreads, kMostStartThreads);
}

int32_t countEntries(const std::string& path, const ScanOptions& options, ScanRecord* record) {
    ScanRecord scratch;
    ScanRecord& rec = record ? *record : scratch;
    FolderWalk(path, options, rec).run();
    return rec.entriesFound();
}

int32_t countEntries(const std::string& path, const PollHook& poll, ScanRecord* record) {
    ScanOptions options;
    options.poll = poll;
    return countEntries(path, options, record);
}

namespace {

// Adds the record's entries below parent, each folder's entries right after it.
void replay(CatalogTree& tree, const ScanRecord& record, NodeId parent) {
    using Entry = ScanRecord::Entry;
    struct Frame {
        const Entry* next;
        const Entry* end;
        NodeId parent;
    };
    const Entry& top = record.top();
    std::vector<Frame> stack{{top.children, top.children + top.childCount, parent}};
    std::string text;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.end) {
            stack.pop_back();
            continue;
        }
        const Entry& e = *frame.next++;
        const NodeId id =
            tree.addChild(frame.parent, nodeTextView(std::string_view(e.name, e.nameLen), text));
        tree.setAttributes(id, {EntryKind(e.kind), e.size, e.modified});
        if (e.folder) {
            tree.setFolder(id, true);
            if (e.childCount > 0)
                stack.push_back({e.children, e.children + e.childCount, id});
        }
    }
}

} // namespace

void addFolderToTree(CatalogTree& tree, const std::string& path, NodeId parent,
                     const ScanRecord* record) {
    CatalogTree::UpdateGuard bracket(tree);
    if (record && record->root() == path) {
        replay(tree, *record, parent);
    } else {
        ScanRecord own;
        (void)countEntries(path, ScanOptions{}, &own);
        replay(tree, own, parent);
    }
    // A folder's size is what lies below it.
    tree.sumFolderSizes();
}

void sortCatalogTree(CatalogTree& tree, const Collator& collator) {
    const size_t n = size_t(tree.count());
    // Names of printable ASCII get a short rank key, so that most comparisons are
    // byte compares; any other name is compared by the collator itself. Both
    // order alike, so the mix is one consistent order.
    struct SortKey {
        uint64_t prefix; // the first eight key bytes: most comparisons end there
        uint64_t offset; // where the key starts in keys; kNoKey for other names
        uint64_t length;
    };
    constexpr uint64_t kNoKey = ~uint64_t(0);
    HugeArray<char> keys;
    keys.reserve(n * 24);
    HugeArray<SortKey> sortKeys;
    sortKeys.resize(n);
    std::string key;
    for (size_t i = 0; i < n; ++i) {
        key.clear();
        SortKey& k = sortKeys[i];
        k.offset = collator.appendAsciiKey(tree.text(NodeId(i)), key) ? keys.size() : kNoKey;
        k.length = key.size();
        keys.append(key.data(), key.size());
        k.prefix = 0;
        for (size_t b = 0; b < 8; ++b)
            k.prefix = (k.prefix << 8) | (b < key.size() ? static_cast<unsigned char>(key[b]) : 0u);
    }

    tree.sortChildren([&](NodeId a, NodeId b) {
        const bool fa = tree.isFolder(a);
        const bool fb = tree.isFolder(b);
        if (fa != fb)
            return fa ? -1 : 1;
        const SortKey& ka = sortKeys[a];
        const SortKey& kb = sortKeys[b];
        int order;
        if (ka.offset != kNoKey && kb.offset != kNoKey) {
            if (ka.prefix != kb.prefix)
                return ka.prefix < kb.prefix ? -1 : 1;
            order = std::string_view(keys.data() + ka.offset, ka.length)
                        .compare(std::string_view(keys.data() + kb.offset, kb.length));
        } else {
            order = collator.compare(tree.text(a), tree.text(b));
        }
        if (order == 0) // equal to the collator: a fixed order by bytes keeps catalogs stable
            order = tree.text(a).compare(tree.text(b));
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    });
}

} // namespace vaultry
