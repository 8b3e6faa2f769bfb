// vaultry-genfix: builds the benchmark fixtures from a path list.
//
// The path list holds one entry a line: a type letter ('d' for a folder, anything
// else is recorded as a file), a blank and the path relative to the listed root,
// in pre-order (every folder before its contents), as `find ROOT -printf '%y %P\n'`
// writes it. The first line, the root itself, has an empty path and is skipped.
//
//   vaultry-genfix tree LIST K DEST      creates DEST/copy0 .. DEST/copy<K-1>, each a
//                                        replica of the list: folders as folders,
//                                        every other entry as an empty file
//   vaultry-genfix sized-tree LIST K DEST
//                                        the same, every file of a size and every
//                                        entry of a modification time drawn from
//                                        a hash of its path within the copy (the
//                                        files sparse, so they take no space)
//   vaultry-genfix catalog LIST K OUT    writes the catalog Vaultry's scan of such a
//                                        tree would write, to OUT
//
// LIST may be "-" for standard input. Plain C++ and POSIX calls, no Vaultry code, so
// the fixtures do not depend on the code being measured.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vaultry {
namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what);
}

[[noreturn]] void failErrno(const std::string& what) {
    fail(what + ": " + std::strerror(errno));
}

// One entry of the path list. The path's components are NUL-terminated in place
// (each '/' and the line end replaced by NUL), so they can be handed to the *at()
// calls directly.
struct ListEntry {
    bool folder = false;
    std::vector<std::string_view> parts; // views into PathList::m_text
};

class PathList {
public:
    // Reads the list at path ("-": standard input). Throws on a read failure or a
    // malformed line.
    explicit PathList(const std::string& path) {
        readAll(path);
        parse();
    }

    [[nodiscard]] const std::vector<ListEntry>& entries() const { return m_entries; }

private:
    void readAll(const std::string& path) {
        int fd = path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            failErrno("cannot open " + path);
        char chunk[1 << 16];
        for (;;) {
            ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                failErrno("cannot read " + path);
            if (n == 0)
                break;
            m_text.append(chunk, size_t(n));
        }
        if (fd != STDIN_FILENO)
            ::close(fd);
    }

    void parse() {
        size_t pos = 0;
        size_t lineNo = 0;
        while (pos < m_text.size()) {
            size_t eol = m_text.find('\n', pos);
            if (eol == std::string::npos)
                eol = m_text.size();
            ++lineNo;
            if (eol - pos < 2 || m_text[pos + 1] != ' ')
                fail("path list line " + std::to_string(lineNo) + " is not \"TYPE PATH\"");
            ListEntry entry;
            entry.folder = m_text[pos] == 'd';
            size_t start = pos + 2;
            for (size_t i = start; i <= eol; ++i) {
                if (i == eol || m_text[i] == '/') {
                    if (i > start)
                        entry.parts.emplace_back(m_text.data() + start, i - start);
                    if (i < m_text.size())
                        m_text[i] = '\0';
                    start = i + 1;
                }
            }
            if (!entry.parts.empty()) // the root line has an empty path
                m_entries.push_back(std::move(entry));
            pos = eol + 1;
        }
    }

    std::string m_text; // never resized after parse(): the entries point into it
    std::vector<ListEntry> m_entries;
};

// ---------------------------------------------------------------------------
// The folder tree

// Creates one replica of the list below the open folder rootFd. Works relative to
// folder descriptors, keeping the chain of folders of the previous entry open, so
// each entry costs one mkdirat or mknodat (plus an openat per folder entered).
// Returns the number of entries created.
// FNV-1a of the path's parts: the same in every copy, and from run to run.
uint64_t pathHash(const ListEntry& entry) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (const std::string_view part : entry.parts) {
        for (const char c : part)
            h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
        h = (h ^ '/') * 0x100000001b3ull;
    }
    return h;
}

// A file's size: most a few KiB, some up to a MiB, one in fifty up to 4 GiB.
uint64_t sizeOf(uint64_t h) {
    const uint64_t pick = h % 100;
    const uint64_t rest = h >> 8;
    if (pick < 2)
        return rest % (uint64_t(4) << 30);
    if (pick < 30)
        return rest % (uint64_t(1) << 20);
    return rest % 32768;
}

// A modification time between 2005 and 2025.
timespec timeOf(uint64_t h) {
    timespec t{};
    t.tv_sec = time_t(1104537600 + int64_t((h >> 20) % (uint64_t(20) * 365 * 86400)));
    t.tv_nsec = long((h >> 4) % 1000000000);
    return t;
}

