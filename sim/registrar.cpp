/*
 * Carries out commands on a small model of one receipt and words the answers as data text plus
 * status bits. Execute picks the case by command code; a refused command leaves the model as it
 * was, because the checks come before the changes. KeyPayment shares the payment check and the
 * closing rule with the payment command. Nothing here locks, so callers have to guard the model
 * themselves.
 */
#include "sim/registrar.h"

#include <limits>

#include "link/command_codes.h"

namespace talonar::sim {

namespace {

bool FiscalOpen(const ReceiptModel &m) {
    return m.receipt == Receipt::Fiscal || m.receipt == Receipt::Refund;
}

Reply NotAllowed() {
    Reply r;
    r.status[1] |= kCommandNotAllowedMask;
    return r;
}

// Leaves closeOnFullPayment alone: it is a setting of the registrar, not part of the receipt.
void CloseReceipt(ReceiptModel &m) {
    m.receipt = Receipt::None;
    m.accumulated = 0;
    m.paid = 0;
}

// A registrar refuses a payment its counter cannot hold.
bool Fits(const ReceiptModel &m, long amount) {
    // Compares by subtraction, since adding first could overflow before the test.
    return amount >= 0 && amount <= std::numeric_limits<long>::max() - m.paid;
}

void CloseIfFullyPaid(ReceiptModel &m) {
    if (m.closeOnFullPayment && m.paid >= m.accumulated) CloseReceipt(m);
}

}  // namespace

std::optional<long> ParseAmount(const std::string &text) {
    std::size_t i = 0;
    long units = 0;
    int intDigits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // Leading zeros count too. Fifteen digits leave room in a 64-bit long for the
        // multiplication by 100 below.
        if (++intDigits > 15) return std::nullopt;
        units = units * 10 + (text[i] - '0');
        ++i;
    }
    int fracDigits = 0;
    long cents = 0;
    bool roundUp = false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            // The third decimal alone decides the rounding: "12.345" gives 1235 and "1.2349" gives
            // 123.
            if (fracDigits < 2)
                cents = cents * 10 + (text[i] - '0');
            else if (fracDigits == 2)
                roundUp = text[i] >= '5';
            ++fracDigits;
            ++i;
        }
    }
    if (i != text.size() || (intDigits == 0 && fracDigits == 0)) return std::nullopt;
    // A single decimal means tens of kopecks: "0.5" is 50.
    if (fracDigits == 1) cents *= 10;
    return units * 100 + cents + (roundUp ? 1 : 0);
}

Reply Execute(ReceiptModel &m, int command, const std::string &data) {
    Reply r;
    switch (command) {
    case link::CodeTransactionStatus:
        r.data = std::string(FiscalOpen(m) ? "1" : "0") + "," + (FiscalOpen(m) ? "1" : "0") + "," +
                 std::to_string(m.accumulated) + "," + std::to_string(m.paid);
        return r;
    case link::CodeRegistrarStatus:
        r.data = "0";
        if (m.receipt == Receipt::Service) r.status[2] |= kServiceReceiptOpenMask;
        if (FiscalOpen(m)) r.status[2] |= kFiscalReceiptOpenMask;
        if (m.receipt == Receipt::Refund) r.status[1] |= kRefundReceiptMask;
        return r;
    case link::CodeItemInfo:
        r.data = "F,0,0";
        return r;
    case link::CodeReceiptTotal: {
        // "<text>\t<letter><amount>"
        auto tab = data.rfind('\t');
        // Makes sure the letter after the tab exists, so that tab + 2 is at most the text's length
        // and substr does not throw.
        if (!FiscalOpen(m) || tab == std::string::npos || tab + 1 >= data.size())
            return NotAllowed();
        auto amount = ParseAmount(data.substr(tab + 2));
        if (!amount || !Fits(m, *amount)) return NotAllowed();
        m.paid += *amount;
        // Worded before CloseIfFullyPaid clears the amounts. With 1000 accumulated, 750 paid gives
        // "D250" and 1100 gives "R100".
        if (m.paid < m.accumulated)
            r.data = "D" + std::to_string(m.accumulated - m.paid);
        else
            r.data = "R" + std::to_string(m.paid - m.accumulated);
        CloseIfFullyPaid(m);
        return r;
    }
    case link::CodeCloseFiscalReceipt:
        if (!FiscalOpen(m) || m.paid < m.accumulated) return NotAllowed();
        CloseReceipt(m);
        return r;
    case link::CodeCancelReceipt:
        // Cancelling is refused once something has been paid.
        if (!FiscalOpen(m) || m.paid != 0) return NotAllowed();
        CloseReceipt(m);
        return r;
    case link::CodeCloseNonFiscalReceipt:
        if (m.receipt != Receipt::Service) return NotAllowed();
        CloseReceipt(m);
        return r;
    default:
        r.status[0] |= kInvalidCommandMask;
        return r;
    }
}

bool KeyPayment(ReceiptModel &m, long amount) {
    if (!FiscalOpen(m) || !Fits(m, amount)) return false;
    m.paid += amount;
    CloseIfFullyPaid(m);
    return true;
}

const char *ReceiptName(Receipt receipt) {
    switch (receipt) {
    case Receipt::None: return "none";
    case Receipt::Service: return "service";
    case Receipt::Fiscal: return "fiscal";
    case Receipt::Refund: return "refund";
    }
    return "?";
}

std::optional<Receipt> ReceiptFromName(const std::string &name) {
    // Goes through ReceiptName, so the two directions cannot drift apart; a new kind has to join
    // this list.
    for (Receipt r : {Receipt::None, Receipt::Service, Receipt::Fiscal, Receipt::Refund})
        if (name == ReceiptName(r)) return r;
    return std::nullopt;
}

}  // namespace talonar::sim
