/*
 * Compares each argument with fixed option names and writes the matching reply to the caller's
 * stream, keeping no state between calls.
 */
#include "info_options.h"

#include <string_view>

#include "talonar/version.h"

namespace talonar::app {
namespace {

// Written out as it stands, so the text has to carry its own final newline.
const char kHelp[] =
    "Использование: talonar [--version | --help]\n"
    "\n"
    "Окно для чека, оставшегося открытым на фискальном регистраторе: определить,\n"
    "какой чек открыт и сколько по нему накоплено и оплачено, затем аннулировать\n"
    "его или оплатить остаток и закрыть.\n"
    "\n"
    "Окно предлагает порты COM1..COM8 и адаптеры USB, подключённые при его запуске.\n"
    "COMn — устройство из переменной окружения TALONAR_COMn, если она задана,\n"
    "иначе /dev/ttyS<n-1> (например, TALONAR_COM1=/dev/ttyUSB0 talonar).\n"
    "Порт и скорость неизвестны: talonar-cli find.\n"
    "\n"
    "TALONAR_TRACE=ФАЙЛ дописывает в ФАЙЛ протокол каждой команды, такой же, как\n"
    "протокол talonar-cli (например, TALONAR_TRACE=/tmp/talonar.trace talonar).\n"
    "\n"
    "  --version   показать версию и выйти\n"
    "  -h, --help  эта справка\n"
    "\n"
    "Подробно: man -L ru talonar; руководство техника:\n"
    "/usr/share/doc/talonar/guide-ru.md.\n";

}  // namespace

std::optional<int> AnswerInfoOption(int argc, char **argv, std::ostream &out) {
    // The first match in argument order ends the scan: "--help --version" prints only the help.
    // Comparison is exact, so "--version=1" falls through.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--version") {
            // Adjacent literals are joined at compile time, so TALONAR_VERSION must expand to a
            // string literal.
            out << "talonar " TALONAR_VERSION "\n";
            // An optional holding 0 still tests true, so main returns here instead of opening the
            // window.
            return 0;
        }
        if (arg == "--help" || arg == "-h") {
            out << kHelp;
            return 0;
        }
    }
    return std::nullopt;
}

}  // namespace talonar::app
