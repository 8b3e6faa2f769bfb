/*
 * Turns the facts of a volume into "key: value" lines and back, and keeps them in a file beside
 * the catalog. Writing runs from writeFactsOfCatalog, which adds the catalog's size and line
 * count, through formatFacts to an atomic replacement of the file. Reading runs from readFacts
 * through parseFacts, which drops a root, UUID or label of the wrong form. pairingOf later holds
 * the recorded size and line count against the catalog as it then stands, so the catalog has to be
 * complete on disk before its facts are written.
 */
#include "core/catalog/VolumeFacts.h"

#include "core/Errors.h"
#include "core/catalog/CatalogFormat.h"
#include "core/io/FileIo.h"
#include "core/settings/Messages.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace vaultry {

namespace {

constexpr std::string_view kCatalogExtension = ".txt";
constexpr std::string_view kFactsExtension = ".vol";

// The facts file is small; anything past this is not a facts file.
constexpr size_t kMaxFactsSize = size_t(1) << 20;

// The whole text has to be the number: from_chars skips no blanks and takes no sign for an
// unsigned type, so "12 ", "+5" and "-1" fail, as does a number past 64 bits. value may be set
// even on failure ("12x" leaves 12), so look at it only after true.
bool parseNumber(std::string_view text, uint64_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// A count that fits the signed numbers the facts keep.
bool parseCount(std::string_view text, uint64_t& value) {
    // A larger number would turn negative in the callers' cast to int64_t, and a negative count
    // means unknown.
    return parseNumber(text, value) && value <= uint64_t(INT64_MAX);
}

void addLine(std::string& out, std::string_view key, std::string_view value) {
    out.append(key);
    out.append(": ");
    out.append(escapeFactValue(value));
    out.push_back('\n');
}

} // namespace

bool VolumeFacts::hasVolume() const {
    // An entry count of 0 is a known count (an empty volume was scanned); only -1 stands for
    // unknown.
    return !label.empty() || !uuid.empty() || !fileSystem.empty() || !mountPoint.empty() ||
           !root.empty() || !scanned.empty() || entries >= 0;
}

std::string volumeName(const VolumeFacts& facts) {
    std::string name = !facts.label.empty() ? facts.label : facts.mountPoint;
    const std::string& mark = !facts.uuid.empty() ? facts.uuid : facts.fileSystem;
    // With neither label nor mount point the mark stands alone, without brackets: "1234-ABCD".
    if (!mark.empty())
        name += name.empty() ? mark : " (" + mark + ")";
    return name;
}

bool isSameVolume(const VolumeFacts& recorded, const VolumeFacts& now) {
    // A recorded UUID decides alone, so a volume that was given a new label since is still the
    // same one.
    if (!recorded.uuid.empty())
        return now.uuid == recorded.uuid;
    // Without a recorded UUID, a volume that has one now is another volume. Mount point and device
    // are not compared, since both can differ from one mounting to the next.
    return now.uuid.empty() && now.label == recorded.label && now.fileSystem == recorded.fileSystem;
}

std::string factsPathOf(const std::string& catalogPath) {
    std::string path = catalogPath;
    // The length is checked first, because the subtraction would wrap around for a path shorter
    // than the extension. The comparison minds case: "a.txt" gives "a.vol", but "a.TXT" gives
    // "a.TXT.vol".
    if (path.size() >= kCatalogExtension.size() &&
        std::string_view(path).substr(path.size() - kCatalogExtension.size()) == kCatalogExtension)
        path.resize(path.size() - kCatalogExtension.size());
    path.append(kFactsExtension);
    return path;
}

std::string escapeFactValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        switch (c) {
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

std::string unescapeFactValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // Each pair is consumed as a whole: in \\n the first backslash takes the second with it,
        // and the n that follows is plain text. A backslash at the very end has no partner and is
        // kept.
        if (c == '\\' && i + 1 < value.size()) {
            const char next = value[i + 1];
            if (next == '\\' || next == 'n' || next == 'r') {
                out.push_back(next == 'n' ? '\n' : next == 'r' ? '\r' : '\\');
                ++i;
                continue;
            }
        }
        out.push_back(c);
    }
    return out;
}

