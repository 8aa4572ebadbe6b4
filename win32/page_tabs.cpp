/*
 * Keeps the tab control's selection and the page windows in step. Each tab carries its page in
 * lParam, because a tab's index shifts as others are hidden; IndexOf and PageAt translate between
 * the two. The control alone holds the selection, and ShowSelectedPage reads it back to decide
 * which page window is visible. Attach comes first, as the other methods use its handles.
 */
#include "page_tabs.h"

#include <commctrl.h>

namespace talonar::win32 {

void PageTabs::Attach(HWND tabs, const std::array<HWND, PageCount> &pages,
                      const std::array<std::wstring, PageCount> &captions) {
    tabs_ = tabs;
    pages_ = pages;
    captions_ = captions;
    // Page values must run from 0 to PageCount - 1: they also index the caption and page arrays.
    for (int page = 0; page < PageCount; ++page) ShowTab(static_cast<core::Page>(page), true);
    Select(core::Page::Analysis);
}


RECT PageTabs::PageArea() const {
    RECT area;
    GetWindowRect(tabs_, &area);
    MapWindowPoints(HWND_DESKTOP, GetParent(tabs_), reinterpret_cast<POINT *>(&area), 2);
    TabCtrl_AdjustRect(tabs_, FALSE, &area);
    return area;
}

void PageTabs::SetVisible(bool visible) {
    ShowWindow(tabs_, visible ? SW_SHOWNA : SW_HIDE);
    if (!visible) {
        for (HWND page : pages_) ShowWindow(page, SW_HIDE);
        return;
    }
    ShowSelectedPage();
}

int PageTabs::IndexOf(core::Page page) const {
    const int count = TabCtrl_GetItemCount(tabs_);
    for (int i = 0; i < count; ++i)
        if (PageAt(i) == page) return i;
    return -1;
}

core::Page PageTabs::PageAt(int index) const {
    TCITEMW item{};
    item.mask = TCIF_PARAM;
    TabCtrl_GetItem(tabs_, index, &item);
    return static_cast<core::Page>(item.lParam);
}

void PageTabs::ShowTab(core::Page page, bool shown) {
    const int index = IndexOf(page);
    if (shown == (index >= 0)) return;
    if (shown) {
        // Tabs keep the pages' order.
        int at = 0;
        // With pages 0 and 2 present, page 1 goes in at index 1, and a selection at 1 moves to 2.
        const int count = TabCtrl_GetItemCount(tabs_);
        while (at < count && PageAt(at) < page) ++at;
        TCITEMW item{};
        item.mask = TCIF_TEXT | TCIF_PARAM;
        item.pszText = captions_[static_cast<int>(page)].data();
        item.lParam = static_cast<LPARAM>(page);
        const int selected = TabCtrl_GetCurSel(tabs_);
        TabCtrl_InsertItem(tabs_, at, &item);
        // The page on show stays on show.
        if (selected >= at) TabCtrl_SetCurSel(tabs_, selected + 1);
        return;
    }
    const int selected = TabCtrl_GetCurSel(tabs_);
    TabCtrl_DeleteItem(tabs_, index);
    const int count = TabCtrl_GetItemCount(tabs_);
    if (selected == index) {
        // The next tab inherits the index; if the last of three goes, index 2 gives way to 1. With
        // none left this is -1, no selection.
        TabCtrl_SetCurSel(tabs_, index < count ? index : count - 1);
        if (IsWindowVisible(tabs_)) ShowSelectedPage();
    } else if (selected > index) {
        TabCtrl_SetCurSel(tabs_, selected - 1);
    }
}

void PageTabs::Select(core::Page page) {
    const int index = IndexOf(page);
    if (index < 0) return;
    TabCtrl_SetCurSel(tabs_, index);
    // Under a hidden tab control the page windows stay as they are; SetVisible later shows the
    // page selected meanwhile.
    if (IsWindowVisible(tabs_)) ShowSelectedPage();
}

core::Page PageTabs::Active() const {
    const int selected = TabCtrl_GetCurSel(tabs_);
    return selected >= 0 ? PageAt(selected) : core::Page::Analysis;
}

void PageTabs::ShowSelectedPage() {
    const core::Page active = Active();
    for (int page = 0; page < PageCount; ++page)
        ShowWindow(pages_[page], static_cast<core::Page>(page) == active ? SW_SHOWNA : SW_HIDE);
}

bool PageTabs::Step(int direction) {
    const int count = TabCtrl_GetItemCount(tabs_);
    if (count < 2) return false;
    // Adding count keeps the remainder from going negative: from tab 0 of 3, a step of -1 gives (0
    // - 1 + 3) % 3 = 2.
    const int next = (TabCtrl_GetCurSel(tabs_) + direction + count) % count;
    TabCtrl_SetCurSel(tabs_, next);
    ShowSelectedPage();
    return true;
}

}  // namespace talonar::win32
