/*
 * Registers the gift, ranking and award records by listing the fields of each with their kinds.
 * Classes directly under Record use SERVICE_ROOT_CLASS; the others name their parent, which gives
 * the chain UserRankedGift, RankedGift, GiftInfo. UserRankedGift lists total again although only
 * RankedGift declares the member, so both entries refer to the same storage.
 */
#include "service/GiftInfo.h"

namespace service {

// The kind has to agree with the member's type in the header: Int stands beside int32_t, Text
// beside Text, and Record beside a shared_ptr to another record. When a member is added, renamed
// or retyped there, its entry here has to change with it.
SERVICE_ROOT_CLASS(GiftInfo, SERVICE_FIELD(GiftInfo, Int, catalogId),
                   SERVICE_FIELD(GiftInfo, Text, catalogName), SERVICE_FIELD(GiftInfo, Int, giftId),
                   SERVICE_FIELD(GiftInfo, Text, giftName), SERVICE_FIELD(GiftInfo, Int, sendPrice),
                   SERVICE_FIELD(GiftInfo, Text, iphoneIcon),
                   SERVICE_FIELD(GiftInfo, Text, iphoneSmallIcon),
                   SERVICE_FIELD(GiftInfo, Text, iphoneGif),
                   SERVICE_FIELD(GiftInfo, Text, iphoneZip), SERVICE_FIELD(GiftInfo, Int, belong))

SERVICE_ROOT_CLASS(GiftResInfo, SERVICE_FIELD(GiftResInfo, Text, iphoneIcon_preURL),
                   SERVICE_FIELD(GiftResInfo, Text, iphoneIcon_sufURL),
                   SERVICE_FIELD(GiftResInfo, Text, iphoneSmallIcon_preURL),
                   SERVICE_FIELD(GiftResInfo, Text, iphoneSmallIcon_sufURL),
                   SERVICE_FIELD(GiftResInfo, Text, iphoneGif_preURL),
                   SERVICE_FIELD(GiftResInfo, Text, iphoneGif_sufURL),
                   SERVICE_FIELD(GiftResInfo, Text, iphoneZip_preURL),
                   SERVICE_FIELD(GiftResInfo, Text, iphoneZip_sufURL))

SERVICE_ROOT_CLASS(GiftMsgInfo, SERVICE_FIELD(GiftMsgInfo, Record, giftInfo),
                   SERVICE_FIELD(GiftMsgInfo, Int, count))

SERVICE_CLASS(RankedGift, GiftInfo, SERVICE_FIELD(RankedGift, Int, total),
              SERVICE_FIELD(RankedGift, Text, nickname), SERVICE_FIELD(RankedGift, Int, actorLevel),
              SERVICE_FIELD(RankedGift, Int, richLevel), SERVICE_FIELD(RankedGift, Int, userId))

SERVICE_CLASS(UserRankedGift, RankedGift, SERVICE_FIELD(UserRankedGift, Int, ranking),
              SERVICE_FIELD(UserRankedGift, Int, total),
              SERVICE_FIELD(UserRankedGift, Int, needMore))

SERVICE_ROOT_CLASS(AwardInfo, SERVICE_FIELD(AwardInfo, Record, audienceInfo),
                   SERVICE_FIELD(AwardInfo, Record, giftInfo),
                   SERVICE_FIELD(AwardInfo, Int, winType), SERVICE_FIELD(AwardInfo, Int, times),
                   SERVICE_FIELD(AwardInfo, Int, count), SERVICE_FIELD(AwardInfo, Int, playFlash),
                   SERVICE_FIELD(AwardInfo, Text, dateTime))

}  // namespace service
