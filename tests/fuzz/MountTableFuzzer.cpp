// The mount table parser: any text parses without fault; each entry, written back
// in the table's form with its escapes, parses to the same entry; the mount point
// tree built from the entries answers every walk down their paths.
#include "FuzzSupport.h"

#include "core/scan/MountTable.h"

#include <vector>

using namespace vaultry;

namespace {

// A field as the kernel writes it: blank, TAB, newline and backslash as \ooo.
std::string escaped(std::string_view field) {
    std::string out;
    for (const char c : field) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
            const auto u = static_cast<unsigned char>(c);
            out += '\\';
            out += char('0' + (u >> 6));
            out += char('0' + ((u >> 3) & 7));
            out += char('0' + (u & 7));
        } else {
            out += c;
        }
    }
    return out;
}

bool sameEntry(const MountEntry& a, const MountEntry& b) {
    return a.mountId == b.mountId && a.parentId == b.parentId && a.major == b.major &&
           a.minor == b.minor && a.root == b.root && a.mountPoint == b.mountPoint &&
           a.fsType == b.fsType && a.source == b.source;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<MountEntry> table = parseMountInfo(text);
    for (const MountEntry& m : table) {
        const std::string line = std::to_string(m.mountId) + " " + std::to_string(m.parentId) +
                                 " " + std::to_string(m.major) + ":" + std::to_string(m.minor) +
                                 " " + escaped(m.root) + " " + escaped(m.mountPoint) +
                                 " rw shared:1 - " + escaped(m.fsType) + " " + escaped(m.source) +
                                 " rw\n";
        const std::vector<MountEntry> again = parseMountInfo(line);
        fuzz::check(again.size() == 1 && sameEntry(again[0], m),
                    "an entry written back parses the same");
    }
    for (const MountEntry& root : table) {
        const MountPoints points = MountPoints::inside(table, root.mountPoint);
        for (const MountEntry& m : table) {
            MountPoints::Place place = points.top();
            std::string_view path = m.mountPoint;
            while (!path.empty()) {
                const size_t slash = path.find('/');
                place = points.child(place, path.substr(0, slash));
                path =
                    slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
            }
            (void)points.isMountPoint(place);
        }
    }
    return 0;
}
