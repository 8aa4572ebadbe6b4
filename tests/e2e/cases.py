#!/usr/bin/python3
"""End-to-end cases: the real talonar on a real X server against talonar-sim,
driven only from outside (XTest clicks and keys), read through AT-SPI.

  cases.py --list                      names of the cases
  cases.py --talonar P --sim P NAME..  runs these cases, each in a fresh
                                       desktop and a fresh program
"""
import argparse
import os
import re
import subprocess
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import T_COMMAND, Like  # noqa: E402 (after the path)

BOX_REGISTRAR = "Ошибка регистратора"
ANALYSIS = "Анализ открытого чека"
CANCEL = "Аннулирование чека"
CLOSING = "Закрытие чека"
CONNECTED = "Порт подключен !"
DISCONNECTED = "Порт отключен !"

# Labels beside the edit boxes and drop-downs
ACCUMULATED = "Накоплено по чеку :   "
PAID = "Оплачено по чеку:"
UNPAID = "Неоплаченная сумма:"
TO_PAY = "Сумма к оплате:"
FIELDS = (ACCUMULATED, PAID, UNPAID, TO_PAY)
PAY_TYPE = "Тип оплаты:"
PORT = "Последовательный порт:"
SPEED = "Скорость:"

NO_RECEIPT = "Нет открытых чеков "
SERVICE = "Открыт служебный (нефискальный ) чек"
FISCAL = "Открыт фискальный чек"
REFUND = "Открыт возвратный чек"


# -- steps: each takes the run ---------------------------------------------

def click(name):
    return lambda r: r.click_button(name)


def box(text, by="click"):
    return lambda r: r.box(text, by)


def last_box(text):
    """A box after which the program ends (an `ends` step follows)."""
    return lambda r: r.box(text, last=True)


# The signs by the colour that fills them: the stop sign red, the warning
# sign yellow; neither is the other, nor the information sign (blue).
def stop_red(p):
    return p[0] > 200 and p[1] < 80 and p[2] < 80


def warning_yellow(p):
    return p[0] > 200 and p[1] > 200 and p[2] < 80


def error_box(text, by="click"):
    """A box with this text and the stop sign, the error box's icon."""
    return lambda r: check_icon_box(r, text, by, "stop sign", stop_red)


def warning_box(text, by="click", timeout=None):
    """A box with this text (or Like) and the warning sign."""
    return lambda r: check_icon_box(r, text, by, "warning sign", warning_yellow, timeout)


def check_icon_box(r, text, by, sign, colour, timeout=None):
    from harness import T_UI, text_rule
    from PIL import ImageGrab
    r.step("box %r with the %s" % (text, sign))
    matches = text_rule(text)

    def icon():
        for b in r.boxes():
            if any(matches(w.name) for w in b.walk() if w.role == "label"):
                # Qt publishes every message box as an alert.
                if b.role != "alert":
                    return "role " + b.role
                return next((w for w in b.walk() if w.role == "image" and w.visible), False)
        return None
    image = r._wait("box with an icon", icon, timeout or T_COMMAND)
    if not image or isinstance(image, str):
        r.fail("an alert %r with an icon%s" % (text, " (got %s)" % image if image else ""))

    def drawn():
        x, y, w, h = image.rect
        shot = ImageGrab.grab(xdisplay=r.desktop.env["DISPLAY"]).convert("RGB")
        pixels = shot.crop((x, y, x + w, y + h)).getdata()
        return sum(1 for p in pixels if colour(p)) > w * h // 4
    if not r._wait(sign + " drawn", drawn, T_UI):
        r.fail("the %s on the box %r" % (sign, text))
    r.box(text, by)


def plain_box(text, by="click"):
    """A box with this text (or Like) and no icon: neither warning nor error."""
    def step(r):
        from harness import text_rule
        r.step("box %r with no icon" % text)
        matches = text_rule(text)

        def found():
            for b in r.boxes():
                if any(matches(w.name) for w in b.walk() if w.role == "label"):
                    return b
            return None
        b = r._wait("box", found, T_COMMAND)
        if b is None:
            r.fail("a message box %r" % text)
        if any(w.role == "image" and w.visible for w in b.walk()):
            r.fail("no icon on the box %r" % text)
        r.box(text, by)
    return step


def press(name):
    """A click on a button whatever its state (a disabled one takes nothing)."""
    def step(r):
        r.step("click %r, enabled or not" % name)
        f = r.expect("a button %r" % name, lambda f: r.button(f, name))
        r.screen.click(r.button(f, name))
    return step


def on_the_line(count):
    """Waits until the registrar has received `count` requests (the last one
    being the command that now waits for its answer)."""
    def step(r):
        r.step("%d requests received" % count)
        if not r._wait("requests", lambda: len(r.wire()) >= count, T_COMMAND):
            r.fail("%d requests at the registrar" % count,
                   extra=" received: %r\n" % [f.hex(" ") for f in r.wire()])
    return step


def still_waiting(count):
    """The command is still on the line: no box yet, nothing more sent."""
    def step(r):
        r.step("the command still waiting")
        if r.boxes() or len(r.wire()) != count:
            r.fail("no box yet and %d requests (the wait over too soon for the case)" % count)
    return step


def killed_at(count):
    """SIGKILL once the registrar has received `count` requests (the last one
    waiting for its answer); nothing more went out before the program died."""
    def step(r):
        on_the_line(count)(r)
        r.kill_app()
        if len(r.wire()) != count:
            r.fail("%d requests at the registrar when the program died" % count,
                   extra=" received: %r\n" % [f.hex(" ") for f in r.wire()])
    return step


def result_not_yet_shown(r):
    """With the box open the analysis result is not on the form yet."""
    r.step("no result behind the box")
    f = r.form()
    if f is None or r.checked(f) or r.visible_tabs(f) != [ANALYSIS]:
        r.fail("nothing ticked and the analysis page alone behind the box")


