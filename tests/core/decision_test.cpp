// The decisions the window and the command line share, as tables.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "core/amount_text.h"
#include "core/flag_messages.h"
#include "core/payment.h"
#include "core/receipt_analysis.h"
#include "link/link.h"

namespace talonar::core {
namespace {

constexpr std::uint32_t Service = FlagNonFiscalReceiptOpen;
constexpr std::uint32_t Fiscal = FlagFiscalReceiptOpen;
constexpr std::uint32_t Refund = FlagRefundReceipt;

struct KindCase {
    std::uint32_t flags;
    std::optional<ReceiptKind> kind;
};

TEST(ReceiptKindOf, FromTheStatusFlags) {
    const KindCase cases[] = {
        {0, ReceiptKind::None},
        {Refund, ReceiptKind::None},  // the refund bit alone is no receipt
        {Service, ReceiptKind::Service},
        {Service | Refund, ReceiptKind::Service},
        {Fiscal, ReceiptKind::Fiscal},
        {Fiscal | Refund, ReceiptKind::Refund},
        {Fiscal | FlagNoPaper | FlagStatus5Bit4, ReceiptKind::Fiscal},  // other bits do not matter
        {Service | Fiscal, std::nullopt},  // two receipts at once: no guess
        {Service | Fiscal | Refund, std::nullopt},
    };
    for (const KindCase &c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(ReceiptKindOf(c.flags), c.kind);
    }
}

struct VerdictCase {
    ReceiptKind kind;
    bool nothingPaid;
    bool canCancel;
    bool canClose;
    link::CommandCode cancelWith;
    const char *advice;
};

TEST(Decide, WhatEachReceiptAllows) {
    const VerdictCase cases[] = {
        {ReceiptKind::None, true, false, false, link::CodeCancelReceipt, "Нет открытых чеков"},
        {ReceiptKind::Service, true, true, false, link::CodeCloseNonFiscalReceipt,
         "Открыт нефискальный чек. Можно аннулировать !"},
        // A service receipt's paid amount is not looked at.
        {ReceiptKind::Service, false, true, false, link::CodeCloseNonFiscalReceipt,
         "Открыт нефискальный чек. Можно аннулировать !"},
        {ReceiptKind::Fiscal, true, true, true, link::CodeCancelReceipt,
         "Открыт фискальный чек. Можно попробовать аннулировать ! Или закрыть !"},
        {ReceiptKind::Fiscal, false, false, true, link::CodeCancelReceipt,
         "Открыт фискальный чек. Аннулировать невозможно ! Только закрыть !"},
        {ReceiptKind::Refund, true, true, true, link::CodeCancelReceipt,
         "Открыт возвратный чек. Можно попробовать аннулировать ! Или закрыть !"},
        {ReceiptKind::Refund, false, false, true, link::CodeCancelReceipt,
         "Открыт возвратный чек. Аннулировать невозможно ! Только закрыть !"},
    };
    for (const VerdictCase &c : cases) {
        SCOPED_TRACE(std::string(KindName(c.kind)) + (c.nothingPaid ? " unpaid" : " paid"));
        const Verdict v = Decide(c.kind, c.nothingPaid);
        EXPECT_EQ(v.kind, c.kind);
        EXPECT_EQ(v.canCancel, c.canCancel);
        EXPECT_EQ(v.canClose, c.canClose);
        if (v.canCancel) {
            EXPECT_EQ(v.cancelWith, c.cancelWith);
        }
        EXPECT_STREQ(v.advice, c.advice);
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
        EXPECT_EQ(PaymentLetterOfItem(i), letters[i]);
        ASSERT_NE(PaymentTypeNamed(names[i]), nullptr);
        EXPECT_EQ(PaymentTypeNamed(names[i])->letter, letters[i]);
    }
    EXPECT_EQ(PaymentLetterOfItem(-1), 0);
    EXPECT_EQ(PaymentLetterOfItem(4), 0);
    EXPECT_EQ(PaymentTypeNamed("Cash"), nullptr);
    EXPECT_EQ(PaymentTypeNamed(""), nullptr);

    EXPECT_TRUE(PaymentAmountFits(12.5));
    EXPECT_TRUE(PaymentAmountFits(-3));
    EXPECT_TRUE(PaymentAmountFits(9e79));    // 80 digits, "." and two decimals: 83 + tab and letter
    EXPECT_FALSE(PaymentAmountFits(1e80));   // one digit more
    EXPECT_FALSE(PaymentAmountFits(-9e79));  // the sign takes the room
    EXPECT_FALSE(PaymentAmountFits(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(PaymentAmountFits(std::numeric_limits<double>::quiet_NaN()));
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
    std::uint32_t all = 0;
    for (const FlagMessage &m : FlagMessages()) all |= m.mask;
    EXPECT_EQ(all, 0x1F1F237Fu);
}

}  // namespace
}  // namespace talonar::core
