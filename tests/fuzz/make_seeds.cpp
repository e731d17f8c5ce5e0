// Writes the seed corpus of every fuzz target from the project's own writers
// (plus a few hostile shapes the unit tests also hold). Run by hand after a
// format changes:   build/tests/fuzz/fuzz_make_seeds tests/fuzz/corpus
#include <zip.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "assets/bundle_file.h"
#include "core/aes.h"
#include "core/md5_tools.h"
#include "core/rijndael.h"
#include "core/xxtea.h"
#include "files/compress_tookit.h"
#include "net/tcp/message_stream.h"
#include "net/tcp/tcp_frame.h"
#include "tests/fuzz/fuzz_support.h"

namespace fs = std::filesystem;
using namespace cove;

namespace {

fs::path g_root;

void Seed(const std::string& target, const std::string& name, const std::string& bytes) {
    const fs::path dir = g_root / target;
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary) << bytes;
}

std::string Zip(const std::vector<std::pair<std::string, std::string>>& entries, bool store) {
    const fs::path file = fs::temp_directory_path() / "cove-fuzz-seed.zip";
    fs::remove(file);
    int err = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    for (const auto& [name, data] : entries) {
        if (name.ends_with("/")) {
            zip_dir_add(z, name.c_str(), ZIP_FL_ENC_UTF_8);
            continue;
        }
        zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
        const zip_int64_t index = zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8);
        zip_set_file_compression(z, index, store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
        zip_file_set_mtime(z, index, 0, 0);
    }
    zip_close(z);
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(file);
    return bytes;
}

std::string Image(bool jpeg) {
    std::string out;
    const unsigned char pixels[4 * 4 * 4] = {255, 0, 0, 255, 0, 255, 0, 128};
    auto sink = [](void* ctx, void* data, int size) {
        static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size);
    };
    if (jpeg)
        stbi_write_jpg_to_func(sink, &out, 4, 4, 4, pixels, 80);
    else
        stbi_write_png_to_func(sink, &out, 4, 4, 4, pixels, 16);
    return out;
}

std::string Frames(uint8_t piece) {
    net::MessageStream stream;
    net::AppendFrame(stream, 1, "hello");
    net::AppendFrame(stream, 2, "");
    net::AppendFrame(stream, 0xFFFF, std::string(300, 'x'));
    return std::string(1, static_cast<char>(piece)) + stream.getBytes();
}

void KvText() {
    Seed("kv_text", "settings", "res_mode = 1\nurl_id = 2\nis_sdk = 0\n");
    Seed("kv_text", "list",
         "LuaScripts/Main.lua.bytes = 0cc175b9c0f1b6a831c399e269772661\r\nConfig/comm/item.bytes = x\n");
    Seed("kv_text", "damaged", "no separator\n = empty key\nrepeat = 1\nrepeat = 2\na = b = c\r\r\n");
}

void Archives() {
    Seed("unzip", "deflated",
         Zip({{"LuaScripts/", ""}, {"LuaScripts/Main.lua.bytes", std::string(2000, 'a')}}, false));
    Seed("unzip", "stored", Zip({{"Config/comm/item.bytes", "[{\"id\":1}]"}, {"b.txt", "b"}}, true));
    Seed("unzip", "escape", Zip({{"../outside.txt", "x"}, {"/abs.txt", "y"}}, true));
    Seed("unzip", "empty", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    Seed("decompress", "text", CompressTookit::Compress(std::string(5000, 'z') + "tail").value_or(""));
    Seed("decompress", "short", CompressTookit::Compress("a").value_or(""));
}

void Ciphers() {
    XXTEA::SetEncryptKey(std::string("CVFZ"), std::string(fuzz::kTestKey16));
    Seed("xxtea", "script", XXTEA::Encrypt("function Main() print('hi') end").value_or(""));
    Seed("xxtea", "plain", "return 1");
    auto& rijndael = Rijndael::Instance();
    rijndael.SetEncryptKey(std::string(fuzz::kTestKey16));
    Seed("rijndael", "record",
         rijndael.EncryptBase64("{\"com.cove.game\":{\"ftp\":\"http://127.0.0.1\"}}").value_or(""));
    Seed("rijndael", "spaced", "AAAA BBBB\nCCCC====");
    auto& aes = AES::Instance();
    aes.SetEncryptKey(std::string(fuzz::kTestKey16), false);
    const std::string table = R"([{"id":1,"name":"apple","level":2},{"id":"2","name":"pear"},{"id":3.5}])";
    Seed("data_config", "plain", std::string(1, '\0') + table);
    Seed("data_config", "sealed", std::string(1, '\1') + aes.Encrypt(table).value_or(""));
    Seed("data_config", "nested", std::string(1, '\0') + "[{\"id\":1,\"a\":[[[[{\"b\":{}}]]]]}]");
}

void Scenes() {
    Seed("scene", "template", R"({"root":{"name":"Panel","active":true,"position":[1,2,3],"scale":[1,1,1],
      "components":[{"type":"RectTransform","fields":{}}],
      "children":[{"name":"Child","id":"c","children":[]}]}})");
    Seed("scene", "scene", R"({"nodes":[{"name":"Managers","components":[]},{"name":"Canvas","layer":5,
      "rotation":[0,0,90],"children":[{"name":"Label","id":"l"}]}]})");
    Seed("scene", "reference",
         R"({"root":{"name":"A","components":[{"type":"Button","id":"b","fields":{"m_None":null}}],
      "children":[{"name":"B","id":"x"}]}})");
}

