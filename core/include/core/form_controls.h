// Which control of the form shows each element of the workflow's view, by
// the control's name in the form file (ui/Unit1.ui), and what code puts
// into controls before the workflow writes: workflow texts and lists, which
// the form file leaves empty. Both windows build on this.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/payment.h"
#include "core/ports.h"
#include "core/texts.h"
#include "core/view.h"

namespace talonar::core::form {

constexpr const char *ControlOf(Text which) {
    switch (which) {
    case Text::Accumulated: return "Edit1";
    case Text::Paid: return "Edit2";
    case Text::AnalysisStatus: return "Edit3";
    case Text::CancelStatus: return "Edit4";
    case Text::CloseStatus: return "Edit5";
    case Text::Unpaid: return "Edit6";
    case Text::AmountToPay: return "Edit7";
    case Text::CloseHeading: return "Label9";
    case Text::ConnectButton: return "Button2";
    }
    return "";
}

constexpr const char *ControlOf(Choice choice) {
    switch (choice) {
    case Choice::Port: return "ComboBox2";
    case Choice::Speed: return "ComboBox1";
    case Choice::PaymentType: return "ComboBox3";
    }
    return "";
}

constexpr const char *ControlOf(Indicator indicator) {
    switch (indicator) {
    case Indicator::NoReceipt: return "CheckBox1";
    case Indicator::Service: return "CheckBox2";
    case Indicator::Fiscal: return "CheckBox3";
    case Indicator::Refund: return "CheckBox4";
    }
    return "";
}

constexpr const char *ControlOf(Page page) {
    switch (page) {
    case Page::Analysis: return "TabSheet1";
    case Page::Cancel: return "TabSheet2";
    case Page::Close: return "TabSheet3";
    }
    return "";
}

constexpr const char *ControlOf(Button button) {
    switch (button) {
    case Button::Analyse: return "Button3";
    case Button::Cancel: return "Button4";
    case Button::Pay: return "Button5";
    case Button::PayAndClose: return "Button6";
    case Button::Close: return "Button7";
    }
    return "";
}

// Whether the operator may type over a choice's list, as the form file
// makes its box: the speed's and the payment type's are editable.
constexpr bool Editable(Choice choice) { return choice != Choice::Port; }

// The tabbed area and the connection state line.
inline constexpr char kPages[] = "PageControl1";
inline constexpr char kPortState[] = "Label11";

inline constexpr Text kTexts[] = {Text::Accumulated,  Text::Paid,         Text::AnalysisStatus,
                                  Text::CancelStatus, Text::CloseStatus,  Text::Unpaid,
                                  Text::AmountToPay,  Text::CloseHeading, Text::ConnectButton};
inline constexpr Button kButtons[] = {Button::Analyse, Button::Cancel, Button::Pay, Button::PayAndClose,
                                      Button::Close};
inline constexpr Choice kChoices[] = {Choice::Port, Choice::Speed, Choice::PaymentType};
inline constexpr Indicator kIndicators[] = {Indicator::NoReceipt, Indicator::Service, Indicator::Fiscal,
                                            Indicator::Refund};
// In tab order.
inline constexpr Page kPageOrder[] = {Page::Analysis, Page::Cancel, Page::Close};

// The items of a choice's list, UTF-8; the port list is the workflow's
// (Workflow::Ports), made as the window is.
inline std::vector<std::string> Items(Choice choice, const std::vector<PortEntry> &ports) {
    std::vector<std::string> items;
    switch (choice) {
    case Choice::Port:
        for (const PortEntry &port : ports) items.push_back(port.item);
        break;
    case Choice::Speed:
        for (const texts::Speed &speed : texts::Speeds()) items.emplace_back(speed.item);
        break;
    case Choice::PaymentType:
        for (const PaymentType &type : PaymentTypes()) items.emplace_back(type.item);
        break;
    }
    return items;
}

// The text code gives `control` as the window is made (a page: its tab's
// caption); nullptr when the form file's own text stands.
inline const char *StartText(std::string_view control) {
    for (Indicator indicator : kIndicators)
        if (control == ControlOf(indicator)) return texts::IndicatorText(indicator);
    for (Page page : kPageOrder)
        if (control == ControlOf(page)) return texts::PageCaption(page);
    if (control == ControlOf(Text::ConnectButton)) return texts::kConnect;
    if (control == ControlOf(Text::CloseHeading)) return texts::CloseHeading(ReceiptKind::Fiscal);
    if (control == kPortState) return texts::kPortStateAtStart;
    return nullptr;
}

}  // namespace talonar::core::form
