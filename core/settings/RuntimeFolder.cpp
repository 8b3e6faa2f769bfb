// The runtime folder of the lock file and the socket (see RuntimeFolder.h).
#include "core/settings/RuntimeFolder.h"

#include "core/io/FileIo.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vaultry {

namespace {

std::string withError(const std::string& text, int error) {
    return text + ": " + std::strerror(error);
}

// True when the path names an existing folder (links followed) of the user's own.
bool isOwnFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// The machine's name as it may stand in a file name: a folder in the home folder
// can be shared by machines, and a lock or a socket is one machine's.
std::string hostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "localhost";
    std::string host = name;
    for (char& c : host) {
        if (c == '/')
            c = '_';
    }
    return host;
}

} // namespace

bool makePrivateFolder(const std::string& path, std::string& why) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        why = withError("Cannot create the folder " + path, errno);
        return false;
    }
    // Opened without following a link, so that what is checked is what is used.
    const FileHandle folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isOpen()) {
        why = errno == ENOTDIR || errno == ELOOP
                  ? path + " is not a folder"
                  : withError("Cannot open the folder " + path, errno);
        return false;
    }
    struct stat st {};
    if (::fstat(folder.get(), &st) != 0) {
        why = withError("Cannot read the folder " + path, errno);
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        why = "The folder " + path + " belongs to another user";
        return false;
    }
    // The user's own folder, open to others: closed again.
    if ((st.st_mode & 077) != 0 && ::fchmod(folder.get(), 0700) != 0) {
        why = withError("Cannot make the folder " + path + " private", errno);
        return false;
    }
    return true;
}

RuntimeFolderChoice chooseRuntimeFolder(const std::string& xdgRuntimeDir,
                                        const std::string& tempFolder,
                                        const std::string& cacheFolder) {
    if (!xdgRuntimeDir.empty() && xdgRuntimeDir.front() == '/' && isOwnFolder(xdgRuntimeDir))
        return {xdgRuntimeDir, {}};

    std::string why;
    const std::string inTemp = tempFolder + "/vaultry-" + std::to_string(::geteuid());
    if (makePrivateFolder(inTemp, why))
        return {inTemp, {}};

    // Another user may have made that name first (or the temp folder can't be
    // used): the user's own cache folder is out of other users' reach.
    if (!cacheFolder.empty() && cacheFolder.front() == '/') {
        if (::mkdir(cacheFolder.c_str(), 0700) != 0 && errno != EEXIST) {
            why += "; " + withError("Cannot create the folder " + cacheFolder, errno);
            return {{}, why};
        }
        std::string cacheWhy;
        const std::string inCache = cacheFolder + "/vaultry-runtime-" + hostName();
        if (makePrivateFolder(inCache, cacheWhy))
            return {inCache, {}};
        why += "; " + cacheWhy;
    }
    return {{}, why};
}

} // namespace vaultry
