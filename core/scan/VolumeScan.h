// A scan of a folder for a catalog, as Add, Update and vaultry-cli run it: the
// facts of the volume are read before the count pass, and after it the scan
// checks that the same volume is still mounted at the same place. A scan is
// complete when every folder could be read (or may not be read: those are
// counted) and the volume stayed; anything else is told, never saved as if
// nothing had happened.
#pragma once

#include "core/catalog/VolumeFacts.h"
#include "core/scan/DriveList.h"
#include "core/scan/ScanPasses.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vaultry {

class VolumeScan {
public:
    // A scan of the folder root with the count pass's options; paths name the
    // mount table and the device folders (tests give a machine of their own).
    VolumeScan(std::string root, ScanOptions options, SystemPaths paths = {});

    // Reads the volume's facts, runs the count pass into record() and checks the
    // volume again. Returns the number of entries found. Throws what the count
    // pass throws: OperationAborted from the poll, VaultryError when descriptors
    // or memory run out, ScanReadError at the first read error when the options
    // say ReadErrors::Fail. A vanished volume does not throw: isComplete tells.
    int32_t run();

    // Replaces the count pass's poll (one that reads the record as it grows is set
    // once the scan exists).
    void setPoll(PollHook poll) { m_options.poll = std::move(poll); }

    [[nodiscard]] const std::string& root() const { return m_root; }
    [[nodiscard]] ScanRecord& record() { return m_record; }
    [[nodiscard]] const ScanRecord& record() const { return m_record; }

    // True when nothing failed to read and the volume is still where it was.
    [[nodiscard]] bool isComplete() const { return !m_vanished && m_record.readErrorCount() == 0; }
    // True when the folder no longer lies on the volume it lay on when the scan
    // began (unmounted, lazily or not, or another volume mounted there).
    [[nodiscard]] bool volumeVanished() const { return m_vanished; }

    // What an incomplete scan says: the first folder that failed and the system's
    // reason ("Cannot read folder /media/stick/Photos: Input/output error"), and
    // how many more failed; for a vanished volume, that its folder is no longer
    // on it. Empty for a complete scan.
    [[nodiscard]] std::string failureMessage() const;

    // One line per folder named that is missing from the record because it failed
    // ("PATH: reason"), then "and N more" when not all are named; the vanished
    // volume first.
    [[nodiscard]] std::vector<std::string> missingLines() const;
    // One line per folder named that was recorded without its entries for want of
    // permission ("PATH: reason"), then "and N more" when not all are named.
    [[nodiscard]] std::vector<std::string> deniedLines() const;

    // The facts to write beside a catalog of this scan that holds that many
    // entries: the volume as it was before the scan, the time now, the folders
    // that could not be read, the note kept.
    [[nodiscard]] VolumeFacts facts(int64_t entries, std::string note) const;

    // The facts of the volume as read before the count pass.
    [[nodiscard]] const VolumeFacts& volumeBefore() const { return m_before; }

private:
    // What tells one mount of one file system from another at the scanned folder.
    struct Place {
        bool known = false;
        uint64_t mountId = 0; // 0 where the kernel doesn't tell
        uint64_t device = 0;
        uint64_t inode = 0;
    };
    [[nodiscard]] static Place placeOf(const std::string& folder);
    [[nodiscard]] bool sameVolumeStillThere() const;

    std::string m_root;
    ScanOptions m_options;
    SystemPaths m_paths;
    ScanRecord m_record;
    VolumeFacts m_before;
    Place m_place;
    bool m_vanished = false;
};

// The most folders of each kind the facts name.
inline constexpr size_t kFactsNamedFolders = 10;

} // namespace vaultry
