// `vaultry-cli search`: the catalog search for scripts and the benchmark.
#pragma once

#include <string>
#include <vector>

namespace vaultry {

// `vaultry-cli search [--unicode-case] [--long] [--and TERM2] TERM CATALOG_FILE...`:
// prints, for each file in order, the result lines of its matching lines, each
// ended by "\n"; the catalog's name is the file name without its folders and its
// final ".txt". --unicode-case ignores the case of every letter
// (LetterCase::EveryLetter), not of ASCII letters only. With --long each line is
// followed by a TAB, the entry's size in bytes, a TAB, its modification time (UTC,
// "YYYY-MM-DD HH:MM:SS"), a TAB and "file" or "folder", those three empty for a
// catalog without attributes. args are the
// words after "search". Returns 0 when done, 1 after "Cannot open file %s" on
// stderr for a file that can't be read (the results of the files before it are
// printed), 2 after a usage line on stderr for wrong arguments.
int cliSearch(const std::vector<std::string>& args);

// `vaultry-cli duplicates CATALOG_FILE...`: the files of the catalogs that have
// the same name and size in different places, the groups that waste the most
// first: a line "NAME: N copies of SIZE bytes (READABLE), READABLE wasted", then a
// line per copy, a TAB, "CATALOG: /path". Catalogs without attributes are named on
// stderr and passed over. 0 when done, 1 for a catalog that can't be read, 2 for
// wrong arguments.
int cliDuplicates(const std::vector<std::string>& args);

} // namespace vaultry
