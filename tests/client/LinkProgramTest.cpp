// Links from outside through the showroom program itself: a room link on the
// command line opens that room; a second launch with a room link hands it to
// the running client and leaves; hostile peers on the client's socket change
// nothing while its main loop keeps its pace; the desktop entry names the
// schemes the client opens. Each run is a process of its own, timed by the
// wall clock from the moment the program says it is ready, so ctest runs
// these alone.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A room of the demo service.
constexpr int kRoom = 100104;

// One showroom process with its standard output read as it comes.
class Program {
  public:
    Program(const std::vector<std::string>& args, const std::vector<std::string>& env) {
        int out[2];
        if (::pipe(out) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            // "NAME=VALUE" sets, "-NAME" removes.
            for (const std::string& e : env) {
                if (e[0] == '-')
                    ::unsetenv(e.c_str() + 1);
                else
                    ::putenv(const_cast<char*>(e.c_str()));
            }
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
            std::vector<char*> argv{const_cast<char*>(SHOWROOM_BINARY)};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(SHOWROOM_BINARY, argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        fd_ = out[0];
    }
    ~Program() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) ::close(fd_);
    }

    // Waits until the output holds `text` (`times` times); the seconds it
    // took, or -1.
    double WaitFor(const std::string& text, double seconds, size_t times = 1) {
        const auto start = Clock::now();
        while (Count(text) < times) {
            const double spent = std::chrono::duration<double>(Clock::now() - start).count();
            if (spent > seconds || !Read(static_cast<int>((seconds - spent) * 1000) + 1))
                return Count(text) < times ? -1 : spent;
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
    // Waits for the exit; the status, 128 + signal, or -1 when still running.
    int Exit(double seconds) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (!exited_ && Clock::now() < deadline) {
            Read(20);
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
        }
        while (Read(0)) {
        }
        return exited_ ? status_ : -1;
    }
    const std::string& printed() const { return printed_; }
    size_t Count(const std::string& text) const {
        size_t n = 0;
        for (size_t at = printed_.find(text); at != std::string::npos;
             at = printed_.find(text, at + 1))
            ++n;
        return n;
    }

  private:
    // Reads what is there within `ms`; false at the end of the output.
    bool Read(int ms) {
        if (fd_ < 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return ms > 0;
        char buf[4096];
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0) {
            ::close(fd_);
            fd_ = -1;
            return false;
        }
        printed_.append(buf, static_cast<size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int fd_ = -1;
    bool exited_ = false;
    int status_ = -1;
    std::string printed_;
};

class LinkProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("showroom-link-program-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "run");
        fs::create_directories(dir_ / "shots");
        ::chmod((dir_ / "run").c_str(), 0700);
        env_ = {"SHOWROOM_DATA_DIR=" + (dir_ / "data").string(),
                "SHOWROOM_CACHE_DIR=" + (dir_ / "caches").string(),
                "XDG_RUNTIME_DIR=" + (dir_ / "run").string()};
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Shots() const { return (dir_ / "shots").string(); }
    std::string WindowTexts() const {
        std::ifstream in(dir_ / "shots" / "window.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The socket the running client listens on, as it said.
    static std::string SocketOf(const Program& p) {
        const std::string mark = "links taken at ";
        const size_t at = p.printed().find(mark);
        if (at == std::string::npos) return {};
        const size_t end = p.printed().find('\n', at);
        return p.printed().substr(at + mark.size(), end - at - mark.size());
    }

    fs::path dir_;
    std::vector<std::string> env_;
};

const std::string kRoomLink = "gaxin.ruxo.room://" + std::to_string(kRoom);
const std::string kShown = "room " + std::to_string(kRoom) + " shown";

// A second launch with the room link, once `first` takes links: it hands the
// link over and exits 0 without a window, and the running client opens the
// room. A hang past the peers' 2 s, or a launch of its own, would exceed the
// bound.
void ExpectRoomLinkHandedOver(Program& first, const std::vector<std::string>& env) {
    const auto ready = Clock::now();
    Program second({kRoomLink}, env);
    EXPECT_EQ(second.Exit(30), 0) << second.printed();
    EXPECT_NE(second.printed().find("link handed to the running client"), std::string::npos)
        << second.printed();
    EXPECT_EQ(second.printed().find("window shown"), std::string::npos) << "it launched itself";
    EXPECT_GE(first.WaitFor(kShown, 15), 0) << first.printed();
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - ready).count(), 15);
}

TEST_F(LinkProgram, ARoomLinkOnTheCommandLineOpensThatRoom) {
    Program p({"--demo", "--headless", "--seconds", "6", "--screenshots", Shots(), kRoomLink},
              env_);
    ASSERT_GE(p.WaitFor("window shown", 60), 0) << p.printed();
    EXPECT_GE(p.WaitFor(kShown, 10), 0) << p.printed();
    EXPECT_EQ(p.Exit(60), 0) << p.printed();
    // The room screen, not the hall, is what the window shows at the end.
    EXPECT_NE(WindowTexts().find("私聊"), std::string::npos) << WindowTexts();

    // An address of no scheme of the client's is refused before launching.
    Program refused({"--demo", "--headless", "--seconds", "1", "file:///etc/passwd"}, env_);
    EXPECT_EQ(refused.Exit(60), 2);
    EXPECT_EQ(refused.printed().find("window shown"), std::string::npos);
}

TEST_F(LinkProgram, ASecondLaunchOpensItsRoomInTheRunningClient) {
    Program first({"--demo", "--headless", "--seconds", "20", "--screenshots", Shots()}, env_);
    ASSERT_GE(first.WaitFor("links taken at", 60), 0) << first.printed();
    ExpectRoomLinkHandedOver(first, env_);

    // A link of another scheme is refused by the running client.
    Program other({"http://example.com/"}, env_);
    EXPECT_EQ(other.Exit(30), 1) << other.printed();

    EXPECT_EQ(first.Exit(60), 0) << first.printed();
    EXPECT_NE(WindowTexts().find("私聊"), std::string::npos) << WindowTexts();
    // The socket is gone with the client; the next launch takes the link
    // itself, and replaces a socket a killed client left behind.
    EXPECT_FALSE(fs::exists(SocketOf(first)));
    {
        Program killed({"--demo", "--headless"}, env_);
        ASSERT_GE(killed.WaitFor("links taken at", 60), 0) << killed.printed();
        ASSERT_TRUE(fs::exists(SocketOf(killed)));
    }  // killed with SIGKILL: its socket stays
    Program next({"--demo", "--headless", "--seconds", "3", kRoomLink}, env_);
    EXPECT_GE(next.WaitFor(kShown, 60), 0) << next.printed();
    EXPECT_EQ(next.Exit(60), 0) << next.printed();
}

// Demos keep their data in a private folder of their own run, and share one
// socket: `showroom --demo LINK` reaches the demo that runs.
TEST_F(LinkProgram, ASecondDemoLaunchOpensItsRoomInTheRunningDemo) {
    const std::vector<std::string> env = {"-SHOWROOM_DATA_DIR", "-SHOWROOM_CACHE_DIR",
                                          "XDG_RUNTIME_DIR=" + (dir_ / "run").string()};
    Program first({"--demo", "--headless", "--seconds", "10"}, env);
    ASSERT_GE(first.WaitFor("links taken at", 60), 0) << first.printed();
    EXPECT_EQ(fs::path(SocketOf(first)).filename(), "demo.sock");
    const auto ready = Clock::now();
    Program second({"--demo", kRoomLink}, env);
    EXPECT_EQ(second.Exit(30), 0) << second.printed();
    EXPECT_EQ(second.printed().find("demo service at"), std::string::npos) << second.printed();
    EXPECT_GE(first.WaitFor(kShown, 15), 0) << first.printed();
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - ready).count(), 15);
    // A second demo without a link runs beside it, without the links.
    Program beside({"--demo", "--headless", "--seconds", "1"}, env);
    EXPECT_EQ(beside.Exit(60), 0) << beside.printed();
    EXPECT_EQ(beside.printed().find("links taken at"), std::string::npos);
    EXPECT_EQ(first.Exit(60), 0) << first.printed();
}

// Without a private runtime folder, another local user may take the
// client's name in the temporary folder first: the client refuses it and
// takes links in a private folder of the user's cache folder, where a second
// launch finds it, also when the home folder's path is too long for a socket
// address.
TEST_F(LinkProgram, ATakenTemporaryFolderStillLetsASecondLaunchMeetTheClient) {
    const fs::path temp = dir_ / "tmp";
    const fs::path taken = temp / ("showroom-" + std::to_string(::geteuid()));
    fs::create_directories(taken);
    ::chmod(taken.c_str(), 0777);
    for (const fs::path& home :
         {dir_ / "home", dir_ / std::string(70, 'h') / std::string(40, 'o')}) {
        SCOPED_TRACE(home.string());
        fs::create_directories(home);
        const std::vector<std::string> env = {env_[0],
                                              env_[1],
                                              "-XDG_RUNTIME_DIR",
                                              "-XDG_CACHE_HOME",
                                              "TMPDIR=" + temp.string(),
                                              "HOME=" + home.string()};
        Program first({"--demo", "--headless", "--seconds", "30"}, env);
        ASSERT_GE(first.WaitFor("links taken at", 60), 0) << first.printed();
        ExpectRoomLinkHandedOver(first, env);
        EXPECT_TRUE(fs::is_directory(home / ".cache" / "showroom-links"));
        // What the other user made is left alone.
        struct stat st {};
        ASSERT_EQ(::lstat(taken.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0777u);
        EXPECT_TRUE(fs::is_empty(taken));
    }
}

// The temporary folder another user held at the first launch is freed before
// the next ones, and a private runtime folder turns up: a later launch still
// meets the client where it takes links, in the cache folder, and neither
// takes a freed folder for itself as a second client of the same data nor
// opens the link itself.
TEST_F(LinkProgram, AFolderFreedAfterTheFirstLaunchStillLeadsToTheClient) {
    const fs::path temp = dir_ / "tmp", home = dir_ / "home";
    const fs::path taken = temp / ("showroom-" + std::to_string(::geteuid()));
    fs::create_directories(taken);
    ::chmod(taken.c_str(), 0777);
    fs::create_directories(home);
    std::vector<std::string> env = {env_[0],
                                    env_[1],
                                    "-XDG_RUNTIME_DIR",
                                    "-XDG_CACHE_HOME",
                                    "TMPDIR=" + temp.string(),
                                    "HOME=" + home.string()};
    Program first({"--demo", "--headless", "--seconds", "40"}, env);
    ASSERT_GE(first.WaitFor("links taken at", 60), 0) << first.printed();
    EXPECT_EQ(fs::path(SocketOf(first)).parent_path(), home / ".cache" / "showroom-links");
    fs::remove_all(taken);
    ExpectRoomLinkHandedOver(first, env);
    EXPECT_FALSE(fs::exists(taken / fs::path(SocketOf(first)).filename()));

    // Without a link a launch runs beside it and leaves the links to it.
    Program beside({"--demo", "--headless", "--seconds", "1"}, env);
    EXPECT_EQ(beside.Exit(60), 0) << beside.printed();
    EXPECT_EQ(beside.printed().find("links taken at"), std::string::npos) << beside.printed();

    env[2] = env_[2];  // a private runtime folder, first in the order
    Program third({kRoomLink}, env);
    EXPECT_EQ(third.Exit(30), 0) << third.printed();
    EXPECT_EQ(third.printed().find("window shown"), std::string::npos) << "it launched itself";
    EXPECT_GE(first.WaitFor("link opened", 15, 2), 0) << first.printed();
    EXPECT_FALSE(fs::exists(dir_ / "run" / "showroom" / fs::path(SocketOf(first)).filename()));
}

// The same clock as the program's loop figures.
double Seconds(Clock::time_point t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// Sends `bytes` on a fresh connection and returns without waiting.
int Send(const std::string& path, const std::string& bytes) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    if (!bytes.empty()) (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    return fd;
}

TEST_F(LinkProgram, HostilePeersChangeNothingAndTheClientKeepsItsPace) {
    const std::string stats = (dir_ / "stats.txt").string();
    std::vector<std::string> env = env_;
    env.push_back("SHOWROOM_LOOP_STATS=" + stats);
    Program client({"--demo", "--headless", "--seconds", "16"}, env);
    ASSERT_GE(client.WaitFor("links taken at", 60), 0) << client.printed();
    const std::string path = SocketOf(client);
    ASSERT_FALSE(path.empty());
    const auto ready = Clock::now();

    std::vector<int> held;
    // Peers that connect and never send, then floods of every kind.
    for (int i = 0; i < 40; ++i) held.push_back(Send(path, ""));
    std::string garbage(65536, '\0');
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 131 + 7);
    const std::string mb = "gaxin.ruxo.room://" + std::string(1 << 20, '7');
    // The attack lasts 5 s, past the 2 s a silent peer is given.
    const double attackStart = Seconds(Clock::now());
    int connections = 0;
    while (Seconds(Clock::now()) < attackStart + 5) {
        for (const std::string& bytes :
             {garbage, mb, std::string("http://example.com/\n"), std::string("file:///etc/x\n"),
              std::string("alixpay.1://safepay/?status=9000\n"),
              std::string("wx://platformId=wechat?errcode=0\n")}) {
            int fd = Send(path, bytes);
            if (fd >= 0) held.push_back(fd);
            connections += fd >= 0;
        }
        for (int i = 0; i < 20; ++i) {
            int fd = Send(path, "");
            if (fd >= 0) held.push_back(fd);
            connections += fd >= 0;
        }
        if (held.size() > 400) {
            for (int fd : held) ::close(fd);
            held.clear();
        }
    }
    const double attackEnd = Seconds(Clock::now());
    // While the last of them still hang on, a real second launch gets through.
    Program second({kRoomLink}, env_);
    EXPECT_EQ(second.Exit(30), 0) << second.printed();
    EXPECT_GE(client.WaitFor(kShown, 15), 0) << client.printed();
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - ready).count(), 25);
    for (int fd : held) ::close(fd);

