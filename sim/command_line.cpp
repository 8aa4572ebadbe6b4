/*
 * Turns the simulator's arguments into a CommandLine and writes the text of --help.
 * ParseCommandLine walks the arguments once, left to right, and hands each value to a small reader
 * that checks its form and range; a bad one leaves as a UsageError whose Russian text names the
 * option. Order matters for faults: a fault option appends a rule, and the options that narrow it
 * change the rule appended last. The parser and the help both go through the rows of Faults() and
 * share the default speed and the speed list, so what is accepted and what is described stay
 * together.
 */
#include "sim/command_line.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>

#include "core/payment_amount.h"
#include "core/ports_simulator.h"
#include "core/texts.h"
#include "link/line_speeds.h"
#include "sim/registrar.h"

namespace talonar::sim {

namespace {

// Longest pause or stream a fault option takes: ten minutes.
constexpr long kMaxMillis = 600000;
// Upper limit of --times and --skip, small enough for the cast from long to int.
constexpr long kMaxCount = 1000000;
// Where --help starts an option's text, and how wide its lines are.
constexpr std::size_t kTextColumn = 27;
// Leaves 79 - 27 = 52 characters for an option's text.
constexpr std::size_t kLineWidth = 79;

// How an amount is written, for the help and its errors.
constexpr char kAmountForms[] = "123.45, 123,45 или 100";

// The parser's starting speed and the default named in the help both come from here.
std::uint32_t DefaultSpeed() { return core::texts::Speeds()[core::texts::kDefaultSpeedItem].baud; }

std::string Quoted(const std::string &text) { return "«" + text + "»"; }

// The whole text must be one decimal number within min and max, both included. "5x" fails because
// strtol stops before the end; an empty text is refused first, since strtol would give 0 with
// nothing left over.
std::optional<long> ParseLong(const std::string &text, long min, long max) {
    if (text.empty()) return std::nullopt;
    char *end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would refuse
    // a good number.
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < min || v > max) return std::nullopt;
    return v;
}

// Digits pair up into bytes, and a comma, space or colon ends a byte early: "AA55" gives AA 55,
// "1,2" gives 01 02, "ABC" gives AB 0C. Another character, or a text without a digit, gives
// nothing.
std::optional<std::vector<std::uint8_t>> ParseHex(const std::string &text) {
    std::vector<std::uint8_t> out;
    // The first digit of a byte still waiting for its second; -1 when none waits.
    int nibble = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else if (c == ',' || c == ' ' || c == ':') {
            // A lone digit before a separator is a whole byte. Separators in a row add nothing,
            // because none is waiting after the first.
            if (nibble >= 0) out.push_back(static_cast<std::uint8_t>(nibble));
            nibble = -1;
            continue;
        } else {
            return std::nullopt;
        }
        if (nibble < 0) {
            nibble = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(nibble * 16 + v));
            nibble = -1;
        }
    }
    // An odd digit at the end has no separator behind it to store it.
    if (nibble >= 0) out.push_back(static_cast<std::uint8_t>(nibble));
    if (out.empty()) return std::nullopt;
    return out;
}

// An amount in rubles with kopecks, read as the window reads a payment, in
// kopecks; zero too when `zero` (the payment reading refuses it).
long ParseRubles(const std::string &option, const std::string &text, bool zero) {
    const core::PaymentAmount amount = core::ReadPaymentAmount(text);
    // The reading tells zero and below alike: a sign in front is below.
    const std::size_t first = text.find_first_not_of(' ');
    // With `zero` set, "0" is let through but "-0" is not, when the reading reports both as not
    // above zero.
    const bool negative = first != std::string::npos && text[first] == '-';
    std::string why;
    switch (amount.problem) {
    case core::AmountProblem::None:
        return static_cast<long>(amount.kopecks);
    case core::AmountProblem::NotAboveZero:
        if (zero && !negative) return 0;
        why = zero ? "сумма не бывает отрицательной" : "сумма должна быть больше нуля";
        break;
    case core::AmountProblem::FractionOfKopeck:
        why = "долей копейки не бывает";
        break;
    case core::AmountProblem::TooLong:
        why = "слишком большая сумма";
        break;
    default:
        why = "это не сумма";
        break;
    }
    // Reached by refused amounts alone: a good one and an allowed zero have returned from the
    // switch.
    throw UsageError(option + " " + Quoted(text) + ": " + why + "; нужны рубли с копейками, например " + kAmountForms);
}

std::string SpeedList() {
    std::string list;
    for (const std::uint32_t speed : serial::LineSpeeds) list += (list.empty() ? "" : ", ") + std::to_string(speed);
    return list;
}

