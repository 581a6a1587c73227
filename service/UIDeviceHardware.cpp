/*
 * Asks the kernel through uname for the machine and release names, and turns known machine
 * identifiers into model names.
 */
#include "service/UIDeviceHardware.h"

#include <sys/utsname.h>

#include <utility>

namespace service {

std::string UIDeviceHardware::platform() {
    utsname u{};
    // A failed call gives an empty string, which platformString() then returns unchanged because
    // no table key is empty.
    if (uname(&u) != 0) return {};
    return u.machine;
}

std::string UIDeviceHardware::platformString() {
    return platformString(platform());
}

std::string UIDeviceHardware::platformString(const std::string& id) {
    static const std::pair<const char*, const char*> kNames[] = {
        {"iPhone1,1", "iPhone 1G"},   {"iPhone1,2", "iPhone 3G"},   {"iPhone2,1", "iPhone 3GS"},
        {"iPhone3,1", "iPhone 4"},    {"iPod1,1", "iPod Touch 1G"}, {"iPod2,1", "iPod Touch 2G"},
        {"iPod3,1", "iPod Touch 3G"}, {"iPod4,1", "iPod Touch 4G"}, {"iPod5,1", "iPod Touch 5G"},
        {"iPad1,1", "iPad"},          {"i386", "iPhone Simulator"}, {"x86_64", "iPhone Simulator"},
    };
    // Matches whole identifiers only: "iPhone3,1" gives "iPhone 4", but "iPhone3,3" is not listed
    // and comes back as it is.
    for (const auto& [key, name] : kNames)
        if (id == key) return name;
    return id;
}

std::string UIDeviceHardware::systemVersion() {
    utsname u{};
    if (uname(&u) != 0) return {};
    return u.release;
}

}  // namespace service
