// The mounted volumes of the machine, kept up to date while the program runs.
// The kernel marks the mount table (/proc/self/mountinfo) with POLLPRI whenever a
// file system is mounted or unmounted; the watch waits for that on the open table
// (a QSocketNotifier of type Exception), reads the table again then and tells the
// window. No timer, no polling loop.
#pragma once

#include "core/scan/VolumeProbe.h"

#include <QObject>

#include <memory>
#include <vector>

class QSocketNotifier;

namespace vaultry {

class MountWatch : public QObject {
    Q_OBJECT

public:
    // Watches the live mount table. Reads nothing until volumes() is first asked.
    explicit MountWatch(QObject* parent = nullptr);
    ~MountWatch() override;

    // Reads and watches the files of paths instead (tests point them at fixtures:
    // a mountinfo text, a folder of by-uuid links). Forgets what was read.
    void setSystemPaths(SystemPaths paths);
    [[nodiscard]] const SystemPaths& systemPaths() const { return m_paths; }

    // The mounted block-device volumes, in the mount table's order: read on the
    // first call and again after every change the kernel reports (or reread).
    // An unreadable table gives an empty list.
    [[nodiscard]] const std::vector<MountedVolume>& volumes();

    // Reads the table again and raises volumesChanged. The notifier calls it; a
    // test whose fixture table the kernel doesn't watch calls it itself.
    void reread();

    // The mount point of the first mounted volume that holds the volume the facts
    // describe (isMounted); empty when none does or the facts name no volume.
    [[nodiscard]] std::string mountPointOf(const VolumeFacts& facts);

signals:
    // The mount table changed; volumes() gives the new list.
    void volumesChanged();

private:
    // Opens the table of m_paths and watches it; a table that can't be opened is
    // not watched (the marks then stay as they were last read).
    void watch();
    void unwatch();

    SystemPaths m_paths;
    std::vector<MountedVolume> m_volumes;
    bool m_read = false;
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr; // owned (Qt parent)
};

} // namespace vaultry
