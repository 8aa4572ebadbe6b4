// The main window on Windows: builds the controls of the layout,
// implements the workflow's View and hands each control event to the
// workflow in one line. Tab, Shift+Tab, Enter and Space are the dialog
// manager's (IsDialogMessage in the message loop).
#pragma once

#include <windows.h>

#include <map>
#include <string>

#include "core/view.h"
#include "core/workflow.h"
#include "layout.h"
#include "page_tabs.h"

namespace talonar::win32 {

class Form final : public core::View, private core::WindowSystem {
public:
    explicit Form(HINSTANCE instance);
    ~Form() override;
    Form(const Form &) = delete;
    Form &operator=(const Form &) = delete;

    // Creates and shows the window, centred on the screen; false when the
    // system refused.
    bool Create(int show);
    HWND Handle() const { return window_; }

    // The operator's Ctrl+Tab (+1) / Ctrl+Shift+Tab (-1).
    void StepTab(int direction);

    // core::View
    int Selected(core::Choice choice) const override;
    std::string ChoiceText(core::Choice choice) const override;
    void Select(core::Choice choice, int item) override;
    void EnableChoice(core::Choice choice, bool enabled) override;
    std::string TextOf(core::Text which) const override;
    void SetText(core::Text which, const std::string &text) override;
    void SetPortState(const std::string &text, core::Rgb colour) override;
    void SetTicked(core::Indicator indicator, bool ticked) override;
    bool Ticked(core::Indicator indicator) const override;
    void Enable(core::Button button, bool enabled) override;
    void ShowPages(bool shown) override;
    void ShowTab(core::Page page, bool shown) override;
    void SelectPage(core::Page page) override;
    core::Page ActivePage() const override;
    void Focus(core::Text which) override;
    void Focus(core::Button button) override;

private:
    static LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // A button was pressed (mouse, keyboard or BM_CLICK).
    void OnClick(Control id);
    // The operator picked another tab: its page at once, its refresh once
    // the tab control has finished with the click.
    void OnTabChanged();
    // core::WindowSystem: the toolkit's part of the gate.
    void PumpUntil(const std::atomic<bool> &finished) override;
    void Wake() override;
    void CloseWindow() override;
    void DismissBox() override;
    void ShowBox(core::BoxKind kind, const std::string &text) override;
    void SetBusy(bool busy) override;

    void CreateControls();
    // Puts the controls in the Z-order the dialog manager goes round.
    void ArrangeTabOrder();
    HWND CreateControl(const ControlEntry &entry, HWND parent);
    // Labels take the size of their text in their font.
    void FitLabel(HWND label) const;
    int Scale(int pixels) const { return MulDiv(pixels, dpi_, 96); }
    HWND Item(Control id) const;
    HWND ChoiceBox(core::Choice choice) const;
    HWND TextControl(core::Text which) const;
    HWND IndicatorBox(core::Indicator indicator) const;
    // Keeps the focus on a control the operator can see.
    void KeepFocusVisible();

    HINSTANCE instance_;
    HWND window_ = nullptr;
    int dpi_ = 96;
    HFONT font_ = nullptr, bold_ = nullptr, boldUnderlined_ = nullptr;
    std::map<Control, HWND> items_;
    PageTabs tabs_;
    std::wstring boxCaption_;
    // Label11's colour; CLR_INVALID: the system's window-text colour.
    COLORREF portStateColour_ = CLR_INVALID;
    bool started_ = false;
    bool busy_ = false;
    bool inBox_ = false;
    HWND lastFocus_ = nullptr;
    core::Workflow workflow_;
};

}  // namespace talonar::win32
