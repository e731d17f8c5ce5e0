#pragma once
// Durable replacement of a small file readable only by the user: the bytes go
// to a temporary file created 0600 beside it, are flushed to disk, and the
// temporary is renamed over the target. A crash leaves the old file or the
// new one, never a part.
#include <string>
#include <string_view>

namespace cove::desktop {

bool WritePrivateFile(const std::string& path, std::string_view bytes);

}  // namespace cove::desktop
