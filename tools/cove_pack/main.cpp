// cove-pack: the content pipeline's command-line tool, one subcommand per step.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "tools/cove_pack/bundle_packer.h"

namespace {

int RunBundles(const std::string& source, const std::string& output, const std::string& keyFile,
               const std::string& platform) {
    auto key = cove::pack::ReadKeyFile(keyFile);
    if (!key) {
        std::fprintf(stderr, "cove-pack: cannot read the key file %s\n", keyFile.c_str());
        return 2;
    }
    cove::pack::BundlePackOptions options{source, output, *key, platform};
    auto result = cove::pack::PackBundles(options);
    for (const auto& w : result.warnings) std::fprintf(stderr, "warning: %s\n", w.c_str());
    for (const auto& e : result.errors) std::fprintf(stderr, "error: %s\n", e.c_str());
    if (!result.ok) return 1;
    for (const auto& b : result.bundles)
        std::printf("%s\t%zu bytes\t%zu assets\t%zu dependencies\n", b.name.c_str(), b.fileSize,
                    b.assets.size(), b.allDependencies.size());
    std::printf("%zu bundles and the manifest bundle %s written to %s\n", result.bundles.size(),
                platform.c_str(), output.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"cove-pack: builds Cove content"};
    app.require_subcommand(1);

    auto* bundles =
        app.add_subcommand("bundles", "build asset bundles and the manifest bundle from Assets/ResPackage");
    std::string source, output, keyFile, platform = "Android";
    bundles->add_option("SRC", source, "folder holding Assets/ResPackage")
        ->required()
        ->check(CLI::ExistingDirectory);
    bundles->add_option("OUT", output, "output folder (the platform's hot-data folder)")->required();
    bundles->add_option("--key-file", keyFile, "file holding the bundle key text")
        ->required()
        ->check(CLI::ExistingFile);
    bundles->add_option("--platform", platform, "platform name, also the manifest bundle's name")
        ->capture_default_str();

    CLI11_PARSE(app, argc, argv);
    if (*bundles) return RunBundles(source, output, keyFile, platform);
    return 0;
}
