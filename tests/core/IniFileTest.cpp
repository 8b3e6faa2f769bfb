// Tests of Vaultry's INI reader and writer: the value rules on reading, the
// byte-for-byte keeping of everything else on writing, and the failed writes.
#include "core/settings/IniFile.h"
#include "core/Errors.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vaultry {
namespace {

namespace fs = std::filesystem;

// Gives each test a folder of its own with a path for Settings.ini in it. The file itself is not
// made here, so a test starts without one and decides what is there, be it a file, a link or a
// folder.
class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X in place with the name it chose, so the pattern has to be a
        // writable string, and afterwards it holds the path of the new folder.
        std::string pattern = (fs::temp_directory_path() / "vaultry-ini-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern + "/";
        m_path = m_folder + "Settings.ini";
    }
    // The order matters: a folder without write bits, such as the 0555 one of a test below, would
    // keep an ordinary user from removing what is in it, so the bits come back before the removal.
    void TearDown() override {
        // Give back the write bits the tests took away, so the folder can go.
        for (const auto& entry : fs::recursive_directory_iterator(m_folder))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(m_folder);
    }

    static void Put(const std::string& path, const std::string& bytes) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the bytes can be read back at once. An existing file is cut to nothing first but keeps
        // its mode; binary mode leaves CR and LF as given.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string Get(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Names of the direct entries only, not of those in subfolders. A set has a fixed order, so
    // the comparison does not depend on the order in which the folder is read; a temporary file
    // left behind shows up as an extra name.
    std::set<std::string> Listing() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder))
            names.insert(entry.path().filename().string());
        return names;
    }

    std::string m_folder; // temporary folder, with a trailing '/'
    std::string m_path;   // m_folder + "Settings.ini"
};

// What one key of one file reads as, by each of the three reads.
struct ReadCase {
    const char* what;
    std::optional<std::string> file; // nothing: no file at all
    const char* section;
    const char* key;
    std::string asString;    // default "DEF"
    int32_t asInteger;       // default -7
    bool asBoolDefaultFalse; // ReadBool with default false
    bool asBoolDefaultTrue;  // ReadBool with default true
};

std::string Key(const std::string& value) {
    return "[SETTINGS]\nKey=" + value + "\n";
}

