#include "core/scan/ScanPasses.h"

#include "core/text/Collator.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace vaultry {

ScanRecord::ScanRecord() = default;
ScanRecord::~ScanRecord() = default;

void ScanRecord::clear() {
    m_root.clear();
    m_entries.clear();
    m_names.clear();
    m_rootBegin = m_rootEnd = 0;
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

std::string nodeTextOfName(std::string_view rawName) {
    std::string text;
    assignNodeText(rawName, text);
    return text;
}

namespace {

struct LinuxDirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

// Closes every descriptor the walk still holds, also when a poll aborts it.
class FdStack {
public:
    ~FdStack() {
        for (const int fd : m_fds)
            ::close(fd);
    }
    void push(int fd) { m_fds.push_back(fd); }
    void pop() {
        ::close(m_fds.back());
        m_fds.pop_back();
    }
    [[nodiscard]] int top() const { return m_fds.back(); }
    [[nodiscard]] bool empty() const { return m_fds.empty(); }

private:
    std::vector<int> m_fds;
};

} // namespace

namespace {
constexpr size_t kDentsBuffer = 64 * 1024;
} // namespace

// The passes' work on a ScanRecord (a friend of it).
struct RecordAccess {
    using Entry = ScanRecord::Entry;

    // Lists one opened folder's entries (dot names skipped) into the record;
    // returns their range.
    static std::pair<uint32_t, uint32_t> listFolderEntries(int fd, HugeArray<Entry>& entries,
                                                           HugeArray<char>& names) {
        static thread_local std::vector<char> buf(kDentsBuffer);
        const uint32_t begin = static_cast<uint32_t>(entries.size());
        for (;;) {
            const long n = syscall(SYS_getdents64, fd, buf.data(), buf.size());
            if (n <= 0)
                break; // the end, or a folder that can't be read further
            for (long at = 0; at < n;) {
                const auto* d = reinterpret_cast<const LinuxDirent64*>(buf.data() + at);
                at += d->d_reclen;
                const char* name = d->d_name;
                if (name[0] == '.')
                    continue; // the dot rule: ".", ".." and every dot name
                bool folder = d->d_type == DT_DIR;
                if (d->d_type == DT_UNKNOWN) {
                    struct stat st {};
                    folder =
                        fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
                }
                const size_t len = std::strlen(name);
                Entry e{};
                e.nameOff = names.size();
                e.nameLen = static_cast<uint32_t>(len);
                e.folder = folder ? 1 : 0;
                names.append(name, len);
                entries.push_back(e);
            }
        }
        const uint32_t end = static_cast<uint32_t>(entries.size());
        return {begin, end};
    }

    template <typename Visit>
    static void walk(const std::string& path, ScanRecord& rec, const PollHook* poll, NodeId rootCtx,
                     Visit&& visit) {
        rec.clear();
        rec.m_root = path;
        const int rootFd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (rootFd < 0)
            return; // an unreadable root contributes nothing
        FdStack fds;
        fds.push(rootFd);
        struct stat rootSt {};
        (void)fstat(rootFd, &rootSt);
        if (poll && *poll)
            (*poll)();
        const auto root = listFolderEntries(rootFd, rec.m_entries, rec.m_names);
        rec.m_rootBegin = root.first;
        rec.m_rootEnd = root.second;

        struct Frame {
            uint32_t cursor;
            uint32_t end;
            NodeId ctx;
        };
        std::vector<Frame> stack{{root.first, root.second, rootCtx}};
        std::string rawName;
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.cursor == top.end) {
                stack.pop_back();
                fds.pop();
                continue;
            }
            const uint32_t index = top.cursor++;
            const NodeId ctx = visit(index, top.ctx);
            const Entry e = rec.m_entries[index];
            if (!e.folder)
                continue;
            rawName.assign(rec.m_names.data() + e.nameOff, e.nameLen);
            const int fd = ::openat(fds.top(), rawName.c_str(),
                                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0)
                continue; // unreadable: a folder without children
            struct stat st {};
            if (fstat(fd, &st) != 0 || st.st_dev != rootSt.st_dev) {
                ::close(fd); // another file system: recorded without children
                continue;
            }
            fds.push(fd);
            if (poll && *poll)
                (*poll)();
            const auto range = listFolderEntries(fd, rec.m_entries, rec.m_names);
            rec.m_entries[index].childBegin = range.first;
            rec.m_entries[index].childEnd = range.second;
            stack.push_back({range.first, range.second, ctx});
        }
    }

    static void replay(CatalogTree& tree, const ScanRecord& rec, NodeId parent) {
        struct Frame {
            uint32_t cursor;
            uint32_t end;
            NodeId parent;
        };
        std::vector<Frame> stack{{rec.m_rootBegin, rec.m_rootEnd, parent}};
        std::string text;
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.cursor == top.end) {
                stack.pop_back();
                continue;
            }
            const Entry& e = rec.m_entries[top.cursor++];
            assignNodeText(std::string_view(rec.m_names.data() + e.nameOff, e.nameLen), text);
            const NodeId id = tree.addChild(top.parent, text);
            if (e.folder) {
                tree.setFolder(id, true);
                if (e.childEnd > e.childBegin)
                    stack.push_back({e.childBegin, e.childEnd, id});
            }
        }
    }

    static std::string_view name(const ScanRecord& rec, uint32_t index) {
        const Entry& e = rec.m_entries[index];
        return {rec.m_names.data() + e.nameOff, e.nameLen};
    }
    static bool isFolder(const ScanRecord& rec, uint32_t index) {
        return rec.m_entries[index].folder != 0;
    }
    static int32_t entryCount(const ScanRecord& rec) {
        return static_cast<int32_t>(rec.m_entries.size());
    }
};

int32_t countEntries(const std::string& path, const PollHook& poll, ScanRecord* record) {
    ScanRecord scratch;
    ScanRecord& rec = record ? *record : scratch;
    RecordAccess::walk(path, rec, &poll, kNoNode, [](uint32_t, NodeId) { return kNoNode; });
    return RecordAccess::entryCount(rec);
}

void addFolderToTree(CatalogTree& tree, const std::string& path, NodeId parent,
                     const ScanRecord* record) {
    CatalogTree::UpdateGuard bracket(tree);
    if (record && record->root() == path) {
        RecordAccess::replay(tree, *record, parent);
        return;
    }
    ScanRecord rec;
    RecordAccess::walk(path, rec, nullptr, parent, [&](uint32_t index, NodeId ctx) {
        const NodeId id = tree.addChild(ctx, nodeTextOfName(RecordAccess::name(rec, index)));
        if (RecordAccess::isFolder(rec, index))
            tree.setFolder(id, true);
        return id;
    });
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