    EXPECT_EQ(client.Exit(60), 0) << client.printed();
    EXPECT_EQ(client.Count("link opened"), 1u) << client.printed();
    EXPECT_EQ(client.Count("\nroom "), 1u) << client.printed();
    // The main loop kept its pace: no timer came late by what a wait on a
    // peer (2 s each) would cost.
    std::ifstream in(stats);
    int seconds = 0;
    double worst = 0;
    for (std::string word; in >> word;) {
        if (word != "stat") continue;
        double at = 0, late = 0;
        unsigned long long wakes = 0;
        in >> at >> late >> wakes;
        // Each line covers the second before it (the room's opening after
        // the attack is the program's own work).
        if (at < attackStart + 1 || at > attackEnd + 1) continue;
        ++seconds;
        worst = std::max(worst, late);
    }
    std::printf(
        "%d hostile connections; under attack: %d s of loop figures, worst timer "
        "lateness %.1f ms\n",
        connections, seconds, worst);
    EXPECT_GE(seconds, 3);
    EXPECT_LT(worst, 1500) << "a timer came " << worst << " ms late";
}

TEST_F(LinkProgram, TheDesktopEntryRegistersTheClientsSchemes) {
    const fs::path apps = dir_ / "applications", bin = dir_ / "bin";
    fs::create_directories(bin);
    // An xdg-mime that notes what it was asked.
    {
        std::ofstream fake(bin / "xdg-mime");
        fake << "#!/bin/sh\necho \"$@\" >> '" << (dir_ / "xdg-mime.txt").string() << "'\n";
    }
    ::chmod((bin / "xdg-mime").c_str(), 0755);
    const std::string command =
        "PATH='" + bin.string() + ":/usr/bin:/bin' SHOWROOM_WECHATAPPID=wxdemo " +
        SHOWROOM_SOURCE_DIR "/scripts/install-desktop --binary " +
        SHOWROOM_BINARY " --applications '" + apps.string() + "' > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream entry(apps / "showroom.desktop");
    std::stringstream text;
    text << entry.rdbuf();
    const std::string desktop = text.str();
    EXPECT_NE(desktop.find("Exec=\"" + fs::canonical(SHOWROOM_BINARY).string() + "\" %u"),
              std::string::npos)
        << desktop;
    EXPECT_NE(desktop.find("MimeType=x-scheme-handler/gaxin.ruxo.room;"
                           "x-scheme-handler/alixpay.2088000000000000;"
                           "x-scheme-handler/wxwxdemo;\n"),
              std::string::npos)
        << desktop;
    std::ifstream asked(dir_ / "xdg-mime.txt");
    std::stringstream calls;
    calls << asked.rdbuf();
    EXPECT_EQ(calls.str(),
              "default showroom.desktop x-scheme-handler/gaxin.ruxo.room\n"
              "default showroom.desktop x-scheme-handler/alixpay.2088000000000000\n"
              "default showroom.desktop x-scheme-handler/wxwxdemo\n");
}

