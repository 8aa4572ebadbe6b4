// Windows: a COM port has no owner or group to name.
#include "core/port_diagnosis_system.h"

namespace talonar::core::port_system {

Access AccessOf(const std::string &) { return {}; }

const char *ComVariable() { return "%TALONAR_COMn%"; }

}  // namespace talonar::core::port_system
