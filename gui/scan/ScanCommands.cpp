#include "gui/scan/ScanCommands.h"

#include "core/Errors.h"
#include "core/catalog/CatalogAttributes.h"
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
#include "gui/common/CommandGuard.h"
#include "gui/common/LongWork.h"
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
#include <optional>
#include <thread>
#include <vector>

namespace vaultry {

namespace {

bool pathExists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// VAULTRY_TEST_HOLD_SCAN=FIFO, for Vaultry's own tests as vaultry-cli has it: a
// scan of the window holds at its first poll until the FIFO has been opened for
// writing and closed again, looking for a stop request all the while, so that a
// test can act while a scan runs (send a signal, close the window). The test's
// open returns once the scan holds.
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
    if (!confirmVolume(m_updateDialog->catalogName(), m_updateDialog->driveRoot()))
        return;
    buildCatalog(m_updateDialog->driveRoot(), m_updateDialog->catalogName());
}

bool ScanCommands::confirmVolume(const std::string& name, const std::string& root) {
    VolumeFacts recorded;
    if (!readFacts(catalogFactsPath(name), recorded) || !recorded.hasVolume())
        return true;
    const VolumeFacts now = probeVolume(root);
    if (isSameVolume(recorded, now))
        return true;
    std::string text = kMsgOtherVolume;
    size_t at = 0;
    for (const std::string& part : {name, volumeName(recorded), volumeName(now)}) {
        at = text.find("%s", at);
        text.replace(at, 2, part);
        at += part.size(); // a "%s" inside a name stays as it is
    }
    return confirmationBox(m_window, text, DefaultAnswer::No);
}

void ScanCommands::setVolumeSource(std::shared_ptr<const VolumeSource> source) {
    m_volumeSource = std::move(source);
}

const VolumeSource& ScanCommands::volumeSource() const {
    return m_volumeSource ? *m_volumeSource : defaultVolumeSource();
}

// One Add or Update from the dialog's OK to its end, handed from step to step.
struct ScanCommands::Build {
    Build(std::string root, std::string name, ScanOptions options)
        : root(root), name(std::move(name)), scan(std::move(root), std::move(options)) {}

