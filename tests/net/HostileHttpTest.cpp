// The HTTP client and the download cache against a server that answers
// whatever bytes it likes: header values that are not text, header blocks
// without end, bodies far over the limits, with and without a length.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/net/DownloadCache.h"
#include "platform/net/HttpClient.h"
#include "tests/support/hostile/RawHttpServer.h"

namespace fs = std::filesystem;
using testsupport::RawAnswer;
using testsupport::RawHttpServer;

namespace {

std::string MakeTempDir() {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/showroom-hostile-XXXXXX";
    char* dir = mkdtemp(tmpl);
    return dir ? dir : "/tmp";
}

// A missing file reads as an empty string, so a comparison with the expected body fails instead of
// throwing.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class HostileCacheTest : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = MakeTempDir(); }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string dir_;
};

}  // namespace

TEST_F(HostileCacheTest, ValidatorsThatAreNotTextAreDroppedAndTheCopyIsKept) {
    // Bytes of no encoding in both validators: the copy is stored, the next
    // download asks unconditionally and nothing escapes.
    RawHttpServer server([](const std::string&, const std::string&) {
        RawAnswer a = RawAnswer::Plain(200, "picture bytes", "image/png");
        // 0xff and 0xfe occur nowhere in valid UTF-8, and 0xc3 opens a two-byte character that
        // 0x28 cannot complete, so both values break any code that takes them for text.
        a.head += "ETag: \"\xff\xfe\x80\"\r\nLast-Modified: Tue, 15 \xc3\x28 2026\r\n";
        return a;
    });
    ASSERT_TRUE(server.Start());
    plat::DownloadCache cache(dir_);
    const std::string url = server.BaseUrl() + "/pic.png";
    auto path = cache.Download(url, 5);
    ASSERT_TRUE(path);
    EXPECT_EQ(ReadAll(*path), "picture bytes");
    EXPECT_TRUE(fs::is_regular_file(*path + ".meta"));
    EXPECT_EQ(cache.CachedPath(url), path);

    // The server answers 200 whatever it is asked, so an equal path does not show how the request
    // was made. The recorded request heads below do.
    EXPECT_EQ(cache.Download(url, 5), path);
    auto heads = server.Heads();
    // This must be an assertion that ends the test, as heads[1] is read next.
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_EQ(heads[1].find("If-None-Match"), std::string::npos);
    EXPECT_EQ(heads[1].find("If-Modified-Since"), std::string::npos);
}

TEST_F(HostileCacheTest, ARecordThatCannotBeWrittenLeavesNoBody) {
    RawHttpServer server([](const std::string&, const std::string&) {
        RawAnswer a = RawAnswer::Plain(200, "new body", "application/zip");
        a.head += "ETag: \"v2\"\r\n";
        return a;
    });
    ASSERT_TRUE(server.Start());
    plat::DownloadCache cache(dir_);
    const std::string url = server.BaseUrl() + "/patch.zip";
    // The record's place is taken by a folder that cannot be replaced.
    fs::create_directories(cache.PathForUrl(url) + ".meta/busy");
    // The server's answer is a good 200, so the download can fail here only on the storing side.
    // The body must go too, since a body without its record would be an unusable leftover.
    EXPECT_FALSE(cache.Download(url, 5));
    EXPECT_FALSE(fs::exists(cache.PathForUrl(url)));
    EXPECT_FALSE(cache.CachedPath(url));

    // Once the place is free the copy is stored whole.
    fs::remove_all(cache.PathForUrl(url) + ".meta");
    auto path = cache.Download(url, 5);
    ASSERT_TRUE(path);
    EXPECT_EQ(ReadAll(*path), "new body");
    // The ETag has to be in the record, because a later conditional request can take it from
    // nowhere else once the cache is reopened.
    EXPECT_NE(ReadAll(*path + ".meta").find("v2"), std::string::npos);
}

TEST_F(HostileCacheTest, ABodyWithoutItsRecordCountsAsNotStored) {
    RawHttpServer server([](const std::string&, const std::string&) {
        return RawAnswer::Plain(200, "fresh", "text/plain");
    });
    ASSERT_TRUE(server.Start());
    plat::DownloadCache cache(dir_);
    const std::string url = server.BaseUrl() + "/gift.zip";
    fs::create_directories(dir_);
    // Plants a body under the name the cache would use, with no .meta beside it. Its text differs
    // from the server's, so the check after the download tells which one was kept.
    std::ofstream(cache.PathForUrl(url)) << "left over";
    EXPECT_FALSE(cache.CachedPath(url));
    auto path = cache.Download(url, 5);
    ASSERT_TRUE(path);
    EXPECT_EQ(ReadAll(*path), "fresh");
    // No validators were sent for the orphan body.
    EXPECT_EQ(server.Heads().at(0).find("If-"), std::string::npos);
}

// One hostile answer per row, through the blocking client with a 1 MiB limit.
struct HostileRow {
    const char* name;
    // Called anew for each request, so a row describes its answer without holding a server.
    std::function<RawAnswer()> answer;
    bool answered;       // whether the exchange counts as an answer
    double timeout = 5;  // the exchange's time-out
};

