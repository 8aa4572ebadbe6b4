// The tabbed area: one tab control whose hidden pages are simply absent
// from its tab list, and one child window per page, laid over the tab
// control's page area. Only the operator's change of tab notifies (the tab
// control's TCN_SELCHANGE); what is done here from code raises nothing.
#pragma once

#include <windows.h>

#include <array>
#include <string>

#include "core/view.h"

namespace talonar::win32 {

class PageTabs {
public:
    static constexpr int PageCount = 3;

    // `captions` in page order; every tab is shown at first, the first page
    // on show.
    void Attach(HWND tabs, const std::array<HWND, PageCount> &pages, const std::array<std::wstring, PageCount> &captions);

    // The page area, in the tab control's parent's client coordinates.
    RECT PageArea() const;

    void SetVisible(bool visible);
    // Hiding the tab of the page on show brings up the page whose tab takes
    // its place, or the last remaining one.
    void ShowTab(core::Page page, bool shown);
    void Select(core::Page page);
    core::Page Active() const;

    // After the operator selected tab `index` in the control (or the control
    // did on a click): puts its page on show.
    void ShowSelectedPage();
    // The operator's Ctrl+Tab (+1) or Ctrl+Shift+Tab (-1): selects the
    // neighbouring tab, cyclically, and puts its page on show; false when
    // there is no other tab.
    bool Step(int direction);

    HWND Control() const { return tabs_; }

private:
    // The tab index of `page`, or -1 when its tab is hidden.
    int IndexOf(core::Page page) const;
    core::Page PageAt(int index) const;

    HWND tabs_ = nullptr;
    std::array<HWND, PageCount> pages_{};
    std::array<std::wstring, PageCount> captions_;
};

}  // namespace talonar::win32
