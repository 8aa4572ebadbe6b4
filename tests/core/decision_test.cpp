// The decisions the window and the command line share, as tables.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/amount_text.h"
#include "core/flag_messages.h"
#include "core/judge.h"
#include "core/payment.h"
#include "core/payment_amount.h"
#include "core/receipt_analysis.h"
#include "link/link.h"
#include "tests/support/verdict_cases.h"

namespace talonar::core {
namespace {

constexpr std::uint32_t Service = FlagNonFiscalReceiptOpen;
constexpr std::uint32_t Fiscal = FlagFiscalReceiptOpen;
constexpr std::uint32_t Refund = FlagRefundReceipt;

Amounts Read(const char *accumulated, const char *paid) {
    Amounts a;
    a.accumulatedText = accumulated;
    a.paidText = paid;
    a.accumulated = KopeckField(accumulated);
    a.paid = KopeckField(paid);
    return a;
}

// The one judgement of an analysis every face shows.
TEST(Judge, FromTheStatusFlagsAndTheAmounts) {
    struct Case {
        std::uint32_t flags;
        Amounts amounts;
        Finding finding;
        ReceiptKind kind;
        bool canClose;
    };
    const Amounts paid = Read("12345", "5000"), nothing = Read("12345", "0");
    const Case cases[] = {
        {0, nothing, Finding::Decided, ReceiptKind::None, false},
        {Refund, nothing, Finding::Decided, ReceiptKind::None, false},  // the refund bit alone is no receipt
        {Service, Read("", ""), Finding::Decided, ReceiptKind::Service, false},  // its amounts are not looked at
        {Service | Refund, nothing, Finding::Decided, ReceiptKind::Service, false},
        {Fiscal, paid, Finding::Decided, ReceiptKind::Fiscal, true},
        {Fiscal | Refund, nothing, Finding::Decided, ReceiptKind::Refund, true},
        {Fiscal | FlagNoPaper | FlagStatus5Bit4, paid, Finding::Decided, ReceiptKind::Fiscal, true},
        {Fiscal, Read("12345", ""), Finding::PaidMissing, ReceiptKind::Fiscal, false},
        {Fiscal, Read("12345", "12x45"), Finding::PaidNotANumber, ReceiptKind::Fiscal, false},
        // Two receipts at once: no guess, whatever the amounts.
        {Service | Fiscal, paid, Finding::BothReceipts, ReceiptKind::None, false},
        {Service | Fiscal | Refund, Read("", ""), Finding::BothReceipts, ReceiptKind::None, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        const Judgement j = Judge(c.flags, c.amounts);
        EXPECT_EQ(j.finding, c.finding);
        EXPECT_EQ(j.kind, c.kind);
        EXPECT_EQ(j.verdict.canClose, c.canClose);
        // A finding that decides nothing says why; a decided one offers its verdict.
        EXPECT_EQ(j.problem == nullptr, c.finding == Finding::Decided || c.finding == Finding::PaidNotANumber);
        if (c.finding == Finding::Decided) EXPECT_EQ(j.verdict.kind, c.kind);
    }
}

// What each receipt allows, from the table every face's test reads; a
// service receipt's paid amount is not looked at, so it decides the same
// with something paid.
TEST(Decide, WhatEachReceiptAllows) {
    struct Asked {
        const testing::VerdictCase &row;
        bool nothingPaid;
    };
    std::vector<Asked> asked;
    for (const testing::VerdictCase &row : testing::kVerdictCases) asked.push_back({row, row.paid == 0});
    asked.push_back({testing::VerdictCaseNamed("service"), false});
    for (const auto &[c, nothingPaid] : asked) {
        SCOPED_TRACE(std::string(c.name) + (nothingPaid ? ", nothing paid" : ", something paid"));
        const Verdict v = Decide(c.kind, nothingPaid);
        EXPECT_EQ(v.kind, c.kind);
        EXPECT_EQ(v.canCancel, c.canCancel);
        EXPECT_EQ(v.canClose, c.canClose);
        if (v.canCancel) {
            EXPECT_EQ(static_cast<int>(v.cancelWith), c.cancelWith);
        }
        EXPECT_STREQ(v.advice, c.advice);
        EXPECT_STREQ(KindName(v.kind), c.kindName);
    }
}

TEST(AmountText, ByLengthOfTheKopeckText) {
    const std::pair<const char *, const char *> shown[] = {
        {"12345", "123.45"}, {"150", "1.50"}, {"50", "0.50"}, {"5", "0.05"}, {"", "0.00"},
        {"-5", "0.-5"},      // the rule alone, as the analysis shows a raw field
    };
    for (const auto &[text, expected] : shown) EXPECT_EQ(AmountText(text), expected) << text;

    const std::pair<std::int64_t, const char *> unpaid[] = {
        {0, "0.00"}, {7, "0.07"}, {45, "0.45"}, {100, "1.00"}, {12345, "123.45"},
        {-7, "-0.07"}, {-150, "-1.50"},
        {std::numeric_limits<std::int64_t>::min(), "-92233720368547758.08"},
    };
    for (const auto &[kopecks, expected] : unpaid) EXPECT_EQ(KopecksText(kopecks), expected) << kopecks;
}

TEST(Payment, LettersNamesAndWhatFits) {
    const char letters[] = {'P', 'C', 'N', 'D'};
    const char *names[] = {"cash", "cheque", "credit", "card"};
    ASSERT_EQ(PaymentTypes().size(), 4u);
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(PaymentTypeNamed(names[i]), nullptr);
        EXPECT_EQ(PaymentTypeNamed(names[i])->letter, letters[i]);
        EXPECT_EQ(PaymentTypeOfLetter(letters[i]), &PaymentTypes()[i]);
    }
    EXPECT_EQ(PaymentTypeOfLetter(0), &PaymentTypes()[0]);  // the command's default
    EXPECT_EQ(PaymentTypeOfLetter('X'), nullptr);
    EXPECT_EQ(PaymentTypeNamed("Cash"), nullptr);
    EXPECT_EQ(PaymentTypeNamed(""), nullptr);
    // Typed over the window's list: case and blanks around do not count,
    // Russian letters included; nothing else names an item.
    const std::pair<const char *, int> typed[] = {
        {"Наличные", 0}, {" наличные\t", 0}, {"ЧЕК", 1}, {"кРЕДИТ", 2}, {"платежная карточка", 3},
        {"Ёлка", -1},    {"карта", -1},       {"", -1},   {"Чек 1", -1}, {"платёжная карточка", -1},
    };
    for (const auto &[text, item] : typed)
        EXPECT_EQ(PaymentTypeOfItemText(text), item < 0 ? nullptr : &PaymentTypes()[item]) << text;

}

// The operator's amount as whole kopecks: what the window's number
// conversion reads, as long as it is whole kopecks above zero.
TEST(Payment, AmountTextToKopecks) {
    const std::pair<const char *, PaymentAmount> cases[] = {
        {"12.5", {1250, AmountProblem::None}},
        {"12.50", {1250, AmountProblem::None}},
        {"1e2", {10000, AmountProblem::None}},
        {" +0.07 ", {7, AmountProblem::None}},
        {".5", {50, AmountProblem::None}},
        {"1.", {100, AmountProblem::None}},
        {"123.4500", {12345, AmountProblem::None}},
        {"1E-2", {1, AmountProblem::None}},
        {"0012.30e1", {12300, AmountProblem::None}},
        {"10000000000000.00", {1'000'000'000'000'000, AmountProblem::None}},
        {"0", {0, AmountProblem::NotAboveZero}},
        {"0.00", {0, AmountProblem::NotAboveZero}},
        {".", {0, AmountProblem::NotAboveZero}},
        {"-5", {0, AmountProblem::NotAboveZero}},
        {"-0.07", {0, AmountProblem::NotAboveZero}},
        {"0.004", {0, AmountProblem::FractionOfKopeck}},
        {"99.999", {0, AmountProblem::FractionOfKopeck}},
        {"1.005", {0, AmountProblem::FractionOfKopeck}},
        {"1e-3", {0, AmountProblem::FractionOfKopeck}},
        {"1e-99999999", {0, AmountProblem::FractionOfKopeck}},
        {"10000000000000.01", {0, AmountProblem::TooLong}},
        {"12345678901234567890.01", {0, AmountProblem::TooLong}},
        {"1e300", {0, AmountProblem::TooLong}},
        {"1e99999999999", {0, AmountProblem::TooLong}},
        {"", {0, AmountProblem::NotANumber}},
        {"12,50", {1250, AmountProblem::None}},  // the comma of the operator's keyboard
        {"73,45", {7345, AmountProblem::None}},
        {"1,005", {0, AmountProblem::FractionOfKopeck}},
        {"1,2.5", {0, AmountProblem::NotANumber}},
        {"1,2,5", {0, AmountProblem::NotANumber}},
        {"1e", {0, AmountProblem::NotANumber}},  // an exponent needs its digits
        {"1e+", {0, AmountProblem::NotANumber}},
        {"abc", {0, AmountProblem::NotANumber}},
        {"nan", {0, AmountProblem::NotANumber}},
    };
    for (const auto &[text, expected] : cases) {
        const PaymentAmount got = ReadPaymentAmount(text);
        EXPECT_EQ(got.problem, expected.problem) << text;
        EXPECT_EQ(got.kopecks, expected.kopecks) << text;
    }
    EXPECT_EQ(PaymentData('N', 1250), "\tN12.50");
    EXPECT_EQ(PaymentData(0, 7), "\tP0.07");
    EXPECT_EQ(PaymentData('D', 1'000'000'000'000'000), "\tD10000000000000.00");
}

TEST(FlagMessageOf, FirstEntryOfTheTableWins) {
    const std::pair<std::uint32_t, const char *> cases[] = {
        {0x00000201, "Синтаксическая ошибка"},
        {0x00000100, "Обнуление ОЗУ"},
        {0x00000040, "Обнуление ОЗУ"},
        {0x00110000, "В фиск. памяти мало места"},
        {0x00012000, "Не модуля фиск. памяти"},
        {FlagNoAnswer, "Таймаут"},
        {FlagNak, "Ошибка приема команды"},
        {FlagChecksumMismatch, "Ошибка протокола"},
        {FlagFiscalMemoryGeneralError, "Общая ошибка фиск. памяти"},
    };
    for (const auto &[flags, text] : cases) {
        ASSERT_NE(FlagMessageOf(flags), nullptr) << flags;
        EXPECT_STREQ(FlagMessageOf(flags), text) << flags;
    }
    // The receipt bits and the other bits without an entry are no error.
    EXPECT_EQ(FlagMessageOf(0), nullptr);
    EXPECT_EQ(FlagMessageOf(~0x1F1F237Fu), nullptr);
    // Every bit of the table, and only those, names an error.
    for (int bit = 0; bit < 32; ++bit) {
        const std::uint32_t flag = 1u << bit;
        EXPECT_EQ(FlagMessageOf(flag) != nullptr, (flag & 0x1F1F237Fu) != 0) << std::hex << flag;
    }
}

}  // namespace
}  // namespace talonar::core
