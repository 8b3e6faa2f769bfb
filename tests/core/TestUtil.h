// Small helpers shared by the core tests: temporary folders and whole files.
#pragma once

#include "core/catalog/CatalogTree.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vaultry::test {

// A fresh folder under the temp folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/vaultry-test-XXXXXX";
        m_path = mkdtemp(templ.data());
        m_path += '/';
    }
    ~TempDir() {
        const std::string cmd =
            "chmod -R u+rwx '" + m_path + "' 2>/dev/null; rm -rf '" + m_path + "'";
        (void)std::system(cmd.c_str());
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // The folder, with a trailing '/'.
    [[nodiscard]] const std::string& path() const { return m_path; }
    [[nodiscard]] std::string operator/(const std::string& name) const { return m_path + name; }

private:
    std::string m_path;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// The number of descriptors the process holds open (the listing's own included).
inline int OpenFds() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d))
            ++n;
        closedir(d);
    }
    return n;
}

// What a shell command prints on its standard output, without its last line
// ends.
inline std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// A tree's nodes in pre-order, each as "level:text".
inline std::vector<std::string> Walk(const CatalogTree& tree) {
    std::vector<std::string> out;
    for (NodeId n = tree.firstNode(); n != kNoNode; n = tree.next(n))
        out.push_back(std::to_string(tree.level(n)) + ":" + std::string(tree.text(n)));
    return out;
}

// The five-line example of the catalog format, and its tree as Walk gives it.
inline const std::string kExample = "Music\r\n\tLive\r\n\t\tb.mp3\r\n\ta.mp3\r\nreadme.txt\r\n";
inline const std::vector<std::string> kExampleTree = {"0:Music", "1:Live", "2:b.mp3", "1:a.mp3",
                                                      "0:readme.txt"};

} // namespace vaultry::test