def quiet_until_tab(count, name):
    """Once the registrar has `count` requests, no box comes: a click on the
    tab is taken only when the handler has ended (dropped while a command
    waits, held off by a box), so its page on show with no box on the way
    says the handler ended without one. Clicked again until it is taken."""
    def step(r):
        on_the_line(count)(r)
        r.step("no box, then the tab %r on show" % name)
        deadline = time.monotonic() + T_COMMAND
        clicked = 0
        while True:
            if r.boxes():
                r.fail("no box after %d requests" % count)
            f = r.form()
            if f is not None and r.current_tab(f) == name:
                return
            if time.monotonic() > deadline:
                r.fail("the tab %r on show" % name)
            if f is not None and time.monotonic() > clicked + 1:
                tab = next((w for w in f.walk() if w.role == "page tab" and w.name == name
                            and w.visible), None)
                if tab is not None:
                    r.screen.click(tab)
                    clicked = time.monotonic()
            time.sleep(0.05)
    return step


def starts_again(r):
    """The program started anew on the same desktop, registrar and journal."""
    r.start_app()
    r.check_start_state()


def answers_while_waiting(queries, spread, limit):
    """Queries the form through AT-SPI `queries` times over `spread` seconds;
    each must be answered within `limit` seconds."""
    def step(r):
        r.step("the form answers within %.1f s while the command waits" % limit)
        from harness import FORM_CAPTION
        app = r.screen._app()
        form = next(app.getChildAtIndex(i) for i in range(app.childCount)
                    if app.getChildAtIndex(i).name == FORM_CAPTION)
        slow = []
        for i in range(queries):
            t0 = time.monotonic()
            try:
                app.clearCache()
                # Extents are never cached: each is a call the window answers.
                form.queryComponent().getExtents(0)
                form.getChildAtIndex(0).getState()
            except Exception as e:  # the library's time-out: no answer at all
                slow.append("query %d: no answer (%s)" % (i + 1, e))
                continue
            took = time.monotonic() - t0
            if took > limit:
                slow.append("query %d: %.3f s" % (i + 1, took))
            time.sleep(max(0.0, spread / queries - took))
        if slow:
            r.fail("every query answered within %.1f s" % limit,
                   extra=" slow:\n   " + "\n   ".join(slow) + "\n")
    return step


def close_request(how):
    return lambda r: r.request_close(how)


def ends(how):
    return lambda r: r.wait_exit(how)


def key(*keys):
    def step(r):
        r.step("keys %s" % " ".join(keys))
        r.expect("the form, no box open", lambda f: True)
        r.screen.key(*keys)
    return step


def tab(name):
    return lambda r: r.click_tab(name)


def tab_refused(name):
    """Picks a tab whose refresh the registrar refuses: its boxes follow."""
    return lambda r: r.click_tab(name, expect_shown=False)


def type_into(label, text):
    return lambda r: r.type_into(label, text)


def choose(label, item):
    return lambda r: r.choose(label, item)


def texts_whole(label):
    return lambda r: r.texts_whole(label)


def shows(**want):
    """The form (with no box open) shows all of this."""
    return lambda r: check_form(r, want)


def check_form(r, want):
    r.step("the form shows " + ", ".join("%s=%r" % kv for kv in want.items()))
    getters = {
        "state": r.state_line,
        "tabs": r.visible_tabs,
        "page": r.current_tab,
        "status": lambda f: r.status_line(f).text,
        "checked": r.checked,
        "fields": lambda f: {k: r.edit(f, k).text for k in want["fields"]},
        "combos": lambda f: {k: r.combo(f, k).name for k in want["combos"]},
        "enabled": lambda f: {k: "enabled" in r.button(f, k).states for k in want["enabled"]},
        "focus": lambda f: focused_field(r, f),
        "buttons": lambda f: [b for b in want["buttons"] if r.button(f, b) is not None],
    }
    got = {}

    def holds(f):
        got.clear()
        for key, value in want.items():
            got[key] = getters[key](f)
        return all(got[k] == v for k, v in want.items())
    r.expect(", ".join("%s=%r" % kv for kv in want.items()), holds)


def focused_field(r, f):
    """The label of the edit box on show that has the keyboard focus."""
    for label in FIELDS:
        edit = r.edit(f, label)
        if edit is not None and "focused" in edit.states:
            return label
    return None


CONNECT = [click("Подключить"), shows(state=CONNECTED, tabs=[ANALYSIS])]
ANALYSE = [click("Определить состояние чека")]


class Case:
    def __init__(self, name, steps, sim=(), port=None, com=1, close="button", wire=None,
                 window_manager=False, trace=None, start_box=None):
        self.name = name
        self.steps = steps
        self.sim = list(sim)      # talonar-sim's options
        self.port = port          # None: the simulator's device
        self.com = com            # the COMn whose device the port is
        self.close = close        # how the form is closed at the end
        self.wire = wire          # commands (code, data) the registrar must have received
        self.window_manager = window_manager
        self.trace = trace        # TALONAR_TRACE: None, "file" (one in the case's folder) or a path
        self.start_box = start_box  # a box the program shows as it starts


def fiscal(accumulated, paid):
    return ["--receipt", "fiscal", "--accumulated", str(accumulated), "--paid", str(paid)]


def fault(option, command, *value):
    """A fault on the first answer to one command only."""
    return [option, *value, "--for-command", str(command), "--times", "1"]


def pays(data):
    """The totals read just before a payment, and the payment."""
    return [(76, "T"), (53, data)]


REFUSED = "00,02,00,00,00,00"  # "command not allowed" in the answer's status
ANALYSIS_WIRE = [(76, "T"), (107, "F"), (74, "X")]
ANALYSIS_FAILED = "Ошибка регистратора - продолжение невозможно!"
FISCAL_ONLY_CLOSE = "Открыт фискальный чек. Аннулировать невозможно ! Только закрыть !"
FISCAL_EITHER = "Открыт фискальный чек. Можно попробовать аннулировать ! Или закрыть !"
PAY_FAILED = "Ошибка оплаты. Можете попробовать ещё раз."
CLOSED = "Оплата проведена, чек закрыт!"
REFRESH_FAILED = "Ошибка получения информации о чеке!"
REFUSED_AMOUNT = 'Неверная сумма оплаты "%s": %s'
PAY_TYPE_REFUSED = "Неверный тип оплаты «%s»: выберите из списка"
PENDING_PAID = Like("the payment of 10.00 over 50.00 paid, gone through", re.compile(
    r"Незавершённая операция из журнала: оплата 10\.00 \(Наличные\), оплачено до неё 50\.00, "
    r"отправлена \d{4}-\d\d-\d\d \d\d:\d\d:\d\d, прошла: оплаченная сумма это подтверждает\.").fullmatch)
