// The mark of a list entry whose volume is connected now: a small green dot before
// the entry's text and "Connected at <mount point>" in its tooltip. The catalog
// list marks the catalogs whose volume is mounted, the Update dialog the drive
// that holds the catalog being updated. The entry's text is never changed.
#pragma once

#include <QString>

#include <string>

class QIcon;
class QListWidget;
class QListWidgetItem;

namespace vaultry {

// The dot of a connected entry.
[[nodiscard]] const QIcon& connectedIcon();

// The tooltip of a connected entry: "Connected at <mount point>".
[[nodiscard]] QString connectedToolTip(const std::string& mountPoint);

// Marks the item as connected at the mount point, or, with an empty mount point,
// as not connected: without the dot (a blank of its size when blankRoom is true,
// so that the texts of a list with marks stay aligned) and without the tooltip.
void setConnectedMark(QListWidgetItem* item, const std::string& mountPoint, bool blankRoom);

// True when the item carries the mark of a connected entry.
[[nodiscard]] bool hasConnectedMark(const QListWidgetItem* item);

} // namespace vaultry
