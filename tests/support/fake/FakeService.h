#pragma once
// An in-process stand-in for the service on 127.0.0.1 at a free port: the
// entrance routes requests by "FuncTag" to scripted answers, the CDN serves
// JSON files, other paths (payments, room lookup, uploads) answer as
// scripted, static files carry ETag/Last-Modified and answer 304. Every
// request is recorded. Paths can answer 500, hang, or the whole service can
// stop so that connections are refused.

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct RecordedFile {
    std::string name, filename, contentType, content;
};

struct RecordedRequest {
    std::string method;
    std::string path;    // without the query
    std::string target;  // as sent, query included
    std::map<std::string, std::string> query;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    std::map<std::string, std::string> form;  // decoded url-encoded body
    std::optional<nlohmann::json> parameter;  // the decoded "parameter" field
    std::string funcTag;                      // its "FuncTag", if any
    std::vector<RecordedFile> files;          // multipart parts
};

struct Answer {
    Answer() = default;
    Answer(int status_, std::string body_, std::string contentType_ = "application/json; charset=utf-8")
        : status(status_), body(std::move(body_)), contentType(std::move(contentType_)) {}

    int status = 200;
    std::string body;
    std::string contentType = "application/json; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;  // extra headers (Location, ...)
};

class FakeService {
  public:
    using Handler = std::function<Answer(const RecordedRequest&)>;

    static constexpr const char* kEntrancePath = "/zorbel/entrance";
    static constexpr const char* kCdnBase = "/CDN/output";

    FakeService();
    ~FakeService();
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    // Listens on 127.0.0.1 at a free port (or `port` when not 0).
    bool Start(int port = 0);
    void Stop();
    int Port() const { return port_; }
    std::string BaseUrl() const;  // "http://127.0.0.1:port"

    // Points the client's three hosts at this service (plat::Config).
    void UseAsServiceHosts() const;

    // Entrance answers by function code; others get the default answer
    // ({"TagCode":0} unless set).
    void SetEntranceAnswer(const std::string& funcTag, Answer answer);
    void SetEntranceHandler(const std::string& funcTag, Handler handler);
    void SetDefaultEntranceAnswer(Answer answer);
    // A JSON file below the CDN base ("/I/10002002/P/..../json.js").
    void SetCdnFile(const std::string& path, std::string json);
    // CDN paths without a file of their own ("/I/..." below the CDN base);
    // nothing from the handler answers 404.
    void SetCdnHandler(std::function<std::optional<Answer>(const std::string& path)> handler);
    // A path (without query) answered this way; overrides the entrance and CDN routes.
    void SetPathAnswer(const std::string& path, Answer answer);
    void SetPathHandler(const std::string& path, Handler handler);
    // A static file served by GET with validators; changing it changes both.
    void SetStaticFile(const std::string& path, std::string content);
    void RemoveStaticFile(const std::string& path);
    // Requests to the path (or to every path with "*") wait without answering
    // until released or the service stops.
    void SetHang(const std::string& path, bool hang);

    std::vector<RecordedRequest> Requests() const;
    std::vector<RecordedRequest> RequestsTo(const std::string& path) const;
    std::vector<RecordedRequest> EntranceRequests(const std::string& funcTag) const;
    size_t RequestCount() const;
    void ClearRequests();
    // Waits (really) until `count` requests were recorded or `timeout` passes.
    bool WaitForRequests(size_t count, double timeoutSeconds) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
};

// A 127.0.0.1 port with a socket bound but not listening, so connections to
// it are refused for as long as the object lives.
class RefusingPort {
  public:
    RefusingPort();
    ~RefusingPort();
    int Port() const { return port_; }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

  private:
    int fd_ = -1;
    int port_ = 0;
};

// Percent-decodes a form value ("+" is a space).
std::string FormDecode(const std::string& text);

}  // namespace testsupport