void Saves() {
    auto& rijndael = Rijndael::Instance();
    const std::string body = "save = 1700000000\nsave_last = 1\n";
    Seed("storage", "index",
         std::string(1, '\0') + rijndael.EncryptBase64(MD5Tools::MD5String(body) + "\n" + body).value_or(""));
    Seed("storage", "index_plain", std::string(1, '\2') + body);
    Seed("storage", "slot",
         std::string(1, '\3') + rijndael.EncryptBase64("{\"board\":[1,2,3]}").value_or(""));
    Seed("storage", "reply", std::string(1, '\4') + R"({"info":{"result":"3"},"data":{}})");
}

void Networking() {
    Seed("tcp_frame", "whole", Frames(255));
    Seed("tcp_frame", "pieces", Frames(2));
    Seed("rapidjson", "object",
         R"({"a":[1,2.5,-3e10,true,false,null],"b":{"c":"\u00e9\ud83d\ude00"},"e":[]})");
    Seed("rapidjson", "bom", "\xEF\xBB\xBF[1990, 1.0, {\"x\":{}}]");
    Seed("rapidjson", "schema",
         "{\"type\":\"object\",\"properties\":{\"a\":{\"$ref\":\"#\"},\"n\":{\"minimum\":2}},"
         "\"required\":[\"n\"]}\n--\n{\"a\":{\"n\":1},\"n\":3}");
    Seed("rapidjson", "ref_loop", "{\"a\":{\"$ref\":\"#/b\"},\"b\":{\"$ref\":\"#/a\"}}");
}

void Pictures() {
    Seed("image", "png", Image(false));
    Seed("image", "jpeg", Image(true));
}

void Bundles() {
    std::vector<BundleFile::Entry> entries(3);
    entries[0] = {AssetType::Texture, "ui/main/bg.png", Image(false), BundleFile::kNoParent};
    entries[1] = {AssetType::Sprite, "bg", "sprite", 0};
    entries[2] = {AssetType::Text, "ui/main/texts.json", "{}", BundleFile::kNoParent};
    Seed("bundle", "sealed", std::string(1, '\0') + BundleFile::Seal(entries, fuzz::kTestKey32).value_or(""));
    Seed("bundle", "sealed_v1",
         std::string(1, '\0') + BundleFile::Seal(entries, fuzz::kTestKey32, 1).value_or(""));
    // The bodies Seal writes, to be sealed by the target itself.
    const std::string sealed = BundleFile::Seal(entries, fuzz::kTestKey32, 1).value_or("");
    if (auto body = BundleFile::Open(sealed, fuzz::kTestKey32)) {
        Seed("bundle", "body_v1", std::string(1, '\1') + std::string(body->body));
        Seed("bundle", "body_v2", std::string(1, '\2') + std::string(body->body));
    }
    Seed("bundle", "entries",
         std::string(1, '\3') + std::string("\x03\xFF\x02"
                                            "ab\x03"
                                            "xyz"
                                            "\x04\x00\x01"
                                            "c\x00",
                                            15));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 2;
    }
    g_root = argv[1];
    KvText();
    Archives();
    Ciphers();
    Scenes();
    Saves();
    Networking();
    Pictures();
    Bundles();
    return 0;
}
