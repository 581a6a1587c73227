// The service readers on arbitrary answer text: parse, fill records, classify,
// read price lists, and write the records back.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/foundation/Log.h"
#include "service/HttpResponseResult.h"
#include "service/JSONMapping.h"
#include "service/PropInfo.h"
#include "service/UserInfo.h"
#include "tests/fuzz/FuzzMaxLength.h"

// Answers of a few hundred kilobytes are common (room lists); 256 KB reaches
// nesting far past the reader's bound.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzsupport::DefaultMaxLength(argc, argv, 256u << 10);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        plat::SetLogSink([](plat::LogLevel, std::string_view, std::string_view) {});
        return true;
    }();
    (void)quiet;
    std::string text(reinterpret_cast<const char*>(data), size);
    service::MeInfo me;
    service::setJSONObjectValue(text, me);
    me.updateProps(100001);
    (void)me.isVip();
    (void)service::JSONString(me);
    service::HttpResponseRoomListResult rooms;
    service::setJSONObjectValue(text, rooms);
    if (rooms.roomList) (void)service::writeJSONText(*rooms.roomList);
    (void)service::classifyAnswer(text);
    (void)service::parsePropPriceList(service::Json(text));
    if (auto j = service::parseJSON(text)) (void)service::writeJSONText(*j);
    return 0;
}