// The leading space is part of the text, because the help appends it directly to the option's
// name; an option without a value gets nothing appended.
const char *Placeholder(FaultValue value) {
    switch (value) {
    case FaultValue::None: return "";
    case FaultValue::Status: return " B0,B1,B2,B3,B4,B5";
    case FaultValue::Pieces: return " КУСОК:ПАУЗА_МС";
    case FaultValue::Bytes: return " БАЙТЫ";
    case FaultValue::Millis: return " МС";
    case FaultValue::Amount: return " СУММА";
    case FaultValue::Text: return " ТЕКСТ";
    }
    return "";
}

// Reads the option's value into the rule.
void ReadFaultValue(const FaultRow &row, const std::string &v, FaultRule &rule) {
    // Each case writes only the fields its form of value carries, and only after the value has
    // passed its checks, so a throw leaves the rule as it was.
    const std::string option = row.option;
    switch (row.value) {
    case FaultValue::None:
        return;
    case FaultValue::Status: {
        // The count must equal the size of rule.status, as the copy below does not check it.
        // "0,0,0,0,0,0" is six bytes; "000000" pairs up into three and is refused.
        const auto bytes = ParseHex(v);
        if (!bytes || bytes->size() != rule.status.size())
            throw UsageError(option + ": нужны шесть байтов hex B0,B1,B2,B3,B4,B5, а не " + Quoted(v));
        std::copy(bytes->begin(), bytes->end(), rule.status.begin());
        return;
    }
    case FaultValue::Pieces: {
        // Splits at the first colon: "3:50" is pieces of 3 with a pause of 50 ms. A second colon
        // stays in the pause and fails there. A pause may be 0, a piece may not.
        const auto colon = v.find(':');
        const auto piece = colon == std::string::npos ? std::nullopt : ParseLong(v.substr(0, colon), 1, 1000);
        const auto pause = colon == std::string::npos ? std::nullopt : ParseLong(v.substr(colon + 1), 0, kMaxMillis);
        if (!piece || !pause)
            throw UsageError(option + ": нужно КУСОК:ПАУЗА_МС, например 3:50, а не " + Quoted(v));
        rule.pieceSize = static_cast<int>(*piece);
        rule.pauseMs = static_cast<int>(*pause);
        return;
    }
    case FaultValue::Bytes: {
        const auto bytes = ParseHex(v);
        if (!bytes) throw UsageError(option + ": нужны байты hex, например AA55, а не " + Quoted(v));
        rule.bytes = *bytes;
        return;
    }
    case FaultValue::Millis: {
        const auto ms = ParseLong(v, 0, kMaxMillis);
        if (!ms)
            throw UsageError(option + ": нужно число миллисекунд от 0 до " + std::to_string(kMaxMillis) + ", а не " +
                             Quoted(v));
        rule.pauseMs = static_cast<int>(*ms);
        return;
    }
    case FaultValue::Amount:
        // Zero is refused here, unlike for --paid and --accumulated.
        rule.amount = ParseRubles(option, v, false);
        return;
    case FaultValue::Text:
        if (v.size() > static_cast<std::size_t>(kMaxAnswerData))
            throw UsageError(option + ": текст не длиннее " + std::to_string(kMaxAnswerData) + " символов, а не " +
                             std::to_string(v.size()));
        rule.data = v;
        return;
    }
}

// Null means the argument is no fault option, and the parser goes on to its other names. The
// result points into the table of Faults().
const FaultRow *FaultOption(const std::string &option) {
    for (const FaultRow &row : Faults())
        if (option == row.option) return &row;
    return nullptr;
}

// `what` completes the Russian "нужен ...", so it has to begin with a masculine noun in the
// nominative.
long Count(const std::string &option, const std::string &v, long min, long max, const char *what) {
    const auto n = ParseLong(v, min, max);
    if (!n) throw UsageError(option + ": нужен " + what + ", а не " + Quoted(v));
    return *n;
}

