// talonar-cli: the receipt recovery of the window from a command line, a
// search for the registrar's port and speed, and a protocol trace.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "actions.h"
#include "console.h"
#include "interrupt.h"
#include "options.h"
#include "ports.h"
#include "report.h"
#include "session.h"
#include "core/texts.h"
#include "core/trace_file.h"
#include "talonar/version.h"

using namespace talonar::cli;

namespace {

// The help in parts. The whole text is all of them in order; a command's
// --help is its usage line and its own parts.
const char kHelpHead[] =
    "Использование: talonar-cli [ПАРАМЕТРЫ] КОМАНДА [ПАРАМЕТРЫ КОМАНДЫ]\n"
    "\n"
    "Служебная программа для фискального регистратора: анализ открытого чека,\n"
    "аннулирование, оплата и закрытие без окна, поиск порта и скорости,\n"
    "протокол обмена.\n"
    "\n"
    "Порт или скорость неизвестны? talonar-cli find\n"
    "Руководство техника: @GUIDE@\n"
    "\n"
    "Команды:\n";

// Used twice: in the whole help and, through CommandHelps, in `status --help`, so a change here
// shows in both. The parts are joined with nothing between them, so each has to end its last line
// itself.
const char kStatusHelp[] =
    "  status       анализ открытого чека (команды 76 \"T\", 107 \"F\", 74 \"X\"):\n"
    "               вид чека, суммы, что разрешено, совет окна\n";

// A lost answer is not told here: kLostChangeHelp follows this part in `cancel --help`.
const char kCancelHelp[] =
    "  cancel       анализ, затем аннулирование: 39 для нефискального чека,\n"
    "               57 для фискального или возвратного, если ничего не оплачено\n";

// Tells the read-back of a lost payment answer, which goes by the totals (76), while
// kLostChangeHelp goes by the receipt's state (74); pay lists both parts because --close sends a
// change too. By this text, with 10.00 paid before a payment of 12.50, reading 22.50 on the same
// receipt means paid, and 10.00 on an open one means a failed payment. The exit codes named here
// are also in kHelpTail, so a change of one has to be made in both.
const char kPayHelp[] =
    "  pay          анализ, затем суммы чека прямо перед оплатой (76), оплата\n"
    "               (53), новая неоплаченная сумма (76), с --close закрытие (56);\n"
    "               только при открытом фискальном или возвратном чеке. Что\n"
    "               можно оплатить, решают суммы, прочитанные прямо перед\n"
    "               оплатой: неоплаченной суммы нет - оплата не отправляется\n"
    "               (код 4; по анализу ничего не осталось и указан --close -\n"
    "               отправляется только закрытие). Без --amount оплачивается\n"
    "               неоплаченная сумма по этим суммам. Безналичная оплата\n"
    "               больше неоплаченной суммы и оплата с --close меньше неё не\n"
    "               отправляются (код 2); наличные больше неё проходят, сдача\n"
    "               выводится.\n"
    "               Целого ответа на оплату нет (нет ответа, контрольная сумма,\n"
    "               NAK): сразу читаются суммы (76 \"T\"). Тот же чек, оплачено\n"
    "               больше ровно на сумму оплаты: оплата проведена (код 0); чек\n"
    "               открыт и оплачено столько же: ошибка оплаты (код 1); иначе\n"
    "               (чек закрыт или изменился, поле суммы отсутствует, суммы не\n"
    "               прочитаны): \"Оплата не подтверждена!\" (код 1), проверьте\n"
    "               оплаченную сумму на регистраторе, прежде чем платить ещё раз.\n"
    "               Регистратор сам закрыл чек после оплаты: закрытие не\n"
    "               отправляется, \"Оплата проведена, чек закрыт регистратором\"\n"
    "               (код 0)\n"
    "      --type cash|cheque|credit|card   тип оплаты (по умолчанию cash)\n"
    "      --amount СУММА                   сумма с \".\" или \",\", например 12.50,\n"
    "                                       12,5 или 1e2: больше нуля, в целых\n"
    "                                       копейках, не более 10000000000000.00\n"
    "                                       (по умолчанию неоплаченная сумма)\n"
    "      --close                          после оплаты закрыть чек\n";

// kLostChangeHelp comes right after this part in the whole help and in `close --help` alike.
const char kCloseHelp[] =
    "  close        анализ, затем закрытие чека (56); только при открытом\n"
    "               фискальном или возвратном чеке\n";

// Cancel, close and pay --close send a change of the receipt.
const char kLostChangeHelp[] =
    "               Ответ на закрытие или аннулирование (56, 57, 39) потерян или\n"
    "               NAK:\n"
    "               читается состояние (74 \"X\"); чека больше нет: выполнено\n"
    "               (код 0); чек открыт: ошибка (код 1); не прочитано:\n"
    "               \"Результат не подтверждён\" (код 1)\n";

// The marker between @ signs is replaced in HelpText. It has to be spelled as in the table there,
// or it would reach the user as it stands.
const char kJournalHelp[] =
    "  journal      последние записи журнала операций: каждая команда, которая\n"
    "               меняет чек (53, 56, 57, 39), записывается в журнал на диск до\n"
    "               отправки, её исход - как только он известен; подключения и\n"
    "               анализы тоже. Журнал: @JOURNAL@. Исход, который ни одна\n"
    "               программа не узнала, выясняет следующий анализ того же\n"
    "               устройства (в JSON \"pending\")\n"
    "      -n ЧИСЛО                         сколько записей (по умолчанию 20)\n";

// The extra port names are put in at run time, but the speeds are plain text here and again in
// kHelpTail, so a new speed means editing both.
const char kFindHelp[] =
    "  find         поиск регистратора на COM1..COM8 и всех @SEARCHED@\n"
    "               на скоростях 19200, 9600, 57600, 115200\n"
    "               (один запрос состояния 74 \"X\" на каждой)\n"
    "      -p ПОРТ                          только этот порт\n"
    "      --ports СПИСОК                   порты через запятую\n"
    "      -s СКОРОСТЬ                      только эта скорость\n"
    "      --speeds СПИСОК                  скорости через запятую\n"
    "               (-p с --ports, -s с --speeds вместе не указываются;\n"
    "               COMn без устройства не проверяется, find сообщает о нём)\n";

// Options, exit statuses, JSON and the trace, for every command.
const char kHelpTail[] =
    "\n"
    "Параметры (до или после команды):\n"
    "  -p, --port ПОРТ     COM1..COM8 (COMn = @COMVARIABLE@, иначе @COMDEFAULT@)\n"
    "                      или путь устройства, например @DEVICE@;\n"
    "                      по умолчанию COM1 (find: все порты)\n"
    "  -s, --speed СКОРОСТЬ  9600, 19200, 57600 или 115200; по умолчанию 19200\n"
    "                      (find: все скорости)\n"
    "  --json              вывести ровно один объект JSON (UTF-8) на stdout\n"
    "  --trace ФАЙЛ        дописывать в ФАЙЛ протокол каждой команды\n"
    "  -h, --help          эта справка\n"
    "  --version           версия\n"
    "\n"
    "Коды завершения:\n"
    "  0  выполнено (find: регистратор найден; pay: и оплата, подтверждённая\n"
    "     прочитанными суммами)\n"
    "  1  регистратор отказал или ошибка линии (нет ответа, NAK, контрольная\n"
    "     сумма), оплата не подтверждена; find: регистратор не найден. После\n"
    "     неудачной команды ничего не отправляется. Ответ засчитывается, только\n"
    "     если в нём SEQ и CMD отправленного запроса; другие кадры пропускаются,\n"
    "     и без своего ответа команда кончается таймаутом.\n"
    "  2  ошибка в параметрах (в том числе параметр указан дважды), неверная\n"
    "     сумма (ноль, отрицательная, доли копейки,\n"
    "     слишком много цифр; для чека: безналичная больше неоплаченной,\n"
    "     с --close меньше неоплаченной) или файл протокола не открывается;\n"
    "     оплата не отправлена\n"
    "  3  порт не открывается\n"
    "  4  отказ: открытый чек этого не позволяет или неоплаченной суммы нет\n"
    "     (анализ в выводе)\n"
    "  129, 130, 143  прервано: обрыв сеанса (SIGHUP), Ctrl+C (SIGINT) или SIGTERM:\n"
    "     команда, которая ждёт ответа (оплата вместе с чтением сумм после\n"
    "     потерянного ответа), доводится до конца, её исход выводится и\n"
    "     записывается в журнал, больше ничего не\n"
    "     отправляется; второй сигнал завершает сразу и выводит, что было\n"
    "     отправлено: оплата на линии - её исход \"unknown\"; закрытие на\n"
    "     линии - \"closed\": null; до оплаты - \"оплата не отправлена\"\n"
    "\n"
    "JSON:\n"
    "  status  {\"receipt\": \"none|service|fiscal|refund\", \"accumulated\": \"12.34\",\n"
    "           \"paid\": \"0.00\", \"unpaid\": \"12.34\", \"can_cancel\": true,\n"
    "           \"cancel_command\": 57, \"can_close\": true, \"advice\": \"...\"}\n"
    "           (суммы null для none и service)\n"
    "  cancel  {\"status\": {...}, \"sent\": 57, \"message\": \"Успешно аннулирован!\"}\n"
    "  pay     {\"status\": {...}, \"payment\": {\"type\": \"credit\", \"letter\": \"N\",\n"
    "           \"amount\": \"12.50\"}, \"unpaid\": \"0.00\", \"closed\": false, \"message\": \"...\"}\n"
    "           (сдача: \"change\": \"30.00\"; чек закрыл регистратор: \"closed\": true,\n"
    "           \"closed_by\": \"registrar\"; целого ответа на оплату нет: в \"payment\"\n"
    "           ещё \"answer_lost\": true,\n"
    "           \"outcome\": \"confirmed\"|\"not_paid\"|\"unknown\"; при not_paid и\n"
    "           unknown объект ошибки с \"command\": 53 и советом в \"advice\")\n"
    "  close   {\"status\": {...}, \"closed\": true, \"message\": \"...\"}\n"
    "  find    {\"found\": [{\"port\": \"COM3\", \"device\": \"@COM3DEVICE@\", \"speed\": 9600}],\n"
    "           \"tried\": 8, \"unmapped\": []}\n"
    "           (tried: проверено портов; unmapped: COMn без устройства, не проверены)\n"
    "  ошибки  {\"error\": \"registrar\", \"message\": \"Таймаут\", \"command\": 76,\n"
    "           \"command_name\": \"...\", \"flags\": 67108864, \"completed\": [...]}\n"
    "          {\"error\": \"usage\"|\"trace\"|\"port\"|\"refused\", \"message\": \"...\", ...}\n"
    "\n"
    "Протокол пишется всегда: без --trace (для окна без TALONAR_TRACE) в\n"
    "trace.txt рядом с журналом операций (больше ~1 МБ - в trace.txt.1).\n"
    "Протокол (--trace, для окна TALONAR_TRACE=ФАЙЛ): на каждую команду строки\n"
    "time, port, sent, received (байты шестнадцатеричные через пробел), command,\n"
    "flags, status, fields и пустая строка. Строки time, port и sent пишутся, как\n"
    "только запрос отправлен, остальные после ожидания ответа. Ошибка записи\n"
    "в файл протокола сообщается один раз (в JSON член \"trace_error\"), и протокол\n"
    "больше не пишется; команда выполняется как без протокола. Файл\n"
    "протокола - только обычный файл: ссылка (symlink), каталог, FIFO или\n"
    "устройство не открываются (код 2, \"error\": \"trace\"); в Windows - и\n"
    "имена устройств (CON, NUL, AUX, PRN, COM1-COM9, LPT1-LPT9) с любым\n"
    "расширением в любой папке, например com1.log. Держите протокол в своей\n"
    "папке, а не в общей вроде /tmp.\n";

// The parts of `command`'s help after its usage line; kHelpHead and
// kHelpTail frame them in the whole help.
struct CommandHelp {
    // The key that HelpText looks for. Command::None has no entry, as it stands for the whole
    // help.
    Command command;
    const char *usage;  // the command and its arguments, as the usage line goes on
    std::vector<const char *> parts;
};

// The table is built on the first call and kept until the program ends, so the returned reference
// stays valid; the entries only point to literals and to the arrays above. A new command needs an
// entry here, its part in the sum in HelpText and a branch in Main. Without the entry its --help
// would be nothing but the closing lines about the common options.
const std::vector<CommandHelp> &CommandHelps() {
    static const std::vector<CommandHelp> helps = {
        {Command::Status, "status", {kStatusHelp}},
        {Command::Cancel, "cancel", {kCancelHelp, kLostChangeHelp}},
        {Command::Pay,
         "pay [--type cash|cheque|credit|card]\n"
         "                                           [--amount СУММА] [--close]",
         {kPayHelp, kLostChangeHelp}},
        {Command::Close, "close", {kCloseHelp, kLostChangeHelp}},
        {Command::Find,
         "find [-p ПОРТ | --ports СПИСОК]\n"
         "                                            [-s СКОРОСТЬ | --speeds СПИСОК]",
         {kFindHelp}},
        {Command::Journal, "journal [-n ЧИСЛО]", {kJournalHelp}},
    };
    return helps;
}

// The whole help (no command), or the part of `command`; this system's
// port names put in.
std::string HelpText(Command command) {
    std::string text;
    if (command == Command::None) {
        // The first operand is made a std::string because two char arrays cannot be added.
        // kLostChangeHelp stands here once, after close, though three commands list it for their
        // own help.
        text = std::string(kHelpHead) + kStatusHelp + kCancelHelp + kPayHelp + kCloseHelp + kLostChangeHelp +
               kFindHelp + kJournalHelp + kHelpTail;
    } else {
        for (const CommandHelp &help : CommandHelps()) {
            if (help.command != command) continue;
            // Starts the text; the parts follow in the order of the table. For cancel that gives
            // the usage line, an empty line, kCancelHelp and kLostChangeHelp.
            text = std::string("Использование: talonar-cli [ПАРАМЕТРЫ] ") + help.usage + "\n\n";
            for (const char *part : help.parts) text += part;
        }
        // A command's help leaves kHelpTail out, so it has to say where the common options and
        // exit codes are told.
        text += "\nОбщие параметры (-p, -s, --json, --trace), коды завершения, JSON и\n"
                "протокол: talonar-cli --help\n";
    }
    const PortHelp &ports = SystemPortHelp();
    // Each marker with the text that takes its place. The @ at both ends keeps one from matching
    // inside another: @COM3DEVICE@ ends in DEVICE@ but does not contain @DEVICE@.
    const std::pair<const char *, const char *> names[] = {{"@SEARCHED@", ports.searched},
                                                           {"@COMDEFAULT@", ports.comDefault},
                                                           {"@COMVARIABLE@", ports.comVariable},
                                                           {"@DEVICE@", ports.deviceExample},
                                                           {"@COM3DEVICE@", ports.com3Device},
                                                           {"@JOURNAL@", ports.journal},
                                                           {"@GUIDE@", ports.guide}};
    // The search starts again from the beginning after each replacement, so a marker that occurs
    // several times is replaced everywhere, and one that does not occur costs a single search. A
    // name must not contain its own marker, or the inner loop would not end.
    for (const auto &[mark, name] : names)
        for (std::size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, std::strlen(mark), name);
    return text;
}

// Fills in both forms of the error, the lines for a person and the members for JSON, without
// asking which is in use: Report got the mode when it was built. Returns what Finish gives for
// ExitUsage, so Main can return it directly.
int UsageError(Report &report, const std::string &message) {
    report.Complain("talonar-cli: " + message);
    report.Complain("Справка: talonar-cli --help");
    report.Object().Set("error", "usage");
    report.Object().Set("message", message);
    return report.Finish(ExitUsage);
}

}  // namespace

