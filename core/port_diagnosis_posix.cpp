// POSIX: the device's owner, group and mode from stat.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

#include "core/port_diagnosis_system.h"

namespace talonar::core::port_system {

Access AccessOf(const std::string &path) {
    struct stat st {};
    // The device a link such as /dev/serial/by-id/... stands for.
    if (::stat(path.c_str(), &st) != 0) return {};
    Access access;
    access.known = true;
    access.ownerId = st.st_uid;
    access.groupId = st.st_gid;
    access.groupMayOpen = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    if (const passwd *user = ::getpwuid(st.st_uid)) access.owner = user->pw_name;
    if (const group *named = ::getgrgid(st.st_gid)) access.group = named->gr_name;
    return access;
}

const char *ComVariable() { return "$TALONAR_COMn"; }

}  // namespace talonar::core::port_system
