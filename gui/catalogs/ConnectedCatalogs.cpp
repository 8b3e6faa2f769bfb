/*
 * Joins the list's rows, the volume facts kept by catalog name and the mount table into the marks
 * of the list. A refill clears and reloads the facts before marking; a new order or a mount change
 * marks again from the stored facts, without reading the facts files. Keying by name rather than
 * by row keeps the facts valid when the rows move.
 */
#include "gui/catalogs/ConnectedCatalogs.h"

#include "core/catalog/CatalogFolder.h"
#include "gui/catalogs/CatalogListWidget.h"
#include "gui/catalogs/ConnectedMark.h"
#include "gui/catalogs/MountWatch.h"

#include <vector>

namespace vaultry {

ConnectedCatalogs::ConnectedCatalogs(CatalogListWidget& catalogs, MountWatch& mounts,
                                     QObject* parent)
    : QObject(parent), m_catalogs(catalogs), m_mounts(mounts) {
    connect(&catalogs, &CatalogListWidget::catalogsListed, this, [this] { readFacts(); });
    connect(&catalogs, &CatalogListWidget::orderApplied, this, [this] { markList(); });
    connect(&mounts, &MountWatch::volumesChanged, this, [this] { markList(); });
}

void ConnectedCatalogs::readFacts() {
    m_facts.clear();
    for (int row = 0; row < m_catalogs.count(); ++row) {
        const std::string name = m_catalogs.bytesAt(row);
        VolumeFacts facts;
        // A catalog without facts (older, or written by hand) is never marked.
        try {
            // The qualifier is needed: the member of the same name hides the free function.
            if (vaultry::readFacts(catalogFactsPath(name), facts) && facts.hasVolume())
                m_facts.emplace(name, std::move(facts));
        } catch (...) {
        }
    }
    markList();
}

void ConnectedCatalogs::markList() {
    // The mount table is read only when a listed catalog names a volume.
    std::vector<std::string> mountPoints(size_t(m_catalogs.count()));
    // Must be final before the second loop: with one of three rows mounted, the other two get a
    // blank icon.
    bool any = false;
    if (!m_facts.empty()) {
        for (int row = 0; row < m_catalogs.count(); ++row) {
            if (const VolumeFacts* facts = factsOf(m_catalogs.bytesAt(row))) {
                mountPoints[size_t(row)] = m_mounts.mountPointOf(*facts);
                any = any || !mountPoints[size_t(row)].empty();
            }
        }
    }
    for (int row = 0; row < m_catalogs.count(); ++row)
        setConnectedMark(m_catalogs.item(row), mountPoints[size_t(row)], any);
}

// The pointer goes stale at the next readFacts, which clears the map.
const VolumeFacts* ConnectedCatalogs::factsOf(const std::string& name) const {
    const auto found = m_facts.find(name);
    return found == m_facts.end() ? nullptr : &found->second;
}

} // namespace vaultry