TEST_F(IniFileTest, ReadsValuesByTheProfileRules) {
    // Longer than the 2047 characters a read gives back, so the case below shows the cut.
    const std::string longValue(3000, 'x');
    // Blanks around a value go first, then one pair of equal quotes, and what is inside the quotes
    // stays: "  ' a b '  " becomes "' a b '" and then " a b ". An integer must take up the whole
    // text, so 12abc gives the default. Hex is read too, $10 as 16 and 0X1F as 31, but $80000000
    // does not fit 32 signed bits and gives the default rather than a negative number. A boolean
    // is an integer other than 0.
    const std::vector<ReadCase> cases = {
        {"missing file", std::nullopt, "SETTINGS", "Width", "DEF", -7, false, true},
        {"names in another case", "[settings]\nwindow state=1\n", "Settings", "Window state", "1",
         1, true, true},
        {"yes is no integer", Key("yes"), "SETTINGS", "Key", "yes", -7, false, true},
        {"2 is true", Key("2"), "SETTINGS", "Key", "2", 2, true, true},
        {"0 is false", Key("0"), "SETTINGS", "Key", "0", 0, false, false},
        {"0x hex", Key("0x1"), "SETTINGS", "Key", "0x1", 1, true, true},
        {"0X hex", Key("0X1F"), "SETTINGS", "Key", "0X1F", 31, true, true},
        {"dollar hex", Key("$10"), "SETTINGS", "Key", "$10", 16, true, true},
        {"largest hex", Key("$7fffffff"), "SETTINGS", "Key", "$7fffffff", INT32_MAX, true, true},
        {"hex past 32 bits", Key("$80000000"), "SETTINGS", "Key", "$80000000", -7, false, true},
        {"bare hex prefix", Key("0x"), "SETTINGS", "Key", "0x", -7, false, true},
        {"negative", Key("-20"), "SETTINGS", "Key", "-20", -20, true, true},
        {"plus sign", Key("+5000"), "SETTINGS", "Key", "+5000", 5000, true, true},
        {"smallest", Key("-2147483648"), "SETTINGS", "Key", "-2147483648", INT32_MIN, true, true},
        {"past 32 bits", Key("2147483648"), "SETTINGS", "Key", "2147483648", -7, false, true},
        {"digits then text", Key("12abc"), "SETTINGS", "Key", "12abc", -7, false, true},
        {"empty value", Key(""), "SETTINGS", "Key", "", -7, false, true},
        {"double quotes", Key("\"quoted\""), "SETTINGS", "Key", "quoted", -7, false, true},
        {"single quotes", Key("'single'"), "SETTINGS", "Key", "single", -7, false, true},
        {"quoted number", Key("\"42\""), "SETTINGS", "Key", "42", 42, true, true},
        {"one pair only", Key("\"\"x\"\""), "SETTINGS", "Key", "\"x\"", -7, false, true},
        {"unmatched quotes", Key("\"mixed'"), "SETTINGS", "Key", "\"mixed'", -7, false, true},
        {"lone quote", Key("\""), "SETTINGS", "Key", "\"", -7, false, true},
        {"blanks around", Key(" \t 640 \t "), "SETTINGS", "Key", "640", 640, true, true},
        {"blanks then quotes", Key("  ' a b '  "), "SETTINGS", "Key", " a b ", -7, false, true},
        {"too long", Key(longValue), "SETTINGS", "Key", std::string(2047, 'x'), -7, false, true},
        {"blanks around names", "  [ SETTINGS ] ; main\n\t Width \t= 9\n", "SETTINGS", "Width", "9",
         9, true, true},
        {"CR LF lines", "[SETTINGS]\r\nWidth=640\r\n", "SETTINGS", "Width", "640", 640, true, true},
        {"no line end at the end", "[SETTINGS]\nWidth=4", "SETTINGS", "Width", "4", 4, true, true},
        {"missing section", "[Other]\nWidth=5\n", "SETTINGS", "Width", "DEF", -7, false, true},
        {"missing key", "[SETTINGS]\nHeight=5\n", "SETTINGS", "Width", "DEF", -7, false, true},
        {"key of the next section", "[SETTINGS]\n[Other]\nWidth=5\n", "SETTINGS", "Width", "DEF",
         -7, false, true},
        {"key before any section", "Width=5\n[SETTINGS]\n", "SETTINGS", "Width", "DEF", -7, false,
         true},
        {"first key wins", "[SETTINGS]\nWidth=1\nWIDTH=2\n", "SETTINGS", "Width", "1", 1, true,
         true},
        {"first section wins", "[SETTINGS]\nA=1\n[Settings]\nWidth=3\n", "SETTINGS", "Width", "DEF",
         -7, false, true},
        {"comments are no keys", "[SETTINGS]\n;Width=1\n# Width=2\nWidth=3\n", "SETTINGS", "Width",
         "3", 3, true, true},
        {"line without =", "[SETTINGS]\nWidth\n", "SETTINGS", "Width", "DEF", -7, false, true},
    };
    // The file of the case before is removed first, or the case without a file would read the
    // leftovers of another one.
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(m_path.c_str());
        if (c.file)
            Put(m_path, *c.file);
        const IniFile ini(m_path);
        EXPECT_EQ(ini.readString(c.section, c.key, "DEF"), c.asString);
        EXPECT_EQ(ini.readInteger(c.section, c.key, -7), c.asInteger);
        // Reading with both defaults tells a value from a fallback: for 2 both reads give true,
        // for 0 both give false, while for yes the results differ because each is just its
        // default.
        EXPECT_EQ(ini.readBool(c.section, c.key, false), c.asBoolDefaultFalse);
        EXPECT_EQ(ini.readBool(c.section, c.key, true), c.asBoolDefaultTrue);
    }
}

// Joins lines with the given line end after each.
std::string Lines(const std::vector<std::string>& lines, const std::string& end) {
    // The last line gets the line end too, so a text without one at its end has to be written out
    // by hand, as other cases here do.
    std::string text;
    for (const std::string& line : lines)
        text += line + end;
    return text;
}

