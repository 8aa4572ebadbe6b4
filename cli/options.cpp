/*
 * Turns the arguments into Options, or into one usage error. A single pass reads them from left to
 * right and stops at the first mistake; checks that options suit the command run after the loop,
 * because a command may follow its options, as in "--close pay". Short and long spellings share
 * one name for spotting repeats, and speeds are matched against KnownSpeeds, whose list is built
 * once and kept for the whole run.
 */
#include "options.h"

#include <set>

#include "core/payment_amount.h"
#include "core/texts.h"

namespace talonar::cli {
namespace {

// Compares text, not numbers: with 9600 in the list, "9600" matches, while "09600", "+9600" and an
// empty string give nothing.
std::optional<std::uint32_t> ParseSpeed(const std::string &text) {
    for (std::uint32_t speed : KnownSpeeds())
        if (text == std::to_string(speed)) return speed;
    return std::nullopt;
}

// Empty items are kept: "COM1,,COM2" gives three items, "COM1," two and "" one. The callers depend
// on this to refuse stray commas and to run their check at least once.
std::vector<std::string> SplitList(const std::string &text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // With no comma left, comma is npos and the count is far larger than the rest of the text;
        // substr then stops at the end.
        items.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return items;
}

}  // namespace

const std::vector<std::uint32_t> &KnownSpeeds() {
    // The window's default first: find tries it before the rest.
    static const std::vector<std::uint32_t> speeds = [] {
        const auto list = core::texts::Speeds();
        // The default goes in first and the loop skips its baud, so it is not listed twice. A list
        // of 9600, 19200, 57600 with item 1 as the default becomes 19200, 9600, 57600.
        std::vector<std::uint32_t> out{list[core::texts::kDefaultSpeedItem].baud};
        for (const core::texts::Speed &speed : list)
            if (speed.baud != out.front()) out.push_back(speed.baud);
        return out;
    }();
    return speeds;
}

Parsed ParseArguments(const std::vector<std::string> &args) {
    Parsed result;
    Options &o = result.options;
    // Returns a copy of result with the message set. The options read so far stay in it, so a
    // caller has to look at error before using them.
    auto fail = [&](std::string message) {
        result.error = std::move(message);
        return result;
    };
    bool typeGiven = false;
    // Options seen, by their long names: one given twice is a mistake
    // (the last one winning would pay what nobody checked).
    std::set<std::string> seen;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::optional<std::string> inlineValue;
        if (arg.rfind("--", 0) == 0) {
            // The first "=" splits, so "--trace=a=b" gives the value "a=b". Short options are not
            // split: "-p=COM1" ends up as an unknown option.
            if (const std::size_t eq = arg.find('='); eq != std::string::npos) {
                inlineValue = arg.substr(eq + 1);
                arg.resize(eq);
            }
        }
        // Values never get here, since value() steps over them. "-p COM1 --port=COM2" is caught
        // because both are stored as "--port"; a lone "-" is left for the unknown option branch.
        if (arg.size() > 1 && arg[0] == '-') {
            const std::string name = arg == "-p" ? "--port" : arg == "-s" ? "--speed" : arg == "-h" ? "--help" : arg;
            if (!seen.insert(name).second) return fail("параметр " + name + " указан дважды");
        }
        // Tells an absent value from an empty one, as value() returns an empty string for both.
        bool missing = false;
        auto value = [&]() -> std::string {
            if (inlineValue) return *inlineValue;
            if (i + 1 >= args.size()) {
                missing = true;
                return {};
            }
            // Moving i here keeps the loop from reading the value again as a command or an option.
            return args[++i];
        };
        // Part of the branch condition on purpose: "--json=1" fails it and drops through to the
        // unknown option error.
        auto takesNoValue = [&] { return !inlineValue.has_value(); };

        if (arg == "-h" || arg == "--help") {
            o.help = true;
        } else if (arg == "--version") {
            o.version = true;
        } else if (arg == "--json" && takesNoValue()) {
            o.json = true;
        } else if (arg == "-p" || arg == "--port") {
            o.port = value();
            if (missing || o.port.empty()) return fail("не указан порт: " + arg + " COM1..COM8 или путь устройства");
            o.portGiven = true;
        } else if (arg == "-s" || arg == "--speed") {
            const std::string text = value();
            const auto speed = ParseSpeed(text);
            if (missing || !speed)
                return fail("неверная скорость \"" + text + "\": 9600, 19200, 57600 или 115200");
            o.speed = *speed;
            o.speedGiven = true;
        } else if (arg == "--trace") {
            o.tracePath = value();
            if (missing || o.tracePath.empty()) return fail("не указан файл протокола: --trace ФАЙЛ");
        } else if (arg == "--type") {
            const std::string text = value();
            o.paymentType = core::PaymentTypeNamed(text);
            if (missing || o.paymentType == nullptr)
                return fail("неверный тип оплаты \"" + text + "\": cash, cheque, credit или card");
            typeGiven = true;
        } else if (arg == "--amount") {
            const std::string text = value();
            const core::PaymentAmount amount = core::ReadPaymentAmount(text);
            if (missing || amount.problem != core::AmountProblem::None)
                return fail(core::texts::AmountRefused(text, amount.problem));
            o.amount = amount.kopecks;
            o.amountText = text;
        } else if (arg == "-n") {
            const std::string text = value();
            // At most six digits, so stoul can neither throw nor overflow. "007" is read as 7, and
            // "000" passes here but is refused as zero below.
            const bool digits = !text.empty() && text.size() < 7 && text.find_first_not_of("0123456789") == std::string::npos;
            if (missing || !digits || std::stoul(text) == 0) return fail("неверное число записей \"" + text + "\": -n ЧИСЛО");
            o.journalCount = std::stoul(text);
            o.journalCountGiven = true;
        } else if (arg == "--close" && takesNoValue()) {
            o.close = true;
        } else if (arg == "--ports") {
            const std::string text = value();
            // A missing value arrives as "", which splits into one empty item, so the loop below
            // still runs and reports it.
            o.findPorts = SplitList(text);
            for (const std::string &port : o.findPorts)
                if (missing || port.empty()) return fail("неверный список портов \"" + text + "\"");
        } else if (arg == "--speeds") {
            const std::string text = value();
            o.findSpeeds.clear();
            for (const std::string &item : SplitList(text)) {
                const auto speed = ParseSpeed(item);
                if (missing || !speed)
                    return fail("неверный список скоростей \"" + text + "\": 9600, 19200, 57600, 115200");
                o.findSpeeds.push_back(*speed);
            }
        } else if (!arg.empty() && arg[0] == '-') {
            // No value was taken on this path, so args[i] is still the argument as typed, with any
            // "=value" part that arg has lost.
            return fail("неизвестный параметр \"" + args[i] + "\"");
        } else if (o.command == Command::None) {
            if (arg == "status") o.command = Command::Status;
            else if (arg == "cancel") o.command = Command::Cancel;
            else if (arg == "pay") o.command = Command::Pay;
            else if (arg == "close") o.command = Command::Close;
            else if (arg == "find") o.command = Command::Find;
            else if (arg == "journal") o.command = Command::Journal;
            else return fail("неизвестная команда \"" + arg + "\": status, cancel, pay, close, find или journal");
        } else {
            return fail("лишний аргумент \"" + arg + "\"");
        }
    }
    // Help and version need no command and skip the checks below, but a mistake met in the loop
    // has already been returned.
    if (o.help || o.version) return result;
    if (o.command == Command::None) return fail("не указана команда: status, cancel, pay, close, find или journal");
    // typeGiven is needed because paymentType points at a default from the start and cannot show
    // whether --type was typed.
    if (o.command != Command::Pay && (typeGiven || o.amount || o.close))
        return fail("--type, --amount и --close относятся только к команде pay");
    if (o.command != Command::Journal && o.journalCountGiven) return fail("-n относится только к команде journal");
    // An empty list means the option was not given: an accepted --ports or --speeds leaves at
    // least one item.
    if (o.command != Command::Find && (!o.findPorts.empty() || !o.findSpeeds.empty()))
        return fail("--ports и --speeds относятся только к команде find");
    // One port and a list of them, or one speed and a list, leave find's
    // search ambiguous.
    if (o.portGiven && !o.findPorts.empty())
        return fail("-p/--port и --ports не указываются вместе: один порт или список через запятую");
    if (o.speedGiven && !o.findSpeeds.empty())
        return fail("-s/--speed и --speeds не указываются вместе: одна скорость или список через запятую");
    return result;
}

}  // namespace talonar::cli
