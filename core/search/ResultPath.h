// Where a search result lies: the path of its node, told from the catalog file
// itself. A node's ancestors are the nearest lines before its own that are
// indented less, level by level, so the path is found by reading backwards from
// the result's line, without loading the catalog.
#pragma once

#include "core/catalog/CatalogFormat.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vaultry {

// The path of the node whose line starts at offset in the catalog file at path,
// as the tree shows it once the file is loaded: "..", then "/" and each name from
// the top-level ancestor down to the node itself ("../Photos/2019/setup.exe").
// Reads the file in chunks, backwards from the line to its top-level ancestor's.
// Returns nothing when the file can't be opened, is not the content stamp
// describes (written, replaced or removed since), or no line starts at offset.
[[nodiscard]] std::optional<std::string> nodePathAt(const std::string& path, const FileStamp& stamp,
                                                    uint64_t offset);

// The absolute index of the node whose line starts at offset in the catalog file
// at path: the number of lines before it, as the loader splits them (line i is
// node i). Reads the file up to the offset in chunks, from the nearest of the
// marks before it (the load's marks of this very content, LineMark; or none, from
// the start), calling poll between the chunks (it may throw, which ends the
// count). Returns nothing when the file can't be opened or read, is not the
// content stamp describes, or no line starts at offset.
[[nodiscard]] std::optional<int64_t> lineIndexAt(const std::string& path, const FileStamp& stamp,
                                                 uint64_t offset,
                                                 const std::function<void()>& poll = {},
                                                 const std::vector<LineMark>* marks = nullptr);

} // namespace vaultry
