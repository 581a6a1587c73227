// Links from outside: which addresses the client takes, where its socket
// lies, and the socket's end in the running client against hostile peers.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/LinkServer.h"
#include "platform/foundation/RunLoop.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kSchemes = {"gaxin.ruxo.room", "alixpay.2088000000000000", "wxdemo"};

TEST(Links, TakesOnlyTheClientsOwnSchemes) {
    struct Case {
        std::string text;
        std::optional<std::string> taken;
    };
    const Case cases[] = {
        {"gaxin.ruxo.room://123", "gaxin.ruxo.room://123"},
        {"GAXIN.Ruxo.ROOM://7", "gaxin.ruxo.room://7"},  // schemes know no case
        {"gaxin.ruxo.room:", "gaxin.ruxo.room:"},
        {"alixpay.2088000000000000://safepay/?status=9000",
         "alixpay.2088000000000000://safepay/?status=9000"},
        {"wxdemo://platformId=wechat?errcode=0", "wxdemo://platformId=wechat?errcode=0"},
        {"gaxin.ruxo.room", std::nullopt},  // a scheme alone
        {"gaxin.ruxo.roomx://1", std::nullopt},
        {"gaxin.ruxo.roo://1", std::nullopt},
        {"alixpay.1://safepay", std::nullopt},  // another merchant
        {"wx://x", std::nullopt},
        {"http://example.com/", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"sinaweibohdsso.1://x", std::nullopt},
        {"", std::nullopt},
        {"gaxin.ruxo.room://1 2", std::nullopt},       // a space
        {"gaxin.ruxo.room://1\n", std::nullopt},       // a line break
        {"gaxin.ruxo.room://1\x1b[2J", std::nullopt},  // a terminal escape
        {"gaxin.ruxo.room://\xe4\xb8\x80", std::nullopt},
        {"gaxin.ruxo.room://" + std::string(client::kMaxLinkBytes, '1'), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(client::acceptedLink(c.text, kSchemes), c.taken) << c.text;
    const std::string longest = "gaxin.ruxo.room://" + std::string(client::kMaxLinkBytes - 18, '1');
    EXPECT_EQ(client::acceptedLink(longest, kSchemes), longest);
}

// Sets environment variables for one test and puts them back after it.
class ScopedEnv {
  public:
    ~ScopedEnv() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            const auto& [name, old] = *it;
            if (old)
                setenv(name.c_str(), old->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    // Nothing: the variable is removed.
    void Set(const std::string& name, const std::optional<std::string>& value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A private runtime folder and two data folders per test.
class LinkSocket : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("showroom-links-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "run");
        ::chmod((dir_ / "run").c_str(), 0700);
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        if (old) oldRuntime_ = old;
        hadRuntime_ = old != nullptr;
        setenv("XDG_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
    }
    void TearDown() override {
        if (hadRuntime_)
            setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        plat::RunLoop::Main().Reset();
        fs::remove_all(dir_);
    }
    std::string SocketFor(const std::string& data) {
        std::string error;
        std::string path = client::linkSocketPath(data, error);
        EXPECT_FALSE(path.empty()) << error;
        return path;
    }
    std::unique_ptr<client::LinkServer> Serve(const std::string& path) {
        bool busy = true;
        std::string error;
        auto server = client::LinkServer::Claim(path, busy, error);
        EXPECT_TRUE(server) << error;
        EXPECT_FALSE(busy);
        if (server)
            server->Start(kSchemes, [this](const std::string& link) { opened_.push_back(link); });
        return server;
    }

    fs::path dir_;
    std::string oldRuntime_;
    bool hadRuntime_ = false;
    std::vector<std::string> opened_;
};

TEST_F(LinkSocket, FollowsTheDataFolderInAPrivateRuntimeFolder) {
    const std::string a = SocketFor((dir_ / "a").string());
    EXPECT_EQ(a, SocketFor((dir_ / "b" / ".." / "a").string()));
    EXPECT_NE(a, SocketFor((dir_ / "b").string()));
    EXPECT_EQ(fs::path(a).parent_path(), dir_ / "run" / "showroom");
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / "run" / "showroom").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A runtime folder others may enter is not used; nor is a showroom
    // folder there that others may enter, or that is no folder: the links
    // go through the temporary folder's, where the next launch finds them.
    fs::create_directories(dir_ / "tmp");
    ScopedEnv env;
    env.Set("TMPDIR", (dir_ / "tmp").string());
    const fs::path temp = dir_ / "tmp" / ("showroom-" + std::to_string(::geteuid()));
    ::chmod((dir_ / "run").c_str(), 0755);
    EXPECT_EQ(fs::path(SocketFor((dir_ / "a").string())).parent_path(), temp);
    ::chmod((dir_ / "run").c_str(), 0700);
    for (bool folder : {true, false}) {
        SCOPED_TRACE(folder ? "open folder" : "a file");
        fs::remove_all(dir_ / "run" / "showroom");
        if (folder) {
            fs::create_directory(dir_ / "run" / "showroom");
            ::chmod((dir_ / "run" / "showroom").c_str(), 0777);
        } else {
            std::ofstream(dir_ / "run" / "showroom") << "x";
        }
        const std::string path = SocketFor((dir_ / "a").string());
        EXPECT_EQ(fs::path(path).parent_path(), temp);
        EXPECT_EQ(SocketFor((dir_ / "a").string()), path);
        auto server = Serve(path);
        ASSERT_TRUE(server);
        EXPECT_EQ(client::handLinkOver(path, "gaxin.ruxo.room://9", 5),
                  client::HandOver::Delivered);
        const size_t opened = folder ? 1 : 2;
        EXPECT_TRUE(plat::RunLoop::Main().RunUntil([&] { return opened_.size() == opened; }, 10));
    }
}

TEST_F(LinkSocket, OneClientHoldsTheSocketAndAStaleOneIsReplaced) {
    const std::string path = SocketFor((dir_ / "data").string());
    // What a killed client leaves: a bound socket nobody listens on.
    {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(client::handLinkOver(path, "gaxin.ruxo.room://1", 5), client::HandOver::NoClient);
    {
        auto server = Serve(path);
        ASSERT_TRUE(server);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        bool busy = false;
        std::string error;
        EXPECT_FALSE(client::LinkServer::Claim(path, busy, error));
        EXPECT_TRUE(busy);
        EXPECT_EQ(client::handLinkOver(path, "gaxin.ruxo.room://42", 5),
                  client::HandOver::Delivered);
        EXPECT_EQ(client::handLinkOver(path, "http://example.com/", 5), client::HandOver::Refused);
        // Only the first line would reach the peer: refused before sending.
        EXPECT_EQ(client::handLinkOver(path, "gaxin.ruxo.room://1\nhttp://example.com/", 5),
                  client::HandOver::Refused);
        EXPECT_TRUE(plat::RunLoop::Main().RunUntil([&] { return !opened_.empty(); }, 10));
        EXPECT_EQ(opened_, std::vector<std::string>{"gaxin.ruxo.room://42"});
    }
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(client::handLinkOver(path, "gaxin.ruxo.room://1", 5), client::HandOver::NoClient);
    EXPECT_TRUE(Serve(path));
}

// Without a private runtime folder the sockets lie in the temporary folder,
// under a name another local user can take first. Then they go to a private
// folder inside the user's own cache folder, which every launch finds alike.
TEST_F(LinkSocket, ANameTakenInTheTemporaryFolderGivesWayToTheUsersOwnFolder) {
    const fs::path temp = dir_ / "tmp", home = dir_ / "home";
    fs::create_directories(temp);
    fs::create_directories(home);
    ScopedEnv env;
    env.Set("XDG_RUNTIME_DIR", std::nullopt);
    env.Set("XDG_CACHE_HOME", std::nullopt);
    env.Set("TMPDIR", temp.string());
    env.Set("HOME", home.string());
    const fs::path taken = temp / ("showroom-" + std::to_string(::geteuid()));
    const fs::path own = home / ".cache" / "showroom-links";

    // Nobody took it: the temporary folder's, made owner-only.
    EXPECT_EQ(fs::path(SocketFor((dir_ / "data").string())).parent_path(), taken);
    fs::remove_all(taken);

    struct Case {
        const char* name;
        std::function<void()> take;
    } cases[] = {
        {"open to everybody",
         [&] {
             fs::create_directory(taken);
             ::chmod(taken.c_str(), 0777);
         }},
        {"a link to a private folder elsewhere",
         [&] {
             fs::create_directories(dir_ / "elsewhere");
             ::chmod((dir_ / "elsewhere").c_str(), 0700);
             fs::create_directory_symlink(dir_ / "elsewhere", taken);
         }},
        {"another user's private folder",
         [&] {
             fs::create_directory(taken);
             ::chmod(taken.c_str(), 0700);
             if (::chown(taken.c_str(), 65534, 65534) != 0) {
                 fs::remove(taken);
                 fs::create_directory(taken);  // not root: the mode does it
                 ::chmod(taken.c_str(), 0770);
             }
         }},
        {"a file", [&] { std::ofstream(taken) << "x"; }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(taken);
        c.take();
        const std::string data = (dir_ / ("data" + std::to_string(n++))).string();
        const std::string path = SocketFor(data);
        EXPECT_EQ(fs::path(path).parent_path(), own);
        EXPECT_EQ(SocketFor(data), path);  // the next launch's
        struct stat st {};
        ASSERT_EQ(::lstat(own.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        auto server = Serve(path);
        ASSERT_TRUE(server);
        EXPECT_EQ(client::handLinkOver(path, "gaxin.ruxo.room://" + std::to_string(n), 5),
                  client::HandOver::Delivered);
        EXPECT_TRUE(plat::RunLoop::Main().RunUntil(
            [&] { return opened_.size() == static_cast<size_t>(n); }, 10));
    }
    fs::remove_all(taken);
    fs::create_directory(taken);
    ::chmod(taken.c_str(), 0777);

    // A cache folder others may write in could have its folder swapped: none.
    ::chmod((home / ".cache").c_str(), 0777);
    std::string error;
    EXPECT_EQ(client::linkSocketPath((dir_ / "data").string(), error), "");
    EXPECT_NE(error.find(".cache"), std::string::npos) << error;
    ::chmod((home / ".cache").c_str(), 0700);

    // A home too deep for a socket address: the folder is reached through a
    // descriptor of it, and a client and a launch still meet.
    const fs::path deep = dir_ / std::string(60, 'd') / std::string(60, 'e');
    fs::create_directories(deep);
    env.Set("HOME", deep.string());
    const std::string path = SocketFor((dir_ / "data").string());
    ASSERT_FALSE(path.empty());
    EXPECT_LT(path.size(), sizeof(sockaddr_un::sun_path));
    EXPECT_TRUE(fs::exists(deep / ".cache" / "showroom-links"));
    auto server = Serve(path);
    ASSERT_TRUE(server);
    EXPECT_TRUE(fs::exists(deep / ".cache" / "showroom-links" / fs::path(path).filename()));
    EXPECT_EQ(client::handLinkOver(path, "gaxin.ruxo.room://77", 5), client::HandOver::Delivered);
    EXPECT_TRUE(plat::RunLoop::Main().RunUntil(
        [&] { return opened_.back() == "gaxin.ruxo.room://77"; }, 10));
}

int Connect(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends `bytes` (as much as the peer takes) and reads the answer.
std::string Exchange(const std::string& path, const std::string& bytes) {
    int fd = Connect(path);
    if (fd < 0) return "no connection";
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    std::string answer;
    char buf[64];
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, 10000) > 0) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        answer.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return answer;
}

TEST_F(LinkSocket, HostilePeersChangeNothing) {
    const std::string path = SocketFor((dir_ / "data").string());
    auto server = Serve(path);
    ASSERT_TRUE(server);
    // Peers that connect and never send, more than are served at once.
    std::vector<int> silent;
    for (int i = 0; i < 3 * client::LinkServer::kMaxPeers; ++i) silent.push_back(Connect(path));
    std::string garbage(5000, '\0');
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 131 + 7);
    const std::string hostile[] = {
        garbage,
        "gaxin.ruxo.room://" + std::string(1 << 20, '9') + "\n",  // 1 MB
        "http://example.com/\n",
        "file:///etc/passwd\n",
        "alixpay.1://safepay/?status=9000\n",
        "gaxin.ruxo.room://1\x1b]0;x\x07\n",
        "\n",
        "",
    };
    for (const std::string& bytes : hostile)
        EXPECT_EQ(Exchange(path, bytes), "refused\n") << bytes.substr(0, 40);
    // Many connections, one after another, each sending a link of its own:
    // each is answered, and the main loop hears of the newest while one waits.
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(Exchange(path, "gaxin.ruxo.room://" + std::to_string(1000 + i) + "\n"), "ok\n");
    // Two addresses on one connection: the first only.
    EXPECT_EQ(Exchange(path, "gaxin.ruxo.room://5\ngaxin.ruxo.room://6\n"), "ok\n");
    EXPECT_TRUE(plat::RunLoop::Main().RunUntil(
        [&] { return !opened_.empty() && opened_.back() == "gaxin.ruxo.room://5"; }, 10));
    for (const std::string& link : opened_) {
        EXPECT_EQ(link.rfind("gaxin.ruxo.room://", 0), 0u) << link;
        EXPECT_NE(link, "gaxin.ruxo.room://6");
    }
    // The silent peers were let go, not kept.
    for (int fd : silent) {
        ASSERT_GE(fd, 0);
        std::string answer;
        char buf[16];
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, 10000) == 1) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) break;
            answer.append(buf, static_cast<size_t>(n));
        }
        EXPECT_EQ(answer, "refused\n");
        ::close(fd);
    }
    EXPECT_EQ(client::handLinkOver(path, "gaxin.ruxo.room://77", 5), client::HandOver::Delivered);
    EXPECT_TRUE(plat::RunLoop::Main().RunUntil(
        [&] { return opened_.back() == "gaxin.ruxo.room://77"; }, 10));
}

// A peer of another user is turned away even when the socket's folder and
// file were opened to everybody. Needs the right to change user.
TEST_F(LinkSocket, AnotherUsersPeerIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    const std::string path = SocketFor((dir_ / "data").string());
    auto server = Serve(path);
    ASSERT_TRUE(server);
    for (fs::path p = path; p != dir_.parent_path(); p = p.parent_path()) ::chmod(p.c_str(), 0777);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    const char link[] = "gaxin.ruxo.room://9\n";
    pid_t pid = ::fork();
    if (pid == 0) {
        // Only system calls here: the parent has threads.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(11);
        // The client refuses when it accepts, so it may be gone before the
        // link is written: a failed write is no failure, the answer waits.
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) != 1) ::_exit(12);
        (void)!::send(fd, link, sizeof link - 1, MSG_NOSIGNAL);
        char answer[16] = {};
        ssize_t n = ::read(fd, answer, sizeof answer - 1);
        ::_exit(n == 8 && std::memcmp(answer, "refused\n", 8) == 0 ? 0 : 13);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // An accepted address reaches the loop before its peer hears "ok".
    EXPECT_EQ(server->accepted(), 0u);
    EXPECT_EQ(plat::RunLoop::Main().PendingPostCount(), 0u);
    EXPECT_TRUE(opened_.empty());
}

}  // namespace
