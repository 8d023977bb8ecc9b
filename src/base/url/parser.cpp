/*
 * Parses URL text with a state machine that writes straight into the fields of a Url.
 * Parser::parse cleans the input, runs a Machine over it and serialises the Url once the run has
 * succeeded; the form with a state override starts in the middle of the machine to change one part
 * of an existing Url. Each state reads at p_, may consume a whole run of bytes, and picks the next
 * state, while the loop in run() moves p_ on by one. The cleaned text is only viewed, so its
 * storage has to outlive the Machine.
 */
#include "base/url/parser.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "base/url/canonicalize.h"
#include "base/url/host.h"
#include "base/url/percent_encode.h"

namespace tavrel::url {

namespace {

// Outside 0 to 255, so it cannot equal an input byte as at() returns it.
constexpr int kEof = -1;

bool is_tab_or_newline(char c) {
  // One comparison for the common byte: tab, newline and carriage return all lie below 14.
  return static_cast<unsigned char>(c) < 14 && (c == '\t' || c == '\n' || c == '\r');
}

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) &&
         (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return is_windows_drive_letter(s) && s[1] == ':';
}

// The two bytes must be the whole text or be followed by a separator: "C|/x" matches, "C|x" does
// not.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

// Matches "%2e" and "%2E" at the given offset; the 0x20 bit folds the case of the last letter.
bool is_encoded_dot(std::string_view s, std::size_t at) {
  return s.size() >= at + 3 && s[at] == '%' && s[at + 1] == '2' && (s[at + 2] | 0x20) == 'e';
}

bool is_single_dot_segment(std::string_view s) {
  return s == "." || (s.size() == 3 && is_encoded_dot(s, 0));
}

// A dot is one byte plain and three encoded, so two dots can only be 2, 4 or 6 bytes long, and the
// size picks the spellings to test.
bool is_double_dot_segment(std::string_view s) {
  switch (s.size()) {
    case 2:
      return s == "..";
    case 4:
      return (s[0] == '.' && is_encoded_dot(s, 1)) || (is_encoded_dot(s, 0) && s[3] == '.');
    case 6:
      return is_encoded_dot(s, 0) && is_encoded_dot(s, 3);
    default:
      return false;
  }
}

bool is_scheme_code_point(unsigned char c) {
  return is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.';
}

// Bytes that end a run in a state; a special URL also treats "\\" as "/".
constexpr ByteSet kNone;
constexpr ByteSet kAuthorityEnd = kNone.with("/?#");
constexpr ByteSet kSpecialAuthorityEnd = kAuthorityEnd.with("\\");
// ":" ends a host only outside brackets, so the brackets are stops too and let the host state keep
// track of them.
constexpr ByteSet kHostStop = kAuthorityEnd.with(":[]");
constexpr ByteSet kSpecialHostStop = kHostStop.with("\\");
constexpr ByteSet kSegmentEnd = kNone.with("/?#");
constexpr ByteSet kSpecialSegmentEnd = kSegmentEnd.with("\\");
// With a state override "?" and "#" do not end a segment: they are part of the new path.
constexpr ByteSet kOverrideSegmentEnd = kNone.with("/");
constexpr ByteSet kOverrideSpecialSegmentEnd = kOverrideSegmentEnd.with("\\");
constexpr ByteSet kQueryEnd = kNone.with("#");
// The space is a stop so that the opaque path state can look at the byte after it.
constexpr ByteSet kOpaquePathStop = kNone.with("?# ");

std::ptrdiff_t find_in(std::string_view in, std::ptrdiff_t from, const ByteSet& stop) {
  const auto n = static_cast<std::ptrdiff_t>(in.size());
  while (from < n && !stop.contains(static_cast<unsigned char>(in[from])))
    ++from;
  return from;
}

// Appends bytes from `from` up to the first one in `stop`, percent-encoding those in `set`, in
// one pass; returns the index of the stopping byte or the end.
std::ptrdiff_t append_until(std::string& out, std::string_view in, std::ptrdiff_t from,
                            const ByteSet& stop, const ByteSet& set) {
  const auto n = static_cast<std::ptrdiff_t>(in.size());
  // run is the first byte not yet copied; plain bytes are appended in one block when an encoded
  // byte or the end is reached.
  std::ptrdiff_t run = from;
  for (; from < n; ++from) {
    const auto c = static_cast<unsigned char>(in[from]);
    if (stop.contains(c)) break;
    if (set.contains(c)) {
      out.append(in.data() + run, static_cast<std::size_t>(from - run));
      append_percent_encoded(out, c, set);
      run = from + 1;
    }
  }
  out.append(in.data() + run, static_cast<std::size_t>(from - run));
  return from;
}

}  // namespace

