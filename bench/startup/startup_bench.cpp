// Start-up benchmark: starts the program and a minimal Qt Quick window one after the other on the
// same virtual display (Xvfb) and measures, for each start, the time from the spawn to the first
// frame on the display and the resident memory at that moment. The first frame is seen from the
// outside, through the display's damage events, so neither program is changed for the measurement:
// it is the first time the drawn area since the spawn covers half a 1280x720 window.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Options {
    int runs = 10;
    int settleMs = 1000;
    int timeoutMs = 30000;
    std::vector<std::string> programs; // the program by default; several are compared in one run
    std::string floor = NORVIND_STARTUP_FLOOR;
    std::string only; // "program" or "floor": measure one of them (profiling)
    std::string snapshots; // a folder for a picture of the screen at each first frame
    bool verbose = false;
};

struct Sample {
    double firstFrameMs = 0;
    long rssKiB = 0; // at the first frame
    long settledRssKiB = 0; // settleMs later
    double cpuMs = 0; // processor time of the process's live threads by the first frame
    double waitMs = 0; // of which time its threads were ready to run but waited for a processor
};

struct Subject {
    std::string name;
    std::string path;
    fs::path home; // its own user folders, kept across its runs
    std::vector<Sample> samples;
    int snapshotCount = 0;
};

[[noreturn]] void fail(const std::string &line)
{
    std::fprintf(stderr, "startup_bench: %s\n", line.c_str());
    std::exit(2);
}

void usage()
{
    std::puts("usage: startup_bench [--runs N] [--settle MS] [--timeout MS] [--program PATH]\n"
              "                     [--floor PATH] [--only program|floor] [--snapshots DIR] [--verbose]");
}

Options parse(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                fail(a + " needs a value");
            return argv[++i];
        };
        if (a == "--runs")
            o.runs = std::max(1, std::atoi(value().c_str()));
        else if (a == "--settle")
            o.settleMs = std::max(0, std::atoi(value().c_str()));
        else if (a == "--timeout")
            o.timeoutMs = std::max(1000, std::atoi(value().c_str()));
        else if (a == "--program")
            o.programs.push_back(value());
        else if (a == "--floor")
            o.floor = value();
        else if (a == "--only")
            o.only = value();
        else if (a == "--snapshots")
            o.snapshots = value();
        else if (a == "--verbose")
            o.verbose = true;
        else if (a == "--help" || a == "-h") {
            usage();
            std::exit(0);
        } else {
            usage();
            fail("unknown option " + a);
        }
    }
    if (!o.only.empty() && o.only != "program" && o.only != "floor")
        fail("--only takes program or floor");
    if (o.programs.empty())
        o.programs.push_back(NORVIND_STARTUP_PROGRAM);
    return o;
}

// The processor time of a process's threads and the time they waited, ready, for a processor
// (the kernel's scheduler statistics, in nanoseconds); threads that already ended are not counted.
std::pair<double, double> schedulerMs(pid_t pid)
{
    double run = 0, wait = 0;
    std::error_code error;
    for (const auto &task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream in(task.path() / "schedstat");
        double r = 0, w = 0;
        if (in >> r >> w) {
            run += r / 1e6;
            wait += w / 1e6;
        }
    }
    return { run, wait };
}

std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

double mebibytes(long kibibytes)
{
    return static_cast<double>(kibibytes) / 1024.0;
}

long residentKiB(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

// Xvfb on a free display it picks itself (-displayfd); stopped when the benchmark ends.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        int fds[2];
        if (pipe(fds) != 0)
            fail("pipe failed");
        const std::string fd = std::to_string(fds[1]);
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten",
                "tcp", "-br", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        pollfd p { fds[0], POLLIN, 0 };
        while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty())
            fail("Xvfb did not start (is it installed? tools/setup.sh installs it)");
        name_ = ":" + number;
    }
    ~VirtualDisplay()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string &name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

