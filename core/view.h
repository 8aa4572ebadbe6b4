// What the recovery workflow asks of a window. A face (the Qt form, the
// Win32 window) implements it and only shows; every decision, command and
// text comes from the workflow.
#pragma once

#include <cstdint>
#include <string>

namespace talonar::core {

// The pages of the tabbed area, in tab order.
enum class Page { Analysis, Cancel, Close };  // TabSheet1, TabSheet2, TabSheet3

// The analysis page's indicators (disabled check boxes).
enum class Indicator { NoReceipt, Service, Fiscal, Refund };  // CheckBox1..CheckBox4

// The operator's choices.
enum class Choice { Port, Speed, PaymentType };  // ComboBox2, ComboBox1, ComboBox3

// Texts the workflow writes.
enum class Text {
    Accumulated,     // Edit1
    Paid,            // Edit2
    AnalysisStatus,  // Edit3, the status line of the analysis page
    CancelStatus,    // Edit4
    CloseStatus,     // Edit5
    Unpaid,          // Edit6
    AmountToPay,     // Edit7, editable
    CloseHeading,    // Label9, sized to its text
    ConnectButton,   // Button2
};

struct Rgb {
    std::uint8_t red, green, blue;
};

class View {
public:
    virtual ~View() = default;

    // The selected item of a choice; -1 for none, or for a text typed over
    // an editable box.
    virtual int Selected(Choice choice) const = 0;
    virtual void Select(Choice choice, int item) = 0;
    // Port and speed are locked while connected.
    virtual void EnableChoice(Choice choice, bool enabled) = 0;

    // UTF-8 texts.
    virtual std::string TextOf(Text which) const = 0;
    virtual void SetText(Text which, const std::string &text) = 0;
    // Label11: the connection state line, sized to its text.
    virtual void SetPortState(const std::string &text, Rgb colour) = 0;

    virtual void SetTicked(Indicator indicator, bool ticked) = 0;
    virtual bool Ticked(Indicator indicator) const = 0;
    // Button4, "Аннулировать чек".
    virtual void EnableCancelButton(bool enabled) = 0;

    // The whole tabbed area.
    virtual void ShowPages(bool shown) = 0;
    // Hiding the tab of the page on show brings up the page whose tab takes
    // its place, or the last remaining one. None of these three counts as
    // the operator's change of tab.
    virtual void ShowTab(Page page, bool shown) = 0;
    virtual void SelectPage(Page page) = 0;
    virtual Page ActivePage() const = 0;

    // The plain modal box: the text, one OK button, no icon; returns when
    // the operator has closed it.
    virtual void ShowMessage(const std::string &text) = 0;
    // The standard error box (stop icon, OK) for a text that did not convert.
    virtual void ShowError(const std::string &text) = 0;
    // A wait cursor while a command blocks the window.
    virtual void SetBusy(bool busy) = 0;
};

}  // namespace talonar::core
