// A port's outcome as the faces tell it: the line of a failed open, what
// to do, and for a missing permission the advice that fits who may open the
// device, looked up on files made for each case.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "core/port_diagnosis.h"

namespace talonar::core {
namespace {

namespace fs = std::filesystem;

// Checks the reason, advice and message that DiagnosePort makes from a port, its device, an
// outcome, an errno value and a speed. Outcomes whose text follows from these arguments alone are
// compared in a table, and a second test walks the outcome macros to compare names. A missing
// permission also depends on the owner, group and mode of the device, so the PermissionAdvice
// fixture makes real files with chosen values. That fixture needs root and skips its test
// otherwise.
struct TextCase {
    const char *name;
    const char *port;
    const char *device;
    PortOutcome outcome;
    int systemCode;
    std::uint32_t speed;
    const char *reason;
    const char *advice;
};

TEST(PortDiagnosis, ReasonAdviceAndTheLineOfAFailedOpen) {
    // Where there is advice, the reason carries it too: in brackets for Unmapped, after a colon
    // for Silent and Noise. The system's text for the errno value comes last in brackets, and rows
    // with code 0 have none. The speed shows only in the Speed row.
    const TextCase cases[] = {
        {"missing, with the system's text", "/dev/ttyUSB7", "/dev/ttyUSB7", PortOutcome::Missing, ENOENT, 19200,
         "устройство не найдено (No such file or directory)", ""},
        {"busy", "COM1", "/dev/ttyS0", PortOutcome::Busy, EAGAIN, 19200,
         "порт занят другой программой (Resource temporarily unavailable)", ""},
        {"not a port", "/dev/null", "/dev/null", PortOutcome::NotAPort, ENOTTY, 9600,
         "устройство не является последовательным портом (Inappropriate ioctl for device)", ""},
        {"the speed asked for", "COM2", "/dev/ttyS1", PortOutcome::Speed, EINVAL, 115200,
         "скорость 115200 бод не устанавливается (Invalid argument)", ""},
        {"any other failure", "COM2", "/dev/ttyS1", PortOutcome::Other, EIO, 9600,
         "ошибка системы (Input/output error)", ""},
        {"a COM name without a device: its own variable", "COM100", "", PortOutcome::Unmapped, 0, 19200,
         "нет устройства для этого порта (задайте путь устройства в $TALONAR_COM100)",
         "задайте путь устройства в $TALONAR_COM100"},
        {"a search's silent device", "COM3", "/dev/ttyS2", PortOutcome::Silent, 0, 0,
         "устройство есть, но молчит на всех скоростях: проверьте кабель и питание регистратора",
         "проверьте кабель и питание регистратора"},
        {"a search's noise", "COM3", "/dev/ttyS2", PortOutcome::Noise, 0, 0,
         "приходят помехи, целого ответа нет: вероятно, регистратор на другой скорости или это другое устройство",
         "вероятно, регистратор на другой скорости или это другое устройство"},
    };
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.name);
        const PortDiagnosis told = DiagnosePort(c.port, c.device, c.outcome, c.systemCode, c.speed);
        EXPECT_EQ(told.reason, c.reason);
        EXPECT_EQ(told.advice, c.advice);
        // The port and device part comes from PortAndDevice itself, so this comparison does not
        // fix how that part looks.
        EXPECT_EQ(told.message, "Невозможно подключить порт " + PortAndDevice(c.port, c.device) + ": " + c.reason);
    }
    // Busy again, now with system code 0: the bracketed system text disappears. The literal also
    // fixes the "COM1 (/dev/ttyS0)" form that the loop above takes from PortAndDevice.
    EXPECT_EQ(DiagnosePort("COM1", "/dev/ttyS0", PortOutcome::Busy, 0, 19200).message,
              "Невозможно подключить порт COM1 (/dev/ttyS0): порт занят другой программой");
}

TEST(PortDiagnosis, EveryOutcomeHasANameOfItsOwn) {
    // Each list macro applies the given macro to its entries, which here keeps just the enumerator
    // and a comma. An outcome added to either list is therefore checked without touching this
    // test.
    const PortOutcome every[] = {
#define TALONAR_EVERY_OUTCOME(outcome, name, reason, advice) PortOutcome::outcome,
        TALONAR_OPEN_OUTCOMES(TALONAR_EVERY_OUTCOME) TALONAR_ANSWER_OUTCOMES(TALONAR_EVERY_OUTCOME)
#undef TALONAR_EVERY_OUTCOME
    };
    std::set<std::string> names;
    for (PortOutcome outcome : every) {
        const std::string name = PortOutcomeName(outcome);
        EXPECT_FALSE(name.empty()) << static_cast<int>(outcome);
        // insert reports false in second when the name is already in the set, which is how a
        // duplicate shows.
        EXPECT_TRUE(names.insert(name).second) << name;
    }
    EXPECT_STREQ(PortOutcomeName(PortOutcome::NotAPort), "not_a_port");
}

