/*
 * Registers the user records' fields and answers questions about a user's props, medals and
 * membership. Both MeInfo and AudienceInfo decide VIP status from the same two prop ids, but one
 * keeps its props as JSON objects and the other as bare numbers, so each has its own search
 * helper. Unset or non-array JSON counts as holding nothing. updateProps is the one method here
 * that changes a record, and the MeInfo checks see its result at once.
 */
#include "service/UserInfo.h"

#include <chrono>

#include "service/JSONMapping.h"

namespace service {

// A root entry names no parent; the entries below name theirs and list only the fields they add.
// Kinds follow the member types: Long for the 64-bit money, Array for raw JSON, and RecordArray
// for vectors of records.
SERVICE_ROOT_CLASS(
    UserInfo, SERVICE_FIELD(UserInfo, Int, userId), SERVICE_FIELD(UserInfo, Int, luckyId),
    SERVICE_FIELD(UserInfo, Text, uuid), SERVICE_FIELD(UserInfo, Text, nickname),
    SERVICE_FIELD(UserInfo, Text, signature), SERVICE_FIELD(UserInfo, Int, city),
    SERVICE_FIELD(UserInfo, Text, portrait_path_original),
    SERVICE_FIELD(UserInfo, Text, portrait_path_128),
    SERVICE_FIELD(UserInfo, Text, portrait_path_256),
    SERVICE_FIELD(UserInfo, Text, portrait_path_1280),
    SERVICE_FIELD(UserInfo, Text, poster_path_original),
    SERVICE_FIELD(UserInfo, Text, poster_path_128), SERVICE_FIELD(UserInfo, Text, poster_path_272),
    SERVICE_FIELD(UserInfo, Text, poster_path_1280), SERVICE_FIELD(UserInfo, Int, actorLevel),
    SERVICE_FIELD(UserInfo, Int, richLevel), SERVICE_FIELD(UserInfo, Int, gender),
    SERVICE_FIELD(UserInfo, Int, iconTag), SERVICE_FIELD(UserInfo, Double, qqVipExpireTime))

SERVICE_CLASS(UserRoomInfo, UserInfo, SERVICE_FIELD(UserRoomInfo, Int, roomId),
              SERVICE_FIELD(UserRoomInfo, Int, onlineCount), SERVICE_FIELD(UserRoomInfo, Int, max),
              SERVICE_FIELD(UserRoomInfo, Double, livestarttime),
              SERVICE_FIELD(UserRoomInfo, Double, liveendtime),
              SERVICE_FIELD(UserRoomInfo, Double, nextstarttime),
              SERVICE_FIELD(UserRoomInfo, Int, enterConditionType),
              SERVICE_FIELD(UserRoomInfo, Int, isRookie),
              SERVICE_FIELD(UserRoomInfo, Int, isWeekly))

SERVICE_CLASS(UserDetailInfo, UserRoomInfo, SERVICE_FIELD(UserDetailInfo, Int, earnTotal),
              SERVICE_FIELD(UserDetailInfo, Int, consumeTotal),
              SERVICE_FIELD(UserDetailInfo, Int, actorMin),
              SERVICE_FIELD(UserDetailInfo, Int, actorMax),
              SERVICE_FIELD(UserDetailInfo, Int, richMin),
              SERVICE_FIELD(UserDetailInfo, Int, richMax),
              SERVICE_FIELD(UserDetailInfo, Int, fansCount),
              SERVICE_FIELD(UserDetailInfo, Int, followCount),
              SERVICE_FIELD(UserDetailInfo, RecordArray, photoList),
              SERVICE_FIELD(UserDetailInfo, Array, fansArray),
              SERVICE_FIELD(UserDetailInfo, RecordArray, followArray))

SERVICE_CLASS(MeInfo, UserDetailInfo, SERVICE_FIELD(MeInfo, Text, token),
              SERVICE_FIELD(MeInfo, Long, money), SERVICE_FIELD(MeInfo, Array, props))

SERVICE_CLASS(AudienceInfo, UserInfo, SERVICE_FIELD(AudienceInfo, Array, propList),
              SERVICE_FIELD(AudienceInfo, Int, platform),
              SERVICE_FIELD(AudienceInfo, Int, identity), SERVICE_FIELD(AudienceInfo, Array, medal))

SERVICE_CLASS(RankedFans, UserRoomInfo, SERVICE_FIELD(RankedFans, Double, contribution))

namespace {

// Whether a JSON array holds an object whose `key` reads as `value`.
bool holdsObjectWith(const JsonValue& array, const char* key, int32_t value) {
    // Tests for an unset value first, since the second test reads through it.
    if (!array || !array->is_array()) return false;
    // The fallback passed to jsonIntForKey differs from the value sought, so an object without the
    // key does not match: looking for 100001 falls back to 0, and looking for 0 falls back to 1.
    // Elements that are not objects are skipped.
    for (const auto& e : *array)
        if (e.is_object() && jsonIntForKey(e, key, value == 0 ? 1 : 0) == value) return true;
    return false;
}

// Counterpart of holdsObjectWith for arrays of bare numbers such as [100001, 100002].
bool holdsNumber(const JsonValue& array, int32_t value) {
    if (!array || !array->is_array()) return false;
    for (const auto& e : *array)
        if (jsonIntValue(e) == value) return true;
    return false;
}

}  // namespace

bool UserInfo::isValidQQVip() const {
    using namespace std::chrono;
    // Seconds as a double, the unit of qqVipExpireTime. The comparison is strict, so membership
    // has ended at the expiry second itself, and an expiry of 0 counts as expired.
    double now = duration<double>(system_clock::now().time_since_epoch()).count();
    return isValidQQVip(now);
}

bool MeInfo::isSuperVip() const {
    return holdsObjectWith(props, "propId", kSuperVipPropId);
}

bool MeInfo::isVip() const {
    // Super VIP includes VIP, so either prop is enough: holding only 100001 makes both checks
    // true, holding only 100002 makes just this one true.
    return holdsObjectWith(props, "propId", kSuperVipPropId) ||
           holdsObjectWith(props, "propId", kVipPropId);
}

void MeInfo::updateProps(int32_t propId) {
    // Keeps a prop from being listed twice when it is recorded again.
    if (holdsObjectWith(props, "propId", propId)) return;
    // Works on a copy of the current array, or on a new empty one when props is unset or not an
    // array; in that last case the old value is replaced. Adding 100002 to an empty list gives
    // [{"propId": 100002}], the shape the VIP checks look for.
    Json next = props && props->is_array() ? *props : Json::array();
    next.push_back(Json{{"propId", propId}});
    props = std::move(next);
}

bool AudienceInfo::isSuperVip() const {
    // propList holds the ids themselves, not objects with "propId", so the MeInfo helper would
    // find nothing here.
    return holdsNumber(propList, kSuperVipPropId);
}

bool AudienceInfo::isVip() const {
    return holdsNumber(propList, kSuperVipPropId) || holdsNumber(propList, kVipPropId);
}

bool AudienceInfo::isGiftStar() const {
    // Only the medal's "type" matters; its "content" is not looked at, and one medal of type 1 is
    // enough.
    return holdsObjectWith(medal, "type", 1);
}

}  // namespace service
