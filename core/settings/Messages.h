// The fixed texts Vaultry shows: the fourteen message texts of its boxes and
// status bar, and the failure texts of the catalog file layer. They are shown
// exactly as they stand here.
#pragma once

namespace vaultry {

// Information box of the Add, Rename and Catalog filter dialogs while a name holds
// a character a catalog name may not hold. It lists eight of the nine characters;
// the asterisk is refused all the same.
inline constexpr char kMsgWrongCharacter[] = "Wrong character \\ / : ? \" < > |";
// Confirmation box of Delete.
inline constexpr char kMsgDeleteCatalogs[] = "Delete selected catalogs?";
inline constexpr char kMsgRenameFailed[] = "Error renaming catalog.";
inline constexpr char kMsgRenameTargetExists[] =
    "Error renaming catalog. Catalog file already exists.";
// The Add dialog's OK with the name of an existing catalog.
inline constexpr char kMsgCatalogExists[] = "Catalog file already exists.";
// Add and Update when the scan found nothing to record.
inline constexpr char kMsgCannotCreate[] = "Cannot create catalog.";
// Add and Update when the catalog file can't be written.
inline constexpr char kMsgNoCatalogAdded[] = "Operation aborted, no catalog added.";
// The two lines of the Properties box, each followed by a number.
inline constexpr char kMsgTotalEntries[] = "Total files and folders: ";
inline constexpr char kMsgCatalogCount[] = "Catalogs: ";
// Status texts.
inline constexpr char kMsgPreparing[] = "Preparing... Press ESC to abort";
inline constexpr char kMsgPressEsc[] = "Press ESC to abort";
inline constexpr char kMsgFinishing[] = "Finishing...";
// Follow a count and one blank: "1234 files and folders", "17 items found".
inline constexpr char kMsgFilesAndFolders[] = "files and folders";
inline constexpr char kMsgItemsFound[] = "items found";
// The report of an Update whose scan found what the catalog held.
inline constexpr char kMsgNoChanges[] = "No entries added or removed.";
// Update from a drive whose volume is not the one the catalog was made from
// (asked with No as the default answer): catalog, its volume, the drive's volume.
inline constexpr char kMsgOtherVolume[] = "%s was made from %s. Replace it with a scan of %s?";

// Failures of the catalog file layer; "%s" is the path.
inline constexpr char kCannotOpenFile[] = "Cannot open file %s";
inline constexpr char kCannotCreateFile[] = "Cannot create file %s";
inline constexpr char kInvalidLevel[] = "Invalid level (%d) for item \"%s\"";

} // namespace vaultry
