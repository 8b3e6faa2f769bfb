// The search of many catalog files, as the find panel and `vaultry-cli search`
// run it: a small pool of threads reads and searches the files (one file, or one
// large part of a big file, per task), and the lines found come back on the
// calling thread in the order of a search of one file after the other: the files
// in the order given, the lines of a file in file order.
#pragma once

#include "core/catalog/CatalogFormat.h"
#include "core/search/CatalogSearch.h"
#include "core/search/FoundBatch.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vaultry {

// What a search of catalog files tells its caller; every hook runs on the
// calling thread, one after the other.
struct CatalogFileSearchHooks {
    // Called before the lines of each file, in the order of the files, with the
    // file's position in the list and what it was when it was opened. May be
    // empty.
    std::function<void(size_t file, const FileStamp& stamp)> onFile;
    // Called with the next matching lines of the file last named by onFile, in
    // file order, laid out as layout says: a batch at a time, never empty. The
    // hook may take the batch's memory (swap it out); what it leaves is emptied
    // and reused.
    std::function<void(FoundBatch& lines)> onLines;
    // How the lines are laid out: as stored, or as result lines (the search's
    // threads build them).
    FoundLayout layout;
    // Called once per file after onFile, between chunks of a file and between
    // batches of lines. It may throw (the silent abort) to stop the search: the
    // lines handed on before stay handed on.
    CatalogSearcher::PollFn poll;
    // Called every kIdlePollInterval while the calling thread has nothing to
    // hand on and waits for the threads; may throw like poll. Empty: poll.
    CatalogSearcher::PollFn idlePoll;
};

// How long the calling thread waits for the threads before it calls idlePoll.
inline constexpr std::chrono::milliseconds kIdlePollInterval{2};

// The number of threads a search uses: VAULTRY_THREADS when it holds a number
// from 1 to 64, else the number of processors, at most 8.
[[nodiscard]] int searchThreadCount();

// Searches the catalog files at paths, in that order, and hands the matching
// lines to the hooks as a search of one file after the other would. With
// threads > 1 that many threads read and search the files ahead of the calling
// thread, which only hands the lines on and polls; with 1 the calling thread does
// all of it. Each file is read in chunks: the memory taken stays small whatever
// the size of the files. A file's text ends at its first NUL byte.
//
// Throws VaultryError "Cannot open file %s" for the first file that can't be
// opened or is not a regular file, and "Cannot read file ..." when a read fails,
// after the lines found before it were handed on. Whatever a hook throws stops the
// search and passes to the caller; the threads have ended when the call returns
// or throws.
void searchCatalogFiles(const CatalogSearcher& searcher, const std::vector<std::string>& paths,
                        int threads, const CatalogFileSearchHooks& hooks);

} // namespace vaultry
