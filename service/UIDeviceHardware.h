#pragma once
// Names the machine for the device report.

#include <string>

namespace service {

class UIDeviceHardware {
  public:
    // The machine identifier ("hw.machine": the kernel's machine name).
    static std::string platform();
    // The model name for the identifier; unknown identifiers stand as they are.
    static std::string platformString();
    static std::string platformString(const std::string& identifier);
    // The operating system's version text.
    static std::string systemVersion();
};

}  // namespace service
