// The facts file beside a catalog: its lines, its escapes, reading and writing it,
// and which mounted volume a catalog's facts name.
#include "core/catalog/VolumeFacts.h"
#include "TestUtil.h"
#include "core/Errors.h"
#include "core/scan/EntryLocation.h"
#include "core/scan/VolumeProbe.h"

#include <string>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vaultry;

TEST(VolumeFacts, FactsFileLiesBesideTheCatalog) {
    const struct {
        const char* catalog;
        const char* facts;
    } cases[] = {
        {"/c/Catalogs/USBSTICK.txt", "/c/Catalogs/USBSTICK.vol"},
        {"/c/Catalogs/a.txt.txt", "/c/Catalogs/a.txt.vol"},
        {"/c/Catalogs/photos", "/c/Catalogs/photos.vol"}, // no ".txt": appended
        {"/c/Catalogs/UPPER.TXT", "/c/Catalogs/UPPER.TXT.vol"},
        {"rel.txt", "rel.vol"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(factsPathOf(c.catalog), c.facts) << c.catalog;
}

// Every value comes back as it was written, whatever bytes it holds: a note with
// line breaks, backslashes and text that looks like a key must not add lines.
TEST(VolumeFacts, LinesRoundTripWithEscapes) {
    VolumeFacts facts;
    facts.label = "My Stick";
    facts.uuid = "1234-ABCD";
    facts.fileSystem = "vfat";
    facts.capacity = 16008609792ull;
    facts.freeSpace = 12;
    facts.mountPoint = "/media/alex/My Stick";
    facts.root = "/Photos: 2019";
    facts.device = "/dev/sdb1";
    facts.model = "Acme Flash";
    facts.scanned = "2026-12-16T10:20:30+01:00";
    facts.entries = 1234;
    facts.unreadable = 2;
    facts.unreadableFolders = {"Private", "Home/key\nring"};
    facts.missing = 1;
    facts.missingFolders = {"Photos: Input/output error"};
    facts.catalogBytes = 56789;
    facts.catalogLines = 1234;
    facts.note = "Shelf 2, box 3\nentries: 99\r\nC:\\backup \\n literal";

    const std::string text = formatFacts(facts);
    EXPECT_EQ(text.find("\nentries: 99"), std::string::npos) << "the note adds no line:\n" << text;
    EXPECT_NE(text.find("label: My Stick\nuuid: 1234-ABCD\nfilesystem: vfat\n"), std::string::npos);
    EXPECT_NE(text.find("note: Shelf 2, box 3\\nentries: 99\\r\\nC:\\\\backup \\\\n literal\n"),
              std::string::npos)
        << text;

    const VolumeFacts back = parseFacts(text);
    EXPECT_EQ(formatFacts(back), text);
    EXPECT_EQ(back.note, facts.note);
    EXPECT_EQ(back.capacity, facts.capacity);
    EXPECT_EQ(back.entries, 1234);
    EXPECT_EQ(back.unreadableFolders, facts.unreadableFolders);
    EXPECT_EQ(back.missingFolders, facts.missingFolders);
    EXPECT_EQ(back.catalogBytes, 56789);
    EXPECT_TRUE(back.hasVolume());
}

// Facts written with their catalog belong to it; once the catalog is written
// again without them (a save stopped in between) they are the facts of an earlier
// scan, even at the same size; facts of an older version can't tell.
TEST(VolumeFacts, FactsTellWhetherTheyBelongToTheCatalogBeside) {
    test::TempDir dir;
    const std::string catalog = dir / "Disk.txt";
    test::WriteFile(catalog, "Music\r\n\tLive\r\n");
    VolumeFacts facts;
    facts.label = "DISK";
    writeFactsOfCatalog(catalog, facts);
    VolumeFacts read;
    ASSERT_TRUE(readFacts(dir / "Disk.vol", read));
    EXPECT_EQ(read.catalogBytes, 14);
    EXPECT_EQ(read.catalogLines, 2);

    const struct {
        const char* catalog;
        FactsPairing pairing;
    } cases[] = {
        {"Music\r\n\tLive\r\n", FactsPairing::Belongs},
        {"Music\r\n\tLove\r\n", FactsPairing::Belongs},      // size and lines alike: can't tell
        {"Musi\r\nLiv\r\nA\r\n", FactsPairing::EarlierScan}, // same size, other lines
        {"Music\r\n", FactsPairing::EarlierScan},
    };
    for (const auto& c : cases) {
        test::WriteFile(catalog, c.catalog);
        EXPECT_EQ(pairingOf(read, catalog), c.pairing) << c.catalog;
    }
    ::unlink(catalog.c_str());
    EXPECT_EQ(pairingOf(read, catalog), FactsPairing::EarlierScan);
    EXPECT_EQ(pairingOf(parseFacts("label: OLD\nentries: 2\n"), catalog), FactsPairing::Unknown);
}

TEST(VolumeFacts, ParsePassesOverWhatItDoesNotKnow) {
    const VolumeFacts facts = parseFacts("# a comment\r\n"
                                         "\n"
                                         "no colon here\n"
                                         "colour: blue\n"
                                         "entries: 12x\n"
                                         "capacity: -5\n"
                                         "label:NoBlank\r\n"
                                         "label: Second wins\n"
                                         "note: \\q stays\n");
    EXPECT_EQ(facts.label, "Second wins");
    EXPECT_EQ(facts.entries, -1);
    EXPECT_EQ(facts.capacity, 0u);
    EXPECT_EQ(facts.note, "\\q stays");
    EXPECT_TRUE(facts.hasVolume());
    EXPECT_FALSE(parseFacts("note: only a note\n").hasVolume());
}

// The facts file is input: a root, UUID or label of the wrong form is refused
// with the key named, and left out, while the rest (the note above all) is read.
TEST(VolumeFacts, KeysThatLeadAScanAreCheckedForTheirForm) {
    const std::string longest(255, 'L');
    const struct {
        std::string line;
        const char* wrongKey; // "" when the line is right
    } cases[] = {
        {"root: /", ""},
        {"root: /Photos: 2019/Sommer \\ Winter", ""},
        {"root: /../../../../../etc", "root"},
        {"root: /Photos/../../etc", "root"},
        {"root: /Photos/./x", "root"},
        {"root: /Photos/", "root"},
        {"root: //Photos", "root"},
        {"root: Photos", "root"},
        {"root: .", "root"},
        {"uuid: 1234-ABCD", ""},
        {"uuid: 5e1f0c2a-1b3c-4d5e-8f90-a1b2c3d4e5f6", ""},
        {"uuid: ../../by-label/x", "uuid"},
        {"uuid: 1234 ABCD", "uuid"},
        {"uuid: " + std::string(65, 'a'), "uuid"},
        {"label: " + longest, ""},
        {"label: Stick \x1b[2J and a / slash", ""},
        {"label: " + longest + "L", "label"},
        {std::string("label: NUL") + '\0' + "byte", "label"},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string text = "label: L\nuuid: 12\nroot: /r\n" + c.line + "\nnote: kept\n";
        std::string problem = "unset";
        const VolumeFacts facts = parseFacts(text, &problem);
        EXPECT_EQ(facts.note, "kept");
        const std::string key = c.wrongKey;
        if (key.empty()) {
            EXPECT_EQ(problem, "");
            continue;
        }
        EXPECT_EQ(problem.rfind(key + ": ", 0), 0u) << problem;
        EXPECT_EQ(key == "root"   ? facts.root
                  : key == "uuid" ? facts.uuid
                                  : facts.label,
                  "")
            << "the wrong value is left out";
        test::WriteFile(dir / "c.vol", text);
        VolumeFacts read;
        std::string said;
        EXPECT_FALSE(readFacts(dir / "c.vol", read, &said));
        EXPECT_EQ(said, problem);
        EXPECT_EQ(read.note, "kept");
    }
}

TEST(VolumeFacts, FileIsWrittenAtomicallyAndReadBack) {
    test::TempDir dir;
    VolumeFacts facts;
    facts.label = "DISC";
    facts.note = "attic";
    const std::string path = dir / "DISC.vol";
    writeFacts(path, facts);
    EXPECT_EQ(test::ReadFile(path).rfind("# ", 0), 0u) << "a comment says what the file is";

    VolumeFacts read;
    ASSERT_TRUE(readFacts(path, read));
    EXPECT_EQ(read.label, "DISC");
    EXPECT_EQ(read.note, "attic");

    // Missing, a folder, a FIFO (must not hang): no facts, and the old values go.
    ASSERT_EQ(mkfifo((dir / "fifo.vol").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir / "folder.vol").c_str(), 0700), 0);
    for (const char* name : {"missing.vol", "fifo.vol", "folder.vol"}) {
        read.label = "stale";
        EXPECT_FALSE(readFacts(dir / name, read)) << name;
        EXPECT_TRUE(read.label.empty()) << name;
    }
    // A folder that is gone: the write says so and leaves nothing behind.
    EXPECT_THROW(writeFacts(dir / "gone/x.vol", facts), VaultryError);
}

TEST(VolumeFacts, TimeStampIsIsoWithOffset) {
    const std::string stamp = localTimeStamp();
    ASSERT_EQ(stamp.size(), 25u) << stamp; // 2026-12-16T10:20:30+01:00
    EXPECT_EQ(stamp[10], 'T');
    EXPECT_TRUE(stamp[19] == '+' || stamp[19] == '-') << stamp;
    EXPECT_EQ(stamp[22], ':');
}

// Which mounted volume holds the scanned folder of a catalog now, by UUID, by label
// and type for a file system without one, and with the folder inside a mount of
// a sub-tree (a btrfs subvolume, a bind mount).
TEST(VolumeFacts, FolderNowFollowsTheVolume) {
    const std::vector<MountedVolume> mounted = {
        {"/", "/", "ext4", "/dev/sda2", "aaaa-root", "system"},
        {"/media/alex/STICK1", "/", "vfat", "/dev/sdb1", "1234-ABCD", "STICK"},
        {"/home", "/@home", "btrfs", "/dev/nvme0n1p2", "bbbb-btrfs", ""},
        {"/mnt/nolabel", "/", "iso9660", "/dev/sr0", "", "HOLIDAY"},
    };
    const auto factsOf = [](const char* uuid, const char* label, const char* fs, const char* root) {
        VolumeFacts f;
        f.uuid = uuid;
        f.label = label;
        f.fileSystem = fs;
        f.root = root;
        return f;
    };
    const struct {
        const char* what;
        VolumeFacts facts;
        const char* now;
    } cases[] = {
        {"whole stick, mounted elsewhere now", factsOf("1234-ABCD", "STICK", "vfat", "/"),
         "/media/alex/STICK1"},
        {"folder of the stick", factsOf("1234-ABCD", "", "vfat", "/Photos/2019"),
         "/media/alex/STICK1/Photos/2019"},
        {"folder of the system disk", factsOf("aaaa-root", "", "ext4", "/srv"), "/srv"},
        {"inside a subvolume", factsOf("bbbb-btrfs", "", "btrfs", "/@home/alex"), "/home/alex"},
        {"a name that only starts like the subvolume",
         factsOf("bbbb-btrfs", "", "btrfs", "/@homework"), ""},
        {"subvolume not mounted", factsOf("bbbb-btrfs", "", "btrfs", "/@snapshots"), ""},
        {"no UUID: label and type", factsOf("", "HOLIDAY", "iso9660", "/"), "/mnt/nolabel"},
        {"no UUID: other type", factsOf("", "HOLIDAY", "udf", "/"), ""},
        {"no UUID, no label", factsOf("", "", "iso9660", "/"), ""},
        {"label matches, UUID differs", factsOf("9999-0000", "STICK", "vfat", "/"), ""},
        {"prefix is no parent", factsOf("1234-ABCD", "", "vfat", "Photos"), ""},
        {"a root that climbs out of the volume", factsOf("1234-ABCD", "", "vfat", "/../../etc"),
         ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(folderNow(c.facts, mounted), c.now) << c.what;
}

// Which volume a scan now reads, against the one a catalog was made from: the
// UUID decides; without one, the label and the type. And how messages name them.
TEST(VolumeFacts, SameVolumeAndItsName) {
    const auto facts = [](const char* label, const char* uuid, const char* type) {
        VolumeFacts f;
        f.label = label;
        f.uuid = uuid;
        f.fileSystem = type;
        f.mountPoint = "/media/u/x";
        return f;
    };
    struct Case {
        VolumeFacts recorded, now;
        bool same;
    };
    const Case cases[] = {
        {facts("STICK", "1234-ABCD", "vfat"), facts("STICK", "1234-ABCD", "vfat"), true},
        // Relabelled or mounted with another type name: still the same disk.
        {facts("STICK", "1234-ABCD", "vfat"), facts("RENAMED", "1234-ABCD", "exfat"), true},
        // Two sticks of one label.
        {facts("STICK", "1234-ABCD", "vfat"), facts("STICK", "9999-0000", "vfat"), false},
        {facts("STICK", "1234-ABCD", "vfat"), facts("STICK", "", "vfat"), false},
        {facts("DVD", "", "udf"), facts("DVD", "", "udf"), true},
        {facts("DVD", "", "udf"), facts("DVD2", "", "udf"), false},
        {facts("DVD", "", "udf"), facts("DVD", "", "iso9660"), false},
        {facts("DVD", "", "udf"), facts("DVD", "77-88", "udf"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isSameVolume(c.recorded, c.now), c.same)
            << c.recorded.label << "/" << c.recorded.uuid << " against " << c.now.label << "/"
            << c.now.uuid << "/" << c.now.fileSystem;

    EXPECT_EQ(volumeName(facts("STICK", "1234-ABCD", "vfat")), "STICK (1234-ABCD)");
    EXPECT_EQ(volumeName(facts("DVD", "", "udf")), "DVD (udf)");
    EXPECT_EQ(volumeName(facts("", "1234-ABCD", "ext4")), "/media/u/x (1234-ABCD)");
    EXPECT_EQ(volumeName(VolumeFacts()), "");
}

// Where an entry is now: on its volume where that is mounted, found by lstat;
// never outside the volume, whatever the catalog's names or the facts' root say.
TEST(VolumeFacts, EntryLocationStaysOnTheVolume) {
    test::TempDir dir;
    const std::string media = dir / "media";
    ASSERT_EQ(::mkdir(media.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((media + "/Docs").c_str(), 0755), 0);
    test::WriteFile(media + "/Docs/plan.txt", "x");
    ASSERT_EQ(::symlink("gone", (media + "/Docs/link").c_str()), 0);
    const std::vector<MountedVolume> mounted = {
        {media, "/", "ext4", "/dev/loop0", "1234-ABCD", "STICK"}};
    VolumeFacts stick;
    stick.uuid = "1234-ABCD";
    stick.label = "STICK";
    stick.root = "/";
    VolumeFacts docs = stick;
    docs.root = "/Docs";
    VolumeFacts other = stick;
    other.uuid = "9999-0000";
    VolumeFacts escaping = stick;
    escaping.root = "/Docs/../..";
    using State = EntryLocation::State;
    const struct {
        const char* what;
        VolumeFacts facts;
        const char* relative;
        State state;
        std::string path;
    } cases[] = {
        {"a file of the whole volume", stick, "Docs/plan.txt", State::Present,
         media + "/Docs/plan.txt"},
        {"a folder", stick, "Docs", State::Present, media + "/Docs"},
        {"a file of the folder scanned", docs, "plan.txt", State::Present,
         media + "/Docs/plan.txt"},
        {"a dangling link is there", stick, "Docs/link", State::Present, media + "/Docs/link"},
        {"no longer there", stick, "Docs/old.txt", State::Missing, media + "/Docs/old.txt"},
        {"another volume", other, "Docs/plan.txt", State::NotConnected, ""},
        {"no facts", VolumeFacts{}, "Docs/plan.txt", State::NoVolume, ""},
        {"a name '..'", stick, "Docs/../../etc", State::Refused, ""},
        {"an empty name", stick, "Docs//plan.txt", State::Refused, ""},
        {"a name '.'", stick, "./Docs", State::Refused, ""},
        {"a root that leaves the volume", escaping, "plan.txt", State::Refused, ""},
    };
    for (const auto& c : cases) {
        const EntryLocation at = locateEntry(c.facts, mounted, c.relative);
        EXPECT_EQ(at.state, c.state) << c.what;
        EXPECT_EQ(at.path, c.path) << c.what;
    }
}
