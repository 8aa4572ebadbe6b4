#include "ports.h"

#include "core/port_diagnosis_system.h"

namespace talonar::cli {

const PortHelp &SystemPortHelp() {
    // The COM3 device as JSON writes it, backslashes escaped.
    static const PortHelp help{"прочих COM-портах системы", "\\\\.\\COMn", "\\\\.\\COM12",
                               "\\\\\\\\.\\\\COM3", core::port_system::ComVariable(),
                               "%LOCALAPPDATA%\\Talonar\\journal.txt",
                               "doc\\guide-ru.html в папке программы (меню Пуск: \"Руководство техника\")"};
    return help;
}

}  // namespace talonar::cli
