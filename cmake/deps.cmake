# Every third-party library is found here, once, and reached through the
# imported targets below. All of them come from Debian packages that
# scripts/install-deps installs.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(ZLIB REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(CURL REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(CLI11 CONFIG REQUIRED)

pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.4)
pkg_check_modules(LPEG REQUIRED IMPORTED_TARGET lua5.4-lpeg)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(RAPIDJSON REQUIRED IMPORTED_TARGET RapidJSON)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

# Short aliases so that folder CMakeLists read the same everywhere.
add_library(dep::crypto ALIAS OpenSSL::Crypto)
# TLS, for the loopback HTTPS server of the web client's tests.
add_library(dep::ssl ALIAS OpenSSL::SSL)
add_library(dep::zlib ALIAS ZLIB::ZLIB)
add_library(dep::sqlite ALIAS SQLite::SQLite3)
add_library(dep::curl ALIAS CURL::libcurl)
add_library(dep::lua ALIAS PkgConfig::LUA)
add_library(dep::lpeg ALIAS PkgConfig::LPEG)
add_library(dep::brotli ALIAS PkgConfig::BROTLI)
add_library(dep::libzip ALIAS PkgConfig::LIBZIP)
add_library(dep::pcre2 ALIAS PkgConfig::PCRE2)
add_library(dep::rapidjson ALIAS PkgConfig::RAPIDJSON)
add_library(dep::stb ALIAS PkgConfig::STB)
# JPEG decoding (PNG decodes with stb_image, compiled in engine/image_decode.cpp).
add_library(dep::turbojpeg ALIAS PkgConfig::TURBOJPEG)
add_library(dep::httplib ALIAS PkgConfig::HTTPLIB)
add_library(dep::cli11 ALIAS CLI11::CLI11)
add_library(dep::icu INTERFACE IMPORTED)
target_link_libraries(dep::icu INTERFACE ICU::uc ICU::i18n)