// A gid with no group of that number here.
gid_t NamelessGid() {
    // The number is only a starting point: the search goes up by one until getgrgid finds no
    // entry.
    gid_t gid = 54321;
    while (::getgrgid(gid) != nullptr) ++gid;
    return gid;
}

// Returns -1 cast to gid_t when there is no such group. Callers must rule that value out before
// passing it on, because chown takes it as "leave the group unchanged" and the file would silently
// keep its old group.
gid_t GidOf(const char *name) {
    const group *g = ::getgrnam(name);
    return g != nullptr ? g->gr_gid : static_cast<gid_t>(-1);
}

// Files as a device would be: owned by `uid`:`gid` with `mode`.
class PermissionAdvice : public ::testing::Test {
protected:
    // A skip or a failed ASSERT here keeps the test body from running, but TearDown still runs and
    // then finds dir_ empty.
    void SetUp() override {
        // Giving a file away takes root.
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another owner and group";
        // mkdtemp replaces the X characters in place, so the template has to be a writable array.
        char dir[] = "/tmp/talonar-access-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        dir_ = dir;
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    std::string Device(const std::string &name, uid_t uid, gid_t gid, mode_t mode) {
        const std::string path = dir_ + "/" + name;
        // Without O_EXCL an existing file is simply opened again. The table below relies on this:
        // its rows all use the name "device" and only change the owner, group and mode.
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
        EXPECT_GE(fd, 0) << path;
        if (fd >= 0) ::close(fd);
        EXPECT_EQ(::chown(path.c_str(), uid, gid), 0) << path;
        // The mode is set by chmod because the one given to open is reduced by the umask and
        // ignored for a file that already exists.
        EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
        return path;
    }
    std::string dir_;
};

TEST_F(PermissionAdvice, NamesWhoMayOpenTheDevice) {
    const gid_t dialout = GidOf("dialout"), users = GidOf("users"), nameless = NamelessGid();
    ASSERT_NE(dialout, static_cast<gid_t>(-1)) << "no dialout group here";
    ASSERT_NE(users, static_cast<gid_t>(-1)) << "no users group here";
    const uid_t nobody = 65534;
    // The row with another owner expects the user's name in the advice, so this id needs a passwd
    // entry.
    ASSERT_NE(::getpwuid(nobody), nullptr);
    const std::string joinDialout =
        "добавьте пользователя в группу dialout: sudo usermod -aG dialout $USER, затем войдите снова";
    const std::string rootOnly =
        "открыть устройство может только root, добавление пользователя в группу dialout или другую не поможет: "
        "доступ должен дать администратор, например правилом udev";
    struct Case {
        const char *name;
        uid_t uid;
        gid_t gid;
        mode_t mode;
        std::string advice;
    };
    // Group advice is expected only when the group may both read and write. With dialout, 0660
    // leads to joining the group, while 0640 lacks the group's write bit and falls back to the
    // owner, here root. The root group is not offered even with 0660, and a group without a name
    // is told by its number.
    const Case cases[] = {
        {"the dialout group", 0, dialout, 0660, joinDialout},
        {"another group: that one", 0, users, 0660,
         "добавьте пользователя в группу users: sudo usermod -aG users $USER, затем войдите снова"},
        {"a group without a name", 0, nameless, 0660,
         "устройство доступно только группе с номером " + std::to_string(nameless) +
             ", у которой нет имени: доступ должен дать администратор, например правилом udev"},
        // No group may open it: joining dialout would not help.
        {"root alone", 0, 0, 0600, rootOnly},
        {"a group that may only read", 0, dialout, 0640, rootOnly},
        {"the root group", 0, 0, 0660, rootOnly},
        {"another owner alone", nobody, dialout, 0600,
         "открыть устройство может только пользователь nobody, добавление пользователя в группу dialout или другую "
         "не поможет: доступ должен дать администратор, например правилом udev"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string device = Device("device", c.uid, c.gid, c.mode);
        const PortDiagnosis told = DiagnosePort("COM1", device, PortOutcome::Permission, EACCES, 19200);
        EXPECT_EQ(told.advice, c.advice);
        // For a permission the whole advice stands in brackets inside the message, ahead of the
        // system's text for EACCES.
        EXPECT_EQ(told.message, "Невозможно подключить порт COM1 (" + device + "): нет доступа (" + c.advice +
                                    ") (Permission denied)");
    }

    // A name under /dev/serial/by-id stands for the device it links to.
    const std::string device = Device("ttyUSB0", 0, users, 0660), link = dir_ + "/usb-adapter-port0";
    // The users group belongs to the target, so the expected advice appears only if the lookup
    // follows the link.
    fs::create_symlink(device, link);
    EXPECT_EQ(DiagnosePort(link, link, PortOutcome::Permission, EACCES, 19200).advice,
              "добавьте пользователя в группу users: sudo usermod -aG users $USER, затем войдите снова");
    // Nothing to look at: serial ports belong to dialout on Debian.
    EXPECT_EQ(DiagnosePort("COM1", dir_ + "/gone", PortOutcome::Permission, EACCES, 19200).advice, joinDialout);
}

}  // namespace
}  // namespace talonar::core
