// Run when the program is built: writes the files that integrate it with the desktop, named by
// the application identifier and filled in from the program's own description, so that the
// desktop entry, the metainfo, the icons and the window's class always agree.
//
//   tavrel_desktop_files ICONS_DIR TEMPLATES_DIR OUT_DIR
// writes OUT_DIR/applications/<id>.desktop, OUT_DIR/metainfo/<id>.metainfo.xml and
// OUT_DIR/icons/hicolor/<size>/apps/<id>.{png,svg}, laid out as under share/.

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

void write_files(const fs::path& icons, const fs::path& templates, const fs::path& out) {
  // The desktop files name no page scripts.
  const auto built = tavrel::description::build_description({});
  if (!built) throw std::runtime_error(built.message());
  const auto& description = *built;
  const std::string& id = description.app_identifier;
  const std::map<std::string, std::string> values = {
      {"IDENTIFIER", id},
      {"NAME", description.display_name},
      {"COMMENT", description.description},
      {"VERSION", description.version},
      {"ADDRESS", description.service_address.href()}};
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
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: tavrel_desktop_files ICONS_DIR TEMPLATES_DIR OUT_DIR\n", stderr);
    return 2;
  }
  try {
    write_files(argv[1], argv[2], argv[3]);
  } catch (const tavrel::startup::FatalError&) {
    return 1;  // already reported
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tavrel_desktop_files: %s\n", error.what());
    return 1;
  }
  return 0;
}
