/*
 * Runs the count pass over a folder between two looks at the volume beneath it, then turns the
 * outcome into messages and catalog facts. run() fills the record, the earlier facts and the
 * vanished flag; the reporting methods only read these, so they mean something only after run().
 */
#include "core/scan/VolumeScan.h"

#include "core/scan/VolumeProbe.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <utility>

namespace vaultry {

namespace {

// "PATH: reason" lines of the named problems, then "and N more".
std::vector<std::string> problemLines(const std::string& root,
                                      const std::vector<ScanProblem>& named, uint64_t count) {
    std::vector<std::string> lines;
    lines.reserve(named.size() + 1);
    for (const ScanProblem& p : named)
        lines.push_back(scanProblemPath(root, p) + ": " + std::strerror(p.error));
    // count covers every problem, named only those kept by path: 12 counted with 10 named ends in
    // "and 2 more".
    if (count > named.size())
        lines.push_back("and " + std::to_string(count - named.size()) + " more");
    return lines;
}

} // namespace

VolumeScan::VolumeScan(std::string root, ScanOptions options, SystemPaths paths)
    : m_root(std::move(root)), m_options(std::move(options)), m_paths(std::move(paths)) {}

VolumeScan::Place VolumeScan::placeOf(const std::string& folder) {
    Place place;
    struct statx sx {};
    // With no flags statx follows a link at the end of the path, so the place is that of the
    // folder scanned, not of the link. On failure known stays false.
    if (::statx(AT_FDCWD, folder.c_str(), 0, STATX_INO | STATX_MNT_ID, &sx) != 0)
        return place;
    place.known = true;
    // Major number in the high half, minor in the low: 8:17 becomes 0x800000011, so two devices
    // never share a value.
    place.device = (uint64_t(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
    place.inode = sx.stx_ino;
    // Without the bit mountId stays 0 in both looks, and the comparison then rests on device and
    // inode.
    if (sx.stx_mask & STATX_MNT_ID)
        place.mountId = sx.stx_mnt_id;
    return place;
}

bool VolumeScan::sameVolumeStillThere() const {
    if (!m_place.known)
        return true; // nothing was there to scan: the count pass found nothing
    const Place now = placeOf(m_root);
    if (!now.known || now.device != m_place.device || now.inode != m_place.inode ||
        now.mountId != m_place.mountId)
        return false;
    // Numbers can be reused by a volume mounted later, so the mount point, device name and UUID
    // must match as well.
    const VolumeFacts facts = probeVolume(m_root, m_paths);
    return facts.mountPoint == m_before.mountPoint && facts.device == m_before.device &&
           facts.uuid == m_before.uuid;
}

int32_t VolumeScan::run() {
    // Cleared first, so a run that throws in the count pass leaves no verdict from an earlier one.
    m_vanished = false;
    // The facts describe what is about to be read; read after the scan they could
    // describe whatever took the volume's place.
    m_place = placeOf(m_root);
    m_before = probeVolume(m_root, m_paths);
    const int32_t entries = countEntries(m_root, m_options, &m_record);
    m_vanished = !sameVolumeStillThere();
    return entries;
}

std::string VolumeScan::failureMessage() const {
    // A vanished volume outranks read errors, which are left out here; missingLines gives both.
    if (m_vanished) {
        const std::string where = m_before.mountPoint.empty() ? m_root : m_before.mountPoint;
        return "Cannot read folder " + m_root + ": " + std::strerror(ENODEV) + " (the volume at " +
               where + " was unmounted or replaced during the scan)";
    }
    if (m_record.readErrorCount() == 0)
        return {};
    std::string message = scanProblemMessage(m_root, m_record.readErrors().front());
    if (const uint64_t more = m_record.readErrorCount() - 1; more > 0)
        message += " (and " + std::to_string(more) + " more)";
    return message;
}

std::vector<std::string> VolumeScan::missingLines() const {
    std::vector<std::string> lines;
    if (m_vanished)
        lines.push_back(m_root + ": " + std::strerror(ENODEV) + " (the volume was unmounted)");
    for (std::string& line : problemLines(m_root, m_record.readErrors(), m_record.readErrorCount()))
        lines.push_back(std::move(line));
    return lines;
}

std::vector<std::string> VolumeScan::deniedLines() const {
    return problemLines(m_root, m_record.deniedFolders(), m_record.deniedCount());
}

VolumeFacts VolumeScan::facts(int64_t entries, std::string note) const {
    VolumeFacts facts = m_before;
    facts.entries = entries;
    facts.scanned = localTimeStamp();
    facts.note = std::move(note);
    const auto below = [](const ScanProblem& p) { return p.path.empty() ? "/" : p.path; };
    facts.unreadable = int64_t(m_record.deniedCount());
    for (const ScanProblem& p : m_record.deniedFolders()) {
        if (facts.unreadableFolders.size() == kFactsNamedFolders)
            break;
        facts.unreadableFolders.push_back(below(p));
    }
    // The lost volume counts as one more missing folder: 3 read errors make 4. Its line also takes
    // the first of the kFactsNamedFolders places, leaving nine for read errors.
    facts.missing = int64_t(m_record.readErrorCount()) + (m_vanished ? 1 : 0);
    if (m_vanished)
        facts.missingFolders.push_back(std::string("/: ") + std::strerror(ENODEV));
    for (const ScanProblem& p : m_record.readErrors()) {
        if (facts.missingFolders.size() == kFactsNamedFolders)
            break;
        facts.missingFolders.push_back(below(p) + ": " + std::strerror(p.error));
    }
    return facts;
}

} // namespace vaultry
