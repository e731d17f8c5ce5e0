// cove-pack: the content pipeline's command-line tool, one subcommand per step.
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <cstdio>

#include "startup/runtime_wiring.h"
#include "tools/cove_cli/tool_cli.h"
#include "tools/cove_pack/bundle_packer.h"
#include "tools/cove_pack/content_build.h"
#include "tools/cove_pack/content_inspect.h"
#include "tools/cove_pack/pack_secrets.h"
#include "tools/cove_pack/template_check.h"

namespace {

namespace fs = std::filesystem;
using namespace cove::pack;

void PrintList(const char* prefix, const std::vector<std::string>& lines) {
    for (const auto& line : lines) std::fprintf(stderr, "%s%s\n", prefix, line.c_str());
}

std::optional<std::string> ReadBundleKey(const std::string& keyFile) {
    auto key = ReadKeyFile(keyFile);
    if (!key) {
        std::fprintf(stderr, "cove-pack: cannot read the key file %s\n", keyFile.c_str());
        return std::nullopt;
    }
    if (key->empty()) std::fprintf(stderr, "warning: the key file %s is empty\n", keyFile.c_str());
    return key;
}

int RunBundles(const std::string& source, const std::string& output, const std::string& keyFile,
               const std::string& platform, bool removeStale, bool checkTemplates) {
    auto key = ReadBundleKey(keyFile);
    if (!key) return 2;
    BundlePackOptions options;
    options.source = source;
    options.output = output;
    options.key = *key;
    options.platformName = platform;
    if (checkTemplates) options.checkTemplate = CheckTemplateWithSceneLoader;
    options.removeStale = removeStale;
    auto result = PackBundles(options);
    PrintList("warning: ", result.warnings);
    PrintList("error: ", result.errors);
    if (!result.ok) return 1;
    for (const auto& b : result.bundles)
        std::printf("%s\t%zu bytes\t%zu assets\t%zu dependencies\n", b.name.c_str(), b.fileSize,
                    b.assets.size(), b.allDependencies.size());
    for (const auto& s : result.stale)
        std::fprintf(stderr, "stale: %s (its folder is gone; %s)\n", s.c_str(),
                     removeStale ? "deleted" : "--remove-stale deletes it");
    std::printf("%zu bundles and the manifest bundle %s written to %s\n", result.bundles.size(),
                platform.c_str(), output.c_str());
    return 0;
}

int RunList(const std::string& bundle, const std::string& keyFile, const std::string& platform) {
    auto key = ReadBundleKey(keyFile);
    if (!key) return 2;
    std::string error;
    auto listing = ListBundle(bundle, *key, platform, error);
    if (!listing) {
        std::fprintf(stderr, "cove-pack: %s\n", error.c_str());
        return 1;
    }
    for (const auto& item : listing->items)
        std::printf("%s%s\t%s\t%llu bytes\n", item.depth ? "  " : "", item.name.c_str(), item.kind.c_str(),
                    static_cast<unsigned long long>(item.size));
    if (listing->manifestPath.empty())
        std::printf("dependencies: unknown (no manifest bundle %s found)\n", platform.c_str());
    for (const auto& [name, deps] : listing->dependencies) {
        std::printf("%s depends on:", name.c_str());
        if (deps.empty()) std::printf(" nothing");
        for (const auto& d : deps) std::printf(" %s", d.c_str());
        std::printf("\n");
    }
    return 0;
}

int RunKeys(const std::string& out, const std::vector<std::string>& selectors) {
    std::string error;
    if (!WriteSecretsFile(out, PackSecrets::Generate(selectors), error)) {
        std::fprintf(stderr, "cove-pack: %s\n", error.c_str());
        return 1;
    }
    std::printf("fresh keys written to %s (mode 0600); keep it outside the project\n", out.c_str());
    return 0;
}

// A counter per stage: rewritten in place on a terminal, one line per stage otherwise.
ProgressFn TerminalProgress() {
    const bool tty = ::isatty(STDERR_FILENO) == 1;
    return [tty](std::string_view stage, size_t done, size_t total) {
        if (tty) {
            std::fprintf(stderr, "\r%-16.*s %zu/%zu", static_cast<int>(stage.size()), stage.data(), done,
                         total);
            if (done == total) std::fprintf(stderr, "\n");
        } else if (done == total) {
            std::fprintf(stderr, "%.*s: %zu/%zu\n", static_cast<int>(stage.size()), stage.data(), done,
                         total);
        }
    };
}

// The first lines of a list, so that a cold build does not flood the terminal.
void ShowSome(const char* what, const std::vector<std::string>& lines) {
    constexpr size_t kShown = 20;
    for (size_t i = 0; i < lines.size() && i < kShown; ++i) std::printf("  %s %s\n", what, lines[i].c_str());
    if (lines.size() > kShown) std::printf("  ... %zu more %s\n", lines.size() - kShown, what);
}

int RunBuild(BuildOptions options, bool quiet) {
    if (!quiet) options.progress = TerminalProgress();
    auto result = BuildProject(options);
    PrintList("warning: ", result.warnings);
    PrintList("error: ", result.errors);
    if (!result.ok) {
        std::fprintf(stderr, "build failed; the output was left as it was\n");
        return 1;
    }
    const auto& s = result.summary;
    std::printf("%zu scripts, %zu tables, %zu bundles, %zu resources; %zu sources changed\n", s.scripts,
                s.tables, s.bundles, s.resources, s.changedSources);
    std::printf("%zu files written (%llu bytes), %zu removed\n", result.written.size(),
                static_cast<unsigned long long>(s.bytesWritten), result.removed.size());
    if (!quiet) {
        ShowSome("changed", result.changed);
        ShowSome("written", result.written);
        ShowSome("removed", result.removed);
    }
    return 0;
}

std::optional<PackSecrets> LoadSecrets(const std::string& file) {
    std::string error;
    auto secrets = ReadSecretsFile(file, error);
    if (!secrets) std::fprintf(stderr, "cove-pack: %s\n", error.c_str());
    return secrets;
}

int RunInspect(const std::string& path, const std::string& secretsFile, const std::string& platform) {
    auto secrets = LoadSecrets(secretsFile);
    if (!secrets) return 2;
    std::string error;
    auto inspection = InspectFile(path, *secrets, error, platform);
    if (!inspection) {
        std::fprintf(stderr, "cove-pack: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %s\n%s", path.c_str(), inspection->kindName.c_str(), inspection->text.c_str());
    return 0;
}

int RunVerify(const std::string& dir, const std::string& secretsFile) {
    std::optional<PackSecrets> secrets;
    if (!secretsFile.empty()) {
        secrets = LoadSecrets(secretsFile);
        if (!secrets) return 2;
    }
    auto report = VerifyOutput(dir, secrets);
    for (const auto& n : report.notes) std::printf("%s\n", n.c_str());
    PrintList("problem: ", report.problems);
    std::printf("%zu files checked, %zu problems\n", report.filesChecked, report.problems.size());
    return report.ok() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // The template check names component types.
    cove::RegisterRuntimeComponents();
    CLI::App app{"cove-pack: builds Cove content"};
    app.require_subcommand(1);

    std::string source, output, keyFile, platform = "Android";
    bool removeStale = false, noTemplateCheck = false;
    auto* bundles =
        app.add_subcommand("bundles", "build asset bundles and the manifest bundle from Assets/ResPackage");
    bundles->add_option("SRC", source, "folder holding Assets/ResPackage")
        ->required()
        ->check(CLI::ExistingDirectory);
    bundles->add_option("OUT", output, "output folder (the platform's hot-data folder)")->required();
    bundles->add_option("--key-file", keyFile, "file holding the bundle key text")
        ->required()
        ->check(CLI::ExistingFile);
    bundles->add_option("--platform", platform, "platform name, also the manifest bundle's name")
        ->capture_default_str();
    bundles->add_flag("--remove-stale", removeStale, "delete bundles whose folders are gone");
    bundles->add_flag("--no-template-check", noTemplateCheck,
                      "do not load the templates with the scene loader");

    std::string bundlePath;
    auto* list = app.add_subcommand("list", "what a bundle holds: names, kinds, sizes, dependencies");
    list->add_option("BUNDLE", bundlePath, "the bundle file")->required()->check(CLI::ExistingFile);
    list->add_option("--key-file", keyFile, "file holding the bundle key text")
        ->required()
        ->check(CLI::ExistingFile);
    list->add_option("--platform", platform, "the manifest bundle's name")->capture_default_str();

    std::string keysOut, selectorList = "0";
    auto* keys =
        app.add_subcommand("keys", "write fresh keys and endpoint secrets into a new secrets file (0600)");
    keys->add_option("OUT", keysOut, "the secrets file to create")->required();
    keys->add_option("--selectors", selectorList, "server selectors to make endpoint secrets for (\"0,1\")")
        ->capture_default_str();

    BuildOptions build;
    std::string project, secretsFile, out;
    bool quiet = false;
    auto* buildCmd =
        app.add_subcommand("build", "build the package, the content tree and the servers' files");
    buildCmd->add_option("PROJECT", project, "the project folder (holding cove.json)")
        ->required()
        ->check(CLI::ExistingDirectory);
    buildCmd->add_option("--secrets", secretsFile, "the secrets file from cove-pack keys")->required();
    buildCmd->add_option("--out", out, "the output folder")->required();
    buildCmd->add_option("--env", build.environment, "the environment of cove.json")->capture_default_str();
    buildCmd->add_option("--address", build.addresses,
                         "NAME=URL, NAME one of content, key, uc, gs, sdk, tcp");
    std::string basePackage;
    auto* baseOption = buildCmd->add_option(
        "--base-package", basePackage,
        "folder copied into the package first (default: share/cove/base_package beside the program)");
    buildCmd->add_flag("--quiet", quiet, "no progress and no file list");

    std::string inspectPath;
    auto* inspect = app.add_subcommand("inspect", "decrypt and show what a built file holds (keys masked)");
    inspect->add_option("PATH", inspectPath, "a record, version file, list, table, script, archive or bundle")
        ->required()
        ->check(CLI::ExistingFile);
    inspect->add_option("--secrets", secretsFile, "the secrets file")->required();
    inspect->add_option("--platform", platform, "the manifest bundle's name")->capture_default_str();

    std::string verifyDir;
    auto* verify = app.add_subcommand("verify", "check that every listed file exists with its listed digest");
    verify->add_option("DIR", verifyDir, "a build's output folder or one hot-data folder")
        ->required()
        ->check(CLI::ExistingDirectory);
    verify->add_option("--secrets", secretsFile, "the secrets file (the lists are encrypted)");

    cove::tools::SetUpCommandLine(app, "cove-pack", "  0  done\n  1  the step failed (its errors are printed)\n"
        "  2  bad command line, or a file it needs is missing\n");
    if (auto code = cove::tools::ParseCommandLine(app, argc, argv)) return *code;
    if (*bundles) return RunBundles(source, output, keyFile, platform, removeStale, !noTemplateCheck);
    if (*list) return RunList(bundlePath, keyFile, platform);
    if (*keys) {
        std::vector<std::string> selectors;
        for (size_t start = 0; start <= selectorList.size();) {
            size_t comma = selectorList.find(',', start);
            if (comma == std::string::npos) comma = selectorList.size();
            if (comma > start) selectors.push_back(selectorList.substr(start, comma - start));
            start = comma + 1;
        }
        for (const auto& selector : selectors)
            if (selector.find_first_not_of("0123456789") != std::string::npos) {
                std::fprintf(stderr, "cove-pack: a server selector is a decimal number, not \"%s\"\n",
                             selector.c_str());
                return 2;
            }
        if (selectors.empty()) selectors.push_back("0");
        return RunKeys(keysOut, selectors);
    }
    if (*buildCmd) {
        build.project = project;
        build.secretsFile = secretsFile;
        build.out = out;
        std::error_code ec;
        if (baseOption->count() > 0 && !fs::is_directory(basePackage, ec)) {
            std::fprintf(stderr, "cove-pack: no base package folder %s\n", basePackage.c_str());
            return 2;
        }
        if (baseOption->count() == 0) {
            auto found = cove::tools::FindBasePackage();
            if (!found) {
                std::fprintf(stderr,
                             "cove-pack: no base package beside the program (share/cove/base_package); give "
                             "--base-package\n");
                return 2;
            }
            basePackage = found->string();
        }
        build.basePackage = basePackage;
        return RunBuild(std::move(build), quiet);
    }
    if (*inspect) return RunInspect(inspectPath, secretsFile, platform);
    if (*verify) return RunVerify(verifyDir, secretsFile);
    return 0;
}
