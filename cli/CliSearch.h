// `vaultry-cli search`: the catalog search for scripts and the benchmark.
#pragma once

#include <string>
#include <vector>

namespace vaultry {

// `vaultry-cli search [--unicode-case] [--and TERM2] TERM CATALOG_FILE...`: prints,
// for each file in order, the result lines of its matching lines, each ended by
// "\n"; the catalog's name is the file name without its folders and its final
// ".txt". --unicode-case ignores the case of every letter (LetterCase::EveryLetter),
// not of ASCII letters only. args are the
// words after "search". Returns 0 when done, 1 after "Cannot open file %s" on
// stderr for a file that can't be read (the results of the files before it are
// printed), 2 after a usage line on stderr for wrong arguments.
int cliSearch(const std::vector<std::string>& args);

} // namespace vaultry
