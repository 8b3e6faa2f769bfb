#include "gui/scan/ScanCommands.h"

#include "core/Errors.h"
#include "core/catalog/CatalogFolder.h"
#include "core/catalog/CatalogFormat.h"
#include "core/catalog/CatalogName.h"
#include "core/catalog/TreeChanges.h"
#include "core/catalog/VolumeFacts.h"
#include "core/io/Trash.h"
#include "core/scan/DriveList.h"
#include "core/scan/ScanPasses.h"
#include "core/scan/VolumeProbe.h"
#include "core/scan/VolumeScan.h"
#include "core/settings/Messages.h"
#include "core/text/Collator.h"
#include "gui/browse/CatalogViewer.h"
#include "gui/catalogs/CatalogListWidget.h"
#include "gui/catalogs/MountWatch.h"
#include "gui/common/BusyProtocol.h"
#include "gui/common/MessageBoxes.h"
#include "gui/common/StatusBar.h"
#include "gui/scan/AddCatalogDialog.h"
#include "gui/scan/ChangeReportWindow.h"
#include "gui/scan/UpdateCatalogDialog.h"

#include <QLabel>
#include <QWidget>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <thread>
#include <vector>

namespace vaultry {

namespace {

// Gives the default cursor back however the command ends: every end but a
// failure no one catches sets it itself, and a failure must not leave the
// hourglass behind either.
class HourglassScope {
public:
    HourglassScope() { setHourglass(true); }
    ~HourglassScope() { setHourglass(false); }
    HourglassScope(const HourglassScope&) = delete;
    HourglassScope& operator=(const HourglassScope&) = delete;
};

bool pathExists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// What the new tree changed against the catalog file it replaces; nothing when
// that file can't be read as a catalog (it is replaced all the same). A catalog
// of a million entries takes a few hundred milliseconds to read and compare, so
// that runs on a second thread while this one serves events. Nothing changes the
// tree meanwhile: the window is busy, and a tree laid out in pre-order is only
// read (a view that asks for its children builds an index of its own).
std::optional<TreeChanges> changesAgainstFile(const std::string& path, const CatalogTree& tree) {
    std::future<std::optional<TreeChanges>> work =
        std::async(std::launch::async, [&path, &tree]() -> std::optional<TreeChanges> {
            try {
                CatalogTree old;
                loadFromFile(old, path);
                return compareTrees(old, tree);
            } catch (...) {
                return std::nullopt;
            }
        });
    while (work.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        (void)escapePressedNow(); // Esc can't stop the end of a scan
    return work.get();
}

// VAULTRY_TEST_HOLD_SCAN=FIFO, for Vaultry's own tests as vaultry-cli has it: a
// scan of the window holds at its first poll until the FIFO has been opened for
// writing and closed again, serving events and Esc all the while, so that a test
// can act while a scan runs (send a signal, close the window). The test's open
// returns once the scan holds.
class TestHold {
public:
    TestHold() {
        if (const char* fifo = std::getenv("VAULTRY_TEST_HOLD_SCAN"); fifo && *fifo)
            m_fifo = FileHandle(::open(fifo, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    }

    // True while the scan is to hold; each call waits a moment, so that the poll
    // around it does not spin.
    [[nodiscard]] bool holding() {
        if (!m_fifo.isOpen())
            return false;
        char byte = 0;
        const ssize_t got = ::read(m_fifo.get(), &byte, 1);
        if (got > 0 || (got < 0 && errno == EAGAIN)) {
            m_writerCame = true;
        } else if (got == 0 && m_writerCame) {
            m_fifo.reset(); // the writer has come and gone: the scan goes on
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return true;
    }

private:
    FileHandle m_fifo;
    bool m_writerCame = false;
};

} // namespace

ScanCommands::ScanCommands(QWidget* window, CatalogListWidget& catalogs, CatalogViewer& viewer,
                           StatusBar& status)
    : QObject(window), m_window(window), m_catalogs(catalogs), m_viewer(viewer), m_status(status) {}

void ScanCommands::addCatalog() {
    m_addDialog->setVolumeSource(&volumeSource());
    if (m_addDialog->exec() != QDialog::Accepted)
        return;
    buildCatalog(m_addDialog->driveRoot(), m_addDialog->catalogName());
}

void ScanCommands::updateCatalog() {
    const std::string name = m_catalogs.focusedCatalog();
    m_updateDialog->setCatalogName(name);
    m_updateDialog->setVolumeSource(&volumeSource());
    // The drive that holds the catalog's volume now is marked; which drive is
    // selected stays the dialog's own rule.
    VolumeFacts facts;
    if (m_mounts && readFacts(catalogFactsPath(name), facts) && facts.hasVolume()) {
        m_updateDialog->setDriveMarker([this, facts](const std::string& root) {
            for (const MountedVolume& volume : m_mounts->volumes()) {
                if (volume.mountPoint == root && isMounted(facts, volume))
                    return volume.mountPoint;
            }
            return std::string();
        });
    } else {
        m_updateDialog->setDriveMarker({});
    }
    if (m_updateDialog->exec() != QDialog::Accepted)
        return;
    buildCatalog(m_updateDialog->driveRoot(), m_updateDialog->catalogName());
}

void ScanCommands::setVolumeSource(std::shared_ptr<const VolumeSource> source) {
    m_volumeSource = std::move(source);
}

const VolumeSource& ScanCommands::volumeSource() const {
    return m_volumeSource ? *m_volumeSource : defaultVolumeSource();
}

void ScanCommands::buildCatalog(const std::string& root, const std::string& name) {
    BusyGuard busy;

    const std::string remembered = m_status.panelText(StatusPanel::Count).toUtf8().toStdString();
    HourglassScope hourglass;
    m_status.setPanelText(StatusPanel::Count, kMsgPreparing);
    m_status.setProgressBusy(true);
    m_status.repaintNow();

    // The facts of the scan, made once the tree holds it; written after the catalog.
    VolumeFacts newFacts;
    {
        // What the count pass lists is kept for the tree pass, so the drive is
        // read once; the record goes as soon as the tree holds it. The count pass
        // puts each folder in catalog order as it reads it, so the tree pass
        // builds the tree sorted and no sort of the whole tree follows. A folder
        // that fails to read doesn't stop it: what is missing is told at its end.
        ScanOptions options;
        options.collator = &Collator::userLocale();
        options.afterFolderRead = m_folderReadHook;
        options.readErrors = ReadErrors::Record;
        // The window's thread only polls, but must get the processor at once when
        // it wakes, however busy the reading threads and the machine are.
        options.readersYield = true;
        VolumeScan scan(root, options);
        const ScanRecord& record = scan.record();
        // Meanwhile the node-path panel shows the running count of entries found; it shows
        // its path again once the count pass ends, however it ends.
        const QString pathShown = m_status.panelText(StatusPanel::NodePath);
        const auto endCountDisplay = [&] {
            m_status.setProgressBusy(false);
            m_status.setPanelDisplayText(StatusPanel::NodePath, pathShown);
        };
        uint64_t passShown = eventPassCount();
        // Set after the scan was made: the poll reads its record.
        TestHold hold;
        scan.setPoll([&] {
            do {
                // The count pass polls once per folder and every few milliseconds
                // whatever the medium, seldom enough to read the clock every time.
                if (escapePressedNow()) {
                    endCountDisplay();
                    m_status.setProgressPosition(0);
                    m_status.showProgressNow();
                    m_status.setPanelText(StatusPanel::Count, {});
                    setHourglass(false);
                    throw OperationAborted();
                }
                if (eventPassCount() != passShown) {
                    // Shown at the next event pass.
                    passShown = eventPassCount();
                    m_status.setPanelText(StatusPanel::NodePath,
                                          std::to_string(record.entriesFound()) + ' ' +
                                              kMsgFilesAndFolders);
                }
            } while (hold.holding());
        });
        int32_t entries = 0;
        try {
            entries = scan.run();
        } catch (const OperationAborted&) {
            throw;
        } catch (...) {
            // Out of descriptors or memory: the command guard shows the failure,
            // over the status from before.
            endCountDisplay();
            m_status.resetStatus(remembered);
            throw;
        }
        endCountDisplay();
        // A folder that failed to read, or a volume gone during the scan: nothing
        // is written unless the user knowingly takes what could be read.
        if (!scan.isComplete() && !saveAnywayBox(m_window, scan.failureMessage())) {
            m_status.resetStatus(remembered);
            throw OperationAborted();
        }
        if (entries == 0) {
            informationBox(m_window, kMsgCannotCreate);
            m_status.resetStatus(remembered);
            throw OperationAborted();
        }

        m_status.setProgressPosition(0);
        m_status.setProgressMaximum(entries);
        // Shown at the first poll of the tree pass.
        m_status.setPanelText(StatusPanel::Count, kMsgPressEsc);

        // From here on the tree holds no loaded catalog.
        m_viewer.beginScan();
        addFolderToTree(m_viewer.tree(), root, kNoNode, &record);
        newFacts = scan.facts(m_viewer.tree().count(), {});
    }

    m_viewer.resetNodeCount();
    m_status.setProgressPosition(0);
    m_status.setPanelText(StatusPanel::Count, kMsgFinishing);
    m_status.repaintNow();

    const std::string path = catalogPath(name);
    const std::string factsPath = factsPathOf(path);
    const bool staysInFolder = catalogNameStaysInFolder(name);
    // What an Update replaces: the old catalog is compared with the new tree,
    // and a copy of it and of its facts goes to the trash, so that the user can
    // restore them. A trash that can't take them changes nothing else.
    VolumeFacts oldFacts;
    std::optional<TreeChanges> changes;
    std::vector<TrashEntry> trashed;
    if (staysInFolder) {
        (void)readFacts(factsPath, oldFacts);
        if (catalogFileExists(name)) {
            changes = changesAgainstFile(path, m_viewer.tree());
            for (const std::string& file : {path, factsPath}) {
                if (!pathExists(file))
                    continue;
                if (std::optional<TrashEntry> entry = copyToTrash(file))
                    trashed.push_back(std::move(*entry));
            }
        }
    }
    try {
        // A name that would put the file outside the catalog folder is refused
        // like a name the file system refuses.
        if (!staysInFolder)
            throw VaultryError(formatMessage(kCannotCreateFile, path));
        // The write serves events as it goes (the disk may take a while to
        // flush), but can't be stopped: Esc and a close wait for its end.
        saveToFile(
            m_viewer.tree(), path, [] { (void)escapePressedNow(); }, catalogLinkRules());
    } catch (const std::exception&) {
        // The catalog was not replaced: its copies leave the trash again.
        for (const TrashEntry& entry : trashed)
            removeFromTrash(entry);
        informationBox(m_window, kMsgNoCatalogAdded);
        m_status.resetStatus({});
        throw OperationAborted();
    }
    newFacts.note = oldFacts.note;
    writeVolumeFacts(name, std::move(newFacts));

    m_catalogs.refill();
    // The new catalog becomes the only selected and the focused one. When the
    // catalog filter hides it, the list keeps the refill's selection, and the
    // panels still name the catalog just written.
    std::string shown = name;
    if (const int row = m_catalogs.rowOfCatalog(name); row >= 0) {
        if (const int focused = m_catalogs.currentRow(); focused >= 0)
            m_catalogs.deselectRow(focused);
        m_catalogs.selectRow(row);
        shown = m_catalogs.focusedCatalog();
    }
    m_status.setPanelText(StatusPanel::Count,
                          std::to_string(countCatalogLines(catalogPath(shown))) + ' ' +
                              kMsgFilesAndFolders);
    m_status.setPanelText(StatusPanel::Catalog, shown);
    m_status.repaintNow();
    m_window->setWindowTitle(appTitle());
    if (changes)
        showChanges(shown, *changes);
}

void ScanCommands::writeVolumeFacts(const std::string& name, VolumeFacts facts) {
    // The catalog is saved by now and stays whatever happens here: facts that
    // can't be written are left out without a word, and the old facts file, if
    // any, stays as it was; it records the catalog before, so it is read as the
    // facts of an earlier scan.
    try {
        writeFactsOfCatalog(catalogPath(name), std::move(facts), catalogLinkRules());
    } catch (...) {
    }
}

void ScanCommands::showChanges(const std::string& name, const TreeChanges& changes) {
    if (m_changeReport == nullptr)
        m_changeReport = new ChangeReportWindow(m_window);
    m_changeReport->showChanges(name, changes);
}

} // namespace vaultry
