// Start to first paint: Vaultry against a reference program (vaultry-minimal-window,
// the smallest Qt Widgets program that shows a window), side by side on the X
// server of $DISPLAY.
//
// Usage: vaultry-bench-startup [--runs N] [--name NAME] [--target RATIO]
//                              [--first-arg ARG]... VAULTRY REFERENCE [ARG...]
//
// The clock runs from the spawn of the program to the moment its window shows its
// first painted pixels. The root window gets a background colour that no Qt window
// paints; the windows Qt makes have no background of their own, so a new window
// shows that colour until the program paints into it. Once the window is mapped,
// its middle pixel is sampled every half millisecond until it differs. The program
// is then killed. An X server without a window manager gives the steadiest
// figures (bench/run starts an Xvfb of its own); with one, the frame's own work
// counts on both sides alike.
//
// Vaultry runs from a temporary program folder of its own (with Functions.rtf
// when it lies beside VAULTRY) and with a private runtime folder; it finds no
// settings and no catalogs, as on a first start. Every program runs once untimed,
// then the two take turns N times (default 15); the figure is the median of the
// ratios of each pair, so that a slow moment of a shared machine weighs on both
// sides of one ratio. Prints one line:
//   NAME: R x  (target <= T x; vaultry A ms, reference B ms, medians of N runs)
// NAME defaults to start_to_first_paint; without --target the line is for
// information. --first-arg gives VAULTRY an argument (so that the references
// can be measured against each other: VAULTRY is then a reference program).
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/BenchTiming.h"

extern char** environ;

namespace {

using namespace vaultry::bench;
namespace fs = std::filesystem;

// The root window's colour while the benchmark runs: a magenta no style paints.
constexpr uint32_t kSentinel = 0xff00ff;
constexpr auto kTimeout = std::chrono::seconds(30);

[[noreturn]] void fail(const std::string& message) {
    throw std::runtime_error(message);
}

// The X connection, the root window set to the sentinel colour, and the atom
// that names a window's process.
class XServer {
public:
    XServer() {
        int screenNumber = 0;
        m_connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(m_connection))
            fail("cannot connect to the X server (is DISPLAY set?)");
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < screenNumber; ++i)
            xcb_screen_next(&it);
        m_root = it.data->root;
        const uint32_t values[] = {kSentinel, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                                     values);
        xcb_clear_area(m_connection, 0, m_root, 0, 0, 0, 0);
        const char name[] = "_NET_WM_PID";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, sizeof name - 1, name), nullptr);
        if (atom == nullptr)
            fail("cannot intern _NET_WM_PID");
        m_pidAtom = atom->atom;
        std::free(atom);
        xcb_flush(m_connection);
    }
    ~XServer() { xcb_disconnect(m_connection); }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // Starts the program and returns the milliseconds from its spawn to its first
    // painted pixel; the program is killed before this returns.
    double startToFirstPaint(const std::vector<std::string>& argv, const std::string& folder,
                             const std::vector<std::string>& env) {
        drainEvents();
        const Clock::time_point start = Clock::now();
        const pid_t pid = spawn(argv, folder, env);
        try {
            const xcb_window_t window = waitForMappedWindow(pid, start);
            waitForPaint(window, pid, start);
        } catch (...) {
            stop(pid);
            throw;
        }
        const double ms = Ms(Clock::now() - start);
        stop(pid);
        return ms;
    }

