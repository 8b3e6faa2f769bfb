// The floor under a search that reads every byte: reads the files with a few
// threads, in parts of 1 MB read 128 KB at a time with pread (as the search reads
// them), and looks at nothing. Prints the number of bytes read. Links no Vaultry
// code.
//
// Usage: vaultry-readall [--threads N] FILE...   (default: the processors, at most 8)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char* argv[]) {
    unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    std::vector<int> files;
    struct Part {
        int fd;
        off_t begin;
        off_t size;
    };
    std::vector<Part> parts;
    constexpr off_t kPart = off_t(1) << 20;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            threads = unsigned(std::max(1, std::atoi(argv[++i])));
            continue;
        }
        const int fd = open(argv[i], O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || fstat(fd, &st) != 0) {
            std::fprintf(stderr, "vaultry-readall: cannot open %s\n", argv[i]);
            return 1;
        }
        files.push_back(fd);
        for (off_t at = 0; at < st.st_size; at += kPart)
            parts.push_back({fd, at, std::min(kPart, st.st_size - at)});
    }
    if (files.empty()) {
        std::fputs("usage: vaultry-readall [--threads N] FILE...\n", stderr);
        return 2;
    }
    std::atomic<size_t> next{0};
    std::atomic<unsigned long long> total{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            std::vector<char> buffer(size_t(128) << 10);
            unsigned long long read = 0;
            for (size_t p = next++; p < parts.size(); p = next++) {
                for (off_t at = 0; at < parts[p].size;) {
                    const size_t want =
                        size_t(std::min<off_t>(off_t(buffer.size()), parts[p].size - at));
                    const ssize_t got =
                        pread(parts[p].fd, buffer.data(), want, parts[p].begin + at);
                    if (got <= 0) {
                        failed = true;
                        return;
                    }
                    read += size_t(got);
                    at += got;
                }
            }
            total += read;
        });
    }
    for (std::thread& thread : pool)
        thread.join();
    if (failed) {
        std::fputs("vaultry-readall: a read failed\n", stderr);
        return 1;
    }
    std::printf("%llu\n", total.load());
    return 0;
}
