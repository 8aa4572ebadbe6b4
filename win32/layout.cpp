#include "win32/layout.h"

#include <algorithm>

#include "core/payment.h"
#include "core/texts.h"

namespace talonar::win32 {

namespace {

using enum Control;
using enum Kind;

// Label10's seven lines; each of the first six ends in a blank.
#define TALONAR_LABEL10                                                  \
    "Теперь, если Вы неудачно прошли этап аннулирования чека \r\n"       \
    "(это возможно, если чек был не до конца оплачен - тогда его \r\n"   \
    "уже нельзя аннулировать) попробуйте его закрыть, оплатив \r\n"      \
    "остаток суммы. И учтите, что если в регистраторе не было \r\n"      \
    "достаточно наличных при выполнении чека возврата, \r\n"             \
    "то его можно оплатить только по безналу и без сдачи \r\n"           \
    "(обналичивание не допуаскается)."

using core::Indicator;
using core::texts::IndicatorText;
using core::texts::PageCaption;

// Creation order is the order here: each label comes just before the
// control it names, so screen readers pair them.
const ControlEntry kControls[] = {
    {Label5, "Label5", Label, Form, "Последовательный порт:", {16, 16, 128, 13}, -1, None},
    {ComboBox2, "ComboBox2", DropDownList, Form, "", {176, 8, 89, 21}, 1, None},
    {Label1, "Label1", Label, Form, "Скорость:", {312, 16, 51, 13}, -1, None},
    {ComboBox1, "ComboBox1", DropDown, Form, "", {376, 8, 97, 21}, 2, None},
    {Button2, "Button2", Button, Form, core::texts::kConnect, {24, 40, 75, 25}, 0, None},
    {Label11, "Label11", Label, Form, core::texts::kPortStateAtStart, {176, 48, 72, 13}, -1, None},
    {Button1, "Button1", Button, Form, "Закрыть", {456, 376, 75, 25}, 3, None},
    {PageControl1, "PageControl1", Tabs, Form, "", {8, 72, 521, 297}, 4, None},

    {TabSheet1, "TabSheet1", Page, PageControl1, PageCaption(core::Page::Analysis), {}, -1, None},
    {Button3, "Button3", Button, TabSheet1, "Определить состояние чека", {8, 16, 177, 25}, 0, None},
    {CheckBox1, "CheckBox1", CheckBox, TabSheet1, IndicatorText(Indicator::NoReceipt), {56, 48, 153, 17}, 1, None},
    {CheckBox2, "CheckBox2", CheckBox, TabSheet1, IndicatorText(Indicator::Service), {56, 80, 241, 17}, 2, None},
    {CheckBox3, "CheckBox3", CheckBox, TabSheet1, IndicatorText(Indicator::Fiscal), {56, 112, 153, 17}, 3, None},
    {CheckBox4, "CheckBox4", CheckBox, TabSheet1, IndicatorText(Indicator::Refund), {56, 144, 217, 17}, 4, None},
    {Label2, "Label2", Label, TabSheet1, "Накоплено по чеку :   ", {16, 176, 111, 13}, -1, None},
    {Edit1, "Edit1", ReadOnlyEdit, TabSheet1, "", {192, 168, 121, 21}, 5, None},
    {Label3, "Label3", Label, TabSheet1, "Оплачено по чеку:", {16, 208, 92, 13}, -1, None},
    {Edit2, "Edit2", ReadOnlyEdit, TabSheet1, "", {192, 200, 121, 21}, 6, None},
    {Edit3, "Edit3", ReadOnlyEdit, TabSheet1, "", {0, 240, 505, 21}, 7, None},

    {TabSheet2, "TabSheet2", Page, PageControl1, PageCaption(core::Page::Cancel), {}, -1, None},
    {Button4, "Button4", Button, TabSheet2, "Аннулировать чек", {16, 16, 137, 25}, 0, None},
    {Edit4, "Edit4", ReadOnlyEdit, TabSheet2, "", {0, 240, 505, 21}, 1, None},

    {TabSheet3, "TabSheet3", Page, PageControl1, PageCaption(core::Page::Close), {}, -1, None},
    {Label9, "Label9", Label, TabSheet3, core::texts::CloseHeading(core::ReceiptKind::Fiscal), {8, 8, 102, 13}, -1, Bold},
    {Label10, "Label10", Label, TabSheet3, TALONAR_LABEL10, {176, 8, 315, 91}, -1, None},
    {Label4, "Label4", Label, TabSheet3, "Неоплаченная сумма:", {8, 120, 112, 13}, -1, None},
    {Edit6, "Edit6", ReadOnlyEdit, TabSheet3, "", {128, 112, 121, 21}, 1, None},
    {Label12, "Label12", Label, TabSheet3, "Наличность в кассе: ", {272, 120, 108, 13}, -1, None},
    {Edit8, "Edit8", Edit, TabSheet3, "", {384, 112, 121, 21}, 7, None},
    {Label6, "Label6", Label, TabSheet3, "К оплате:", {16, 144, 58, 13}, -1, Bold | Underline},
    {Label7, "Label7", Label, TabSheet3, "Тип оплаты:", {8, 176, 62, 13}, -1, None},
    {ComboBox3, "ComboBox3", DropDown, TabSheet3, "", {88, 168, 153, 21}, 2, None},
    {Label8, "Label8", Label, TabSheet3, "Сумма к оплате:", {280, 176, 84, 13}, -1, None},
    {Edit7, "Edit7", Edit, TabSheet3, "", {384, 168, 121, 21}, 3, None},
    {Button5, "Button5", Button, TabSheet3, "Оплатить", {128, 208, 75, 25}, 4, None},
    {Button6, "Button6", Button, TabSheet3, "Оплатить и закрыть чек", {224, 208, 161, 25}, 5, None},
    {Button7, "Button7", Button, TabSheet3, "Закрыть чек", {400, 208, 105, 25}, 6, None},
    {Edit5, "Edit5", ReadOnlyEdit, TabSheet3, "", {0, 240, 505, 21}, 0, None},
};

}  // namespace

std::span<const ControlEntry> Controls() { return kControls; }

const ControlEntry *Find(Control id) {
    for (const ControlEntry &c : kControls)
        if (c.id == id) return &c;
    return nullptr;
}

const ControlEntry *Find(const std::string &name) {
    for (const ControlEntry &c : kControls)
        if (name == c.name) return &c;
    return nullptr;
}

std::vector<std::string> Items(Control id) {
    std::vector<std::string> items;
    switch (id) {
    case ComboBox2:
        for (int i = 0; i < core::texts::kPortCount; ++i) items.push_back(core::texts::PortItem(i));
        break;
    case ComboBox1:
        for (const core::texts::Speed &speed : core::texts::Speeds()) items.push_back(speed.item);
        break;
    case ComboBox3:
        for (const core::PaymentType &type : core::PaymentTypes()) items.push_back(type.item);
        break;
    default:
        break;
    }
    return items;
}

}  // namespace talonar::win32