TEST_F(IniFileTest, WritesKeepEveryOtherByteAndTheLineEnds) {
    // The same file with both line ends: lines that a write adds or replaces must take the one the
    // file already uses.
    for (const std::string end : {"\n", "\r\n"}) {
        SCOPED_TRACE(end == "\n" ? "LF" : "CR LF");
        Put(m_path,
            Lines({"; Vaultry settings", "[Other]", "Alpha = \"one\"  ", "", "[SETTINGS]",
                   "  window STATE = 0", "; keep me", "Height=480", "", "  ", "[Tail]", "Beta=2"},
                  end));
        ::chmod(m_path.c_str(), 0640);

        IniFile ini(m_path);
        // The whole line is replaced, indent and spelling included: "  window STATE = 0" becomes
        // "Window state=1", with the key as the caller spells it. The section is found in any
        // case, and its header line stays as it was.
        ini.writeBool("Settings", "Window state", true);
        // A new key goes after the last line of the section that is not blank, here behind
        // Height=480, so the blank lines before [Tail] stay where they are. The value is stored
        // with its blanks and quotes, and only reading strips them, which is why the read below
        // gives Disk.
        ini.writeString("SETTINGS", "Catalog filter", "  'Disk' ");
        ini.writeInteger("SETTINGS", "Width", -20);
        ini.writeString("Tail", "Beta", "3");
        // A section that does not exist yet is added at the end of the file, without a blank line
        // before it.
        ini.writeString("New section", "Key", "v");

        EXPECT_EQ(Get(m_path),
                  Lines({"; Vaultry settings", "[Other]", "Alpha = \"one\"  ", "", "[SETTINGS]",
                         "Window state=1", "; keep me", "Height=480", "Catalog filter=  'Disk' ",
                         "Width=-20", "", "  ", "[Tail]", "Beta=3", "[New section]", "Key=v"},
                        end));
        EXPECT_TRUE(ini.readBool("SETTINGS", "Window state", false));
        EXPECT_EQ(ini.readString("SETTINGS", "Catalog filter", ""), "Disk");
        EXPECT_EQ(ini.readInteger("SETTINGS", "Width", 0), -20);
        EXPECT_EQ(ini.readString("Other", "Alpha", ""), "one");
        EXPECT_EQ(ini.readString("new SECTION", "key", ""), "v");

        struct stat st {};
        ASSERT_EQ(::stat(m_path.c_str(), &st), 0);
        // The mask drops the file type and keeps the permission bits with the set-id and sticky
        // bits. A write replaces the file with a new one, so the mode has to be carried over on
        // purpose.
        EXPECT_EQ(st.st_mode & 07777, 0640u) << "the file keeps its permissions";
        EXPECT_EQ(Listing(), std::set<std::string>{"Settings.ini"}) << "no temporary file left";
    }
}

TEST_F(IniFileTest, WritesIntoMissingFilesAndSections) {
    struct Case {
        const char* what;
        std::optional<std::string> before; // nothing: no file
        std::string after;                 // after writing SETTINGS / Width = 640
    };
    // A new line takes the line end found in the file, CR LF after "[A]\r\n", and LF where there
    // is none to go by, as after a bare "[settings]". An unfinished last line is completed before
    // something is added behind it, but a last line that is itself replaced stays without a line
    // end. Of two equal keys the first is replaced, the one that reading finds.
    const std::vector<Case> cases = {
        {"no file", std::nullopt, "[SETTINGS]\nWidth=640\n"},
        {"empty file", "", "[SETTINGS]\nWidth=640\n"},
        {"other section, no line end", "[A]\r\nx=1", "[A]\r\nx=1\r\n[SETTINGS]\r\nWidth=640\r\n"},
        {"header only, no line end", "[settings]", "[settings]\nWidth=640\n"},
        {"empty section before another", "[SETTINGS]\n\n[B]\n", "[SETTINGS]\nWidth=640\n\n[B]\n"},
        {"last key without line end", "[SETTINGS]\r\nHeight=1",
         "[SETTINGS]\r\nHeight=1\r\nWidth=640\r\n"},
        {"replaced on the last line", "[SETTINGS]\nWidth=1", "[SETTINGS]\nWidth=640"},
        {"only the first of two keys", "[SETTINGS]\nwidth=1\nWidth=2\n",
         "[SETTINGS]\nWidth=640\nWidth=2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(m_path.c_str());
        if (c.before)
            Put(m_path, *c.before);
        IniFile(m_path).writeInteger("SETTINGS", "Width", 640);
        EXPECT_EQ(Get(m_path), c.after);
    }
    // Goes on with the file of the last case, so the table's order counts: it holds Width=640 and
    // Width=2, and the new keys land behind both.
    IniFile ini(m_path);
    ini.writeInteger("SETTINGS", "Height", 480);
    ini.writeBool("SETTINGS", "Sort order", false);
    EXPECT_EQ(Get(m_path), "[SETTINGS]\nWidth=640\nWidth=2\nHeight=480\nSort order=0\n");
}

// Files moved into the folder (the rename that replaces a file) while the body
// runs, as inotify reports them.
template <typename Body> int RenamesInto(const std::string& folder, Body body) {
    // Without IN_NONBLOCK the read below would wait for more events once the queue is empty, and
    // the test would hang.
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(fd, 0);
    // The folder is watched and not the file, because a rename puts another file in its place. The
    // watch has to stand before the body runs, since earlier renames are not reported.
    EXPECT_GE(::inotify_add_watch(fd, folder.c_str(), IN_MOVED_TO), 0);
    body();
    int renames = 0;
    // The bytes are read as inotify_event structures below, so the buffer needs their alignment.
    alignas(inotify_event) char buffer[4096];
    // One read can return several events, and more may wait after it. The loop ends when read
    // returns -1 because the queue is empty.
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        for (char* p = buffer; p < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            renames += (event->mask & IN_MOVED_TO) != 0;
            // An event is followed by len bytes of file name with its padding, so the step to the
            // next one differs from event to event.
            p += sizeof(inotify_event) + event->len;
        }
    }
    ::close(fd);
    return renames;
}

