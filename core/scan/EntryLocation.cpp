/*
 * Turns an entry's relative path into an absolute one on its mounted volume. Both recorded paths
 * are checked as text before folderNow supplies the folder to append to, and a single lstat then
 * settles the final state.
 */
#include "core/scan/EntryLocation.h"

#include <sys/stat.h>

namespace vaultry {

namespace {

// True when every name of the path, split at "/", is a name a folder may hold:
// not empty (no "//", no "/" at either end, unless allowEdges) and neither "."
// nor "..".
bool namesStayInside(std::string_view path, bool allowEdges) {
    // Only one slash is dropped per end: "/a/" becomes "a", but "//a" keeps an empty first name
    // and fails.
    if (allowEdges) {
        if (!path.empty() && path.front() == '/')
            path.remove_prefix(1);
        if (!path.empty() && path.back() == '/')
            path.remove_suffix(1);
        if (path.empty())
            return true; // the root itself
    }
    for (size_t start = 0;;) {
        const size_t end = path.find('/', start);
        // For the last name end is npos, and substr cuts the oversized count to what remains.
        const std::string_view name = path.substr(start, end - start);
        if (name.empty() || name == "." || name == "..")
            return false;
        if (end == std::string_view::npos)
            return true;
        start = end + 1;
    }
}

} // namespace

EntryLocation locateEntry(const VolumeFacts& facts, const std::vector<MountedVolume>& volumes,
                          std::string_view relative) {
    EntryLocation location;
    if (!facts.hasVolume())
        return location;
    // An empty relative path is refused too, as its only name is empty.
    if (!namesStayInside(relative, false) ||
        (!facts.root.empty() && !namesStayInside(facts.root, true))) {
        location.state = EntryLocation::State::Refused;
        return location;
    }
    const std::string folder = folderNow(facts, volumes);
    if (folder.empty()) {
        location.state = EntryLocation::State::NotConnected;
        return location;
    }
    location.path = folder;
    if (location.path.back() != '/')
        location.path += '/';
    location.path.append(relative);
    struct stat st {};
    // Any lstat failure gives Missing, even a denied parent folder.
    location.state = ::lstat(location.path.c_str(), &st) == 0 ? EntryLocation::State::Present
                                                              : EntryLocation::State::Missing;
    return location;
}

} // namespace vaultry
