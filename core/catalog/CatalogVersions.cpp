#include "core/catalog/CatalogVersions.h"

#include "core/Errors.h"
#include "core/catalog/CatalogAttributes.h"
#include "core/catalog/CatalogFormat.h"
#include "core/catalog/VolumeFacts.h"
#include "core/io/FileIo.h"
#include "core/settings/Messages.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vaultry {

namespace {

// Update and Delete trash the facts right after the catalog: the two info files
// are written well inside this.
constexpr int64_t kPairWindow = int64_t(5) * 1000000000;

[[nodiscard]] bool isPresent(const std::string& path, struct stat& st) {
    return ::lstat(path.c_str(), &st) == 0;
}

[[noreturn]] void fail(const std::string& path, int error) {
    throw VaultryError(formatMessage(kCannotCreateFile, path) + ": " + std::strerror(error));
}

} // namespace

std::vector<CatalogVersion> catalogVersions(const std::string& catalogFile) {
    std::vector<CatalogVersion> versions;
    // The files trashed beside the catalog, and which of them a version took.
    struct Companions {
        std::vector<TrashedFile> files;
        std::vector<bool> taken;
        explicit Companions(const std::string& path)
            : files(trashedFrom(path)), taken(files.size(), false) {}
        // The oldest one trashed in the window after the catalog (the list is
        // newest first).
        std::optional<TrashedFile> takeFor(const TrashedFile& catalog) {
            for (size_t i = files.size(); i-- > 0;) {
                const int64_t after = files[i].trashedAt - catalog.trashedAt;
                if (!taken[i] && after >= 0 && after <= kPairWindow) {
                    taken[i] = true;
                    return files[i];
                }
            }
            return std::nullopt;
        }
    };
    Companions facts(factsPathOf(catalogFile));
    Companions attributes(attributesPathOf(catalogFile));
    for (TrashedFile& catalog : trashedFrom(catalogFile)) {
        CatalogVersion version;
        version.facts = facts.takeFor(catalog);
        version.attributes = attributes.takeFor(catalog);
        try {
            version.entries = countCatalogLines(catalog.entry.file);
        } catch (const VaultryError&) {
            version.entries = -1;
        }
        version.catalog = std::move(catalog);
        versions.push_back(std::move(version));
    }
    return versions;
}

void restoreCatalogVersion(const std::string& catalogFile, const CatalogVersion& version) {
    const std::string factsFile = factsPathOf(catalogFile);
    const std::string attributesFile = attributesPathOf(catalogFile);
    struct stat st {};
    // A read-only catalog is not written over, as an Update does not.
    if (::stat(catalogFile.c_str(), &st) == 0 &&
        (S_ISDIR(st.st_mode) || isReadOnlyMode(st.st_mode)))
        throw VaultryError(formatMessage(kCannotCreateFile, catalogFile));

    // The present catalog and facts go to the trash first: once they are there,
    // nothing the restore does can lose them.
    std::vector<TrashEntry> present;
    const auto undo = [&present] {
        for (const TrashEntry& entry : present)
            removeFromTrash(entry);
    };
    for (const std::string& file : {catalogFile, factsFile, attributesFile}) {
        if (!isPresent(file, st))
            continue;
        std::optional<TrashEntry> entry = copyToTrash(file);
        if (!entry) {
            const int error = errno;
            undo();
            fail(file, error);
        }
        present.push_back(std::move(*entry));
    }
    if (!restoreFromTrash(version.catalog, catalogFile)) {
        const int error = errno;
        undo();
        fail(catalogFile, error);
    }
    // The catalog is the version now: facts of another content must not stay
    // beside it. Where the version's facts can't be put back, the catalog goes
    // without facts (those it had are in the trash).
    if (!version.facts || !restoreFromTrash(*version.facts, factsFile)) {
        if (isPresent(factsFile, st))
            (void)::unlink(factsFile.c_str());
    }
    // Attributes name the catalog they were written for, so stale ones would be
    // passed over; they go all the same, to keep the folder tidy.
    if (!version.attributes || !restoreFromTrash(*version.attributes, attributesFile)) {
        if (isPresent(attributesFile, st))
            (void)::unlink(attributesFile.c_str());
    }
}

std::string versionDate(const CatalogVersion& version) {
    std::string date = version.catalog.deletionDate;
    if (date.size() > 10 && date[10] == 'T')
        date[10] = ' ';
    return date;
}

} // namespace vaultry