TEST_F(IniFileTest, WritesManyKeysInOneReplacement) {
    // The last entry differs from the first only in case, so it replaces the same line: Width=700
    // ends as width=701.
    const std::vector<IniValue> values = {
        {"Width", iniInteger(700)}, {"Height", iniInteger(-5)}, {"Window state", iniBool(true)},
        {"Catalog filter", " B "},  {"width", iniInteger(701)}, // the same key again: the later
                                                                // value wins
    };
    const std::vector<std::optional<std::string>> files = {
        std::nullopt,
        "; kept\r\n[settings]\r\nHeight=1\r\n\r\n[B]\r\nx=1",
        "[A]\nWidth=3\n",
    };
    for (const std::optional<std::string>& before : files) {
        SCOPED_TRACE(before ? *before : "no file");
        // One key at a time, as the reference.
        ::unlink(m_path.c_str());
        if (before)
            Put(m_path, *before);
        // A new IniFile and a full write for each value, so the file is replaced several times.
        // The bytes this leaves are what the single call below has to match, whichever of the
        // three starting files was there.
        for (const IniValue& v : values)
            IniFile(m_path).writeString("SETTINGS", v.key, v.value);
        const std::string oneByOne = Get(m_path);

        ::unlink(m_path.c_str());
        if (before)
            Put(m_path, *before);
        // A writer that changed the file in place would give 0 here, and one that wrote key by key
        // would give 5.
        const int renames =
            RenamesInto(m_folder, [&] { IniFile(m_path).writeStrings("SETTINGS", values); });
        EXPECT_EQ(Get(m_path), oneByOne);
        EXPECT_EQ(renames, 1) << "one temporary file, renamed once";
        EXPECT_EQ(Listing(), std::set<std::string>{"Settings.ini"});
    }

    // A failure writes none of them.
    const std::string before = "[SETTINGS]\nWidth=640\n";
    Put(m_path, before);
    ASSERT_EQ(::chmod(m_path.c_str(), 0444), 0);
    // The first value alone would turn 640 into 700, so an unchanged file shows that the values
    // are written together or not at all.
    EXPECT_THROW(IniFile(m_path).writeStrings("SETTINGS", values), VaultryError);
    EXPECT_EQ(Get(m_path), before);
}

