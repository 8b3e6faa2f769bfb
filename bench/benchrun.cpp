// vaultry-benchrun: runs commands side by side and prints their wall times and peak
// memory with the ratios the benchmark checks.
//
//   vaultry-benchrun [--runs N] [--warmup N] [--title TEXT] [--summary FILE]
//                    [--before SHELL_COMMAND]
//                    --cmd LABEL [COMMAND OPTIONS] PROGRAM [ARG...]
//                    [--cmd LABEL ...]...
//
// --before runs a shell command (sh -c), untimed, before every run of every
// command, the warm-up runs too: a cold disk for each (unmount and mount again).
// A run whose --before fails counts as a failed run of its command.
//
// Command options (between the label and the program):
//   --stdout FILE        the command's standard output goes to FILE (truncated each
//                        run); without it, to an unnamed temporary file. Never to
//                        /dev/null: GNU grep stops at the first match when it sees
//                        its output is /dev/null.
//   --env NAME=VALUE     set in the command's environment
//   --vs LABEL=TARGET    print median / median of LABEL with its target (repeatable)
//   --info-vs LABEL      the same without a target, for information (repeatable)
//   --rss-vs FILE=TARGET print peak RSS / size of FILE with its target
//
// A command's arguments run up to the next --cmd. Every command first runs --warmup
// times untimed (default 1), then the commands take turns --runs times (default 5),
// so a drift of the machine hits them all alike. Times are wall-clock medians; peak
// RSS is the largest ru_maxrss that wait4 reported (it covers the child's own
// children too, so `sh -c 'a | b'` reports its biggest process).
//
// The ratio lines also go to --summary FILE (appended), for a closing overview.
// Exit status: 0 when every command succeeded every time, 1 when one failed, 2 for
// a usage error. A missed target is reported, not an error.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vaultry {
namespace {

struct Comparison {
    std::string other; // label of the reference command, or a file for --rss-vs
    double target = 0;
};

struct Command {
    std::string label;
    std::string stdoutPath; // empty: an unnamed temporary file
    std::vector<std::string> env;
    std::vector<Comparison> vs;
    std::vector<Comparison> rssVs;
    std::vector<std::string> argv;

    // Results of the timed runs.
    std::vector<double> wall, user, sys; // seconds
    long peakRssKib = 0;
    std::string failure;   // empty while every run succeeded
    std::string firstLine; // first line of the last run's output
};

double seconds(const timeval& tv) {
    return double(tv.tv_sec) + double(tv.tv_usec) / 1e6;
}

double monotonicNow() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Opens the file the command's output goes to, truncated.
int openOutput(const Command& cmd) {
    if (!cmd.stdoutPath.empty())
        return ::open(cmd.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const char* dir = std::getenv("TMPDIR");
    std::string tmpl = std::string(dir && *dir ? dir : "/tmp") + "/vaultry-benchrun.XXXXXX";
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd >= 0)
        ::unlink(tmpl.c_str());
    return fd;
}

// Reads the first line (at most 100 bytes) of what the command wrote to fd.
std::string readFirstLine(int fd) {
    char buf[101] = {};
    ssize_t n = ::pread(fd, buf, 100, 0);
    if (n <= 0)
        return {};
    std::string s(buf, size_t(n));
    return s.substr(0, s.find_first_of("\r\n"));
}

// Runs the shell command of --before; false (with cmd.failure set) when it fails.
bool runBefore(Command& cmd, const std::string& before) {
    if (before.empty())
        return true;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", before.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        cmd.failure = "its --before command failed";
        return false;
    }
    return true;
}

// Runs the command once. Returns false (with cmd.failure set) when it could not
// start, was killed or exited with a status other than 0.
bool runOnce(Command& cmd, bool timed, const std::string& before) {
    if (!runBefore(cmd, before))
        return false;
    int out = openOutput(cmd);
    if (out < 0) {
        cmd.failure = "cannot open its output file: " + std::string(std::strerror(errno));
        return false;
    }
    std::vector<char*> argv;
    for (std::string& a : cmd.argv)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const double start = monotonicNow();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out, STDOUT_FILENO);
        for (std::string& e : cmd.env)
            ::putenv(e.data());
        ::execvp(argv[0], argv.data());
        std::fprintf(stderr, "vaultry-benchrun: cannot run %s: %s\n", argv[0],
                     std::strerror(errno));
        ::_exit(127);
    }
    if (pid < 0) {
        cmd.failure = "fork failed: " + std::string(std::strerror(errno));
        ::close(out);
        return false;
    }
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    const double wall = monotonicNow() - start;
    cmd.firstLine = readFirstLine(out);
    ::close(out);

    if (WIFSIGNALED(status)) {
        cmd.failure = "killed by signal " + std::to_string(WTERMSIG(status));
        return false;
    }
    if (WEXITSTATUS(status) != 0) {
        cmd.failure = "exit status " + std::to_string(WEXITSTATUS(status));
        return false;
    }
    if (timed) {
        cmd.wall.push_back(wall);
        cmd.user.push_back(seconds(usage.ru_utime));
        cmd.sys.push_back(seconds(usage.ru_stime));
        cmd.peakRssKib = std::max(cmd.peakRssKib, usage.ru_maxrss);
    }
    return true;
}

