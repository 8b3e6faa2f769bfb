// Where an entry of a catalog lies now: on its volume, when the volume is mounted
// (found by the facts recorded beside the catalog), or on a disk that is not
// connected. Open and Show in folder start here.
#pragma once

#include "core/catalog/VolumeFacts.h"
#include "core/scan/VolumeProbe.h"

#include <string>
#include <string_view>
#include <vector>

namespace vaultry {

struct EntryLocation {
    enum class State {
        NoVolume,     // the facts name no volume (none recorded, or a note alone)
        NotConnected, // the volume is not mounted (or not the folder scanned in it)
        Refused,      // the entry's path or the facts' root would leave the volume
        Missing,      // the volume is mounted, but nothing is at the entry's path
        Present,      // the entry is at path
    };
    State state = State::NoVolume;
    std::string path; // Missing and Present: the entry's path now, absolute
};

// Locates the entry whose path below the scanned folder is relative ("Docs/a.txt":
// the names of the node and its ancestors from the top level down, joined by
// "/"), of a catalog with these facts, among the mounted volumes. A relative path
// or a facts root holding an empty name, "." or ".." is refused: both are input,
// and the entry must stay on its volume. Present and Missing are told by lstat,
// so a symbolic link is found as itself.
[[nodiscard]] EntryLocation locateEntry(const VolumeFacts& facts,
                                        const std::vector<MountedVolume>& volumes,
                                        std::string_view relative);

} // namespace vaultry
