#include "core/journal.h"

#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <cstring>

#include "core/amount_text.h"
#include "core/journal_file.h"
#include "core/receipt_analysis.h"
#include "link/command_codes.h"

#ifdef _WIN32
#include <process.h>
#define TALONAR_PID _getpid
#else
#include <unistd.h>
#define TALONAR_PID getpid
#endif

namespace talonar::core {
namespace {

constexpr char kFileName[] = "journal.txt";
constexpr char kSeparator[] = "; ";
// The kinds of record.
constexpr char kKind[] = "запись";
constexpr char kSentKind[] = "отправлено";
constexpr char kOutcomeKind[] = "итог";
constexpr char kSettledKind[] = "урегулировано";
constexpr char kTornKind[] = "неполная запись пропущена";
// The fields.
constexpr char kId[] = "номер";
constexpr char kCommand[] = "команда";
constexpr char kDevice[] = "устройство";
constexpr char kSpeed[] = "скорость";
constexpr char kAccumulatedBefore[] = "накоплено до";
constexpr char kPaidBefore[] = "оплачено до";
constexpr char kAmount[] = "сумма";
constexpr char kLetter[] = "тип";
constexpr char kOutcome[] = "исход";
constexpr char kBy[] = "по";
// "2027-01-02 20:50:01"
constexpr std::size_t kTimeLength = 19;

std::string Now() {
    static std::mutex held;
    const std::lock_guard<std::mutex> lock(held);
    const std::time_t now = std::time(nullptr);
    char text[32] = {};
    if (const std::tm *local = std::localtime(&now)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", local);
    return text;
}

// A value on one line: what would end it or split it is written as %XX.
std::string Escaped(const std::string &value) {
    std::string out;
    for (char c : value) {
        if (c == ';' || c == '%' || c == '\n' || c == '\r') {
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned char>(c));
            out += code;
        } else {
            out += c;
        }
    }
    return out;
}

std::string Unescaped(const std::string &value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%' && i + 2 < value.size()) {
            out += static_cast<char>(std::strtol(value.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += value[i];
        }
    }
    return out;
}

bool LooksLikeTime(const std::string &text) {
    if (text.size() != kTimeLength) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool digit = c >= '0' && c <= '9';
        if (i == 4 || i == 7) {
            if (c != '-') return false;
        } else if (i == 10) {
            if (c != ' ') return false;
        } else if (i == 13 || i == 16) {
            if (c != ':') return false;
        } else if (!digit) {
            return false;
        }
    }
    return true;
}

struct Parsed {
    std::string time;
    std::map<std::string, std::string> fields;
    std::string Get(const char *key) const {
        const auto it = fields.find(key);
        return it == fields.end() ? std::string() : it->second;
    }
};

// A record line, or none for a line that is no record (torn).
std::optional<Parsed> Parse(const std::string &line) {
    Parsed parsed;
    std::size_t at = line.find(kSeparator);
    parsed.time = line.substr(0, at);
    if (!LooksLikeTime(parsed.time)) return std::nullopt;
    while (at != std::string::npos) {
        at += std::strlen(kSeparator);
        const std::size_t end = line.find(kSeparator, at);
        const std::string field = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
        const std::size_t eq = field.find('=');
        if (eq == std::string::npos) return std::nullopt;
        parsed.fields[field.substr(0, eq)] = Unescaped(field.substr(eq + 1));
        at = end;
    }
    if (parsed.Get(kKind).empty()) return std::nullopt;
    return parsed;
}

// The lines of the previous file, then the current one; the last line of
// each that has no end is torn.
std::vector<std::string> Lines(const std::string &path, const std::string &previous, int *torn) {
    std::vector<std::string> lines;
    for (const std::string &file : {previous, path}) {
        const std::string text = journal_file::ReadWhole(file);
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            if (end == std::string::npos) {
                if (torn != nullptr) ++*torn;
                break;
            }
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
    }
    return lines;
}

std::optional<std::int64_t> Kopecks(const std::string &text) {
    if (text.empty()) return std::nullopt;
    std::string digits;
    for (char c : text)
        if (c != '.') digits += c;
    return KopeckField(digits);
}

}  // namespace

