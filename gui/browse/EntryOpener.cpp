#include "gui/browse/EntryOpener.h"

#include "core/catalog/CatalogFolder.h"
#include "core/catalog/VolumeFacts.h"
#include "core/scan/EntryLocation.h"
#include "gui/browse/CatalogViewer.h"
#include "gui/browse/ResultListModel.h"
#include "gui/catalogs/MountWatch.h"
#include "gui/common/CommandGuard.h"
#include "gui/common/MessageBoxes.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QUrl>

#include <optional>
#include <vector>

namespace vaultry {

namespace {

// The file manager's interface of the freedesktop.org desktops.
constexpr char kFileManagerService[] = "org.freedesktop.FileManager1";
constexpr char kFileManagerPath[] = "/org/freedesktop/FileManager1";
constexpr char kFileManagerInterface[] = "org.freedesktop.FileManager1";
// How long Show in folder waits for the file manager before it opens the folder.
constexpr int kFileManagerTimeoutMs = 5000;

// The file URL of a path, its bytes percent-encoded as they are: a name that is
// not valid UTF-8 reaches the desktop unchanged.
QUrl fileUrl(const std::string& path) {
    return QUrl::fromEncoded("file://" + QUrl::toPercentEncoding(QByteArray::fromStdString(path),
                                                                 QByteArrayLiteral("/")));
}

// The disk of the facts, as the boxes name it: "the disk LABEL", or, without a
// label, by its UUID or where it was mounted.
std::string diskOf(const VolumeFacts& facts) {
    if (!facts.label.empty())
        return "the disk " + facts.label;
    if (!facts.uuid.empty())
        return "the disk with the UUID " + facts.uuid;
    if (!facts.mountPoint.empty())
        return "the disk that was mounted at " + facts.mountPoint;
    return "its disk";
}

// " Kept at: NOTE." for a catalog with a note (its blanks and line ends at the
// end dropped; no second full stop), else what tells where one is kept.
std::string keptAt(const VolumeFacts& facts) {
    std::string note = facts.note;
    while (!note.empty() && (note.back() == ' ' || note.back() == '\n' || note.back() == '\r'))
        note.pop_back();
    if (note.empty())
        return " No note tells where it is kept: Catalog details (Ctrl+I) keeps one.";
    return " Kept at: " + note + (note.back() == '.' ? "" : ".");
}

// The last name of a path below the scanned folder.
std::string_view lastName(std::string_view relative) {
    const size_t slash = relative.rfind('/');
    return slash == std::string_view::npos ? relative : relative.substr(slash + 1);
}

} // namespace

EntryOpener::EntryOpener(QWidget& window, MountWatch& mounts, CatalogViewer& viewer,
                         ResultListView& results, QObject* parent)
    : QObject(parent), m_window(window), m_mounts(mounts), m_viewer(viewer), m_results(results) {}

void EntryOpener::runForSelectedNode(Command command) {
    // A tree filled by a scan (Add, Update) or a load that did not end holds no
    // catalog it was read from.
    const std::string catalog = m_viewer.currentCatalog();
    NodeId node = m_viewer.selectedNode();
    if (catalog.empty() || node == kNoNode)
        return;
    const CatalogTree& tree = m_viewer.tree();
    std::vector<std::string_view> names;
    for (; node != kNoNode; node = tree.parent(node))
        names.push_back(tree.text(node));
    std::string relative;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (!relative.empty())
            relative += '/';
        relative.append(*it);
    }
    run(command, catalog, relative);
}

void EntryOpener::runForSelectedResult(Command command) {
    const int row = m_results.selectedRow();
    const std::optional<ResultListModel::Origin> origin = m_results.resultModel()->origin(row);
    if (!origin)
        return;
    const std::string catalog(origin->catalog);
    // The entry's path as the catalog file searched tells it ("../Docs/plan.txt").
    const std::optional<std::string> path = m_results.resultModel()->nodePath(row);
    if (!path || path->size() < 3) {
        informationBox(&m_window, "The catalog " + catalog +
                                      " has changed since the search: search again to open " +
                                      std::string(origin->entry) + ".");
        return;
    }
    run(command, catalog, std::string_view(*path).substr(3));
}

void EntryOpener::run(Command command, const std::string& catalog, std::string_view relative) {
    const std::string name(lastName(relative));
    VolumeFacts facts;
    (void)readFacts(catalogFactsPath(catalog), facts);
    const EntryLocation location = locateEntry(facts, m_mounts.volumes(), relative);
    using State = EntryLocation::State;
    switch (location.state) {
    case State::NoVolume:
        informationBox(&m_window,
                       name + " is in the catalog " + catalog +
                           ", which does not record its disk: update the catalog with the disk "
                           "connected to record it." +
                           (facts.note.empty() ? std::string() : keptAt(facts)));
        return;
    case State::NotConnected:
        informationBox(&m_window, name + " is on " + diskOf(facts) + ", which is not connected." +
                                      keptAt(facts));
        return;
    case State::Refused:
        informationBox(&m_window, name + " cannot be opened: its path in the catalog " + catalog +
                                      " leads off " + diskOf(facts) + ".");
        return;
    case State::Missing:
        informationBox(&m_window, name + " is no longer on " + diskOf(facts) + ": nothing is at " +
                                      location.path + ".");
        return;
    case State::Present:
        break;
    }
    if (command == Command::Open)
        openWithDesktop(location.path);
    else
        showInFileManager(location.path);
}

void EntryOpener::openWithDesktop(const std::string& path) {
    if (!QDesktopServices::openUrl(fileUrl(path)))
        informationBox(&m_window, "The desktop did not open " + path + ".");
}

void EntryOpener::showInFileManager(const std::string& path) {
    const std::string folder = path.substr(0, std::max<size_t>(1, path.rfind('/')));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openWithDesktop(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kFileManagerService), QString::fromLatin1(kFileManagerPath),
        QString::fromLatin1(kFileManagerInterface), QStringLiteral("ShowItems"));
    call << QStringList{fileUrl(path).toString(QUrl::FullyEncoded)} << QString();
    // Asked without waiting: the window serves its events meanwhile. No file
    // manager on the bus, or one that fails: the folder opens instead.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kFileManagerTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, folder](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                if (done->isError())
                    runGuarded([this, &folder] { openWithDesktop(folder); });
            });
}

} // namespace vaultry
