#include "tests/tools/cove_pack/pack_fixture.h"

#include "tools/cove_pack/build_cache.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <sstream>

namespace cove::test {
namespace fs = std::filesystem;

CommandResult RunCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    std::array<char, 4096> buffer{};
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.output.append(buffer.data(), n);
    int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

ZipView PythonUnzip(const fs::path& zip, const fs::path& into) {
    static const char* kScript =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "bad = z.testzip()\n"
        "if bad: sys.exit('bad entry ' + bad)\n"
        "for i in z.infolist():\n"
        "    d = i.date_time\n"
        "    print(i.filename + '|%d-%d-%d %d:%d:%d' % d)\n"
        "z.extractall(sys.argv[2])\n";
    auto r =
        RunCommand("python3 -c " + Quote(kScript) + " " + Quote(zip.string()) + " " + Quote(into.string()));
    EXPECT_EQ(0, r.exitCode) << r.output;
    ZipView view;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) {
        auto bar = line.rfind('|');
        if (bar == std::string::npos) continue;
        view.names.push_back(line.substr(0, bar));
        view.dates.push_back(line.substr(bar + 1));
    }
    return view;
}

std::string OpensslDecryptEcb(const fs::path& file, const std::string& key, bool base64, bool noPadding) {
    std::string keyBytes = key;
    const char* cipher = "aes-256-ecb";
    if (noPadding) {
        keyBytes.resize(16, '\0');  // the config cipher cuts or pads its key to 16 bytes
        cipher = "aes-128-ecb";
    } else if (key.size() == 16) {
        cipher = "aes-128-ecb";
    } else if (key.size() == 24) {
        cipher = "aes-192-ecb";
    }
    const fs::path out = file.string() + ".openssl";
    std::string command = std::string("openssl enc -d -") + cipher + " -K " + Hex(keyBytes) + " -in " +
                          Quote(file.string()) + " -out " + Quote(out.string());
    if (base64) command += " -a -A";
    if (noPadding) command += " -nopad";
    auto r = RunCommand(command);
    EXPECT_EQ(0, r.exitCode) << r.output;
    std::string plain = ReadFileBytes(out);
    fs::remove(out);
    return plain;
}

std::string OpensslMd5(const fs::path& file) {
    auto r = RunCommand("openssl dgst -md5 -r " + Quote(file.string()));
    EXPECT_EQ(0, r.exitCode) << r.output;
    return r.output.substr(0, r.output.find(' '));
}

std::string ReferenceXxteaDecrypt(const std::string& data, const std::string& sign, const std::string& key) {
    if (data.compare(0, sign.size(), sign) != 0) return data;
    std::string body = data.substr(sign.size());
    body.resize((body.size() + 3) / 4 * 4, '\0');
    std::vector<uint32_t> v(body.size() / 4);
    for (size_t i = 0; i < body.size(); ++i) v[i / 4] |= uint32_t(uint8_t(body[i])) << (8 * (i % 4));
    std::string keyBytes = key.substr(0, 16);
    keyBytes.resize(16, '\0');
    uint32_t k[4] = {};
    for (size_t i = 0; i < 16; ++i) k[i / 4] |= uint32_t(uint8_t(keyBytes[i])) << (8 * (i % 4));

    const uint32_t delta = 0x9e3779b9;
    const size_t n = v.size();
    if (n < 2) return {};
    uint32_t rounds = 6 + 52 / static_cast<uint32_t>(n);
    uint32_t sum = rounds * delta, y = v[0], z;
    auto mx = [&](size_t p, uint32_t e) {
        return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
    };
    do {
        uint32_t e = (sum >> 2) & 3;
        size_t p;
        for (p = n - 1; p > 0; --p) {
            z = v[p - 1];
            y = v[p] -= mx(p, e);
        }
        z = v[n - 1];
        y = v[0] -= mx(0, e);
        sum -= delta;
    } while (--rounds);
    const uint32_t length = v.back();
    std::string out;
    for (size_t i = 0; i < length && i / 4 < n - 1; ++i)
        out.push_back(char((v[i / 4] >> (8 * (i % 4))) & 0xff));
    return out;
}

PackProject::PackProject() : secrets_(pack::PackSecrets::Generate({"0"})) {
    std::string error;
    EXPECT_TRUE(pack::WriteSecretsFile(secretsFile(), secrets_, error)) << error;
}

void PackProject::Write(const std::string& rel, const std::string& content) {
    fs::create_directories((project() / rel).parent_path());
    WriteFileBytes(project() / rel, content);
}

void PackProject::Remove(const std::string& rel) {
    fs::remove(project() / rel);
}

void PackProject::WriteProjectFile(const std::string& resVersion, const std::string& groups) {
    Write("cove.json", R"({
  "package": "com.example.test",
  "app_version": "1.0.0",
  "res_version": ")" + resVersion +
                           R"(",
  "platform": "Android",
  "groups": )" + groups + R"(,
  "environments": {
    "dev": {
      "content": "http://127.0.0.1:1/",
      "key": "",
      "tcp": "127.0.0.1:2",
      "server_info": {"0": {
        "1": {"url": "http://127.0.0.1:3", "channel": "c1", "flag": 0},
        "2": {"url": "http://127.0.0.1:3", "channel": "", "flag": 1},
        "3": {"url": "http://127.0.0.1:3", "channel": "c3", "flag": 0},
        "4": {"url": "http://127.0.0.1:4", "channel": "", "flag": 1001}}}
    }
  }
})");
}

void PackProject::WriteSources() {
    Write("scripts/Main.lua", "local hello = require('ui.hello')\nfunction Main() return hello.Name() end\n");
    Write("scripts/ui/hello.lua", "local M = {}\nfunction M.Name() return 'hello' end\nreturn M\n");
    Write("scripts/empty.lua", "");
    Write("config/comm/item.json", R"([{"id": 1, "name": "shell"}, {"id": "2", "name": "pearl"}])");
    Write("config/s1/shop.json", "[{\"id\": \"daily\", \"text\": \"\xe6\x97\xa5\"}]");
    Write("assets/UI/Hello/HelloView.prefab",
          R"({"root": {"name": "HelloView", "components": [{"type": "Text", "fields": {"text": "Hi"}}]}})");
    Write("assets/UI/Hello/Sans.ttf", "font-bytes");
    Write("resources/Texts/welcome.txt", "welcome\n");
}

pack::BuildResult PackProject::Build(std::vector<std::string> addresses) {
    pack::BuildOptions options;
    options.project = project();
    options.secretsFile = secretsFile();
    options.out = out();
    options.addresses = std::move(addresses);
    return pack::BuildProject(options);
}

fs::path PackProject::ContentHotData(const std::string& group) const {
    return out() / "content" / "1.0.0" / group / "Android";
}

fs::path PackProject::PackageHotData() const {
    return out() / "package" / "StreamingAssets" / "HotData" / "Android";
}

std::map<std::string, std::string> OutputSnapshot(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out[e.path().lexically_relative(root).generic_string()] = ReadFileBytes(e.path());
    out.erase(pack::kCacheState);
    return out;
}

std::vector<std::string> SnapshotDifferences(const std::map<std::string, std::string>& a,
                                             const std::map<std::string, std::string>& b) {
    std::vector<std::string> out;
    for (const auto& [rel, bytes] : a)
        if (!b.contains(rel) || b.at(rel) != bytes) out.push_back(rel);
    for (const auto& [rel, bytes] : b)
        if (!a.contains(rel)) out.push_back(rel);
    return out;
}

}  // namespace cove::test
