#pragma once
// The device identifier sent at registration, as the guest id's key and in the
// device report: the lower-case hexadecimal MD5 of the hardware address of the
// first non-loopback network interface, or of a stable machine value where the
// machine has none.

#include <string>

namespace service {

std::string deviceIdentifier();
// Replaces the answer (tests); an empty text restores the machine's own.
void setDeviceIdentifierOverride(const std::string& id);

// Lower-case hexadecimal MD5 of the bytes.
std::string md5Hex(const std::string& bytes);

}  // namespace service