CONNECT_FAILED = ("Невозможно подключить порт\n\nCOM1 (/dev/talonar-no-such-device): устройство не найдено "
                  "(No such file or directory)")
IN_DOUBT = "Оплата не подтверждена! Проверьте оплаченную сумму на регистраторе, прежде чем платить ещё раз."

CASES = [
    # Connecting
    # The box says which port, its device and why.
    Case("connect_fails_then_usable", port="/dev/talonar-no-such-device", steps=[
        click("Подключить"),
        box(CONNECT_FAILED),
        shows(combos={PORT: "COM1", SPEED: "19200 бод"}, tabs=[],
              state=" " * 24, buttons=["Подключить"]),
        click("Подключить"),
        box(CONNECT_FAILED, by="enter"),
        shows(tabs=[], buttons=["Подключить"]),
    ]),
    # The registrar answers at 115200 only; on COM8 (COM1 has no device).
    Case("connect_com8_at_115200", com=8, sim=["--speed", "115200"], steps=[
        choose(PORT, "COM8"),
        choose(SPEED, "115200 бод"),
        *CONNECT, *ANALYSE,
        shows(checked=[NO_RECEIPT], status="Нет открытых чеков"),
    ], wire=ANALYSIS_WIRE),
    # Started as from the menu, with no COMn for it: the running simulator
    # is in the port list, and its item reaches it.
    Case("simulator_in_the_port_list", com=9, sim=fiscal("123.45", "50.00"), steps=[
        lambda r: r.choose(PORT, r.sim_item()),
        *CONNECT, *ANALYSE,
        shows(checked=[FISCAL], fields={ACCUMULATED: "123.45", PAID: "50.00"}),
    ], wire=ANALYSIS_WIRE),
    # After a connect the focus is on the analysis: Enter asks for the
    # receipt's state instead of disconnecting.
    Case("enter_after_connect_analyses", steps=CONNECT + [
        key("Return"),
        shows(state=CONNECTED, checked=[NO_RECEIPT], status="Нет открытых чеков"),
    ], wire=ANALYSIS_WIRE),
    Case("connect_disconnect_connect", steps=CONNECT + [
        click("Отключить"),
        shows(state=DISCONNECTED, tabs=[], buttons=["Подключить"],
              combos={PORT: "COM1", SPEED: "19200 бод"}),
        click("Подключить"),
        shows(state=CONNECTED, tabs=[ANALYSIS], page=ANALYSIS),
    ], wire=[]),

    # Analysis, by the receipt the registrar has open
    Case("analyse_no_receipt", steps=CONNECT + ANALYSE + [
        shows(checked=[NO_RECEIPT], status="Нет открытых чеков", tabs=[ANALYSIS],
              fields={ACCUMULATED: "", PAID: ""}),
    ], wire=ANALYSIS_WIRE),
    Case("analyse_refund_paid", sim=["--receipt", "refund", "--accumulated", "700.00", "--paid", "0.01"],
         steps=CONNECT + ANALYSE + [
             shows(checked=[REFUND], tabs=[ANALYSIS, CLOSING],
                   fields={ACCUMULATED: "700.00", PAID: "0.01"},
                   status="Открыт возвратный чек. Аннулировать невозможно ! Только закрыть !"),
         ], wire=ANALYSIS_WIRE),

    # Cancellation
    Case("cancel_service_receipt", sim=["--receipt", "service"], steps=CONNECT + ANALYSE + [
        shows(checked=[SERVICE], tabs=[ANALYSIS, CANCEL],
              status="Открыт нефискальный чек. Можно аннулировать !"),
        tab(CANCEL),
        click("Аннулировать чек"),
        shows(status="Успешно !", enabled={"Аннулировать чек": False}),
    ], wire=ANALYSIS_WIRE + [(39, "")]),
    Case("cancel_fiscal_receipt", sim=fiscal("123.45", 0), steps=CONNECT + ANALYSE + [
        shows(checked=[FISCAL], tabs=[ANALYSIS, CANCEL, CLOSING], status=FISCAL_EITHER,
              fields={ACCUMULATED: "123.45", PAID: "0.00"}),
        tab(CANCEL),
        click("Аннулировать чек"),
        shows(status="Успешно аннулирован!", enabled={"Аннулировать чек": False}),
    ], wire=ANALYSIS_WIRE + [(57, "")]),

    # Payment and closing
    Case("pay_then_close", sim=fiscal("123.45", "50.00"), steps=CONNECT + ANALYSE + [
        tab(CLOSING),
        click("Оплатить"),
        box("Успешно"),
        shows(status="Оплата проведена!", fields={UNPAID: "0.00", TO_PAY: "0.00"},
              tabs=[ANALYSIS, CLOSING], page=CLOSING),
        click("Закрыть чек"),
        box("Успешно", by="enter"),
        shows(status=CLOSED),
    ], wire=ANALYSIS_WIRE + [(76, "T")] + pays("\tP73.45") + [(76, "T"), (56, "")]),
    Case("pay_part_by_credit", sim=fiscal("123.45", "50.00"), steps=CONNECT + ANALYSE + [
        tab(CLOSING),
        choose(PAY_TYPE, "Кредит"),
        type_into(TO_PAY, "12.5"),
        click("Оплатить"),
        box("Успешно"),
        shows(status="Оплата проведена!", fields={UNPAID: "60.95", TO_PAY: "60.95"},
              combos={PAY_TYPE: "Наличные"}),
    ], wire=ANALYSIS_WIRE + [(76, "T")] + pays("\tN12.50") + [(76, "T")]),
    # The refresh after a part paid by card offers the rest in cash: the
    # Enters that follow the box's must not pay it. The focus is on the
    # amount, which takes the space. Under a window manager, which hands the
    # form its focus back when the box closes.
    Case("pay_part_by_card_then_keys_pay_nothing", window_manager=True, sim=fiscal("100.00", 0),
         steps=CONNECT + ANALYSE + [
             tab(CLOSING),
             choose(PAY_TYPE, "Платежная карточка"),
             type_into(TO_PAY, "30.00"),
             click("Оплатить"),
             box("Успешно", by="enter"),
             shows(status="Оплата проведена!", fields={UNPAID: "70.00", TO_PAY: "70.00"},
                   combos={PAY_TYPE: "Наличные"}, focus=TO_PAY),
             key("Return"),
             key("Return"),
             key("space"),
             shows(status="Оплата проведена!", fields={UNPAID: "70.00", TO_PAY: "70.00 "},
                   focus=TO_PAY),
         ], wire=ANALYSIS_WIRE + [(76, "T")] + pays("\tD30.00") + [(76, "T")]),
    # A payment type typed over the list: a text that is no item is refused
    # before anything is sent, never taken for the item shown before it;
    # an item's name in any case, blanks around it, is that item.
    Case("pay_type_typed", window_manager=True, sim=fiscal("100.00", 0), steps=CONNECT + ANALYSE + [
        tab(CLOSING),
        type_into(PAY_TYPE, "карта"),
        type_into(TO_PAY, "10"),
        click("Оплатить"),
        error_box(PAY_TYPE_REFUSED % "карта"),
        shows(status="", fields={UNPAID: "100.00", TO_PAY: "10"}, focus=TO_PAY),
        type_into(PAY_TYPE, " наличные "),
        click("Оплатить"),
        box("Успешно"),
        shows(status="Оплата проведена!", fields={UNPAID: "90.00", TO_PAY: "90.00"}),
    ], wire=ANALYSIS_WIRE + [(76, "T")] + pays("\tP10.00") + [(76, "T")]),
    # A letter for a digit is no amount; the comma before the kopecks is.
    Case("amount_not_a_number", sim=fiscal("123.45", "50.00"), steps=CONNECT + ANALYSE + [
        tab(CLOSING),
        type_into(TO_PAY, "12,5o"),
        click("Оплатить"),
        error_box(REFUSED_AMOUNT % ("12,5o", "это не сумма")),
        shows(status="", fields={TO_PAY: "12,5o", UNPAID: "73.45"}),
        type_into(TO_PAY, "12,50"),
        click("Оплатить"),
        box("Успешно"),
        shows(status="Оплата проведена!", fields={UNPAID: "60.95"}),
    ], wire=ANALYSIS_WIRE + [(76, "T")] + pays("\tP12.50") + [(76, "T")]),
    # Amounts the window refuses before anything is sent: the error box,
    # the status line as it was, the window working on.
    Case("amount_refused", sim=fiscal("123.45", "50.00"), steps=CONNECT + ANALYSE + [
        tab(CLOSING),
        type_into(TO_PAY, "10"),
        click("Оплатить"),
        box("Успешно"),
        shows(status="Оплата проведена!", fields={UNPAID: "63.45", TO_PAY: "63.45"}),
        type_into(TO_PAY, "0.004"),
        click("Оплатить"),
        error_box(REFUSED_AMOUNT % ("0.004", "доли копейки не оплачиваются (не более двух знаков после точки)")),
        shows(status="Оплата проведена!", fields={UNPAID: "63.45", TO_PAY: "0.004"}),
        type_into(TO_PAY, "0"),
        click("Оплатить и закрыть чек"),
        error_box(REFUSED_AMOUNT % ("0", "сумма должна быть больше нуля"), by="enter"),
        shows(status="Оплата проведена!", fields={UNPAID: "63.45", TO_PAY: "0"},
              page=CLOSING),
        type_into(TO_PAY, "63.45"),
        click("Оплатить и закрыть чек"),
        box("Успешно"),
        shows(status=CLOSED),
    ], wire=ANALYSIS_WIRE + [(76, "T")] + pays("\tP10.00") + [(76, "T")]
        + pays("\tP63.45") + [(76, "T"), (56, "")]),
    Case("readme_recovery", sim=fiscal("123.45", "50.00"), steps=CONNECT + ANALYSE + [
        shows(checked=[FISCAL], tabs=[ANALYSIS, CLOSING],
              fields={ACCUMULATED: "123.45", PAID: "50.00"}, status=FISCAL_ONLY_CLOSE),
        tab(CLOSING),
        shows(fields={UNPAID: "73.45", TO_PAY: "73.45"}, combos={PAY_TYPE: "Наличные"}),
        click("Оплатить и закрыть чек"),
        box("Успешно"),
        shows(status=CLOSED, page=CLOSING),
        tab(ANALYSIS),
        click("Определить состояние чека"),
        shows(checked=[NO_RECEIPT], status="Нет открытых чеков", tabs=[ANALYSIS]),
    ], wire=ANALYSIS_WIRE + [(76, "T")] + pays("\tP73.45") + [(76, "T"), (56, ""), (76, "T")]
        + ANALYSIS_WIRE),

    # Failures at each command: the callback's box, then the handler's
    Case("analysis_status_nak", sim=fault("--nak", 76), steps=CONNECT + ANALYSE + [
        box("Ошибка приема команды"),
        box(BOX_REGISTRAR),
        shows(status=ANALYSIS_FAILED, checked=[], tabs=[ANALYSIS]),
        click("Определить состояние чека"),
        shows(checked=[NO_RECEIPT], status="Нет открытых чеков"),
    ], wire=[(76, "T")] + ANALYSIS_WIRE),
    Case("analysis_item_info_no_answer", sim=fiscal("123.45", "50.00") + fault("--silent", 107),
         steps=CONNECT + ANALYSE + [
             box("Таймаут"),
             box(BOX_REGISTRAR, by="enter"),
             shows(status=ANALYSIS_FAILED, fields={ACCUMULATED: "123.45", PAID: "50.00"},
                   checked=[], tabs=[ANALYSIS]),
             click("Определить состояние чека"),
             shows(checked=[FISCAL], status=FISCAL_ONLY_CLOSE),
         ], wire=[(76, "T"), (107, "F")] + ANALYSIS_WIRE),
    Case("analysis_registrar_status_refused", sim=fault("--status", 74, REFUSED),
         steps=CONNECT + ANALYSE + [
             box("Команда не разрешена"),
             box(BOX_REGISTRAR),
             shows(status=ANALYSIS_FAILED, checked=[]),
         ], wire=ANALYSIS_WIRE),
    Case("analysis_bad_checksum", sim=fault("--bad-checksum", 76), steps=CONNECT + ANALYSE + [
        box("Ошибка протокола"),
        box(BOX_REGISTRAR),
        shows(status=ANALYSIS_FAILED),
    ], wire=[(76, "T")]),
    Case("cancel_service_refused", sim=["--receipt", "service"] + fault("--status", 39, REFUSED),
         steps=CONNECT + ANALYSE + [
             tab(CANCEL),
             click("Аннулировать чек"),
             box("Команда не разрешена"),
             box(BOX_REGISTRAR),
             shows(status="Ошибка регистратора - обратитесь в сервис !",
                   tabs=[ANALYSIS, CANCEL, CLOSING], page=CANCEL,
                   enabled={"Аннулировать чек": True}),
             click("Аннулировать чек"),
             shows(status="Успешно !"),
         ], wire=ANALYSIS_WIRE + [(39, ""), (39, "")]),
    Case("cancel_no_answer_then_close_refused", sim=fiscal("123.45", 0) + fault("--silent", 57),
         steps=CONNECT + ANALYSE + [
             tab(CANCEL),
             click("Аннулировать чек"),
             box("Таймаут"),
             box("Чек невозможно аннулировать! Только закрыть"),
             shows(tabs=[ANALYSIS, CLOSING], page=CLOSING),
             click("Закрыть чек"),
             box("Команда не разрешена"),
             box(BOX_REGISTRAR),
             shows(status="Ошибка закрытия чека"),
         ], wire=ANALYSIS_WIRE + [(57, ""), (74, "X"), (56, "")]),
    # A NAK may be noise with the answer after it: the totals read back show
    # nothing paid, and paying again is offered.
    Case("pay_nak_then_again", sim=fiscal("123.45", "50.00") + fault("--nak", 53),
         steps=CONNECT + ANALYSE + [
             tab(CLOSING),
             click("Оплатить"),
             box("Ошибка приема команды"),
             box(BOX_REGISTRAR),
             shows(status=PAY_FAILED, fields={UNPAID: "73.45"}),
             click("Оплатить"),
             box("Успешно"),
             shows(status="Оплата проведена!", fields={UNPAID: "0.00"}),
         ], wire=ANALYSIS_WIRE + [(76, "T")] + pays("\tP73.45") + [(76, "T")] + pays("\tP73.45") + [(76, "T")]),
    # The payment is made but its answer lost: the amounts read back show it
    # went through, and the window goes on as after any payment.
    Case("pay_into_lost_answer", sim=fiscal("123.45", "50.00") + fault("--mute", 53),
         steps=CONNECT + ANALYSE + [
             tab(CLOSING),
             click("Оплатить"),
             box("Успешно"),
             shows(status="Оплата проведена!", fields={UNPAID: "0.00", TO_PAY: "0.00"},
                   tabs=[ANALYSIS, CLOSING], page=CLOSING),
         ], wire=ANALYSIS_WIRE + [(76, "T")] + pays("\tP73.45") + [(76, "T"), (76, "T")]),
    # Below the unpaid amount the receipt would not close: refused once the
    # totals are read, before any payment.
    Case("pay_and_close_with_close_refused", sim=fiscal("123.45", "50.00") + fault("--status", 56, REFUSED),
         steps=CONNECT + ANALYSE + [
             tab(CLOSING),
             type_into(TO_PAY, "10"),
             click("Оплатить и закрыть чек"),
             error_box(REFUSED_AMOUNT % ("10", "меньше неоплаченной суммы 73.45, чек не закроется")),
             shows(status="", fields={UNPAID: "73.45", TO_PAY: "10"}),
             type_into(TO_PAY, "73.45"),
             click("Оплатить и закрыть чек"),
             box("Команда не разрешена"),
             box(BOX_REGISTRAR),
             shows(status="Оплата проведена! Ошибка закрытия чека", fields={UNPAID: "0.00"}),
         ], wire=ANALYSIS_WIRE + [(76, "T"), (76, "T")] + pays("\tP73.45") + [(76, "T"), (56, "")]),
    Case("pay_and_close_with_payment_refused", sim=fiscal("123.45", "50.00") + fault("--status", 53, REFUSED),
         steps=CONNECT + ANALYSE + [
             tab(CLOSING),
             click("Оплатить и закрыть чек"),
             box("Команда не разрешена"),
             box(BOX_REGISTRAR),
             shows(status=PAY_FAILED),
         ], wire=ANALYSIS_WIRE + [(76, "T")] + pays("\tP73.45")),

    Case("refresh_refused_on_tab_change",
         sim=fiscal("123.45", "50.00") + ["--nak", "--for-command", "76", "--skip", "1", "--times", "1"],
         steps=CONNECT + ANALYSE + [
             shows(checked=[FISCAL]),
             tab_refused(CLOSING),
             box("Ошибка приема команды"),
             box(BOX_REGISTRAR),
             shows(page=ANALYSIS, status=REFRESH_FAILED, tabs=[ANALYSIS, CLOSING]),
             tab(CLOSING),
             shows(fields={UNPAID: "73.45", TO_PAY: "73.45"}),
         ], wire=ANALYSIS_WIRE + [(76, "T"), (76, "T")]),
    Case("pay_and_close_with_refresh_refused",
         sim=fiscal("123.45", "50.00") + ["--nak", "--for-command", "76", "--skip", "3", "--times", "1"],
         steps=CONNECT + ANALYSE + [
             tab(CLOSING),
             click("Оплатить и закрыть чек"),
             box("Ошибка приема команды"),
             box(BOX_REGISTRAR),
             box("Успешно"),
             shows(page=ANALYSIS, status=REFRESH_FAILED),
             # Closed: nothing is left to cancel, and the refresh finds no receipt.
             shows(tabs=[ANALYSIS, CLOSING]),
             tab(CLOSING),
             shows(status="Нет открытых чеков", fields={UNPAID: "", TO_PAY: ""},
                   enabled={"Оплатить": False, "Оплатить и закрыть чек": False, "Закрыть чек": False}),
         ], wire=ANALYSIS_WIRE + [(76, "T")] + pays("\tP73.45") + [(76, "T"), (56, ""), (76, "T")]),

    # Past 32 bits of kopecks: shown, offered, paid and closed once.
    Case("pay_and_close_thirty_million", sim=fiscal("30000000.00", 0), steps=CONNECT + ANALYSE + [
        shows(checked=[FISCAL], fields={ACCUMULATED: "30000000.00", PAID: "0.00"}),
        tab(CLOSING),
        shows(fields={UNPAID: "30000000.00", TO_PAY: "30000000.00"}),
        click("Оплатить и закрыть чек"),
        box("Успешно"),
        shows(status=CLOSED, page=CLOSING),
        lambda r: check_answered(r, 76, after=53, data="1,1,3000000000,3000000000"),
        tab(ANALYSIS),
        click("Определить состояние чека"),
        shows(checked=[NO_RECEIPT]),
    ], wire=ANALYSIS_WIRE + [(76, "T")] + pays("\tP30000000.00") + [(76, "T"), (56, ""), (76, "T")]
        + ANALYSIS_WIRE),
    # Paid, then the refresh refused: told in that order, and the amount just
    # paid is not offered again; an unreadable refresh keeps it empty, and
    # only amounts read anew offer the rest.
    Case("pay_with_refresh_refused",
         sim=fiscal("123.45", "50.00")
         + ["--answer-data", "1,1,12x45,0", "--for-command", "76", "--skip", "4", "--times", "1",
            "--nak", "--for-command", "76", "--skip", "3", "--times", "1"],
         steps=CONNECT + ANALYSE + [
             tab(CLOSING),
             type_into(TO_PAY, "10"),
             click("Оплатить"),
             box("Успешно"),
             box("Ошибка приема команды"),
             box(BOX_REGISTRAR),
             shows(page=ANALYSIS, status=REFRESH_FAILED),
             tab_refused(CLOSING),
             error_box(Like("the conversion error of '12x45'",
                            lambda t: t.startswith("'12x45' is not a valid "))),
             shows(page=CLOSING, status="Оплата проведена!", fields={UNPAID: "", TO_PAY: ""}),
             click("Оплатить"),
             error_box(REFUSED_AMOUNT % ("", "это не сумма")),
             shows(page=CLOSING, fields={TO_PAY: ""}),
             tab(ANALYSIS),
             tab(CLOSING),
             shows(fields={UNPAID: "63.45", TO_PAY: "63.45"}),
         ], wire=ANALYSIS_WIRE + [(76, "T")] + pays("\tP10.00") + [(76, "T"), (76, "T"), (76, "T"), (76, "T")]),
    # The answer to the payment lost and its read-back too: whether it went
    # through is unknown. One warning; nothing offers to pay again, keys and
    # clicks send nothing (anything sent would come before the refresh on the
    # wire), until a refresh has read the amounts. Under a window manager,
    # which hands the form its focus back when the box closes.
    Case("pay_outcome_unknown", window_manager=True,
         sim=fiscal("123.45", "50.00") + fault("--mute", 53)
         + ["--silent", "--for-command", "76", "--skip", "3", "--times", "1"],
         steps=CONNECT + ANALYSE + [
             tab(CLOSING),
             click("Оплатить"),
             # What the window waits for, while it waits.
             shows(page=CLOSING, status="Ждём ответа регистратора: оплата 73.45 наличными…"),
             shows(page=CLOSING, status="Проверяем, прошла ли оплата…"),
             warning_box(Like("the unconfirmed payment of 73.45 over 50.00 paid",
                              lambda t: t.startswith(IN_DOUBT + "\n\n") and "73.45" in t
                              and "Оплачено до этой оплаты: 50.00." in t),
                         timeout=2 * T_COMMAND),  # two answers lost in a row
             # What is left unpaid is not known either; the line shows its beginning.
             shows(page=CLOSING, status=IN_DOUBT, fields={UNPAID: "", TO_PAY: ""},
                   enabled={"Оплатить": False, "Оплатить и закрыть чек": False, "Закрыть чек": True},
                   focus=TO_PAY),
             key("Return"),
             key("space"),
             press("Оплатить"),
             press("Оплатить и закрыть чек"),
             # The keys went to the amount: the space is in it.
             shows(page=CLOSING, status=IN_DOUBT, fields={TO_PAY: " "},
                   enabled={"Оплатить": False, "Оплатить и закрыть чек": False}),
             tab(ANALYSIS),
             tab(CLOSING),
             shows(fields={UNPAID: "0.00", TO_PAY: "0.00"},
                   enabled={"Оплатить": True, "Оплатить и закрыть чек": True}),
         ], wire=ANALYSIS_WIRE + [(76, "T")] + pays("\tP73.45") + [(76, "T"), (76, "T"), (76, "T")]),

    # The screen: each page with no text cut short
    Case("pages_show_whole_texts", sim=fiscal("123.45", 0), steps=[
        texts_whole("start"),
        *CONNECT, *ANALYSE,
        shows(tabs=[ANALYSIS, CANCEL, CLOSING], status=FISCAL_EITHER),
        texts_whole("page " + ANALYSIS),
        tab(CANCEL),
        texts_whole("page " + CANCEL),
        tab(CLOSING),
        shows(fields={UNPAID: "123.45"}),
        texts_whole("page " + CLOSING),
    ]),

    # Under a window manager: the form is an ordinary main window, activated
    # by it; boxes come up over the form, centred, and hand the focus back.
    Case("window_manager_boxes", window_manager=True,
         sim=fiscal("123.45", "50.00") + fault("--nak", 53), steps=CONNECT + ANALYSE + [
             tab(CLOSING),
             click("Оплатить"),
             box("Ошибка приема команды"),
             box(BOX_REGISTRAR, by="enter"),
             click("Оплатить"),
             box("Успешно"),
             shows(status="Оплата проведена!"),
         ]),
    Case("window_manager_failed_connect", window_manager=True, close="caption-button",
         port="/dev/talonar-no-such-device", steps=[
             click("Подключить"),
             box(CONNECT_FAILED),
             shows(combos={PORT: "COM1", SPEED: "19200 бод"}, tabs=[]),
         ]),

    # The protocol trace: what the window writes matches what the registrar
    # received and sent; a file it cannot open is told, and the window works on.
    Case("trace_written", trace="file", sim=fiscal("123.45", "50.00"), steps=CONNECT + ANALYSE + [
        shows(checked=[FISCAL], status=FISCAL_ONLY_CLOSE),
        tab(CLOSING),
        click("Оплатить"),
        box("Успешно"),
        lambda r: check_trace(r),
    ], wire=ANALYSIS_WIRE + [(76, "T")] + pays("\tP73.45") + [(76, "T")]),
    Case("trace_cannot_open", trace="/nonexistent/talonar-trace.txt",
         start_box="Невозможно открыть файл протокола /nonexistent/talonar-trace.txt: "
                   "No such file or directory",
         steps=CONNECT + ANALYSE + [
             shows(checked=[NO_RECEIPT], status="Нет открытых чеков"),
         ], wire=ANALYSIS_WIRE),
    # Every write to the trace fails, as on a full disk: one box after the
    # first command, none for the commands after it, and the window works on.
    Case("trace_write_fails", trace="full", steps=CONNECT + ANALYSE + [
        box(Like("the failed trace write", re.compile(
            r"Ошибка записи в файл протокола /.*/trace\.txt: File too large\. "
            r"Протокол больше не пишется\.").fullmatch)),
        shows(checked=[NO_RECEIPT], status="Нет открытых чеков"),
    ] + ANALYSE + [
        shows(checked=[NO_RECEIPT], status="Нет открытых чеков"),
    ], wire=ANALYSIS_WIRE + ANALYSIS_WIRE),

    # While a command waits out a silent registrar the window keeps answering,
    # takes no input (nothing sent, nothing changed), and a close waits for it.
    Case("window_answers_while_waiting", sim=fault("--silent", 76), steps=CONNECT + ANALYSE + [
        on_the_line(1),
        answers_while_waiting(queries=8, spread=3.5, limit=0.5),
        still_waiting(1),
        box("Таймаут"),
        box(BOX_REGISTRAR),
        shows(status=ANALYSIS_FAILED),
    ], wire=[(76, "T")]),
    Case("input_dropped_while_waiting", sim=fault("--silent", 76), steps=CONNECT + ANALYSE + [
        on_the_line(1),
        press("Отключить"),
        press("Определить состояние чека"),
        key("space", "Return"),
        still_waiting(1),
        box("Таймаут"),
        box(BOX_REGISTRAR),
        shows(state=CONNECTED, status=ANALYSIS_FAILED, tabs=[ANALYSIS], checked=[]),
        *ANALYSE,
        shows(checked=[NO_RECEIPT], status="Нет открытых чеков"),
    ], wire=[(76, "T")] + ANALYSIS_WIRE),
    # Closed from the caption while the payment's answer is lost: the
    # read-back goes out (the money accounted for), nothing after it, and
    # the program ends.
    Case("close_during_lost_payment", window_manager=True, close=None,
         sim=fiscal("123.45", "50.00") + fault("--mute", 53), steps=CONNECT + ANALYSE + [
             tab(CLOSING),
             shows(fields={UNPAID: "73.45"}),
             click("Оплатить"),
             on_the_line(6),
             still_waiting(6),
             close_request("caption-button"),
             # The payment and its read-back finish, the operator reads the
             # outcome, then the window goes.
             last_box("Успешно"),
             ends("a close request during the payment"),
         ], wire=ANALYSIS_WIRE + [(76, "T")] + pays("\tP73.45") + [(76, "T")]),

    # Killed while the payment's answer is lost (the registrar took it): the
    # next program to analyse the receipt settles it from the paid amount,
    # tells it once before the analysis, and never again.
    Case("payment_pending_when_killed", sim=fiscal("100.00", "50.00") + fault("--mute", 53),
         steps=CONNECT + ANALYSE + [
             tab(CLOSING),
             type_into(TO_PAY, "10"),
             click("Оплатить"),
             killed_at(6),
             starts_again,
             *CONNECT, *ANALYSE,
             plain_box(PENDING_PAID, by=None),
             result_not_yet_shown,
             box(PENDING_PAID),
             shows(checked=[FISCAL], fields={ACCUMULATED: "100.00", PAID: "60.00"},
                   status=FISCAL_ONLY_CLOSE),
             *ANALYSE,
             quiet_until_tab(12, CLOSING),
             shows(fields={UNPAID: "40.00"}),
         ], wire=ANALYSIS_WIRE + [(76, "T")] + pays("\tP10.00") + ANALYSIS_WIRE + ANALYSIS_WIRE
        + [(76, "T")]),

    # Ways out: each ends the program with status 0
    Case("close_by_caption", close="wm-close", steps=CONNECT),
    Case("close_by_sigterm", close="sigterm", steps=CONNECT),
    Case("close_by_sighup", close="sighup", steps=CONNECT),
    Case("close_by_sigterm_with_a_box_open", close="sigterm", sim=fault("--nak", 76),
         steps=CONNECT + ANALYSE + [box("Ошибка приема команды", by=None)]),
]