// One run of the state machine over `input`, writing into `url`.
class Parser::Machine {
 public:
  // special_ starts from the scheme already in url, which matters when an existing Url is being
  // changed. state_ is initialised from override_, so override_ has to stay declared before it.
  Machine(std::string_view input, Url& url, const Url* base, std::optional<State> state_override)
      : in_(input),
        n_(static_cast<std::ptrdiff_t>(input.size())),
        url_(url),
        base_(base),
        has_override_(state_override.has_value()),
        override_(state_override.value_or(State::SchemeStart)),
        state_(override_),
        special_(is_special_scheme(url.scheme_)) {}

  Result<void> run();

 private:
  // Any index at or past the end gives kEof, so states can look ahead without a bounds check; a
  // negative index is not handled.
  int at(std::ptrdiff_t i) const { return i < n_ ? static_cast<unsigned char>(in_[i]) : kEof; }
  bool includes_credentials() const { return !url_.username_.empty() || !url_.password_.empty(); }
  // The scheme is changed through here during a run so that special_, which selects the stop sets
  // and the host rules, stays in step with it.
  void set_scheme(std::string_view scheme) {
    url_.scheme_ = scheme;
    special_ = is_special_scheme(url_.scheme_);
  }
  // Reads base_ unchecked: in a run without an override, the states that call this are entered
  // only after base_ was found to be non-null.
  void copy_authority_from_base() {
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.host_type_ = base_->host_type_;
    url_.port_ = base_->port_;
  }
  // An empty host is a present but empty string, which differs from a Url that has no host at all.
  void set_empty_host() {
    url_.host_.emplace();
    url_.host_type_ = HostType::Empty;
  }
  // Parses into a local string, so a failure leaves the previous host and its type untouched.
  // Schemes that are not special get an opaque host.
  Result<void> set_host(std::string_view input) {
    std::string host;
    auto type = parse_host(input, !special_, host);
    if (!type) return type.error();
    url_.host_ = std::move(host);
    url_.host_type_ = *type;
    return {};
  }
  // Starts a path segment by writing its "/" and noting the offset just after it, so the path
  // state can inspect or remove the segment later. The reservation covers the remaining input,
  // though percent-encoding may still grow the string.
  void open_segment() {
    if (url_.path_.capacity() < url_.path_.size() + static_cast<std::size_t>(n_ - p_) + 2) {
      url_.path_.reserve(url_.path_.size() + static_cast<std::size_t>(n_ - p_) + 2);
    }
    url_.path_.push_back('/');
    segment_start_ = url_.path_.size();
    segment_open_ = true;
  }
  // Drops the last segment with its slash: "/a/b" becomes "/a", and "/a" becomes empty. A file
  // path that is just a drive, such as "/C:", is kept so that ".." cannot climb above the drive.
  void shorten_path() {
    std::string& path = url_.path_;
    if (url_.scheme_ == "file" && path.size() == 3 &&
        is_normalized_windows_drive_letter(std::string_view(path).substr(1))) {
      return;
    }
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos) path.resize(slash);
  }

  std::string_view in_;
  std::ptrdiff_t n_;
  Url& url_;
  const Url* base_;
  bool has_override_;
  State override_;
  State state_;
  bool special_;
  // Signed, because stepping back from the first byte makes it -1 until the loop adds one.
  std::ptrdiff_t p_ = 0;
  // Collects the scheme in lower case; url_.scheme_ is not touched until the ":" confirms it.
  std::string buffer_;
  // Stays true between states when the file host state has already begun the first segment with a
  // drive letter.
  bool segment_open_ = false;
  std::size_t segment_start_ = 0;
};

