// Local (Unix domain) stream sockets by folder and name: the channel through which
// a second start of Vaultry reaches the running one.
//
// A socket's address holds at most 107 bytes of path, and a runtime folder can be
// longer than that leaves room for. Such a socket is bound and reached through
// the folder's open descriptor (/proc/self/fd/N/name), whatever the folder's
// length; the socket file itself lies in the folder all the same.
#pragma once

#include <sys/types.h>

#include <string>

namespace vaultry {

// Listens on a stream socket at folder + "/" + name, after removing any file of
// that name (a socket a crashed start left behind; the caller holds the claim to
// the name). The socket file gets mode 0600, so that only the user can connect.
// Returns the listening descriptor
// (non-blocking, closed on exec), or -1 with errno set.
[[nodiscard]] int listenLocal(const std::string& folder, const std::string& name);

// Connects to the stream socket at folder + "/" + name. Returns the connected
// descriptor (blocking, closed on exec), or -1 with errno set (ENOENT or
// ECONNREFUSED: nobody listens there).
[[nodiscard]] int connectLocal(const std::string& folder, const std::string& name);

// The user id of the process at the other end of a connected local socket;
// (uid_t)-1 when it can't be told.
[[nodiscard]] uid_t peerUser(int fd);

} // namespace vaultry
