// The commands of vaultry-cli that work with the volume a catalog was read from:
// info (its facts) and update (scan it again where it is mounted now).
#pragma once
#include <string>
#include <vector>

namespace vaultry {

// vaultry-cli info FILE: the facts beside the catalog file as "key: value" lines,
// then "mounted: FOLDER" (where the scanned folder is now, empty when its volume
// is not mounted). 1 when the catalog has no facts.
int cliInfo(const std::vector<std::string>& args);

// vaultry-cli update FILE: scans the folder the facts name where its volume is
// mounted now, replaces FILE (the old one to the trash where possible) and its
// facts, and prints the count line and "added A, removed R". 1, changing nothing,
// when the volume is not mounted.
int cliUpdate(const std::vector<std::string>& args);

// vaultry-cli changes OLD NEW: what an update from the catalog file OLD to NEW
// changed, as "- path" and "+ path" lines, then "added A, removed R".
int cliChanges(const std::vector<std::string>& args);

// vaultry-cli restore FILE [N]: without N, lists the versions of the catalog file
// in the trash, newest first, numbered from 1, each with its date and its number
// of entries; 1 when there is none. With N, restores version N with its facts in
// place of FILE, whose present content goes to the trash, and prints its date and
// count line.
int cliRestore(const std::vector<std::string>& args);

// Writes the facts of the folder just scanned beside the catalog file, keeping the
// note of the facts there before. False (errno's message on stderr) when they
// can't be written; the catalog is not touched.
bool recordScanFacts(const std::string& catalogFile, const std::string& scannedFolder, int entries);

} // namespace vaultry
