#include "shell/args.h"

#include <cmath>
#include <limits>

namespace tavrel::shell {

std::string invalid_args_message(std::string_view key, std::string_view command,
                                 std::string_view detail) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(detail);
  return text;
}

namespace args_detail {

namespace {

// What a JSON value is, for an error text: its kind and, for scalars, the value itself.
std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case Json::value_t::string:
      return "string " + value.dump();
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "unknown value";
  }
}

Error invalid_type(const Json& value, std::string_view expected) {
  return make_error("invalid type: " + describe(value) + ", expected " + std::string(expected));
}

Error invalid_value(const Json& value, std::string_view expected) {
  return make_error("invalid value: " + describe(value) + ", expected " + std::string(expected));
}

}  // namespace

const Json* find_arg(const Invocation& call, std::string_view key) {
  if (!call.args.is_object()) return nullptr;
  auto it = call.args.find(key);
  return it == call.args.end() ? nullptr : &*it;
}

std::string missing_key_detail(std::string_view command, std::string_view key) {
  std::string text = "command ";
  text.append(command).append(" missing required key ").append(key);
  return text;
}

Result<std::string> ArgDecoder<std::string>::decode(const Json& value) {
  if (!value.is_string()) return invalid_type(value, "a string");
  return value.get<std::string>();
}

Result<bool> ArgDecoder<bool>::decode(const Json& value) {
  if (!value.is_boolean()) return invalid_type(value, "a boolean");
  return value.get<bool>();
}

Result<double> ArgDecoder<double>::decode(const Json& value) {
  if (!value.is_number()) return invalid_type(value, "a number");
  return value.get<double>();
}

Result<std::int64_t> ArgDecoder<std::int64_t>::decode(const Json& value) {
  if (value.is_number_unsigned()) {
    if (value.get<std::uint64_t>() >
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return invalid_value(value, "i64");
    }
    return static_cast<std::int64_t>(value.get<std::uint64_t>());
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return invalid_type(value, "i64");
}

Result<std::uint64_t> ArgDecoder<std::uint64_t>::decode(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // A value built in code (not parsed from text) holds even a non-negative integer as signed.
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number < 0) return invalid_value(value, "u64");
    return static_cast<std::uint64_t>(number);
  }
  return invalid_type(value, "u64");
}

Result<std::vector<std::string>> ArgDecoder<std::vector<std::string>>::decode(const Json& value) {
  if (!value.is_array()) return invalid_type(value, "a sequence of strings");
  std::vector<std::string> items;
  items.reserve(value.size());
  for (const Json& item : value) {
    if (!item.is_string()) return invalid_type(item, "a string");
    items.push_back(item.get<std::string>());
  }
  return items;
}

}  // namespace args_detail

}  // namespace tavrel::shell
