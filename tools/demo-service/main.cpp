// The local demo service on 127.0.0.1: the HTTP entrance and CDN with canned
// data, the chat endpoint and nginx serving the recorded stream.
//
//   demo-service [--port N]   serve until interrupted (HTTP on port N; 0: a free one)
//   demo-service --check      start, fetch the hall's first room-list page
//                             through the client's transport, print it, exit

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "service/HallRequests.h"
#include "service/HttpResponseResult.h"
#include "service/HttpSyncRequest.h"
#include "service/JSONMapping.h"
#include "tests/support/fake/FakeService.h"
#include "tools/demo-service/DemoData.h"
#include "tools/demo-service/DemoStack.h"

int main(int argc, char** argv) {
    int port = 0;
    bool check = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--port") && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--check")) {
            check = true;
        } else {
            std::fprintf(stderr, "usage: %s [--port N] [--check]\n", argv[0]);
            return 2;
        }
    }

    // Signals are taken by this thread only (the server's threads inherit the mask).
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    if (check) {
        testsupport::FakeService service;
        if (!service.Start(port)) {
            std::fprintf(stderr, "demo-service: cannot listen on 127.0.0.1:%d\n", port);
            return 1;
        }
        demo::InstallDemoData(service);
        service.UseAsServiceHosts();
        service::HttpRequestRoomListParam first;
        first.start = 0;
        first.offset = 35;
        auto answer = service::HttpSyncRequest::requestWithPostObject(first);
        service::HttpResponseRoomListResult result;
        bool read = answer && service::setJSONObjectValue(*answer, result);
        std::printf("%s\n", answer ? answer->substr(0, 300).c_str() : "(no answer)");
        bool good = read && result.TagCode == 0 && result.roomList && !result.roomList->empty();
        std::printf("demo-service check: %s (%d rooms, %d pages)\n", good ? "ok" : "FAILED",
                    result.roomTotal, result.pageTotal);
        service.Stop();
        return good ? 0 : 1;
    }

    demo::DemoStack stack(SHOWROOM_FIXTURES_DIR);
    std::string error;
    if (!stack.Start(error, 1.5, port)) {
        std::fprintf(stderr, "demo-service: %s\n", error.c_str());
        return 1;
    }
    const std::string base = stack.BaseUrl();
    std::printf("demo-service listening on %s (chat %s, stream %s)\n", base.c_str(),
                stack.chat().Url("/room").c_str(), stack.StreamUrl().c_str());
    std::printf(
        "point the client at it with:\n  SHOWROOM_ROOMLOOKUPURL=%s/room/enter showroom --service "
        "%s\n",
        base.c_str(), base.c_str());
    std::fflush(stdout);
    int sig = 0;
    sigwait(&stopSignals, &sig);
    stack.Stop();
    return 0;
}
