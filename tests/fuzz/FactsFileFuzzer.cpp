// The facts file beside a catalog: any text parses without fault; whatever it
// holds, the facts it gives never hold a root outside the volume, nor a UUID or a
// label of the wrong form (judged here by rules of this target's own), a wrong key
// is named, and the folder a scan would read stays inside the volume's mount.
// The facts, written back, parse to the very same facts with nothing wrong, one
// line per key whatever bytes the values hold.
#include "FuzzSupport.h"

#include "core/catalog/VolumeFacts.h"
#include "core/scan/VolumeProbe.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

using namespace vaultry;

namespace {

// "/" or "/name/name...": no empty name, no "." or "..", nothing after a last '/'.
bool staysInside(std::string_view path) {
    if (path == "/")
        return true;
    if (path.empty() || path.front() != '/')
        return false;
    std::string_view rest = path.substr(1);
    for (;;) {
        const size_t slash = rest.find('/');
        const std::string_view name = rest.substr(0, slash);
        if (name.empty() || name == "." || name == "..")
            return false;
        if (slash == std::string_view::npos)
            return true;
        rest.remove_prefix(slash + 1);
    }
}

bool uuidForm(std::string_view uuid) {
    return uuid.size() <= 64 && std::all_of(uuid.begin(), uuid.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c)) || c == '-';
           });
}

bool startsWith(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string problem;
    const VolumeFacts facts = parseFacts(text, &problem);
    fuzz::check(facts.root.empty() || staysInside(facts.root), "the root stays inside the volume");
    fuzz::check(uuidForm(facts.uuid), "the UUID has a file system's form");
    fuzz::check(facts.label.size() <= 255 && facts.label.find('\0') == std::string::npos,
                "the label has a volume label's form");
    fuzz::check(problem.empty() || startsWith(problem, "root: ") || startsWith(problem, "uuid: ") ||
                    startsWith(problem, "label: "),
                "a problem names the wrong key");

    const std::vector<MountedVolume> mounted = {
        {"/media/u/STICK", "/", "vfat", "/dev/sdb1", facts.uuid, facts.label}};
    const std::string now = folderNow(facts, mounted);
    fuzz::check(now.empty() || now == "/media/u/STICK" ||
                    (startsWith(now, "/media/u/STICK/") && staysInside(now)),
                "the folder to scan lies inside the volume's mount");

    const std::string written = formatFacts(facts);
    std::string again = "unset";
    fuzz::check(formatFacts(parseFacts(written, &again)) == written,
                "written facts parse the same");
    fuzz::check(again.empty(), "written facts are right");
    // Nine keys always, seven more when known, and a line per folder named.
    const size_t folders = (facts.unreadable >= 0 ? facts.unreadableFolders.size() : 0) +
                           (facts.missing > 0 ? facts.missingFolders.size() : 0);
    const auto lines = size_t(std::count(written.begin(), written.end(), '\n')) - folders;
    fuzz::check(lines >= 9 && lines <= 16, "one line per key");
    fuzz::check(unescapeFactValue(escapeFactValue(text)) == text, "escapes undo");
    return 0;
}