def frame(seq, command, data):
    """A request frame as the protocol lays it out: SOH, length, sequence,
    command, data, 0x05, the sum of those four nibble-wise + 0x30, ETX."""
    body = bytes([0x20 + 4 + len(data), seq, command]) + data + b"\x05"
    total = sum(body)
    check = bytes(0x30 + ((total >> shift) & 0xF) for shift in (12, 8, 4, 0))
    return b"\x01" + body + check + b"\x03"


SEQ_BASE, SEQ_RANGE = 0x20, 95


def check_wire(r, expected):
    """The registrar received these commands (code, data), in order, each in
    a well-formed frame whose sequence number follows the one before (the
    first is anywhere in the range, and the count wraps within it)."""
    r.step("bytes on the wire")
    frames = r.wire()
    # SOH LEN SEQ CMD data... 0x05 c1 c2 c3 c4 ETX
    got = [(f[3], f[4:-6].decode("cp1251")) for f in frames if len(f) >= 10]
    if got != expected or len(got) != len(frames):
        r.fail("the registrar to receive %r" % expected,
               extra=" received: %r\n" % [f.hex(" ").upper() for f in frames])
    for i, raw in enumerate(frames):
        want = frame(raw[2], raw[3], raw[4:-6])
        if raw != want:
            r.fail("request %d framed as %s" % (i + 1, want.hex(" ").upper()),
                   extra=" received: %s\n" % raw.hex(" ").upper())
        # A program started anew begins its count anywhere.
        fresh = i == 0 or i in r.fresh_at
        following = None if fresh else SEQ_BASE + (frames[i - 1][2] - SEQ_BASE + 1) % SEQ_RANGE
        if not SEQ_BASE <= raw[2] < SEQ_BASE + SEQ_RANGE or not fresh and raw[2] != following:
            r.fail("request %d to carry the sequence number after the one before" % (i + 1),
                   extra=" received: %s\n" % raw.hex(" ").upper())