const Command* findLabel(const std::vector<Command>& cmds, const std::string& label) {
    for (const Command& c : cmds)
        if (c.label == label)
            return &c;
    return nullptr;
}

std::string fmtRatio(double r) {
    char buf[32];
    std::snprintf(buf, sizeof buf, r < 10 ? "%.2fx" : "%.1fx", r);
    return buf;
}

std::string fmtTarget(double t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", t);
    return buf;
}

// "  0.44x  target <= 0.8x  met      WHAT": the figures first, so they line up
// whatever the labels' lengths.
std::string ratioLine(const std::string& what, double ratio, double target) {
    char buf[512];
    if (target <= 0) { // --info-vs
        std::snprintf(buf, sizeof buf, "  %7s  %-24s %s", fmtRatio(ratio).c_str(),
                      "(for information)", what.c_str());
        return buf;
    }
    const std::string verdict = ratio <= target ? "met" : "NOT MET";
    std::snprintf(buf, sizeof buf, "  %7s  target <= %-5s  %-8s %s", fmtRatio(ratio).c_str(),
                  (fmtTarget(target) + "x").c_str(), verdict.c_str(), what.c_str());
    return buf;
}

void printReport(const std::vector<Command>& cmds, const std::string& title, int runs, int warmup,
                 const std::string& summaryPath) {
    std::printf("\n== %s ==\n", title.c_str());
    std::printf("(%d timed runs each, interleaved, after %d untimed warm-up run%s)\n", runs, warmup,
                warmup == 1 ? "" : "s");
    std::printf("  %-38s %10s %10s %10s %9s %9s %10s\n", "command", "median", "min", "max", "user",
                "sys", "peak RSS");
    for (const Command& c : cmds) {
        if (c.wall.empty()) {
            std::printf("  %-38s failed: %s\n", c.label.c_str(), c.failure.c_str());
            continue;
        }
        std::printf("  %-38s %8.1fms %8.1fms %8.1fms %7.1fms %7.1fms %8.1fMB\n", c.label.c_str(),
                    median(c.wall) * 1e3, *std::min_element(c.wall.begin(), c.wall.end()) * 1e3,
                    *std::max_element(c.wall.begin(), c.wall.end()) * 1e3, median(c.user) * 1e3,
                    median(c.sys) * 1e3, double(c.peakRssKib) / 1024.0);
        if (!c.failure.empty())
            std::printf("  %-38s (failed in a later run: %s)\n", "", c.failure.c_str());
    }
    for (const Command& c : cmds)
        if (!c.firstLine.empty())
            std::printf("  output of %s: %s\n", c.label.c_str(), c.firstLine.c_str());

    std::vector<std::string> lines;
    for (const Command& c : cmds) {
        for (const Comparison& v : c.vs) {
            const Command* ref = findLabel(cmds, v.other);
            const std::string what = c.label + " / " + v.other;
            if (!ref || ref->wall.empty() || c.wall.empty())
                lines.push_back("  " + what + ": not measured");
            else
                lines.push_back(ratioLine(what, median(c.wall) / median(ref->wall), v.target));
        }
        for (const Comparison& v : c.rssVs) {
            struct stat st {};
            const std::string what = "peak RSS of " + c.label + " / size of " +
                                     v.other.substr(v.other.find_last_of('/') + 1);
            if (::stat(v.other.c_str(), &st) != 0 || st.st_size == 0 || c.wall.empty())
                lines.push_back("  " + what + ": not measured");
            else
                lines.push_back(
                    ratioLine(what, double(c.peakRssKib) * 1024.0 / double(st.st_size), v.target));
        }
    }
    if (!lines.empty())
        std::printf("  ratios:\n");
    FILE* summary = summaryPath.empty() ? nullptr : std::fopen(summaryPath.c_str(), "a");
    for (const std::string& l : lines) {
        std::printf("%s\n", l.c_str());
        if (summary)
            std::fprintf(summary, "%s\n", l.c_str());
    }
    if (summary)
        std::fclose(summary);
    std::fflush(stdout);
}