// Because p_ is incremented after each state, a state that wants the next one to see the same byte
// does --p_, and one that has consumed a run sets p_ to end - 1. This works at the end of input
// too: stepping back from n_ keeps the loop going, and the next state then reads kEof.
Result<void> Parser::Machine::run() {
  for (;;) {
    const int c = at(p_);
    switch (state_) {
      case State::SchemeStart:
        // scheme start state
        if (c != kEof && is_ascii_alpha(static_cast<unsigned char>(c))) {
          buffer_.push_back(ascii_lower(static_cast<char>(c)));
          state_ = State::Scheme;
        } else if (!has_override_) {
          state_ = State::NoScheme;
          --p_;
        } else {
          return make_error("invalid scheme");
        }
        break;

      case State::Scheme:
        // scheme state
        if (c != kEof && is_scheme_code_point(static_cast<unsigned char>(c))) {
          std::ptrdiff_t end = p_ + 1;
          while (end < n_ && is_scheme_code_point(static_cast<unsigned char>(in_[end])))
            ++end;
          for (std::ptrdiff_t i = p_; i < end; ++i)
            buffer_.push_back(ascii_lower(in_[i]));
          p_ = end - 1;
        } else if (c == ':') {
          if (has_override_) {
            // These three refusals return success and leave the Url as it was. The first stops a
            // change between special and other schemes, the next gives no file URL credentials or
            // a port, and the last keeps a file URL with an empty host a file URL.
            if (special_ != is_special_scheme(buffer_)) return {};
            if ((includes_credentials() || url_.port_) && buffer_ == "file") return {};
            if (url_.scheme_ == "file" && url_.host_type_ == HostType::Empty) return {};
          }
          set_scheme(buffer_);
          if (has_override_) {
            // A port that was explicit under the old scheme can be the default of the new one: 443
            // is dropped when http becomes https.
            if (url_.port_ && url_.port_ == default_port(url_.scheme_)) url_.port_.reset();
            return {};
          }
          buffer_.clear();
          if (url_.scheme_ == "file") {
            state_ = State::File;
          } else if (special_ && base_ != nullptr && base_->scheme_ == url_.scheme_) {
            state_ = State::SpecialRelativeOrAuthority;
          } else if (special_) {
            state_ = State::SpecialAuthoritySlashes;
          } else if (at(p_ + 1) == '/') {
            state_ = State::PathOrAuthority;
            // Skips the first slash, so the next state looks at the byte after it.
            ++p_;
          } else {
            // No slash follows the colon, as in "mailto:x", so the rest is one opaque path without
            // segments.
            url_.opaque_path_ = true;
            url_.path_.clear();
            state_ = State::OpaquePath;
          }
        } else if (!has_override_) {
          buffer_.clear();
          state_ = State::NoScheme;
          // The text was not a scheme after all, as with "foo/bar"; -1 makes the loop restart at
          // the first byte.
          p_ = -1;
        } else {
          return make_error("invalid scheme");
        }
        break;

      case State::NoScheme:
        // no scheme state
        if (base_ == nullptr || (base_->opaque_path_ && c != '#')) {
          return make_error("relative URL without a base");
        }
        if (base_->opaque_path_) {
          set_scheme(base_->scheme_);
          url_.path_ = base_->path_;
          url_.opaque_path_ = true;
          url_.query_ = base_->query_;
          url_.fragment_.emplace();
          state_ = State::Fragment;
        } else {
          state_ = base_->scheme_ != "file" ? State::Relative : State::File;
          --p_;
        }
        break;

      case State::SpecialRelativeOrAuthority:
        // special relative or authority state
        if (c == '/' && at(p_ + 1) == '/') {
          state_ = State::SpecialAuthorityIgnoreSlashes;
          // Skips the second slash; the next state drops further ones.
          ++p_;
        } else {
          state_ = State::Relative;
          --p_;
        }
        break;

      case State::PathOrAuthority:
        // path or authority state
        if (c == '/') {
          state_ = State::Authority;
        } else {
          state_ = State::Path;
          --p_;
        }
        break;

      case State::Relative:
        // relative state
        set_scheme(base_->scheme_);
        // In a special URL a backslash counts as a slash.
        if (c == '/' || (special_ && c == '\\')) {
          state_ = State::RelativeSlash;
        } else {
          copy_authority_from_base();
          url_.path_ = base_->path_;
          // The base query is kept only when the input is empty or just a fragment; the branches
          // below empty or remove it.
          url_.query_ = base_->query_;
          if (c == '?') {
            url_.query_.emplace();
            state_ = State::Query;
          } else if (c == '#') {
            url_.fragment_.emplace();
            state_ = State::Fragment;
          } else if (c != kEof) {
            url_.query_.reset();
            // The base's last segment makes way for the new one: "c" against "/a/b" gives "/a/c".
            shorten_path();
            state_ = State::Path;
            --p_;
          }
        }
        break;

      case State::RelativeSlash:
        // relative slash state
        if (special_ && (c == '/' || c == '\\')) {
          state_ = State::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state_ = State::Authority;
        } else {
          // A single leading slash keeps the base's host and port but none of its path, and the
          // path state writes the slash again.
          copy_authority_from_base();
          state_ = State::Path;
          --p_;
        }
        break;

      case State::SpecialAuthoritySlashes:
        // special authority slashes state
        state_ = State::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && at(p_ + 1) == '/') {
          ++p_;
        } else {
          // Missing slashes are tolerated: "https:example" goes on with "e" as if "//" had been
          // there.
          --p_;
        }
        break;

      // Loops on itself over any number of slashes and backslashes before the authority.
      case State::SpecialAuthorityIgnoreSlashes:
        // special authority ignore slashes state
        if (c != '/' && c != '\\') {
          state_ = State::Authority;
          --p_;
        }
        break;

      case State::Authority: {
        // authority state: the user information ends at the last "@" before the host's end,
        // and its first ":" separates the password; later "@" and ":" are percent-encoded.
        const std::ptrdiff_t end =
            find_in(in_, p_, special_ ? kSpecialAuthorityEnd : kAuthorityEnd);
        const std::string_view authority = in_.substr(p_, end - p_);
        const std::size_t last_at = authority.rfind('@');
        // In "a@b:c@d" last_at is 5, the credentials are "a@b:c", and the colon at 3 splits them
        // into user name "a@b" and password "c".
        if (last_at != std::string_view::npos) {
          if (last_at + 1 == authority.size()) return make_error("missing host");
          const std::string_view credentials = authority.substr(0, last_at);
          const std::size_t colon = credentials.find(':');
          append_percent_encoded(url_.username_, credentials.substr(0, colon), kUserinfoSet);
          if (colon != std::string_view::npos) {
            append_percent_encoded(url_.password_, credentials.substr(colon + 1), kUserinfoSet);
          }
          // Leaves p_ on the "@", so that the increment moves it to the first byte of the host.
          p_ += static_cast<std::ptrdiff_t>(last_at);
        } else {
          --p_;
        }
        state_ = State::Host;
        break;
      }

      case State::Host:
      case State::Hostname: {
        // host state / hostname state
        if (has_override_ && url_.scheme_ == "file") {
          --p_;
          state_ = State::FileHost;
          break;
        }
        const ByteSet& stop = special_ ? kSpecialHostStop : kHostStop;
        std::ptrdiff_t end = p_;
        // Colons inside brackets belong to an IPv6 address: in "[::1]:80" only the last one starts
        // the port.
        bool inside_brackets = false;
        for (;; ++end) {
          end = find_in(in_, end, stop);
          if (end == n_) break;
          const char ch = in_[end];
          if (ch == '[') {
            inside_brackets = true;
          } else if (ch == ']') {
            inside_brackets = false;
          } else if (ch != ':' || !inside_brackets) {
            break;
          }
        }
        const std::string_view host = in_.substr(p_, end - p_);
        if (at(end) == ':') {
          if (host.empty()) return make_error("missing host");
          if (has_override_ && override_ == State::Hostname) return make_error("unexpected port");
          if (auto set = set_host(host); !set) return set;
          // p_ stays on the ":", and the increment moves it to the first digit.
          p_ = end;
          state_ = State::Port;
          break;
        }
        if (special_ && host.empty()) return make_error("missing host");
        // An existing Url that has credentials or a port may not lose its host.
        if (has_override_ && host.empty() && (includes_credentials() || url_.port_)) {
          return make_error("missing host");
        }
        if (auto set = set_host(host); !set) return set;
        p_ = end - 1;
        state_ = State::PathStart;
        if (has_override_) return {};
        break;
      }

      case State::Port: {
        // port state
        std::ptrdiff_t end = p_;
        while (end < n_ && is_ascii_digit(static_cast<unsigned char>(in_[end])))
          ++end;
        const int next = at(end);
        // With a state override whatever follows the digits is ignored, so "8080abc" sets 8080.
        if (!(next == kEof || next == '/' || next == '?' || next == '#' ||
              (special_ && next == '\\') || has_override_)) {
          return make_error("invalid port");
        }
        if (end > p_) {
          std::uint32_t port = 0;
          for (std::ptrdiff_t i = p_; i < end; ++i) {
            port = port * 10 + static_cast<std::uint32_t>(in_[i] - '0');
            // Testing after every digit keeps port far below the 32-bit limit, however many digits
            // there are.
            if (port > 65535) return make_error("invalid port");
          }
          // A scheme's default port is stored as no port.
          if (default_port(url_.scheme_) == port) {
            url_.port_.reset();
          } else {
            url_.port_ = static_cast<std::uint16_t>(port);
          }
          if (has_override_) return {};
        }
        // Reached with an override only when there were no digits. Without one, an empty port as
        // in "host:/" is accepted and port_ is left alone.
        if (has_override_) return make_error("invalid port");
        state_ = State::PathStart;
        p_ = end - 1;
        break;
      }

      case State::File:
        // file state
        set_scheme("file");
        set_empty_host();
        if (c == '/' || c == '\\') {
          state_ = State::FileSlash;
        } else if (base_ != nullptr && base_->scheme_ == "file") {
          // Without a slash at the front the input is relative to the file base, so take its host,
          // path and query before deciding what the input replaces.
          url_.host_ = base_->host_;
          url_.host_type_ = base_->host_type_;
          url_.path_ = base_->path_;
          url_.query_ = base_->query_;
          if (c == '?') {
            url_.query_.emplace();
            state_ = State::Query;
          } else if (c == '#') {
            url_.fragment_.emplace();
            state_ = State::Fragment;
          } else if (c != kEof) {
            url_.query_.reset();
            // A drive letter in the input replaces the whole base path; otherwise just the last
            // segment goes.
            if (!starts_with_windows_drive_letter(in_.substr(p_))) {
              shorten_path();
            } else {
              url_.path_.clear();
            }
            state_ = State::Path;
            --p_;
          }
        } else {
          state_ = State::Path;
          --p_;
        }
        break;

      case State::FileSlash:
        // file slash state
        if (c == '/' || c == '\\') {
          state_ = State::FileHost;
        } else {
          if (base_ != nullptr && base_->scheme_ == "file") {
            url_.host_ = base_->host_;
            url_.host_type_ = base_->host_type_;
            const std::string_view base_path = base_->path_;
            // For "/C:/a" the next slash is at 3, so this is the two bytes "C:". "/x" against that
            // base then gives "/C:/x", because the drive is carried over.
            const std::string_view first = base_path.substr(1, base_path.find('/', 1) - 1);
            if (!starts_with_windows_drive_letter(in_.substr(p_)) && !base_path.empty() &&
                is_normalized_windows_drive_letter(first)) {
              url_.path_.push_back('/');
              url_.path_ += first;
            }
          }
          state_ = State::Path;
          --p_;
        }
        break;

      case State::FileHost: {
        // file host state
        std::ptrdiff_t end = p_;
        // ":" does not end the host here, so a drive letter such as "C:" arrives whole.
        for (; end < n_; ++end) {
          const char ch = in_[end];
          if (ch == '/' || ch == '\\' || ch == '?' || ch == '#') break;
        }
        const std::string_view host = in_.substr(p_, end - p_);
        p_ = end - 1;
        if (!has_override_ && is_windows_drive_letter(host)) {
          // A drive letter is the first path segment, not a host.
          open_segment();
          // The segment is left open; the path state adds nothing more to it and changes "C|" to
          // "C:".
          url_.path_ += host;
          state_ = State::Path;
        } else if (host.empty()) {
          set_empty_host();
          if (has_override_) return {};
          state_ = State::PathStart;
        } else {
          if (auto set = set_host(host); !set) return set;
          if (*url_.host_ == "localhost") set_empty_host();
          if (has_override_) return {};
          state_ = State::PathStart;
        }
        break;
      }

      case State::PathStart:
        // path start state
        if (special_) {
          state_ = State::Path;
          // A slash is consumed, since open_segment writes one itself; any other byte is read
          // again. At the end of input the step back lets the path state run once more, which
          // gives a special URL the path "/".
          if (c != '/' && c != '\\') --p_;
        } else if (!has_override_ && c == '?') {
          url_.query_.emplace();
          state_ = State::Query;
        } else if (!has_override_ && c == '#') {
          url_.fragment_.emplace();
          state_ = State::Fragment;
        } else if (c != kEof) {
          state_ = State::Path;
          if (c != '/') --p_;
        } else if (has_override_ && !url_.host_) {
          // A Url without a host that is given an empty path gets "/" instead.
          url_.path_.push_back('/');
        }
        break;

      case State::Path: {
        // path state: one segment up to the next separator
        if (!segment_open_) open_segment();
        const ByteSet& stop = has_override_
                                  ? (special_ ? kOverrideSpecialSegmentEnd : kOverrideSegmentEnd)
                                  : (special_ ? kSpecialSegmentEnd : kSegmentEnd);
        // p_ now rests on the delimiter or the end. If that is a slash the state stays the same
        // and the next pass opens a new segment, so a trailing slash yields an empty last segment.
        p_ = append_until(url_.path_, in_, p_, stop, kPathSet);
        const int delimiter = at(p_);
        const bool slash = delimiter == '/' || (special_ && delimiter == '\\');
        // A view into path_, so it has to be tested before path_ is resized.
        const std::string_view segment = std::string_view(url_.path_).substr(segment_start_);
        if (is_double_dot_segment(segment)) {
          // Removes ".." with its slash, then the segment before it: "/a/b/.." goes to "/a/b" and
          // then "/a".
          url_.path_.resize(segment_start_ - 1);
          shorten_path();
          // A final dot segment leaves a trailing slash, here "/a/"; when more input follows, the
          // next open_segment adds it.
          if (!slash) url_.path_.push_back('/');
        } else if (is_single_dot_segment(segment)) {
          url_.path_.resize(segment_start_ - 1);
          if (!slash) url_.path_.push_back('/');
        } else if (url_.scheme_ == "file" && segment_start_ == 1 &&
                   is_windows_drive_letter(segment)) {
          // Only the first segment of a file path can be a drive, and "C|" is stored as "C:".
          url_.path_[segment_start_ + 1] = ':';
        }
        segment_open_ = false;
        if (delimiter == '?') {
          url_.query_.emplace();
          state_ = State::Query;
        } else if (delimiter == '#') {
          url_.fragment_.emplace();
          state_ = State::Fragment;
        }
        break;
      }

      case State::OpaquePath: {
        // opaque path state
        // A space right before the query or fragment is encoded so that it survives a re-parse.
        p_ = append_until(url_.path_, in_, p_, kOpaquePathStop, kC0ControlSet);
        while (at(p_) == ' ') {
          const int next = at(p_ + 1);
          // Of two spaces before "?" only the second is encoded, because the first is followed by
          // a space.
          url_.path_ += (next == '?' || next == '#') ? "%20" : " ";
          p_ = append_until(url_.path_, in_, p_ + 1, kOpaquePathStop, kC0ControlSet);
        }
        if (at(p_) == '?') {
          url_.query_.emplace();
          state_ = State::Query;
        } else if (at(p_) == '#') {
          url_.fragment_.emplace();
          state_ = State::Fragment;
        }
        break;
      }

      case State::Query: {
        // query state
        if (!url_.query_) url_.query_.emplace();
        // When only the query is being set, "#" is data and does not start a fragment.
        p_ = append_until(*url_.query_, in_, p_, has_override_ ? kNone : kQueryEnd,
                          special_ ? kSpecialQuerySet : kQuerySet);
        if (at(p_) == '#') {
          url_.fragment_.emplace();
          state_ = State::Fragment;
        }
        break;
      }

      case State::Fragment:
        // fragment state
        if (!url_.fragment_) url_.fragment_.emplace();
        append_percent_encoded(*url_.fragment_, in_.substr(p_), kFragmentSet);
        // Everything left has been used, so the check after the switch ends the run.
        p_ = n_;
        break;
    }
    // Tested before the increment, so a state that has seen kEof and did not step back is the last
    // one.
    if (p_ >= n_) break;
    ++p_;
  }
  return {};
}

