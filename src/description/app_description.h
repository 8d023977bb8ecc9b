#pragma once
// The application's complete, compiled-in description of itself, built once at start-up by
// build_description() and read-only afterwards: every member is const.
//
// Members keep the names of the description's fields in snake_case, in the fields' order:
//   displayName -> display_name        version -> version (text; parsed in package_info)
//   appIdentifier -> app_identifier    packageName -> package_name
//   description -> description         authors -> authors
//   windowSpecs -> window_specs        serviceAddress -> service_address
//   globalPageApi -> global_page_api   pageScripts -> page_scripts
//   freezeObjectPrototype -> freeze_object_prototype
//   hostContentPolicy -> host_content_policy
//   localFileProtocol -> local_file_protocol
//   isolatedBridge -> isolated_bridge  capabilityFilter -> capability_filter
//   responseHeaders -> response_headers
//   trayIcon -> tray_icon              extensionSettings -> extension_settings
//   policy -> policy                   defaultWindowIcon -> default_window_icon
//   embeddedPages -> embedded_pages    packagingIcons -> packaging_icons
// The package information (name, semantic version, authors, description, package name) that the
// shell keeps is the group `package_info`.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/semver.h"
#include "base/url/url.h"
#include "description/window_spec.h"
#include "policy/policy.h"

namespace tavrel::description {

// Raw pixels: RGBA, 8 bits per channel, not premultiplied, rows top to bottom;
// rgba.size() == width * height * 4.
struct IconImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

struct PackageInformation {
  const std::string name;
  const SemVer version;
  const std::string authors;
  const std::string description;
  const std::string package_name;
};

// Loading of local files through the host: on or off, with the paths allowed when on.
struct LocalFileProtocol {
  const bool enabled = false;
  const std::vector<std::string> allowed_paths;
};

struct AppDescription {
  // Identity and package information.
  const std::string display_name;
  const std::string version;
  const std::string app_identifier;
  const std::string package_name;
  const std::string description;
  const std::string authors;
  const PackageInformation package_info;

  // Windows and service.
  const std::vector<WindowSpec> window_specs;
  const url::Url service_address;

  // Page integration. The scripts are embedded at build time and live as long as the process.
  const bool global_page_api;
  const std::vector<std::string_view> page_scripts;

  // Security settings.
  const bool freeze_object_prototype;
  const std::optional<std::string> host_content_policy;
  const LocalFileProtocol local_file_protocol;
  const bool isolated_bridge;
  const std::vector<std::string> capability_filter;
  const std::optional<std::map<std::string, std::string>> response_headers;

  // Other fields.
  const std::optional<IconImage> tray_icon;
  const std::map<std::string, nlohmann::json, std::less<>> extension_settings;
  const std::shared_ptr<const policy::PermissionPolicy> policy;
  const IconImage default_window_icon;
  const std::map<std::string, std::vector<std::uint8_t>, std::less<>> embedded_pages;
  const std::vector<std::string> packaging_icons;
};

}  // namespace tavrel::description