// No value, key or section name can put a line break into the file: a pasted
// filter "ab", LF, "Web address=..." stays one value of one key.
// A file cut after the CR of its last CR LF: the last key reads the same before and
// after a write completes the line end, whichever place the write takes.
TEST_F(IniFileTest, CrThatEndsTheFileIsALineEnd) {
    struct Case {
        const char* section;
        const char* key;
        std::string after;
    };
    // In the first two cases something is added behind the cut line, so its CR is completed to CR
    // LF. In the third the cut line itself is replaced and nothing follows it, so the lone CR
    // stays as it was.
    const std::vector<Case> cases = {
        {"Other", "New", "[Other]\r\nkey = 0x280\r\nNew=v\r\n"},
        {"SETTINGS", "New", "[Other]\r\nkey = 0x280\r\n[SETTINGS]\r\nNew=v\r\n"},
        {"Other", "key", "[Other]\r\nkey=v\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        Put(m_path, "[Other]\r\nkey = 0x280\r");
        IniFile ini(m_path);
        EXPECT_EQ(ini.readString("Other", "key", ""), "0x280");
        ini.writeString(c.section, c.key, "v");
        EXPECT_EQ(Get(m_path), c.after);
        // One side is a std::string so that the texts are compared; two char pointers would
        // compare addresses. Only the case that writes key itself may change what it reads as.
        EXPECT_EQ(ini.readString("Other", "key", ""), c.key == std::string("key") ? "v" : "0x280");
        EXPECT_EQ(ini.readString(c.section, c.key, ""), "v");
    }
}

TEST_F(IniFileTest, LineBreaksNeverReachTheFile) {
    for (const std::string brk : {"\n", "\r", "\r\n"}) {
        SCOPED_TRACE(brk == "\n" ? "LF" : brk == "\r" ? "CR" : "CR LF");
        ::unlink(m_path.c_str());
        IniFile ini(m_path);
        ini.writeString("SETTINGS", "Catalog filter",
                        "ab" + brk + "Web address=file:///etc/passwd");
        // The breaks are taken out of section, key and value alike: SETT and INGS join to the
        // section that exists already, and 2 and 0 become 20. Both writes so end up under one
        // header.
        ini.writeStrings("SETT" + brk + "INGS", {{"Left" + brk + "panel", "2" + brk + "0"}});
        EXPECT_EQ(Get(m_path), "[SETTINGS]\nCatalog filter=abWeb address=file:///etc/passwd\n"
                               "Leftpanel=20\n");
        // The pasted text must not have become a key of its own, so the default comes back.
        EXPECT_EQ(ini.readString("SETTINGS", "Web address", "none"), "none");
        EXPECT_EQ(ini.readString("SETTINGS", "Catalog filter", ""),
                  "abWeb address=file:///etc/passwd");
    }
}

TEST_F(IniFileTest, ReadOnlyFileIsNotWrittenEvenByRoot) {
    const std::string before = "[SETTINGS]\r\nWidth=640\r\n";
    Put(m_path, before);
    // The mode alone would not stop the write: replacing a file by a rename needs write access to
    // the folder and not to the file, and root passes the permission checks anyway. The refusal
    // has to come from IniFile looking at the write bits.
    ASSERT_EQ(::chmod(m_path.c_str(), 0444), 0);
    IniFile ini(m_path);
    const std::string message = "Unable to write to " + m_path;

    // Lambdas without captures turn into plain function pointers, so writes of different kinds fit
    // in one table. They cover replacing a key, adding one and adding a section, as the refusal
    // must not depend on where the line would go.
    const std::vector<std::pair<const char*, void (*)(IniFile&)>> writes = {
        {"string", [](IniFile& f) { f.writeString("SETTINGS", "Width", "800"); }},
        {"integer", [](IniFile& f) { f.writeInteger("SETTINGS", "Width", 800); }},
        {"boolean", [](IniFile& f) { f.writeBool("SETTINGS", "Window state", true); }},
        {"new section", [](IniFile& f) { f.writeString("Other", "Key", "v"); }},
    };
    for (const auto& [what, write] : writes) {
        SCOPED_TRACE(what);
        try {
            write(ini);
            // Reached only if nothing was thrown. It records the failure without ending the test,
            // so the remaining writes are still tried.
            ADD_FAILURE() << "the write went through";
        } catch (const VaultryError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
        EXPECT_EQ(Get(m_path), before);
    }
    EXPECT_EQ(ini.readInteger("SETTINGS", "Width", 0), 640) << "reading goes on";
    EXPECT_EQ(Listing(), std::set<std::string>{"Settings.ini"});
}

TEST_F(IniFileTest, FailsWhereTheFileCannotBeCreated) {
    Put(m_folder + "plain", "x");
    // The usual settings path is a folder here, so the name is taken by something that cannot be
    // replaced by a file.
    ASSERT_EQ(::mkdir((m_folder + "Settings.ini").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((m_folder + "locked").c_str(), 0555), 0);
    struct Case {
        const char* what;
        std::string path;
    };
    std::vector<Case> cases = {
        {"missing folder", m_folder + "missing/Settings.ini"},
        {"folder is a file", m_folder + "plain/Settings.ini"},
        {"path is a folder", m_folder + "Settings.ini"},
    };
    if (::geteuid() != 0) // root may create files in a folder without write bits
        cases.push_back({"folder without write bits", m_folder + "locked/Settings.ini"});
    // Taken once the obstacles are in place. If it is unchanged after a case, no temporary file
    // was left in the folder and the missing folder was not created along the way.
    const std::set<std::string> listing = Listing();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IniFile ini(c.path);
        try {
            ini.writeString("SETTINGS", "Width", "640");
            ADD_FAILURE() << "the write went through";
        } catch (const VaultryError& e) {
            EXPECT_EQ(std::string(e.what()), "Unable to write to " + c.path);
        }
        EXPECT_EQ(ini.readString("SETTINGS", "Width", "DEF"), "DEF") << "reading never throws";
        EXPECT_EQ(Listing(), listing);
        // Files left inside the two subfolders would not show in the listing, which does not go
        // down into them.
        EXPECT_TRUE(fs::is_empty(m_folder + "locked"));
        EXPECT_TRUE(fs::is_empty(m_folder + "Settings.ini"));
    }
}

TEST_F(IniFileTest, WriteFailingMidwayLeavesTheOldFile) {
    const std::string before = "[SETTINGS]\nWidth=640\n";
    Put(m_path, before);
    // A file size limit makes the temporary file's write fail part way; the
    // limit is lifted again before anything else is written.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write call fails with an error instead, which is the path under test.
    const auto savedSignal = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // The new file needs 237 bytes: 11 for the header, 10 for Width and 216 for the filter line
    // with its 200 letters. At 64 the write fails well before the end. Only the soft limit is
    // lowered, since an ordinary user could not raise the hard one again.
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Kept for later and not checked in the handler, because the limit holds for the whole
    // process, test output to a file included. It stays empty if nothing is thrown, and the
    // comparison below then fails.
    std::string message;
    try {
        IniFile(m_path).writeString("SETTINGS", "Catalog filter", std::string(200, 'c'));
    } catch (const VaultryError& e) {
        message = e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, savedSignal);

    EXPECT_EQ(message, "Unable to write to " + m_path);
    EXPECT_EQ(Get(m_path), before);
    EXPECT_EQ(Listing(), std::set<std::string>{"Settings.ini"}) << "no temporary file left";
}

// Settings.ini as a symbolic link: the write goes to the file the link leads to,
// the link stays, and no temporary file is left on either side. A read-only target
// is not written over, through the link either.
TEST_F(IniFileTest, WritesThroughALinkToItsTarget) {
    ASSERT_EQ(::mkdir((m_folder + "shared").c_str(), 0755), 0);
    const std::string target = m_folder + "shared/vaultry.ini";
    Put(target, "[SETTINGS]\r\nWidth=640\r\n");
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    // The link text is relative, so it counts from the folder the link is in and not from the
    // working directory.
    ASSERT_EQ(::symlink("shared/vaultry.ini", m_path.c_str()), 0);

    IniFile ini(m_path);
    ini.writeInteger("SETTINGS", "Width", 800);
    EXPECT_EQ(Get(target), "[SETTINGS]\r\nWidth=800\r\n");
    // A rename onto the link's own path would put a plain file in its place and leave the target
    // with the old value.
    EXPECT_TRUE(fs::is_symlink(m_path));
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ini.readInteger("SETTINGS", "Width", 0), 800);

    // The write bits that count are those of the target, as chmod and the check both follow the
    // link.
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    EXPECT_THROW(ini.writeInteger("SETTINGS", "Width", 1024), VaultryError);
    EXPECT_EQ(Get(target), "[SETTINGS]\r\nWidth=800\r\n");
    EXPECT_TRUE(fs::is_symlink(m_path));
    // The extra parentheses keep the macro from taking the comma between the names for one between
    // its arguments.
    EXPECT_EQ(Listing(), (std::set<std::string>{"Settings.ini", "shared"}));
    // The first entry is the target and the count below is 1, so nothing else is left beside it.
    EXPECT_EQ(fs::directory_iterator(m_folder + "shared")->path(), target);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder + "shared"), fs::directory_iterator()),
              1);
}

} // namespace
} // namespace vaultry
