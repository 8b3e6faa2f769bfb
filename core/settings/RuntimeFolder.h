// The folder where a running Vaultry keeps its lock file and its socket. It must
// be a folder that only this user can write: names that another user could
// create first would let that user keep Vaultry from starting.
#pragma once

#include <string>

namespace vaultry {

// The runtime folder chosen, or why there is none.
struct RuntimeFolderChoice {
    std::string path;    // the folder, without a trailing '/'; empty when none can be used
    std::string problem; // for the user: why the last candidate could not be used
};

// Makes sure the folder is a private folder of the effective user: created with
// mode 0700 when it is missing (its parent must exist), then opened without
// following a link and checked: a folder, owned by the user. A folder of the
// user's whose mode lets others in gets mode 0700. False, with the reason in why
// ("... belongs to another user", "... is not a folder", ...), for anything else;
// such a folder is left as it is.
[[nodiscard]] bool makePrivateFolder(const std::string& path, std::string& why);

// The runtime folder, the first of these that is usable:
// - xdgRuntimeDir ($XDG_RUNTIME_DIR) when it is an absolute path of an existing
//   folder that the user owns;
// - tempFolder + "/vaultry-<uid>", made private by makePrivateFolder;
// - when another user holds that name: cacheFolder (made when missing, mode 0700)
//   + "/vaultry-runtime-<host name>", made private as well.
// Two starts of the same user in the same environment always choose the same
// folder. The paths given are used as they are (no trailing '/').
[[nodiscard]] RuntimeFolderChoice chooseRuntimeFolder(const std::string& xdgRuntimeDir,
                                                      const std::string& tempFolder,
                                                      const std::string& cacheFolder);

} // namespace vaultry
