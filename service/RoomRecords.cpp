/*
 * Registers the two record types for a room's seats and parking spots, giving each field a kind
 * that matches its C++ member, such as Text for text and Double for carPrice.
 */
#include "service/RoomRecords.h"

namespace service {

// seatUserInfo has kind Record because it points to another record, a UserInfo, while the other
// four fields are plain integers. A new member needs an entry here as well as its declaration.
SERVICE_ROOT_CLASS(SeatInfo, SERVICE_FIELD(SeatInfo, Record, seatUserInfo),
                   SERVICE_FIELD(SeatInfo, Int, seatIndex), SERVICE_FIELD(SeatInfo, Int, state),
                   SERVICE_FIELD(SeatInfo, Int, price), SERVICE_FIELD(SeatInfo, Int, count))

SERVICE_ROOT_CLASS(ParkInfo, SERVICE_FIELD(ParkInfo, Int, position),
                   SERVICE_FIELD(ParkInfo, Int, state), SERVICE_FIELD(ParkInfo, Text, nickname),
                   SERVICE_FIELD(ParkInfo, Int, userId), SERVICE_FIELD(ParkInfo, Int, carId),
                   SERVICE_FIELD(ParkInfo, Int, ucId), SERVICE_FIELD(ParkInfo, Text, carName),
                   SERVICE_FIELD(ParkInfo, Text, carPhotoUrl),
                   SERVICE_FIELD(ParkInfo, Text, carIconUrl),
                   SERVICE_FIELD(ParkInfo, Double, carPrice), SERVICE_FIELD(ParkInfo, Int, ifLimit),
                   SERVICE_FIELD(ParkInfo, Text, doTime),
                   SERVICE_FIELD(ParkInfo, Int, priceIncrement),
                   SERVICE_FIELD(ParkInfo, Int, richLevel), SERVICE_FIELD(ParkInfo, Int, parkPrice))

}  // namespace service
