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
#include <optional>
#include <string>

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

} // namespace vaultry
