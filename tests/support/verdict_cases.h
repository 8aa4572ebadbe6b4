// The analysis's six outcomes, typed once for every test that checks them:
// the decision itself, the workflow, the Qt form, the Win32 window and
// talonar-cli. Each row is what the simulator is set to and what the
// utility must make of it; the values are written out by hand, never taken
// from the code under test.
#pragma once

#include <cstdlib>
#include <string_view>

#include "core/receipt_analysis.h"
#include "core/view.h"
#include "sim/simulator.h"

namespace talonar::testing {

struct VerdictCase {
    const char *name;
    // The receipt the simulator has open, and its totals in kopecks.
    sim::Receipt receipt;
    long accumulated, paid;

    // The decision.
    core::ReceiptKind kind;
    const char *kindName;  // talonar-cli's "receipt"
    bool canCancel;        // the cancellation tab shown, Button4 enabled
    int cancelWith;        // 39 closes a service receipt, 57 cancels; 0 where nothing cancels
    bool canClose;         // the closing tab shown
    const char *advice;    // Edit3; talonar-cli's "advice"

    // The indicator ticked, as the workflow and as the form name it.
    core::Indicator indicator;
    int checkBox;  // CheckBox1..CheckBox4

    // Label9, the closing page's heading; nullptr where it is left as it was.
    const char *heading;
    // The amounts as shown (Edit1, Edit2, talonar-cli's "unpaid"); nullptr
    // where the receipt has none: the fields empty, null in the JSON.
    const char *accumulatedText, *paidText, *unpaidText;
};

// In this order every heading a row writes differs from the one before, and
// the tabs change from row to row, so a window left as it was shows.
inline constexpr VerdictCase kVerdictCases[] = {
    {"none", sim::Receipt::None, 0, 0,
     core::ReceiptKind::None, "none", false, 0, false, "Нет открытых чеков",
     core::Indicator::NoReceipt, 1, nullptr, nullptr, nullptr, nullptr},
    {"service", sim::Receipt::Service, 0, 0,
     core::ReceiptKind::Service, "service", true, 39, false, "Открыт нефискальный чек. Можно аннулировать !",
     core::Indicator::Service, 2, nullptr, nullptr, nullptr, nullptr},
    {"refund unpaid", sim::Receipt::Refund, 700, 0,
     core::ReceiptKind::Refund, "refund", true, 57, true,
     "Открыт возвратный чек. Можно попробовать аннулировать ! Или закрыть !",
     core::Indicator::Refund, 4, "Возвратный чек", "7.00", "0.00", "7.00"},
    {"fiscal unpaid", sim::Receipt::Fiscal, 12345, 0,
     core::ReceiptKind::Fiscal, "fiscal", true, 57, true,
     "Открыт фискальный чек. Можно попробовать аннулировать ! Или закрыть !",
     core::Indicator::Fiscal, 3, "Фискальный чек", "123.45", "0.00", "123.45"},
    // One kopeck paid is enough to forbid the cancellation.
    {"refund paid", sim::Receipt::Refund, 150, 1,
     core::ReceiptKind::Refund, "refund", false, 0, true,
     "Открыт возвратный чек. Аннулировать невозможно ! Только закрыть !",
     core::Indicator::Refund, 4, "Возвратный чек", "1.50", "0.01", "1.49"},
    {"fiscal paid", sim::Receipt::Fiscal, 8595, 1250,
     core::ReceiptKind::Fiscal, "fiscal", false, 0, true,
     "Открыт фискальный чек. Аннулировать невозможно ! Только закрыть !",
     core::Indicator::Fiscal, 3, "Фискальный чек", "85.95", "12.50", "73.45"},
};

// The row called `name`; a name not in the table is the test's own mistake.
constexpr const VerdictCase &VerdictCaseNamed(std::string_view name) {
    for (const VerdictCase &c : kVerdictCases) {
        if (name == c.name) return c;
    }
    std::abort();
}

}  // namespace talonar::testing