// The desktop entry the script did not write is the user's: neither replaced
// nor removed. A relative XDG_DATA_HOME is ignored (the XDG rules call it
// invalid) rather than taken inside the checkout.
TEST_F(LinkProgram, TheDesktopEntryScriptTouchesOnlyItsOwnEntry) {
    const fs::path home = dir_ / "home", bin = dir_ / "bin";
    const fs::path apps = home / ".local" / "share" / "applications";
    const fs::path entry = apps / "showroom.desktop";
    fs::create_directories(bin);
    fs::create_directories(apps);
    {
        std::ofstream fake(bin / "xdg-mime");
        fake << "#!/bin/sh\nexit 0\n";
    }
    ::chmod((bin / "xdg-mime").c_str(), 0755);
    const std::string relative = "showroom-relative-data-" + std::to_string(getpid());
    auto run = [&](const std::string& args) {
        const std::string command = "cd '" + dir_.string() + "' && HOME='" + home.string() +
                                    "' XDG_DATA_HOME='" + relative + "' PATH='" + bin.string() +
                                    ":/usr/bin:/bin' " SHOWROOM_SOURCE_DIR
                                    "/scripts/install-desktop --binary " SHOWROOM_BINARY " " +
                                    args + " > /dev/null 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    auto read = [](const fs::path& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    auto write = [](const fs::path& path, const std::string& text) { std::ofstream(path) << text; };
    const std::string own = "[Desktop Entry]\nType=Application\nName=Mine\nExec=mine %u\n";

    // Written under the home folder, not inside the checkout or here.
    ASSERT_EQ(run(""), 0);
    const std::string written = read(entry);
    EXPECT_NE(written.find("MimeType=x-scheme-handler/gaxin.ruxo.room;"), std::string::npos)
        << written;
    EXPECT_FALSE(fs::exists(fs::path(SHOWROOM_SOURCE_DIR) / relative));
    EXPECT_FALSE(fs::exists(dir_ / relative));
    // Its own entry it replaces and removes.
    EXPECT_EQ(run(""), 0);
    EXPECT_EQ(read(entry), written);
    EXPECT_EQ(run("--remove"), 0);
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_EQ(run("--remove"), 0);

    // The user's own entries, as files or links, stay as they are.
    struct Case {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"a file of the user's", [&] { write(entry, own); }},
        {"a file naming the mark elsewhere",
         [&] { write(entry, own + "Comment=X-Showroom-Written-By=scripts/install-desktop\n"); }},
        {"a link to an entry the script wrote",
         [&] {
             write(dir_ / "elsewhere.desktop", written);
             fs::create_symlink(dir_ / "elsewhere.desktop", entry);
         }},
        {"a folder", [&] { fs::create_directories(entry); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(entry);
        c.make();
        const bool link = fs::is_symlink(entry), folder = fs::is_directory(entry);
        const std::string before = folder ? "" : read(entry);
        EXPECT_EQ(run(""), 1);
        EXPECT_EQ(run("--remove"), 1);
        EXPECT_EQ(fs::is_symlink(entry), link);
        EXPECT_EQ(fs::is_directory(entry), folder);
        if (!folder) {
            EXPECT_EQ(read(entry), before);
        }
    }
    fs::remove_all(entry);
    fs::remove_all(fs::path(SHOWROOM_SOURCE_DIR) / relative);
}

}  // namespace
