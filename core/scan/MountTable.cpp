/*
 * Turns the kernel's mount table text into entries, then turns those entries into a tree of names
 * that a scan can follow down from its folder. Each line is cut into views on the input text, and
 * strings are built just for the fields an entry keeps. The tree builder first finds the mount
 * holding the scanned folder, then adds the path of each mount directly on it, one name per node.
 * Nodes refer to each other by their index in one vector, with index 0 for the scanned folder, so
 * a lookup starts there and goes one name at a time.
 */
#include "core/scan/MountTable.h"

#include "core/io/FileIo.h"

#include <algorithm>
#include <charconv>

namespace vaultry {

namespace {

[[nodiscard]] bool isOctal(char c) {
    return c >= '0' && c <= '7';
}

// The kernel writes blank, TAB, newline and backslash in mountinfo paths as \NNN.
[[nodiscard]] std::string decodeOctal(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) &&
            isOctal(field[i + 2]) && isOctal(field[i + 3])) {
            // Three octal digits give one byte: \134 is 64 + 24 + 4 = 92, a backslash. That byte
            // is not read again, so \134040 yields the four characters \040 and not a blank.
            out.push_back(static_cast<char>(((field[i + 1] - '0') << 6) |
                                            ((field[i + 2] - '0') << 3) | (field[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

template <typename T> [[nodiscard]] bool parseNumber(std::string_view s, T& value) {
    if (s.empty()) {
        return false;
    }
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The number must fill the whole field: "8x" fails although 8 was read, and value may then
    // already be changed. A number too large for T fails as well.
    return ec == std::errc() && end == s.data() + s.size();
}

} // namespace

// "8:17" -> 8, 17.
bool parseDeviceNumber(std::string_view s, uint32_t& major, uint32_t& minor) {
    const std::size_t colon = s.find(':');
    return colon != std::string_view::npos && parseNumber(s.substr(0, colon), major) &&
           parseNumber(s.substr(colon + 1), minor);
}

std::vector<MountEntry> parseMountInfo(std::string_view text) {
    std::vector<MountEntry> entries;
    std::vector<std::string_view> fields;
    while (!text.empty()) {
        const std::size_t eol = text.find('\n');
        const std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);

        fields.clear();
        // The <= gives a line ending in a blank its empty last field. Two blanks in a row also
        // make an empty field, so later fields keep their positions.
        for (std::size_t pos = 0; pos <= line.size();) {
            std::size_t blank = line.find(' ', pos);
            if (blank == std::string_view::npos) {
                blank = line.size();
            }
            fields.push_back(line.substr(pos, blank - pos));
            pos = blank + 1;
        }
        // Six fixed fields, any number of optional ones, the "-", then type and source.
        std::size_t dash = 6;
        while (dash < fields.size() && fields[dash] != "-") {
            ++dash;
        }
        // Covers a missing "-" too, and since dash is at least 6, the fixed fields read below
        // exist.
        if (dash + 2 >= fields.size()) {
            continue;
        }
        MountEntry m;
        if (!parseNumber(fields[0], m.mountId) || !parseNumber(fields[1], m.parentId) ||
            !parseDeviceNumber(fields[2], m.major, m.minor) || fields[4].empty()) {
            continue;
        }
        m.root = decodeOctal(fields[3]);
        m.mountPoint = decodeOctal(fields[4]);
        m.fsType = decodeOctal(fields[dash + 1]);
        m.source = decodeOctal(fields[dash + 2]);
        entries.push_back(std::move(m));
    }
    return entries;
}

std::vector<MountEntry> readMountTable() {
    std::string text;
    if (readWholeFile("/proc/self/mountinfo", text) != ReadResult::Ok)
        return {};
    return parseMountInfo(text);
}

namespace {

// True when path lies strictly inside folder ("/a/b" inside "/a", not "/ab").
[[nodiscard]] bool liesInside(std::string_view path, std::string_view folder) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.remove_suffix(1);
    // The root needs its own case: it already ends in the slash that the test below looks for
    // after the folder's name.
    if (folder == "/")
        return path.size() > 1 && path.front() == '/';
    return path.size() > folder.size() + 1 && path.substr(0, folder.size()) == folder &&
           path[folder.size()] == '/';
}

// True when path is folder or lies inside it.
[[nodiscard]] bool isAtOrInside(std::string_view path, std::string_view folder) {
    std::string_view trimmed = folder;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.remove_suffix(1);
    return path == trimmed || liesInside(path, trimmed);
}

} // namespace

MountPoints MountPoints::inside(const std::vector<MountEntry>& table, const std::string& root) {
    MountPoints points;
    // The mount that root lies in: the longest mount point holding it; of mounts
    // stacked on one point, the last one mounted is the one seen.
    const MountEntry* home = nullptr;
    for (const MountEntry& m : table) {
        if (isAtOrInside(root, m.mountPoint) &&
            (!home || m.mountPoint.size() >= home->mountPoint.size()))
            home = &m;
    }
    std::string_view base = root;
    while (base.size() > 1 && base.back() == '/')
        base.remove_suffix(1);
    for (const MountEntry& m : table) {
        // A mount on another mount inside root lies below a mount point the scan
        // does not enter.
        if (&m == home || !liesInside(m.mountPoint, base) || (home && m.parentId != home->mountId))
            continue;
        // With base "/mnt", "/mnt/a/b" leaves "a/b"; with base "/" just the leading slash goes.
        std::string_view rest =
            std::string_view(m.mountPoint).substr(base == "/" ? 1 : base.size() + 1);
        Place place = 0;
        while (!rest.empty()) {
            const size_t slash = rest.find('/');
            const std::string name(rest.substr(0, slash));
            rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
            if (name.empty())
                continue;
            const auto found = points.m_nodes[size_t(place)].children.find(name);
            if (found != points.m_nodes[size_t(place)].children.end()) {
                place = found->second;
            } else {
                // The index is taken before the vector grows, and stays valid when growth moves
                // the nodes.
                const Place added = Place(points.m_nodes.size());
                points.m_nodes[size_t(place)].children.emplace(name, added);
                points.m_nodes.emplace_back();
                place = added;
            }
        }
        // Nodes passed on the way stay unmarked: for "a/b" just b is a mount point. Place 0, the
        // scanned folder, is never marked.
        if (place != 0)
            points.m_nodes[size_t(place)].mountPoint = true;
    }
    return points;
}

MountPoints::Place MountPoints::child(Place parent, std::string_view name) const {
    // Lets a caller pass on the result of an earlier lookup untested, and keeps -1 from being used
    // as an index.
    if (parent == kNowhere)
        return kNowhere;
    const auto& children = m_nodes[size_t(parent)].children;
    const auto found = children.find(std::string(name));
    return found == children.end() ? kNowhere : found->second;
}

} // namespace vaultry
