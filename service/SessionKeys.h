#pragma once
// The session's saved keys. "password" is a secret: it lives in the
// credential store under this key, never in user defaults.

namespace service::session_keys {

inline constexpr const char* kUsername = "username";
inline constexpr const char* kPassword = "password";
inline constexpr const char* kOtherLoginType = "otherLoginType";
inline constexpr const char* kOtherLoginUuid = "otherLoginUuid";
inline constexpr const char* kGuestUserId = "GuestUserId";
inline constexpr const char* kHaveCheckReviewState = "HaveCheckReviewState";
inline constexpr const char* kReviewState = "ReviewState";
inline constexpr const char* kGiftLastUpdateTime = "giftLastUpdateTime";
inline constexpr const char* kIsCharged = "isCharged";

}  // namespace service::session_keys

namespace service {

// Values of "otherLoginType".
inline constexpr int kLoginTypeNone = 0;
inline constexpr int kLoginTypePassword = -2;
inline constexpr int kLoginTypeQQ = 1;
inline constexpr int kLoginTypeSinaWeibo = 2;
inline constexpr int kLoginTypePartner0 =
    3;  // partner adapter account "type" 0; 4 and 5 for 1 and 2
inline constexpr int kLoginTypeLegacyPassword = 100;  // read as -2

inline constexpr const char* kMyInfoChangedNotification = "kMyInfoChangedNotification";
// Posted on the main loop when a review check that the launch stopped
// waiting for has ended; screens that hide features in review look again.
inline constexpr const char* kReviewStateChangedNotification = "kReviewStateChangedNotification";

// Remote-notification types asked for after logout and the device report
// (alert and sound).
inline constexpr int kRemoteNotificationAlertSound = 6;

}  // namespace service
