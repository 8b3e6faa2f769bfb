// The catalog file format: one line per node in pre-order, the node's level in
// TAB characters, its text and CR LF. Lines are split at CR LF, CR or LF; the
// text ends at the first NUL byte.
#pragma once

#include "core/catalog/CatalogLines.h"
#include "core/catalog/CatalogTree.h"
#include "core/io/FileImage.h"
#include "core/io/FileIo.h"
#include "core/io/PathWalk.h"
#include "core/text/ByteScan.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vaultry {

// Writes the tree to the file at path, replacing it atomically: the lines go to a
// temporary file in the same folder, which is flushed and renamed over the old
// file. Any failure leaves the previous file as it was, removes the temporary
// file and throws VaultryError ("Cannot create file %s: " and why when it can't
// be created, a write error otherwise). Only a regular file is replaced, and not
// one whose mode has no write bit; the replaced file keeps its mode and owner.
// A symbolic link the rules follow (PathWalk.h) is saved through: the file it
// leads to is replaced (its temporary file made beside it) and the link stays.
// An empty tree gives a file of 0 bytes. With a poll, calls it between chunks of
// the write and every few milliseconds while the file is flushed to disk (on a
// second thread), so a caller can serve events; the write goes on whatever the
// poll answers. A poll that throws during the write ends it as a failure does;
// once the flush has begun, the file is replaced all the same and the exception
// passes on afterwards.
struct CatalogStamp;
void saveToFile(const CatalogTree& tree, const std::string& path,
                const std::function<void()>& poll = {}, CatalogStamp* written = nullptr,
                const LinkRules& rules = {});

// True when the file at path holds exactly the bytes saveToFile writes for the
// tree, so that a save would change nothing. False when it differs or can't be
// read. Reads the file once; builds nothing.
[[nodiscard]] bool fileHoldsTree(const CatalogTree& tree, const std::string& path);

// What names one content of a catalog file wherever it lies (copied, renamed,
// restored): its size, its number of lines and the hash of its bytes
// (ContentHash.h). saveToFile fills it for what it wrote when asked.
struct CatalogStamp {
    uint64_t bytes = 0;
    int64_t lines = 0;
    uint64_t hash = 0;
    [[nodiscard]] bool operator==(const CatalogStamp&) const = default;
};

// The stamp of the file saveToFile writes for the tree, without writing it.
[[nodiscard]] CatalogStamp stampOfTree(const CatalogTree& tree);

// What a caller that reads a catalog's bytes too learns of the load (the
// attributes' check hashes them on another thread while the lines are read):
// begin is called with the image of the file's bytes (FileImage.h) once it is
// made, before the lines are read; the caller keeps readUpTo at how far it has
// read in the image, so that the load lets the program's resident set go only of
// pages both have passed. The image stays the tree's.
struct ImageReader {
    std::function<void(const FileImage&)> begin;
    std::atomic<uint64_t> readUpTo{UINT64_MAX};
};

namespace detail {
// A catalog is read on several threads (VAULTRY_THREADS, as the search) when each
// gets at least this many bytes of it; the tests make it small, so that small
// files are read in many parts. Set it only while no load runs.
inline uint64_t loadPartBytes = uint64_t(4) << 20;
} // namespace detail

// Reads the file into the tree: opens it (on failure throws "Cannot open file %s"
// and leaves the tree alone), opens an update bracket, clears the tree and adds a
// node per line, so the addition hook fires once per line. The names stay in the
// file's image, which the tree keeps. A line more than one level deeper than the
// line before it throws "Invalid level (%d) for item "%s"". Nothing is undone on
// failure or abort: the nodes added before stay. The bracket closes however the
// read ends. With stamp, tells what the file read was (FileStamp, below) once it
// is open; with marks, where every kLineMarkStride-th line starts (the marks of
// the nodes added, also when the read ends early). A large file is read on several
// threads, and the addition hook then sees its nodes one by one once they are
// read.
struct FileStamp;
struct LineMark;
void loadFromFile(CatalogTree& tree, const std::string& path, FileStamp* stamp = nullptr,
                  std::vector<LineMark>* marks = nullptr, ImageReader* alsoReading = nullptr);

// Number of lines of the file, by the splitting rules; builds no tree. Throws
// "Cannot open file %s" when the file can't be opened.
[[nodiscard]] int32_t countCatalogLines(const std::string& path);

// Splits a text by the catalog line rules and calls fn(line) for each line (the
// text ends at the first NUL; a trailing line end starts no further line).
// Returns the number of lines. The plain reference the tests hold the fast
// readers to.
template <typename Fn> int64_t forEachCatalogLine(std::string_view text, Fn&& fn);

// What tells one content of a catalog file from another: a file written or
// replaced since has another inode, size or modification time.
struct FileStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;
    [[nodiscard]] bool operator==(const FileStamp&) const = default;
};

// Where a line of a catalog file starts: its number (the absolute index of its
// node) and its file offset. The load notes the lines 0, kLineMarkStride,
// 2 * kLineMarkStride, ..., so that the number of the line at an offset can be
// counted from the nearest mark before it.
struct LineMark {
    int64_t line = 0;
    uint64_t offset = 0;
};
inline constexpr int64_t kLineMarkStride = 65536;

// Opens a catalog file for reading, as every reader of catalogs does: without
// waiting (a FIFO without a writer does not block) and accepting regular files
// only, so that a FIFO, a device or a folder named like a catalog is refused
// rather than read for ever; a link is followed by the rule of sticky folders
// (PathWalk.h). Throws "Cannot open file %s" otherwise (with ": " and the reason
// for a link refused). Fills stamp when given.
[[nodiscard]] FileHandle openCatalogFile(const std::string& path, FileStamp* stamp = nullptr);

// The message of a file that can't be opened for reading: "Cannot open file %s",
// and the reason when it is a link Vaultry refuses to follow.
[[nodiscard]] std::string openFailure(const std::string& path, const PathProblem& problem);

// ---------------------------------------------------------------------------

template <typename Fn> int64_t forEachCatalogLine(std::string_view text, Fn&& fn) {
    const char* p = text.data();
    const char* const end = p + textEndIn(p, text.size());
    int64_t lines = 0;
    while (p < end) {
        const char* e = p;
        while (e < end && !isLineEndByte(*e))
            ++e;
        fn(std::string_view(p, size_t(e - p)));
        ++lines;
        if (e < end && *e == '\r' && e + 1 < end && e[1] == '\n')
            ++e;
        p = e + 1;
    }
    return lines;
}

} // namespace vaultry
