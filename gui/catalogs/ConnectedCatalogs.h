// The marks of the catalog list: a catalog whose volume is mounted now shows the
// connected mark (a dot, and "Connected at <mount point>" in its tooltip). The
// facts of the listed catalogs are read at each refill of the list; the marks
// follow the order of the list and every change of the mount table while the
// program runs.
#pragma once

#include "core/catalog/VolumeFacts.h"

#include <QObject>

#include <string>
#include <unordered_map>

namespace vaultry {

class CatalogListWidget;
class MountWatch;

class ConnectedCatalogs : public QObject {
    Q_OBJECT

public:
    // The list and the watch belong to the window and outlive the marks.
    ConnectedCatalogs(CatalogListWidget& catalogs, MountWatch& mounts, QObject* parent = nullptr);

    // Reads the facts of every listed catalog again, then marks the list.
    void readFacts();
    // Marks every listed catalog by the facts read last and the mounted volumes.
    void markList();

    // The facts of the listed catalog read at the last refill; nothing when it
    // has none (or is not listed).
    [[nodiscard]] const VolumeFacts* factsOf(const std::string& name) const;

private:
    CatalogListWidget& m_catalogs; // non-owning
    MountWatch& m_mounts;          // non-owning
    // The facts of the listed catalogs that name a volume, by catalog name.
    std::unordered_map<std::string, VolumeFacts> m_facts;
};

} // namespace vaultry
