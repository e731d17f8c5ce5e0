// ConfigDownloader for scripts:
//   local cd = ConfigDownloader.New(function(kind, value) end)
//   cd:RequestVersionData(serverId)
//   cd.IsRunning = true            -- or cd:Retry()
//   function Update() cd:Tick() end
// ConfigDownloader.DownloadData.New(path, name, md5) builds one entry for
// cd:Downloading(data). Copies of a downloader share it.
#include <lua.hpp>

#include "hotupdate/config_downloader.h"
#include "bridge/lua_bind.h"

namespace cove {

void RegisterHotupdateBindings(lua_State* L) {
    using Data = ConfigDownloader::DownloadData;
    lua::Class<Data>(L, "DownloadData")
        .Field("Path", &Data::Path)
        .Field("Name", &Data::Name)
        .Field("MD5", &Data::MD5)
        .Factory([](std::string path, std::string name, std::string md5) {
            return Data{std::move(path), std::move(name), std::move(md5)};
        });
    lua::Class<ConfigDownloader>(L, "ConfigDownloader")
        .Factory(
            [](std::function<void(int, int)> onListener) { return ConfigDownloader(std::move(onListener)); })
        .Method("RequestVersionData", &ConfigDownloader::RequestVersionData)
        .Method("Tick", &ConfigDownloader::Tick)
        .Method("Downloading", &ConfigDownloader::Downloading)
        .Method("Retry", &ConfigDownloader::Retry)
        .Method("Done", &ConfigDownloader::Done)
        .Property("Count", &ConfigDownloader::Count, &ConfigDownloader::SetCount)
        .Property("IsRunning", &ConfigDownloader::IsRunning, &ConfigDownloader::SetIsRunning);

    // ConfigDownloader.DownloadData names the entry class as well.
    lua_getglobal(L, "ConfigDownloader");
    lua_getglobal(L, "DownloadData");
    lua_setfield(L, -2, "DownloadData");
    lua_pop(L, 1);
}

}  // namespace cove
