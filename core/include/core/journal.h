// The journal of operations: every command that changes a receipt is
// written to this user's journal, on disk, before its frame goes out, and
// its outcome as soon as it is known; connects and analyses are noted too.
// Plain UTF-8 text, one record a line, that a technician reads in any
// editor; records of two programs never mix (one write each). The next
// program that reads the same device's amounts settles what no program
// learned (SettlePending).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/exchange.h"
#include "core/steps.h"

namespace talonar::core {

class Journal {
public:
    // The journal is kept to about this size, and one previous file.
    static constexpr std::uint64_t kMaxBytes = 1024 * 1024;

    // Read: only to read it (nothing is written, a missing one reads empty).
    enum class Access { Write, Read };
    // Opens this user's journal (journal_file::Folder()). False, with the
    // reason in `problem`, when it cannot be written.
    bool Open(std::string *problem, Access access = Access::Write);
    // The same in `folder` (created by the caller).
    bool OpenIn(const std::string &folder, std::string *problem, Access access = Access::Write);
    bool IsOpen() const { return !path_.empty(); }
    // The journal file; empty before a good Open.
    const std::string &Path() const { return path_; }
    // The previous file the journal rolled over into.
    std::string PreviousPath() const { return path_.empty() ? std::string() : path_ + ".1"; }

    // A command that is about to change a receipt.
    struct Sending {
        std::int32_t command = 0;
        std::string device;
        std::uint32_t speed = 0;
        std::optional<Totals> before;  // a payment's reference
        std::int64_t kopecks = 0;      // a payment's amount
        char letter = 0;               // a payment's letter
    };
    // Records `sending` on disk; its number, or none with `problem` when it
    // could not be written (then nothing may be sent).
    std::optional<std::string> Sent(const Sending &sending, std::string *problem);
    // The outcome of the command `id`, and what showed it ("ответ", "суммы",
    // "состояние"). A failure to write it is kept for WriteError.
    void Outcome(const std::string &id, const std::string &outcome, const char *by);
    // A note: a connect, an analysis; `fields` in order.
    void Note(const char *kind, const std::vector<std::pair<std::string, std::string>> &fields);

    // A command on a device whose outcome no program learned.
    struct Pending {
        std::string id;
        std::string sentAt;  // local time, as written
        std::int32_t command = 0;
        std::int64_t kopecks = 0;
        char letter = 0;
        std::optional<Totals> before;
        std::string outcome;  // as recorded: empty (none) or unknown
    };
    // Unsettled commands on `device` whose outcome is missing or unknown,
    // oldest first.
    std::vector<Pending> PendingOn(const std::string &device) const;

    // The last `count` records, oldest first; `torn` counts lines a power
    // cut left unfinished, skipped.
    std::vector<std::string> Last(std::size_t count, int *torn) const;

    // The system's error number of the last record that could not be
    // written, 0 when none.
    int WriteError() const { return writeError_; }

private:
    bool Append(const std::string &kind, const std::vector<std::pair<std::string, std::string>> &fields,
                int *systemCode);

    std::string path_;
    int writeError_ = 0;
    unsigned counter_ = 0;
};

// A command's record written before it goes out, through the exchange's
// journal. `ok` false: it could not be written (`problem` says why), and the
// command must not go out; `id` empty with `ok`: no journal in use.
struct Journaled {
    bool ok = true;
    std::string id;
    std::string problem;
};
Journaled JournalBefore(Exchange &exchange, Journal::Sending sending);
// Its outcome, once known, and what showed it.
void JournalAfter(Exchange &exchange, const Journaled &journaled, const std::string &outcome, const char *by);

// The outcome names the journal records.
namespace journal_outcome {
inline constexpr char kPaid[] = "оплачено";
inline constexpr char kNotPaid[] = "не оплачено";
inline constexpr char kDone[] = "выполнено";
inline constexpr char kRefused[] = "отказ";
inline constexpr char kUnknown[] = "неизвестно";
inline constexpr char kNotSent[] = "не отправлено";
}  // namespace journal_outcome

// What showed an outcome.
namespace journal_by {
inline constexpr char kAnswer[] = "ответ";
inline constexpr char kAmounts[] = "суммы";
inline constexpr char kStatus[] = "состояние";
inline constexpr char kLink[] = "связь";
inline constexpr char kFault[] = "ошибка программы";
inline constexpr char kAnalysis[] = "анализ";  // a later analysis settled it
}  // namespace journal_by

// A pending command settled against the amounts and status just read.
// Confirmed, NotPaid or Unknown for a payment; Done, Refused or Unknown for
// a close or a cancellation.
enum class SettledOutcome { Confirmed, NotPaid, Done, Refused, Unknown };
// Its name in talonar-cli's JSON: confirmed, not_paid, done, refused, unknown.
const char *SettledOutcomeName(SettledOutcome outcome);

struct Settled {
    Journal::Pending pending;
    SettledOutcome outcome = SettledOutcome::Unknown;
    // Settled for good: recorded as settled, and not told again.
    bool Known() const { return outcome != SettledOutcome::Unknown; }
};

// Settles what the journal holds as pending on `device` from a whole read
// of its amounts and, when read, the registrar status' flags: a payment
// whose paid amount grew by exactly its amount on the same receipt went
// through; one with the paid amount as before on an open receipt did not;
// anything else stays unknown. Each settled one is recorded as settled.
std::vector<Settled> SettlePending(Journal &journal, const std::string &device, const Amounts &amounts,
                                   std::optional<std::uint32_t> receiptFlags);

}  // namespace talonar::core
