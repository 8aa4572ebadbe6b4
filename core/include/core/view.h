// What the recovery workflow asks of a window. A face (the Qt form, the
// Win32 window) implements it and only shows; every decision, command and
// text comes from the workflow. Which control of the form shows each
// element: core/form_controls.h.
#pragma once

#include <cstdint>
#include <string>


namespace talonar::core {

// The pages of the tabbed area, in tab order.
enum class Page { Analysis, Cancel, Close };

// The analysis page's indicators (disabled check boxes).
enum class Indicator { NoReceipt, Service, Fiscal, Refund };

// The operator's choices.
enum class Choice { Port, Speed, PaymentType };

// The buttons the workflow enables or puts the focus on.
enum class Button {
    Analyse,      // "Определить состояние чека"
    Cancel,       // "Аннулировать чек"
    Pay,          // "Оплатить"
    PayAndClose,  // "Оплатить и закрыть"
    Close,        // "Закрыть чек"
};

// Texts the workflow writes.
enum class Text {
    Accumulated,
    Paid,
    AnalysisStatus,  // the status line of the analysis page
    CancelStatus,
    CloseStatus,
    Unpaid,
    AmountToPay,     // editable
    CloseHeading,    // a label, sized to its text
    ConnectButton,
};

struct Rgb {
    std::uint8_t red, green, blue;
};

// What the workflow shows through a window; its boxes, waits and close
// go through the window's Gate (core/window_gate.h).
class View {
public:
    virtual ~View() = default;

    // The item a choice's list is on; -1 for none. Whether a text typed
    // over an editable box still names it is the workflow's to judge
    // (ChoiceText).
    virtual int Selected(Choice choice) const = 0;
    virtual void Select(Choice choice, int item) = 0;
    // The text a choice's box shows: its item, or what was typed over an
    // editable one (UTF-8).
    virtual std::string ChoiceText(Choice choice) const = 0;
    // Port and speed are locked while connected.
    virtual void EnableChoice(Choice choice, bool enabled) = 0;

    // UTF-8 texts.
    virtual std::string TextOf(Text which) const = 0;
    virtual void SetText(Text which, const std::string &text) = 0;
    // The connection state line, sized to its text.
    virtual void SetPortState(const std::string &text, Rgb colour) = 0;

    virtual void SetTicked(Indicator indicator, bool ticked) = 0;
    virtual bool Ticked(Indicator indicator) const = 0;
    virtual void Enable(Button button, bool enabled) = 0;

    // The whole tabbed area.
    virtual void ShowPages(bool shown) = 0;
    // Hiding the tab of the page on show brings up the page whose tab takes
    // its place, or the last remaining one. None of these three counts as
    // the operator's change of tab.
    virtual void ShowTab(Page page, bool shown) = 0;
    virtual void SelectPage(Page page) = 0;
    virtual Page ActivePage() const = 0;

    // Puts the keyboard focus on an editable text; no button is then the
    // default one, so Enter there presses none.
    virtual void Focus(Text which) = 0;
    // Puts the keyboard focus on a button: Enter presses it.
    virtual void Focus(Button button) = 0;
};

}  // namespace talonar::core