// Characters, not bytes, of UTF-8 text.
std::size_t Width(const std::string &text) {
    // Bytes of the form 10xxxxxx continue a character and are not counted. "МС" is four bytes but
    // width 2; padding by size() would push the Russian text out of its column.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// One option of the help: the option with its value, then its text from
// kTextColumn on, wrapped at kLineWidth (on a line of its own below a long
// option).
std::string Entry(const std::string &option, const std::string &text) {
    std::string out = "  " + option;
    std::size_t column = 2 + Width(option);
    // At least one space must part the option from its text. A width of 24 ends at column 26 and
    // fits; 25 ends at 27 and sends the text to the next line. This also keeps the unsigned
    // subtraction in flush from going below zero.
    if (column + 1 > kTextColumn) {
        out += "\n";
        column = 0;
    }
    std::string line;
    // Pads from wherever the output stands: behind the option the first time, from column 0 on
    // later lines.
    auto flush = [&] {
        out += std::string(kTextColumn - column, ' ') + line + "\n";
        column = 0;
        line.clear();
    };
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t to = text.find(' ', from);
        if (to == std::string::npos) to = text.size();
        const std::string word = text.substr(from, to - from);
        // The 1 is the space that joins the word. After 45 characters a word of 6 still fits (27 +
        // 45 + 1 + 6 = 79), one of 7 does not. An empty line takes a word of whatever length, so a
        // long one runs over the width uncut.
        if (!line.empty() && kTextColumn + Width(line) + 1 + Width(word) > kLineWidth) flush();
        line += (line.empty() ? "" : " ") + word;
        from = to + 1;
    }
    // The loop leaves its last line unwritten.
    flush();
    return out;
}

}  // namespace

// A repeated setting takes its last value, while faults add up in the order given. The first bad
// argument throws, so --help helps only when everything before it was good.
CommandLine ParseCommandLine(const std::vector<std::string> &args) {
    CommandLine line;
    line.options.onlySpeed = DefaultSpeed();
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        // Moves the loop's index past the value, so the value is not read as an option; even
        // "--quiet" after --record is taken as a file name. `a` was bound before the move and
        // still names the option in the error.
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) throw UsageError("параметру " + a + " нужно значение");
            return args[++i];
        };
        // The reference points into line.faults and holds only until the next fault is appended;
        // each branch uses it at once.
        auto lastFault = [&]() -> FaultRule & {
            if (line.faults.empty()) throw UsageError(a + " указывается после неисправности, к которой относится");
            return line.faults.back();
        };
        if (a == "--help" || a == "-h") {
            line.then = CommandLine::Then::Help;
            return line;
        } else if (a == "--version") {
            line.then = CommandLine::Then::Version;
            return line;
        } else if (const FaultRow *row = FaultOption(a)) {
            FaultRule rule;
            rule.kind = row->kind;
            // An option without a value must not call value(), which would swallow the next
            // argument.
            if (row->value != FaultValue::None) ReadFaultValue(*row, value(), rule);
            line.faults.push_back(std::move(rule));
        } else if (a == "--for-command") {
            // The value is taken before the fault is looked up, so with both missing the error is
            // about the value.
            const std::string v = value();
            lastFault().command = static_cast<int>(Count(a, v, 1, 255, "код команды от 1 до 255"));
        } else if (a == "--times" || a == "--skip") {
            const std::string v = value();
            // Both counts start at 1: skipping nothing is had by leaving --skip out, not by giving
            // 0.
            FaultRule &rule = lastFault();
            (a == "--times" ? rule.times : rule.skip) = static_cast<int>(Count(a, v, 1, kMaxCount, "счёт больше нуля"));
        } else if (a == "--receipt") {
            const std::string v = value();
            const auto r = ReceiptFromName(v);
            if (!r) throw UsageError("--receipt: неизвестный чек " + Quoted(v) + " (none, service, fiscal или refund)");
            line.options.receipt = *r;
        } else if (a == "--accumulated" || a == "--paid") {
            const std::string v = value();
            (a == "--paid" ? line.options.paid : line.options.accumulated) = ParseRubles(a, v, true);
        } else if (a == "--close-on-full-payment") {
            line.options.closeOnFullPayment = true;
        } else if (a == "--speed") {
            const std::string v = value();
            // The last entry of LineSpeeds serves as the upper bound, so the table must stay in
            // rising order. The range keeps the cast to 32 bits exact; IsLineSpeed then decides
            // whether the speed is in the list.
            const auto baud = ParseLong(v, 1, serial::LineSpeeds[std::size(serial::LineSpeeds) - 1]);
            if (!baud || !serial::IsLineSpeed(static_cast<std::uint32_t>(*baud)))
                throw UsageError("--speed: нужна скорость из списка " + SpeedList() + ", а не " + Quoted(v));
            line.options.onlySpeed = static_cast<std::uint32_t>(*baud);
        } else if (a == "--record") {
            line.options.recordPath = value();
        } else if (a == "--path-file") {
            line.pathFile = value();
        } else if (a == "--own-terminal") {
            line.options.ownTerminal = true;
        } else if (a == "--quiet") {
            line.quiet = true;
        } else {
            // Names are compared whole, so "--speed=9600" ends here as well: an option and its
            // value are two arguments.
            throw UsageError("неизвестный параметр " + Quoted(a));
        }
    }
    return line;
}

