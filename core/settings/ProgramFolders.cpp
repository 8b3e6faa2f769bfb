/*
 * Splits file locations into two modes, portable and per-user, by testing whether the folder of
 * the program file can be written. initProgramFolders makes that test on the path it is given and
 * stores the results in two file-level strings, which the accessors hand out by reference. The
 * settings path does not use those strings: it is worked out on each call from programFile() and a
 * remembered verdict, so it is usable before initProgramFolders has run. userFilesFolder mixes
 * both sources, so it needs initProgramFolders first. Nothing here locks the shared strings.
 */
#include "core/settings/ProgramFolders.h"

#include "core/io/FileIo.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vaultry {

namespace {

std::string g_programFolder;
std::string g_catalogFolder;
std::string g_programFile; // empty: the running executable

constexpr std::string_view kSettingsFileName = "Settings.ini";
constexpr std::string_view kFunctionsDocument = "Functions.rtf";
// The folder of Vaultry's own under the user's XDG folders.
constexpr std::string_view kUserFolderName = "vaultry/";

// stat follows links, so a link to a folder counts; any stat error reads as "not there".
bool directoryExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates the folder and every missing folder above it; false on failure.
bool makeFolders(const std::string& path) {
    if (path.empty())
        return false;
    // Starts at 1 so that the leading '/' never yields an empty part. For "/a/b" the parts made
    // are "/a" (at = 2) and "/a/b" (at = 4, the end).
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/')
            continue;
        const std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    // EEXIST is also what mkdir reports when a plain file holds the name, so only this check
    // proves that the last part is a folder.
    return directoryExists(path);
}

bool regularFileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string withSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return home;
    if (const passwd* entry = getpwuid(geteuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return "/";
}

// $NAME when it is an absolute path, else the home folder + fallback.
std::string xdgFolder(const char* name, std::string_view fallback) {
    // A value of "/data" becomes "/data/", so callers can append a name directly.
    if (const char* value = std::getenv(name); value != nullptr && value[0] == '/')
        return withSlash(value);
    return withSlash(homeFolder()) + std::string(fallback);
}

// Whether the folder of programFile() is a portable home, judged once per folder:
// the answer must not change while Vaultry runs, or its settings would move.
bool programFolderIsPortable() {
    static std::string judged;
    static bool portable = true;
    const std::string folder = folderOf(programFile());
    // An empty verdict key means nothing was judged yet, or the folder was empty; both are judged
    // anew. A different folder set through setProgramFile is judged anew too.
    if (folder != judged || judged.empty()) {
        judged = folder;
        portable = isPortableHome(folder);
    }
    return portable;
}

} // namespace

bool isPortableHome(const std::string& folder) {
    if (folder.empty())
        return false;
    // /usr holds what the package manager installed (and may be mounted
    // read-only); a Vaultry there is installed, whoever runs it.
    if (folder.rfind("/usr/", 0) == 0)
        return false;
    // AT_EACCESS tests the effective user, where plain access() would test the real one. Creating
    // an entry in a folder takes both write and search permission. A missing folder fails as well.
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

std::string userDataFolder() {
    return xdgFolder("XDG_DATA_HOME", ".local/share/") + std::string(kUserFolderName);
}

std::string userConfigFolder() {
    return xdgFolder("XDG_CONFIG_HOME", ".config/") + std::string(kUserFolderName);
}

const std::string& programFolder() {
    return g_programFolder;
}

const std::string& catalogFolder() {
    return g_catalogFolder;
}

void initProgramFolders(const std::string& programFile) {
    g_programFolder = folderOf(programFile);
    const bool portable = isPortableHome(g_programFolder);
    const std::string home = portable ? g_programFolder : userDataFolder();
    const std::string catalogs = home + "Catalogs";
    if (!directoryExists(catalogs))
        (void)makeFolders(catalogs); // silent: the list then shows no catalog
    // Set even when the folder could not be created, so catalogFolder() still names the intended
    // place.
    g_catalogFolder = home + "Catalogs/";
    const std::string settingsFolder = portable ? g_programFolder : userConfigFolder();
    // A portable folder has just passed the write test, so it exists already.
    if (!portable && !directoryExists(settingsFolder))
        (void)makeFolders(settingsFolder.substr(0, settingsFolder.size() - 1)); // silent too
    (void)removeStaleTemporaryFiles(
        settingsFolder, [](std::string_view target) { return target == kSettingsFileName; });
}

// The file named by setProgramFile stays in force.
void clearProgramFolders() {
    g_programFolder.clear();
    g_catalogFolder.clear();
}

void setCatalogFolder(const std::string& folder) {
    g_catalogFolder = folder;
}

std::string programFile() {
    return g_programFile.empty() ? executablePath() : g_programFile;
}

void setProgramFile(std::string path) {
    g_programFile = std::move(path);
}

std::string settingsFilePath() {
    const std::string folder =
        programFolderIsPortable() ? folderOf(programFile()) : userConfigFolder();
    return folder + std::string(kSettingsFileName);
}

std::string userFilesFolder() {
    return programFolderIsPortable() ? programFolder() : catalogFolder();
}

std::string functionsDocumentPath() {
    std::string beside = programFolder() + std::string(kFunctionsDocument);
    if (regularFileExists(beside))
        return beside;
    // <prefix>/lib/vaultry/ -> <prefix>/share/vaultry/.
    constexpr std::string_view kInstallFolder = "/lib/vaultry/";
    const std::string& folder = programFolder();
    // "/usr/lib/vaultry/" has 17 characters and the suffix 13, which leaves "/usr" and gives
    // "/usr/share/vaultry/Functions.rtf". The strict comparison demands a prefix that is not
    // empty.
    if (folder.size() > kInstallFolder.size() &&
        folder.compare(folder.size() - kInstallFolder.size(), kInstallFolder.size(),
                       kInstallFolder) == 0) {
        std::string installed = folder.substr(0, folder.size() - kInstallFolder.size()) +
                                "/share/vaultry/" + std::string(kFunctionsDocument);
        if (regularFileExists(installed))
            return installed;
    }
    return beside;
}

std::string executablePath() {
    std::string buf(PATH_MAX, '\0');
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0)
            return {};
        // readlink cuts a long path without an error and adds no NUL. A completely filled buffer
        // may therefore hold a cut path, so it is doubled and read again.
        if (size_t(n) < buf.size()) {
            buf.resize(size_t(n));
            return buf;
        }
        buf.resize(buf.size() * 2);
    }
}

} // namespace vaultry