bool Journal::Open(std::string *problem, Access access) {
    int code = 0;
    const std::string folder = journal_file::Folder(&code);
    if (folder.empty()) {
        *problem = std::string("нет папки журнала: ") + journal_file::ErrorText(code);
        return false;
    }
    return OpenIn(folder, problem, access);
}

bool Journal::OpenIn(const std::string &folder, std::string *problem, Access access) {
    const std::string path = folder + journal_file::Separator() + kFileName;
    if (access == Access::Read) {
        path_ = path;
        return true;
    }
    // A power cut may have left the last line unfinished: it is closed off
    // so that the next record starts a line of its own.
    int code = 0;
    if (const auto last = journal_file::LastByte(path); last && *last != '\n') {
        std::string note(1, '\n');
        note += Now();
        note += std::string(kSeparator) + kKind + "=" + kTornKind + "\n";
        if (!journal_file::AppendDurably(path, note, &code)) {
            *problem = path + ": " + journal_file::ErrorText(code);
            return false;
        }
    }
    path_ = path;
    // A program that will write starts here; the note also proves it can.
    Note("запуск", {});
    if (writeError_ != 0) {
        *problem = path + ": " + journal_file::ErrorText(writeError_);
        path_.clear();
        return false;
    }
    return true;
}

bool Journal::Append(const std::string &kind, const std::vector<std::pair<std::string, std::string>> &fields,
                     int *systemCode) {
    if (path_.empty()) {
        *systemCode = ENOENT;
        return false;
    }
    if (journal_file::SizeOf(path_) > kMaxBytes) journal_file::Replace(path_, PreviousPath());
    std::string line = Now() + kSeparator + kKind + "=" + kind;
    for (const auto &[key, value] : fields) line += kSeparator + key + "=" + Escaped(value);
    line += '\n';
    return journal_file::AppendDurably(path_, line, systemCode);
}

std::optional<std::string> Journal::Sent(const Sending &sending, std::string *problem) {
    const std::string id = Now().substr(0, 10) + "-" + std::to_string(TALONAR_PID()) + "-" + std::to_string(++counter_) +
                           "-" + std::to_string(std::time(nullptr) % 100000);
    std::vector<std::pair<std::string, std::string>> fields = {
        {kId, id},
        {kCommand, std::to_string(sending.command)},
        {kDevice, sending.device},
        {kSpeed, std::to_string(sending.speed)},
    };
    if (sending.command == link::CodeReceiptTotal) {
        fields.push_back({kAmount, KopecksText(sending.kopecks)});
        fields.push_back({kLetter, std::string(1, sending.letter != 0 ? sending.letter : 'P')});
        if (sending.before) {
            fields.push_back({kAccumulatedBefore, KopecksText(sending.before->accumulated)});
            fields.push_back({kPaidBefore, KopecksText(sending.before->paid)});
        }
    }
    int code = 0;
    if (!Append(kSentKind, fields, &code)) {
        writeError_ = code;
        *problem = (path_.empty() ? std::string("журнал не открыт") : path_ + ": " + journal_file::ErrorText(code));
        return std::nullopt;
    }
    return id;
}

void Journal::Outcome(const std::string &id, const std::string &outcome, const char *by) {
    int code = 0;
    if (!Append(kOutcomeKind, {{kId, id}, {kOutcome, outcome}, {kBy, by}}, &code)) writeError_ = code;
}

void Journal::Note(const char *kind, const std::vector<std::pair<std::string, std::string>> &fields) {
    int code = 0;
    if (!Append(kind, fields, &code)) writeError_ = code;
}

std::vector<Journal::Pending> Journal::PendingOn(const std::string &device) const {
    std::vector<Pending> pending;
    if (path_.empty()) return pending;
    for (const std::string &line : Lines(path_, PreviousPath(), nullptr)) {
        const auto record = Parse(line);
        if (!record) continue;
        const std::string kind = record->Get(kKind), id = record->Get(kId);
        if (kind == kSentKind && record->Get(kDevice) == device) {
            Pending p;
            p.id = id;
            p.sentAt = record->time;
            p.command = std::atoi(record->Get(kCommand).c_str());
            p.kopecks = Kopecks(record->Get(kAmount)).value_or(0);
            const std::string letter = record->Get(kLetter);
            p.letter = letter.empty() ? 0 : letter[0];
            const auto accumulated = Kopecks(record->Get(kAccumulatedBefore));
            const auto paid = Kopecks(record->Get(kPaidBefore));
            if (accumulated && paid) p.before = Totals{*accumulated, *paid};
            pending.push_back(std::move(p));
            continue;
        }
        const bool known = kind == kOutcomeKind ? record->Get(kOutcome) != journal_outcome::kUnknown
                                                : kind == kSettledKind;
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            if (it->id != id) continue;
            if (known)
                pending.erase(it);
            else
                it->outcome = record->Get(kOutcome);
            break;
        }
    }
    return pending;
}

