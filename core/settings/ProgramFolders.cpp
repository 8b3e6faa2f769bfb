/*
 * Works out the folders from a program file's path and keeps them in file-level strings.
 * initProgramFolders fills both folder strings from the path it is given, while settingsFilePath
 * starts from programFile() on each call and so needs no earlier initialisation. The folder
 * getters return references, so a later init, clear or set shows through references already held.
 */
#include "core/settings/ProgramFolders.h"

#include "core/io/FileIo.h"

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vaultry {

namespace {

std::string g_programFolder;
std::string g_catalogFolder;
std::string g_programFile; // empty: the running executable

constexpr std::string_view kSettingsFileName = "Settings.ini";

bool directoryExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates the folder and every missing folder above it; false on failure.
bool makeFolders(const std::string& path) {
    if (path.empty())
        return false;
    // Makes each prefix that ends before a '/', then the whole path: "/a/b" gives "/a", then
    // "/a/b". Starting at 1 keeps a leading '/' from yielding an empty part.
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/')
            continue;
        const std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    // EEXIST also comes back for a plain file, so the final test is whether a folder stands there.
    return directoryExists(path);
}

} // namespace

const std::string& programFolder() {
    return g_programFolder;
}

const std::string& catalogFolder() {
    return g_catalogFolder;
}

void initProgramFolders(const std::string& programFile) {
    g_programFolder = folderOf(programFile);
    const std::string catalogs = g_programFolder + "Catalogs";
    if (!directoryExists(catalogs))
        (void)makeFolders(catalogs); // silent: the list then shows no catalog
    g_catalogFolder = g_programFolder + "Catalogs/";
    (void)removeStaleTemporaryFiles(
        g_programFolder, [](std::string_view target) { return target == kSettingsFileName; });
}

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
    return folderOf(programFile()) + std::string(kSettingsFileName);
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string executablePath() {
    std::string buf(PATH_MAX, '\0');
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0)
            return {};
        // readlink cuts a long path silently, so a completely filled buffer may hold a cut path
        // and is doubled for another try.
        if (size_t(n) < buf.size()) {
            buf.resize(size_t(n));
            return buf;
        }
        buf.resize(buf.size() * 2);
    }
}

} // namespace vaultry