    const std::string root;
    const std::string name;
    BusyToken busy;         // the window stays busy from the first step to the last
    std::string remembered; // the count panel's text before the command
    QString pathShown;      // the node-path panel's text before the count pass
    VolumeScan scan;        // the volume's facts and the count pass's record
    int32_t entries = 0;
    CatalogTree tree; // the tree pass's, off the window's thread; then on view
    VolumeFacts facts;
    std::optional<TreeChanges> changes;
    bool unchanged = false;     // the scan finds what the catalog file holds
    bool hadAttributes = false; // the catalog replaced had attributes of its own
    std::vector<TrashEntry> trashed;
    bool saved = false;
};

void ScanCommands::buildCatalog(const std::string& root, const std::string& name) {
    // What the count pass lists is kept for the tree pass, so the drive is read
    // once. The count pass puts each folder in catalog order as it reads it, so
    // the tree pass builds the tree sorted and no sort of the whole tree follows.
    // A folder that fails to read doesn't stop it: what is missing is told at its
    // end.
    ScanOptions options;
    options.collator = &Collator::userLocale();
    options.afterFolderRead = m_folderReadHook;
    options.readErrors = ReadErrors::Record;
    // The reading threads step back for the window's thread, however busy they
    // and the machine are.
    options.readersYield = true;
    auto build = std::make_shared<Build>(root, name, std::move(options));
    build->busy = beginBusy();
    build->remembered = m_status.panelText(StatusPanel::Count).toUtf8().toStdString();
    setHourglass(true);
    m_status.setPanelText(StatusPanel::Count, kMsgPreparing);
    m_status.setProgressBusy(true);
    m_status.repaintNow();
    countPass(build);
}

void ScanCommands::countPass(const std::shared_ptr<Build>& build) {
    // Meanwhile the node-path panel shows the running count of entries found; it
    // shows its path again once the count pass ends, however it ends.
    build->pathShown = m_status.panelText(StatusPanel::NodePath);
    LongStep step;
    step.work = [build](StepControl& control) {
        TestHold hold;
        build->scan.setPoll([&control, &hold] {
            do
                control.stopIfRequested();
            while (hold.holding());
        });
        build->entries = build->scan.run();
    };
    step.tick = [this, build](const StepControl&) {
        m_status.setPanelText(StatusPanel::NodePath,
                              std::to_string(build->scan.record().entriesFound()) + ' ' +
                                  kMsgFilesAndFolders);
    };
    step.done = [this, build](const StepEnd& end) {
        m_status.setProgressBusy(false);
        m_status.setPanelDisplayText(StatusPanel::NodePath, build->pathShown);
        if (end.stopped) {
            m_status.setProgressPosition(0);
            m_status.showProgressNow();
            m_status.setPanelText(StatusPanel::Count, {});
            setHourglass(false);
            return;
        }
        if (end.failure) {
            // Out of descriptors or memory: shown over the status from before.
            m_status.resetStatus(build->remembered);
            showFailure(end.failure);
            return;
        }
        // A folder that failed to read, or a volume gone during the scan: nothing
        // is written unless the user knowingly takes what could be read.
        if (!build->scan.isComplete() && !saveAnywayBox(m_window, build->scan.failureMessage())) {
            m_status.resetStatus(build->remembered);
            return;
        }
        if (build->entries == 0) {
            informationBox(m_window, kMsgCannotCreate);
            m_status.resetStatus(build->remembered);
            return;
        }
        treePass(build);
    };
    runLongStep(std::move(step), build->busy);
}

void ScanCommands::treePass(const std::shared_ptr<Build>& build) {
    m_status.setProgressPosition(0);
    m_status.setProgressMaximum(build->entries);
    m_status.setPanelText(StatusPanel::Count, kMsgPressEsc);
    // From here on the tree holds no loaded catalog.
    m_viewer.beginScan();
    LongStep step;
    step.work = [build, hook = m_treePassHook](StepControl& control) {
        // Esc takes the node that saw it out again, and the nodes before it stay.
        build->tree.setAdditionHook(CatalogViewer::buildStepHook(control, hook));
        struct HookReset {
            CatalogTree& tree;
            ~HookReset() { tree.setAdditionHook(nullptr); }
        } reset{build->tree};
        addFolderToTree(build->tree, build->root, kNoNode, &build->scan.record());
        build->facts = build->scan.facts(build->tree.count(), {});
        // The record goes as soon as the tree holds it.
        build->scan.record().clear();
    };
    step.tick = [this](const StepControl& control) {
        m_status.setProgressPosition(int(control.progress()));
        m_status.showProgressNow();
    };
    step.done = [this, build](const StepEnd& end) {
        // The nodes the pass added, all or those before Esc, go on view.
        m_viewer.tree().swapNodes(build->tree);
        m_status.setProgressPosition(0);
        m_status.showProgressNow();
        if (!end.succeeded()) {
            m_status.setPanelText(StatusPanel::Count, {});
            setHourglass(false);
            showFailure(end.failure);
            return;
        }
        m_status.setPanelText(StatusPanel::Count, kMsgFinishing);
        m_status.repaintNow();
        compareWithOld(build);
    };
    runLongStep(std::move(step), build->busy);
}

void ScanCommands::compareWithOld(const std::shared_ptr<Build>& build) {
    // What an Update replaces: the old catalog is compared with the new tree, and
    // a copy of it and of its facts goes to the trash, so that the user can
    // restore them. A scan that finds what the catalog holds replaces nothing.
    const std::string path = catalogPath(build->name);
    VolumeFacts oldFacts;
    (void)readFacts(factsPathOf(path), oldFacts);
    build->facts.note = oldFacts.note;
    if (!catalogNameStaysInFolder(build->name) || !catalogFileExists(build->name)) {
        save(build);
        return;
    }
    // The tree on view is only read meanwhile: nothing changes it while the
    // window is busy.
    const CatalogTree& tree = m_viewer.tree();
    LongStep step;
    step.escapeStops = false; // Esc can't stop the end of a scan
    step.work = [build, path, &tree](StepControl&) {
        try {
            CatalogTree old;
            build->hadAttributes = loadCatalogWithAttributes(old, path);
            build->changes = compareTrees(old, tree);
            build->unchanged = build->changes->none() && fileHoldsTree(tree, path);
        } catch (...) {
            // A file that can't be read as a catalog is replaced all the same.
        }
    };
    step.done = [this, build, path](const StepEnd&) {
        // A trash that can't take the copies changes nothing else.
        for (const std::string& file : {path, factsPathOf(path), attributesPathOf(path)}) {
            if (build->unchanged || !pathExists(file))
                continue;
            if (std::optional<TrashEntry> entry = copyToTrash(file))
                build->trashed.push_back(std::move(*entry));
        }
        save(build);
    };
    runLongStep(std::move(step), build->busy);
}

void ScanCommands::save(const std::shared_ptr<Build>& build) {
    const std::string path = catalogPath(build->name);
    const CatalogTree& tree = m_viewer.tree();
    LongStep step;
    // The write can't be stopped once begun: Esc leaves it alone and a close
    // waits for its end.
    step.escapeStops = false;
    step.work = [build, path, &tree](StepControl&) {
        // A name that would put the file outside the catalog folder is refused
        // like a name the file system refuses.
        if (!catalogNameStaysInFolder(build->name))
            throw VaultryError(formatMessage(kCannotCreateFile, path));
        // The attributes follow the catalog as one pair; when they can't be
        // written the catalog stands without them. An unchanged catalog that had
        // none gets them: nothing is replaced.
        if (!build->unchanged)
            (void)saveCatalogAndAttributes(tree, path, {}, catalogLinkRules());
        else if (!build->hadAttributes)
            (void)writeAttributesOfTree(tree, path, catalogLinkRules());
    };
    step.done = [this, build](const StepEnd& end) {
        if (!end.succeeded()) {
            // The catalog was not replaced: its copies leave the trash again.
            for (const TrashEntry& entry : build->trashed)
                removeFromTrash(entry);
            informationBox(m_window, kMsgNoCatalogAdded);
            m_status.resetStatus({});
            return;
        }
        finishBuild(build);
    };
    runLongStep(std::move(step), build->busy);
}

void ScanCommands::finishBuild(const std::shared_ptr<Build>& build) {
    const std::string& name = build->name;
    writeVolumeFacts(name, std::move(build->facts));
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
    setHourglass(false);
    if (build->changes)
        showChanges(shown, *build->changes);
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
