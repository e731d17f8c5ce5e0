#include "engine/texture.h"

#include <algorithm>
#include <climits>

#include "base/console.h"
#include "engine/image_decode.h"

namespace cove {

Texture::Texture(std::string name, int width, int height, std::vector<uint8_t> pixels)
    : Object("Texture"), name_(std::move(name)) {
    RememberName(name_);
    if (width > 0 && height > 0 &&
        pixels.size() == static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
        width_ = width;
        height_ = height;
        pixels_ = std::move(pixels);
    }
}

std::shared_ptr<Texture> Texture::Decode(std::string_view bytes, std::string name) {
    if (bytes.empty()) {
        Console::Error("Texture '" + name + "': no image data");
        return nullptr;
    }
    // Refuse a picture larger than a texture may be before its pixels are
    // allocated, from the size in its header.
    if (auto size = image::ReadSize(bytes);
        size && (size->width > kMaxSide || size->height > kMaxSide ||
                 static_cast<int64_t>(size->width) * size->height > kMaxPixels)) {
        Console::Error("Texture '" + name + "': " + std::to_string(size->width) + "x" +
                       std::to_string(size->height) + " is larger than a texture may be");
        return nullptr;
    }
    std::string reason;
    auto decoded = image::DecodeRgba(bytes, &reason);
    if (!decoded) {
        Console::Error("Texture '" + name + "': not a readable PNG or JPEG image (" + reason + ")");
        return nullptr;
    }
    return std::make_shared<Texture>(std::move(name), decoded->width, decoded->height,
                                     std::move(decoded->rgba));
}

std::shared_ptr<Texture> Texture::CreateRenderTexture(std::string name, int width, int height) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
        static_cast<int64_t>(width) * height > kMaxPixels) {
        Console::Error("RenderTexture '" + name + "': " + std::to_string(width) + "x" +
                       std::to_string(height) + " is not a size a texture may have");
        return nullptr;
    }
    auto texture = std::make_shared<Texture>(std::move(name), 0, 0, std::vector<uint8_t>{});
    texture->width_ = width;
    texture->height_ = height;
    texture->renderTexture_ = true;
    return texture;
}

size_t Texture::NativeBytes() const {
    if (renderTexture_) return static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4;
    return pixels_.size();
}

void Texture::SetName(std::string name) {
    name_ = std::move(name);
    RememberName(name_);
}

Color Texture::GetPixel(int x, int y) const {
    if (renderTexture_ || x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0, 0};
    const uint8_t* p =
        &pixels_[(static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

Sprite::Sprite(std::string name, std::shared_ptr<Texture> texture, Rect rect, Vec2 pivot)
    : Object("Sprite"), name_(std::move(name)), texture_(std::move(texture)), rect_(rect), pivot_(pivot) {
    RememberName(name_);
}

std::shared_ptr<Sprite> Sprite::FromTexture(std::shared_ptr<Texture> texture) {
    if (!texture) return nullptr;
    Rect rect{0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())};
    std::string name = texture->name();
    return std::make_shared<Sprite>(std::move(name), std::move(texture), rect);
}

size_t Sprite::NativeBytes() const {
    if (!texture_) return 0;
    const double area = std::max(0.0f, rect_.width) * std::max(0.0f, rect_.height) * 4.0;
    return static_cast<size_t>(std::min(area, static_cast<double>(texture_->NativeBytes())));
}

void Sprite::SetName(std::string name) {
    name_ = std::move(name);
    RememberName(name_);
}

void Sprite::SetBorder(Vec4 border) {
    border_ = {std::max(border.x, 0.0f), std::max(border.y, 0.0f), std::max(border.z, 0.0f),
               std::max(border.w, 0.0f)};
}

void Sprite::SetPixelsPerUnit(float ppu) {
    if (ppu > 0) pixelsPerUnit_ = ppu;
}

Vec4 Sprite::outerUV() const {
    if (!texture_ || texture_->width() <= 0 || texture_->height() <= 0) return {};
    float w = static_cast<float>(texture_->width()), h = static_cast<float>(texture_->height());
    return {rect_.x / w, rect_.y / h, (rect_.x + rect_.width) / w, (rect_.y + rect_.height) / h};
}

Vec4 Sprite::innerUV() const {
    if (!texture_ || texture_->width() <= 0 || texture_->height() <= 0) return {};
    float w = static_cast<float>(texture_->width()), h = static_cast<float>(texture_->height());
    return {(rect_.x + border_.x) / w, (rect_.y + border_.y) / h, (rect_.x + rect_.width - border_.z) / w,
            (rect_.y + rect_.height - border_.w) / h};
}

}  // namespace cove
