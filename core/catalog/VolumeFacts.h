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
#include <cstdint>
#include <string>
#include <string_view>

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
    std::string note;       // the user's free text; may hold line breaks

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
// scanned, entries, note. Unknown numbers are left out.
[[nodiscard]] std::string formatFacts(const VolumeFacts& facts);

// Reads the lines formatFacts writes. Lines starting with '#', empty lines,
// malformed lines and unknown keys are passed over; a later line for a key wins.
[[nodiscard]] VolumeFacts parseFacts(std::string_view text);

// Reads the facts file at path. False when it is missing or can't be read; the
// facts are then left empty.
[[nodiscard]] bool readFacts(const std::string& path, VolumeFacts& facts);

// Replaces the facts file at path atomically (a failed write leaves the old file).
// Throws VaultryError when it can't be written.
void writeFacts(const std::string& path, const VolumeFacts& facts);

// The current local time as VolumeFacts::scanned writes it.
[[nodiscard]] std::string localTimeStamp();

// Escapes a value for a facts line ("\n" and "\\"; a carriage return as "\r"),
// and back. unescapeFactValue leaves an unknown escape as it stands.
[[nodiscard]] std::string escapeFactValue(std::string_view value);
[[nodiscard]] std::string unescapeFactValue(std::string_view value);

} // namespace vaultry
