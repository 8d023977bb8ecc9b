// Run when the program is built: writes the files that integrate it with the desktop and the
// Debian package's fields, named by the application identifier and filled in from the program's
// own description, so that the desktop entry, the metainfo, the icons, the package and the
// window's class always agree.
//
//   tavrel_desktop_files ICONS_DIR TEMPLATES_DIR OUT_DIR MAINTAINER
// writes, laid out as under share/, OUT_DIR/share/applications/<id>.desktop,
// OUT_DIR/share/metainfo/<id>.metainfo.xml, OUT_DIR/share/icons/hicolor/<size>/apps/<id>.{png,svg}
// OUT_DIR/share/doc/<package>/changelog and OUT_DIR/share/man/man1/<package>.1 (both compressed
// by the build), and the package's fields for CPack as OUT_DIR/package-fields.cmake.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <stdexcept>
#include <string>

#include "base/markup_escape.h"
#include "description/build_description.h"
#include "startup/fatal.h"

namespace fs = std::filesystem;

namespace {

// What the metainfo and the package say about the program, beside the description's one line.
constexpr std::string_view kSummary =
    "Class management for teachers: roll call, classes, home-school sharing";
constexpr std::string_view kDetails =
    "The desktop client of a teachers' class-management web service. It shows the service in a "
    "window of its own with a persistent sign-in, and sends web, mail and phone links to your own "
    "browser, mail client and dialler.";
// The day this version was released, as the metainfo and the package's changelog give it.
constexpr std::chrono::year_month_day kReleaseDate{std::chrono::year{2026}, std::chrono::December,
                                                   std::chrono::day{18}};

std::string iso_date(std::chrono::year_month_day date) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(date.year()), unsigned(date.month()),
                unsigned(date.day()));
  return text;
}

// The date as a Debian changelog's trailer line gives it (RFC 5322), at midnight UTC.
std::string changelog_date(std::chrono::year_month_day date) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::chrono::weekday weekday{std::chrono::sys_days{date}};
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02u %s %04d 00:00:00 +0000", kDays[weekday.c_encoding()],
                unsigned(date.day()), kMonths[unsigned(date.month()) - 1], int(date.year()));
  return text;
}

// `text` broken into lines of at most `width` characters at spaces, as a Debian package's
// extended description wants it.
std::string wrapped(std::string_view text, std::size_t width) {
  std::string lines;
  std::size_t line_length = 0;
  while (!text.empty()) {
    const std::size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    if (line_length > 0 && line_length + 1 + word.size() > width) {
      lines += '\n';
      line_length = 0;
    } else if (line_length > 0) {
      lines += ' ';
      ++line_length;
    }
    lines += word;
    line_length += word.size();
    text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
  }
  return lines;
}

// A CMake quoted argument holding `text` as it is.
std::string cmake_quoted(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"' || c == '$') quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string filled(std::string text, const std::map<std::string, std::string>& values) {
  const std::regex mark_pattern("@([A-Z]+)@");
  for (std::sregex_iterator it(text.begin(), text.end(), mark_pattern), end; it != end; ++it) {
    if (!values.count((*it)[1].str()))
      throw std::runtime_error("unknown template key " + it->str());
  }
  for (const auto& [key, value] : values) {
    const std::string mark = "@" + key + "@";
    for (std::size_t at = text.find(mark); at != std::string::npos;
         at = text.find(mark, at + value.size())) {
      text.replace(at, mark.size(), value);
    }
  }
  return text;
}

void write_files(const fs::path& icons, const fs::path& templates, const fs::path& root,
                 const std::string& maintainer) {
  // The desktop files name no page scripts.
  const auto built = tavrel::description::build_description({});
  if (!built) throw std::runtime_error(built.message());
  const auto& description = *built;
  const std::string& id = description.app_identifier;
  const std::map<std::string, std::string> values = {
      {"IDENTIFIER", id},
      {"NAME", description.display_name},
      {"COMMENT", description.description},
      {"SUMMARY", std::string(kSummary)},
      {"DETAILS", std::string(kDetails)},
      {"WRAPPEDDETAILS", wrapped(kDetails, 72)},
      {"VERSION", description.version},
      {"RELEASEDATE", iso_date(kReleaseDate)},
      {"CHANGELOGDATE", changelog_date(kReleaseDate)},
      {"PACKAGE", description.package_name},
      {"MAINTAINER", maintainer},
      {"ADDRESS", description.service_address.href()}};
  const fs::path out = root / "share";
  std::map<std::string, std::string> xml_values;
  for (const auto& [key, value] : values)
    xml_values.emplace(key, tavrel::html_escape(value));

  write(out / "applications" / (id + ".desktop"),
        filled(read(templates / "desktop-entry.in"), values));
  write(out / "metainfo" / (id + ".metainfo.xml"),
        filled(read(templates / "metainfo.xml.in"), xml_values));
  const fs::path hicolor = out / "icons" / "hicolor";
  for (const auto& [file, size] : std::map<std::string, std::string>{
           {"32x32.png", "32x32"}, {"128x128.png", "128x128"}, {"128x128@2x.png", "256x256"}}) {
    write(hicolor / size / "apps" / (id + ".png"), read(icons / file));
  }
  write(hicolor / "scalable" / "apps" / (id + ".svg"), read(icons / "tavrel.svg"));
  write(out / "doc" / description.package_name / "changelog",
        filled(read(templates / "changelog.in"), values));
  write(out / "man" / "man1" / (description.package_name + ".1"),
        filled(read(templates / "tavrel.1.in"), values));

  std::map<std::string, std::string> cmake_values;
  for (const auto& [key, value] : values)
    cmake_values.emplace(key, cmake_quoted(value));
  write(root / "package-fields.cmake",
        filled(read(templates / "package-fields.cmake.in"), cmake_values));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: tavrel_desktop_files ICONS_DIR TEMPLATES_DIR OUT_DIR MAINTAINER\n", stderr);
    return 2;
  }
  try {
    write_files(argv[1], argv[2], argv[3], argv[4]);
  } catch (const tavrel::startup::FatalError&) {
    return 1;  // already reported
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tavrel_desktop_files: %s\n", error.what());
    return 1;
  }
  return 0;
}