std::string formatFacts(const VolumeFacts& facts) {
    std::string out;
    addLine(out, "label", facts.label);
    addLine(out, "uuid", facts.uuid);
    addLine(out, "filesystem", facts.fileSystem);
    // Capacity 0 means unknown and takes the free space with it. With a known capacity a free
    // space of 0 is written, since that is a full volume.
    if (facts.capacity > 0) {
        addLine(out, "capacity", std::to_string(facts.capacity));
        addLine(out, "free", std::to_string(facts.freeSpace));
    }
    addLine(out, "mountpoint", facts.mountPoint);
    addLine(out, "root", facts.root);
    addLine(out, "device", facts.device);
    addLine(out, "model", facts.model);
    addLine(out, "scanned", facts.scanned);
    if (facts.entries >= 0)
        addLine(out, "entries", std::to_string(facts.entries));
    // Here 0 is written, unlike for missing below: "none unreadable" must stay distinct from the
    // default of -1, while a missing count left out reads back as its default, 0.
    if (facts.unreadable >= 0) {
        addLine(out, "unreadable", std::to_string(facts.unreadable));
        for (const std::string& folder : facts.unreadableFolders)
            addLine(out, "unreadable-folder", folder);
    }
    if (facts.missing > 0) {
        addLine(out, "missing", std::to_string(facts.missing));
        for (const std::string& folder : facts.missingFolders)
            addLine(out, "missing-folder", folder);
    }
    // Both or neither: pairingOf can judge nothing from one of them alone.
    if (facts.catalogBytes >= 0 && facts.catalogLines >= 0) {
        addLine(out, "catalog-bytes", std::to_string(facts.catalogBytes));
        addLine(out, "catalog-lines", std::to_string(facts.catalogLines));
    }
    addLine(out, "note", facts.note);
    return out;
}

bool isVolumeRoot(std::string_view root) {
    // Settled before the checks below: an empty root has no front() to look at, and "/" ends in
    // the '/' they refuse.
    if (root.empty() || root == "/")
        return true;
    if (root.front() != '/' || root.back() == '/')
        return false;
    // Walks the names between the slashes. For "/a//b" it takes "a", then finds the next '/' right
    // at the start of the second name, and that empty name is refused. After the last name, at is
    // one past the size, which ends the loop.
    for (size_t at = 1; at <= root.size();) {
        size_t end = root.find('/', at);
        if (end == std::string_view::npos)
            end = root.size();
        const std::string_view name = root.substr(at, end - at);
        if (name.empty() || name == "." || name == "..")
            return false;
        at = end + 1;
    }
    return true;
}

// Checks characters and length only; where the dashes stand is not looked at.
bool isVolumeUuid(std::string_view uuid) {
    if (uuid.size() > 64)
        return false;
    for (const char c : uuid) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
              c == '-'))
            return false;
    }
    return true;
}

bool isVolumeLabel(std::string_view label) {
    return label.size() <= 255 && label.find('\0') == std::string_view::npos;
}

VolumeFacts parseFacts(std::string_view text, std::string* problem) {
    VolumeFacts facts;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line needs no line break: without one the rest is emptied, which ends the loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Accepts files saved with CR LF. A carriage return that belongs to a value is not lost
        // here, since formatFacts writes it as an escape.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        // The first colon ends the key, so a value may hold more of them, as the time in "scanned:
        // 2026-12-16T10:20:30+01:00" does.
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view key = line.substr(0, colon);
        std::string_view raw = line.substr(colon + 1);
        // Takes off just the one blank addLine puts after the colon; further blanks belong to the
        // value.
        if (!raw.empty() && raw.front() == ' ')
            raw.remove_prefix(1);
        const std::string value = unescapeFactValue(raw);
        // A number that doesn't parse fails its branch, matches no other key and leaves the field
        // as it was: "entries: x" alone keeps -1.
        uint64_t number = 0;
        if (key == "label")
            facts.label = value;
        else if (key == "uuid")
            facts.uuid = value;
        else if (key == "filesystem")
            facts.fileSystem = value;
        else if (key == "capacity" && parseNumber(raw, number))
            facts.capacity = number;
        else if (key == "free" && parseNumber(raw, number))
            facts.freeSpace = number;
        else if (key == "mountpoint")
            facts.mountPoint = value;
        else if (key == "root")
            facts.root = value;
        else if (key == "device")
            facts.device = value;
        else if (key == "model")
            facts.model = value;
        else if (key == "scanned")
            facts.scanned = value;
        else if (key == "entries" && parseCount(raw, number))
            facts.entries = int64_t(number);
        else if (key == "unreadable" && parseCount(raw, number))
            facts.unreadable = int64_t(number);
        else if (key == "unreadable-folder")
            facts.unreadableFolders.push_back(value);
        else if (key == "missing" && parseCount(raw, number))
            facts.missing = int64_t(number);
        else if (key == "missing-folder")
            facts.missingFolders.push_back(value);
        else if (key == "catalog-bytes" && parseCount(raw, number))
            facts.catalogBytes = int64_t(number);
        else if (key == "catalog-lines" && parseCount(raw, number))
            facts.catalogLines = int64_t(number);
        else if (key == "note")
            facts.note = value;
    }
    // A wrong value is left out, so that nothing can act on it.
    std::string wrong;
    // Keeps the first wrong key only, in the order root, uuid, label, though each wrong value is
    // cleared.
    const auto refuse = [&wrong](const char* what) {
        if (wrong.empty())
            wrong = what;
    };
    if (!isVolumeRoot(facts.root)) {
        facts.root.clear();
        refuse("root: not an absolute path inside the volume (it must start with \"/\" and "
               "hold no \".\" or \"..\" part)");
    }
    if (!isVolumeUuid(facts.uuid)) {
        facts.uuid.clear();
        refuse("uuid: not the form of a file system's UUID (hexadecimal digits and \"-\", "
               "at most 64)");
    }
    if (!isVolumeLabel(facts.label)) {
        facts.label.clear();
        refuse("label: not the form of a volume label (at most 255 bytes, no NUL byte)");
    }
    // Set also when nothing is wrong, so that no text from an earlier call stays behind.
    if (problem != nullptr)
        *problem = std::move(wrong);
    return facts;
}

