#include "description/build_description.h"

#include <string>
#include <utility>

#include "description/app_identifier.h"
#include "description/app_identity.h"
#include "description/main_window.h"
#include "icons/default_icon.h"
#include "opener/opener_scripts.h"
#include "policy/build.h"
#include "shell/page/page_scripts.h"
#include "startup/fatal.h"

namespace tavrel::description {

namespace {

// A result the description cannot be built without: an error is fatal on the calling thread.
template <typename T>
T required(Result<T> result, std::string_view what) {
  if (!result) {
    startup::fatal("required result was an error: " + std::string(what) + ": " + result.message());
  }
  return std::move(result).value();
}

// Decoded from the first image of icons/icon.ico when the program was built.
IconImage default_window_icon() {
  constexpr auto width = static_cast<std::uint32_t>(icons::kDefaultIconWidth);
  constexpr auto height = static_cast<std::uint32_t>(icons::kDefaultIconHeight);
  const unsigned char* pixels = icons::kDefaultIconRgba;
  return IconImage{width, height, std::vector<std::uint8_t>(pixels, pixels + width * height * 4)};
}

}  // namespace

AppDescription build_description() {
  return build_description_from({.service_address = kServiceAddressText, .version = kVersionText});
}

AppDescription build_description_from(const DescriptionTexts& texts) {
  // The identifier derives from the service's host, so the address is parsed first.
  url::Url service_address = required(url::parse(texts.service_address), "invalid service address");
  std::string app_identifier =
      required(app_identifier_for(service_address), "invalid application identifier");
  SemVer version = required(SemVer::parse(texts.version), "invalid version");

  auto policy = policy::build_policy(service_address);

  return AppDescription{
      .display_name = std::string(kDisplayName),
      .version = std::string(texts.version),
      .app_identifier = std::move(app_identifier),
      .package_name = std::string(kPackageName),
      .description = std::string(kPackageDescription),
      .authors = std::string(kAuthors),
      .package_info =
          {
              .name = std::string(kDisplayName),
              .version = std::move(version),
              .authors = std::string(kAuthors),
              .description = std::string(kPackageDescription),
              .package_name = std::string(kPackageName),
          },
      .window_specs = {main_window(kDisplayName)},
      .service_address = std::move(service_address),
      .global_page_api = true,
      .page_scripts = {shell::page::kPageApiScript, opener::kLinkOpenerApiScript},
      .freeze_object_prototype = false,
      .host_content_policy = std::nullopt,
      .local_file_protocol = {.enabled = false, .allowed_paths = {}},
      .isolated_bridge = false,
      .capability_filter = {},
      .response_headers = std::nullopt,
      .tray_icon = std::nullopt,
      .extension_settings = {},
      .policy = std::move(policy),
      .default_window_icon = default_window_icon(),
      .embedded_pages = {},
      .packaging_icons = {kPackagingIcons.begin(), kPackagingIcons.end()},
  };
}

}  // namespace tavrel::description
