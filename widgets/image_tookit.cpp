#include "widgets/image_tookit.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "base/text_util.h"
#include "engine/node.h"
#include "engine/ui.h"
#include "files/file_utility.h"
#include "platform/services.h"

namespace cove {

namespace {

std::weak_ptr<ImageTookit>& ShellImages() {
    static std::weak_ptr<ImageTookit> images;
    return images;
}

}  // namespace

ImageTookit* ImageTookit::Shell() {
    return ShellImages().lock().get();
}

void ImageTookit::SetShell(std::weak_ptr<ImageTookit> images) {
    ShellImages() = std::move(images);
}
namespace {

constexpr size_t kTextureFields = 3;
constexpr size_t kSpriteFields = 10;

// Comma-separated numbers; a part that is missing or not a number reads as 0.
std::vector<float> Floats(const std::string& text, size_t count) {
    std::vector<float> out(count, 0.0f);
    if (text.empty()) return out;
    std::vector<std::string> parts = SplitText(text, ',');
    for (size_t i = 0; i < count && i < parts.size(); ++i) out[i] = std::strtof(parts[i].c_str(), nullptr);
    return out;
}

// A name inside the folder: relative, no ".." step, no backslash.
bool StaysInFolder(const std::string& name) {
    if (name.empty() || name.find('\\') != std::string::npos) return false;
    std::filesystem::path path(name);
    if (path.is_absolute() || path.has_root_name() || path.has_root_directory()) return false;
    for (const auto& part : path)
        if (part == "..") return false;
    return true;
}

}  // namespace

bool ImageTookit::LoadImageByStr(const std::string& key, const std::string& strFormat) {
    if (m_Dict.contains(key)) return false;
    std::vector<std::string> fields = SplitText(strFormat, '|');
    if (fields.size() < kTextureFields) return false;
    const int type = std::atoi(fields[0].c_str());
    if (type != 0 && type != 1) return false;  // nothing would keep the picture
    if (type == 1 && fields.size() < kSpriteFields) return false;
    if (!StaysInFolder(fields[1])) return false;
    const std::string path = Services::App().PersistentDataPath() + "/my_data/" + fields[1];
    Floats(fields[2], 2);  // the size is read but not used
    auto bytes = FileUtility::SafeReadAllBytes(path);
    if (!bytes) return false;
    std::shared_ptr<Texture> texture = Texture::Decode(*bytes, key);
    if (!texture) return false;
    if (type == 0) {
        m_Dict[key] = ImageInf{0, std::move(texture), nullptr, {}};
    } else {
        std::vector<float> rect = Floats(fields[3], 4);
        std::vector<float> pivot = Floats(fields[4], 2);
        std::vector<float> border = Floats(fields[8], 4);
        SpriteSettings settings;
        settings.pixelsPerUnit = std::strtof(fields[5].c_str(), nullptr);
        settings.extrude = static_cast<unsigned>(std::strtoul(fields[6].c_str(), nullptr, 10));
        settings.meshType = std::atoi(fields[7].c_str());
        settings.border = {border[0], border[1], border[2], border[3]};
        settings.generateFallbackPhysicsShape = fields[9] == "1";
        auto sprite = std::make_shared<Sprite>(key, texture, Rect{rect[0], rect[1], rect[2], rect[3]},
                                               Vec2{pivot[0], pivot[1]});
        sprite->SetPixelsPerUnit(settings.pixelsPerUnit);
        sprite->SetBorder(settings.border);
        m_Dict[key] = ImageInf{1, std::move(texture), std::move(sprite), settings};
    }
    return true;
}

const ImageInf* ImageTookit::GetValue(const std::string& key) const {
    auto it = m_Dict.find(key);
    return it == m_Dict.end() ? nullptr : &it->second;
}

void ImageTookit::UpdateUI(Node* tGo) {
    if (!tGo) return;
    for (const auto& [key, inf] : m_Dict) {
        Node* target = tGo->Find(key);
        if (!target) continue;
        if (inf.type == 0) {
            if (auto* raw = target->GetComponent<RawImage>()) raw->texture = inf.obj;
        } else if (auto* image = target->GetComponent<Image>()) {
            image->sprite = inf.obj2;
        }
    }
}

}  // namespace cove
