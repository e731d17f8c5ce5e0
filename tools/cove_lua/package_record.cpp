#include "tools/cove_lua/package_record.h"

#include <cstdio>

#include "platform/services.h"
#include "startup/version_config.h"

namespace cove::tools {

bool LoadPackageRecord() {
    if (auto key = Services::Build().GetSecret(kRecordKeySecret)) {
        VersionConfig::LoadRecord(*key);
    } else if (!VersionConfig::AutoLoadRecord(nullptr, true)) {
        std::fprintf(
            stderr,
            "cove-lua: no record key: set the secret \"%s\" (environment variable %s, or secrets.json "
            "in the app home)\n",
            kRecordKeySecret, BuildSettings::SecretEnvironmentName(kRecordKeySecret).c_str());
        return false;
    }
    VersionConfig::SetupFTP(0);
    return true;
}

}  // namespace cove::tools