// The display connection that watches everything drawn on the screen.
class DamageWatch {
public:
    explicit DamageWatch(const std::string &display)
    {
        display_ = XOpenDisplay(display.c_str());
        if (!display_)
            fail("cannot open display " + display);
        int error = 0;
        if (!XDamageQueryExtension(display_, &eventBase_, &error))
            fail("the display has no DAMAGE extension");
        // Damage on the root covers what is drawn into any window on it.
        damage_ = XDamageCreate(display_, DefaultRootWindow(display_), XDamageReportRawRectangles);
        XSync(display_, False);
    }
    // Writes the top-left part of the screen, where the windows open, as a PPM picture.
    void saveScreen(const fs::path &file, int width, int height)
    {
        XImage *image = XGetImage(display_, DefaultRootWindow(display_), 0, 0, unsigned(width),
            unsigned(height), AllPlanes, ZPixmap);
        if (!image)
            return;
        std::ofstream out(file, std::ios::binary);
        out << "P6\n" << width << " " << height << "\n255\n";
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                const char rgb[3] = { char((p >> 16) & 0xff), char((p >> 8) & 0xff), char(p & 0xff) };
                out.write(rgb, 3);
            }
        }
        XDestroyImage(image);
    }

    ~DamageWatch()
    {
        XDamageDestroy(display_, damage_);
        XCloseDisplay(display_);
    }

    // Drops what was drawn so far (the last run's window going away repaints the root).
    void drain()
    {
        XSync(display_, False);
        while (XPending(display_)) {
            XEvent e;
            XNextEvent(display_, &e);
        }
    }

    // Adds the area of the drawing reported until the deadline, until the total reaches target or
    // until the process ends; true once the total has reached target.
    bool waitForArea(
        long long target, Clock::time_point deadline, pid_t process, long long &total, bool &ended)
    {
        const int fd = ConnectionNumber(display_);
        while (total < target) {
            while (XPending(display_)) {
                XEvent e;
                XNextEvent(display_, &e);
                if (e.type == eventBase_ + XDamageNotify) {
                    const auto *d = reinterpret_cast<XDamageNotifyEvent *>(&e);
                    total += static_cast<long long>(d->area.width) * d->area.height;
                }
            }
            if (total >= target)
                break;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            ended = waitpid(process, nullptr, WNOHANG) == process;
            if (left.count() <= 0 || ended)
                return false;
            pollfd p { fd, POLLIN, 0 };
            poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 5)));
        }
        return true;
    }

private:
    Display *display_ = nullptr;
    Damage damage_ = 0;
    int eventBase_ = 0;
};

std::vector<std::string> environmentFor(const Subject &s, const std::string &display)
{
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        const std::string kv = *e;
        const std::string key = kv.substr(0, kv.find('='));
        if (key == "DISPLAY" || key == "WAYLAND_DISPLAY" || key == "HOME" || key.rfind("XDG_", 0) == 0
            || key == "QT_QPA_PLATFORM")
            continue;
        env.push_back(kv);
    }
    // Each subject has its own fresh user folders, so the user's own data plays no part.
    const fs::path runtime = s.home / "runtime";
    env.push_back("DISPLAY=" + display);
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("HOME=" + s.home.string());
    env.push_back("XDG_DATA_HOME=" + (s.home / ".local/share").string());
    env.push_back("XDG_CONFIG_HOME=" + (s.home / ".config").string());
    env.push_back("XDG_CACHE_HOME=" + (s.home / ".cache").string());
    env.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    // The renderer of tools/run.sh on a display without a GPU, unless the caller chose one.
    if (!std::getenv("QT_QUICK_BACKEND"))
        env.push_back("QT_QUICK_BACKEND=software");
    return env;
}