// Each row gets its own server and one request. Whatever the answer, the exchange must end within
// its time-out plus a margin, hold no more than the limit in memory, and hand on a bounded number
// of printable headers.
TEST(HostileHttpTest, EveryHostileAnswerEndsBoundedAndInTime) {
    const std::string big(64 << 10, 'x');
    std::string manyHeaders = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n";
    // Far more than the 256 headers allowed below, yet the row counts as answered: surplus headers
    // must not cost the body.
    for (int i = 0; i < 2000; ++i) manyHeaders += "X-H" + std::to_string(i) + ": v\r\n";
    const std::vector<HostileRow> rows = {
        {"non-text header values",
         [] {
             RawAnswer a = RawAnswer::Plain(200, "{}");
             // The literal is split after \x01 because a hex escape takes every hex digit that
             // follows, and b is one.
             a.head += "ETag: \xff\xff\r\nX-Name\xfe: y\r\nX-Ctl: a\x01" "b\r\n";
             return a;
         },
         true},
        {"2000 headers", [&] {
             RawAnswer a;
             a.head = manyHeaders;
             a.piece = "{}";
             return a;
         },
         true},
        {"a header block without end",
         [] {
             RawAnswer a;
             a.head = "HTTP/1.1 200 OK\r\n";
             a.piece = "X-Padding: " + std::string(1000, 'p') + "\r\n";
             a.pieces = 100000;  // 100 MB of header lines
             return a;
         },
         false},
        {"100 MB announced",
         [&] {
             RawAnswer a;
             a.head = "HTTP/1.1 200 OK\r\nContent-Length: 104857600\r\n";
             a.piece = big;
             // 1600 pieces of 65,536 bytes make exactly the 104,857,600 announced, so the size is
             // the only thing wrong with this answer.
             a.pieces = 1600;
             return a;
         },
         false},
        {"100 MB without a length",
         [&] {
             RawAnswer a;
             // No length is announced, so the limit has to act on the bytes as they arrive. The
             // chunked row below tests the same through chunk decoding.
             a.head = "HTTP/1.1 200 OK\r\n";
             a.piece = big;
             a.pieces = 1600;
             return a;
         },
         false},
        {"100 MB chunked",
         [&] {
             RawAnswer a;
             a.head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n";
             a.piece = big;
             a.pieces = 1600;
             a.chunked = true;
             return a;
         },
         false},
        {"a length past any number",
         [] {
             RawAnswer a;
             // Above the largest 64-bit value, about 1.8e19, so the length must be rejected and
             // not wrapped or cut to a small number.
             a.head = "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n";
             a.piece = "{}";
             return a;
         },
         false},
        {"a drip", [] {
             RawAnswer a;
             a.head = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n";
             a.piece = "x";
             a.pieces = 100;
             // The whole body would take 50 s, but a byte arrives every half second. A time-out
             // that restarts with each byte would not fire, so the 1.5 s must cover the whole
             // exchange.
             a.secondsPerPiece = 0.5;
             return a;
         },
         false, 1.5},
        {"silence", [] {
             RawAnswer a;
             a.silent = true;
             return a;
         },
         false, 1.5},
        {"a redirect to a file",
         [] {
             RawAnswer a;
             // Following this would turn a web request into a read of a local file, so the
             // exchange must end without an answer.
             a.head = "HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n";
             return a;
         },
         false},
        {"cut after the head",
         [] {
             RawAnswer a;
             // 1000 bytes are promised and none sent. A body shorter than its length must not pass
             // as a complete answer.
             a.head = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n";
             a.cutAfterHead = true;
             return a;
         },
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The handler refers to the current row, which outlives the server because the server is
        // local to this iteration.
        RawHttpServer server([&](const std::string&, const std::string&) { return row.answer(); });
        ASSERT_TRUE(server.Start());
        plat::HttpRequest req;
        req.url = server.BaseUrl() + "/x";
        req.timeoutSeconds = row.timeout;
        req.maxAnswerBytes = 1u << 20;
        // A steady clock, so that a change of the system time cannot disturb the measurement.
        auto start = std::chrono::steady_clock::now();
        plat::HttpResponse resp = plat::PerformHttp(req);
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(resp.ok, row.answered) << resp.error;
        // The extra 1.5 s allows for connecting and a busy machine: 3 s in all for the drip and
        // the silence, 6.5 s for rows with the default time-out.
        EXPECT_LT(seconds, row.timeout + 1.5);
        // Capacity, not size, is checked: a buffer that grew past the limit and was cut afterwards
        // would still show here.
        EXPECT_LE(resp.body.capacity(), req.maxAnswerBytes);
        EXPECT_LE(resp.headers.size(), 256u);
        // Names and values must be printable ASCII, 0x20 to 0x7e. The bytes are read as unsigned
        // char so that 0xff compares as 255 and not as a negative number.
        for (const auto& [name, value] : resp.headers)
            for (unsigned char c : name + value) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << name;
        if (resp.ok) {
            EXPECT_EQ(resp.body, "{}");
        }
        server.Stop();
    }
}

TEST(HostileHttpTest, AnAnnouncedBodyOverTheLimitIsRefusedBeforeItIsRead) {
    RawHttpServer server([](const std::string&, const std::string&) {
        RawAnswer a;
        // 5,000,000 is over the limit of 1,048,576, so the header alone is enough to refuse. The
        // pieces add up to the same figure, 5000 times 1000 bytes.
        a.head = "HTTP/1.1 200 OK\r\nContent-Length: 5000000\r\n";
        a.piece = std::string(1000, 'b');
        a.pieces = 5000;
        a.secondsPerPiece = 0.01;  // 50 s for the whole body
        return a;
    });
    ASSERT_TRUE(server.Start());
    plat::HttpRequest req;
    req.url = server.BaseUrl() + "/big";
    req.maxAnswerBytes = 1u << 20;
    auto start = std::chrono::steady_clock::now();
    plat::HttpResponse resp = plat::PerformHttp(req);
    EXPECT_FALSE(resp.ok);
    // Reading the body through would take its 50 s; a refusal before it is
    // read takes a moment, however loaded the machine.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
              25.0);
}