def check_trace(r):
    """Each trace record holds the request the registrar received and the
    bytes it sent back, in order."""
    r.step("the trace against the simulator's record")
    sent, received = [], []
    with open(r.trace_path()) as f:
        for line in f:
            kind, _, rest = line.rstrip("\n").partition(" ")
            if kind == "sent":
                sent.append(bytes.fromhex(rest))
            elif kind == "received":
                received.append(bytes.fromhex(rest))
    requests = r.wire()
    if sent != requests:
        r.fail("the trace's requests to be the registrar's %r"
               % [q.hex(" ").upper() for q in requests],
               extra=" trace: %r\n" % [q.hex(" ").upper() for q in sent])
    replies = r.replies()
    if b"".join(received) != b"".join(replies) or len(received) != len(requests):
        r.fail("one received line a command, together the registrar's replies %s"
               % b"".join(replies).hex(" ").upper(),
               extra=" trace: %r\n" % [q.hex(" ").upper() for q in received])


def check_answered(r, command, after, data):
    """The registrar's answer to the first `command` after the first `after`
    carried `data` (from the simulator's log of what it answered)."""
    r.step("the registrar answered %r to %d after %d" % (data, command, after))
    answers = []
    with open(r.desktop.log_path("sim"), errors="replace") as f:
        for line in f:
            m = re.match(r'cmd (\d+) ".*" -> "(.*)" status', line.strip())
            if m:
                answers.append((int(m.group(1)), m.group(2)))
    codes = [c for c, _ in answers]
    if after not in codes:
        r.fail("a command %d answered" % after, extra=" answers: %r\n" % answers)
    following = [d for c, d in answers[codes.index(after) + 1:] if c == command]
    if not following or following[0] != data:
        r.fail("the answer %r to the %d after the %d" % (data, command, after),
               extra=" answers: %r\n" % answers)


