// What Vaultry's fuzz targets share: a private folder on a memory file system for
// the files they read and write, whole-file helpers, a check that stops the run
// with the reason, and the layout that puts an input across the 64 KiB blocks the
// readers work in.
#pragma once

#include "core/io/FileIo.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <string_view>
#include <unistd.h>

namespace vaultry::fuzz {

// Stops the run (libFuzzer keeps the input as a crash) when the condition fails.
inline void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

// A folder of this process for the files a target reads and writes, with a
// trailing '/': in $TMPDIR when set, else on /dev/shm when there is one (a memory
// file system, where the saves' flushes cost nothing); removed with its files
// when the run ends.
inline const std::string& workFolder() {
    // Never destroyed: the removal at exit runs after the static destructors.
    static const std::string* const folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = tmp && *tmp                     ? tmp
                              : access("/dev/shm", W_OK) == 0 ? "/dev/shm"
                                                              : "/tmp";
        pattern += "/vaultry-fuzz-XXXXXX";
        check(mkdtemp(pattern.data()) != nullptr, "a work folder");
        auto* made = new std::string(pattern + "/");
        std::atexit([] {
            if (DIR* d = opendir(workFolder().c_str())) {
                while (const dirent* e = readdir(d)) {
                    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                        unlink((workFolder() + e->d_name).c_str());
                }
                closedir(d);
            }
            rmdir(workFolder().c_str());
        });
        return made;
    }();
    return *folder;
}

// Writes the bytes to the file, replacing it.
inline void writeFile(const std::string& path, std::string_view bytes) {
    const FileHandle fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    check(fd.isOpen() && writeAll(fd.get(), bytes), "writing a work file");
}

inline std::string readFile(const std::string& path) {
    std::string bytes;
    check(readWholeFile(path, bytes) == ReadResult::Ok, "reading a work file");
    return bytes;
}

// The text a reader is given. A first byte below 0x80 gives the rest of the input
// as it is. Any other first byte puts the rest after up to 64 KiB of catalog lines,
// ending at most 1023 bytes before the first 64 KiB block ends (the second byte
// and the first byte's low bits choose where), so that the input's line ends,
// NULs and CR LF pairs meet the readers' block bounds.
inline std::string layoutAcrossBlocks(const uint8_t* data, size_t size) {
    if (size == 0)
        return {};
    if (data[0] < 0x80 || size < 2)
        return std::string(reinterpret_cast<const char*>(data) + 1, size - 1);
    constexpr size_t kBlock = size_t(64) << 10;
    const size_t before = kBlock - ((size_t(data[0] & 0x03) << 8 | data[1]) % 1024);
    static const std::string lines = [] {
        std::string text;
        for (int i = 0; text.size() < kBlock; ++i)
            text += std::string(size_t(i % 4), '\t') + "entry " + std::to_string(i) + "\r\n";
        return text;
    }();
    std::string text = lines.substr(0, before);
    text.append(reinterpret_cast<const char*>(data) + 2, size - 2);
    return text;
}

} // namespace vaultry::fuzz
