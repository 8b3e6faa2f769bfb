#include "gui/catalogs/MountWatch.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

namespace vaultry {

MountWatch::MountWatch(QObject* parent) : QObject(parent) {
    watch();
}

MountWatch::~MountWatch() {
    unwatch();
}

void MountWatch::setSystemPaths(SystemPaths paths) {
    unwatch();
    m_paths = std::move(paths);
    m_volumes.clear();
    m_read = false;
    watch();
}

const std::vector<MountedVolume>& MountWatch::volumes() {
    if (!m_read) {
        m_read = true;
        try {
            m_volumes = mountedVolumes(m_paths);
        } catch (...) {
            // An unreadable table: nothing counts as mounted.
            m_volumes.clear();
        }
    }
    return m_volumes;
}

void MountWatch::reread() {
    m_read = false;
    emit volumesChanged();
}

std::string MountWatch::mountPointOf(const VolumeFacts& facts) {
    if (!facts.hasVolume())
        return {};
    for (const MountedVolume& volume : volumes()) {
        if (isMounted(facts, volume))
            return volume.mountPoint;
    }
    return {};
}

void MountWatch::watch() {
    m_fd = ::open(m_paths.mountInfo.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (m_fd < 0)
        return;
    // The kernel reports POLLPRI (and POLLERR) on the open table once per change
    // of the mount table and notes that it was told at the same poll, so the
    // notifier fires once per change without the table being read here.
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Exception, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &MountWatch::reread);
}

void MountWatch::unwatch() {
    delete m_notifier;
    m_notifier = nullptr;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

} // namespace vaultry
