#pragma once
// Building the application description from its compiled-in data.

#include <string_view>
#include <vector>

#include "base/result.h"
#include "description/app_description.h"

namespace tavrel::description {

// The complete description, with `page_scripts` (injected into every document, in order) as its
// page scripts. Fails only for a service address that is not a valid absolute URL, or a version
// that is not a semantic version. Uses compiled-in data only, so it may run on any thread.
Result<AppDescription> build_description(std::vector<std::string_view> page_scripts);

// The two texts that build_description() parses; the compiled-in ones unless a test gives others.
struct DescriptionTexts {
  std::string_view service_address;
  std::string_view version;
};

// build_description() with the given texts in place of the compiled-in ones.
Result<AppDescription> build_description_from(const DescriptionTexts& texts,
                                              std::vector<std::string_view> page_scripts);

}  // namespace tavrel::description