std::vector<std::string> Journal::Last(std::size_t count, int *torn) const {
    *torn = 0;
    std::vector<std::string> lines = Lines(path_, PreviousPath(), torn);
    std::vector<std::string> records;
    for (const std::string &line : lines) {
        if (Parse(line))
            records.push_back(line);
        else if (!line.empty())
            ++*torn;
    }
    if (records.size() > count) records.erase(records.begin(), records.end() - static_cast<std::ptrdiff_t>(count));
    return records;
}

Journaled JournalBefore(Exchange &exchange, Journal::Sending sending) {
    Journaled journaled;
    Journal *journal = exchange.JournalInUse();
    if (journal == nullptr) return journaled;
    sending.device = exchange.Device();
    sending.speed = exchange.Speed();
    const auto id = journal->Sent(sending, &journaled.problem);
    journaled.ok = id.has_value();
    journaled.id = id.value_or("");
    return journaled;
}

void JournalAfter(Exchange &exchange, const Journaled &journaled, const std::string &outcome, const char *by) {
    if (Journal *journal = exchange.JournalInUse(); journal != nullptr && !journaled.id.empty())
        journal->Outcome(journaled.id, outcome, by);
}

namespace {

// Each settled outcome: its JSON name and the journal's word for it.
struct SettledNames {
    SettledOutcome outcome;
    const char *name;
    const char *recorded;
};
constexpr SettledNames kSettledNames[] = {
    {SettledOutcome::Confirmed, "confirmed", journal_outcome::kPaid},
    {SettledOutcome::NotPaid, "not_paid", journal_outcome::kNotPaid},
    {SettledOutcome::Done, "done", journal_outcome::kDone},
    {SettledOutcome::Refused, "refused", journal_outcome::kRefused},
    {SettledOutcome::Unknown, "unknown", journal_outcome::kUnknown},
};

const SettledNames &NamesOf(SettledOutcome outcome) {
    for (const SettledNames &names : kSettledNames)
        if (names.outcome == outcome) return names;
    return kSettledNames[std::size(kSettledNames) - 1];
}

}  // namespace

const char *SettledOutcomeName(SettledOutcome outcome) { return NamesOf(outcome).name; }

std::vector<Settled> SettlePending(Journal &journal, const std::string &device, const Amounts &amounts,
                                   std::optional<std::uint32_t> receiptFlags) {
    std::vector<Settled> settled;
    for (const Journal::Pending &pending : journal.PendingOn(device)) {
        Settled s{pending};
        if (pending.command == link::CodeReceiptTotal) {
            const auto after = amounts.Whole();
            if (pending.before && after && after->accumulated == pending.before->accumulated) {
                if (after->paid - pending.before->paid == pending.kopecks)
                    s.outcome = SettledOutcome::Confirmed;
                else if (after->paid == pending.before->paid && !amounts.transactionClosed)
                    s.outcome = SettledOutcome::NotPaid;
            }
        } else if (receiptFlags) {
            const bool open = pending.command == link::CodeCloseNonFiscalReceipt
                                  ? ServiceReceiptOpen(*receiptFlags)
                                  : FiscalKindOf(*receiptFlags) != ReceiptKind::None;
            s.outcome = open ? SettledOutcome::Refused : SettledOutcome::Done;
        }
        if (s.Known())
            journal.Note(kSettledKind,
                         {{kId, pending.id}, {kOutcome, NamesOf(s.outcome).recorded}, {kBy, journal_by::kAnalysis}});
        settled.push_back(std::move(s));
    }
    return settled;
}

}  // namespace talonar::core