// The stages run in a fixed order: signals, output form, arguments, help or version, trace,
// command, and then the notes on a signal and on the trace. Each return goes through
// Report::Finish, here or in UsageError, so a run that stops before its command ends its report
// the same way.
int talonar::cli::Main(const std::vector<std::string> &args) {
    // Has to come before anything that may start a thread. On POSIX it blocks the signals in this
    // thread and later threads inherit that, which leaves them to the one that waits in sigwait. A
    // thread started earlier would keep them unblocked, and a Ctrl+C delivered there could end the
    // program at once.
    WatchInterrupts();
#ifdef SIGPIPE
    // A trace FIFO whose reader went away fails the write (told once)
    // instead of ending the program.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    bool json = false;
    // Looked for before the arguments are parsed, because a parse error must already be told in
    // the form asked for. Any position counts, so --json after a wrong option still gives a JSON
    // error.
    for (const std::string &a : args) json = json || a == "--json";
    Report report(json);

    const Parsed parsed = ParseArguments(args);
    // Refers into `parsed`, which lives until Main returns.
    const Options &o = parsed.options;
    // Help and version are answered before parsed.error is looked at, so when the parser has set
    // either, an error it also noted is not told.
    if (o.help) {
        // A command's --help tells that command only.
        const std::string help = HelpText(o.command);
        // JSON mode promises exactly one object on standard output, so the text becomes a member
        // of it instead of being written on its own.
        if (json) {
            report.Object().Set("help", help);
        } else {
            WriteText(Stream::Out, help);
        }
        return report.Finish(ExitDone);
    }
    if (o.version) {
        report.Say(std::string("talonar-cli ") + TALONAR_VERSION);
        report.Object().Set("version", TALONAR_VERSION);
        return report.Finish(ExitDone);
    }
    // Checked before the trace and the port, so wrong arguments open neither.
    if (!parsed.error.empty()) return UsageError(report, parsed.error);

    // Declared outside the condition: `tracing` may point to it while the command runs, and its
    // write error is asked for afterwards. Without --trace it is never opened.
    talonar::core::TraceFile trace;
    if (!o.tracePath.empty()) {
        int code = 0;
        // A trace that was asked for and does not open stops the run before the port is opened or
        // anything is sent, with the same status as wrong arguments. `code` receives the error
        // number that strerror turns into words.
        if (!trace.Open(o.tracePath, &code)) {
            const std::string message =
                talonar::core::texts::kTraceFailed + o.tracePath + ": " + std::strerror(code);
            report.Complain("talonar-cli: " + message);
            report.Object().Set("error", "trace");
            report.Object().Set("message", message);
            return report.Finish(ExitUsage);
        }
    }

    // None asked for: the one that is always on, for support (its write
    // failures are nobody's business here).
    talonar::core::TraceFile always;
    // At most one trace is in use: the file named by --trace, otherwise the one beside the
    // journal, otherwise null for none. OpenBesideJournal is not called when a path was given, and
    // its failure does not stop the command.
    talonar::core::TraceFile *const tracing =
        !o.tracePath.empty() ? &trace : always.OpenBesideJournal() ? &always : nullptr;
    // Has no starting value: each branch below assigns it, the switch through its default too. A
    // new branch has to do the same.
    int exit;
    // Find and journal are taken out before a Session exists: find opens the ports it tries
    // itself, and journal is given no port or trace at all.
    if (o.command == Command::Find) {
        exit = RunFind(report, o, tracing);
    } else if (o.command == Command::Journal) {
        exit = RunJournal(report, o);
    } else {
        // Lives to the end of this block, so it is destroyed before the checks below and before
        // the trace it was given a pointer to.
        Session session(report, tracing);
        // If the port does not open, no command runs and the status is ExitPort.
        if (!session.Open(o.port, o.speed)) {
            exit = ExitPort;
        } else {
            switch (o.command) {
            case Command::Status: exit = RunStatus(session, report); break;
            case Command::Cancel: exit = RunCancel(session, report); break;
            case Command::Pay: exit = RunPay(session, report, o); break;
            case Command::Close: exit = RunClose(session, report); break;
            // Find and journal were handled above, so of the commands named here only
            // Command::None could arrive; this gives `exit` a value for it.
            default: exit = ExitUsage; break;
            }
        }
    }
    // Stopped by a signal: what was on the line has finished and is told.
    if (const int signal = InterruptSignal()) {
        report.Object().Set("interrupted", signal);
        // The signal's status replaces the command's own, even after success: a payment that went
        // through while Ctrl+C (2) was noted ends with 130, not 0. The outcome itself stays in the
        // report, beside the `interrupted` member.
        exit = InterruptedExit(signal);
    }
    // A trace that could not be written is told once; the command's own
    // outcome and exit status stand.
    if (const int code = trace.WriteError()) {
        // The question goes to `trace`, not to `tracing`, so the path in the message is the one
        // the user gave.
        const std::string message = talonar::core::texts::kTraceWriteFailed + o.tracePath + ": " +
                                    std::strerror(code) + talonar::core::texts::kTraceStopped;
        report.Complain("talonar-cli: " + message);
        // A key of its own, since `error` and `message` may already hold the command's outcome and
        // Set would replace them.
        report.Object().Set("trace_error", message);
    }
    // Stays last: the notes above have to be in the report, and a signal may have changed `exit`.
    return report.Finish(exit);
}
