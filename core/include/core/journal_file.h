// The journal's file operations, one file per platform: where a user's
// journal lives, and appending so that what was appended is on disk when
// the call returns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace talonar::core::journal_file {

// The folder of this user's journal (UTF-8), created with its parents when
// missing: $XDG_STATE_HOME/talonar (~/.local/state/talonar) here,
// %LOCALAPPDATA%\Talonar on Windows. Empty, with `systemCode`, when it
// cannot be had.
std::string Folder(int *systemCode);

// Appends `text` to `path` in one write and waits until it is on stable
// storage. False with `systemCode` when that did not happen.
bool AppendDurably(const std::string &path, const std::string &text, int *systemCode);

// The whole file; empty when it is missing or unreadable.
std::string ReadWhole(const std::string &path);

// The file's last byte; none when it is missing, empty or unreadable.
std::optional<char> LastByte(const std::string &path);

// The file's size in bytes; 0 when it is missing.
std::uint64_t SizeOf(const std::string &path);

// Renames `from` to `to`, replacing `to`.
bool Replace(const std::string &from, const std::string &to);

// The environment variable `name` as UTF-8 (Windows: read wide); empty
// when it is not set.
std::string Environment(const char *name);

// The system's text for its error number `code` (errno here, GetLastError
// on Windows), in UTF-8, to go inside a sentence: every message that names
// a system error takes it from here.
std::string ErrorText(int code);

// The path separator of this system.
char Separator();

}  // namespace talonar::core::journal_file