def run_case(case, programs, outdir):
    from harness import Run
    r = Run(case, programs, outdir)
    try:
        r.start()
        for step in case.steps:
            step(r)
        if case.wire is not None:
            check_wire(r, case.wire)
        if case.close is not None:  # None: a step has ended the program
            r.close_form(case.close)
    finally:
        r.close()


def run_one(case, programs, outdir):
    t0 = time.monotonic()
    try:
        run_case(case, programs, outdir)
        print("PASS %s (%.1f s)" % (case.name, time.monotonic() - t0), flush=True)
        return True
    except Exception as e:
        from harness import CaseFailed
        detail = str(e) if isinstance(e, CaseFailed) else traceback.format_exc()
        print("FAIL %s (%.1f s)\n%s" % (case.name, time.monotonic() - t0, detail), flush=True)
        return False


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--list", action="store_true", help="print the names of the cases")
    p.add_argument("--talonar", help="the program under test")
    p.add_argument("--sim", help="the registrar simulator")
    p.add_argument("--out", default=os.path.join(os.getcwd(), "e2e-out"),
                   help="folder for each case's logs and screenshots")
    p.add_argument("--jobs", type=int, default=2, help="cases run at a time")
    p.add_argument("names", nargs="*", help="cases to run (default all)")
    a = p.parse_args()
    if a.list:
        print(";".join(c.name for c in CASES))
        return 0
    by_name = {c.name: c for c in CASES}
    unknown = [n for n in a.names if n not in by_name]
    if unknown:
        p.error("no such case: %s" % ", ".join(unknown))
    chosen = [by_name[n] for n in a.names] if a.names else CASES
    programs = {"talonar": os.path.abspath(a.talonar), "sim": os.path.abspath(a.sim)}
    if len(chosen) == 1:
        return 0 if run_one(chosen[0], programs, a.out) else 1
    # The accessibility library binds to one desktop per process: one
    # process per case, a.jobs at a time.
    pending = list(chosen)
    running = []
    failed = 0
    while pending or running:
        while pending and len(running) < max(1, a.jobs):
            case = pending.pop(0)
            argv = [sys.executable, os.path.abspath(__file__), "--talonar", programs["talonar"],
                    "--sim", programs["sim"], "--out", a.out, case.name]
            running.append(subprocess.Popen(argv))
        time.sleep(0.1)
        for proc in list(running):
            if proc.poll() is not None:
                running.remove(proc)
                failed += proc.returncode != 0
    print("%d of %d cases passed" % (len(chosen) - failed, len(chosen)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