bool readFacts(const std::string& path, VolumeFacts& facts, std::string* problem) {
    // Emptied first, so that a failed read doesn't leave the facts of an earlier call in place.
    facts = VolumeFacts();
    if (problem != nullptr)
        problem->clear();
    struct stat st {};
    // Only a regular file of a sensible size: a FIFO or a device planted under
    // the name must not hang or flood the caller.
    const FileHandle fd = openRegularFile(path, nullptr, &st);
    if (!fd.isOpen() || size_t(st.st_size) > kMaxFactsSize)
        return false;
    std::string text;
    if (readAll(fd.get(), text, size_t(st.st_size)) != ReadResult::Ok)
        return false;
    // The limit is applied again to what was read, since a file can grow after its size was taken.
    if (text.size() > kMaxFactsSize)
        text.resize(kMaxFactsSize);
    // Kept in a string of its own because the result depends on it even when the caller passes no
    // problem.
    std::string wrong;
    facts = parseFacts(text, &wrong);
    if (wrong.empty())
        return true;
    if (problem != nullptr)
        *problem = std::move(wrong);
    return false;
}

void writeFacts(const std::string& path, const VolumeFacts& facts, const LinkRules& rules,
                mode_t newMode, uid_t newOwner, gid_t newGroup) {
    const std::string text =
        "# Vaultry: the volume this catalog was read from\n" + formatFacts(facts);
    AtomicFile file;
    file.setNewOwner(newOwner, newGroup);
    // The steps stop at the first that fails, and commit comes last, so only a text written in
    // full takes the old file's place.
    if (!file.open(path, newMode != 0 ? newMode : newFileMode(), &rules) || !file.write(text) ||
        !file.commit())
        throw VaultryError(formatMessage(kCannotCreateFile, path) + ": " + file.failure());
}

FactsPairing pairingOf(const VolumeFacts& facts, const std::string& catalogPath) {
    if (facts.catalogBytes < 0 || facts.catalogLines < 0)
        return FactsPairing::Unknown;
    // Read by the rules of links as every catalog is: facts planted beside a link
    // to somebody's file tell nothing of that file.
    struct stat st {};
    // The size is compared first because it costs no reading; the lines are counted only when it
    // matches.
    if (!openRegularFile(catalogPath, nullptr, &st).isOpen() ||
        int64_t(st.st_size) != facts.catalogBytes)
        return FactsPairing::EarlierScan;
    try {
        return countCatalogLines(catalogPath) == facts.catalogLines ? FactsPairing::Belongs
                                                                    : FactsPairing::EarlierScan;
    } catch (const VaultryError&) {
        // The count goes by the path again, so it can fail although the file opened above.
        return FactsPairing::EarlierScan;
    }
}

void writeFactsOfCatalog(const std::string& catalogPath, VolumeFacts facts,
                         const LinkRules& rules) {
    struct stat st {};
    mode_t mode = 0;
    // These values, and mode 0, ask writeFacts for its defaults. They stay when the catalog can't
    // be opened, and the facts then keep the counts the caller passed in.
    uid_t owner = uid_t(-1);
    gid_t group = gid_t(-1);
    if (const FileHandle catalog = openRegularFile(catalogPath, nullptr, &st); catalog.isOpen()) {
        facts.catalogBytes = int64_t(st.st_size);
        facts.catalogLines = countCatalogLines(catalogPath);
        // Keeps the read and write bits only: a catalog of mode 0755 gives 0644, one of 0600 stays
        // 0600.
        mode = st.st_mode & 0666;
        owner = st.st_uid;
        group = st.st_gid;
    }
    writeFacts(factsPathOf(catalogPath), facts, rules, mode, owner, group);
}

std::string localTimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[40];
    // Gives 24 characters for a year of four digits, such as "2026-12-16T10:20:30+0100". Should
    // the text not fit, n is 0 and the stamp stays empty, which the length check below allows for.
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    std::string stamp(text, n);
    // ISO 8601 writes the offset with a colon: +0100 -> +01:00.
    if (stamp.size() >= 5)
        stamp.insert(stamp.size() - 2, ":");
    return stamp;
}

} // namespace vaultry