namespace {

// Removes tabs and newlines; the common input has none and is not copied.
std::string_view strip_tabs_and_newlines(std::string_view input, std::string& storage) {
  // Eight bytes at a time: a word with no byte below 14 holds no tab or newline.
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  // Subtracting 14 sets the top bit of a byte below 14: 0x0A gives 0xFC, while 0x61 gives 0x53.
  // ~word removes bytes that had that bit already. A hit on another control byte does no harm,
  // since the byte loop then decides.
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  std::size_t first = 0;
  for (; first + 8 <= input.size(); first += 8) {
    std::uint64_t word;
    std::memcpy(&word, input.data() + first, 8);
    if (((word - kOnes * 14) & ~word & kHighs) != 0) break;
  }
  while (first < input.size() && !is_tab_or_newline(input[first]))
    ++first;
  // The result views either the caller's input or storage, so both have to live as long as it is
  // used.
  if (first == input.size()) return input;
  storage.reserve(input.size());
  for (char c : input) {
    if (!is_tab_or_newline(c)) storage.push_back(c);
  }
  return storage;
}

}  // namespace

Result<Url> Parser::parse(std::string_view input, const Url* base) {
  std::size_t start = 0;
  std::size_t end = input.size();
  // Trims spaces and control bytes, 0x20 and below, from both ends only; inner spaces are left to
  // the states.
  while (start < end && static_cast<unsigned char>(input[start]) <= 0x20)
    ++start;
  while (end > start && static_cast<unsigned char>(input[end - 1]) <= 0x20)
    --end;
  std::string storage;
  const std::string_view cleaned =
      strip_tabs_and_newlines(input.substr(start, end - start), storage);
  // The URL is built in place inside the result, which is then returned without a move.
  Result<Url> result{Url()};
  Machine machine(cleaned, result.value(), base, std::nullopt);
  if (auto run = machine.run(); !run) return run.error();
  serialize(result.value());
  return result;
}

// Changes one part of an existing Url. Unlike the full parse it does not trim the ends and has no
// base, and the Url is serialised again only if the run succeeds.
Result<void> Parser::parse(std::string_view input, Url& url, State state_override) {
  std::string storage;
  const std::string_view cleaned = strip_tabs_and_newlines(input, storage);
  Machine machine(cleaned, url, nullptr, state_override);
  auto result = machine.run();
  if (result) serialize(url);
  return result;
}

// The literal is absolute, so it needs no base, and the value is taken without testing for an
// error.
Url Parser::dummy_url() {
  auto url = parse("https://dummy.invalid/", nullptr);
  return std::move(url).value();
}

}  // namespace tavrel::url
