// The facts of the volume a catalog was scanned from, and the note the user keeps
// with the catalog ("Shelf 2, box 3"). They live beside the catalog in a small
// text file of their own, "<name>.vol" beside "<name>.txt", never in the catalog
// file: the catalog list shows "*.txt" only, and a catalog without facts (older,
// or written by hand) works as before.
//
// The file is plain text a user can read, one "key: value" line per fact, the
// same lines `vaultry-cli info` prints. Line breaks and backslashes in a value
// are written as "\n" and "\\", so every value stays on its line.
#pragma once
#include "core/io/PathWalk.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vaultry {

struct VolumeFacts {
    std::string label;      // the volume label; may be empty
    std::string uuid;       // the file system's UUID; empty when it has none
    std::string fileSystem; // "ext4", "vfat", "btrfs", ...
    uint64_t capacity = 0;  // bytes, as df's Size; 0 when unknown
    uint64_t freeSpace = 0; // bytes an ordinary user may still write, as df's Avail
    std::string mountPoint; // where the volume was mounted when it was scanned
    std::string root;       // the scanned folder inside the file system: "/" for all of it
    std::string device;     // the block device ("/dev/sdb1"); may be empty
    std::string model;      // the device's vendor and model as sysfs has them; may be empty
    std::string scanned;    // when the scan ended, local time: "2026-12-16T10:20:30+01:00"
    int64_t entries = -1;   // files and folders in the catalog; -1 when unknown
    // Folders recorded without their entries because they may not be read (no
    // permission, a path too long); -1 when unknown (facts of an older version).
    int64_t unreadable = -1;
    std::vector<std::string> unreadableFolders; // the first of them, below root
    // Folders and entries that failed to read (a bad sector, a drive pulled) in a
    // catalog saved anyway, knowingly: what they held is missing. 0 for a
    // complete scan.
    int64_t missing = 0;
    std::vector<std::string> missingFolders; // the first of them: "path: reason"
    // The catalog file these facts were written with: its size and line count.
    // -1 when unknown (facts of an older version).
    int64_t catalogBytes = -1;
    int64_t catalogLines = -1;
    std::string note; // the user's free text; may hold line breaks

    // True when anything but the note is known: a file that holds only a note
    // (written for a catalog that was never scanned with facts) has none.
    [[nodiscard]] bool hasVolume() const;
};

// How a message names the volume of the facts: its label (else the mount point it
// had), then its UUID in brackets (else its file system type): "USBSTICK
// (1234-ABCD)", "/media/alex/disk (ext4)". Empty when the facts name no volume.
[[nodiscard]] std::string volumeName(const VolumeFacts& facts);

// True when the facts of a scan now (now) describe the volume the recorded facts
// were made from: the same UUID; for a volume without one, no UUID now either, the
// same label and the same file system type.
[[nodiscard]] bool isSameVolume(const VolumeFacts& recorded, const VolumeFacts& now);

// The facts file of a catalog file: the path with its ".txt" replaced by ".vol"
// (".vol" appended when the path doesn't end in ".txt"). The name is as long as
// the catalog's, so every catalog name that fits the file system fits here too.
[[nodiscard]] std::string factsPathOf(const std::string& catalogPath);

// The "key: value" lines of the facts, each ended by '\n', in a fixed order:
// label, uuid, filesystem, capacity, free, mountpoint, root, device, model,
// scanned, entries, unreadable with an unreadable-folder line for each folder
// named, missing with a missing-folder line each (when anything is missing),
// catalog-bytes, catalog-lines, note. Unknown numbers are left out.
[[nodiscard]] std::string formatFacts(const VolumeFacts& facts);

// Reads the lines formatFacts writes. Lines starting with '#', empty lines,
// malformed lines and unknown keys are passed over; a later line for a key wins,
// but for the lines of folders, which add up.
//
// The file is input, which anybody may have written: the values that lead a
// scan somewhere are checked for their form (isVolumeRoot, isVolumeUuid,
// isVolumeLabel). A value of the wrong form is left out of the facts, and problem,
// when given, says which key is wrong ("root: ..."); empty when all are right.
[[nodiscard]] VolumeFacts parseFacts(std::string_view text, std::string* problem = nullptr);

// The forms parseFacts accepts. A root is an absolute path inside the volume:
// "/" or "/" and names, no name "." or "..", no empty one, no '/' at the end. A
// UUID is hexadecimal digits and '-', at most 64 of them (the file systems' own
// forms: "1234-ABCD", "0123456789ABCDEF", the 36 of ext4 and btrfs). A label is at
// most 255 bytes (btrfs's limit, the longest) and holds no NUL byte; other bytes,
// control characters too, are what a volume may hold. Empty is right for all three.
[[nodiscard]] bool isVolumeRoot(std::string_view root);
[[nodiscard]] bool isVolumeUuid(std::string_view uuid);
[[nodiscard]] bool isVolumeLabel(std::string_view label);

// Reads the facts file at path: a regular file, a link followed by the rule of
// sticky folders (PathWalk.h). False when it is missing or can't be read (the
// facts are then left empty), or when a key is wrong (parseFacts: the facts hold
// the rest, the note among them, and problem says which key).
[[nodiscard]] bool readFacts(const std::string& path, VolumeFacts& facts,
                             std::string* problem = nullptr);

// Replaces the facts file at path atomically (a failed write leaves the old file),
// by the rules of links (PathWalk.h). A replaced file keeps its mode and owner; a
// new one gets newMode (0: newFileMode()) and, where the process may give it away,
// the owner and group given. Throws VaultryError ("Cannot create file %s: " and
// why) when it can't be written.
void writeFacts(const std::string& path, const VolumeFacts& facts, const LinkRules& rules = {},
                mode_t newMode = 0, uid_t newOwner = uid_t(-1), gid_t newGroup = gid_t(-1));

// Whether facts belong to the catalog file beside them.
enum class FactsPairing {
    Belongs,     // the catalog is the file the facts were written with
    EarlierScan, // the catalog was written since: "facts of an earlier scan"
    Unknown,     // facts of an older version, which recorded no catalog
};

// Compares the size and line count the facts recorded with the catalog file's.
// A catalog that can't be read counts as written since.
[[nodiscard]] FactsPairing pairingOf(const VolumeFacts& facts, const std::string& catalogPath);

// What a reader says of facts that don't belong to their catalog.
inline constexpr char kFactsOfAnEarlierScan[] = "facts of an earlier scan";

// Writes the facts beside the catalog file just written (factsPathOf), with the
// catalog's size and line count, so that a reader can tell whether the pair
// belongs together whatever stopped the writer in between. The rules are the
// catalog's; a new facts file gets the catalog's mode (and, where the process may
// give it, its owner and group), so that the facts are as private as the catalog.
// Throws VaultryError when they can't be written.
void writeFactsOfCatalog(const std::string& catalogPath, VolumeFacts facts,
                         const LinkRules& rules = {});

// The current local time as VolumeFacts::scanned writes it.
[[nodiscard]] std::string localTimeStamp();

// Escapes a value for a facts line ("\n" and "\\"; a carriage return as "\r"),
// and back. unescapeFactValue leaves an unknown escape as it stands.
[[nodiscard]] std::string escapeFactValue(std::string_view value);
[[nodiscard]] std::string unescapeFactValue(std::string_view value);

} // namespace vaultry
