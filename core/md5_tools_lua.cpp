// MD5Tools for scripts: lowercase hexadecimal digests.
//   MD5Tools.NetMD5("text")   MD5Tools.MD5Bytes(bytes)   MD5Tools.MD5FromFile(path)
#include "core/md5_tools.h"
#include "bridge/lua_bind.h"

namespace cove::detail {

void BindMD5Tools(lua_State* L) {
    lua::Class<MD5Tools>(L, "MD5Tools")
        .Static("MD5Bytes", [](std::string_view data) { return MD5Tools::MD5Bytes(data); })
        .Static("MD5String", [](std::string_view data) { return MD5Tools::MD5String(data); })
        .Static("NetMD5", [](std::string_view data) { return MD5Tools::NetMD5(data); })
        .Static("MD5FromFile", [](std::string_view path) { return MD5Tools::MD5FromFile(path); });
}

}  // namespace cove::detail
