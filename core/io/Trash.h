// The desktop's Trash, laid out as freedesktop.org desktops share it:
// a "files" folder with the trashed files and an "info" folder with a
// "<name>.trashinfo" for each, which tells the file manager where to restore it.
//
// The home trash is $XDG_DATA_HOME/Trash ($HOME/.local/share/Trash when unset). A
// file on another file system goes to that file system's trash at its top folder
// ("$top/.Trash/$uid" when the administrator made a sticky .Trash there, else
// "$top/.Trash-$uid"), as file managers do, so trashing never copies; where that
// trash can't be made, the file is copied into the home trash.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vaultry {

// One entry put into a trash: its two files.
struct TrashEntry {
    std::string file; // ".../Trash/files/<name>"
    std::string info; // ".../Trash/info/<name>.trashinfo"
};

// Moves the file (a symbolic link itself, not what it leads to) into the trash.
// Nothing, with errno set, when no trash can take it; the file is then where it
// was.
[[nodiscard]] std::optional<TrashEntry> moveToTrash(const std::string& path);

// Puts the file's present content into the trash and leaves the file in place,
// for a caller about to replace it: a hard link when the trash lies on the
// file's file system, else a copy. A link is followed. Nothing, with errno set,
// when no trash can take it.
[[nodiscard]] std::optional<TrashEntry> copyToTrash(const std::string& path);

// Takes an entry out of the trash again, removing both of its files: for a caller
// whose replacement of the file failed after copyToTrash.
void removeFromTrash(const TrashEntry& entry);

// The home trash folder ($XDG_DATA_HOME/Trash, else $HOME/.local/share/Trash);
// empty when neither variable is set.
[[nodiscard]] std::string homeTrashFolder();

// A file in a trash, as its info file tells of it.
struct TrashedFile {
    TrashEntry entry;
    std::string originalPath; // where it was trashed from: absolute, without links
    std::string deletionDate; // "2026-12-16T10:20:30", local time, as the info holds it
    int64_t trashedAt = 0;    // when its info file was written, nanoseconds since 1970
};

// The files trashed from path that are still in a trash it may have gone to: the
// home trash and the trash at the top of path's file system. path is taken as
// moveToTrash and copyToTrash record it (its folder without links; a link itself
// and the file it leads to). Newest first. Entries whose file is gone, and info
// files that can't be read, are passed over.
[[nodiscard]] std::vector<TrashedFile> trashedFrom(const std::string& path);

// Takes the file out of the trash to path, replacing what lies there (a link at
// path is followed, as a save follows it), then removes its info file. The file
// is renamed into place where the trash lies on path's file system, else copied
// (replacing atomically) and removed from the trash. False, with errno set and
// the trash entry left, when it can't be put there.
[[nodiscard]] bool restoreFromTrash(const TrashedFile& file, const std::string& path);

} // namespace vaultry
