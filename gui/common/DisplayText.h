// The one conversion of stored bytes (entry names, catalog names, messages) to the
// text shown on screen.
#pragma once

#include <QString>

#include <cstddef>
#include <string>
#include <string_view>

namespace vaultry {

// The bytes decoded as UTF-8, each invalid sequence shown as U+FFFD. The stored
// bytes are never replaced by what this returns.
[[nodiscard]] QString displayText(std::string_view bytes);

// Names longer than this are shown cut short. A scan's names are at most 255
// bytes and a path at most 4096, but a catalog edited by hand may hold a line of
// megabytes, which the tree view and the status bar would otherwise measure and
// lay out whole on every paint and click.
inline constexpr size_t kShownNameBytes = 4096;

// The first bytes of a name up to kShownNameBytes, cut at a character boundary,
// with cut set; the whole name, with cut cleared, when it is no longer. Points
// into name.
[[nodiscard]] std::string_view shownNameBytes(std::string_view name, bool& cut);

// A name as the tree and the status bar show it: displayText of shownNameBytes,
// with an ellipsis where the name was cut. The tree, the copy and the search
// keep the whole name.
[[nodiscard]] QString shownName(std::string_view name);

// Appends name to the bytes of a path as shownName shows it: cut short, with the
// ellipsis in UTF-8.
void appendShownName(std::string& path, std::string_view name);

// A node path ("../folder/name") with each of its names as shownName shows it.
[[nodiscard]] std::string shownNodePath(std::string_view path);

} // namespace vaultry
