#pragma once
// The application's compiled-in identity texts and packaging file list.

#include <array>
#include <string_view>

namespace tavrel::description {

inline constexpr std::string_view kVersionText = "0.1.1";
inline constexpr std::string_view kPackageName = "tavrel";
inline constexpr std::string_view kPackageDescription =
    "Tavrel — 老师的班级管理助手（点名 / 班级管理 / 家校分享）";
inline constexpr std::string_view kAuthors = "";
// The generic top-level word that leads the reverse-domain application identifier.
inline constexpr std::string_view kIdentifierTopLevel = "com";

inline constexpr std::array<std::string_view, 5> kPackagingIcons = {
    "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
    "icons/icon.ico"};

// What makes one variant of the program (build_variant.cpp, compiled once per variant): the
// service address it serves and its display name, the window's title.
extern const std::string_view kServiceAddressText;
extern const std::string_view kDisplayName;

}  // namespace tavrel::description