std::string HelpText() {
    const std::string speed = std::to_string(DefaultSpeed());
    // The lines of this block are broken by hand; only texts passed to Entry are wrapped.
    std::string help =
        "Использование: talonar-sim [ПАРАМЕТРЫ]\n"
        "\n"
        "Имитатор фискального регистратора на псевдотерминале: чтобы попробовать\n"
        "утилиту и поупражняться в разборе чеков и сбоев без оборудования.\n"
        "Первой строкой печатает устройство, которое служит последовательным\n"
        "портом, например /dev/pts/5; его можно назначить порту COM1:\n"
        "  export TALONAR_COM1=/dev/pts/5\n"
        "Пока имитатор работает, окно talonar (и запущенное из меню) и\n"
        "talonar-cli find видят его в списке портов: «pts/5: " +
        std::string(core::simulator_port::kDescription) +
        "».\n"
        "Работает, пока его не прервут (Ctrl+C, SIGINT или SIGTERM).\n"
        "\n"
        "Суммы указываются в рублях с копейками, как в окне:\n  " + std::string(kAmountForms) + " (= 100.00).\n"
        "\n"
        "Чек на регистраторе при запуске:\n";
    help += Entry("--receipt none|service|fiscal|refund",
                  "открытый чек: нет (none, по умолчанию), нефискальный (service), фискальный (fiscal) или "
                  "возвратный (refund)");
    help += Entry("--accumulated СУММА", "сумма, накопленная по чеку (по умолчанию 0)");
    help += Entry("--paid СУММА", "сумма, оплаченная по чеку (по умолчанию 0)");
    help += Entry("--close-on-full-payment",
                  "оплата (команда 53), которая доводит оплаченную сумму до накопленной, сразу закрывает "
                  "фискальный или возвратный чек, как у некоторых регистраторов (оплата с клавиатуры "
                  "регистратора тоже)");
    help += "\nЛиния:\n";
    help += Entry("--speed БОД",
                  "скорость, на которой отвечает регистратор: " + SpeedList() + "; по умолчанию " + speed +
                      ", как в окне. Если порт открыт на другой скорости, регистратор не понимает запрос и "
                      "команду не выполняет, а в ответ приходят искажённые байты (или ничего, если он "
                      "молчит), как у настоящего");
    help += Entry("--record ФАЙЛ",
                  "дописывать в ФАЙЛ каждый запрос (\"request\" и его байты hex) и всё, что ушло в линию "
                  "(\"reply\" и байты)");
    help += "\nНеисправности (проверяются в порядке указания; к команде применяется\nпервая подходящая):\n";
    // A new row in Faults() shows up here and in the parser by itself. A new form of value also
    // needs its case in Placeholder and ReadFaultValue.
    for (const FaultRow &row : Faults())
        help += Entry(std::string(row.option) + Placeholder(row.value),
                      std::string(row.help) + (row.takesEffect ? "; команда выполняется" : "; команда не выполняется"));
    help += "  После неисправности:\n";
    help += Entry("--for-command N", "неисправность только для команды с кодом N (по умолчанию для всех)");
    help += Entry("--times N", "неисправность только для N ответов (по умолчанию для всех)");
    help += Entry("--skip N", "первые N ответов, к которым она относится, пропустить без неё (по умолчанию 0)");
    help += "\nПрочее:\n";
    help += Entry("--path-file ФАЙЛ", "записать путь устройства в ФАЙЛ, когда имитатор готов");
    help += Entry("--own-terminal",
                  "сделать псевдотерминал управляющим терминалом своего сеанса имитатора; нужно, когда Wine "
                  "открывает его как COM-порт (сервер Wine открывает его без O_NOCTTY и иначе потом получил "
                  "бы разрыв линии)");
    help += Entry("--quiet", "не писать в stderr строку на каждый запрос");
    help += Entry("--version", "показать версию и выйти");
    help += Entry("--help", "эта справка");
    // Plain text that nothing checks against the parser: a renamed option must be changed here
    // too. The narrowing options stand behind their fault, as lastFault requires.
    help +=
        "\n"
        "Пример: открыт фискальный чек на 123.45, оплачено 50.00, ответ на первую\n"
        "оплату (команда 53) теряется в линии:\n"
        "  talonar-sim --receipt fiscal --accumulated 123.45 --paid 50.00 \\\n"
        "      --mute --for-command 53 --times 1\n";
    return help;
}

}  // namespace talonar::sim
