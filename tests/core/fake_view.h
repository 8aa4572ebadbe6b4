// A window without a toolkit for the workflow: it keeps what the workflow
// shows, and notes every box in order.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/texts.h"
#include "core/view.h"
#include "core/window_gate.h"

namespace talonar::test {

using core::Choice;
using core::Indicator;
using core::Page;
using core::Text;

class FakeView : public core::View, public core::WindowSystem {
public:
    int Selected(Choice choice) const override { return selected[Index(choice)]; }
    void Select(Choice choice, int item) override {
        selected[Index(choice)] = item;
        typed.erase(choice);
    }
    // The item's text, or what a test typed over the box.
    std::string ChoiceText(Choice choice) const override {
        if (const auto it = typed.find(choice); it != typed.end()) return it->second;
        const int item = selected[Index(choice)];
        if (choice == Choice::PaymentType && item >= 0 && item < 4) return kPaymentItems[item];
        if (choice == Choice::Speed && item >= 0 && item < static_cast<int>(core::texts::Speeds().size()))
            return core::texts::Speeds()[static_cast<std::size_t>(item)].item;
        return {};
    }
    void EnableChoice(Choice choice, bool enabled) override { choiceEnabled[Index(choice)] = enabled; }
    std::string TextOf(Text which) const override {
        const auto it = texts.find(which);
        return it == texts.end() ? std::string() : it->second;
    }
    void SetText(Text which, const std::string &text) override { texts[which] = text; }
    void SetPortState(const std::string &text, core::Rgb colour) override {
        portState = text;
        portColour = colour;
    }
    void SetTicked(Indicator indicator, bool on) override { ticked[Index(indicator)] = on; }
    bool Ticked(Indicator indicator) const override { return ticked[Index(indicator)]; }
    void Enable(core::Button button, bool enabled) override {
        switch (button) {
        case core::Button::Analyse: break;
        case core::Button::Cancel: cancelEnabled = enabled; break;
        case core::Button::Pay:
        case core::Button::PayAndClose: paymentEnabled = enabled; break;
        case core::Button::Close: closeEnabled = enabled; break;
        }
    }
    void ShowPages(bool shown) override { pagesShown = shown; }
    void ShowTab(Page page, bool shown) override {
        tabs[Index(page)] = shown;
        if (shown || page != active) return;
        // The page whose tab takes the place, else the last one left.
        for (int i = Index(page) + 1; i < 3; ++i)
            if (tabs[i]) return void(active = static_cast<Page>(i));
        for (int i = Index(page) - 1; i >= 0; --i)
            if (tabs[i]) return void(active = static_cast<Page>(i));
    }
    void SelectPage(Page page) override { active = page; }
    Page ActivePage() const override { return active; }
    void ShowBox(core::BoxKind kind, const std::string &text) override {
        const char *prefix = kind == core::BoxKind::Error ? "error: " : kind == core::BoxKind::Warning ? "warning: " : "";
        boxes.push_back(prefix + text);
        // What shows in the status lines as the box comes up.
        if (onBox) onBox(text);
    }
    void Focus(Text which) override {
        focus = which;
        focusButton.reset();
    }
    void Focus(core::Button button) override {
        focusButton = button;
        focus.reset();
    }
    void CloseWindow() override { closed = true; }
    void DismissBox() override {}
    void PumpUntil(const std::atomic<bool> &finished) override {
        while (!finished.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The program's own failure once the command has gone out.
        if (commands == failAfterCommand) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    void Wake() override {}  // the wait above looks by itself
    void SetBusy(bool on) override {
        if (on) ++commands;
        busy = on;
        if (on && onCommand) onCommand(commands);
    }

    // The operator picks the tab of `page`.
    void Pick(Page page) { active = page; }

    std::vector<std::string> TakeBoxes() {
        std::vector<std::string> out;
        out.swap(boxes);
        return out;
    }

    static constexpr const char *kPaymentItems[] = {"Наличные", "Чек", "Кредит", "Платежная карточка"};
    std::array<int, 3> selected{-1, -1, -1};
    std::map<Choice, std::string> typed;  // a text typed over an editable box
    std::array<bool, 3> choiceEnabled{true, true, true};
    std::map<Text, std::string> texts;
    std::string portState;
    core::Rgb portColour{};
    std::array<bool, 4> ticked{};
    bool cancelEnabled = true;
    bool paymentEnabled = true;
    std::optional<Text> focus;
    std::optional<core::Button> focusButton;
    bool closeEnabled = true;
    bool closed = false;
    std::function<void(const std::string &)> onBox;
    bool pagesShown = true;
    std::array<bool, 3> tabs{true, true, true};
    Page active = Page::Analysis;
    std::vector<std::string> boxes;
    bool busy = false;
    int commands = 0;
    int failAfterCommand = 0;
    std::function<void(int)> onCommand;  // told as command number n (from 1) starts  // the wait of this command (counted from 1) fails; 0: none

private:
    template <typename E>
    static int Index(E e) {
        return static_cast<int>(e);
    }
};

}  // namespace talonar::test
