#include "hotupdate/hotupdate_components.h"

#include "engine/reflection.h"
#include "hotupdate/resource_downloader.h"
#include "hotupdate/version_update.h"

namespace cove {

void RegisterHotupdateComponents() {
    RegisterComponentTypes<ResourceDownloader, VersionUpdate>();
}

}  // namespace cove