int usage(const char* why) {
    std::fprintf(stderr,
                 "vaultry-benchrun: %s\n"
                 "usage: vaultry-benchrun [--runs N] [--warmup N] [--title TEXT] [--summary FILE]\n"
                 "         [--before SHELL_COMMAND]\n"
                 "         --cmd LABEL [--stdout FILE] [--env NAME=VALUE] [--vs LABEL=TARGET]\n"
                 "               [--info-vs LABEL]\n"
                 "               [--rss-vs FILE=TARGET] PROGRAM [ARG...] [--cmd ...]...\n",
                 why);
    return 2;
}

// Splits "NAME=NUMBER" at its last '='. Returns false when there is none.
bool parseComparison(const std::string& arg, Comparison& out) {
    const size_t eq = arg.find_last_of('=');
    if (eq == std::string::npos || eq == 0)
        return false;
    char* end = nullptr;
    out.target = std::strtod(arg.c_str() + eq + 1, &end);
    out.other = arg.substr(0, eq);
    return *end == '\0' && end != arg.c_str() + eq + 1 && out.target > 0;
}

} // namespace
} // namespace vaultry

int main(int argc, char** argv) {
    using namespace vaultry;
    int runs = 5;
    int warmup = 1;
    std::string title = "benchmark";
    std::string summaryPath;
    std::string before;
    std::vector<Command> cmds;

    int i = 1;
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    for (; i < argc && std::strcmp(argv[i], "--cmd") != 0; ++i) {
        const std::string opt = argv[i];
        const char* v = value();
        if (!v)
            return usage(("missing value after " + opt).c_str());
        if (opt == "--runs")
            runs = std::atoi(v);
        else if (opt == "--warmup")
            warmup = std::atoi(v);
        else if (opt == "--title")
            title = v;
        else if (opt == "--summary")
            summaryPath = v;
        else if (opt == "--before")
            before = v;
        else
            return usage(("unknown option " + opt).c_str());
    }
    if (runs < 1 || warmup < 0)
        return usage("--runs must be at least 1 and --warmup at least 0");
    while (i < argc) { // argv[i] is "--cmd"
        if (i + 1 >= argc)
            return usage("--cmd needs a label");
        Command cmd;
        cmd.label = argv[++i];
        ++i;
        for (;
             i < argc && std::strncmp(argv[i], "--", 2) == 0 && std::strcmp(argv[i], "--cmd") != 0;
             ++i) {
            const std::string opt = argv[i];
            const char* v = value();
            if (!v)
                return usage(("missing value after " + opt).c_str());
            Comparison c;
            if (opt == "--stdout")
                cmd.stdoutPath = v;
            else if (opt == "--env" && std::strchr(v, '='))
                cmd.env.emplace_back(v);
            else if (opt == "--vs" && parseComparison(v, c))
                cmd.vs.push_back(c);
            else if (opt == "--info-vs")
                cmd.vs.push_back(Comparison{v, 0});
            else if (opt == "--rss-vs" && parseComparison(v, c))
                cmd.rssVs.push_back(c);
            else
                return usage(("bad command option " + opt + " " + v).c_str());
        }
        for (; i < argc && std::strcmp(argv[i], "--cmd") != 0; ++i)
            cmd.argv.emplace_back(argv[i]);
        if (cmd.argv.empty())
            return usage(("no program for " + cmd.label).c_str());
        cmds.push_back(std::move(cmd));
    }
    if (cmds.empty())
        return usage("no --cmd given");
    for (const Command& c : cmds)
        for (const Comparison& v : c.vs)
            if (!findLabel(cmds, v.other))
                return usage(("--vs names no command: " + v.other).c_str());

    // Warm-up: page cache, dentry cache, the programs themselves.
    for (int w = 0; w < warmup; ++w)
        for (Command& c : cmds)
            if (c.failure.empty())
                runOnce(c, false, before);
    for (int r = 0; r < runs; ++r)
        for (Command& c : cmds)
            if (c.failure.empty())
                runOnce(c, true, before);

    printReport(cmds, title, runs, warmup, summaryPath);
    for (const Command& c : cmds)
        if (!c.failure.empty())
            return 1;
    return 0;
}