int64_t createReplica(const std::vector<ListEntry>& entries, int rootFd, bool sized) {
    struct Open {
        std::string_view name;
        int fd;
        timespec time; // set as the folder is closed: its entries change it
    };
    std::vector<Open> chain{{{}, rootFd, {}}}; // chain[i + 1] is the folder of parts[i]
    const auto closeFolder = [&] {
        if (sized) {
            const timespec times[2] = {chain.back().time, chain.back().time};
            (void)::futimens(chain.back().fd, times);
        }
        ::close(chain.back().fd);
        chain.pop_back();
    };
    int64_t created = 0;
    for (const ListEntry& entry : entries) {
        const size_t depth = entry.parts.size() - 1; // parts of the parent folder
        size_t common = 0;
        while (common < depth && common + 1 < chain.size() &&
               chain[common + 1].name == entry.parts[common])
            ++common;
        while (chain.size() > common + 1)
            closeFolder();
        for (size_t i = common; i < depth; ++i) {
            int fd = ::openat(chain.back().fd, entry.parts[i].data(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0)
                failErrno("cannot open folder " + std::string(entry.parts[i]) +
                          " (is the list in pre-order?)");
            ListEntry folder;
            folder.parts.assign(entry.parts.begin(), entry.parts.begin() + long(i) + 1);
            chain.push_back({entry.parts[i], fd, timeOf(pathHash(folder))});
        }
        const char* name = entry.parts.back().data();
        int rc = 0;
        if (entry.folder) {
            rc = ::mkdirat(chain.back().fd, name, 0755);
            // An empty folder gets its time here; one with entries when it closes.
            if (rc == 0 && sized) {
                const timespec t = timeOf(pathHash(entry));
                const timespec times[2] = {t, t};
                rc = ::utimensat(chain.back().fd, name, times, AT_SYMLINK_NOFOLLOW);
            }
        } else if (sized) {
            const uint64_t h = pathHash(entry);
            const int fd =
                ::openat(chain.back().fd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            rc = fd < 0 ? -1 : ::ftruncate(fd, off_t(sizeOf(h)));
            if (fd >= 0) {
                const timespec t = timeOf(h);
                const timespec times[2] = {t, t};
                if (rc == 0)
                    rc = ::futimens(fd, times);
                ::close(fd);
            }
        } else {
            rc = ::mknodat(chain.back().fd, name, S_IFREG | 0644, 0);
        }
        if (rc != 0)
            failErrno("cannot create " + std::string(name));
        ++created;
    }
    while (chain.size() > 1)
        closeFolder();
    return created;
}

int runTree(const PathList& list, int copies, const std::string& dest, bool sized) {
    if (::mkdir(dest.c_str(), 0755) != 0 && errno != EEXIST)
        failErrno("cannot create " + dest);
    int destFd = ::open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (destFd < 0)
        failErrno("cannot open " + dest);
    int64_t total = 0;
    for (int k = 0; k < copies; ++k) {
        const std::string copy = "copy" + std::to_string(k);
        if (::mkdirat(destFd, copy.c_str(), 0755) != 0)
            failErrno("cannot create " + dest + "/" + copy + " (remove a partial tree first)");
        int copyFd = ::openat(destFd, copy.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (copyFd < 0)
            failErrno("cannot open " + dest + "/" + copy);
        total += 1 + createReplica(list.entries(), copyFd, sized);
        ::close(copyFd);
    }
    ::close(destFd);
    std::printf("%lld files and folders created in %s\n", static_cast<long long>(total),
                dest.c_str());
    return 0;
}

// ---------------------------------------------------------------------------
// The catalog

struct Node {
    std::string text; // the name as the scan stores it
    bool folder = false;
    std::vector<uint32_t> children;
};

// The name as Vaultry's scan stores it: bytes <= 32 trimmed from both ends, every
// byte below 32 left inside replaced by '?'.
std::string storedName(std::string_view raw) {
    size_t b = 0;
    size_t e = raw.size();
    while (b < e && static_cast<unsigned char>(raw[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(raw[e - 1]) <= 32)
        --e;
    std::string text(raw.substr(b, e - b));
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32)
            c = '?';
    return text;
}

// The sibling order of a scanned catalog: folders first, then names with ASCII
// letter case ignored, equal ones by their bytes. (Vaultry itself collates by the
// user's locale; for the fixture's names this plain order is close enough, and the
// benchmark only needs a catalog of the right shape.)
bool siblingLess(const Node& a, const Node& b) {
    if (a.folder != b.folder)
        return a.folder;
    const size_t n = std::min(a.text.size(), b.text.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a.text[i]);
        unsigned char y = static_cast<unsigned char>(b.text[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y + 32);
        if (x != y)
            return x < y;
    }
    if (a.text.size() != b.text.size())
        return a.text.size() < b.text.size();
    return a.text < b.text;
}

// Builds the tree of one replica as the scan sees it: names beginning with a dot
// are left out with everything below them. Node 0 is the replica's root.
std::vector<Node> buildTree(const std::vector<ListEntry>& entries) {
    std::vector<Node> nodes(1);
    nodes[0].folder = true;
    struct Open {
        std::string_view name;
        uint32_t node;
    };
    std::vector<Open> chain{{{}, 0}};
    for (const ListEntry& entry : entries) {
        if (std::any_of(entry.parts.begin(), entry.parts.end(),
                        [](std::string_view p) { return p.front() == '.'; }))
            continue;
        const size_t depth = entry.parts.size() - 1;
        size_t common = 0;
        while (common < depth && common + 1 < chain.size() &&
               chain[common + 1].name == entry.parts[common])
            ++common;
        chain.resize(common + 1);
        for (size_t i = common; i < depth; ++i) {
            // Not the folder of the entry before: look it up among the children.
            const std::vector<uint32_t>& kids = nodes[chain.back().node].children;
            auto it = std::find_if(kids.begin(), kids.end(), [&](uint32_t k) {
                return nodes[k].folder && nodes[k].text == storedName(entry.parts[i]);
            });
            if (it == kids.end())
                fail("folder " + std::string(entry.parts[i]) +
                     " is not listed before its contents");
            chain.push_back({entry.parts[i], *it});
        }
        const uint32_t id = static_cast<uint32_t>(nodes.size());
        Node node;
        node.text = storedName(entry.parts.back());
        node.folder = entry.folder;
        nodes.push_back(std::move(node));
        nodes[chain.back().node].children.push_back(id);
        if (entry.folder)
            chain.push_back({entry.parts.back(), id});
    }
    for (Node& node : nodes)
        std::stable_sort(node.children.begin(), node.children.end(),
                         [&](uint32_t a, uint32_t b) { return siblingLess(nodes[a], nodes[b]); });
    return nodes;
}

// Appends the lines of the nodes below node 0 in pre-order, each one level deeper
// than its depth in the replica (level 0 is the replica's own line). Uses an explicit
// stack, no recursion.
void appendReplicaLines(const std::vector<Node>& nodes, std::string& out) {
    struct Pending {
        uint32_t node;
        uint32_t level;
    };
    std::vector<Pending> stack;
    const auto& top = nodes[0].children;
    for (auto it = top.rbegin(); it != top.rend(); ++it)
        stack.push_back({*it, 1});
    while (!stack.empty()) {
        const Pending p = stack.back();
        stack.pop_back();
        out.append(p.level, '\t');
        out += nodes[p.node].text;
        out += "\r\n";
        const auto& kids = nodes[p.node].children;
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            stack.push_back({*it, p.level + 1});
    }
}

void writeAll(int fd, std::string_view data, const std::string& path) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failErrno("cannot write " + path);
        data.remove_prefix(size_t(n));
    }
}

int runCatalog(const PathList& list, int copies, const std::string& out) {
    const std::vector<Node> nodes = buildTree(list.entries());
    std::string replica;
    appendReplicaLines(nodes, replica);
    const int64_t linesPerCopy =
        static_cast<int64_t>(std::count(replica.begin(), replica.end(), '\n'));

    // Written under a temporary name and renamed, so a catalog that exists is complete.
    const std::string tmp = out + ".part";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        failErrno("cannot create " + tmp);
    for (int k = 0; k < copies; ++k) {
        writeAll(fd, "copy" + std::to_string(k) + "\r\n", tmp);
        writeAll(fd, replica, tmp);
    }
    if (::close(fd) != 0)
        failErrno("cannot write " + tmp);
    if (::rename(tmp.c_str(), out.c_str()) != 0)
        failErrno("cannot rename " + tmp + " to " + out);
    std::printf("%lld lines written to %s\n", static_cast<long long>(copies * (linesPerCopy + 1)),
                out.c_str());
    return 0;
}

int usage() {
    std::fputs("usage: vaultry-genfix tree LIST K DEST\n"
               "       vaultry-genfix sized-tree LIST K DEST\n"
               "       vaultry-genfix catalog LIST K OUT\n"
               "LIST is a path list (\"TYPE PATH\" lines, pre-order; - for standard input),\n"
               "K the number of copies side by side (copy0 .. copyK-1).\n",
               stderr);
    return 2;
}

} // namespace
} // namespace vaultry

int main(int argc, char** argv) {
    using namespace vaultry;
    if (argc != 5)
        return usage();
    const std::string mode = argv[1];
    char* end = nullptr;
    const long copies = std::strtol(argv[3], &end, 10);
    if ((mode != "tree" && mode != "sized-tree" && mode != "catalog") || *end != '\0' ||
        copies < 1 || copies > 1000)
        return usage();
    try {
        const PathList list(argv[2]);
        return mode == "catalog" ? runCatalog(list, int(copies), argv[4])
                                 : runTree(list, int(copies), argv[4], mode == "sized-tree");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vaultry-genfix: %s\n", e.what());
        return 1;
    }
}
