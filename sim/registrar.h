// The registrar's small model of the open receipt and its answers to the
// commands the utility sends.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "sim/simulator.h"

namespace talonar::sim {

// Status bits as (byte, mask); the 0x80 every status byte carries is added
// when the frame is built.
inline constexpr std::uint8_t kInvalidCommandMask = 0x02;      // byte 0
inline constexpr std::uint8_t kCommandNotAllowedMask = 0x02;   // byte 1
inline constexpr std::uint8_t kRefundReceiptMask = 0x08;       // byte 1
inline constexpr std::uint8_t kFiscalReceiptOpenMask = 0x08;   // byte 2
inline constexpr std::uint8_t kServiceReceiptOpenMask = 0x20;  // byte 2

struct ReceiptModel {
    Receipt receipt = Receipt::None;
    long accumulated = 0;
    long paid = 0;
    bool closeOnFullPayment = false;  // see Options
};

struct Reply {
    std::string data;
    std::array<std::uint8_t, 6> status{};
};

// Runs one command against the model and gives the answer.
Reply Execute(ReceiptModel &model, int command, const std::string &data);

// A payment keyed on the registrar itself: added to the open fiscal or
// refund receipt (closing it when the model closes on full payment). False,
// and nothing changed, without such a receipt or when the sum would not fit.
bool KeyPayment(ReceiptModel &model, long amount);

// Amount text with "." as separator ("12.50", "3", "0.5") in kopecks;
// nothing for a text that is not a plain non-negative amount.
std::optional<long> ParseAmount(const std::string &text);

const char *ReceiptName(Receipt receipt);
std::optional<Receipt> ReceiptFromName(const std::string &name);

}  // namespace talonar::sim
