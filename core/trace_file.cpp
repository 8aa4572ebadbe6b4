/*
 * Forwards the calls to the link's trace held in Impl, which keeps the link's types out of the
 * header.
 */
#include "core/trace_file.h"

#include "core/link_bridge.h"

namespace talonar::core {

TraceFile::TraceFile() : impl_(std::make_unique<Impl>()) {}

// Defaulted here, not in the header, because unique_ptr needs the complete Impl to delete it.
TraceFile::~TraceFile() = default;

bool TraceFile::Open(const std::string &path, int *systemCode) { return impl_->trace.Open(path.c_str(), systemCode); }

int TraceFile::WriteError() const { return impl_->trace.WriteError(); }

}  // namespace talonar::core
