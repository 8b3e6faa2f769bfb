// Local stream sockets by folder and name (see LocalSocket.h).
#include "core/io/LocalSocket.h"

#include "core/io/FileIo.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vaultry {

namespace {

// Runs the socket call with the address of folder/name. A path too long for the
// address goes through the folder's descriptor, which stays open for the call.
// Returns the call's result, or -1 with errno set.
template <typename Call>
int withAddress(const std::string& folder, const std::string& name, Call call) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = folder + "/" + name;
    FileHandle folderHandle;
    if (path.size() >= sizeof address.sun_path) {
        folderHandle = FileHandle(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!folderHandle.isOpen())
            return -1;
        path = "/proc/self/fd/" + std::to_string(folderHandle.get()) + "/" + name;
        if (path.size() >= sizeof address.sun_path) {
            errno = ENAMETOOLONG;
            return -1;
        }
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return call(reinterpret_cast<const sockaddr*>(&address), socklen_t(sizeof address));
}

} // namespace

int listenLocal(const std::string& folder, const std::string& name) {
    FileHandle socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket.isOpen())
        return -1;
    const std::string path = folder + "/" + name;
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return -1;
    const int bound = withAddress(folder, name, [&](const sockaddr* address, socklen_t size) {
        return ::bind(socket.get(), address, size);
    });
    if (bound != 0)
        return -1;
    // Only the user may connect (the folder is the user's own already).
    (void)::chmod(path.c_str(), 0600);
    if (::listen(socket.get(), 16) != 0)
        return -1;
    return socket.release();
}

int connectLocal(const std::string& folder, const std::string& name) {
    FileHandle socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.isOpen())
        return -1;
    const int connected = withAddress(folder, name, [&](const sockaddr* address, socklen_t size) {
        int rc;
        do {
            rc = ::connect(socket.get(), address, size);
        } while (rc != 0 && errno == EINTR);
        return rc;
    });
    if (connected != 0)
        return -1;
    return socket.release();
}

uid_t peerUser(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return uid_t(-1);
    return credentials.uid;
}

} // namespace vaultry
