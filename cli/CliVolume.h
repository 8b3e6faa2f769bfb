// The commands of vaultry-cli that work with the volume a catalog was read from:
// info (its facts) and update (scan it again where it is mounted now).
#pragma once
#include "core/io/PathWalk.h"

#include <string>
#include <vector>

namespace vaultry {

class CatalogTree;
class VolumeScan;
struct ScanOptions;

// The rules of links for a file the user named on the command line: a write
// stays in the folder of the path as given, unless every link on the way is the
// user's own (PathWalk.h).
[[nodiscard]] LinkRules commandLineRules(const std::string& path);

// True when a save to the file may go ahead (findSaveTarget): a regular file or
// none, by the rules. Otherwise says "Cannot create file FILE: " and why on
// stderr and returns false: the command then changes nothing.
[[nodiscard]] bool mayWrite(const std::string& file, const LinkRules& rules);

// vaultry-cli info FILE: the facts beside the catalog file as "key: value" lines,
// then "mounted: FOLDER" (where the scanned folder is now, empty when its volume
// is not mounted). 1 when the catalog has no facts.
int cliInfo(const std::vector<std::string>& args);

// vaultry-cli update [--partial] FILE: scans the folder the facts name where its
// volume is mounted now, replaces FILE (the old one to the trash where possible)
// and its facts, and prints the count line and "added A, removed R". 1, changing
// nothing, when the facts are missing or wrong, the volume is not mounted, the
// catalog or its facts may not be written (mayWrite) or the scan is not complete
// (unless --partial: scanForCatalog); 1 as well when the facts could not be
// written after the catalog.
int cliUpdate(const std::vector<std::string>& args);

// vaultry-cli changes OLD NEW: what an update from the catalog file OLD to NEW
// changed, as "- path" and "+ path" lines, then "added A, removed R".
int cliChanges(const std::vector<std::string>& args);

// The scan of a folder for a catalog, as scan and update run it, into the tree:
// the folders recorded without their entries for want of permission are listed
// on stderr. A folder or an entry that can't be read, or a volume that vanished
// during the scan, fails it: the message on stderr, 1, nothing written. With
// partial the scan goes on past them, lists what is missing on stderr and the
// tree holds what could be read. 1 too when nothing was found. 0 when the tree
// is to be saved.
int scanForCatalog(VolumeScan& scan, bool partial, CatalogTree& tree);

// Writes the tree to the catalog file by the rules, first removing the temporary
// files that saves which died left in its folder. Throws VaultryError when it
// can't.
void saveCatalogFile(const CatalogTree& tree, const std::string& file, const LinkRules& rules);

// Writes the facts of the scan beside the catalog file just saved (with its size
// and line count), keeping the note of the facts there before. False (the
// message on stderr) when they can't be written; the catalog is not touched.
[[nodiscard]] bool recordScanFacts(const std::string& catalogFile, const VolumeScan& scan,
                                   int entries, const LinkRules& rules);

// The count pass's options of scan and update: catalog order, and read errors
// failing the pass or, with partial, listed. VAULTRY_TEST_HOLD_SCAN=FIFO (for
// Vaultry's own tests) holds the pass after its first folder until the FIFO has
// been opened for writing and closed again, so a test can act mid-scan.
ScanOptions cliScanOptions(bool partial);

// Takes "--partial" out of the arguments; true when it was there.
bool takePartialOption(std::vector<std::string>& args);

// vaultry-cli restore FILE [N]: without N, lists the versions of the catalog file
// in the trash, newest first, numbered from 1, each with its date and its number
// of entries; 1 when there is none. With N, restores version N with its facts in
// place of FILE, whose present content goes to the trash, and prints its date and
// count line.
int cliRestore(const std::vector<std::string>& args);

} // namespace vaultry
