#include "description/build_description.h"

#include <string>
#include <utility>

#include "description/app_identifier.h"
#include "description/app_identity.h"
#include "description/main_window.h"
#include "icons/default_icon.h"
#include "policy/build.h"

namespace tavrel::description {

namespace {

// The error of a result the description cannot be built without.
Error required(const Error& error, std::string_view what) {
  return make_error("required result was an error: " + std::string(what) + ": " + error.message);
}

// Decoded from the first image of icons/icon.ico when the program was built.
IconImage default_window_icon() {
  constexpr auto width = static_cast<std::uint32_t>(icons::kDefaultIconWidth);
  constexpr auto height = static_cast<std::uint32_t>(icons::kDefaultIconHeight);
  const unsigned char* pixels = icons::kDefaultIconRgba;
  return IconImage{width, height, std::vector<std::uint8_t>(pixels, pixels + width * height * 4)};
}

}  // namespace

Result<AppDescription> build_description(std::vector<std::string_view> page_scripts) {
  return build_description_from({.service_address = kServiceAddressText, .version = kVersionText},
                                std::move(page_scripts));
}

Result<AppDescription> build_description_from(const DescriptionTexts& texts,
                                              std::vector<std::string_view> page_scripts) {
  // The identifier derives from the service's host, so the address is parsed first.
  auto service_address = url::parse(texts.service_address);
  if (!service_address) return required(service_address.error(), "invalid service address");
  auto app_identifier = app_identifier_for(*service_address);
  if (!app_identifier) return required(app_identifier.error(), "invalid application identifier");
  auto version = SemVer::parse(texts.version);
  if (!version) return required(version.error(), "invalid version");
  auto policy = policy::build_policy(*service_address);
  if (!policy) return required(policy.error(), "invalid permission policy");

  return AppDescription{
      .display_name = std::string(kDisplayName),
      .version = std::string(texts.version),
      .app_identifier = std::move(app_identifier).value(),
      .package_name = std::string(kPackageName),
      .description = std::string(kPackageDescription),
      .authors = std::string(kAuthors),
      .package_info =
          {
              .name = std::string(kDisplayName),
              .version = std::move(version).value(),
              .authors = std::string(kAuthors),
              .description = std::string(kPackageDescription),
              .package_name = std::string(kPackageName),
          },
      .window_specs = {main_window(kDisplayName)},
      .service_address = std::move(service_address).value(),
      .global_page_api = true,
      .page_scripts = std::move(page_scripts),
      .freeze_object_prototype = false,
      .host_content_policy = std::nullopt,
      .local_file_protocol = {.enabled = false, .allowed_paths = {}},
      .isolated_bridge = false,
      .capability_filter = {},
      .response_headers = std::nullopt,
      .tray_icon = std::nullopt,
      .extension_settings = {},
      .policy = std::move(policy).value(),
      .default_window_icon = default_window_icon(),
      .embedded_pages = {},
      .packaging_icons = {kPackagingIcons.begin(), kPackagingIcons.end()},
  };
}

}  // namespace tavrel::description
