/*
 * Opens a trace through the object held in Impl, either at a given path or as trace.txt in the
 * journal's folder.
 */
#include "core/trace_file.h"

#include "core/journal_file.h"
#include "core/link_bridge.h"

namespace talonar::core {

TraceFile::TraceFile() : impl_(std::make_unique<Impl>()) {}

TraceFile::~TraceFile() = default;

bool TraceFile::Open(const std::string &path, int *systemCode) { return impl_->trace.Open(path.c_str(), systemCode); }

bool TraceFile::OpenBesideJournal() {
    constexpr std::uint64_t kMaxBytes = 1024 * 1024;
    int code = 0;
    const std::string folder = journal_file::Folder(&code);
    if (folder.empty()) return false;
    const std::string path = folder + journal_file::Separator() + "trace.txt";
    // Comes before Open, so the size is that of an earlier trace; at exactly 1048576 bytes it
    // stays in place.
    if (journal_file::SizeOf(path) > kMaxBytes) journal_file::Replace(path, path + ".1");
    return Open(path, &code);
}

int TraceFile::WriteError() const { return impl_->trace.WriteError(); }

}  // namespace talonar::core