std::optional<Sample> measureOnce(
    Subject &s, const VirtualDisplay &display, DamageWatch &watch, const Options &o)
{
    const std::vector<std::string> env = environmentFor(s, display.name());
    std::vector<char *> envp;
    envp.reserve(env.size() + 1);
    for (const auto &kv : env)
        envp.push_back(const_cast<char *>(kv.c_str()));
    envp.push_back(nullptr);
    char *argv[] = { const_cast<char *>(s.path.c_str()), nullptr };

    // The program finds its project folder beside itself; start it from there too.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int null = open("/dev/null", O_WRONLY);
    if (!o.verbose) {
        posix_spawn_file_actions_adddup2(&actions, null, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, null, STDERR_FILENO);
    }

    watch.drain();
    const Clock::time_point start = Clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, s.path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(null);
    if (spawned != 0)
        fail("cannot start " + s.path + ": " + std::strerror(spawned));

    long long area = 0;
    bool ended = false;
    const bool drawn = watch.waitForArea(
        1280LL * 720 / 2, start + std::chrono::milliseconds(o.timeoutMs), pid, area, ended);
    const Clock::time_point frame = Clock::now();
    std::optional<Sample> sample;
    if (drawn) {
        Sample m;
        m.firstFrameMs = std::chrono::duration<double, std::milli>(frame - start).count();
        m.rssKiB = residentKiB(pid);
        std::tie(m.cpuMs, m.waitMs) = schedulerMs(pid);
        if (!o.snapshots.empty()) {
            fs::create_directories(o.snapshots);
            watch.saveScreen(
                fs::path(o.snapshots) / (s.name + "-" + std::to_string(++s.snapshotCount) + ".ppm"), 1300,
                740);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(o.settleMs));
        m.settledRssKiB = residentKiB(pid);
        sample = m;
    } else {
        std::fprintf(stderr, "startup_bench: %s drew no frame (it ended, or %d ms passed)\n", s.name.c_str(),
            o.timeoutMs);
    }
    if (ended)
        return sample;
    kill(pid, SIGTERM);
    for (int i = 0; i < 300; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return sample;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return sample;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Summary {
    double frameP50, frameMin, frameMax, rssP50, settledP50, cpuP50, waitP50;
};

Summary summarise(const Subject &s)
{
    std::vector<double> frames, rss, settled, cpu, wait;
    for (const Sample &m : s.samples) {
        cpu.push_back(m.cpuMs);
        wait.push_back(m.waitMs);
        frames.push_back(m.firstFrameMs);
        rss.push_back(mebibytes(m.rssKiB));
        settled.push_back(mebibytes(m.settledRssKiB));
    }
    return { median(frames), *std::min_element(frames.begin(), frames.end()),
        *std::max_element(frames.begin(), frames.end()), median(rss), median(settled), median(cpu),
        median(wait) };
}

} // namespace

int main(int argc, char **argv)
{
    const Options o = parse(argc, argv);
    const fs::path work = fs::temp_directory_path() / ("norvind-startup-" + std::to_string(getpid()));
    std::vector<Subject> subjects;
    if (o.only != "program")
        subjects.push_back({ "floor", o.floor, work / "floor", {} });
    if (o.only != "floor") {
        for (size_t i = 0; i < o.programs.size(); ++i) {
            const std::string name = i == 0 ? "program" : "program" + std::to_string(i + 1);
            subjects.push_back({ name, o.programs[i], work / name, {} });
        }
    }
    for (Subject &s : subjects) {
        if (access(s.path.c_str(), X_OK) != 0)
            fail(s.path + " is not an executable (build the targets Norvind and startup_floor)");
        fs::create_directories(s.home / "runtime");
        fs::permissions(s.home / "runtime", fs::perms::owner_all);
    }

    const std::string loadBefore = loadAverage();
    {
        VirtualDisplay display;
        DamageWatch watch(display.name());
        // One start each that is not counted: the first run fills the page cache and makes the
        // program's user folders and stores.
        for (Subject &s : subjects)
            measureOnce(s, display, watch, o);
        for (int run = 0; run < o.runs; ++run) {
            // Each run starts with the next subject, so none always follows the same one.
            for (size_t k = 0; k < subjects.size(); ++k) {
                Subject &s = subjects[(size_t(run) + k) % subjects.size()];
                const std::optional<Sample> m = measureOnce(s, display, watch, o);
                if (!m)
                    continue;
                s.samples.push_back(*m);
                std::printf("%-9s run %2d  first frame %7.1f ms  resident %6.1f MiB  (%.1f MiB %d ms later)  "
                            "processor %6.1f ms, waited %6.1f ms\n",
                    s.name.c_str(), run + 1, m->firstFrameMs, mebibytes(m->rssKiB),
                    mebibytes(m->settledRssKiB), o.settleMs, m->cpuMs, m->waitMs);
                std::fflush(stdout);
            }
        }
    }
    const std::string loadAfter = loadAverage();
    std::error_code ignored;
    fs::remove_all(work, ignored);

    std::printf("\nload average before %s, after %s; %u processors\n", loadBefore.c_str(), loadAfter.c_str(),
        std::thread::hardware_concurrency());
    std::vector<Summary> sums;
    for (const Subject &s : subjects) {
        if (s.samples.empty())
            fail(s.name + " never drew a frame");
        const Summary m = summarise(s);
        sums.push_back(m);
        std::printf("%-9s first frame p50 %7.1f ms (min %.1f, max %.1f)  resident p50 %6.1f MiB  (%.1f MiB "
                    "%d ms later)  %zu runs\n",
            s.name.c_str(), m.frameP50, m.frameMin, m.frameMax, m.rssP50, m.settledP50, o.settleMs,
            s.samples.size());
        std::printf(
            "%-9s by the first frame: processor time p50 %.1f ms, waiting for a processor p50 %.1f ms\n", "",
            m.cpuP50, m.waitP50);
    }
    if (o.only.empty()) {
        for (size_t i = 1; i < sums.size(); ++i)
            std::printf("%s / floor: first frame %.2fx, resident %.2fx (%.2fx %d ms later)\n",
                subjects[i].name.c_str(), sums[i].frameP50 / sums[0].frameP50,
                sums[i].rssP50 / sums[0].rssP50, sums[i].settledP50 / sums[0].settledP50, o.settleMs);
    }
    return 0;
}