private:
    static pid_t spawn(const std::vector<std::string>& argv, const std::string& folder,
                       const std::vector<std::string>& env) {
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // The program folder is found from /proc/self/exe; the working folder
        // only keeps the run away from the caller's.
        if (chdir(folder.c_str()) != 0)
            fail("cannot enter " + folder);
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            fail("cannot start " + argv[0] + ": " + std::strerror(rc));
        return pid;
    }

    static void stop(pid_t pid) {
        kill(pid, SIGKILL);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }

    static void checkAlive(pid_t pid, Clock::time_point start) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            fail("the program ended before its window was painted");
        if (Clock::now() - start > kTimeout)
            fail("no painted window within 30 s");
    }

    void drainEvents() {
        xcb_flush(m_connection);
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection))
            std::free(event);
    }

    [[nodiscard]] pid_t pidOf(xcb_window_t window) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        pid_t pid = -1;
        if (reply != nullptr && xcb_get_property_value_length(reply) == 4)
            pid = pid_t(*static_cast<uint32_t*>(xcb_get_property_value(reply)));
        std::free(reply);
        return pid;
    }

    [[nodiscard]] bool isViewable(xcb_window_t window) {
        xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
        const bool viewable = reply != nullptr && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return viewable;
    }

    // The program's first top-level window that is mapped. Windows made on the
    // root are watched from their creation, so a window manager's reparenting
    // hides nothing.
    xcb_window_t waitForMappedWindow(pid_t pid, Clock::time_point start) {
        std::vector<xcb_window_t> created;
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                const uint8_t type = event->response_type & 0x7f;
                xcb_window_t mapped = XCB_NONE;
                if (type == XCB_CREATE_NOTIFY) {
                    const auto* created_ = reinterpret_cast<xcb_create_notify_event_t*>(event);
                    if (created_->parent == m_root) {
                        const uint32_t mask[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
                        xcb_change_window_attributes(m_connection, created_->window,
                                                     XCB_CW_EVENT_MASK, mask);
                        created.push_back(created_->window);
                        // Mapped before the mask took effect: seen here instead.
                        if (isViewable(created_->window))
                            mapped = created_->window;
                    }
                } else if (type == XCB_MAP_NOTIFY) {
                    mapped = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
                }
                std::free(event);
                if (mapped != XCB_NONE &&
                    std::find(created.begin(), created.end(), mapped) != created.end() &&
                    pidOf(mapped) == pid)
                    return mapped;
            }
            if (xcb_connection_has_error(m_connection))
                fail("the X connection broke");
            checkAlive(pid, start);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    // Waits until the window's middle pixel is no longer the root's colour.
    void waitForPaint(xcb_window_t window, pid_t pid, Clock::time_point start) {
        for (;;) {
            drainEvents();
            xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(
                m_connection, xcb_get_geometry(m_connection, window), nullptr);
            if (geometry != nullptr) {
                const int16_t x = int16_t(geometry->width / 2);
                const int16_t y = int16_t(geometry->height / 2);
                std::free(geometry);
                xcb_get_image_reply_t* image = xcb_get_image_reply(
                    m_connection,
                    xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, x, y, 1, 1, ~0u),
                    nullptr);
                if (image != nullptr && xcb_get_image_data_length(image) >= 4) {
                    uint32_t pixel = 0;
                    std::memcpy(&pixel, xcb_get_image_data(image), 4);
                    std::free(image);
                    if ((pixel & 0xffffff) != kSentinel)
                        return;
                } else {
                    std::free(image);
                }
            }
            checkAlive(pid, start);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = XCB_NONE;
    xcb_atom_t m_pidAtom = XCB_NONE;
};

// The environment of the programs: the caller's, on the xcb platform, with the
// runtime folder given.
std::vector<std::string> programEnvironment(const std::string& runtime) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("QT_QPA_PLATFORM=", 0) == 0 || entry.rfind("XDG_RUNTIME_DIR=", 0) == 0)
            continue;
        env.push_back(entry);
    }
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("XDG_RUNTIME_DIR=" + runtime);
    return env;
}

int run(int argc, char* argv[]) {
    int runs = 15;
    std::string name = "start_to_first_paint";
    double target = 0;
    std::vector<std::string> programs;
    std::vector<std::string> firstArgs;
    int i = 1;
    for (; i < argc && programs.size() < 2; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--name" && i + 1 < argc)
            name = argv[++i];
        else if (arg == "--target" && i + 1 < argc)
            target = std::atof(argv[++i]);
        else if (arg == "--first-arg" && i + 1 < argc)
            firstArgs.push_back(argv[++i]);
        else
            programs.push_back(arg);
    }
    if (programs.size() != 2) {
        std::fprintf(stderr, "usage: vaultry-bench-startup [--runs N] [--name NAME] [--target "
                             "RATIO] [--first-arg ARG]... VAULTRY REFERENCE [ARG...]\n");
        return 2;
    }

    char pattern[] = "/tmp/vaultry-startup.XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        fail("cannot make a temporary folder");
    const fs::path folder = pattern;
    struct Cleanup {
        fs::path path;
        ~Cleanup() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } cleanup{folder};
    const fs::path program = folder / "prog";
    const fs::path runtime = folder / "run";
    fs::create_directory(program);
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    fs::copy_file(programs[0], program / "vaultry");
    const fs::path rtf = fs::path(programs[0]).parent_path() / "Functions.rtf";
    if (fs::exists(rtf))
        fs::copy_file(rtf, program / "Functions.rtf");

    const std::vector<std::string> env = programEnvironment(runtime.string());
    std::vector<std::string> vaultry{(program / "vaultry").string()};
    vaultry.insert(vaultry.end(), firstArgs.begin(), firstArgs.end());
    std::vector<std::string> reference{fs::absolute(programs[1]).string()};
    for (; i < argc; ++i)
        reference.push_back(argv[i]);

    XServer x;
    (void)x.startToFirstPaint(vaultry, program.string(), env);
    (void)x.startToFirstPaint(reference, program.string(), env);
    std::vector<double> vaultryMs, referenceMs, ratios;
    for (int i = 0; i < runs; ++i) {
        vaultryMs.push_back(x.startToFirstPaint(vaultry, program.string(), env));
        referenceMs.push_back(x.startToFirstPaint(reference, program.string(), env));
        ratios.push_back(vaultryMs.back() / referenceMs.back());
    }
    const std::string goal =
        target > 0 ? "target <= " + std::to_string(target).substr(0, 4) + "x" : "for information";
    const char* first = firstArgs.empty() ? "vaultry" : "first";
    std::printf("%s: %.2fx  (%s; %s %.1f ms, reference %.1f ms, medians of %d runs)\n",
                name.c_str(), Median(ratios), goal.c_str(), first, Median(vaultryMs),
                Median(referenceMs), runs);
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vaultry-bench-startup: %s\n", e.what());
        return 1;
    }
}
